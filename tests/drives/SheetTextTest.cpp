// Cue sheets in the code pages rippers and editors write them in: each is
// made at test time by iconv from UTF-8, read, and its titles must come out
// as they were written.

#include <gtest/gtest.h>

#include <iconv.h>

#include <memory>

#include "ImageFiles.h"
#include "SheetStyles.h"
#include "drives/CueImageDrive.h"
#include "drives/CueSheet.h"
#include "drives/SheetText.h"

namespace {

using drives::DriveError;
using drives::DriveFault;
using drives::ImageOptions;
using drives_test::TempFolder;

// `utf8` in `code_page`, through iconv, as an editor would have saved it.
std::string Encoded(const std::string& utf8, const char* code_page) {
  const iconv_t handle = ::iconv_open(code_page, "UTF-8");
  if (handle == reinterpret_cast<iconv_t>(-1)) throw std::runtime_error(std::string("iconv lacks ") + code_page);
  const std::unique_ptr<void, int (*)(iconv_t)> closer(handle, ::iconv_close);
  std::string out(utf8.size() * 4, '\0');
  char* in = const_cast<char*>(utf8.data());
  std::size_t in_left = utf8.size();
  char* at = out.data();
  std::size_t out_left = out.size();
  if (::iconv(handle, &in, &in_left, &at, &out_left) == static_cast<std::size_t>(-1)) {
    throw std::runtime_error(std::string("the text does not fit ") + code_page);
  }
  out.resize(out.size() - out_left);
  return out;
}

struct Titles {
  std::string album, performer, first, second;
};

// A sheet as a ripper writes it: the titles among ASCII lines, a file named
// after the album.
std::string SheetOf(const Titles& titles, const std::string& file = "disc.bin") {
  return "REM GENRE Pop\r\nREM DATE 1999\r\nPERFORMER \"" + titles.performer + "\"\r\nTITLE \"" + titles.album +
         "\"\r\nFILE \"" + file + "\" BINARY\r\n  TRACK 01 AUDIO\r\n    TITLE \"" + titles.first +
         "\"\r\n    PERFORMER \"" + titles.performer + "\"\r\n    INDEX 01 00:00:00\r\n  TRACK 02 AUDIO\r\n    TITLE \"" +
         titles.second + "\"\r\n    PERFORMER \"" + titles.performer + "\"\r\n    INDEX 01 00:01:00\r\n";
}

const Titles kCyrillic{"Война и мир", "Кино", "Летний дождь", "Группа крови"};
const Titles kWestern{"Café – Noël", "Les Étoiles", "Été à Paris", "Déjà vu “encore”"};
const Titles kJapanese{"春の風", "山田太郎", "桜の季節", "夜明け前の東京"};
const Titles kChinese{"月亮代表我的心", "邓丽君", "甜蜜蜜", "小城故事"};

struct CodePageSheet {
  const char* label;
  Titles titles;
  std::string (*bytes)(const std::string& utf8);
};

std::ostream& operator<<(std::ostream& out, const CodePageSheet& sheet) { return out << sheet.label; }

const CodePageSheet kCodePageSheets[] = {
    {"CP1251", kCyrillic, [](const std::string& text) { return Encoded(text, "CP1251"); }},
    {"CP1252", kWestern, [](const std::string& text) { return Encoded(text, "CP1252"); }},
    {"Shift-JIS", kJapanese, [](const std::string& text) { return Encoded(text, "SHIFT_JIS"); }},
    {"GBK", kChinese, [](const std::string& text) { return Encoded(text, "GBK"); }},
    {"UTF-8", kCyrillic, [](const std::string& text) { return text; }},
    {"UTF-8 with its mark", kJapanese, [](const std::string& text) { return "\xEF\xBB\xBF" + text; }},
    {"UTF-16 LE with its mark", kChinese, [](const std::string& text) { return "\xFF\xFE" + Encoded(text, "UTF-16LE"); }},
    {"UTF-16 BE with its mark", kWestern, [](const std::string& text) { return "\xFE\xFF" + Encoded(text, "UTF-16BE"); }},
    {"a UTF-8 mark on CP1251 text", kCyrillic, [](const std::string& text) { return "\xEF\xBB\xBF" + Encoded(text, "CP1251"); }},
};

class CodePageSheetTest : public testing::TestWithParam<CodePageSheet> {};

TEST_P(CodePageSheetTest, TitlesComeOutAsWritten) {
  const CodePageSheet& sheet = GetParam();
  const Titles& titles = sheet.titles;
  const std::string text = drives::DecodeSheetText(sheet.bytes(SheetOf(titles)), ImageOptions{}, "disc.cue").utf8;
  const drives::cue::CueSheet cue = drives::cue::ParseCueSheet(text, "disc.cue");
  EXPECT_EQ(cue.text, (drives::DiscText{titles.album, titles.performer}));
  ASSERT_EQ(cue.tracks.size(), 2u);
  EXPECT_EQ(cue.tracks[0].text, (drives::DiscText{titles.first, titles.performer}));
  EXPECT_EQ(cue.tracks[1].text, (drives::DiscText{titles.second, titles.performer}));
}

INSTANTIATE_TEST_SUITE_P(Sheets, CodePageSheetTest, testing::ValuesIn(kCodePageSheets));

const std::string kOneTrack = "FILE \"a.bin\" BINARY\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n";

std::string DiscTitle(const std::string& bytes, const ImageOptions& options) {
  return drives::cue::ParseCueSheet(drives::DecodeSheetText(bytes, options, "disc.cue").utf8, "disc.cue").text.title;
}

// A short sheet gives a detector little to go on; the user's setting names
// the code page outright, and wins over what the detector says.
TEST(SheetText, TheSettingWinsOverTheDetector) {
  const std::string western = Encoded(SheetOf(kWestern), "CP1252");
  EXPECT_EQ(DiscTitle(western, {}), "Café – Noël");
  EXPECT_EQ(DiscTitle(western, {"CP1251"}), "Cafй – Noлl");
  const std::string short_chinese = Encoded("TITLE \"月亮\"\n" + kOneTrack, "GBK");
  EXPECT_EQ(DiscTitle(short_chinese, {"GBK"}), "月亮");
  // Sheets in UTF-8 need no setting, and a setting does not spoil them.
  EXPECT_EQ(DiscTitle(SheetOf(kCyrillic), {"CP1252"}), "Война и мир");
}

// What the detector cannot tell is read in the code page of the user's
// language: a three-letter Shift-JIS title is too little for it.
TEST(SheetText, TheLocalesCodePageWhenTheDetectorCannotTell) {
  const std::string sheet = Encoded("TITLE \"春の風\"\n" + kOneTrack, "SHIFT_JIS");
  EXPECT_EQ(DiscTitle(sheet, {"", "CP932"}), "春の風");
  // Under another language the same sheet is refused (below).
}

TEST(SheetText, TextInNoCodePageIsRefusedNamingTheSheet) {
  const std::string shift_jis = Encoded("TITLE \"春の風\"\nFILE \"a.bin\" BINARY\n", "SHIFT_JIS");
  struct Case {
    const char* label;
    std::string bytes;
    ImageOptions options;
    const char* message;
  };
  const Case cases[] = {
      {"Shift-JIS the detector cannot tell, on a Western locale", shift_jis, {},
       "is not UTF-8, and its code page cannot be told (it is not CP1252 either, line 1)"},
      {"bytes the code page set does not take", "REM\nTITLE \"\x81\x8D\"\n", {"CP1252"},
       "is not in CP1252, the code page the settings name (line 2)"},
      {"a code page this system does not know", "TITLE \"\xE9t\xE9\"\n", {"NO-SUCH-PAGE"},
       "is not UTF-8, and the settings name its code page 'NO-SUCH-PAGE', which this system does not know"},
      {"a suffix that would drop bytes is no code page", "TITLE \"\xE9t\xE9\"\n", {"CP1252//IGNORE"},
       "is not UTF-8, and the settings name its code page 'CP1252//IGNORE', which this system does not know"},
      {"UTF-16 cut in the middle of a character", "\xFF\xFE" + Encoded("TITLE", "UTF-16LE") + "\x22", {},
       "is marked as UTF-16LE text but is not"},
      {"UTF-16 with half a surrogate pair", std::string("\xFE\xFF\xD8\x00\x00\x41", 6), {},
       "is marked as UTF-16BE text but is not"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    try {
      drives::DecodeSheetText(c.bytes, c.options, "/music/disc.cue");
      ADD_FAILURE() << "the sheet was read";
    } catch (const DriveError& error) {
      EXPECT_EQ(error.Fault(), DriveFault::BadImage);
      EXPECT_NE(std::string(error.what()).find("'/music/disc.cue' " + std::string(c.message)), std::string::npos)
          << error.what();
    }
  }
}

// A FILE name of a sheet in a code page is looked for decoded, and as its
// bytes were written: a copy from the ripping machine may keep either.
TEST(SheetText, FileNamesAreFoundInUtf8OrAsWritten) {
  const std::string name = "Война.bin";
  const std::string sheet = Encoded(SheetOf(kCyrillic, name), "CP1251");
  for (const std::string& on_disk : {name, Encoded(name, "CP1251")}) {
    TempFolder folder;
    drives_test::WriteMarkedBin(folder / on_disk, 1, 150);
    drives_test::WriteText(folder / "disc.cue", sheet);
    drives::CueImageDrive drive(folder / "disc.cue");
    drive.Claim();
    EXPECT_EQ(drive.ReadToc().text.title, "Война и мир");
    EXPECT_EQ(drives_test::OriginOf(drives_test::ReadSectors(drive, 100, 1).data()), (drives_test::Origin{1, 100}));
  }
  TempFolder empty;
  drives_test::WriteText(empty / "disc.cue", sheet);
  drives::CueImageDrive drive(empty / "disc.cue");
  try {
    drive.Claim();
    ADD_FAILURE() << "a missing file was found";
  } catch (const DriveError& error) {
    EXPECT_NE(std::string(error.what()).find("Война.bin' is missing"), std::string::npos) << error.what();
  }
}

// The image drive reads with the options it is given.
TEST(SheetText, TheImageDriveReadsWithItsOptions) {
  TempFolder folder;
  drives_test::WriteMarkedBin(folder / "disc.bin", 1, 150);
  drives_test::WriteText(folder / "disc.cue", Encoded(SheetOf(kWestern), "CP1252"));
  drives::CueImageDrive drive(folder / "disc.cue", ImageOptions{"CP1251"});
  drive.Claim();
  EXPECT_EQ(drive.ReadToc().text.title, "Cafй – Noлl");
}

}  // namespace
