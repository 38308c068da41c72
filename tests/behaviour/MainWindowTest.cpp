// The main window as it is built from its layout.

#include "PlayerFixture.h"

// Nothing has pressed Power, so the labels still hold their designed texts, no button is lit, the
// timer is off and device id 0 means no device is open.
TEST_F(PlayerTest, StartsIdle) {
  StartProgram();
  EXPECT_EQ(Form1->Caption(), "CD Quorvane 1.0");
  EXPECT_EQ(Form1->Left(), 267);
  EXPECT_EQ(Form1->Top(), 124);
  EXPECT_EQ(Form1->ClientWidth(), 297);
  EXPECT_EQ(Form1->ClientHeight(), 311);
  EXPECT_EQ(Form1->BorderStyle, bsSingle);
  EXPECT_TRUE(Form1->SystemMenu && Form1->Minimize);
  EXPECT_FALSE(Form1->Maximize);
  // The track number and the track count start empty, not "0"; the zeros appear only after a disc
  // has been reset away.
  EXPECT_EQ(Values(), (std::vector<String>{"", "00:00", "00:00", "", "00:00", "00:00"}));
  EXPECT_EQ(LitButtons(), std::vector<bool>(6, false));
  EXPECT_FALSE(Form1->Timer1->Enabled());
  EXPECT_EQ(Form1->Timer1->Interval(), 250);
  EXPECT_EQ(Form1->MediaPlayer1->DeviceID(), 0);
}

// Compares the parent, rectangle and caption of the listed controls with one table, so a moved or
// renamed control fails under its own name.
TEST_F(PlayerTest, ControlsStandWhereTheLayoutPutsThem) {
  StartProgram();
  struct Expected {
    TControl* control;
    TControl* parent;
    int left, top, width, height;
    String text;
  };
  TForm1& f = *Form1;
  // Left and top count from the parent in the second column, not from the window: TrackNumber at
  // 112, 23 lies inside TrackGroup, which itself starts at 0, 48.
  const Expected table[] = {
      {f.Image1, &f, 88, 0, 211, 47, ""},
      {f.MediaPlayer1, &f, 69, 273, 169, 30, ""},
      {f.TrackGroup, &f, 0, 48, 297, 105, "Track Information"},
      {f.Label1, f.TrackGroup, 8, 24, 71, 13, "Track Number:"},
      {f.Label2, f.TrackGroup, 8, 48, 67, 13, "Track Length:"},
      {f.Label3, f.TrackGroup, 8, 72, 63, 13, "Current Time:"},
      {f.TrackNumber, f.TrackGroup, 112, 23, 32, 13, ""},
      {f.TrackLength, f.TrackGroup, 86, 47, 58, 13, "00:00"},
      {f.TrackTime, f.TrackGroup, 86, 72, 58, 13, "00:00"},
      {f.Bevel1, f.TrackGroup, 104, 16, 177, 81, ""},
      {f.Label7, f.TrackGroup, 176, 24, 97, 13, "Hit the Power button"},
      {f.Label8, f.TrackGroup, 176, 40, 104, 13, "for every disc that you"},
      {f.Label9, f.TrackGroup, 176, 56, 98, 13, "insert at the quorvane."},
      {f.Label10, f.TrackGroup, 176, 72, 50, 13, "Have fun!!"},
      {f.CDGroup, &f, 0, 160, 297, 105, "CD Information"},
      {f.Label4, f.CDGroup, 8, 24, 36, 13, "Tracks:"},
      {f.Label5, f.CDGroup, 8, 48, 53, 13, "Total Time:"},
      {f.Label6, f.CDGroup, 8, 72, 63, 13, "Current Time:"},
      {f.TrackCount, f.CDGroup, 112, 24, 32, 13, ""},
      {f.TotalTime, f.CDGroup, 86, 48, 58, 13, "00:00"},
      {f.CDTime, f.CDGroup, 86, 72, 58, 13, "00:00"},
      {f.Bevel2, f.CDGroup, 104, 16, 177, 81, ""},
      {f.Label11, f.CDGroup, 176, 24, 85, 13, "Information for the"},
      {f.Label12, f.CDGroup, 176, 40, 96, 13, "current track and for"},
      {f.Label13, f.CDGroup, 176, 56, 79, 13, "the CD playing is"},
      {f.Label14, f.CDGroup, 176, 72, 80, 13, "available always."},
      {f.BitBtn1, &f, 8, 8, 75, 25, "Power"},
  };
  for (const Expected& e : table) {
    SCOPED_TRACE(e.control->Name());
    EXPECT_EQ(e.control->Parent(), e.parent);
    // The rectangle holds right and bottom edges, so width and height are added to the corner:
    // TrackNumber with 112, 23, 32, 13 gives 112, 23, 144, 36.
    EXPECT_EQ(e.control->BoundsRect(), (TRect{e.left, e.top, e.left + e.width, e.top + e.height}));
    EXPECT_EQ(e.control->Caption(), e.text);
  }
  // Creation order is stacking order: each panel's bevel lies over its time labels.
  auto index_in = [](TWinControl* parent, TControl* child) {
    // Gives the child's place in its parent's list, or -1 when it is not there. A higher index
    // means created later and so drawn above the lower ones.
    for (int i = 0; i < parent->ControlCount(); ++i)
      if (parent->Control(i) == child) return i;
    return -1;
  };
  EXPECT_GT(index_in(f.TrackGroup, f.Bevel1), index_in(f.TrackGroup, f.TrackTime));
  EXPECT_GT(index_in(f.CDGroup, f.Bevel2), index_in(f.CDGroup, f.CDTime));
  for (TLabel* value : {f.TrackNumber, f.TrackLength, f.TrackTime, f.TrackCount, f.TotalTime, f.CDTime}) {
    EXPECT_EQ(value->Alignment, taRightJustify);
    EXPECT_FALSE(value->AutoSize);
    // The six labels differ in width but share the right edge 144 (112 + 32 for the short ones, 86
    // + 58 for the times). With right alignment and no automatic sizing, their digits line up
    // however long the text gets.
    EXPECT_EQ(value->GetLeft() + value->GetWidth(), 144);
  }
  // The two current-time labels differ on purpose in this check: the track's is navy, the disc's
  // has the ordinary window text colour.
  EXPECT_EQ(f.TrackTime->EffectiveFont().Color, clNavy);
  EXPECT_EQ(f.CDTime->EffectiveFont().Color, clWindowText);
  EXPECT_EQ(f.Bevel1->Shape, bsLeftLine);
  EXPECT_EQ(f.Bevel1->Style, bsLowered);
  EXPECT_EQ(f.BitBtn1->TabOrder, 3);
  EXPECT_EQ(f.BitBtn1->Spacing, 4);
  EXPECT_EQ(f.BitBtn1->Glyph.Width, 32);
  EXPECT_EQ(f.BitBtn1->Glyph.Height, 16);
  // The picture has the same size as the control in the table above, 211 by 47, so it fills it
  // without scaling or a gap.
  EXPECT_EQ(f.Image1->Picture.Width, 211);
  EXPECT_EQ(f.Image1->Picture.Height, 47);
}

// The five are File, Help, Information, Exit and About. The separator between Information and Exit
// takes a place in the list, which is why File holds three items and Exit is at index 2.
TEST_F(PlayerTest, MenuHasItsFiveEntries) {
  StartProgram();
  TMainMenu* menu = Form1->Menu;
  ASSERT_EQ(menu, Form1->MainMenu1);
  ASSERT_EQ(menu->Items.size(), 2u);
  EXPECT_EQ(menu->Items[0]->Caption, "&File");
  EXPECT_EQ(menu->Items[1]->Caption, "&Help");
  const auto& file = menu->Items[0]->Items;
  ASSERT_EQ(file.size(), 3u);
  EXPECT_EQ(file[0]->Caption, "&Information");
  EXPECT_TRUE(file[1]->IsLine());
  EXPECT_EQ(file[2]->Caption, "E&xit");
  ASSERT_EQ(menu->Items[1]->Items.size(), 1u);
  EXPECT_EQ(menu->Items[1]->Items[0]->Caption, "&About");
  // The index counts from 0 in the text without its ampersand: in "Exit" the x is at 1.
  EXPECT_EQ(SplitAccessLetter("E&xit").underline, 1);
}

TEST_F(PlayerTest, MediaBarShowsItsSixButtonsInOrder) {
  StartProgram();
  TMediaPlayer& bar = *Form1->MediaPlayer1;
  const TMPBtnType order[] = {btPlay, btPause, btStop, btNext, btPrev, btEject};
  // Starting at -1 lets the first button stand at 0. From then on each left edge must be greater
  // than the one before, which proves the order on screen.
  int last_left = -1;
  for (TMPBtnType b : order) {
    const TRect r = bar.ButtonRect(b);
    EXPECT_GT(r.Left, last_left);
    // Looks up the middle of each rectangle again, so drawing and hit testing must agree. The 15
    // is half of the bar's height of 30.
    EXPECT_EQ(bar.ButtonAt((r.Left + r.Right) / 2, 15), b);
    last_left = r.Left;
  }
  for (TMPBtnType hidden : {btStep, btBack, btRecord}) EXPECT_FALSE(bar.VisibleButtons[hidden]);
  // The bar does not open a device when it is loaded; that is left to Power, so a start without a
  // disc asks the drive nothing through it.
  EXPECT_FALSE(bar.AutoOpen);
  EXPECT_TRUE(bar.AutoEnable && bar.AutoRewind);
  EXPECT_FALSE(bar.Shareable);
  EXPECT_FALSE(bar.TabStop);
}
