#include "setup/Setup.h"

#include <atomic>
#include <mutex>
#include <stdexcept>

namespace platform {
namespace {

std::atomic<const Setup*> g_current{nullptr};
std::mutex g_line_mutex;  // one trace or warning line at a time

}  // namespace

void SetupLacks(const char* member) {
  throw std::logic_error(std::string("the platform setup names no ") + member);
}

SetupScope::SetupScope(Setup setup)
    : setup_(std::move(setup)), previous_(g_current.exchange(&setup_)) {}

SetupScope::~SetupScope() {
  // A closing device may still trace, warn or post to the loop.
  setup_.devices.reset();
  g_current.store(previous_);
}

const Setup& CurrentSetup() {
  const Setup* setup = g_current.load();
  if (!setup) throw std::logic_error("no platform setup is installed");
  return *setup;
}

const Setup* InstalledSetup() { return g_current.load(); }

UiBackend* CurrentUi() {
  const Setup* setup = g_current.load();
  return setup ? setup->ui : nullptr;
}

TAccessibilityWatcher* CurrentAccessibility() {
  const Setup* setup = g_current.load();
  return setup ? setup->accessibility.get() : nullptr;
}

events::EventLoop& SetupLoop() {
  const std::shared_ptr<events::EventLoop>& loop = CurrentSetup().loop;
  if (!loop) SetupLacks("loop");
  return *loop;
}

void Warn(const std::string& line) {
  std::lock_guard lock(g_line_mutex);
  const Setup& setup = CurrentSetup();
  if (!setup.warn) SetupLacks("warning sink");
  setup.warn(line);
}

void ReportFailure(FailureCause cause, const std::string& reason) {
  Warn(reason);
  std::lock_guard lock(g_line_mutex);
  const Setup* setup = g_current.load();
  if (!setup || !setup->failures) return;
  try {
    setup->failures(Failure{cause, reason});
  } catch (...) {
    // The line is out already; a notice that cannot be made is let go.
  }
}

void Trace(const std::string& line) {
  std::lock_guard lock(g_line_mutex);
  const Setup& setup = CurrentSetup();
  if (!setup.trace) SetupLacks("trace");
  setup.trace(line);
}

}  // namespace platform
