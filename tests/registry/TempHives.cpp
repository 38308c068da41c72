/*
 * Keeps one setup installed for the running test and rebuilds it whenever a test changes where the
 * hives are. The helpers that change a location edit `locations_` and then call Install, which
 * builds a new store from it, so changes add up until UseOwnHives resets them. Files in the folder
 * and the collected warnings and failures outlast a reinstall. Two free functions run code in a
 * child process and turn its end into a number.
 */
#include "TempHives.h"

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

void TempHives::SetUp() {
  folder_.emplace("quorvane-registry");
  // Others must reach the folder when a test drops its privileges.
  ::chmod(folder_->Path().c_str(), 0755);
  UseOwnHives();
}

void TempHives::UseOwnHives() {
  locations_ = registry::HiveLocations{MachineHive(), UserHive(), true, {}};
  Install();
}

void TempHives::Install() {
  platform::Setup setup;
  setup.hives = std::make_shared<registry::HiveStore>(locations_);
  setup.warn = [this](const std::string& line) { warnings.push_back(line); };
  setup.failures = [this](const platform::Failure& failure) { reported.push_back(failure); };
  // The former setup ends before the next one begins, so the two never overlap.
  setup_.reset();
  setup_.emplace(std::move(setup));
}

void TempHives::TearDown() {
  // The setup goes first, while the folder its store points into still exists.
  setup_.reset();
  folder_.reset();
}

std::string TempHives::UnwritablePath() {
  WriteFile(Path("a-file"), "not a folder\n");
  return Path("a-file") + "/hive.reg";
}

void TempHives::UseMachineHive(const std::string& path) {
  locations_.machine = path;
  Install();
}

void TempHives::UseUserHive(const std::string& path) {
  locations_.user = path;
  Install();
}

void TempHives::TurnVirtualStoreOff() {
  locations_.virtual_store = false;
  Install();
}

void TempHives::UseHome(const std::string& path) {
  locations_.home = path;
  Install();
}

void TempHives::WriteFile(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
  ASSERT_TRUE(out.good()) << path;
}

std::string TempHives::ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return "<missing>";
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

int WaitFor(int pid) {
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return -1;
  }
  // A child ended by SIGKILL, signal 9, gives 137.
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

std::optional<std::string> RunAsOtherUser(const std::function<std::string()>& body) {
  constexpr int kCannotDrop = 77;
  int report[2];
  if (::pipe(report) != 0) return "no pipe";
  const pid_t pid = ::fork();
  if (pid < 0) return "no fork";
  if (pid == 0) {
    ::close(report[0]);
    // The group has to change first: once the user is no longer root, setgid would be refused.
    if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) ::_exit(kCannotDrop);
    std::string failures;
    try {
      failures = body();
    } catch (const std::exception& error) {
      failures = std::string("escaped: ") + error.what();
    }
    const ssize_t written = ::write(report[1], failures.data(), failures.size());
    ::_exit(written == static_cast<ssize_t>(failures.size()) ? 0 : 1);
  }
  ::close(report[1]);
  std::string failures;
  char buffer[4096];
  // Reading to the end before waiting matters: a report larger than the pipe holds would block the
  // child, and WaitFor would never return.
  for (ssize_t n; (n = ::read(report[0], buffer, sizeof buffer)) != 0;) {
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) break;
    failures.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(report[0]);
  const int code = WaitFor(pid);
  if (code == kCannotDrop) return std::nullopt;
  if (code != 0) failures += "\nchild ended with " + std::to_string(code);
  return failures;
}
