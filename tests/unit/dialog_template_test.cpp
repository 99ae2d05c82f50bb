/*
 * Checks that a dialog template, a key file with a [Dialog] group and one group for each control
 * it lists, is read into a DialogTemplate, that a broken one is refused with a reason, and that
 * dialog units become pixels.
 */
#include "dialog_template.h"

#include <gtest/gtest.h>

TEST(DialogTemplate, ParsesControlsInTemplateOrder) {
  const char* text =
      "[Dialog]\nId=134\nCaption=Preferences\nSize=144,61\nControls=OK;Box\n"
      "[OK]\nKind=DefPushButton\nId=1\nText=OK\nRect=16,40,50,14\nTabStop=true\n"
      "[Box]\nKind=CheckBox\nId=1009\nText=Open new windows minimized\nRect=14,16,110,10\nAlign=Right\n";
  platform::DialogTemplate dialog;
  std::string error;
  ASSERT_TRUE(platform::ParseDialogTemplate(text, dialog, &error)) << error;
  EXPECT_EQ(dialog.id, 134);
  EXPECT_EQ(dialog.caption, "Preferences");
  EXPECT_EQ(dialog.width, 144);
  ASSERT_EQ(dialog.controls.size(), 2u);
  EXPECT_EQ(dialog.controls[0].kind, platform::ControlKind::DefPushButton);
  EXPECT_TRUE(dialog.controls[0].tabStop);
  EXPECT_EQ(dialog.controls[1].id, 1009);
  EXPECT_EQ(dialog.controls[1].rect, (platform::Rect{14, 16, 110, 10}));
  EXPECT_EQ(dialog.controls[1].align, platform::TextAlign::Right);
  // The Box group has no TabStop key, and a missing key means false.
  EXPECT_FALSE(dialog.controls[1].tabStop);
}

TEST(DialogTemplate, BrokenTemplatesSayWhy) {
  struct Case {
    const char* text;
    const char* reason;
  } cases[] = {
      {"not a key file [", ""},
      {"[Dialog]\nSize=1\nControls=\n", "Size"},
      {"[Dialog]\nSize=1,2\nControls=A\n[A]\nKind=Spinner\nRect=0,0,1,1\n", "Kind"},
      {"[Dialog]\nSize=1,2\nControls=A\n[A]\nKind=Static\nRect=0,0,1\n", "Rect"},
  };
  for (const Case& c : cases) {
    platform::DialogTemplate dialog;
    std::string error;
    EXPECT_FALSE(platform::ParseDialogTemplate(c.text, dialog, &error)) << c.text;
    // The reason must name the key at fault: a Size with one number, a Kind that is not known, a
    // Rect with three numbers.
    EXPECT_NE(error.find(c.reason), std::string::npos) << error;
  }
}

TEST(DialogTemplate, DialogUnitsScaleByTheFontsBaseUnits) {
  // A quarter of the average character width across, an eighth of the line height down.
  platform::BaseUnits base{6, 13};
  // Fractions are cut off, not rounded: 3 * 13 / 8 = 4.875 gives 4, and 59 * 6 / 4 = 88.5 gives
  // 88.
  EXPECT_EQ(platform::DialogUnitsToPixels({4, 3, 59, 10}, base), (platform::Rect{6, 4, 88, 16}));
  EXPECT_EQ(platform::DialogUnitsToPixels({0, 0, 0, 0}, base), (platform::Rect{0, 0, 0, 0}));
  EXPECT_EQ(platform::DialogUnitsToPixels({292, 16, 1, 1}, {8, 16}), (platform::Rect{584, 32, 2, 2}));
}
