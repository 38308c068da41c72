/*
 * Writes tens and units apart, so seven seconds become 07.
 */
#include "disc/TimeCode.h"

String MinSecText(int Minutes, int Seconds) {
  return IntToStr(Minutes) + ":" + IntToStr(Seconds / 10) + IntToStr(Seconds % 10);
}
