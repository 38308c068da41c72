// The watch that spares the image drive a look at its sheet on every poll:
// it must see each way a sheet is replaced or taken away, and stay quiet
// about everything else in its folder.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "ImageFiles.h"
#include "drives/FileChangeWatch.h"

namespace {

using drives::FileChangeWatch;
using drives_test::TempFolder;
using drives_test::WriteText;

struct Happening {
  const char* what;
  std::function<void(const TempFolder&)> act;
  bool seen;
  bool seen_again;  // when asked once more, nothing more having happened
};

TEST(FileChangeWatch, SeesTheFileReplacedOrRemovedAndNothingElse) {
  const Happening happenings[] = {
      {"rewritten in place", [](const TempFolder& f) { WriteText(f / "disc.cue", "other"); }, true, false},
      {"renamed over",
       [](const TempFolder& f) {
         WriteText(f / "new.cue", "other");
         std::filesystem::rename(f / "new.cue", f / "disc.cue");
       },
       true, false},
      {"removed", [](const TempFolder& f) { std::filesystem::remove(f / "disc.cue"); }, true, false},
      // The folder gone, a sheet made where it was would go unseen: the
      // watch gives up and says yes from then on.
      {"its folder renamed", [](const TempFolder& f) { std::filesystem::rename(f.Path(), f.Path() + "-moved"); },
       true, true},
      {"another file written", [](const TempFolder& f) { WriteText(f / "other.cue", "other"); }, false, false},
      {"another file removed", [](const TempFolder& f) { std::filesystem::remove(f / "disc.bin"); }, false, false},
      {"read",
       [](const TempFolder& f) {
         std::ifstream sheet(f / "disc.cue");
         std::string line;
         std::getline(sheet, line);
       },
       false, false},
      {"nothing", [](const TempFolder&) {}, false, false},
  };
  for (const Happening& happening : happenings) {
    TempFolder folder;
    WriteText(folder / "disc.cue", "sheet");
    WriteText(folder / "disc.bin", "sound");
    FileChangeWatch watch(folder / "disc.cue");
    happening.act(folder);
    EXPECT_EQ(watch.Changed(), happening.seen) << happening.what;
    EXPECT_EQ(watch.Changed(), happening.seen_again) << happening.what << ", asked again";
    std::error_code ignored;
    std::filesystem::remove_all(folder.Path() + "-moved", ignored);
  }
}

// A sheet put back after it was removed is a disc put in; a sheet reached
// through a link is watched where it lives.
TEST(FileChangeWatch, FollowsTheFileAcrossRemovalAndThroughALink) {
  TempFolder folder;
  TempFolder elsewhere;
  WriteText(elsewhere / "real.cue", "sheet");
  std::filesystem::create_symlink(elsewhere / "real.cue", folder / "disc.cue");
  FileChangeWatch watch(folder / "disc.cue");
  WriteText(elsewhere / "real.cue", "rewritten");
  EXPECT_TRUE(watch.Changed()) << "the link's target rewritten";
  std::filesystem::remove(folder / "disc.cue");
  EXPECT_TRUE(watch.Changed()) << "the link removed";
  EXPECT_FALSE(watch.Changed());
  WriteText(folder / "disc.cue", "back");
  EXPECT_TRUE(watch.Changed()) << "a sheet put back";
  WriteText(folder / "disc.cue", "again");
  EXPECT_TRUE(watch.Changed()) << "the sheet put back, rewritten";
}

// Where nothing can be watched, the caller is told to look every time.
TEST(FileChangeWatch, WithoutAFolderToWatchEveryAnswerIsYes) {
  TempFolder folder;
  FileChangeWatch watch(folder / "missing/disc.cue");
  EXPECT_TRUE(watch.Changed());
  EXPECT_TRUE(watch.Changed());
}

}  // namespace
