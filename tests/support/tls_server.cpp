#include "tls_server.h"

#include <gio/gio.h>

#include "http_server.h"
#include "test_home.h"

namespace {

gboolean OnRun(GThreadedSocketService*, GSocketConnection* connection, GObject*, gpointer certificate) {
  GIOStream* tls = g_tls_server_connection_new(G_IO_STREAM(connection), G_TLS_CERTIFICATE(certificate), nullptr);
  if (!tls) return TRUE;
  // A client that refuses the certificate ends the handshake; one that accepts gets a page.
  if (g_tls_connection_handshake(G_TLS_CONNECTION(tls), nullptr, nullptr)) {
    // The length given, 44, is that of the HTML after the blank line and must change with it; the
    // write leaves out the array's closing zero byte.
    const char reply[] =
        "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nContent-Length: 44\r\n"
        "Connection: close\r\n\r\n<html><title>Accepted</title>accepted</html>";
    g_output_stream_write_all(g_io_stream_get_output_stream(tls), reply, sizeof reply - 1, nullptr, nullptr, nullptr);
  }
  g_io_stream_close(tls, nullptr, nullptr);
  g_object_unref(tls);
  return TRUE;
}

}  // namespace

SelfSignedServer::SelfSignedServer() {
  std::string folder = MakeTempFolder("tls");
  std::string key = folder + "/key.pem", certificate = folder + "/cert.pem";
  // Makes an elliptic-curve key and a self-signed certificate valid for 2 days; "-nodes" leaves
  // the key unencrypted, so nothing prompts for a passphrase.
  const char* make[] = {"openssl",
                        "req",
                        "-x509",
                        "-newkey",
                        "ec",
                        "-pkeyopt",
                        "ec_paramgen_curve:prime256v1",
                        "-nodes",
                        "-keyout",
                        key.c_str(),
                        "-out",
                        certificate.c_str(),
                        "-days",
                        "2",
                        "-subj",
                        "/CN=127.0.0.1",
                        nullptr};
  int status = 0;
  if (!g_spawn_sync(nullptr, const_cast<char**>(make), nullptr,
                    GSpawnFlags(G_SPAWN_SEARCH_PATH | G_SPAWN_STDOUT_TO_DEV_NULL | G_SPAWN_STDERR_TO_DEV_NULL), nullptr,
                    nullptr, nullptr, nullptr, &status, nullptr) ||
      !g_spawn_check_wait_status(status, nullptr))
    return;
  m_certificate = g_tls_certificate_new_from_files(certificate.c_str(), key.c_str(), nullptr);
  if (!m_certificate) return;
  m_service = g_threaded_socket_service_new(4);
  m_port = ListenOnLoopback(m_service);
  // The certificate lives as long as the service, which a connection still being served holds.
  g_object_set_data_full(G_OBJECT(m_service), "certificate", m_certificate, g_object_unref);
  g_signal_connect(m_service, "run", G_CALLBACK(OnRun), m_certificate);
  g_socket_service_start(m_service);
}

SelfSignedServer::~SelfSignedServer() {
  if (m_service) {
    g_socket_service_stop(m_service);
    g_socket_listener_close(G_SOCKET_LISTENER(m_service));
    // This also lets go of the certificate once no worker holds the service any more, so it must
    // not be released here again.
    g_object_unref(m_service);
  } else if (m_certificate) {
    g_object_unref(m_certificate);
  }
}
