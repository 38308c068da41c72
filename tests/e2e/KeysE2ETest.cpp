// The keys of the classic look on the real binary: F10 selects the menu bar,
// Esc in a drop-down goes back to the bar and on the bar leaves the menu,
// Alt and the underlined letter press a button, and the media bar takes no
// keys.

#include <gtest/gtest.h>

#include "Desktop.h"
#include "MainWindowPoints.h"

namespace e2e {
namespace {

class KeysE2E : public ::testing::Test {
 protected:
  void SetUp() override {
    desktop.StartPlayer();
    main = desktop.WaitForWindow(kTitle);
    ASSERT_FALSE(main.empty());
  }
  // Keys after the first go to whatever has the keyboard: an open drop-down
  // holds it. Each of these moves something on the menu bar or its
  // drop-downs, and waits until the screen shows that the player took it.
  void Then(const std::string& key) {
    EXPECT_TRUE(desktop.ChangesScreen([&] { Send(key); })) << key << " changed nothing on screen";
  }
  void First(const std::string& key) {
    EXPECT_TRUE(desktop.ChangesScreen([&] { desktop.Keys(main, key); })) << key << " changed nothing on screen";
  }
  void Send(const std::string& key) { desktop.Xdotool({"key", "--clearmodifiers", key}); }
  // How far the window is from showing the stopped disc after Power.
  long PixelsFromPoweredOn(const std::string& name) {
    desktop.Screenshot(main, name);
    return desktop.DifferingPixels(std::string(REFERENCE_DIR) + "/main-disc-stopped.png",
                                   std::string(ARTIFACT_DIR) + "/" + name + ".png");
  }

  Desktop desktop;
  std::string main;
};

TEST_F(KeysE2E, F10SelectsTheBarWhereArrowsAndEnterOpenTheMenus) {
  First("F10");
  Then("Right");
  Then("Return");  // Help's drop-down
  Send("a");
  const auto about = desktop.WaitForWindow("About");
  ASSERT_FALSE(about.empty()) << "F10, Right, Enter, A did not reach Help > About";
  desktop.Keys(about, "Return");
  EXPECT_TRUE(desktop.WindowGone(about));
}

TEST_F(KeysE2E, EscInADropDownGoesBackToTheBarOnly) {
  First("alt+f");
  Then("Escape");  // File's drop-down closes; the bar keeps File selected
  Then("Right");
  Then("Down");
  Send("a");
  const auto about = desktop.WaitForWindow("About");
  ASSERT_FALSE(about.empty()) << "after Esc in File's drop-down the bar had no keyboard";
  desktop.Keys(about, "Return");
  EXPECT_TRUE(desktop.WindowGone(about));
}

TEST_F(KeysE2E, EscOnTheBarLeavesTheMenuAndTheBarOfButtonsTakesNoKeys) {
  First("alt+f");
  Then("Escape");
  Then("Escape");  // the bar lets go: Enter goes to the focused Power button
  const auto before_power = desktop.TraceMark();
  Send("Return");
  const auto opened = desktop.WaitForTrace("open cdaudio", before_power);
  ASSERT_TRUE(opened) << "Enter did not press Power";
  ASSERT_TRUE(desktop.WaitForTick(*opened));
  EXPECT_TRUE(Eventually([&] { return PixelsFromPoweredOn("keys-after-power") <= 40; }))
      << "the window does not show the disc after Power";
  // With the disc ready, Tab and Space would play it if the media bar took
  // the focus; it stays out of the tab order, so the disc stays stopped.
  // Keys are taken in order: once Alt+H has dropped its menu down, the
  // three before it have been taken too.
  const auto before_keys = desktop.TraceMark();
  desktop.Keys(main, "Tab");
  Send("Tab");
  Send("space");
  First("alt+h");
  const auto lines = desktop.TraceLines();
  for (std::size_t i = before_keys; i < lines.size(); ++i)
    EXPECT_NE(lines[i].rfind("play", 0), 0u) << "a key reached the media bar: " << lines[i];
  Then("Escape");
  Then("Escape");
  ASSERT_TRUE(desktop.WaitForTick(desktop.TraceMark()));
  EXPECT_LE(PixelsFromPoweredOn("keys-after-tab-space"), 40) << "a key reached the media bar";
}

TEST_F(KeysE2E, AltOPressesOkInTheAboutBoxWhereEscDoesNothing) {
  desktop.ChooseMenu(main, "alt+h", "a");
  const auto about = desktop.WaitForWindow("About");
  ASSERT_FALSE(about.empty());
  desktop.Keys(about, "Escape");
  EXPECT_FALSE(desktop.WindowGone(about, std::chrono::milliseconds(500)))
      << "Esc closed the About box, which has no cancel button";
  desktop.Keys(about, "alt+o");
  EXPECT_TRUE(desktop.WindowGone(about)) << "Alt+O did not press Ok";
  EXPECT_TRUE(desktop.Player().Running());
}

}  // namespace
}  // namespace e2e
