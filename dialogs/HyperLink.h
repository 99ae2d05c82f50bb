// A static text of a dialog that behaves as a hyperlink: drawn in link colours, with a hand cursor
// and (by default) an underline while the pointer is over it, a tooltip that shows its target, and
// a click that opens the target with the desktop's handler.
#pragma once

#include <gdk/gdk.h>
#include <gdkmm/cursor.h>
#include <pangomm/fontdescription.h>
#include <sigc++/connection.h>
#include <sigc++/trackable.h>

#include <cstdint>
#include <string>

#include "colour.h"
#include "spawn_program.h"

namespace Gtk {
class Label;
class Widget;
}  // namespace Gtk

class CHyperLink : public sigc::trackable {
 public:
  enum UnderlineMode { UnderlineNever = 0, UnderlineAlways = 1, UnderlineOnHover = -1 };

  CHyperLink();
  virtual ~CHyperLink();
  CHyperLink(const CHyperLink&) = delete;
  CHyperLink& operator=(const CHyperLink&) = delete;

  // Makes a text of a dialog the link. control is the button around the text's label, which takes
  // the pointer and the focus for it. False when it is not such a control.
  bool SubclassWindow(Gtk::Widget* control);
  // The button that takes the input; nullptr before attaching and after destruction.
  Gtk::Widget* GetSafeHwnd() const { return m_pControl; }

  void SetTarget(const std::string& target);
  std::string GetTarget() const { return m_strTarget; }

  // A hover colour of -1 takes the desktop's selection colour.
  void SetLinkColors(COLORREF link, COLORREF visited, COLORREF hover);
  COLORREF GetLinkColor() const { return m_clrLink; }
  COLORREF GetVisitedColor() const { return m_clrVisited; }
  COLORREF GetHoverColor() const { return m_clrHover; }

  void SetFollowed(bool followed);
  bool GetFollowed() const { return m_bFollowed; }

  // A null cursor loads the theme's hand cursor.
  void SetHandCursor(Glib::RefPtr<Gdk::Cursor> cursor);
  Glib::RefPtr<Gdk::Cursor> GetHandCursor() const { return m_hHandCursor; }

  void SetUnderlineMode(int mode);
  int GetUnderlineMode() const { return m_nUnderlineMode; }

  void SetFitToText(bool fit);
  bool GetFitToText() const { return m_bFitToText; }

  // The colour the text is drawn in now.
  COLORREF CtlColor() const;

 protected:
  virtual void PreSubclassWindow();
  virtual void DestroyWindow();
  // Opens target with the desktop's handler for it, else with the web browser.
  virtual platform::LaunchFailure OpenTarget(const std::string& target);
  virtual void ShowOpenError(platform::LaunchFailure failure);
  void ResizeToText();
  void LoadHandCursor();

  bool OnSetCursor(GdkWindow* window);
  void OnMouseMove();
  bool OnTimer(int timerId);
  void OnClicked();

 private:
  // A font of the control: its description and whether it is underlined.
  struct LinkFont {
    Pango::FontDescription description;
    bool underline = false;
  };

  void ConnectEvents();
  bool on_control_enter(GdkEventCrossing* event);
  bool on_control_motion(GdkEventMotion* event);
  void SelectFont(const LinkFont& font);
  // Draws the text from the state: the selected font and the colour CtlColor gives.
  void Redraw();
  bool PointerInside() const;
  static void* OnControlDestroyed(void* self);

  COLORREF m_clrLink;
  COLORREF m_clrVisited;
  COLORREF m_clrHover;
  bool m_bHovering = false;
  bool m_bFollowed = false;
  int m_nUnderlineMode = UnderlineOnHover;
  bool m_bFitToText = true;
  std::string m_strTarget;
  LinkFont m_fontUnderlined;
  LinkFont m_fontPlain;
  Glib::RefPtr<Gdk::Cursor> m_hHandCursor;
  int m_nHoverTimerId = 100;

  Gtk::Widget* m_pControl = nullptr;
  Gtk::Label* m_pLabel = nullptr;
  const LinkFont* m_pSelectedFont = nullptr;  // nullptr: the label's own font, as the template made it
  sigc::connection m_hoverTimer;
};
