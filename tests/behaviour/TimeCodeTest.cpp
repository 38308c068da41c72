/*
 * Checks how minutes and seconds become text, and how they are taken from packed times that hold
 * one field per byte, lowest byte first.
 */
#include <gtest/gtest.h>

#include "disc/TimeCode.h"

TEST(MinSecText, WritesMinutesUnpaddedAndSecondsInTwoDigitsAtLeast) {
  struct Case {
    int minutes, seconds;
    const char* text;
  } cases[] = {
      {0, 0, "0:00"},   {0, 7, "0:07"},    {4, 5, "4:05"},     {9, 59, "9:59"},   {10, 0, "10:00"},
      {12, 34, "12:34"}, {74, 0, "74:00"}, {100, 0, "100:00"}, {1, 75, "1:75"},   {1, 123, "1:123"},
      {255, 255, "255:255"},
  };
  for (const Case& c : cases) EXPECT_EQ(MinSecText(c.minutes, c.seconds), c.text) << c.text;
}

TEST(MinSecText, FieldsComeFromTheirBytes) {
  const int msf = 0x00283B03;  // 3 min 59 s 40 frames: frames are dropped
  EXPECT_EQ(MinSecText(MsfMinutes(msf), MsfSeconds(msf)), "3:59");
  // From the lowest byte up: 0x07 is the track, 0x0C the minutes, 0x3B the seconds and 0x4A the
  // frames.
  const int tmsf = 0x4A3B0C07;  // track 7, 12 min 59 s 74 frames
  EXPECT_EQ(TmsfTrack(tmsf), 7);
  EXPECT_EQ(MinSecText(TmsfMinutes(tmsf), TmsfSeconds(tmsf)), "12:59");
}
