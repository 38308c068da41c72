/*
 * Runs dunst as the notification server on a given session bus, beside a dbus-monitor that records
 * the Notify calls made there, and turns that record back into Notice values. The constructor
 * returns only once both are ready, so calls made afterwards are logged. The log file links the
 * two sides: the monitor writes it, and Notices() parses it afresh on each call, which
 * WaitForNotices() repeats until enough have come.
 */
#include "NoticeServer.h"

#include <chrono>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace e2e {
namespace {

std::string ReadAll(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The condition is tested before the clock, so it runs at least once, and once more after the last
// sleep.
template <typename Condition>
bool WaitUntil(Condition condition, std::chrono::milliseconds bound) {
  const auto deadline = std::chrono::steady_clock::now() + bound;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return true;
}

// The strings of one call as dbus-monitor prints them: `   string "..."`,
// a string running on over lines until its closing quote.
std::vector<std::string> Strings(const std::string& call) {
  std::vector<std::string> strings;
  std::size_t at = 0;
  // Exactly three spaces mark a direct argument; strings inside an array are indented deeper and
  // do not match.
  const std::string marker = "\n   string \"";
  while ((at = call.find(marker, at)) != std::string::npos) {
    at += marker.size();
    const std::size_t end = call.find("\"\n", at);
    strings.push_back(call.substr(at, end == std::string::npos ? std::string::npos : end - at));
    if (end == std::string::npos) break;
    // Stays on the closing quote, because the newline after it begins the next marker.
    at = end;
  }
  return strings;
}

}  // namespace

NoticeServer::NoticeServer(const std::string& bus_address, const std::string& display, const std::string& folder)
    : log_(folder + "/notify-calls.log") {
  const Environment env{{"DBUS_SESSION_BUS_ADDRESS", bus_address}, {"DISPLAY", display}, {"HOME", folder}};
  monitor_ = std::make_unique<Process>(
      std::vector<std::string>{"dbus-monitor",
                               "type='method_call',interface='org.freedesktop.Notifications',member='Notify'"},
      env, log_);
  server_ = std::make_unique<Process>(std::vector<std::string>{"dunst"}, env, folder + "/dunst.log");
  const bool ready = WaitUntil(
      [&] {
        // The monitor says it took its place; the server holds its name.
        if (ReadAll(log_).find("member=NameLost") == std::string::npos) return false;
        // A started process may not have claimed its name yet, so the bus itself is asked whether
        // the name has an owner.
        const auto owner = Run({"dbus-send", "--session", "--print-reply", "--dest=org.freedesktop.DBus",
                                "/org/freedesktop/DBus", "org.freedesktop.DBus.NameHasOwner",
                                "string:org.freedesktop.Notifications"},
                               {{"DBUS_SESSION_BUS_ADDRESS", bus_address}});
        return owner.output.find("boolean true") != std::string::npos;
      },
      std::chrono::seconds(20));
  if (!ready) throw std::runtime_error("dunst or dbus-monitor did not start: " + ReadAll(folder + "/dunst.log"));
}

std::vector<Notice> NoticeServer::Notices() const {
  const std::string log = ReadAll(log_);
  std::vector<Notice> notices;
  const std::string call = "member=Notify\n";
  for (std::size_t at = log.find(call); at != std::string::npos;) {
    const std::size_t next = log.find(call, at + call.size());
    const std::vector<std::string> strings = Strings("\n" + log.substr(at, next == std::string::npos ? next : next - at));
    // Notify's first four strings are the application name, icon, summary and body; the numeric id
    // between them is no string. A call with fewer logged so far is left out.
    if (strings.size() >= 4) notices.push_back({strings[0], strings[1], strings[2], strings[3]});
    at = next;
  }
  return notices;
}

bool NoticeServer::WaitForNotices(std::size_t count) const {
  return WaitUntil([&] { return Notices().size() >= count; }, std::chrono::seconds(10));
}

}  // namespace e2e
