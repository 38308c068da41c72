#pragma once
// A cue sheet's bytes as UTF-8 text. Sheets are written in whatever the
// ripping machine used: UTF-8 (with or without a byte-order mark), UTF-16
// with its mark (Windows editors' "Unicode"), or a code page such as
// CP1251, Shift-JIS or GBK. The bytes are read, in this order, as:
//
//   1. what a byte-order mark says;
//   2. UTF-8, when they are valid UTF-8;
//   3. the code page the user's setting names;
//   4. the code page a detector (uchardet) tells from the sheet's text
//      values (quoted names and titles; the rest is ASCII and would only
//      mislead it), when iconv knows it and the sheet converts cleanly;
//   5. the code page of the user's language (ImageOptions::locale_fallback).

#include <string>
#include <string_view>

#include "drives/ImageOptions.h"

namespace drives {

struct SheetText {
  std::string utf8;
  // The code page the bytes were in; empty when they were UTF-8 already
  // (a UTF-8 mark taken off), "UTF-16LE" or "UTF-16BE" for a marked UTF-16
  // sheet.
  std::string code_page;
};

// Throws DriveError BadImage naming `sheet_name` when the bytes are in none
// of those (the named or fallback code page does not take them, or a
// marked UTF-16 sheet is broken).
SheetText DecodeSheetText(std::string_view bytes, const ImageOptions& options, const std::string& sheet_name);

// `utf8` in `code_page` again: a FILE name's bytes as the sheet wrote them,
// for files copied with their names in that code page. Empty when it does
// not convert, or when the sheet was UTF-8 or UTF-16 (names on disk are
// never UTF-16).
std::string NameInCodePage(const std::string& utf8, const std::string& code_page);

}  // namespace drives
