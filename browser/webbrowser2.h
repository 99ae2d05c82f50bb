// The typed wrapper of one web browser control: each operation invokes one member of the control
// by its dispatch id.
#pragma once

#include <memory>
#include <string>

#include "dispatch.h"
#include "web_control.h"

namespace Gtk {
class Container;
}

class CWebBrowser2 {
 public:
  // Creates the control: shown in parent, or hidden when parent is null. Its events go to sink
  // under controlId. Returns false when the control could not be created.
  bool Create(Gtk::Container* parent, int controlId, platform::WebControl::EventSink sink);

  bool GetSafeHwnd() const { return m_control && m_control->HasWindow(); }
  void DestroyWindow();
  void UpdateWindow() {}

  void GoBack();
  void GoForward();
  void GoHome();
  void Navigate(const std::string& url);
  void Refresh();
  void Stop();
  void SetWidth(long width);
  void SetHeight(long height);
  void SetRegisterAsBrowser(bool registerAsBrowser);
  platform::DispatchPtr GetApplication();
  std::string GetLocationURL();

  // The control itself, for whoever needs the engine view (tests among them).
  platform::WebControl* Control() const { return m_control.get(); }

 private:
  platform::Variant InvokeHelper(int dispid, platform::InvokeKind kind, const platform::DispParams& args = {});

  std::shared_ptr<platform::WebControl> m_control;
};
