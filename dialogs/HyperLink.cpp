#include "HyperLink.h"

#include <atkmm/object.h>
#include <gdkmm/seat.h>
#include <glibmm/main.h>
#include <gtkmm/button.h>
#include <gtkmm/cssprovider.h>
#include <gtkmm/label.h>
#include <gtkmm/stylecontext.h>
#include <gtkmm/window.h>
#include <pangomm/attrlist.h>

#include "desktop_open.h"
#include "hyperlink_rules.h"
#include "message_box.h"
#include "trace.h"

namespace {

constexpr unsigned kHoverPeriodMs = 100;

// The button around the text draws nothing of its own but the focus ring, just outside the text:
// the text keeps its place, its size and the colours and underline the control chooses.
constexpr const char* kBareButtonStyle =
    "button { padding: 0; margin: 0; border-width: 0; min-width: 0; min-height: 0; background: none;"
    " box-shadow: none; outline-offset: 1px; }"
    "label { text-decoration-line: none; }";

void StripButtonLook(Gtk::Widget& button, Gtk::Widget& label) {
  static Glib::RefPtr<Gtk::CssProvider> style = [] {
    Glib::RefPtr<Gtk::CssProvider> provider = Gtk::CssProvider::create();
    try {
      provider->load_from_data(kBareButtonStyle);
    } catch (const Glib::Error& error) {
      platform::Trace("The links keep the buttons' look: %s\n", error.what().c_str());
    }
    return provider;
  }();
  for (Gtk::Widget* widget : {&button, &label})
    widget->get_style_context()->add_provider(style, GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
}

// The alignment that gives the control its text's own size in its cell and keeps the edge or the
// centre that the label's alignment names.
Gtk::Align HorizontalFitOf(const Gtk::Label& label) {
  float xalign = label.get_xalign();
  if (xalign >= 0.75f) return Gtk::ALIGN_END;
  if (xalign >= 0.25f) return Gtk::ALIGN_CENTER;
  return Gtk::ALIGN_START;
}

Pango::Attribute ForegroundOf(COLORREF color) {
  // Pango's channels run from 0 to 65535; 257 maps 255 to 65535 exactly.
  return Pango::Attribute::create_attr_foreground(GetRValue(color) * 257, GetGValue(color) * 257,
                                                  GetBValue(color) * 257);
}

COLORREF SelectionColor(Gtk::Widget* widget) {
  Gtk::Label probe;
  auto style = widget ? widget->get_style_context() : probe.get_style_context();
  Gdk::RGBA color = style->get_background_color(Gtk::STATE_FLAG_SELECTED);
  return RGB(color.get_red_u() >> 8, color.get_green_u() >> 8, color.get_blue_u() >> 8);
}

}  // namespace

CHyperLink::CHyperLink() : m_clrLink(RGB(0, 0, 238)), m_clrVisited(RGB(85, 26, 139)), m_clrHover(RGB(255, 0, 0)) {}

CHyperLink::~CHyperLink() {
  m_hoverTimer.disconnect();
  if (m_pControl) m_pControl->remove_destroy_notify_callback(this);
}

bool CHyperLink::SubclassWindow(Gtk::Widget* control) {
  auto* button = dynamic_cast<Gtk::Button*>(control);
  auto* label = button ? dynamic_cast<Gtk::Label*>(button->get_child()) : nullptr;
  if (!label || m_pControl) return false;
  m_pControl = control;
  m_pLabel = label;
  PreSubclassWindow();
  return true;
}

void CHyperLink::PreSubclassWindow() {
  ConnectEvents();
  if (m_strTarget.empty()) m_strTarget = m_pLabel->get_text();
  if (m_pLabel->get_text().empty()) m_pLabel->set_text(m_strTarget);
  m_fontPlain = {m_pLabel->get_pango_context()->get_font_description(), false};
  m_fontUnderlined = {m_fontPlain.description, true};
  ResizeToText();
  LoadHandCursor();
  SetUnderlineMode(UnderlineOnHover);
  m_pControl->set_tooltip_text(m_strTarget);
  Redraw();
}

// The button takes the pointer for the label: entering and moving show the cursor and start hover
// tracking. Its click is the link's: the first mouse button released over it, Space or Enter
// while it has the focus, and an assistive tool's action. It is announced as a link.
void CHyperLink::ConnectEvents() {
  m_pControl->add_events(Gdk::POINTER_MOTION_MASK | Gdk::ENTER_NOTIFY_MASK);
  m_pControl->signal_enter_notify_event().connect(sigc::mem_fun(*this, &CHyperLink::on_control_enter));
  m_pControl->signal_motion_notify_event().connect(sigc::mem_fun(*this, &CHyperLink::on_control_motion));
  static_cast<Gtk::Button*>(m_pControl)->signal_clicked().connect(sigc::mem_fun(*this, &CHyperLink::OnClicked));
  m_pControl->get_accessible()->set_role(Atk::ROLE_LINK);
  StripButtonLook(*m_pControl, *m_pLabel);
  m_pControl->add_destroy_notify_callback(this, &CHyperLink::OnControlDestroyed);
}

// The dialog owns the widgets and may destroy them before or after this object.
void* CHyperLink::OnControlDestroyed(void* self) {
  auto* link = static_cast<CHyperLink*>(self);
  link->DestroyWindow();
  link->m_pControl = nullptr;
  link->m_pLabel = nullptr;
  return nullptr;
}

bool CHyperLink::on_control_enter(GdkEventCrossing* event) {
  OnSetCursor(event->window);
  OnMouseMove();
  return false;
}

bool CHyperLink::on_control_motion(GdkEventMotion* event) {
  OnSetCursor(event->window);
  OnMouseMove();
  return false;
}

void CHyperLink::DestroyWindow() { m_hoverTimer.disconnect(); }

void CHyperLink::SetTarget(const std::string& target) {
  m_strTarget = target;
  if (!m_pControl) return;
  ResizeToText();
  m_pControl->set_tooltip_text(target);
}

void CHyperLink::SetLinkColors(COLORREF link, COLORREF visited, COLORREF hover) {
  m_clrLink = link;
  m_clrVisited = visited;
  m_clrHover = hover == static_cast<COLORREF>(-1) ? SelectionColor(m_pControl) : hover;
  if (m_pControl) Redraw();
}

void CHyperLink::SetFollowed(bool followed) {
  m_bFollowed = followed;
  if (m_pControl) Redraw();
}

void CHyperLink::SetHandCursor(Glib::RefPtr<Gdk::Cursor> cursor) {
  m_hHandCursor = cursor;
  if (!m_hHandCursor) LoadHandCursor();
}

void CHyperLink::SetUnderlineMode(int mode) {
  if (mode == m_nUnderlineMode) return;
  if (m_pControl) SelectFont(mode == UnderlineAlways ? m_fontUnderlined : m_fontPlain);
  m_nUnderlineMode = mode;
}

void CHyperLink::SetFitToText(bool fit) {
  m_bFitToText = fit;
  if (m_pControl) ResizeToText();
}

COLORREF CHyperLink::CtlColor() const {
  if (m_bHovering) return m_clrHover;
  return m_bFollowed ? m_clrVisited : m_clrLink;
}

void CHyperLink::SelectFont(const LinkFont& font) {
  m_pSelectedFont = &font;
  Redraw();
}

void CHyperLink::Redraw() {
  if (!m_pLabel) return;
  Pango::AttrList attributes;
  if (m_pSelectedFont) {
    Pango::Attribute font = Pango::Attribute::create_attr_font_desc(m_pSelectedFont->description);
    Pango::Attribute underline = Pango::Attribute::create_attr_underline(
        m_pSelectedFont->underline ? Pango::UNDERLINE_SINGLE : Pango::UNDERLINE_NONE);
    attributes.insert(font);
    attributes.insert(underline);
  }
  Pango::Attribute color = ForegroundOf(CtlColor());
  attributes.insert(color);
  m_pLabel->set_attributes(attributes);
  m_pControl->queue_draw();
}

// The container sizes the control: one that does not fill its cell gets the size of its text.
// The text is measured in the label's font, which is as tall and as wide underlined as plain.
void CHyperLink::ResizeToText() {
  if (!m_pControl) return;
  m_pControl->set_halign(m_bFitToText ? HorizontalFitOf(*m_pLabel) : Gtk::ALIGN_FILL);
  bool centerVertically = m_pLabel->get_yalign() == 0.5f;
  m_pControl->set_valign(!m_bFitToText ? Gtk::ALIGN_FILL : centerVertically ? Gtk::ALIGN_CENTER : Gtk::ALIGN_START);
}

void CHyperLink::LoadHandCursor() {
  if (m_hHandCursor) return;
  Glib::RefPtr<Gdk::Display> display = m_pControl ? m_pControl->get_display() : Gdk::Display::get_default();
  if (!display) return;
  // gdk_cursor_new_from_name answers NULL when the cursor theme has no such cursor; then the
  // control keeps the cursor of its surroundings.
  if (GdkCursor* cursor = gdk_cursor_new_from_name(display->gobj(), "pointer")) m_hHandCursor = Glib::wrap(cursor);
}

bool CHyperLink::OnSetCursor(GdkWindow* window) {
  if (!m_hHandCursor || !window) return false;
  gdk_window_set_cursor(window, m_hHandCursor->gobj());
  return true;
}

void CHyperLink::OnMouseMove() {
  if (m_bHovering) return;
  m_bHovering = true;
  if (m_nUnderlineMode == UnderlineOnHover) m_pSelectedFont = &m_fontUnderlined;
  Redraw();
  m_hoverTimer.disconnect();
  m_hoverTimer = Glib::signal_timeout().connect(sigc::bind(sigc::mem_fun(*this, &CHyperLink::OnTimer), m_nHoverTimerId),
                                                kHoverPeriodMs);
}

// The pointer's leaving is noticed by polling its position, so it is caught even when the pointer
// leaves faster than the control hears of it.
bool CHyperLink::OnTimer(int timerId) {
  if (PointerInside()) return true;
  m_bHovering = false;
  if (m_nUnderlineMode != UnderlineAlways) m_pSelectedFont = &m_fontPlain;
  Redraw();
  return false;
}

bool CHyperLink::PointerInside() const {
  if (!m_pControl) return false;
  Glib::RefPtr<Gdk::Window> window = m_pControl->get_window();
  if (!window) return false;
  Glib::RefPtr<Gdk::Device> pointer = window->get_display()->get_default_seat()->get_pointer();
  int x = 0, y = 0;
  Gdk::ModifierType mask;
  window->get_device_position(pointer, x, y, mask);
  Gtk::Allocation area = m_pControl->get_allocation();
  return x >= area.get_x() && x < area.get_x() + area.get_width() && y >= area.get_y() &&
         y < area.get_y() + area.get_height();
}

void CHyperLink::OnClicked() {
  // The timer keeps running: it restores the font once the pointer has left.
  m_bHovering = false;
  platform::LaunchFailure failure = OpenTarget(m_strTarget);
  m_bFollowed = failure == platform::LaunchFailure::None;
  if (m_bFollowed) {
    SetFollowed(true);
  } else {
    Redraw();
    platform::MessageBeep();
    ShowOpenError(failure);
  }
}

platform::LaunchFailure CHyperLink::OpenTarget(const std::string& target) {
  std::string why;
  platform::LaunchFailure failure = platform::OpenWithDefaultHandler(target, &why);
  if (failure == platform::LaunchFailure::None) return failure;
  platform::Trace("No default handler opened %s: %s\n", target.c_str(), why.c_str());
  // Without a handler for its scheme the target goes to the web browser, whatever it is.
  std::optional<std::string> browser = platform::DefaultCommandForType("text/html");
  if (!browser) return failure;
  std::vector<std::string> argv = hyperlink::FallbackCommand(*browser, target);
  if (argv.empty()) return failure;
  failure = platform::StartProgram(argv, &why);
  if (failure != platform::LaunchFailure::None)
    platform::Trace("The web browser could not open %s: %s\n", target.c_str(), why.c_str());
  return failure;
}

void CHyperLink::ShowOpenError(platform::LaunchFailure failure) {
  Gtk::Window* owner = m_pControl ? dynamic_cast<Gtk::Window*>(m_pControl->get_toplevel()) : nullptr;
  platform::MessageBox("Unable to open hyperlink:\n\n" + hyperlink::ErrorText(failure), platform::MessageIcon::Warning,
                       owner);
}
