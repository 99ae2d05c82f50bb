// The find bar under the page: an entry whose text the page highlights as it is typed, buttons for
// the previous and next match, and the number of matches. Enter finds the next match, Shift+Enter
// the previous one; closing the bar clears the highlight.
#pragma once

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/label.h>
#include <gtkmm/searchbar.h>
#include <gtkmm/searchentry.h>

#include <string>

#include "QuorvaneView.h"

class CFindBar : public Gtk::SearchBar {
 public:
  explicit CFindBar(CQuorvaneView& view);

  // Shows the bar with the focus in its entry; in a bar already open, its text is selected for
  // typing over.
  void Open();
  // Hides the bar; its text and the page's highlight go with it.
  void Close();
  bool IsOpen() const { return get_search_mode(); }
  void FindNext();
  void FindPrevious();

  // What the user sees and types, for whoever drives the bar as a user would (tests among them).
  Gtk::SearchEntry& Entry() { return m_entry; }
  std::string MatchText() const { return m_matches.get_text(); }

 private:
  void on_entry_search_changed();
  bool on_entry_key_press(GdkEventKey* event);
  void on_view_find_count(unsigned count);
  void on_search_mode_changed();

  CQuorvaneView& m_view;
  Gtk::Box m_box{Gtk::ORIENTATION_HORIZONTAL, 4};
  Gtk::SearchEntry m_entry;
  Gtk::Button m_previous;
  Gtk::Button m_next;
  Gtk::Label m_matches;
};
