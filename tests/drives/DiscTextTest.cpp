// Text a disc carries reaches the desktop only as clean UTF-8 of a bounded
// length, whatever bytes the sheet or the drive gave.

#include <gtest/gtest.h>

#include <string>

#include "drives/DiscText.h"

namespace {

using drives::CleanDiscText;
using drives::IsUtf8;

// Compares each cleaned text byte for byte, then checks separately that it is UTF-8, so a wrong
// expectation in the table cannot pass broken text.
TEST(DiscText, CleansWhatComesFromOutside) {
  struct Case {
    const char* label;
    std::string raw, clean;
  };
  // Text that is not valid UTF-8 is taken as Latin-1 byte by byte: C0 AF becomes C3 80 C2 AF. In
  // the last case 254 bytes plus a three-byte note would make 257, so the whole note goes.
  const Case cases[] = {
      {"plain", "Song", "Song"},
      {"UTF-8 kept", "\xE6\x97\xA5\xE6\x9C\xAC \xF0\x9F\x8E\xB5", "\xE6\x97\xA5\xE6\x9C\xAC \xF0\x9F\x8E\xB5"},
      {"Latin-1 converted", "Gr\xFC\xDF" "e", "Gr\xC3\xBC\xC3\x9F" "e"},
      {"an overlong form is not UTF-8", "\xC0\xAF", "\xC3\x80\xC2\xAF"},
      {"a surrogate is not UTF-8", "\xED\xA0\xB0", "\xC3\xAD\xC2\xA0\xC2\xB0"},
      {"a cut sequence is not UTF-8", "ab\xE2\xA9", "ab\xC3\xA2\xC2\xA9"},
      {"Latin-1's C1 range is control characters", "a\x85" "b", "a b"},
      {"control characters become one space", "A\tB\r\n\x01" "C", "A B C"},
      {"C1 controls too", "A\xC2\x85" "B", "A B"},
      {"trimmed", "  \t Spaced \x7F ", "Spaced"},
      {"nothing but spaces", " \t ", ""},
      {"a NUL ends nothing but is dropped", std::string("A\0B", 3), "A B"},
      {"cut to the bound", std::string(300, 'y'), std::string(drives::kMaxDiscTextBytes, 'y')},
      {"cut before a character that does not fit", std::string(254, 'y') + "\xE2\x99\xAA", std::string(254, 'y')},
  };
  // The label goes with each check, since raw bytes alone would not tell which case failed.
  for (const Case& c : cases) {
    const std::string clean = CleanDiscText(c.raw);
    EXPECT_EQ(clean, c.clean) << c.label;
    EXPECT_TRUE(IsUtf8(clean)) << c.label;
  }
}

}  // namespace
