// A download progress indicator that lives in one pane of the main window's status bar: a message
// written into the pane and, to its right, a progress bar taking a share of the width that is
// left. It places itself again whenever the pane's geometry changes.
#pragma once

#include <gtkmm/progressbar.h>

#include <cstdint>
#include <string>

#include "progress_layout.h"

class CStatusBar;

namespace Gtk {
class Overlay;
}

class CProgressBar : public Gtk::ProgressBar {
 public:
  // statusBar is where the indicator will live; it must outlive the indicator.
  explicit CProgressBar(CStatusBar& statusBar);
  ~CProgressBar() override;

  // Places the indicator in pane `pane` of the status bar, with the range 0 to maximum. size is
  // the bar's width in percent of what the message leaves of the pane. False when there is no
  // such pane or the indicator already exists.
  bool Create(const std::string& message, int size, int maximum, int pane);
  // Takes the indicator out of its pane; it has no window afterwards.
  void DestroyWindow();
  bool GetSafeHwnd() const { return m_pPane != nullptr; }

  // Without a window these do nothing and return false or 0.
  bool SetRange(int32_t lower, int32_t upper);
  // Shows the indicator and returns the previous position.
  int32_t SetPos(int32_t position);

  // Hides the indicator and gives the pane back its text: the idle message for pane 0, the text
  // found at creation for any other.
  void Clear();
  // Writes the message into the pane (while the indicator can be seen) and lays the bar out.
  bool Resize();

  // The rectangle last applied, in the status bar's coordinates.
  const BarRect& BarRectangle() const { return m_rcBar; }

 protected:
  void get_preferred_width_vfunc(int& minimum, int& natural) const override;

 private:
  BarRect ComputeLayout() const;
  bool on_pane_get_child_position(Gtk::Widget* child, Gdk::Rectangle& position);

  CStatusBar& m_statusBar;
  int m_nSize = 0;
  int m_nPane = 0;
  std::string m_strMessage;
  std::string m_strPrevText;
  BarRect m_rcBar;
  ProgressRange m_range;
  Gtk::Overlay* m_pPane = nullptr;
  sigc::connection m_placement;
};
