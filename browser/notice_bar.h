// A line above the page that tells the user what the window would not do for the page (a new
// window it did not open), until the user closes it or another page is on show.
#pragma once

#include <gtkmm/infobar.h>
#include <gtkmm/label.h>

#include <string>

class CNoticeBar : public Gtk::InfoBar {
 public:
  CNoticeBar();

  // Shows text in place of what the bar said before.
  void Say(const std::string& text);
  void Clear() { hide(); }
  // What the bar says while it is shown, else "".
  std::string Text() const { return get_visible() ? std::string(m_text.get_text()) : ""; }

 private:
  void on_info_bar_response(int response);

  Gtk::Label m_text;
};
