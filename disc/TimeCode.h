#pragma once
// How times are written on the window, and which bytes of the device's
// packed time values hold the minutes and seconds.

#include "sysutils/SysUtils.h"

// Minutes unpadded, a colon, seconds as at least two digits: 0:07, 12:34.
// A seconds value above 59 is written as it is (1:75).
String MinSecText(int Minutes, int Seconds);

// Packed MSF (lengths; positions in MSF): byte 0 minutes, byte 1 seconds.
inline int MsfMinutes(int v) { return v & 0xFF; }
inline int MsfSeconds(int v) { return (v >> 8) & 0xFF; }

// Packed TMSF (positions in TMSF): byte 0 track, 1 minutes, 2 seconds.
inline int TmsfTrack(int v) { return v & 0xFF; }
inline int TmsfMinutes(int v) { return (v >> 8) & 0xFF; }
inline int TmsfSeconds(int v) { return (v >> 16) & 0xFF; }
