// The browser view: the visible web control that shows the pages and the hidden one that catches
// the windows pages open. It decides, for every navigation, whether it happens in place or in a
// new instance of the program.
#pragma once

#include <gtkmm/box.h>

#include <string>

#include "browser_frame.h"
#include "event_sink_map.h"
#include "webbrowser2.h"

class CQuorvaneView : public Gtk::Box {
 public:
  explicit CQuorvaneView(IBrowserFrame& frame);
  ~CQuorvaneView() override;

  // Creates the visible control and sends it to initialUrl, or home when that is empty. On
  // failure tells the user, asks the message loop to end with -1 and returns false.
  bool OnInitialUpdate(const std::string& initialUrl);

  void NavigateTo(const std::string& url);
  void OnBack();
  void OnForward();
  void OnRefresh();
  void OnStop();
  void OnFileOpen();
  const std::string& GetLastURL() const { return m_strLastURL; }

  // Starts a new instance of the program on url, in the given show state. False when it could
  // not be started (said in the trace only).
  static bool LaunchNewInstance(const std::string& url, int showCommand);
  // The program that LaunchNewInstance starts: this executable unless set to another ("" restores
  // it). A process that hosts the view without being the program, a test for one, points it at the
  // program.
  static void SetNewInstanceProgram(const std::string& program);

  CWebBrowser2& Browser() { return m_Browser; }
  CWebBrowser2& DownloadBrowser() { return m_DownloadBrowser; }

 private:
  void OnSize(Gtk::Allocation& allocation);

  void OnBeforeNavigate2Explorer1(platform::DispParams& params);
  void OnBeforeNavigateNewWindow(platform::DispParams& params);
  void OnTitleChangeBrowser(platform::DispParams& params);
  void OnDownloadBeginBrowser(platform::DispParams& params);
  void OnDownloadComplete(platform::DispParams& params);
  void OnProgressChange(platform::DispParams& params);
  void OnNewWindow2(platform::DispParams& params);

  platform::WebControl::EventSink Sink();

  IBrowserFrame& m_frame;
  platform::EventSinkMap m_events;
  CWebBrowser2 m_Browser;
  CWebBrowser2 m_DownloadBrowser;
  std::string m_strLastURL;
};
