#pragma once
// How times are written on the window, and the minutes and seconds of the
// device's packed time values.

#include "mmsystem/Mci.h"
#include "sysutils/SysUtils.h"

// Minutes unpadded, a colon, seconds as at least two digits: 0:07, 12:34.
// A seconds value above 59 is written as it is (1:75).
String MinSecText(int Minutes, int Seconds);

// Packed MSF (lengths; positions in MSF).
inline int MsfMinutes(int v) { return MCI_MSF_MINUTE(static_cast<DWORD>(v)); }
inline int MsfSeconds(int v) { return MCI_MSF_SECOND(static_cast<DWORD>(v)); }

// Packed TMSF (positions in TMSF).
inline int TmsfTrack(int v) { return MCI_TMSF_TRACK(static_cast<DWORD>(v)); }
inline int TmsfMinutes(int v) { return MCI_TMSF_MINUTE(static_cast<DWORD>(v)); }
inline int TmsfSeconds(int v) { return MCI_TMSF_SECOND(static_cast<DWORD>(v)); }
