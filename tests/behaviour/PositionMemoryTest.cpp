// The window's position, kept in the machine-wide registry hive.

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "PlayerFixture.h"
#include "ReadFile.h"

namespace {
// The section line as it stands in the hive file, brackets included, so the same text serves for
// writing a hive and for searching one.
const char* const kKey = "[HKEY_LOCAL_MACHINE\\SOFTWARE\\CD Quorvane 1.0\\Form]";

void WriteHive(const std::string& path, const std::string& values) {
  // Opening the stream empties the file, so values from an earlier case do not linger. The stream
  // is a temporary and closes at the end of this statement, which puts the text on disk before the
  // program starts.
  std::ofstream(path) << "Windows Registry Editor Version 5.00\n\n" << kKey << "\n" << values;
}

using test_support::ReadFile;
}  // namespace

// With no hive file yet, the window takes its designed place. Exit then stores the moved position
// in hexadecimal: 300 is 12c and 200 is c8.
TEST_F(PlayerTest, FirstRunOpensAtTheDesignedPlaceAndExitStoresIt) {
  StartProgram();
  EXPECT_EQ(Form1->Left(), 267);
  EXPECT_EQ(Form1->Top(), 124);
  Form1->FrameMoved(300, 200);
  ui.ClickMenu(*Form1->Exit1);
  EXPECT_TRUE(Application->Terminated());
  const std::string hive = ReadFile(HivePath("machine.reg"));
  EXPECT_NE(hive.find(kKey), std::string::npos) << hive;
  EXPECT_NE(hive.find("\"Left\"=dword:0000012c"), std::string::npos) << hive;
  EXPECT_NE(hive.find("\"Top\"=dword:000000c8"), std::string::npos) << hive;
}

// The position is taken as a pair. If either value is missing or of another type, both fall back
// to 267, 124, even when the other one is good. The dwords are read as signed: ffffff38 is -200,
// and 1388 is 5000.
TEST_F(PlayerTest, StoredPositionIsAppliedOnlyWhenBothAreDwords) {
  struct Case {
    const char* values;
    int left, top;
  } cases[] = {
      {"\"Left\"=dword:00000064\n\"Top\"=dword:00000032\n", 100, 50},
      {"\"Left\"=dword:ffffff38\n\"Top\"=dword:00000032\n", -200, 50},
      {"\"Left\"=dword:00001388\n\"Top\"=dword:00001388\n", 5000, 5000},  // off-screen, as stored
      {"\"Left\"=dword:00000064\n", 267, 124},                            // Top missing
      {"\"Left\"=\"100\"\n\"Top\"=dword:00000032\n", 267, 124},           // text
      {"\"Left\"=hex:64,00,00,00\n\"Top\"=dword:00000032\n", 267, 124},   // 4-byte binary
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.values);
    WriteHive(HivePath("machine.reg"), c.values);
    StartProgram();
    EXPECT_EQ(Form1->Left(), c.left);
    EXPECT_EQ(Form1->Top(), c.top);
    // An unusable value is passed over quietly, without a box at start-up.
    EXPECT_TRUE(ui.boxes.empty());
    Application->Reset();
  }
}

// A window left of or above the screen's origin is stored as an unsigned dword, -200 as ffffff38
// and -15 as fffffff1, and must come back negative in the next run.
TEST_F(PlayerTest, NegativePositionSurvivesARoundTrip) {
  StartProgram();
  Form1->FrameMoved(-200, -15);
  ui.ClickMenu(*Form1->Exit1);
  Application->Reset();
  StartProgram();
  EXPECT_EQ(Form1->Left(), -200);
  EXPECT_EQ(Form1->Top(), -15);
}

// A failed read at start-up is silent and gives the designed place; only the failed write on exit
// is reported.
TEST_F(PlayerTest, UnopenableKeyStillLetsTheProgramEnd) {
  // The machine hive lives under a file, so it can never be written, and the
  // per-user store is turned off.
  std::ofstream(HivePath("not-a-folder")) << "x";
  UseHives({HivePath("not-a-folder") + "/machine.reg", HivePath("user.reg"), false, {}});
  StartProgram();
  EXPECT_EQ(Form1->Left(), 267);
  EXPECT_EQ(Form1->Top(), 124);
  EXPECT_TRUE(ui.boxes.empty());
  ui.ClickMenu(*Form1->Exit1);
  // One box, for Left: the failure ends the storing, so Top does not bring a second report.
  ASSERT_EQ(ui.boxes.size(), 1u);
  EXPECT_EQ(ui.boxes[0].text, "Failed to set data for 'Left'.");
  EXPECT_EQ(ui.boxes[0].caption, "CD Quorvane 1.0");
  EXPECT_EQ(ui.boxes[0].flags, MB_ICONERROR);
  EXPECT_TRUE(Application->Terminated());
}

// Exit has already stored the position. The window is then moved so that a second write would
// change the file and be caught by the comparison.
TEST_F(PlayerTest, ASecondCloseWritesNothing) {
  StartProgram();
  ui.ClickMenu(*Form1->Exit1);
  const std::string stored = ReadFile(HivePath("machine.reg"));
  Form1->FrameMoved(10, 10);
  ui.CloseWindow(*Form1);  // before the loop has ended
  EXPECT_EQ(ReadFile(HivePath("machine.reg")), stored);
  EXPECT_TRUE(ui.boxes.empty());
}

// The machine hive cannot be written here either, but the per-user store is on, so the position
// goes there without a box. The restart shows that reading falls back in the same way.
TEST_F(PlayerTest, MachineKeyFallsBackToThePerUserStore) {
  std::ofstream(HivePath("not-a-folder")) << "x";
  UseHives({HivePath("not-a-folder") + "/machine.reg", HivePath("user.reg"), true, {}});
  StartProgram();
  Form1->FrameMoved(11, 22);
  ui.ClickMenu(*Form1->Exit1);
  EXPECT_TRUE(ui.boxes.empty());
  EXPECT_NE(ReadFile(HivePath("user.reg")).find("VirtualStore"), std::string::npos);
  Application->Reset();
  StartProgram();
  EXPECT_EQ(Form1->Left(), 11);
  EXPECT_EQ(Form1->Top(), 22);
}
