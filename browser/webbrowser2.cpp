#include "webbrowser2.h"

using platform::InvokeKind;
namespace member = platform::member;

bool CWebBrowser2::Create(Gtk::Container* parent, int controlId, platform::WebControl::EventSink sink) {
  m_control = platform::WebControl::Create(parent, controlId, std::move(sink));
  return m_control != nullptr;
}

void CWebBrowser2::DestroyWindow() {
  if (m_control) m_control->Destroy();
  m_control.reset();
}

platform::Variant CWebBrowser2::InvokeHelper(int dispid, InvokeKind kind, const platform::DispParams& args) {
  if (!m_control) throw platform::DispatchError(platform::kDispMemberNotFound, "");
  return m_control->Invoke(dispid, kind, args);
}

void CWebBrowser2::GoBack() { InvokeHelper(member::GoBack, InvokeKind::Method); }
void CWebBrowser2::GoForward() { InvokeHelper(member::GoForward, InvokeKind::Method); }
void CWebBrowser2::GoHome() { InvokeHelper(member::GoHome, InvokeKind::Method); }
void CWebBrowser2::Navigate(const std::string& url) { InvokeHelper(member::Navigate, InvokeKind::Method, {url}); }
void CWebBrowser2::Refresh() { InvokeHelper(member::Refresh, InvokeKind::Method); }
void CWebBrowser2::Stop() { InvokeHelper(member::Stop, InvokeKind::Method); }

void CWebBrowser2::SetWidth(long width) {
  InvokeHelper(member::Width, InvokeKind::PropertyPut, {static_cast<int32_t>(width)});
}

void CWebBrowser2::SetHeight(long height) {
  InvokeHelper(member::Height, InvokeKind::PropertyPut, {static_cast<int32_t>(height)});
}

void CWebBrowser2::SetRegisterAsBrowser(bool registerAsBrowser) {
  InvokeHelper(member::RegisterAsBrowser, InvokeKind::PropertyPut, {registerAsBrowser});
}

platform::DispatchPtr CWebBrowser2::GetApplication() {
  return std::get<platform::DispatchPtr>(InvokeHelper(member::Application, InvokeKind::PropertyGet));
}

std::string CWebBrowser2::GetLocationURL() {
  return std::get<std::string>(InvokeHelper(member::LocationURL, InvokeKind::PropertyGet));
}
