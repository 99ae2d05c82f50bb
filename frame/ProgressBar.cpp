#include "ProgressBar.h"

#include <glibmm/main.h>
#include <gtkmm/overlay.h>
#include <gtkmm/window.h>

#include <algorithm>
#include <cstdio>

#include "StatusBar.h"
#include "message_box.h"
#include "resource.h"
#include "resources.h"

namespace {

// The theme gives a progress bar a minimum width of its own; the indicator must fit rectangles
// down to no width at all.
constexpr char kNoMinimumWidth[] =
    "progressbar, progressbar trough, progressbar progress, progressbar text { min-width: 0; }";

CStatusBar* FindStatusBar(Gtk::Widget& widget) {
  if (auto* statusBar = dynamic_cast<CStatusBar*>(&widget)) return statusBar;
  auto* container = dynamic_cast<Gtk::Container*>(&widget);
  if (!container) return nullptr;
  for (Gtk::Widget* child : container->get_children())
    if (CStatusBar* statusBar = FindStatusBar(*child)) return statusBar;
  return nullptr;
}

int32_t TextWidth(Gtk::Widget& font, const std::string& text) {
  int width = 0, height = 0;
  font.create_pango_layout(text)->get_pixel_size(width, height);
  return width;
}

std::string CssColour(COLORREF colour) {
  char text[16];
  std::snprintf(text, sizeof text, "#%02x%02x%02x", GetRValue(colour), GetGValue(colour), GetBValue(colour));
  return text;
}

}  // namespace

CProgressBar::CProgressBar() {
  auto minimum = Gtk::CssProvider::create();
  minimum->load_from_data(kNoMinimumWidth);
  get_style_context()->add_provider(minimum, GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  m_colours = Gtk::CssProvider::create();
  get_style_context()->add_provider(m_colours, GTK_STYLE_PROVIDER_PRIORITY_APPLICATION + 1);
}

CProgressBar::CProgressBar(const std::string& message, int size, int maximum, bool smooth, int pane) : CProgressBar() {
  Create(message, size, maximum, smooth, pane);
}

CProgressBar::~CProgressBar() {
  Clear();
  DestroyWindow();
}

bool CProgressBar::Create(const std::string& message, int size, int maximum, bool, int pane) {
  CStatusBar* statusBar = GetStatusBar();
  if (!statusBar || GetSafeHwnd()) return false;
  Gtk::Overlay* paneWidget = statusBar->GetPane(pane);
  if (!paneWidget) return false;
  m_pPane = paneWidget;
  m_pStatusBar = statusBar;
  m_pPane->add_overlay(*this);
  m_placement = m_pPane->signal_get_child_position().connect(
      sigc::mem_fun(*this, &CProgressBar::on_pane_get_child_position), false);
  show();
  SetRange(0, maximum, 1);
  m_strMessage = message;
  m_nSize = size;
  m_nPane = pane;
  m_strPrevText = statusBar->GetPaneText(pane);
  Resize();
  return true;
}

void CProgressBar::DestroyWindow() {
  if (!m_pPane) return;
  m_placement.disconnect();
  static_cast<Gtk::Container*>(m_pPane)->remove(*this);
  m_pPane = nullptr;
  m_pStatusBar = nullptr;
  m_rcBar = {};
  m_range = ProgressRange();
  m_clrBar = m_clrBk = kClrDefault;
  ApplyColours();
}

bool CProgressBar::SetRange(int32_t lower, int32_t upper, int32_t step) {
  if (!GetSafeHwnd()) return false;
  m_range.lower = lower;
  m_range.upper = upper;
  m_range.SetPos(m_range.position);
  m_range.step = step;
  UpdateFraction();
  return true;
}

int32_t CProgressBar::SetPos(int32_t position) {
  if (!GetSafeHwnd()) return 0;
  show();
  int32_t previous = m_range.SetPos(position);
  UpdateFraction();
  return previous;
}

int32_t CProgressBar::OffsetPos(int32_t amount) {
  ProgressRange moved = m_range;
  moved.OffsetPos(amount);
  return SetPos(moved.position);
}

int32_t CProgressBar::SetStep(int32_t step) {
  if (!GetSafeHwnd()) return 0;
  show();
  int32_t previous = m_range.step;
  m_range.step = step;
  return previous;
}

int32_t CProgressBar::StepIt() {
  ProgressRange moved = m_range;
  moved.StepIt();
  return SetPos(moved.position);
}

bool CProgressBar::SetText(const std::string& message) {
  if (!GetSafeHwnd()) return false;
  m_strMessage = message;
  return Resize();
}

bool CProgressBar::SetSize(int size) {
  if (!GetSafeHwnd()) return false;
  m_nSize = size;
  return Resize();
}

COLORREF CProgressBar::SetBarColor(COLORREF colour) {
  if (!GetSafeHwnd()) return kClrDefault;
  COLORREF previous = m_clrBar;
  m_clrBar = colour;
  ApplyColours();
  return previous;
}

COLORREF CProgressBar::SetBkColor(COLORREF colour) {
  if (!GetSafeHwnd()) return kClrDefault;
  COLORREF previous = m_clrBk;
  m_clrBk = colour;
  ApplyColours();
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

void CProgressBar::UpdateFraction() { set_fraction(m_range.Fraction()); }

void CProgressBar::ApplyColours() {
  std::string css;
  if (m_clrBar != kClrDefault)
    css += "progressbar progress { background-color: " + CssColour(m_clrBar) + "; background-image: none; }";
  if (m_clrBk != kClrDefault)
    css += "progressbar trough { background-color: " + CssColour(m_clrBk) + "; background-image: none; }";
  m_colours->load_from_data(css);
}

void CProgressBar::Clear() {
  if (!GetSafeHwnd()) return;
  hide();
  std::string text = m_nPane == 0 ? platform::LoadString(AFX_IDS_IDLEMESSAGE) : m_strPrevText;
  m_pStatusBar->SetPaneText(m_nPane, text);
}

BarRect CProgressBar::ComputeLayout(CStatusBar& statusBar) const {
  Gtk::Label& font = statusBar.GetPaneLabel();
  platform::Rect pane = statusBar.GetItemRect(m_nPane);
  BarRect paneEdges{pane.x, pane.y, pane.x + pane.width, pane.y + pane.height};
  return LayoutProgressBar(paneEdges, !m_strMessage.empty(), TextWidth(font, m_strMessage), TextWidth(font, " "),
                           m_nSize);
}

bool CProgressBar::Resize() {
  if (!GetSafeHwnd()) return false;
  CStatusBar* statusBar = m_pStatusBar;
  if (is_visible() && statusBar->GetPaneText(m_nPane) != m_strMessage) statusBar->SetPaneText(m_nPane, m_strMessage);
  BarRect bar = ComputeLayout(*statusBar);
  if (bar != m_rcBar) {
    m_rcBar = bar;
    m_pPane->queue_resize();
  }
  return true;
}

// The pane asks where its overlaid children go every time it is allocated, so the bar follows
// every change of the pane's geometry.
bool CProgressBar::on_pane_get_child_position(Gtk::Widget* child, Gdk::Rectangle& position) {
  if (child != this || !m_pStatusBar) return false;
  CStatusBar* statusBar = m_pStatusBar;
  m_rcBar = ComputeLayout(*statusBar);
  // The message is written after the allocation, not in the middle of it; this happens when the
  // status bar comes back into view during a download.
  if (is_visible() && statusBar->GetPaneText(m_nPane) != m_strMessage)
    Glib::signal_idle().connect_once(sigc::hide_return(sigc::mem_fun(*this, &CProgressBar::Resize)));
  platform::Rect pane = statusBar->GetItemRect(m_nPane);
  position = Gdk::Rectangle(m_rcBar.left - pane.x, m_rcBar.top - pane.y, m_rcBar.right - m_rcBar.left,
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

CStatusBar* CProgressBar::GetStatusBar() {
  Gtk::Window* mainWindow = platform::GetMainWindow();
  return mainWindow ? FindStatusBar(*mainWindow) : nullptr;
}
