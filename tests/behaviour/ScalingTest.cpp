// Forms designed at 96 pixels per inch, created on screens of other
// resolutions: every box, font and picture is enlarged by the ratio with
// integer rounding, and the window's place on the screen is not.

#include "PlayerFixture.h"
#include "about_box/Unit2.h"

namespace {
TRect Box(const TControl& c) { return c.BoundsRect(); }
}  // namespace

TEST_F(PlayerTest, FormsAreRescaledForTheScreensResolution) {
  struct Case {
    int dpi;
    TSize client;        // main window's client area
    int font_height;     // window font
    TRect bar, power, track_time, track_group;
    TSize banner;        // the picture, and the auto-sized box with it
    TSize power_glyph;   // both images side by side
    TSize about_client;
    int about_title_font;
    TSize about_icon;
  };
  const Case cases[] = {
      {96, {297, 311}, -11, {69, 273, 238, 303}, {8, 8, 83, 33}, {86, 72, 144, 85},
       {0, 48, 297, 153}, {211, 47}, {32, 16}, {276, 182}, -19, {32, 32}},
      {120, {371, 389}, -14, {86, 341, 298, 379}, {10, 10, 104, 41}, {108, 90, 180, 106},
       {0, 60, 371, 191}, {264, 59}, {40, 20}, {345, 228}, -24, {40, 40}},
      {144, {446, 467}, -17, {104, 410, 357, 455}, {12, 12, 125, 50}, {129, 108, 216, 128},
       {0, 72, 446, 230}, {317, 71}, {48, 24}, {414, 273}, -29, {48, 48}},
      {192, {594, 622}, -22, {138, 546, 476, 606}, {16, 16, 166, 66}, {172, 144, 288, 170},
       {0, 96, 594, 306}, {422, 94}, {64, 32}, {552, 364}, -38, {64, 64}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.dpi);
    ui.pixels_per_inch = c.dpi;
    StartProgram();
    EXPECT_EQ(Screen->PixelsPerInch(), c.dpi);
    EXPECT_EQ(Form1->PixelsPerInch, c.dpi);
    EXPECT_EQ((TSize{Form1->ClientWidth(), Form1->ClientHeight()}), c.client);
    EXPECT_EQ(Form1->Font()->Height, c.font_height);
    EXPECT_EQ(Box(*Form1->MediaPlayer1), c.bar);
    EXPECT_EQ(Box(*Form1->BitBtn1), c.power);
    EXPECT_EQ(Box(*Form1->TrackTime), c.track_time);
    EXPECT_EQ(Form1->TrackTime->Font()->Height, c.font_height);  // its own font, scaled too
    EXPECT_EQ(Box(*Form1->TrackGroup), c.track_group);
    EXPECT_EQ((TSize{Form1->Image1->Picture.Width, Form1->Image1->Picture.Height}), c.banner);
    EXPECT_EQ((TSize{Form1->Image1->Width(), Form1->Image1->Height()}), c.banner);
    EXPECT_EQ((TSize{Form1->BitBtn1->Glyph.Width, Form1->BitBtn1->Glyph.Height}), c.power_glyph);
    // The window opens at its designed place, in screen pixels.
    EXPECT_EQ((TPoint{Form1->Left(), Form1->Top()}), (TPoint{267, 124}));

    bool about_seen = false;
    ui.OnModalForm = [&](TForm& form) {
      auto& about = dynamic_cast<TForm2&>(form);
      about_seen = true;
      EXPECT_EQ((TSize{about.ClientWidth(), about.ClientHeight()}), c.about_client);
      EXPECT_EQ(about.Label1->Font()->Height, c.about_title_font);
      EXPECT_EQ((TSize{about.Image1->Picture.Width, about.Image1->Picture.Height}), c.about_icon);
      // Centred on the screen at its scaled size.
      const int outer_width = c.about_client.cx + 2 * ui.frame.X;
      EXPECT_EQ(about.Left(), (ui.screen.cx - outer_width) / 2);
      ui.PressKey(about, 13);
    };
    ui.ClickMenu(*Form1->About1);
    EXPECT_TRUE(about_seen);
    ui.OnModalForm = nullptr;
    Application->Reset();
  }
}

TEST_F(PlayerTest, TheBarIsHitAtItsScaledPlaces) {
  drive->Insert(test_support::AudioDisc({750, 750}));
  ui.pixels_per_inch = 192;
  StartProgram();
  PressPower();  // clicks the middle of the scaled button
  EXPECT_EQ(Form1->TrackCount->Caption(), "2");
  TMediaPlayer& bar = *Form1->MediaPlayer1;
  // Six buttons across the 338-pixel bar, each 56 wide.
  EXPECT_EQ(bar.ButtonRect(btNext), (TRect{168, 0, 225, 60}));
  ClickBar(btNext);
  Tick();
  EXPECT_EQ(Form1->TrackNumber->Caption(), "2");
}

TEST_F(PlayerTest, TheRememberedPositionStaysInScreenPixels) {
  ui.pixels_per_inch = 192;
  StartProgram();
  Form1->FrameMoved(100, 50);
  ui.ClickMenu(*Form1->Exit1);
  ASSERT_TRUE(Application->Terminated());
  Application->Reset();
  StartProgram();
  EXPECT_EQ((TPoint{Form1->Left(), Form1->Top()}), (TPoint{100, 50}));
}
