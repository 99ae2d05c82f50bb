// The status bar: one message pane across the whole bar. A pane is an overlay, so that a control
// such as the progress indicator can sit inside it at a rectangle of its own.
#pragma once

#include <gdkmm/rectangle.h>
#include <gtkmm/box.h>
#include <gtkmm/label.h>
#include <gtkmm/overlay.h>

#include <string>

class CStatusBar : public Gtk::Box {
 public:
  CStatusBar();

  void SetPaneText(int pane, const std::string& text);
  std::string GetPaneText(int pane) const;

  // The pane's rectangle in the status bar's own coordinates; empty for a pane that does not exist.
  Gdk::Rectangle GetItemRect(int pane) const;

  // The pane's overlay, where a control can be placed over the text; null for an unknown pane.
  Gtk::Overlay* GetPane(int pane);

  // The label that draws the pane's text, whose font measures the text.
  Gtk::Label& GetPaneLabel() { return m_label; }

 private:
  Gtk::Overlay m_pane;
  Gtk::Label m_label;
};
