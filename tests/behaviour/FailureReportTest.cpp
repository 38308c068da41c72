// Why a command failed reaches the user with its cause (the desktop's
// notices), beside the warning line, while the window's boxes stay as
// they are.

#include <csignal>
#include <fstream>

#include "PlayerFixture.h"
#include "startup/SessionEnd.h"

namespace {

using drives::DriveFault;
using platform::FailureCause;

// Each pass runs the whole program anew for one drive fault. Whatever the fault, Power must show
// the same two boxes, while the cause in the failure report is what tells the faults apart.
TEST_F(PlayerTest, AFailedOpenTellsItsCauseAndKeepsBothBoxes) {
  struct Case {
    DriveFault fault;
    FailureCause cause;
  };
  for (const Case& c : {Case{DriveFault::NoPermission, FailureCause::DriveNoPermission},
                        Case{DriveFault::NoDrive, FailureCause::NoDrive},
                        Case{DriveFault::NotADrive, FailureCause::NotADrive},
                        Case{DriveFault::Busy, FailureCause::DriveBusy},
                        Case{DriveFault::BadImage, FailureCause::BadDiscImage},
                        Case{DriveFault::Hardware, FailureCause::DriveFailed}}) {
    SCOPED_TRACE(static_cast<int>(c.fault));
    drive->Insert(TwelveTrackDisc());
    drive->FailNext(test_support::DriveCommand::Claim, c.fault);
    StartProgram();
    // The fixture's lists live through all passes, so they are emptied after start-up. Without
    // this the second pass would find four boxes and two failures instead of two and one.
    ui.boxes.clear();
    failures.clear();
    warnings.clear();
    PressPower();
    // The assertion comes first because the lines below index into the list, which would be out of
    // range if a box were missing.
    ASSERT_EQ(ui.boxes.size(), 2u);
    EXPECT_EQ(ui.boxes[0].text, "Error opening your compact disc");
    EXPECT_EQ(ui.boxes[0].caption, "Disc");
    EXPECT_EQ(ui.boxes[1].text, "No disc inserted in CD-ROM drive.\nInsert disc and push Power again");
    EXPECT_EQ(ui.boxes[1].caption, "ERROR");
    ASSERT_EQ(failures.size(), 1u);
    EXPECT_EQ(failures[0].cause, c.cause);
    // The same line as standard error gets.
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_EQ(failures[0].reason, warnings[0]);
    // A search backwards from position 0 can match only at the start, so a result of 0 means the
    // line begins with this text; what follows it may differ by fault.
    EXPECT_EQ(warnings[0].rfind("cannot open the CD drive: ", 0), 0u) << warnings[0];
    Application->Reset();
  }
}

// The session's end has no user to answer a box, so the failed write must show up only in the
// failure list and the warnings.
TEST_F(PlayerTest, ASessionEndThatCannotStoreThePositionTellsWhyAndEndsWithoutABox) {
  // The machine hive lives under a file, so it can never be written, and the
  // per-user store is turned off.
  std::ofstream(HivePath("not-a-folder")) << "x";
  UseHives({HivePath("not-a-folder") + "/machine.reg", HivePath("user.reg"), false, {}});
  StartProgram();
  // This must exist before the signal is raised, since the default action of SIGTERM would end the
  // test process itself.
  startup::SessionSignals session(ui);
  ASSERT_EQ(std::raise(SIGTERM), 0);
  // The signal is only noted by the raise; one turn of the virtual clock gives the loop time to
  // act on it before the checks.
  Tick();
  EXPECT_TRUE(Application->Terminated()) << "the session's end waited on the failed store";
  EXPECT_TRUE(ui.boxes.empty()) << ui.boxes[0].text;
  ASSERT_EQ(failures.size(), 1u);
  EXPECT_EQ(failures[0].cause, FailureCause::SettingsNotStored);
  EXPECT_NE(failures[0].reason.find("not-a-folder"), std::string::npos) << failures[0].reason;
  bool box_text_warned = false;
  // The text may stand in any of the warning lines, so all are searched, and the flag keeps a hit
  // from an earlier line.
  for (const std::string& line : warnings) box_text_warned |= line.find("Failed to set data for 'Left'") != std::string::npos;
  EXPECT_TRUE(box_text_warned) << "the report's own text did not reach standard error";
}

// The same failed write as above, but asked for by the user: here the report does appear as a box,
// and the program ends once it is answered.
TEST_F(PlayerTest, FileExitThatCannotStoreThePositionKeepsItsReportTellsWhyAndEnds) {
  std::ofstream(HivePath("not-a-folder")) << "x";
  UseHives({HivePath("not-a-folder") + "/machine.reg", HivePath("user.reg"), false, {}});
  StartProgram();
  ui.ClickMenu(*Form1->Exit1);
  ASSERT_EQ(ui.boxes.size(), 1u);
  EXPECT_EQ(ui.boxes[0].text, "Failed to set data for 'Left'.");
  EXPECT_TRUE(Application->Terminated());
  ASSERT_EQ(failures.size(), 1u);
  EXPECT_EQ(failures[0].cause, FailureCause::SettingsNotStored);
}

}  // namespace
