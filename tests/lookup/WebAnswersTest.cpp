// Reading the web service's answer to a disc ID lookup: which release is
// chosen, what is taken from it, and answers that are not as documented.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "lookup/WebAnswers.h"

namespace lookup {
namespace {

using nlohmann::json;

// Builds answers as JSON values, prints them to text and has ReadDiscIdAnswer look for kDisc in
// them. Credit and Release make a well-formed answer, which the tests use whole, edit or spoil.
// There are three outcomes to keep apart: titles with a release ID, nullopt when no release
// carries the disc, and a LookupError when the text or its shape is wrong.
constexpr char kDisc[] = "49HHV7Eb8UKF3aQiNmu1GR8vKTY-";
constexpr char kOtherDisc[] = "YPv1TJ03f7pu6fgwp1cpr3cVsf0-";

// The join phrase is the text that follows this name when a list of credits is strung together:
// Ann with " & " and then Bob reads "Ann & Bob".
json Credit(const std::string& name, const std::string& join = "") {
  return {{"name", name}, {"joinphrase", join}, {"artist", {{"id", "a"}, {"name", name}}}};
}

json Release(const std::string& id, const std::string& title, const std::vector<std::string>& discs) {
  // Made an array outright, so that a release given no discs would still have a list here and not
  // null.
  json media = json::array();
  for (const std::string& disc : discs) {
    // The size is read before the new medium goes in, so positions count from 1. The braces
    // matter: nlohmann turns a list made only of pairs that start with a string into an object,
    // and other lists into arrays, so the extra pair around the disc makes a list of one object.
    media.push_back({{"position", media.size() + 1},
                     {"format", "CD"},
                     {"discs", {{{"id", disc}, {"sectors", 95462}}}},
                     {"tracks",
                      {{{"position", 1}, {"number", "1"}, {"title", title + " one"}, {"artist-credit", {Credit("Solo")}}},
                       {{"position", 2}, {"number", "2"}, {"title", title + " two"},
                        {"artist-credit", {Credit("Ann", " & "), Credit("Bob")}}}}}});
  }
  return {{"id", id}, {"title", title}, {"artist-credit", {Credit("The Band")}}, {"media", media}};
}

// Goes through dump(), so it can only pass on valid JSON; broken texts are given to
// ReadDiscIdAnswer directly.
std::optional<ReleaseTitles> Read(const json& answer) { return ReadDiscIdAnswer(answer.dump(), kDisc); }

const std::string kFirst = "11111111-1111-4111-8111-111111111111";
const std::string kSecond = "22222222-2222-4222-8222-222222222222";
const std::string kThird = "33333333-3333-4333-8333-333333333333";

TEST(DiscIdAnswer, TakesTheAlbumItsArtistAndEachTrack) {
  const auto found = Read({{"id", kDisc}, {"releases", {Release(kFirst, "Album", {kDisc})}}});
  ASSERT_TRUE(found.has_value());
  EXPECT_EQ(found->release_id, kFirst);
  EXPECT_EQ(found->titles.album, "Album");
  EXPECT_EQ(found->titles.artist, "The Band");
  EXPECT_EQ(found->titles.tracks,
            (std::vector<TrackTitle>{{1, "Album one", "Solo"}, {2, "Album two", "Ann & Bob"}}));
  EXPECT_EQ(found->titles.cover_url, "");
}

TEST(DiscIdAnswer, ChoosesTheFirstReleaseWhoseMediumCarriesTheDisc) {
  // The first release has the disc ID on none of its media; the second
  // carries it on its second medium, the third on its first.
  const auto found = Read({{"releases",
                            {Release(kFirst, "Elsewhere", {kOtherDisc}),
                             Release(kSecond, "Box", {kOtherDisc, kDisc}),
                             Release(kThird, "Reissue", {kDisc})}}});
  ASSERT_TRUE(found.has_value());
  // The order of the releases decides, not the place of the medium: the third release has the disc
  // on its first medium but comes too late.
  EXPECT_EQ(found->release_id, kSecond);
  EXPECT_EQ(found->titles.album, "Box");
}

TEST(DiscIdAnswer, NoReleaseCarryingTheDiscIsAnUnknownDisc) {
  EXPECT_EQ(Read({{"releases", {Release(kFirst, "Elsewhere", {kOtherDisc})}}}), std::nullopt);
  EXPECT_EQ(Read({{"releases", json::array()}}), std::nullopt);
  // An answer without a list of releases means an unknown disc, whereas a "releases" of the wrong
  // type throws, as the last test shows.
  EXPECT_EQ(Read(json::object()), std::nullopt);
}

TEST(DiscIdAnswer, TextsAreCleanedAndMissingOnesStayEmpty) {
  json release = Release(kFirst, "Album", {kDisc});
  // The newline and the tab each become a space and the blanks at the end go, which leaves "Line
  // one two".
  release["title"] = "Line\none\ttwo  ";
  release.erase("artist-credit");
  release["media"][0]["tracks"][0].erase("title");
  // A track without a title of its own takes the one of its recording.
  release["media"][0]["tracks"][0]["recording"] = {{"title", "From the recording"}};
  const auto found = Read({{"releases", {release}}});
  ASSERT_TRUE(found.has_value());
  EXPECT_EQ(found->titles.album, "Line one two");
  EXPECT_EQ(found->titles.artist, "");
  EXPECT_EQ(found->titles.tracks.at(0).title, "From the recording");
}

TEST(DiscIdAnswer, AnAnswerNotAsDocumentedThrows) {
  const json good = Release(kFirst, "Album", {kDisc});
  struct Case {
    const char* what;
    std::function<void(json&)> spoil;
  };
  const std::vector<Case> cases = {
      {"releases not a list", [](json& a) { a["releases"] = "many"; }},
      {"a release not an object", [](json& a) { a["releases"][0] = 3; }},
      {"no release id", [](json& a) { a["releases"][0].erase("id"); }},
      {"a release id that is no MBID", [](json& a) { a["releases"][0]["id"] = "../../x"; }},
      {"a title that is a number", [](json& a) { a["releases"][0]["title"] = 7; }},
      {"a track without position", [](json& a) { a["releases"][0]["media"][0]["tracks"][0].erase("position"); }},
      {"a position out of range", [](json& a) { a["releases"][0]["media"][0]["tracks"][0]["position"] = 1000; }},
      {"two tracks at one position", [](json& a) { a["releases"][0]["media"][0]["tracks"][1]["position"] = 1; }},
      {"credits not a list", [](json& a) { a["releases"][0]["artist-credit"] = "me"; }},
      {"discs not a list", [](json& a) { a["releases"][0]["media"][0]["discs"] = 1; }},
  };
  for (const Case& c : cases) {
    // Built afresh for each case, so that one spoiled field does not carry over and the throw can
    // be laid to that change alone.
    json answer = {{"releases", {good}}};
    c.spoil(answer);
    EXPECT_THROW(Read(answer), LookupError) << c.what;
  }
  // Parsing is not enough: "[1, 2]" and "null" are valid JSON but no objects, and must throw just
  // as the empty and the cut-off text do.
  for (const char* body : {"", "{\"releases\": [", "<html></html>", "[1, 2]", "null"})
    EXPECT_THROW(ReadDiscIdAnswer(body, kDisc), LookupError) << body;
}

}  // namespace
}  // namespace lookup
