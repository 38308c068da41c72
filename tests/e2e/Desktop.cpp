/*
 * Drives the player from a test by running command-line tools as child processes and reading what
 * they print, exit with or write to files. StartPlayer comes first: it launches the player on the
 * private display, and its log and device trace then land in the temporary folder, where the
 * waiting methods read them. Window ids found by title are passed back into the calls that click,
 * type, move or take pictures. Waiting is done by polling against a steady-clock deadline.
 * Screenshot remembers which window each picture shows, so that CompareWithReference can take it
 * again.
 */
#include "Desktop.h"

#include <gtest/gtest.h>
#include <pwd.h>
#include <stdlib.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

namespace e2e {
namespace fs = std::filesystem;

namespace {

const char* const kBinary = QUORVANE_BINARY;
const char* const kMakeDisc = MAKE_DISC_BINARY;
const char* const kReferences = REFERENCE_DIR;
const char* const kArtifacts = ARTIFACT_DIR;
const char* const kLeakSuppressions = LEAK_SUPPRESSIONS;

std::string Trim(std::string text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
  return text;
}

// Parameterised tests have slashes in their names, so "Sheets/Reads.Title/0" becomes
// "Sheets_Reads.Title_0". Outside a running test the answer is "e2e".
std::string CurrentTestName() {
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  std::string name = info ? std::string(info->test_suite_name()) + "." + info->name() : "e2e";
  for (char& c : name)
    if (c == '/') c = '_';
  return name;
}

}  // namespace

// The condition is asked before the clock is looked at, so it runs at least once even with a zero
// timeout, and an answer that turns true during a slow last call still counts.
bool Eventually(const std::function<bool()>& condition, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (!condition()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return true;
}

Desktop::Desktop() {
  const auto made = Run({kMakeDisc, "tones", folder_ / "disc"});
  // Throws instead of recording a failure, since nothing in a test can go on without the disc.
  if (made.code != 0) throw std::runtime_error("make_disc failed: " + made.output);
  fs::create_directories(kArtifacts);
}

Desktop::~Desktop() = default;

void Desktop::StartPlayer(const Environment& extra, const std::vector<std::string>& args) {
  Environment env{{"DISPLAY", server_.Display()},
                  {"QUORVANE_CDROM", DiscImage()},
                  {"QUORVANE_AUDIO", "null"},
                  {"QUORVANE_MACHINE_HIVE", MachineHive()},
                  {"QUORVANE_USER_HIVE", folder_ / "user.reg"},
                  {"QUORVANE_MCI_TRACE", TraceLog()},
                  {"QUORVANE_DISC_LOOKUP", "off"},  // a test about lookups turns them on
                  // Only matters for the sanitizer build of the player.
                  {"LSAN_OPTIONS", std::string("print_suppressions=0:suppressions=") + kLeakSuppressions}};
  // Applied after the defaults, so a test's value replaces the one of the same name.
  for (const auto& [name, value] : extra) env[name] = value;
  // The old player is let go before the new one is built. Assignment alone would build the new one
  // first, and two would overlap on the same display, log and hives.
  player_.reset();
  std::vector<std::string> argv = launcher_;
  argv.push_back(kBinary);
  argv.insert(argv.end(), args.begin(), args.end());
  player_ = std::make_unique<Process>(argv, env, folder_ / "player.log");
}

void Desktop::StartPlayerAs(const std::string& user, const std::string& home, const Environment& extra,
                            const std::vector<std::string>& args) {
  // The other user has to be able to enter the folder and read the disc and hives in it; this sets
  // the mode to 0755.
  fs::permissions(folder_.Path(), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                      fs::perms::others_read | fs::perms::others_exec);
  // setpriv runs the player in its own process (signals reach it, not a
  // parent); env gives it its home and drops what belongs to root's session.
  const passwd* entry = ::getpwnam(user.c_str());
  if (!entry) throw std::runtime_error("no user " + user);
  launcher_ = {"setpriv", "--reuid=" + std::to_string(entry->pw_uid), "--regid=" + std::to_string(entry->pw_gid),
               "--clear-groups", "--", "env", "-u", "XDG_CONFIG_HOME", "-u", "XDG_RUNTIME_DIR", "HOME=" + home};
  StartPlayer(extra, args);
  // Cleared so that a later plain StartPlayer runs as the test's own user again.
  launcher_.clear();
}

// Needs a player started before, as player_ is null until then.
std::optional<int> Desktop::WaitForExit(std::chrono::milliseconds timeout) {
  return player_->Wait(timeout);
}

std::string Desktop::PlayerLog() const {
  std::ifstream in(folder_ / "player.log");
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

std::vector<std::string> Desktop::TraceLines() const {
  std::ifstream in(TraceLog());
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// `mark` is the index of the first line not yet looked at. With a mark of 12 and a match at index
// 14 the answer is 15, so passing it to the next wait finds only later lines. The whole trace is
// read anew on each try.
std::optional<std::size_t> Desktop::WaitForTrace(const std::string& words, std::size_t mark,
                                                 std::chrono::milliseconds timeout) {
  std::optional<std::size_t> after;
  Eventually(
      [&] {
        const auto lines = TraceLines();
        for (std::size_t i = mark; i < lines.size(); ++i) {
          // Matches only at the start of the line, so words further along in a line do not count.
          if (lines[i].rfind(words, 0) == 0) {
            after = i + 1;
            return true;
          }
        }
        return false;
      },
      timeout);
  if (!after) {
    std::string trace;
    for (const auto& line : TraceLines()) trace += line + "\n";
    ADD_FAILURE() << "no \"" << words << "\" in the device trace after line " << mark << ":\n" << trace;
  }
  return after;
}

// The exit code is not looked at: callers that need to know judge by the text, which is trimmed at
// its end so that an id can be used as an argument.
std::string Desktop::Xdotool(const std::vector<std::string>& args) {
  std::vector<std::string> argv{"xdotool"};
  argv.insert(argv.end(), args.begin(), args.end());
  return Trim(Run(argv, {{"DISPLAY", server_.Display()}}).output);
}

CommandResult Desktop::RunOnDisplay(const std::vector<std::string>& argv) {
  return Run(argv, {{"DISPLAY", server_.Display()}});
}

void Desktop::SetResources(const std::string& resources) {
  const std::string path = folder_ / "resources";
  // The temporary stream closes at the end of this statement, so the file is complete before xrdb
  // reads it.
  std::ofstream(path) << resources << "\n";
  const auto result = RunOnDisplay({"xrdb", "-merge", path});
  if (result.code != 0) ADD_FAILURE() << "xrdb failed: " << result.output;
}

void Desktop::DestroyWindow(const std::string& id) {
  const auto result = RunOnDisplay({DESTROY_WINDOW_BINARY, id});
  if (result.code != 0) ADD_FAILURE() << "x_destroy_window failed: " << result.output;
}

std::string Desktop::WaitForWindow(const std::string& title, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (std::chrono::steady_clock::now() < deadline) {
    // The anchors make the search match the whole title; without them a longer title containing it
    // would be found too.
    const std::string found = Xdotool({"search", "--onlyvisible", "--name", "^" + title + "$"});
    if (!found.empty() && found.find("Defaulting") == std::string::npos) {
      // The newest window with that title is the last one listed.
      const auto last_line = found.rfind('\n');
      return last_line == std::string::npos ? found : found.substr(last_line + 1);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  ADD_FAILURE() << "no window titled \"" << title << "\" appeared; player log:\n" << PlayerLog();
  return "";
}

bool Desktop::WindowGone(const std::string& id, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (std::chrono::steady_clock::now() < deadline) {
    // A destroyed window makes xwininfo fail, while one merely unmapped is still described but not
    // as IsViewable. Both count as gone.
    const auto result = Run({"xwininfo", "-id", id}, {{"DISPLAY", server_.Display()}});
    if (result.code != 0 || result.output.find("IsViewable") == std::string::npos) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return false;
}

Geometry Desktop::WindowGeometry(const std::string& id) {
  // xwininfo gives the window's absolute position; with no window manager
  // the window is its own outer frame.
  const auto info = Run({"xwininfo", "-id", id}, {{"DISPLAY", server_.Display()}}).output;
  // Reads the number after a label, stoi skipping the spaces between: "Width: 300" gives 300. A
  // label that is not found gives -1.
  auto field = [&](const std::string& label) {
    const auto at = info.find(label);
    return at == std::string::npos ? -1 : std::stoi(info.substr(at + label.size()));
  };
  return {field("Absolute upper-left X:"), field("Absolute upper-left Y:"), field("Width:"),
          field("Height:")};
}

void Desktop::Click(const std::string& id, int x, int y) {
  Xdotool({"mousemove", "--window", id, std::to_string(x), std::to_string(y)});
  Xdotool({"click", "1"});
}

void Desktop::Keys(const std::string& id, const std::string& keys) {
  // The key command below names no window and goes to whichever has the focus, so the focus must
  // have arrived first.
  Xdotool({"windowfocus", "--sync", id});
  Xdotool({"key", "--clearmodifiers", keys});
}

void Desktop::ChooseMenu(const std::string& id, const std::string& menu_keys, const std::string& item_key) {
  // The menu takes the keyboard when it drops down; the letter goes to it as is.
  if (!ChangesScreen([&] { Keys(id, menu_keys); })) ADD_FAILURE() << menu_keys << " opened no menu";
  Xdotool({"key", "--clearmodifiers", item_key});
}

bool Desktop::ChangesScreen(const std::function<void()>& action, std::chrono::milliseconds timeout) {
  // The screen's raw pixels: cheap to take and to compare, where a PNG and
  // a fuzzy comparison are not needed to see that anything moved.
  const auto screen = [&] {
    const auto shot = RunOnDisplay({"import", "-window", "root", "-depth", "8", "rgb:-"});
    if (shot.code != 0) ADD_FAILURE() << "screenshot failed: " << shot.output.substr(0, 200);
    return shot.output;
  };
  // Taken before the action, or a quick change would already be in the picture compared against.
  const std::string before = screen();
  action();
  return Eventually([&] { return screen() != before; }, timeout);
}

void Desktop::MoveWindow(const std::string& id, int x, int y) {
  Xdotool({"windowmove", "--sync", id, std::to_string(x), std::to_string(y)});
}

std::string Desktop::Screenshot(const std::string& id, const std::string& name) {
  const std::string path = std::string(kArtifacts) + "/" + name + ".png";
  const auto result = Run({"import", "-window", id, path}, {{"DISPLAY", server_.Display()}});
  if (result.code != 0) ADD_FAILURE() << "screenshot failed: " << result.output;
  // Kept for CompareWithReference; using a name again points it at the newer window.
  shot_windows_[name] = id;
  return path;
}

std::string Desktop::CompareWithReference(const std::string& name, std::chrono::milliseconds timeout) {
  const std::string shot = std::string(kArtifacts) + "/" + name + ".png";
  const std::string reference = std::string(kReferences) + "/" + name + ".png";
  const char* update = std::getenv("QUORVANE_UPDATE_REFERENCES");
  // In this mode nothing is compared: the shot becomes the reference and counts as a match.
  if (update && std::string(update) == "1") {
    fs::copy_file(shot, reference, fs::copy_options::overwrite_existing);
    return "";
  }
  if (!fs::exists(reference)) {
    return "no reference " + reference + " (run with QUORVANE_UPDATE_REFERENCES=1 to make it)";
  }
  const std::string diff = std::string(kArtifacts) + "/" + name + ".diff.png";
  // A few pixels may differ where a machine's font rendering does.
  constexpr long kAllowed = 40;
  long differing = DifferingPixels(reference, shot, diff);
  const auto window = shot_windows_.find(name);
  const auto give_up = std::chrono::steady_clock::now() + timeout;
  // Only a shot taken through Screenshot has a window to shoot again; any other picture is
  // compared once. Each new shot overwrites the file of that name. 40 differing pixels end the
  // loop, 41 keep it going.
  while (differing > kAllowed && window != shot_windows_.end() && std::chrono::steady_clock::now() < give_up) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    Screenshot(window->second, name);
    differing = DifferingPixels(reference, shot, diff);
  }
  if (differing <= kAllowed) return "";
  return std::to_string(differing) + " pixels differ from " + reference + "; see " + diff +
         " (test " + CurrentTestName() + ")";
}

long Desktop::DifferingPixels(const std::string& a, const std::string& b, const std::string& diff) {
  // A pixel counts as different only past a colour distance that hinting
  // and antialiasing do not reach.
  const auto result = Run({"compare", "-metric", "AE", "-fuzz", "12%", a, b, diff.empty() ? "null:" : diff});
  const std::string count = Trim(result.output);
  // compare exits with 1 when pictures merely differ, which is a normal result here; 2 means it
  // could not compare them. Output not starting with a digit is an error message, not a count.
  if (result.code == 2 || count.empty() || !std::isdigit(static_cast<unsigned char>(count[0]))) {
    ADD_FAILURE() << "cannot compare " << a << " with " << b << ": " << count;
    // Being below the allowance, -1 ends CompareWithReference's loop and gives an empty answer;
    // the failure recorded above is what fails the test.
    return -1;
  }
  return std::stol(count);
}

std::string Desktop::PixelColour(const std::string& screenshot, int x, int y) {
  const auto result = Run({"convert", screenshot, "-format",
                           "%[hex:p{" + std::to_string(x) + "," + std::to_string(y) + "}]", "info:"});
  // Six digits are red, green and blue; an alpha pair after them is cut off, so "FF8000FF" gives
  // "#FF8000".
  return "#" + Trim(result.output).substr(0, 6);
}

}  // namespace e2e
