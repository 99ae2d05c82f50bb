#include "ProgressBar.h"

#include <glibmm/main.h>
#include <gtkmm/cssprovider.h>
#include <gtkmm/overlay.h>

#include <algorithm>

#include "StatusBar.h"
#include "resource.h"
#include "resources.h"

namespace {

// The theme gives a progress bar a minimum width of its own; the indicator must fit rectangles
// down to no width at all.
constexpr char kNoMinimumWidth[] =
    "progressbar, progressbar trough, progressbar progress, progressbar text { min-width: 0; }";

int32_t TextWidth(Gtk::Widget& font, const std::string& text) {
  int width = 0, height = 0;
  font.create_pango_layout(text)->get_pixel_size(width, height);
  return width;
}

}  // namespace

CProgressBar::CProgressBar(CStatusBar& statusBar) : m_statusBar(statusBar) {
  auto minimum = Gtk::CssProvider::create();
  minimum->load_from_data(kNoMinimumWidth);
  get_style_context()->add_provider(minimum, GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
}

CProgressBar::~CProgressBar() {
  Clear();
  DestroyWindow();
}

bool CProgressBar::Create(const std::string& message, int size, int maximum, int pane) {
  if (GetSafeHwnd()) return false;
  Gtk::Overlay* paneWidget = m_statusBar.GetPane(pane);
  if (!paneWidget) return false;
  m_pPane = paneWidget;
  m_pPane->add_overlay(*this);
  m_placement = m_pPane->signal_get_child_position().connect(
      sigc::mem_fun(*this, &CProgressBar::on_pane_get_child_position), false);
  show();
  SetRange(0, maximum);
  m_strMessage = message;
  m_nSize = size;
  m_nPane = pane;
  m_strPrevText = m_statusBar.GetPaneText(pane);
  Resize();
  return true;
}

void CProgressBar::DestroyWindow() {
  if (!m_pPane) return;
  m_placement.disconnect();
  static_cast<Gtk::Container*>(m_pPane)->remove(*this);
  m_pPane = nullptr;
  m_rcBar = {};
  m_range = ProgressRange();
}

bool CProgressBar::SetRange(int32_t lower, int32_t upper) {
  if (!GetSafeHwnd()) return false;
  m_range.lower = lower;
  m_range.upper = upper;
  m_range.SetPos(m_range.position);
  set_fraction(m_range.Fraction());
  return true;
}

int32_t CProgressBar::SetPos(int32_t position) {
  if (!GetSafeHwnd()) return 0;
  show();
  int32_t previous = m_range.SetPos(position);
  set_fraction(m_range.Fraction());
  return previous;
}

// GTK 3 also takes a horizontal bar's minimum from a style property of its own (150 px by
// default), which only a deprecated CSS rule can change, with a warning. That width is taken out
// of the minimum here, leaving the borders of the trough.
void CProgressBar::get_preferred_width_vfunc(int& minimum, int& natural) const {
  Gtk::ProgressBar::get_preferred_width_vfunc(minimum, natural);
  int barWidth = 0;
  get_style_property("min-horizontal-bar-width", barWidth);
  minimum = std::max(0, minimum - barWidth);
}

void CProgressBar::Clear() {
  if (!GetSafeHwnd()) return;
  hide();
  std::string text = m_nPane == 0 ? platform::LoadString(AFX_IDS_IDLEMESSAGE) : m_strPrevText;
  m_statusBar.SetPaneText(m_nPane, text);
}

BarRect CProgressBar::ComputeLayout() const {
  Gtk::Label& font = m_statusBar.GetPaneLabel();
  Gdk::Rectangle pane = m_statusBar.GetItemRect(m_nPane);
  BarRect paneEdges{pane.get_x(), pane.get_y(), pane.get_x() + pane.get_width(), pane.get_y() + pane.get_height()};
  return LayoutProgressBar(paneEdges, !m_strMessage.empty(), TextWidth(font, m_strMessage), TextWidth(font, " "),
                           m_nSize);
}

bool CProgressBar::Resize() {
  if (!GetSafeHwnd()) return false;
  if (is_visible() && m_statusBar.GetPaneText(m_nPane) != m_strMessage) m_statusBar.SetPaneText(m_nPane, m_strMessage);
  BarRect bar = ComputeLayout();
  if (bar != m_rcBar) {
    m_rcBar = bar;
    m_pPane->queue_resize();
  }
  return true;
}

// The pane asks where its overlaid children go every time it is allocated, so the bar follows
// every change of the pane's geometry.
bool CProgressBar::on_pane_get_child_position(Gtk::Widget* child, Gdk::Rectangle& position) {
  if (child != this || !GetSafeHwnd()) return false;
  m_rcBar = ComputeLayout();
  // The message is written after the allocation, not in the middle of it; this happens when the
  // status bar comes back into view during a download.
  if (is_visible() && m_statusBar.GetPaneText(m_nPane) != m_strMessage)
    Glib::signal_idle().connect_once(sigc::hide_return(sigc::mem_fun(*this, &CProgressBar::Resize)));
  Gdk::Rectangle pane = m_statusBar.GetItemRect(m_nPane);
  position = Gdk::Rectangle(m_rcBar.left - pane.get_x(), m_rcBar.top - pane.get_y(), m_rcBar.right - m_rcBar.left,
                            m_rcBar.bottom - m_rcBar.top);
  // GTK gives every widget at least one pixel and the trough its borders; a rectangle narrower
  // than that is honoured by not drawing the bar at all.
  int minimumWidth = 0, minimumHeight = 0, natural = 0;
  get_preferred_width(minimumWidth, natural);
  get_preferred_height(minimumHeight, natural);
  bool fits = position.get_width() >= std::max(minimumWidth, 1) && position.get_height() >= std::max(minimumHeight, 1);
  if (get_child_visible() != fits) set_child_visible(fits);
  position.set_width(std::max(position.get_width(), minimumWidth));
  position.set_height(std::max(position.get_height(), minimumHeight));
  return true;
}
