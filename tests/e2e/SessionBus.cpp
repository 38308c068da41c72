/*
 * Writes a bus configuration into the temporary folder, runs dbus-daemon on it and reads back the
 * address and process id it prints. The daemon detaches itself, so the destructor ends it by that
 * id rather than through a Process.
 */
#include "SessionBus.h"

#include <signal.h>
#include <sys/stat.h>
#include <sys/types.h>

#include <fstream>
#include <sstream>
#include <stdexcept>

#include "Process.h"

namespace e2e {

SessionBus::SessionBus(bool every_user) {
  const std::string config = folder_ / "bus.conf";
  // Another user has to pass through this folder to reach the socket in it; the policy's user line
  // below then admits the connection.
  if (every_user) ::chmod(folder_.Path().c_str(), 0755);
  std::ofstream(config)
      << "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
         " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
         "<busconfig>\n"
         "  <type>session</type>\n"
         "  <listen>unix:dir=" << folder_.Path() << "</listen>\n"
         "  <auth>EXTERNAL</auth>\n"
         "  <policy context=\"default\">\n"
      << (every_user ? "    <allow user=\"*\"/>\n" : "") <<
         "    <allow send_destination=\"*\" eavesdrop=\"true\"/>\n"
         "    <allow eavesdrop=\"true\"/>\n"
         "    <allow own=\"*\"/>\n"
         "  </policy>\n"
         "</busconfig>\n";
  const auto started = Run({"dbus-daemon", "--config-file=" + config, "--fork", "--print-address=1",
                            "--print-pid=1"});
  std::istringstream lines(started.output);
  std::string pid;
  std::getline(lines, address_);
  std::getline(lines, pid);
  if (started.code != 0 || address_.empty() || pid.empty())
    throw std::runtime_error("dbus-daemon did not start: " + started.output);
  pid_ = std::stoi(pid);
}

SessionBus::~SessionBus() {
  // Given -1, kill would signal every process it may reach.
  if (pid_ > 0) ::kill(pid_, SIGTERM);
}

}  // namespace e2e
