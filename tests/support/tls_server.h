// An HTTPS server on 127.0.0.1 with a certificate made for the test (by openssl) and signed by
// nobody. Each connection is served on a thread of its own, so that a connection the engine opens
// ahead of need never holds up the next. A client that accepts the certificate gets a page titled
// "Accepted".
#pragma once

#include <string>

typedef struct _GTlsCertificate GTlsCertificate;
typedef struct _GSocketService GSocketService;

class SelfSignedServer {
 public:
  SelfSignedServer();
  ~SelfSignedServer();
  SelfSignedServer(const SelfSignedServer&) = delete;
  SelfSignedServer& operator=(const SelfSignedServer&) = delete;

  std::string Url() const { return "https://127.0.0.1:" + std::to_string(m_port) + "/"; }
  // 0 when no certificate could be made or served.
  int Port() const { return m_port; }

 private:
  GTlsCertificate* m_certificate = nullptr;
  GSocketService* m_service = nullptr;
  int m_port = 0;
};
