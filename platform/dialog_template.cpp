/*
 * Turns a dialog description in key-file text into GTK widgets. ParseDialogTemplate reads the
 * [Dialog] group, then the group of each listed control, and hands the result over only when all
 * of it parsed. BuildDialogControls measures the container's font once, scales each rectangle from
 * dialog units to pixels with it and places the widget that MakeControl made.
 */
#include "dialog_template.h"

#include <glib.h>
#include <gtkmm/button.h>
#include <gtkmm/checkbutton.h>
#include <gtkmm/entry.h>
#include <gtkmm/eventbox.h>
#include <gtkmm/fixed.h>
#include <gtkmm/frame.h>
#include <gtkmm/image.h>
#include <gtkmm/label.h>
#include <gtkmm/separator.h>

#include <memory>
#include <sstream>

#include "key_file.h"
#include "resources.h"

namespace platform {
namespace {

bool ParseKind(const std::string& text, ControlKind& kind) {
  static const std::map<std::string, ControlKind> kinds = {
      {"PushButton", ControlKind::PushButton}, {"DefPushButton", ControlKind::DefPushButton},
      {"CheckBox", ControlKind::CheckBox},     {"Edit", ControlKind::Edit},
      {"Static", ControlKind::Static},         {"Icon", ControlKind::Icon},
      {"EtchedVert", ControlKind::EtchedVert}, {"EtchedHorz", ControlKind::EtchedHorz},
      {"GroupBox", ControlKind::GroupBox}};
  auto found = kinds.find(text);
  if (found == kinds.end()) return false;
  kind = found->second;
  return true;
}

// Appends to numbers, so "10,20" adds 10 and 20. Empty text succeeds and adds nothing, which is
// why callers check the count themselves.
bool ParseNumbers(const std::string& text, std::vector<int>& numbers) {
  std::istringstream in(text);
  std::string part;
  while (std::getline(in, part, ',')) {
    char* end = nullptr;
    long value = std::strtol(part.c_str(), &end, 10);
    // strtol stops at the first character it cannot use, so "12x" leaves end at the x and fails.
    // An empty part needs its own test, because there end already points at the terminator.
    if (part.empty() || *end) return false;
    numbers.push_back(static_cast<int>(value));
  }
  return true;
}

// The template's "&" marks a mnemonic; GTK marks it with "_" and shows "__" as one "_".
std::string ToMnemonic(const std::string& text) {
  // For example, "A_B && &C" becomes "A__B & _C". The doubled "&" is tested before the single one
  // and skips a character, or its second half would be taken for a mnemonic.
  std::string result;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '_')
      result += "__";
    else if (text[i] == '&' && i + 1 < text.size() && text[i + 1] == '&')
      result += '&', ++i;
    else if (text[i] == '&')
      result += '_';
    else
      result += text[i];
  }
  return result;
}

// The widgets are managed: the container they are put into owns and deletes them.
Gtk::Widget* MakeControl(const ControlTemplate& control) {
  switch (control.kind) {
    case ControlKind::PushButton:
    case ControlKind::DefPushButton: {
      auto* button = Gtk::make_managed<Gtk::Button>(ToMnemonic(control.text), true);
      if (control.kind == ControlKind::DefPushButton) button->set_can_default(true);
      return button;
    }
    case ControlKind::CheckBox: return Gtk::make_managed<Gtk::CheckButton>(ToMnemonic(control.text), true);
    case ControlKind::Edit: return Gtk::make_managed<Gtk::Entry>();
    case ControlKind::Static: {
      auto* label = Gtk::make_managed<Gtk::Label>();
      if (control.noPrefix)
        label->set_text(control.text);
      else
        label->set_text_with_mnemonic(ToMnemonic(control.text));
      label->set_xalign(control.align == TextAlign::Left ? 0.0f : control.align == TextAlign::Center ? 0.5f : 1.0f);
      label->set_yalign(control.centerImage ? 0.5f : 0.0f);
      // A label has no input window of its own, so the box supplies one; kept invisible, it takes
      // events without painting over what lies beneath. Callers get the box and reach the label as
      // its child.
      auto* box = Gtk::make_managed<Gtk::EventBox>();
      box->set_visible_window(false);
      box->add(*label);
      return box;
    }
    case ControlKind::Icon: return Gtk::make_managed<Gtk::Image>();
    case ControlKind::EtchedVert: return Gtk::make_managed<Gtk::Separator>(Gtk::ORIENTATION_VERTICAL);
    case ControlKind::EtchedHorz: return Gtk::make_managed<Gtk::Separator>(Gtk::ORIENTATION_HORIZONTAL);
    case ControlKind::GroupBox: return Gtk::make_managed<Gtk::Frame>(control.text);
  }
  // Not reached while the switch covers each ControlKind. BuildDialogControls uses the result
  // without a null test, so a new kind needs a case above.
  return nullptr;
}

}  // namespace

bool ParseDialogTemplate(const std::string& text, DialogTemplate& result, std::string* error) {
  auto fail = [&](const std::string& why) {
    if (error) *error = why;
    return false;
  };
  KeyFile keys;
  std::string why;
  if (!keys.Load(text, &why)) return fail(why);
  DialogTemplate dialog;
  dialog.id = std::atoi(keys.Get("Dialog", "Id").c_str());
  dialog.caption = keys.Get("Dialog", "Caption");
  std::vector<int> size;
  if (!ParseNumbers(keys.Get("Dialog", "Size"), size) || size.size() != 2) return fail("[Dialog] Size is not w,h");
  dialog.width = size[0];
  dialog.height = size[1];
  std::istringstream names(keys.Get("Dialog", "Controls"));
  std::string name;
  while (std::getline(names, name, ';')) {
    // A doubled separator, as in "a;;b", gives an empty name, which is no control.
    if (name.empty()) continue;
    ControlTemplate control;
    control.name = name;
    bool present = false;
    if (!ParseKind(keys.Get(name, "Kind", &present), control.kind)) return fail("[" + name + "] Kind is unknown");
    // Without an Id the control keeps -1, which BuildDialogControls takes to mean that it has
    // none.
    std::string id = keys.Get(name, "Id", &present);
    if (present) control.id = std::atoi(id.c_str());
    control.text = keys.Get(name, "Text");
    std::vector<int> rect;
    if (!ParseNumbers(keys.Get(name, "Rect"), rect) || rect.size() != 4)
      return fail("[" + name + "] Rect is not x,y,w,h");
    control.rect = {rect[0], rect[1], rect[2], rect[3]};
    control.tabStop = keys.Get(name, "TabStop") == "true";
    control.noPrefix = keys.Get(name, "NoPrefix") == "true";
    control.centerImage = keys.Get(name, "CenterImage") == "true";
    std::string align = keys.Get(name, "Align");
    control.align = align == "Center" ? TextAlign::Center : align == "Right" ? TextAlign::Right : TextAlign::Left;
    dialog.controls.push_back(control);
  }
  // The caller's template is written only here, so a failed parse leaves it as it was.
  result = dialog;
  return true;
}

DialogTemplate LoadDialogTemplate(const std::string& name) {
  DialogTemplate dialog;
  std::string error;
  if (!ParseDialogTemplate(LoadResourceText("dialogs/" + name), dialog, &error))
    g_error("built-in dialog template %s is broken: %s", name.c_str(), error.c_str());
  return dialog;
}

// Horizontal values are quarters of the base width, vertical ones eighths of the base height. With
// a base of 6 by 13, a size of 50 by 14 becomes 75 by 22 pixels (22.75 is cut). The product is
// formed in long long so that it does not overflow an int before the division.
Rect DialogUnitsToPixels(const Rect& dialogUnits, BaseUnits base) {
  auto scale = [](int value, int numerator, int denominator) {
    return static_cast<int>((static_cast<long long>(value) * numerator) / denominator);
  };
  return {scale(dialogUnits.x, base.x, 4), scale(dialogUnits.y, base.y, 8), scale(dialogUnits.width, base.x, 4),
          scale(dialogUnits.height, base.y, 8)};
}

BaseUnits MeasureBaseUnits(Gtk::Widget& widget) {
  auto layout = widget.create_pango_layout("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
  int width = 0, height = 0;
  // The sample has 52 letters, so width / 26 is about twice the average, and adding 1 before
  // halving rounds it. A width of 338 gives 13, then 14 / 2 = 7, for an average of 6.5.
  layout->get_pixel_size(width, height);
  // The average character width rounded as the templates' measurements expect.
  return {(width / 26 + 1) / 2, height};
}

std::map<int, Gtk::Widget*> BuildDialogControls(const DialogTemplate& dialog, Gtk::Fixed& fixed) {
  std::map<int, Gtk::Widget*> byId;
  std::vector<Gtk::Widget*> focusChain;
  BaseUnits base = MeasureBaseUnits(fixed);
  for (const ControlTemplate& control : dialog.controls) {
    Gtk::Widget* widget = MakeControl(control);
    Rect pixels = DialogUnitsToPixels(control.rect, base);
    widget->set_size_request(pixels.width, pixels.height);
    fixed.put(*widget, pixels.x, pixels.y);
    widget->set_name(control.name);
    // When two controls share an id, both are placed but the map keeps the later one.
    if (control.id >= 0) byId[control.id] = widget;
    if (control.tabStop)
      focusChain.push_back(widget);
    else
      widget->set_can_focus(false);
  }
  // GTK 3 marks focus chains as deprecated; the macros silence that warning for this call alone.
  G_GNUC_BEGIN_IGNORE_DEPRECATIONS
  fixed.set_focus_chain(focusChain);
  G_GNUC_END_IGNORE_DEPRECATIONS
  return byId;
}

}  // namespace platform
