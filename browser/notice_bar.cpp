#include "notice_bar.h"

#include <gtkmm/container.h>

CNoticeBar::CNoticeBar() {
  set_message_type(Gtk::MESSAGE_WARNING);
  set_show_close_button(true);
  m_text.set_xalign(0);
  m_text.set_line_wrap(true);
  m_text.set_selectable(true);
  if (auto* area = dynamic_cast<Gtk::Container*>(get_content_area())) area->add(m_text);
  m_text.show();
  // Shown only when there is something to say, whatever shows the window's widgets.
  set_no_show_all(true);
  signal_response().connect(sigc::mem_fun(*this, &CNoticeBar::on_info_bar_response));
}

void CNoticeBar::Say(const std::string& text) {
  m_text.set_text(text);
  show();
}

void CNoticeBar::on_info_bar_response(int) { hide(); }
