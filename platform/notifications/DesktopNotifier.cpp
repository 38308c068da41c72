#include "notifications/DesktopNotifier.h"

#include <systemd/sd-bus.h>

#include <chrono>
#include <cstdint>

namespace notifications {
namespace {

constexpr char kAppName[] = "CD Quorvane 1.0";
constexpr char kIcon[] = "quorvane";  // the icon the package installs in the theme
// How long a notification server may take to answer one notice.
constexpr std::uint64_t kCallTimeoutMicros = 2'000'000;
// How long the end of the program waits for notices still on their way.
constexpr auto kFlushAtEnd = std::chrono::milliseconds(500);

// Notification servers may read the body as markup: a path with '&' or '<'
// in it must show as it is.
std::string EscapeMarkup(const std::string& text) {
  std::string escaped;
  for (const char c : text) {
    if (c == '&') escaped += "&amp;";
    else if (c == '<') escaped += "&lt;";
    else if (c == '>') escaped += "&gt;";
    else escaped += c;
  }
  return escaped;
}

// One Notify call; false when the bus or the server is not there.
bool Send(sd_bus* bus, const NoticeText& text) {
  sd_bus_message* call = nullptr;
  int r = sd_bus_message_new_method_call(bus, &call, "org.freedesktop.Notifications",
                                         "/org/freedesktop/Notifications", "org.freedesktop.Notifications",
                                         "Notify");
  if (r >= 0) {
    const std::uint32_t replaces = 0;
    const std::int32_t expire = -1;  // the server's own default
    const std::string body = EscapeMarkup(text.body);
    r = sd_bus_message_append(call, "susss", kAppName, replaces, kIcon, text.summary.c_str(), body.c_str());
    if (r >= 0) r = sd_bus_message_append(call, "as", 0);
    if (r >= 0)
      r = sd_bus_message_append(call, "a{sv}", 2, "desktop-entry", "s", "quorvane", "urgency", "y",
                                std::uint8_t{1});
    if (r >= 0) r = sd_bus_message_append(call, "i", expire);
  }
  if (r >= 0) {
    sd_bus_error error = SD_BUS_ERROR_NULL;
    sd_bus_message* reply = nullptr;
    r = sd_bus_call(bus, call, kCallTimeoutMicros, &error, &reply);
    sd_bus_error_free(&error);
    sd_bus_message_unref(reply);
  }
  sd_bus_message_unref(call);
  return r >= 0;
}

}  // namespace

DesktopNotifier::DesktopNotifier() : thread_(Run, shared_) {}

DesktopNotifier::~DesktopNotifier() {
  {
    std::unique_lock lock(shared_->mutex);
    shared_->changed.wait_for(lock, kFlushAtEnd, [&] { return shared_->queue.empty() && !shared_->sending; });
    shared_->stopping = true;
    shared_->queue.clear();
  }
  shared_->changed.notify_all();
  // A thread still inside a call to a bus that does not answer ends with
  // that call, on its own; it holds only the shared state.
  thread_.detach();
}

void DesktopNotifier::Post(const platform::Failure& failure) {
  {
    std::lock_guard lock(shared_->mutex);
    if (last_ == failure || shared_->stopping) return;
    last_ = failure;
    shared_->queue.push_back(TextFor(failure));
  }
  shared_->changed.notify_all();
}

platform::FailureSink DesktopNotifier::SinkFor(std::shared_ptr<DesktopNotifier> notifier) {
  return [notifier = std::move(notifier)](const platform::Failure& failure) { notifier->Post(failure); };
}

void DesktopNotifier::Run(std::shared_ptr<Shared> shared) {
  sd_bus* bus = nullptr;
  bool no_bus = false;  // tried once: with no session bus there is nobody to tell
  std::unique_lock lock(shared->mutex);
  for (;;) {
    shared->changed.wait(lock, [&] { return shared->stopping || !shared->queue.empty(); });
    if (shared->stopping) break;
    const NoticeText text = shared->queue.front();
    shared->queue.pop_front();
    shared->sending = true;
    lock.unlock();
    if (!bus && !no_bus && sd_bus_open_user(&bus) < 0) {
      bus = nullptr;
      no_bus = true;
    }
    // A server that is not there (or went away) is asked again for the
    // next notice: one may have started since. A broken connection is
    // opened afresh.
    if (bus && !Send(bus, text) && !sd_bus_is_open(bus)) bus = sd_bus_flush_close_unref(bus);
    lock.lock();
    shared->sending = false;
    shared->changed.notify_all();
  }
  lock.unlock();
  sd_bus_flush_close_unref(bus);
}

}  // namespace notifications
