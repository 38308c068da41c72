#pragma once
// The two web services stood in for by tests/lookup/local_services.py on
// 127.0.0.1: started for one test, told how to answer each disc through a
// plan file, and asked afterwards which requests came.

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "TempFolder.h"

extern char** environ;

namespace test_support {

class LocalServices {
 public:
  LocalServices() {
    SetPlan(nlohmann::json::object());
    const std::string script = LOCAL_SERVICES_SCRIPT;
    const std::string plan = PlanFile(), log = Folder() + "/requests.log", port = Folder() + "/port";
    std::vector<char*> argv = {const_cast<char*>("python3"), const_cast<char*>(script.c_str()),
                               const_cast<char*>(plan.c_str()), const_cast<char*>(log.c_str()),
                               const_cast<char*>(port.c_str()), nullptr};
    if (::posix_spawnp(&pid_, "python3", nullptr, nullptr, argv.data(), environ) != 0)
      throw std::runtime_error("cannot start python3");
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < until) {
      std::ifstream in(port);
      if (in >> port_) return;
      int status = 0;
      if (::waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = 0;
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    throw std::runtime_error("the local services did not start");
  }
  ~LocalServices() {
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
  }
  LocalServices(const LocalServices&) = delete;
  LocalServices& operator=(const LocalServices&) = delete;

  std::string Url() const { return "http://127.0.0.1:" + std::to_string(port_); }
  const std::string& Folder() const { return folder_.Path(); }
  std::string PlanFile() const { return Folder() + "/plan.json"; }

  // How each disc is answered, by disc ID (see local_services.py).
  void SetPlan(const nlohmann::json& plan) const {
    std::ofstream(PlanFile() + ".new") << plan.dump();
    std::rename((PlanFile() + ".new").c_str(), PlanFile().c_str());
  }

  struct Request {
    double when = 0;  // seconds, by the wall clock
    std::string path;
    std::string user_agent;
  };
  // Every request so far, in order.
  std::vector<Request> Requests() const {
    std::ifstream in(Folder() + "/requests.log");
    std::vector<Request> requests;
    for (std::string line; std::getline(in, line);) {
      std::istringstream fields(line);
      Request request;
      fields >> request.when >> request.path;
      std::getline(fields >> std::ws, request.user_agent);
      requests.push_back(request);
    }
    return requests;
  }

 private:
  TempFolder folder_{"quorvane-services"};
  pid_t pid_ = 0;
  int port_ = 0;
};

// A disc the services are told about: known, with one release.
inline nlohmann::json KnownDisc(const std::string& release_id, const std::string& album,
                                std::vector<std::string> tracks, const std::string& cover = "jpeg") {
  return {{"kind", "known"},
          {"releases",
           {{{"id", release_id}, {"title", album}, {"artist", "The Testers"}, {"tracks", tracks}, {"cover", cover}}}}};
}

}  // namespace test_support
