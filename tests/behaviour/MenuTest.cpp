// File > Information, Help > About and File > Exit.

#include "PlayerFixture.h"
#include "about_box/Unit2.h"

// The notice blocks input but not time. The disc keeps playing and the timer keeps updating the
// window while the box is up.
TEST_F(PlayerTest, InformationShowsTheAuthorNoticeWhileTicksGoOn) {
  drive->Insert(test_support::AudioDisc({3000}));
  StartProgram();
  PressPower();
  ClickBar(btPlay);
  String time_before, time_after;
  // Runs while the box is showing, inside the ClickMenu call below, so the times are taken before
  // the notice is answered.
  ui.OnBox = [&](const HeadlessUi::Box&) {
    time_before = Form1->TrackTime->Caption;
    // Two seconds are eight timer periods, enough for the whole-second display to change.
    Wait(2000);
    time_after = Form1->TrackTime->Caption;
    ClickBar(btStop);  // the window takes no input while the notice is up
  };
  ui.ClickMenu(*Form1->Information1);
  ASSERT_EQ(ui.boxes.size(), 1u);
  EXPECT_EQ(ui.boxes[0].text, "Programmed by Veskarin\nE-mail:veskarin@quorvane.example");
  EXPECT_EQ(ui.boxes[0].caption, "Author");
  EXPECT_EQ(ui.boxes[0].flags, 0x40u);
  EXPECT_NE(time_before, time_after);
  // Play stays unlit while a disc plays. Had Stop been accepted, the disc would have halted and
  // Play would be lit again.
  EXPECT_EQ(LitButtons()[0], false) << "Stop was taken while the notice was up";
}

// Opens the box twice to show that each opening makes a new form, centres it and frees it
// afterwards.
TEST_F(PlayerTest, AboutShowsAFreshCentredBoxEachTime) {
  drive->Insert(test_support::AudioDisc({3000}));
  StartProgram();
  PressPower();
  ClickBar(btPlay);
  std::vector<TForm2*> boxes;
  ui.OnModalForm = [&](TForm& form) {
    auto& about = dynamic_cast<TForm2&>(form);
    // The pointers are kept only to count the openings. The forms are gone once ClickMenu returns,
    // so they must not be followed later.
    boxes.push_back(&about);
    EXPECT_EQ(about.Caption(), "About");
    EXPECT_EQ(about.ClientWidth(), 276);
    EXPECT_EQ(about.ClientHeight(), 182);
    EXPECT_EQ(about.BorderStyle, bsDialog);
    // Centring goes by the outer width, which is the client width plus a frame on both sides.
    const int outer_width = 276 + 2 * ui.frame.X;
    EXPECT_EQ(about.Left(), (ui.screen.cx - outer_width) / 2);
    EXPECT_EQ(about.Label1->Caption(), "CD Quorvane 1.0");
    EXPECT_TRUE(about.Label1->EffectiveFont().Bold);
    EXPECT_EQ(about.Label1->EffectiveFont().Height, -19);
    EXPECT_EQ(about.Label2->Caption(), "Freeware version");
    EXPECT_EQ(about.Label5->Caption(), "");
    EXPECT_EQ(about.Label6->Caption().rfind("E-mail: ", 0), 0u);
    EXPECT_EQ(about.BitBtn1->Caption(), "&Ok");
    EXPECT_EQ(about.BitBtn1->ModalResult, mrOk);
    EXPECT_EQ(about.Image1->BoundsRect(), (TRect{192, 24, 297, 129}));
    EXPECT_EQ(about.Image1->Picture.Width, 32);
    // Ticks go on behind the box; Esc does nothing; Enter presses Ok.
    const String before = Form1->TrackTime->Caption;
    Wait(1000);
    EXPECT_NE(Form1->TrackTime->Caption(), before);
    ui.PressKey(about, 27);
    EXPECT_EQ(about.ModalResult, mrNone);
    // The form was added to the list above, so the size is 1 in the first box and 2 in the second.
    // The first is closed with Enter (13), the second with Space (32).
    ui.PressKey(about, boxes.size() == 1 ? 13 : 32);
  };
  ui.ClickMenu(*Form1->About1);
  ui.ClickMenu(*Form1->About1);
  ASSERT_EQ(boxes.size(), 2u);
  // The main window heads the list because StartProgram shows it.
  EXPECT_EQ(ui.shown_forms, (std::vector<String>{"TForm1", "TForm2", "TForm2"}));
  // A box owned by the main window and still alive would be found among its components.
  for (int i = 0; i < Form1->ComponentCount(); ++i)
    EXPECT_EQ(dynamic_cast<TForm2*>(Form1->Component(i)), nullptr) << "the box was not freed";
}

// The letter works in either case: the first box gets a small o, the second a capital one.
TEST_F(PlayerTest, AltAndTheUnderlinedLetterPressOkInTheAboutBox) {
  StartProgram();
  int shown = 0;
  ui.OnModalForm = [&](TForm& about) {
    ++shown;
    // A letter that belongs to no control must leave the box open, so that the later result can
    // come only from the o.
    ui.PressAltKey(about, 'x');  // no control underlines x
    EXPECT_EQ(about.ModalResult, mrNone);
    ui.PressAltKey(about, shown == 1 ? 'o' : 'O');
    EXPECT_EQ(about.ModalResult, mrOk);
  };
  ui.ClickMenu(*Form1->About1);
  ui.ClickMenu(*Form1->About1);
  EXPECT_EQ(shown, 2);
}

// With a writable hive the position is stored quietly, so leaving shows no box.
TEST_F(PlayerTest, ExitEndsTheProgram) {
  StartProgram();
  ui.ClickMenu(*Form1->Exit1);
  EXPECT_TRUE(Application->Terminated());
  EXPECT_TRUE(ui.boxes.empty());
}
