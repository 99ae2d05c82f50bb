#include "dialog_support.h"

#include <glib.h>
#include <glibmm/main.h>
#include <gtest/gtest.h>
#include <gtkmm/button.h>
#include <gtkmm/container.h>
#include <gtkmm/label.h>
#include <gtkmm/messagedialog.h>

#include <optional>

#include "e2e_support.h"
#include "main_loop.h"
#include "resource.h"

namespace {

Gtk::Widget* FindWidget(Gtk::Widget& root, const std::function<bool(Gtk::Widget&)>& wanted) {
  if (wanted(root)) return &root;
  auto* container = dynamic_cast<Gtk::Container*>(&root);
  if (!container) return nullptr;
  for (Gtk::Widget* child : container->get_children())
    if (Gtk::Widget* found = FindWidget(*child, wanted)) return found;
  return nullptr;
}

Gtk::Label* LabelOf(const CHyperLink& link) {
  auto* box = dynamic_cast<Gtk::Container*>(link.GetSafeHwnd());
  if (!box || box->get_children().empty()) return nullptr;
  return dynamic_cast<Gtk::Label*>(box->get_children().front());
}

// The last attribute of a type in the label's list: the one that is drawn.
PangoAttribute* LastAttribute(const CHyperLink& link, PangoAttrType type) {
  Gtk::Label* label = LabelOf(link);
  PangoAttrList* list = label ? gtk_label_get_attributes(label->gobj()) : nullptr;
  if (!list) return nullptr;
  PangoAttribute* found = nullptr;
  GSList* all = pango_attr_list_get_attributes(list);
  for (GSList* item = all; item; item = item->next) {
    auto* attribute = static_cast<PangoAttribute*>(item->data);
    if (attribute->klass->type == type) {
      if (found) pango_attribute_destroy(found);
      found = attribute;
    } else {
      pango_attribute_destroy(attribute);
    }
  }
  g_slist_free(all);
  return found;
}

}  // namespace

Gtk::Widget* FindByAccessibleName(Gtk::Widget& root, const std::string& name) {
  return FindWidget(root, [&](Gtk::Widget& widget) {
    Glib::RefPtr<Atk::Object> accessible = widget.get_accessible();
    return accessible && accessible->get_name() == name;
  });
}

Gtk::Widget* FindById(Gtk::Widget& root, const std::string& id) {
  return FindWidget(root, [&](Gtk::Widget& widget) {
    const char* name = gtk_buildable_get_name(GTK_BUILDABLE(widget.gobj()));
    return name && id == name;
  });
}

// The dialog runs in the main loop, so the test acts from a source of the main context while it
// waits for the dialog to end.
int RunModal(CDialogBase& dialog, const std::function<void()>& act) {
  bool acted = false;
  int unfocusedPolls = 0;
  // Keys go where the focus is. Where no window manager hands it over, the dialog asks for it.
  sigc::connection poll = Glib::signal_timeout().connect(
      [&] {
        if (!dialog.get_mapped()) return true;
        if (!dialog.has_toplevel_focus() && unfocusedPolls++ < 50) {
          if (unfocusedPolls == 1) dialog.present();
          return true;
        }
        acted = true;
        act();
        return false;
      },
      20);
  std::optional<int> result;
  dialog.DoModal([&](int ended) { result = ended; });
  if (!RunUntil([&] { return result.has_value(); }, 20000)) dialog.response(Gtk::RESPONSE_CANCEL);
  poll.disconnect();
  EXPECT_TRUE(acted);
  return result.value_or(IDCANCEL);
}

COLORREF DrawnColor(const CHyperLink& link) {
  PangoAttribute* attribute = LastAttribute(link, PANGO_ATTR_FOREGROUND);
  if (!attribute) return 0xffffffff;
  PangoColor color = reinterpret_cast<PangoAttrColor*>(attribute)->color;
  pango_attribute_destroy(attribute);
  return RGB(color.red >> 8, color.green >> 8, color.blue >> 8);
}

bool DrawnUnderlined(const CHyperLink& link) {
  PangoAttribute* attribute = LastAttribute(link, PANGO_ATTR_UNDERLINE);
  if (!attribute) return false;
  bool underlined = reinterpret_cast<PangoAttrInt*>(attribute)->value != PANGO_UNDERLINE_NONE;
  pango_attribute_destroy(attribute);
  return underlined;
}

std::string LinkText(const CHyperLink& link) {
  Gtk::Label* label = LabelOf(link);
  return label ? std::string(label->get_text()) : "";
}

MessageBoxAnswerer::MessageBoxAnswerer() { m_source = g_timeout_add(20, &MessageBoxAnswerer::Poll, this); }

MessageBoxAnswerer::~MessageBoxAnswerer() { g_source_remove(m_source); }

// A message box shows while the main loop runs, so it is found by looking at the screen's windows
// from a source of the main context.
int MessageBoxAnswerer::Poll(void* self) {
  auto* answerer = static_cast<MessageBoxAnswerer*>(self);
  for (Gtk::Window* window : Gtk::Window::list_toplevels()) {
    auto* box = dynamic_cast<Gtk::MessageDialog*>(window);
    if (!box || !box->get_mapped()) continue;
    SeenMessageBox& seen = answerer->m_seen;
    seen.shown = true;
    seen.text = box->property_text().get_value();
    seen.caption = box->get_title();
    seen.warningIcon = box->property_message_type().get_value() == Gtk::MESSAGE_WARNING;
    seen.stopIcon = box->property_message_type().get_value() == Gtk::MESSAGE_ERROR;
    box->response(Gtk::RESPONSE_OK);
  }
  return G_SOURCE_CONTINUE;
}

// A real click of the display's pointer, so that the control sees what a user's click brings.
bool ClickLink(CHyperLink& link) {
  auto* control = dynamic_cast<Gtk::Button*>(link.GetSafeHwnd());
  if (!control || !control->get_window()) return false;
  bool clicked = false;
  sigc::connection watch = control->signal_clicked().connect([&] { clicked = true; });
  int x = 0, y = 0;
  control->get_window()->get_origin(x, y);
  Gtk::Allocation place = control->get_allocation();
  x += place.get_x() + place.get_width() / 2;
  y += place.get_y() + place.get_height() / 2;
  RunAndRead({"xdotool", "mousemove", std::to_string(x), std::to_string(y), "click", "1"});
  bool done = RunUntil([&] { return clicked; }, 10000);
  watch.disconnect();
  return done;
}
