// The one rule that puts text-mode layouts onto the widget toolkit, and the texts.
#include "setup/widget_geometry.h"

#include <gtest/gtest.h>

#include "platform/cp437.h"

namespace tw::setup {
namespace {

TEST(WidgetGeometry, RectanglesMapByOneRule) {
  const TRect ok{24, 12, 35, 14};
  EXPECT_EQ(ControlPlace({14, 3, 23, 4}), (Place{14, 3, 9, 1}));
  EXPECT_EQ(ButtonPlace(ok), (Place{24, 12, 10, 1}));      // its shadow is drawn outside
  EXPECT_EQ(ClusterPlace({3, 3, 15, 7}), (Place{2, 2, 14, 6}));  // one-cell margin
  // The message box's text, two lines in five rows, leaves OK on rows 4 and 5 uncovered.
  EXPECT_EQ(StaticTextPlace({1, 1, 29, 6}, 2), (Place{1, 1, 28, 2}));
  EXPECT_EQ(StaticTextPlace({2, 1, 64, 9}, 9), (Place{2, 1, 62, 8}));
  EXPECT_EQ(DialogPlace(70, 15), (Place{1, 1, 70, 16}));   // the title bar's row
  EXPECT_EQ(Centred(DialogPlace(30, 7), 80, 23, 2), (Place{26, 9, 30, 8}));
}

TEST(WidgetGeometry, ClusterItemsFillColumnsTopToBottom) {
  const std::vector<std::string> offHook = {"Event(s)", "Local BBS"};
  EXPECT_EQ(ClusterItemPlace(offHook, 0, 1).x, 1);
  EXPECT_EQ(ClusterItemPlace(offHook, 1, 1).x, 1 + 8 + 6);
  EXPECT_EQ(ClusterItemPlace(offHook, 1, 1).y, 1);
  const std::vector<std::string> ports = {"1", "2", "3", "4"};
  EXPECT_EQ(ClusterItemPlace(ports, 3, 4).x, 1);
  EXPECT_EQ(ClusterItemPlace(ports, 3, 4).y, 4);
  const std::vector<std::string> mute = {"~M~ute On Start"};
  EXPECT_EQ(ClusterItemPlace(mute, 0, 1).width, 13 + 4);  // the mark takes no room
}

TEST(WidgetGeometry, TextsBecomeTheToolkits) {
  EXPECT_EQ(WidgetText(cp437("■ ~H~alcyra ■")), L"\u25A0 &Halcyra \u25A0");
  EXPECT_EQ(WidgetText(cp437("Event #1~0~")), L"Event #1&0");
  EXPECT_EQ(WidgetText(cp437("Modem O~f~f Hook String")), L"Modem O&ff Hook String");
  EXPECT_EQ(StaticLine("\x03" "Options Saved", 28), L"       Options Saved");
  EXPECT_EQ(StaticLine("  as typed  ", 28), L"  as typed  ");
}

}  // namespace
}  // namespace tw::setup
