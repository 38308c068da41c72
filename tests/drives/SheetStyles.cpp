/*
 * Holds a table of cue sheets in many styles, each with the files it names, the table of contents
 * expected from it, and a few disc sectors paired with the file and file sector whose samples
 * belong there. MakeFiles puts an entry's files on disk but not the sheet's text, and both are
 * needed before the sheet can be opened as a disc. Times in a sheet are minutes, seconds and
 * frames at 75 frames a second, one frame to a sector, so INDEX 01 00:05:00 is sector 375. A
 * sheet, its file sizes and its expected answers depend on each other and have to change together.
 */
#include "SheetStyles.h"

#include <filesystem>

namespace drives_test {

using namespace units::literals;

// Writes every file of one entry under the folder. Names here are the ones on disk, which may
// differ on purpose from those in the sheet: a sheet's RIPS\Two.Bin is made as rips/two.bin, so
// that finding it takes both the separator and the letter case into account.
void MakeFiles(const TempFolder& folder, const std::vector<MarkedFile>& files) {
  for (const MarkedFile& file : files) {
    // A name may hold a folder, as in "Artist - Album/01 - Song.bin", and opening a file for
    // writing does not make its folder. For a plain name the parent is the temporary folder
    // itself, and create_directories accepts one that already exists.
    std::filesystem::create_directories(std::filesystem::path(folder / file.name).parent_path());
    // The id marks which file a sector came from, so it has to differ between the files of one
    // sheet, or a sector read from the wrong file could pass. The extra bytes come on top of the
    // whole sectors: 10 sectors and 1000 bytes make the partial eleventh sector of odd.bin.
    WriteMarkedBin(folder / file.name, file.id, file.sectors, file.big_endian, file.extra_bytes);
  }
}

namespace {

// Exact Audio Copy writes MODEx/2xxx for a data track whose mode it could
// not tell, here after twelve audio tracks of a second each.
std::string EacSheet() {
  std::string sheet = "REM COMMENT \"ExactAudioCopy v1.6\"\nFILE \"eac.bin\" BINARY\n";
  for (int t = 1; t <= 12; ++t) {
    // The two paddings stop at different tracks because the time is one behind the number: track
    // 10 needs no zero but starts at 00:09:00, and track 11 starts at 00:10:00.
    sheet += "  TRACK " + std::string(t < 10 ? "0" : "") + std::to_string(t) + " AUDIO\n    INDEX 01 00:" +
             std::string(t <= 10 ? "0" : "") + std::to_string(t - 1) + ":00\n";
  }
  // Track 13 starts at 12 seconds, sector 900, just where the twelfth second of audio ends.
  return sheet + "  TRACK 13 MODEx/2xxx\n    INDEX 01 00:12:00\n";
}

// The expected answer for EacSheet, written out on its own rather than worked out from the text,
// so a change to one has to be made in the other.
drives::TableOfContents EacToc() {
  drives::TableOfContents toc;
  // Track 12 starts at 11 * 75 = 825 and ends at 900, where the data track begins.
  for (int t = 1; t <= 12; ++t) toc.tracks.push_back({t, units::Sectors{(t - 1) * 75}, 75_sectors, true});
  // The length shows which sector size was used: the last 100 of the file's 1000 sectors count as
  // 100 only if the data track is taken as raw 2352-byte sectors. Taken as 2048-byte ones, the
  // same bytes would make more than 114.
  toc.tracks.push_back({13, 900_sectors, 100_sectors, false});
  toc.leadout = 1000_sectors;
  return toc;
}

}  // namespace

// Tracks start at INDEX 01, and what lies between INDEX 00 and INDEX 01 counts to the track
// before. Disc sectors run on from file to file: with 300 sectors in t1.bin, INDEX 01 at 00:01:00
// in t2.bin is disc sector 375. Silence that no file holds moves everything after it: a two-second
// PREGAP before file sector 150 makes disc sectors 150 to 299 silent, and file sector 150 is read
// at disc sector 300.
const std::vector<GoodSheet>& GoodSheets() {
  // Each entry gives a label, the sheet, its files, the expected table of contents, and the
  // sectors to check as disc sector, then file id and sector in that file, or kSilence. A track is
  // number, start, length, whether it is audio, then title and performer; the disc's own title and
  // performer follow the lead-out. Texts left out are expected to be empty, so a sheet that gains
  // a TITLE needs it here too.
  static const std::vector<GoodSheet> sheets = {
    {"one file, pregap counted in the track before",
     "FILE \"disc.bin\" BINARY\n"
     "  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n"
     "  TRACK 02 AUDIO\n    INDEX 00 00:04:00\n    INDEX 01 00:05:00\n"
     "  TRACK 03 AUDIO\n    INDEX 01 00:08:00\n",
     {{"disc.bin", 1, 1000}},
     {{{1, 0_sectors, 375_sectors, true}, {2, 375_sectors, 225_sectors, true}, {3, 600_sectors, 400_sectors, true}}, 1000_sectors},
     {{0, {1, 0}}, {300, {1, 300}}, {375, {1, 375}}, {999, {1, 999}}}},
    {"one file per track, a pregap at the start of a track's file",
     "FILE \"t1.bin\" BINARY\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n"
     "FILE \"t2.bin\" BINARY\n  TRACK 02 AUDIO\n    INDEX 00 00:00:00\n    INDEX 01 00:01:00\n"
     "FILE \"t3.bin\" BINARY\n  TRACK 03 AUDIO\n    INDEX 01 00:00:00\n",
     {{"t1.bin", 1, 300}, {"t2.bin", 2, 250}, {"t3.bin", 3, 100}},
     {{{1, 0_sectors, 375_sectors, true}, {2, 375_sectors, 175_sectors, true}, {3, 550_sectors, 100_sectors, true}}, 650_sectors},
     {{299, {1, 299}}, {300, {2, 0}}, {374, {2, 74}}, {375, {2, 75}}, {550, {3, 0}}, {649, {3, 99}}}},
    {"pregap at the end of the previous file",
     "FILE \"a.bin\" BINARY\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n"
     "  TRACK 02 AUDIO\n    INDEX 00 00:04:00\n"
     "FILE \"b.bin\" BINARY\n    INDEX 01 00:00:00\n  TRACK 03 AUDIO\n    INDEX 01 00:02:00\n",
     {{"a.bin", 1, 400}, {"b.bin", 2, 200}},
     {{{1, 0_sectors, 400_sectors, true}, {2, 400_sectors, 150_sectors, true}, {3, 550_sectors, 50_sectors, true}}, 600_sectors},
     {{300, {1, 300}}, {399, {1, 399}}, {400, {2, 0}}, {550, {2, 150}}}},
    {"PREGAP and POSTGAP are silence held in no file",
     "FILE \"a.bin\" BINARY\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n"
     "  TRACK 02 AUDIO\n    PREGAP 00:02:00\n    INDEX 01 00:02:00\n    POSTGAP 00:01:00\n",
     {{"a.bin", 1, 300}},
     {{{1, 0_sectors, 300_sectors, true}, {2, 300_sectors, 225_sectors, true}}, 525_sectors},
     {{149, {1, 149}}, {150, kSilence}, {299, kSilence}, {300, {1, 150}}, {449, {1, 299}}, {450, kSilence}}},
    {"a data track of 2048-byte sectors after the audio",
     "FILE \"mixed.bin\" BINARY\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n"
     "  TRACK 02 MODE1/2048\n    INDEX 01 00:04:00\n",
     {{"mixed.bin", 1, 300, false, 100 * 2048}},
     {{{1, 0_sectors, 300_sectors, true}, {2, 300_sectors, 100_sectors, false}}, 400_sectors},
     {{299, {1, 299}}}},
    {"big-endian MOTOROLA samples",
     "FILE \"be.bin\" MOTOROLA\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n",
     {{"be.bin", 4, 80, true}},
     {{{1, 0_sectors, 80_sectors, true}}, 80_sectors},
     {{0, {4, 0}}, {79, {4, 79}}}},
    {"byte order mark, CRLF, unquoted names, comments, flags, no last newline",
     "\xEF\xBB\xBFREM GENRE Test\r\nPERFORMER \"Someone\"\r\nFILE plain.bin BINARY\r\n"
     "  TRACK 1 AUDIO\r\n    FLAGS DCP\r\n    TITLE \"One\"\r\n    INDEX 1 0:0:0\r\n"
     "  TRACK 02 AUDIO\r\n    INDEX 01 00:01:00",
     {{"plain.bin", 5, 150}},
     {{{1, 0_sectors, 75_sectors, true, {"One", ""}}, {2, 75_sectors, 75_sectors, true}}, 150_sectors, {"", "Someone"}},
     {{75, {5, 75}}}},
    {"one file per track, gaps left out",
     "FILE \"t1.flac.bin\" BINARY\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n"
     "FILE \"t2.flac.bin\" BINARY\n  TRACK 02 AUDIO\n    INDEX 01 00:00:00\n",
     {{"t1.flac.bin", 7, 300}, {"t2.flac.bin", 8, 200}},
     {{{1, 0_sectors, 300_sectors, true}, {2, 300_sectors, 200_sectors, true}}, 500_sectors},
     {{299, {7, 299}}, {300, {8, 0}}, {499, {8, 199}}}},
    {"CATALOG, CD-Text fields, ISRC and REM lines around the tracks",
     "CATALOG 0123456789012\nTITLE \"Album\"\nPERFORMER \"Band\"\nSONGWRITER \"Writer\"\n"
     "REM DATE 1999\nREM COMMENT \"ripped with gaps\"\nCDTEXTFILE \"disc.cdt\"\n"
     "FILE \"cd.bin\" BINARY\n  TRACK 01 AUDIO\n    TITLE \"First\"\n    PERFORMER \"Band\"\n"
     "    ISRC ABCDE1234567\n    INDEX 01 00:00:00\n  TRACK 02 AUDIO\n    REM a note\n"
     "    INDEX 00 00:01:00\n    INDEX 01 00:01:10\n",
     {{"cd.bin", 9, 150}},
     {{{1, 0_sectors, 85_sectors, true, {"First", "Band"}}, {2, 85_sectors, 65_sectors, true}}, 150_sectors, {"Album", "Band"}},
     {{84, {9, 84}}, {85, {9, 85}}}},
    {"a partial last sector reads as silence past the end",
     "FILE \"odd.bin\" BINARY\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n",
     {{"odd.bin", 6, 10, false, 1000}},
     {{{1, 0_sectors, 11_sectors, true}}, 11_sectors},
     {{9, {6, 9}}}},
    {"FILE names with backslashes, into a folder beside the sheet",
     "FILE \"Artist - Album\\01 - Song.bin\" BINARY\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n"
     "FILE \"Artist - Album\\02 - Song.bin\" BINARY\n  TRACK 02 AUDIO\n    INDEX 01 00:00:00\n",
     {{"Artist - Album/01 - Song.bin", 1, 100}, {"Artist - Album/02 - Song.bin", 2, 50}},
     {{{1, 0_sectors, 100_sectors, true}, {2, 100_sectors, 50_sectors, true}}, 150_sectors},
     {{99, {1, 99}}, {100, {2, 0}}}},
    {"absolute paths of another machine: the file beside the sheet",
     "FILE \"D:\\Music\\Rips\\01.bin\" BINARY\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n"
     "FILE \"/home/someone/rips/02.bin\" BINARY\n  TRACK 02 AUDIO\n    INDEX 01 00:00:00\n",
     {{"01.bin", 1, 100}, {"02.bin", 2, 50}},
     {{{1, 0_sectors, 100_sectors, true}, {2, 100_sectors, 50_sectors, true}}, 150_sectors},
     {{0, {1, 0}}, {149, {2, 49}}}},
    {"letter case of names and folders differs from the files'",
     "FILE \"CDDA.BIN\" BINARY\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n"
     "FILE \"RIPS\\Two.Bin\" BINARY\n  TRACK 02 AUDIO\n    INDEX 01 00:00:00\n",
     {{"cdda.bin", 1, 100}, {"rips/two.bin", 2, 50}},
     {{{1, 0_sectors, 100_sectors, true}, {2, 100_sectors, 50_sectors, true}}, 150_sectors},
     {{0, {1, 0}}, {100, {2, 0}}}},
    {"a data track of a mode word we do not know",
     "FILE \"mixed.bin\" BINARY\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n"
     "  TRACK 02 MODE3/2340\n    INDEX 01 00:04:00\n",
     {{"mixed.bin", 1, 300, false, 100 * 2340}},
     {{{1, 0_sectors, 300_sectors, true}, {2, 300_sectors, 100_sectors, false}}, 400_sectors},
     {{299, {1, 299}}}},
    {"a data track with only INDEX 00",
     "FILE \"mixed.bin\" BINARY\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n"
     "  TRACK 02 MODE1/2352\n    INDEX 00 00:02:00\n",
     {{"mixed.bin", 1, 300}},
     {{{1, 0_sectors, 150_sectors, true}, {2, 150_sectors, 150_sectors, false}}, 300_sectors},
     {{149, {1, 149}}}},
    {"track numbers out of turn are numbered in turn",
     "FILE \"a.bin\" BINARY\n  TRACK 01 AUDIO\n    TITLE \"One\"\n    INDEX 01 00:00:00\n"
     "  TRACK 03 AUDIO\n    TITLE \"Three\"\n    INDEX 01 00:01:00\n"
     "  TRACK 11 AUDIO\n    TITLE \"Eleven\"\n    INDEX 01 00:02:00\n",
     {{"a.bin", 1, 300}},
     {{{1, 0_sectors, 75_sectors, true, {"One", ""}}, {2, 75_sectors, 75_sectors, true, {"Three", ""}},
       {3, 150_sectors, 150_sectors, true, {"Eleven", ""}}}, 300_sectors},
     {{150, {1, 150}}}},
    {"the first track is track 4",
     "FILE \"a.bin\" BINARY\n  TRACK 04 AUDIO\n    INDEX 01 00:00:00\n  TRACK 05 AUDIO\n    INDEX 01 00:01:00\n"
     "  TRACK 06 AUDIO\n    INDEX 01 00:02:00\n",
     {{"a.bin", 1, 300}},
     {{{4, 0_sectors, 75_sectors, true}, {5, 75_sectors, 75_sectors, true}, {6, 150_sectors, 150_sectors, true}},
      300_sectors},
     {{75, {1, 75}}}},
    {"a second session 11,400 sectors after the first's lead-out",
     "REM SESSION 01\nFILE \"enhanced.bin\" BINARY\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n"
     "  TRACK 02 AUDIO\n    INDEX 01 00:01:00\nREM SESSION 02\n  TRACK 03 MODE2/2352\n    INDEX 01 00:02:00\n",
     {{"enhanced.bin", 1, 250}},
     {{{1, 0_sectors, 75_sectors, true}, {2, 75_sectors, 75_sectors, true},
       {3, units::Sectors{150 + 11400}, 100_sectors, false}}, units::Sectors{250 + 11400}},
     {{149, {1, 149}}, {150, kSilence}}},
    {"audio before track 1's INDEX 01 belongs to the disc",
     "FILE \"hidden.bin\" BINARY\n  TRACK 01 AUDIO\n    INDEX 00 00:00:00\n    INDEX 01 00:02:00\n"
     "  TRACK 02 AUDIO\n    INDEX 01 00:03:00\n",
     {{"hidden.bin", 1, 300}},
     {{{1, 150_sectors, 75_sectors, true}, {2, 225_sectors, 75_sectors, true}}, 300_sectors},
     {{0, {1, 0}}, {150, {1, 150}}}},
    {"EAC's MODEx/2xxx after twelve audio tracks: a data track of raw sectors",
     EacSheet(),
     {{"eac.bin", 1, 1000}},
     EacToc(),
     {{0, {1, 0}}, {899, {1, 899}}}},
    {"any word but AUDIO is a data track, mode words in any case",
     "FILE \"a.bin\" BINARY\n  TRACK 01 audio\n    INDEX 01 00:00:00\n  TRACK 02 CDG\n    INDEX 01 00:01:00\n"
     "  TRACK 03 MODE1/9999\n    INDEX 01 00:02:00\n  TRACK 04 mode1/2048\n    INDEX 01 00:03:00\n",
     {{"a.bin", 1, 225, false, 10 * 2048}},
     {{{1, 0_sectors, 75_sectors, true}, {2, 75_sectors, 75_sectors, false}, {3, 150_sectors, 75_sectors, false},
       {4, 225_sectors, 10_sectors, false}}, 235_sectors},
     {{74, {1, 74}}}},
  };
  // The table is built on the first call and kept until the program ends, so references to its
  // entries stay good between tests.
  return sheets;
}

}  // namespace drives_test
