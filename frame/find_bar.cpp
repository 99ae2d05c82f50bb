/*
 * Turns what the user does in the bar into calls on the view, and shows the match count that the
 * view reports back through its signal. Typing starts a new search, while the buttons and keys
 * move within the current one. Every way of closing the bar ends in the search mode handler, which
 * finishes the search in the view.
 */
#include "find_bar.h"

namespace {

std::string MatchCountText(unsigned count) {
  if (count == 0) return "No matches";
  return count == 1 ? "1 match" : std::to_string(count) + " matches";
}

void SetUpButton(Gtk::Button& button, const char* icon, const char* name) {
  button.set_image_from_icon_name(icon, Gtk::ICON_SIZE_BUTTON);
  button.set_tooltip_text(name);
  button.get_accessible()->set_name(name);
}

}  // namespace

CFindBar::CFindBar(CQuorvaneView& view) : m_view(view) {
  m_entry.set_placeholder_text("Find in page");
  m_entry.set_width_chars(30);
  m_entry.get_accessible()->set_name("Find");
  SetUpButton(m_previous, "go-up-symbolic", "Find Previous");
  SetUpButton(m_next, "go-down-symbolic", "Find Next");
  m_box.pack_start(m_entry, false, false);
  m_box.pack_start(m_previous, false, false);
  m_box.pack_start(m_next, false, false);
  m_box.pack_start(m_matches, false, false, 8);
  add(m_box);
  connect_entry(m_entry);
  set_show_close_button(true);

  m_entry.signal_search_changed().connect(sigc::mem_fun(*this, &CFindBar::on_entry_search_changed));
  m_entry.signal_activate().connect(sigc::mem_fun(*this, &CFindBar::FindNext));
  m_entry.signal_next_match().connect(sigc::mem_fun(*this, &CFindBar::FindNext));
  m_entry.signal_previous_match().connect(sigc::mem_fun(*this, &CFindBar::FindPrevious));
  // The false connects this ahead of the entry's own key handling, so that Shift+Enter is seen
  // here first.
  m_entry.signal_key_press_event().connect(sigc::mem_fun(*this, &CFindBar::on_entry_key_press), false);
  m_previous.signal_clicked().connect(sigc::mem_fun(*this, &CFindBar::FindPrevious));
  m_next.signal_clicked().connect(sigc::mem_fun(*this, &CFindBar::FindNext));
  m_view.signal_find_count().connect(sigc::mem_fun(*this, &CFindBar::on_view_find_count));
  property_search_mode_enabled().signal_changed().connect(sigc::mem_fun(*this, &CFindBar::on_search_mode_changed));
}

void CFindBar::Open() {
  set_search_mode(true);
  m_entry.grab_focus();
  // An end of -1 means the end of the text, whatever its length.
  m_entry.select_region(0, -1);
}

void CFindBar::Close() { set_search_mode(false); }

void CFindBar::FindNext() {
  // With an empty entry there is no search to move through, so the view is not asked.
  if (!m_entry.get_text().empty()) m_view.FindNext();
}

void CFindBar::FindPrevious() {
  if (!m_entry.get_text().empty()) m_view.FindPrevious();
}

void CFindBar::on_entry_search_changed() {
  // The old count belongs to the old text. It is cleared before the search starts, since clearing
  // afterwards could wipe out a count already reported for the new text.
  m_matches.set_text("");
  m_view.Find(m_entry.get_text());
}

bool CFindBar::on_entry_key_press(GdkEventKey* event) {
  bool enter = event->keyval == GDK_KEY_Return || event->keyval == GDK_KEY_KP_Enter;
  // Plain Enter returns false and goes on to the entry, whose activate signal runs FindNext;
  // returning true for Shift+Enter ends the event here.
  if (!enter || !(event->state & GDK_SHIFT_MASK)) return false;
  FindPrevious();
  return true;
}

// The count of an emptied entry is no news for the user.
void CFindBar::on_view_find_count(unsigned count) {
  m_matches.set_text(m_entry.get_text().empty() ? "" : MatchCountText(count));
}

// However the bar closes (the close button, Escape, a command), the highlight goes with it.
void CFindBar::on_search_mode_changed() {
  // The property changes on opening too, when there is nothing to finish.
  if (!get_search_mode()) m_view.FindFinish();
}
