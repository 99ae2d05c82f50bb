// The channel between an instance and one it launched (a socket pair only the two processes hold),
// as a GDBus peer-to-peer connection of the same user speaking the session interface. The launcher
// serves GetSession on it: the session's cookies, and whether the new instance's page has the
// launcher's page as its opener (a pop-up that window.open returned a handle to). The new instance
// asks once as it starts. Without an opener the channel then ends; with one it stays, and carries
// the messages the two pages post to each other, and the opener's request to close the pop-up,
// until either instance ends it or ends.
#pragma once

#include <sigc++/sigc++.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "cookie_state.h"

typedef struct _GCancellable GCancellable;
typedef struct _GDBusConnection GDBusConnection;
typedef struct _GDBusMethodInvocation GDBusMethodInvocation;
typedef struct _GDBusNodeInfo GDBusNodeInfo;
typedef struct _GVariant GVariant;

namespace session {

// What GetSession answers.
struct HandedSession {
  std::vector<CookieEntry> cookies;
  bool opener = false;
};

class LaunchLink : public sigc::trackable {
 public:
  enum class Side { Launcher, Launched };
  // Takes channel (this process's end) and starts connecting, without waiting. Only the launcher
  // serves the interface, so only it reads its description.
  LaunchLink(int channel, Side side);
  // Ends the link: the other side hears of it once what was sent has gone.
  ~LaunchLink();
  LaunchLink(const LaunchLink&) = delete;
  LaunchLink& operator=(const LaunchLink&) = delete;

  // The launcher's answer to GetSession, in two parts that may come in either order; the new
  // instance is answered once it has both.
  void SetCookies(std::vector<CookieEntry> cookies);
  void SetOpener(bool opener);

  // The launched side asks the launcher for the session: done gets it, or nullopt when the channel
  // fails or the launcher has not answered within a few seconds.
  void AskSession(std::function<void(std::optional<HandedSession>)> done);

  // A message the page on this side posted to the page on the other: its data as the pages'
  // script carries it, the sending page's origin, and the origin the receiving page must have
  // ("*" for any).
  void Post(const std::string& data, const std::string& origin, const std::string& targetOrigin);
  // The opener asks the pop-up's window to close.
  void RequestClose();

  sigc::signal<void(const std::string&, const std::string&, const std::string&)>& signal_message() { return m_message; }
  sigc::signal<void()>& signal_close_requested() { return m_closeRequested; }
  // The other side has ended the link, or it failed; nothing more comes or goes.
  sigc::signal<void()>& signal_ended() { return m_ended; }

 private:
  static void OnMethodCall(GDBusConnection*, const char*, const char*, const char*, const char*, GVariant*,
                           GDBusMethodInvocation* invocation, void* self);
  void OnConnected(GDBusConnection* connection);
  void AnswerIfReady();
  void End();
  void Emit(const char* signal, GVariant* parameters);

  Side m_side;
  GCancellable* m_cancellable;
  GDBusNodeInfo* m_interface = nullptr;
  GDBusConnection* m_connection = nullptr;
  unsigned m_object = 0;
  unsigned m_messages = 0;
  unsigned m_closes = 0;
  unsigned long m_closed = 0;
  std::optional<std::vector<CookieEntry>> m_cookies;
  std::optional<bool> m_opener;
  std::vector<GDBusMethodInvocation*> m_asked;
  std::function<void(std::optional<HandedSession>)> m_askDone;
  bool m_hasEnded = false;
  sigc::connection m_timeLimit;
  sigc::signal<void(const std::string&, const std::string&, const std::string&)> m_message;
  sigc::signal<void()> m_closeRequested;
  sigc::signal<void()> m_ended;
};

}  // namespace session
