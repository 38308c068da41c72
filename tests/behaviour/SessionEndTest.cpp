// The end of a desktop session: SIGTERM and SIGHUP close the main window as
// its own close request would, from the UI loop.

#include <csignal>

#include "PlayerFixture.h"
#include "ReadFile.h"
#include "startup/SessionEnd.h"

using test_support::ReadFile;

TEST_F(PlayerTest, SessionSignalsCloseTheMainWindowAndStoreItsPosition) {
  for (int signal : {SIGTERM, SIGHUP}) {
    SCOPED_TRACE(signal);
    StartProgram();
    startup::SessionSignals session(ui);
    Form1->FrameMoved(300, 200);
    ASSERT_EQ(std::raise(signal), 0);
    EXPECT_FALSE(Application->Terminated()) << "the handler itself must do nothing";
    Tick();
    EXPECT_TRUE(Application->Terminated());
    const std::string hive = ReadFile(HivePath("machine.reg"));
    EXPECT_NE(hive.find("\"Left\"=dword:0000012c"), std::string::npos) << hive;
    EXPECT_NE(hive.find("\"Top\"=dword:000000c8"), std::string::npos) << hive;
    Application->Reset();
  }
}

TEST_F(PlayerTest, ASessionSignalEndsAModalBoxToo) {
  StartProgram();
  startup::SessionSignals session(ui);
  bool about_shown = false;
  ui.OnModalForm = [&](TForm&) {
    about_shown = true;
    std::raise(SIGTERM);  // arrives while the About box runs its own loop
  };
  ui.ClickMenu(*Form1->About1);
  EXPECT_TRUE(about_shown);
  EXPECT_TRUE(Application->Terminated());
  EXPECT_NE(ReadFile(HivePath("machine.reg")).find("\"Left\"=dword:0000010b"), std::string::npos);
}

TEST_F(PlayerTest, AfterTheSessionWatchTheSignalsActAsBefore) {
  struct sigaction before {};
  ::sigaction(SIGTERM, nullptr, &before);
  {
    StartProgram();
    startup::SessionSignals session(ui);
  }
  struct sigaction after {};
  ::sigaction(SIGTERM, nullptr, &after);
  EXPECT_EQ(after.sa_handler, before.sa_handler);
}
