// Dialog templates kept as data: the controls of a dialog or a dialog bar with their kinds, ids,
// texts and rectangles in dialog units, and the builder that lays them out as GTK widgets.
#pragma once

#include <map>
#include <string>
#include <vector>

namespace Gtk {
class Fixed;
class Widget;
}  // namespace Gtk

namespace platform {

enum class ControlKind { PushButton, DefPushButton, CheckBox, Edit, Static, Icon, EtchedVert, EtchedHorz, GroupBox };
enum class TextAlign { Left, Center, Right };

struct Rect {
  int x = 0, y = 0, width = 0, height = 0;
  bool operator==(const Rect&) const = default;
};

struct ControlTemplate {
  std::string name;  // the template's own name for the control, for callers that have no id
  ControlKind kind = ControlKind::Static;
  int id = -1;
  std::string text;
  Rect rect;  // in dialog units
  bool tabStop = false;
  bool noPrefix = false;  // "&" is shown as it is, not taken for a mnemonic
  bool centerImage = false;
  TextAlign align = TextAlign::Left;
};

struct DialogTemplate {
  int id = 0;
  std::string caption;
  int width = 0, height = 0;              // dialog units
  std::vector<ControlTemplate> controls;  // template order, which is also the tab order
};

// Parses a template from its text (a key file: group [Dialog] with Id, Caption, Size=w,h and
// Controls=a;b;..., then one group per control). Returns false and fills error when it is broken.
bool ParseDialogTemplate(const std::string& text, DialogTemplate& result, std::string* error);

// Loads "dialogs/<name>" from the program's resources; aborts on a broken built-in template.
DialogTemplate LoadDialogTemplate(const std::string& name);

// The pixel size of one dialog unit's base: the average character width and the line height of a
// font, as the template's measurements assume.
struct BaseUnits {
  int x = 6, y = 13;
};
Rect DialogUnitsToPixels(const Rect& dialogUnits, BaseUnits base);

// Measures the base units in the font that the widget would draw with.
BaseUnits MeasureBaseUnits(Gtk::Widget& widget);

// Creates the template's controls inside fixed, at their converted rectangles, with the focus
// chain in template order through the tab stops. Returns the widgets by control id (static
// controls without an id are left out); a static text comes inside an event box of its own
// (its parent) so that it can take pointer input.
std::map<int, Gtk::Widget*> BuildDialogControls(const DialogTemplate& dialog, Gtk::Fixed& fixed);

}  // namespace platform
