/*
 * Answers HTTP/1.1 requests for tests through a GIO threaded socket service. The main context
 * accepts a connection and a worker thread runs OnRun, which reads the request, records it, looks
 * up the route, calls its handler, writes the response and closes the connection. Routes and
 * recorded requests sit in a State behind one mutex, shared by the server object and its workers,
 * so a test can add routes and read requests while answers are under way. The log-in site is built
 * from ordinary routes that share one cookie value.
 */
#include "http_server.h"

#include <gio/gio.h>

#include <algorithm>
#include <sstream>

namespace {

std::string StatusText(int status) {
  switch (status) {
    case 200: return "OK";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 404: return "Not Found";
    default: return "Status";
  }
}

bool WriteAll(GSocketConnection* socket, const std::string& data) {
  GOutputStream* out = g_io_stream_get_output_stream(G_IO_STREAM(socket));
  return g_output_stream_write_all(out, data.data(), data.size(), nullptr, nullptr, nullptr);
}

HttpRequest ReadRequest(GSocketConnection* socket) {
  HttpRequest request;
  GDataInputStream* in = g_data_input_stream_new(g_io_stream_get_input_stream(G_IO_STREAM(socket)));
  // The reader must leave the connection's own stream open when it is released, as the answer is
  // still to be written.
  g_filter_input_stream_set_close_base_stream(G_FILTER_INPUT_STREAM(in), FALSE);
  gsize length = 0;
  char* line = g_data_input_stream_read_line(in, &length, nullptr, nullptr);
  if (line) {
    // Takes only the first two words: "GET /a?b=1 HTTP/1.1" gives method "GET" and path "/a?b=1".
    // With no line to read the method stays empty, which OnRun takes as an unused connection.
    std::istringstream first(line);
    first >> request.method >> request.path;
    g_free(line);
  }
  while ((line = g_data_input_stream_read_line(in, &length, nullptr, nullptr))) {
    std::string header = line;
    g_free(line);
    // GIO ends lines at the line feed by default, so the carriage return is still there; left in,
    // it would keep the blank line that ends the headers from looking empty.
    if (!header.empty() && header.back() == '\r') header.pop_back();
    if (header.empty()) break;
    auto colon = header.find(':');
    if (colon == std::string::npos) continue;
    std::string name = header.substr(0, colon);
    for (char& c : name) c = g_ascii_tolower(c);
    std::string value = header.substr(colon + 1);
    value.erase(0, value.find_first_not_of(' '));
    request.headers[name] = value;
  }
  auto contentLength = request.headers.find("content-length");
  if (contentLength != request.headers.end()) {
    size_t size = std::stoul(contentLength->second);
    std::string body(size, '\0');
    gsize read = 0;
    // The reader may already have buffered part of the body, so it must be read from there, not
    // from the socket's stream. A client that closes early leaves a shorter body.
    g_input_stream_read_all(G_INPUT_STREAM(in), body.data(), size, &read, nullptr, nullptr);
    body.resize(read);
    request.body = body;
  }
  g_object_unref(in);
  return request;
}

}  // namespace

TestHttpServer::TestHttpServer() : TestHttpServer(0) {}

int ListenOnLoopback(GSocketService* service, int port) {
  GInetAddress* loopback = g_inet_address_new_loopback(G_SOCKET_FAMILY_IPV4);
  GSocketAddress* address = g_inet_socket_address_new(loopback, static_cast<guint16>(port));
  GSocketAddress* bound = nullptr;
  int listening = 0;
  if (g_socket_listener_add_address(G_SOCKET_LISTENER(service), address, G_SOCKET_TYPE_STREAM, G_SOCKET_PROTOCOL_TCP,
                                    nullptr, &bound, nullptr)) {
    listening = g_inet_socket_address_get_port(G_INET_SOCKET_ADDRESS(bound));
    g_object_unref(bound);
  }
  g_object_unref(address);
  g_object_unref(loopback);
  return listening;
}

TestHttpServer::TestHttpServer(int port) {
  m_service = g_threaded_socket_service_new(16);
  // A port that cannot be had leaves Port() at 0.
  m_port = ListenOnLoopback(m_service, port);
  // Each worker holds the service while it answers, and the service holds the state until then.
  g_signal_connect_data(
      m_service, "run", G_CALLBACK(OnRun), new std::shared_ptr<State>(m_state),
      [](gpointer data, GClosure*) { delete static_cast<std::shared_ptr<State>*>(data); }, GConnectFlags(0));
  g_socket_service_start(m_service);
}

TestHttpServer::~TestHttpServer() {
  g_socket_service_stop(m_service);
  // Frees the port at once: a worker still answering holds its own reference to the service, so
  // the unref below may not be the last.
  g_socket_listener_close(G_SOCKET_LISTENER(m_service));
  g_object_unref(m_service);
}

void TestHttpServer::Route(const std::string& path, Handler handler) {
  std::lock_guard<std::mutex> lock(m_state->mutex);
  m_state->routes[path] = std::move(handler);
}

std::vector<HttpRequest> TestHttpServer::Requests() const {
  std::lock_guard<std::mutex> lock(m_state->mutex);
  return m_state->requests;
}

void TestHttpServer::Page(const std::string& path, const std::string& html) {
  Route(path, [html](const HttpRequest&) {
    HttpResponse response;
    response.chunks = {html};
    return response;
  });
}

std::string TestHttpServer::Url(const std::string& path) const {
  return "http://127.0.0.1:" + std::to_string(m_port) + path;
}

int TestHttpServer::CountRequests(const std::string& path) const {
  std::lock_guard<std::mutex> lock(m_state->mutex);
  int count = 0;
  // Compares the whole path with its query, unlike routing: a request for "/a?x=1" is not counted
  // for "/a".
  for (const auto& request : m_state->requests) count += request.path == path;
  return count;
}

int TestHttpServer::OnRun(GSocketService*, void* connection, void*, void* data) {
  State& state = **static_cast<std::shared_ptr<State>*>(data);
  auto* socket = G_SOCKET_CONNECTION(connection);
  HttpRequest request = ReadRequest(socket);
  request.receivedAt = g_get_monotonic_time();
  if (request.method.empty()) return TRUE;  // a connection opened ahead of need and closed unused
  Handler handler;
  {
    std::lock_guard<std::mutex> lock(state.mutex);
    state.requests.push_back(request);
    // Routes go by the path before the query: "/login?next=a" finds "/login"; without a "?" the
    // whole path is looked up. The handler is copied out so that it runs after the lock is
    // released, and may itself call Route or Requests.
    auto route = state.routes.find(request.path.substr(0, request.path.find('?')));
    if (route != state.routes.end()) handler = route->second;
  }
  HttpResponse response;
  if (handler) {
    response = handler(request);
  } else {
    response.status = 404;
    response.chunks = {"<html><head><title>Not Found</title></head></html>"};
  }
  // No length is sent, so the client knows the body has ended when the connection closes;
  // "no-store" makes a repeated load come to the server again.
  std::string head = "HTTP/1.1 " + std::to_string(response.status) + " " + StatusText(response.status) +
                     "\r\nContent-Type: " + response.contentType +
                     "\r\nConnection: close\r\nCache-Control: no-store\r\n";
  for (const auto& [name, value] : response.headers) head += name + ": " + value + "\r\n";
  head += "\r\n";
  if (!WriteAll(socket, head)) return TRUE;
  for (size_t i = 0; i < response.chunks.size(); ++i) {
    // Waits between chunks only: three chunks with a delay of 100 ms take two waits, 200 ms in
    // all.
    if (i > 0 && response.chunkDelayMs > 0) g_usleep(static_cast<gulong>(response.chunkDelayMs) * 1000);
    if (!WriteAll(socket, response.chunks[i])) break;
  }
  g_io_stream_close(G_IO_STREAM(socket), nullptr, nullptr);
  return TRUE;
}

std::string QueryValue(const std::string& path, const std::string& name) {
  size_t query = path.find('?');
  if (query == std::string::npos) return "";
  for (size_t at = query + 1; at < path.size();) {
    // The last pair has no "&" after it; the minimum makes it end with the path, and the next
    // start then lies past the end, which stops the loop.
    size_t end = std::min(path.find('&', at), path.size());
    std::string pair = path.substr(at, end - at);
    // The "=" is part of the comparison, so "next" does not match "nextpage=1". The first match
    // wins and its value is returned undecoded.
    if (pair.compare(0, name.size() + 1, name + "=") == 0) return pair.substr(name.size() + 1);
    at = end + 1;
  }
  return "";
}

std::string LoggedInUser(const HttpRequest& request, const std::string& cookieValue) {
  auto cookie = request.headers.find("cookie");
  bool in = cookie != request.headers.end() && cookie->second.find("sid=" + cookieValue) != std::string::npos;
  return in ? "alice" : "nobody";
}

std::string AddLogInSite(TestHttpServer& server) {
  gchar* random = g_uuid_string_random();
  std::string secret = std::string("s3cr3t-") + random;
  g_free(random);
  server.Route("/login", [secret](const HttpRequest& request) {
    HttpResponse response;
    response.status = 302;
    response.headers = {{"Set-Cookie", "sid=" + secret + "; Path=/; HttpOnly"},
                        {"Location", "/" + QueryValue(request.path, "next")}};
    return response;
  });
  server.Route("/logout", [](const HttpRequest&) {
    HttpResponse response;
    response.status = 302;
    response.headers = {{"Set-Cookie", "sid=; Path=/; Max-Age=0"}, {"Location", "/whoami"}};
    return response;
  });
  server.Route("/whoami", [secret](const HttpRequest& request) {
    HttpResponse response;
    response.chunks = {"<html><head><title>Who: " + LoggedInUser(request, secret) +
                       "</title></head><body><a href='/logout' style='position:fixed;inset:0'>out</a></body></html>"};
    return response;
  });
  return secret;
}
