#pragma once
// What the user's settings say about reading disc images, handed to the
// image drive by the program's setup (platform/startup/ reads them).

#include <string>

namespace drives {

struct ImageOptions {
  // The code page of sheets that are not UTF-8, named by the user for
  // sheets the detector misreads ("CP1251", "SHIFT_JIS", any name iconv
  // knows); empty to let the detector tell.
  std::string code_page;
  // The code page taken when the detector cannot tell: the one the user's
  // language most likely wrote the sheet in.
  std::string locale_fallback = "CP1252";
};

}  // namespace drives
