// The real program's main window on a real X server, checked pixel by pixel
// where its layout fixes the look: size, the button-face ground, the etched
// bevel lines crossing the time labels unbroken, the navy elapsed track
// time, the grey media bar before a device is open.

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <memory>

#include "X11Tools.h"

namespace {
constexpr const char* kTitle = "CD Quorvane 1.0";
constexpr int kMenuBar = 19;  // client area's top inside the window
constexpr std::uint32_t kFace = 0xC0C0C0, kShadow = 0x808080, kHighlight = 0xFFFFFF;
constexpr std::uint32_t kNavy = 0x000080, kBlack = 0x000000;

bool IsGrey(std::uint32_t rgb) {
  return (rgb >> 16) == ((rgb >> 8) & 0xFF) && ((rgb >> 8) & 0xFF) == (rgb & 0xFF);
}

class ProgramLookTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = ::testing::TempDir() + "/look_" + std::to_string(getpid());
    x11test::Run("rm -rf '" + dir_ + "' && mkdir -p '" + dir_ + "'");
    program_ = std::make_unique<x11test::Background>(
        "cd '" + dir_ + "' && QUORVANE_CDROM='" + dir_ + "/none.cue' QUORVANE_AUDIO=null "
        "QUORVANE_MACHINE_HIVE='" + dir_ + "/m.reg' QUORVANE_USER_HIVE='" + dir_ + "/u.reg' '" +
        QUORVANE_BINARY + "' 2>&1; echo \"exit=$?\"");
    x11test::Run("timeout 20 xdotool search --sync --onlyvisible --name '^" + std::string(kTitle) +
                 "$' >/dev/null; sleep 0.5");
    const std::string png = dir_ + "/main.png";
    x11test::Screenshot(kTitle, png);
    shot_ = x11test::ReadImage(png);
  }

  void TearDown() override {
    x11test::Run("xdotool key alt+F4");
    const std::string output = program_->Output();
    EXPECT_NE(output.find("exit=0"), std::string::npos) << output;
  }

  // A pixel of the client area.
  std::uint32_t Client(int x, int y) const { return shot_.At(x, y + kMenuBar); }

  std::string dir_;
  std::unique_ptr<x11test::Background> program_;
  x11test::Image shot_;
};
}  // namespace

TEST_F(ProgramLookTest, WindowIsTheClientAreaUnderTheMenuBar) {
  EXPECT_EQ(shot_.width, 297);
  EXPECT_EQ(shot_.height, 311 + kMenuBar);
  EXPECT_EQ(Client(3, 40), kFace);  // ground between the Power button and the panel
  EXPECT_EQ(shot_.At(200, 5), kFace);  // the menu bar right of its titles
}

TEST_F(ProgramLookTest, BevelLinesRunUnbrokenThroughTheTimeLabels) {
  ASSERT_EQ(shot_.height, 311 + kMenuBar);
  for (const int panel_top : {48, 160}) {
    for (int y = panel_top + 16; y < panel_top + 16 + 81; ++y) {
      EXPECT_EQ(Client(104, y), kShadow) << "panel " << panel_top << " row " << y;
      EXPECT_EQ(Client(105, y), kHighlight) << "panel " << panel_top << " row " << y;
    }
  }
}

TEST_F(ProgramLookTest, ElapsedTrackTimeIsNavyAndTheDiscTimeIsWindowText) {
  ASSERT_EQ(shot_.height, 311 + kMenuBar);
  auto colours_in = [&](int top) {
    std::vector<std::uint32_t> found;
    for (int y = top; y < top + 13; ++y)
      for (int x = 106; x < 144; ++x) found.push_back(Client(x, y));
    return found;
  };
  const auto track = colours_in(48 + 72);
  const auto disc = colours_in(160 + 72);
  EXPECT_NE(std::find(track.begin(), track.end(), kNavy), track.end());
  EXPECT_EQ(std::find(track.begin(), track.end(), kBlack), track.end());
  EXPECT_NE(std::find(disc.begin(), disc.end(), kBlack), disc.end());
  EXPECT_EQ(std::find(disc.begin(), disc.end(), kNavy), disc.end());
}

TEST_F(ProgramLookTest, MediaBarIsGreyBeforeADeviceIsOpen) {
  ASSERT_EQ(shot_.height, 311 + kMenuBar);
  int coloured = 0;
  for (int y = 273; y < 273 + 30; ++y)
    for (int x = 69; x < 69 + 169; ++x) coloured += IsGrey(Client(x, y)) ? 0 : 1;
  EXPECT_EQ(coloured, 0);
}
