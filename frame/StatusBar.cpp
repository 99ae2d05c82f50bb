/*
 * Builds a bar with a single text pane, number 0; a request for any other number changes nothing
 * and gets an empty value or null.
 */
#include "StatusBar.h"

CStatusBar::CStatusBar() : Gtk::Box(Gtk::ORIENTATION_HORIZONTAL) {
  m_label.set_xalign(0.0f);
  m_label.set_ellipsize(Pango::ELLIPSIZE_END);
  m_label.set_margin_start(4);
  m_label.set_margin_top(2);
  m_label.set_margin_bottom(2);
  m_pane.add(m_label);
  pack_start(m_pane, true, true);
  get_accessible()->set_name("Status Bar");
}

void CStatusBar::SetPaneText(int pane, const std::string& text) {
  if (pane != 0) return;
  m_label.set_text(text);
}

std::string CStatusBar::GetPaneText(int pane) const { return pane == 0 ? std::string(m_label.get_text()) : ""; }

Gdk::Rectangle CStatusBar::GetItemRect(int pane) const {
  if (pane != 0) return {};
  // Both allocations are measured from the same origin, so subtracting leaves the pane's place
  // inside the bar: y 580 for both gives 0.
  Gtk::Allocation bar = get_allocation();
  Gtk::Allocation area = m_pane.get_allocation();
  return Gdk::Rectangle(area.get_x() - bar.get_x(), area.get_y() - bar.get_y(), area.get_width(), area.get_height());
}

Gtk::Overlay* CStatusBar::GetPane(int pane) { return pane == 0 ? &m_pane : nullptr; }
