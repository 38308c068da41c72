// The keys of the classic look on the real binary: F10 selects the menu bar,
// Esc in a drop-down goes back to the bar and on the bar leaves the menu,
// Alt and the underlined letter press a button, and the media bar takes no
// keys.

#include <gtest/gtest.h>

#include <thread>

#include "Desktop.h"

namespace e2e {
namespace {

constexpr char kTitle[] = "CD Quorvane 1.0";

class KeysE2E : public ::testing::Test {
 protected:
  void SetUp() override {
    desktop.StartPlayer();
    main = desktop.WaitForWindow(kTitle);
    ASSERT_FALSE(main.empty());
  }
  // Keys after the first go to whatever has the keyboard: an open drop-down
  // holds it. Each waits for the program to take it.
  void Then(const std::string& key) {
    desktop.Xdotool({"key", "--clearmodifiers", key});
    std::this_thread::sleep_for(std::chrono::milliseconds(250));
  }
  void First(const std::string& key) {
    desktop.Keys(main, key);
    std::this_thread::sleep_for(std::chrono::milliseconds(250));
  }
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
  Then("a");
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
  Then("a");
  const auto about = desktop.WaitForWindow("About");
  ASSERT_FALSE(about.empty()) << "after Esc in File's drop-down the bar had no keyboard";
  desktop.Keys(about, "Return");
  EXPECT_TRUE(desktop.WindowGone(about));
}

TEST_F(KeysE2E, EscOnTheBarLeavesTheMenuAndTheBarOfButtonsTakesNoKeys) {
  First("alt+f");
  Then("Escape");
  Then("Escape");  // the bar lets go: Enter goes to the focused Power button
  Then("Return");
  std::this_thread::sleep_for(std::chrono::milliseconds(600));
  EXPECT_LE(PixelsFromPoweredOn("keys-after-power"), 40) << "Enter did not press Power";
  // With the disc ready, Tab and Space would play it if the media bar took
  // the focus; it stays out of the tab order, so the disc stays stopped.
  First("Tab");
  Then("Tab");
  Then("space");
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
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
