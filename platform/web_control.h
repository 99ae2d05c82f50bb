// The web browser control: one engine view behind a dispatch interface. Callers invoke its
// members by dispatch id and receive its events by dispatch id, keyed by the control's id.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "dispatch.h"

typedef struct _WebKitWebView WebKitWebView;
typedef struct _WebKitNavigationPolicyDecision WebKitNavigationPolicyDecision;
namespace Gtk {
class Container;
}

namespace platform {

// Dispatch ids of the members the control answers.
namespace member {
constexpr int GoBack = 100;
constexpr int GoForward = 101;
constexpr int GoHome = 102;
constexpr int Navigate = 104;
constexpr int Stop = 106;
constexpr int Application = 200;
constexpr int Width = 208;
constexpr int Height = 209;
constexpr int LocationURL = 211;
constexpr int RegisterAsBrowser = 552;
constexpr int Refresh = -550;
}  // namespace member

// Dispatch ids of the events the control raises, with their parameters in order.
namespace event {
constexpr int DownloadComplete = 104;  // none
constexpr int DownloadBegin = 106;     // none
constexpr int ProgressChange = 108;    // Progress, ProgressMax (int32)
constexpr int TitleChange = 113;       // Text (string)
// pDisp (the control), URL (string), Flags (int32), TargetFrameName (string), PostData (empty),
// Headers (string), Cancel (bool, written back by the handler).
constexpr int BeforeNavigate2 = 250;
// ppDisp (DispatchPtr, written back: the control that takes the window), Cancel (bool).
constexpr int NewWindow2 = 251;
}  // namespace event

class WebControl : public DispatchObject, public std::enable_shared_from_this<WebControl> {
 public:
  using EventSink = std::function<void(int controlId, int dispid, DispParams& params)>;

  // A visible control shows its engine view in parent at once. A hidden one (parent null) makes
  // its engine view only when it is first used or handed out to take a new window, so that it
  // costs nothing until a page opens one. Returns null when the engine view cannot be made.
  static std::shared_ptr<WebControl> Create(Gtk::Container* parent, int controlId, EventSink sink);
  ~WebControl() override;

  // Calls a member; an error answer is thrown as DispatchError.
  Variant Invoke(int dispid, InvokeKind kind, const DispParams& args = {});

  // Removes the engine view; whatever it was loading is dropped. Safe to call twice.
  void Destroy();
  bool HasWindow() const { return !m_destroyed; }

  // The engine view, for tests and for the engine's own needs; null until it exists.
  WebKitWebView* EngineView() const { return m_view; }

  WebControl(Gtk::Container* parent, int controlId, EventSink sink);

 private:
  struct Callbacks;
  friend struct Callbacks;

  void EnsureView(WebKitWebView* related);
  void Raise(int dispid, DispParams& params);
  int DecideNavigation(WebKitNavigationPolicyDecision* decision);
  void Navigate(const std::string& url);
  void Refresh();
  // Shows a page of the control's own in place of uri; Refresh then loads uri again.
  void ShowOwnPage(const std::string& html, const std::string& uri);
  void OnWebProcessEnded(bool outOfMemory);

  Gtk::Container* m_parent;
  int m_controlId;
  EventSink m_sink;
  WebKitWebView* m_view = nullptr;
  bool m_destroyed = false;
  bool m_registerAsBrowser = false;
  int32_t m_width = 0;
  int32_t m_height = 0;
  // A refresh the control started is under way: its reload does not pass the navigation policy.
  bool m_refreshPending = false;
  // A load the control started itself (its own page, the reload after one): it does not pass the
  // navigation policy either. Holds that load's URI until the engine asks about it or commits it.
  std::string m_ownLoadUri;
  // The address that the control's own page stands in for; "" while a real page is shown.
  std::string m_replacedUri;
  // The address of the page last committed: the engine forgets it when its web process ends.
  std::string m_committedUri;
};

}  // namespace platform
