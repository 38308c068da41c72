// The device trace: one line per command, in the command's own words, with
// its answer or its error.

#include <functional>

#include "PlayerFixture.h"
#include "mmsystem/Mci.h"

namespace {

// The block is taken by value so that a case can pass a temporary. Its address is good only during
// the call, and what the device writes into it is lost to the caller, so the cases check answers
// through the trace.
template <class Parms>
MCIERROR Send(MCIDEVICEID device, UINT command, DWORD flags, Parms parms) {
  return mciSendCommandA(device, command, flags, reinterpret_cast<DWORD_PTR>(&parms));
}

// Sends no parameter block at all. Some commands, such as pause, work without one, while status
// and open must answer with an error.
MCIERROR SendBare(MCIDEVICEID device, UINT command, DWORD flags) {
  return mciSendCommandA(device, command, flags, 0);
}

}  // namespace

TEST_F(PlayerTest, EachCommandIsTracedOnceInItsOwnWords) {
  // Two tracks: 1:00 and 2:00.
  drive->Insert(test_support::AudioDisc({4500, 9000}));
  MCI_OPEN_PARMSA open;
  open.lpstrDeviceType = "CDAudio";
  // Sent directly and not through Send, because the device writes its number into wDeviceID and
  // the caller's own block is needed to read it. The type is given as "CDAudio" and traced in
  // lower case.
  ASSERT_EQ(mciSendCommandA(0, MCI_OPEN, MCI_OPEN_TYPE, reinterpret_cast<DWORD_PTR>(&open)), 0u);
  EXPECT_EQ(RawTraffic(), (std::vector<std::string>{"open cdaudio = device 1"}));
  const MCIDEVICEID id = open.wDeviceID;

  struct Case {
    std::function<MCIERROR()> send;
    const char* line;
  };
  // The cases run in this order on one open device, so the order counts: the mode is asked before
  // anything plays, and the close comes last because the cases before it need the device.
  const Case cases[] = {
      {[&] { return Send(id, MCI_STATUS, MCI_STATUS_ITEM, MCI_STATUS_PARMS{.dwItem = MCI_STATUS_NUMBER_OF_TRACKS}); },
       "status number of tracks = 2"},
      {[&] { return Send(id, MCI_STATUS, MCI_STATUS_ITEM, MCI_STATUS_PARMS{.dwItem = MCI_STATUS_POSITION}); },
       "status position = 0x00000001"},
      {[&] {
         // Track 2 has 9000 sectors, which at 75 a second are 120 s. That is 2 minutes, held in
         // the lowest byte, so 0x00000002.
         return Send(id, MCI_STATUS, MCI_STATUS_ITEM | MCI_TRACK,
                     MCI_STATUS_PARMS{.dwItem = MCI_STATUS_LENGTH, .dwTrack = 2});
       },
       "status length track 2 = 0x00000002"},
      {[&] { return Send(id, MCI_STATUS, MCI_STATUS_ITEM, MCI_STATUS_PARMS{.dwItem = MCI_STATUS_MODE}); },
       "status mode = 525"},
      {[&] {
         // The disc has two tracks. The refused track number still appears in the line, ahead of
         // the error.
         return Send(id, MCI_STATUS, MCI_STATUS_ITEM | MCI_TRACK,
                     MCI_STATUS_PARMS{.dwItem = MCI_STATUS_LENGTH, .dwTrack = 9});
       },
       "status length track 9: error 282 (The value is out of range for this disc.)"},
      {[&] { return Send(id, MCI_STATUS, 0, MCI_STATUS_PARMS{}); },
       "status: error 317 (The command lacks a required option.)"},
      {[&] { return SendBare(id, MCI_STATUS, MCI_STATUS_ITEM); },
       "status: error 297 (The command was given no parameters.)"},
      {[&] { return Send(id, MCI_SET, MCI_SET_TIME_FORMAT, MCI_SET_PARMS{.dwTimeFormat = 7}); },
       "set time format 7: error 282 (The value is out of range for this disc.)"},
      {[&] { return Send(id, MCI_SET, 0, MCI_SET_PARMS{}); },
       "set: error 317 (The command lacks a required option.)"},
      {[&] { return Send(id, MCI_SET, MCI_SET_DOOR_CLOSED, MCI_SET_PARMS{}); }, "set door closed"},
      // Times go as the caller packed them, here in tracks, minutes, seconds.
      {[&] {
         // In the second time, track 2 is the lowest byte, the minutes above it are 0 and the 10
         // seconds are 0x0a in the third byte, which gives 0x000a0002.
         return Send(id, MCI_PLAY, MCI_FROM | MCI_TO,
                     MCI_PLAY_PARMS{.dwFrom = MCI_MAKE_TMSF(2, 0, 0, 0), .dwTo = MCI_MAKE_TMSF(2, 0, 10, 0)});
       },
       "play from 0x00000002 to 0x000a0002"},
      {[&] { return Send(id, MCI_PLAY, MCI_FROM, MCI_PLAY_PARMS{.dwFrom = MCI_MAKE_TMSF(5, 0, 0, 0)}); },
       "play from 0x00000005: error 282 (The value is out of range for this disc.)"},
      {[&] { return SendBare(id, MCI_PLAY, 0); }, "play"},
      {[&] { return SendBare(id, MCI_PAUSE, 0); }, "pause"},
      {[&] { return Send(id, MCI_STOP, MCI_WAIT, MCI_GENERIC_PARMS{}); }, "stop"},
      {[&] { return SendBare(id, MCI_SEEK, MCI_SEEK_TO_END); }, "seek to end"},
      {[&] { return SendBare(id, MCI_SEEK, MCI_SEEK_TO_START); }, "seek to start"},
      {[&] { return Send(id, MCI_SEEK, MCI_TO, MCI_SEEK_PARMS{.dwTo = MCI_MAKE_TMSF(1, 0, 30, 0)}); },
       "seek to 0x001e0001"},
      {[&] { return SendBare(id, MCI_SEEK, 0); }, "seek: error 317 (The command lacks a required option.)"},
      {[&] {
         return Send(id, MCI_GETDEVCAPS, MCI_GETDEVCAPS_ITEM,
                     MCI_GETDEVCAPS_PARMS{.dwItem = MCI_GETDEVCAPS_CAN_EJECT});
       },
       "capability can eject = 1"},
      {[&] {
         // This capability is traced by its number, unlike the one before it, which has words of
         // its own. The unknown item 99 is written in the same way.
         return Send(id, MCI_GETDEVCAPS, MCI_GETDEVCAPS_ITEM,
                     MCI_GETDEVCAPS_PARMS{.dwItem = MCI_GETDEVCAPS_HAS_VIDEO});
       },
       "capability item 3 = 0"},
      {[&] { return Send(id, MCI_GETDEVCAPS, MCI_GETDEVCAPS_ITEM, MCI_GETDEVCAPS_PARMS{.dwItem = 99}); },
       "capability item 99: error 274 (The device cannot carry out this command.)"},
      {[&] { return SendBare(id, 0x0999, 0); },
       "command 0x00000999: error 261 (The device does not know this command.)"},
      {[&] { return SendBare(id + 1, MCI_STOP, 0); }, "stop: error 257 (The device is not open.)"},
      {[&] {
         // An open names no device yet, so it goes to device 0. It fails and leaves the device
         // under test open for the close that follows.
         MCI_OPEN_PARMSA other;
         other.lpstrDeviceType = "WaveAudio";
         return Send(0, MCI_OPEN, MCI_OPEN_TYPE, other);
       },
       "open waveaudio: error 263 (There is no device of this type.)"},
      {[&] { return SendBare(0, MCI_OPEN, MCI_OPEN_TYPE); },
       "open: error 297 (The command was given no parameters.)"},
      {[&] { return SendBare(id, MCI_CLOSE, 0); }, "close"},
  };
  for (const Case& c : cases) {
    // Clears what the previous case left, so that the count below belongs to this command alone.
    ClearTraffic();
    const MCIERROR error = c.send();
    // Stops the test here if there is no line, since front() on an empty list is undefined.
    ASSERT_EQ(RawTraffic().size(), 1u) << c.line;
    EXPECT_EQ(RawTraffic().front(), c.line);
    // Ties the trace to the result: the line must contain an error exactly when the call returned
    // one.
    EXPECT_EQ(error != 0, RawTraffic().front().find(": error ") != std::string::npos) << c.line;
  }
}
