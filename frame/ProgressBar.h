// A download progress indicator that lives in one pane of the main window's status bar: a message
// written into the pane and, to its right, a progress bar taking a share of the width that is
// left. It places itself again whenever the pane's geometry changes.
#pragma once

#include <gtkmm/cssprovider.h>
#include <gtkmm/progressbar.h>

#include <cstdint>
#include <string>

#include "colour.h"
#include "progress_layout.h"

class CStatusBar;

namespace Gtk {
class Overlay;
}

class CProgressBar : public Gtk::ProgressBar {
 public:
  CProgressBar();
  // Creates the indicator at once, as Create does.
  CProgressBar(const std::string& message, int size, int maximum, bool smooth, int pane);
  ~CProgressBar() override;

  // Places the indicator in pane `pane` of the main window's status bar, with the range 0 to
  // maximum. size is the bar's width in percent of what the message leaves of the pane. False
  // when there is no status bar or no such pane, or the indicator already exists.
  bool Create(const std::string& message, int size, int maximum, bool smooth, int pane);
  // Takes the indicator out of its pane; it has no window afterwards.
  void DestroyWindow();
  bool GetSafeHwnd() const { return m_pPane != nullptr; }

  // Without a window these do nothing and return 0, false or kClrDefault.
  bool SetRange(int32_t lower, int32_t upper, int32_t step);
  int32_t SetPos(int32_t position);
  int32_t OffsetPos(int32_t amount);
  int32_t SetStep(int32_t step);
  int32_t StepIt();
  bool SetText(const std::string& message);
  bool SetSize(int size);
  COLORREF SetBarColor(COLORREF colour);
  COLORREF SetBkColor(COLORREF colour);

  // Hides the indicator and gives the pane back its text: the idle message for pane 0, the text
  // found at creation for any other.
  void Clear();
  // Writes the message into the pane (while the indicator can be seen) and lays the bar out.
  bool Resize();

  // The status bar of the application's main window, or null.
  static CStatusBar* GetStatusBar();

  // The rectangle last applied, in the status bar's coordinates.
  const BarRect& BarRectangle() const { return m_rcBar; }

 protected:
  void get_preferred_width_vfunc(int& minimum, int& natural) const override;

 private:
  void UpdateFraction();
  void ApplyColours();
  BarRect ComputeLayout(CStatusBar& statusBar) const;
  bool on_pane_get_child_position(Gtk::Widget* child, Gdk::Rectangle& position);

  int m_nSize = 0;
  int m_nPane = 0;
  std::string m_strMessage;
  std::string m_strPrevText;
  BarRect m_rcBar;
  ProgressRange m_range;
  COLORREF m_clrBar = kClrDefault;
  COLORREF m_clrBk = kClrDefault;
  Gtk::Overlay* m_pPane = nullptr;
  CStatusBar* m_pStatusBar = nullptr;  // the status bar that holds m_pPane, while there is a bar
  sigc::connection m_placement;
  Glib::RefPtr<Gtk::CssProvider> m_colours;
};
