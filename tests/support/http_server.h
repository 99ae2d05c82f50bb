// A small HTTP server on 127.0.0.1 for tests. Each connection is answered on a worker thread, so
// the test's main loop (and the engine's connections made ahead of need) never block it. Each
// route answers with a status, headers and a body that can stream in chunks with a delay between
// them; handlers run on the worker threads.
#pragma once

#include <glib.h>

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

typedef struct _GSocketService GSocketService;

// Makes service listen on 127.0.0.1 at port (0: any free one); the port it listens on, or 0 when
// it could not have one.
int ListenOnLoopback(GSocketService* service, int port = 0);

struct HttpRequest {
  std::string method;
  std::string path;                            // with the query
  std::map<std::string, std::string> headers;  // names in lower case
  std::string body;
  gint64 receivedAt = 0;  // monotonic clock, microseconds
};

struct HttpResponse {
  int status = 200;
  std::string contentType = "text/html; charset=utf-8";
  std::vector<std::pair<std::string, std::string>> headers;
  std::vector<std::string> chunks;  // sent one after another
  int chunkDelayMs = 0;
};

class TestHttpServer {
 public:
  using Handler = std::function<HttpResponse(const HttpRequest&)>;

  TestHttpServer();
  // Listens on port, for a test that needs the server back at an address that was refused.
  explicit TestHttpServer(int port);
  ~TestHttpServer();

  void Route(const std::string& path, Handler handler);
  // A page that answers with fixed HTML.
  void Page(const std::string& path, const std::string& html);

  std::string Url(const std::string& path) const;
  int Port() const { return m_port; }

  // Every request received so far, in order.
  std::vector<HttpRequest> Requests() const;
  int CountRequests(const std::string& path) const;

 private:
  // What the worker threads share with the server. A worker may still be answering a connection
  // accepted before the server went, so this lives until the last of them has finished.
  struct State {
    mutable std::mutex mutex;
    std::map<std::string, Handler> routes;
    std::vector<HttpRequest> requests;
  };
  static int OnRun(GSocketService*, void* connection, void* source, void* data);

  GSocketService* m_service = nullptr;
  int m_port = 0;
  std::shared_ptr<State> m_state = std::make_shared<State>();
};

// A site with a log-in, as nearly every site has: "/login?next=PAGE" sets a session cookie (no
// expiry) and goes on to /PAGE, "/logout" removes it and goes on to "/whoami", whose title is
// "Who: " and the user the request's cookie names, and whose whole page is a link to "/logout".
// Returns the cookie's value, fresh for each site.
std::string AddLogInSite(TestHttpServer& server);
// The user a request to that site is for: "alice" with the cookie of that value, else "nobody".
std::string LoggedInUser(const HttpRequest& request, const std::string& cookieValue);
// The value of a query parameter of a request's path ("" when it has none).
std::string QueryValue(const std::string& path, const std::string& name);
