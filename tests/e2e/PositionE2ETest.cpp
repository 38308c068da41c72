// The window opens where it was closed last, through the machine hive.

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "Desktop.h"
#include "MainWindowPoints.h"

namespace e2e {
namespace {

TEST(PositionE2E, TheWindowOpensWhereItWasLeft) {
  Desktop desktop;
  desktop.StartPlayer();
  auto id = desktop.WaitForWindow(kTitle);
  ASSERT_FALSE(id.empty());
  desktop.MoveWindow(id, 412, 233);
  desktop.ChooseMenu(id, "alt+f", "x");
  const auto code = desktop.WaitForExit();
  ASSERT_TRUE(code.has_value());
  EXPECT_EQ(*code, 0);

  std::ifstream hive(desktop.MachineHive());
  std::stringstream text;
  text << hive.rdbuf();
  // The hive holds each coordinate as eight hex digits: 412 is 0x19c (256 + 9 * 16 + 12) and 233
  // is 0xe9 (14 * 16 + 9).
  EXPECT_NE(text.str().find("\"Left\"=dword:0000019c"), std::string::npos) << text.str();
  EXPECT_NE(text.str().find("\"Top\"=dword:000000e9"), std::string::npos) << text.str();

  // The same Desktop means the same hive file, so this second run finds what the first one stored
  // on its way out.
  desktop.StartPlayer();
  id = desktop.WaitForWindow(kTitle);
  ASSERT_FALSE(id.empty());
  const Geometry frame = desktop.WindowGeometry(id);
  EXPECT_EQ(frame.x, 412);
  EXPECT_EQ(frame.y, 233);
}

}  // namespace
}  // namespace e2e
