/*
 * Presents the media bar to the desktop as an MPRIS player on the user's D-Bus, and turns the
 * desktop's calls into clicks on the bar. A change of the bar posts one Refresh, which reads the
 * bar into state_ and announces the properties that differ. The bus is driven from the event loop:
 * Watch registers its descriptor and a timer, either of them calls Serve, and Serve handles
 * messages and calls Watch again. Disconnect takes all of this down and leaves bus_ null, which
 * Serve, Watch and Refresh check before they touch the bus.
 */
#include "mpris/MprisServer.h"

#include <poll.h>
#include <systemd/sd-bus.h>
#include <time.h>
#include <unistd.h>

#include <cstring>
#include <vector>

#include "forms/Forms.h"
#include "forms/UiBackend.h"
#include "setup/Setup.h"

namespace mpris {
namespace {

constexpr char kPath[] = "/org/mpris/MediaPlayer2";
constexpr char kRootInterface[] = "org.mpris.MediaPlayer2";
constexpr char kPlayerInterface[] = "org.mpris.MediaPlayer2.Player";
constexpr char kBusName[] = "org.mpris.MediaPlayer2.quorvane";
constexpr char kNoTrack[] = "/org/mpris/MediaPlayer2/TrackList/NoTrack";
// Messages handled in one go before the window has its turn again.
constexpr int kMessagesPerTurn = 64;

// The pointer is the `this` given to sd_bus_add_object_vtable. sd-bus adds each entry's offset to
// it, so the offsets in the tables below must stay 0 for this cast to hold.
MprisServer& Self(void* userdata) { return *static_cast<MprisServer*>(userdata); }

using Getter = int (*)(sd_bus*, const char*, const char*, const char*, sd_bus_message*, void*,
                       sd_bus_error*);

int AppendBool(sd_bus_message* reply, bool value) {
  // sd-bus reads a "b" argument as an int from the variable arguments.
  const int flag = value;
  return sd_bus_message_append(reply, "b", flag);
}

// Constant answers.
template <bool Value>
int ConstBool(sd_bus*, const char*, const char*, const char*, sd_bus_message* reply, void*,
              sd_bus_error*) {
  return AppendBool(reply, Value);
}
int Identity(sd_bus*, const char*, const char*, const char*, sd_bus_message* reply, void*,
             sd_bus_error*) {
  return sd_bus_message_append(reply, "s", "CD Quorvane 1.0");
}
int DesktopEntry(sd_bus*, const char*, const char*, const char*, sd_bus_message* reply, void*,
                 sd_bus_error*) {
  return sd_bus_message_append(reply, "s", "quorvane");
}
int EmptyList(sd_bus*, const char*, const char*, const char*, sd_bus_message* reply, void*,
              sd_bus_error*) {
  // For an array the first argument is the element count, so 0 appends an empty list and no
  // strings follow.
  return sd_bus_message_append(reply, "as", 0);
}
int UnitRate(sd_bus*, const char*, const char*, const char*, sd_bus_message* reply, void*,
             sd_bus_error*) {
  // Serves Volume as well as the three rates. Equal minimum and maximum rates tell the desktop
  // that normal speed is the only one.
  return sd_bus_message_append(reply, "d", 1.0);
}

// Answers that follow the bar.
int PlaybackStatus(sd_bus*, const char*, const char*, const char*, sd_bus_message* reply,
                   void* userdata, sd_bus_error*) {
  return sd_bus_message_append(reply, "s", Self(userdata).State().status.c_str());
}
// One getter is made for each BarState flag, chosen by member pointer in the table, so a new flag
// needs only a table entry here and a comparison in Refresh.
template <bool BarState::*Flag>
int CanDo(sd_bus*, const char*, const char*, const char*, sd_bus_message* reply, void* userdata,
          sd_bus_error*) {
  return AppendBool(reply, Self(userdata).State().*Flag);
}
int Position(sd_bus*, const char*, const char*, const char*, sd_bus_message* reply, void* userdata,
             sd_bus_error*) {
  // Asks the device at each request instead of using the state from the last Refresh, since the
  // position moves on while nothing else about the bar changes.
  const TMediaPlayer* bar = Self(userdata).Bar();
  const std::int64_t position = bar ? TrackPositionMicros(*bar) : 0;
  return sd_bus_message_append(reply, "x", position);
}
int Metadata(sd_bus*, const char*, const char*, const char*, sd_bus_message* reply, void* userdata,
             sd_bus_error*) {
  const BarState& state = Self(userdata).State();
  // Each entry is a key and a variant: the append calls below give the key, the variant's type and
  // then its value. An error returns at once with the container open, and the negative result
  // makes the property request fail.
  int r = sd_bus_message_open_container(reply, 'a', "{sv}");
  if (r < 0) return r;
  if (state.track > 0) {
    const std::string id = "/org/quorvane/disc/track" + std::to_string(state.track);
    // The variable arguments are read by the width of their type code, "i" as 32 bits and "x" as
    // 64, so these locals have exactly those widths.
    const std::int32_t number = state.track;
    const std::int64_t length = state.length_us;
    if ((r = sd_bus_message_append(reply, "{sv}", "mpris:trackid", "o", id.c_str())) < 0) return r;
    if ((r = sd_bus_message_append(reply, "{sv}", "xesam:trackNumber", "i", number)) < 0) return r;
    if ((r = sd_bus_message_append(reply, "{sv}", "mpris:length", "x", length)) < 0) return r;
    // The disc's texts may be empty; such a key is left out instead of being sent as an empty
    // string.
    if (!state.title.empty() &&
        (r = sd_bus_message_append(reply, "{sv}", "xesam:title", "s", state.title.c_str())) < 0)
      return r;
    if (!state.artist.empty() &&
        (r = sd_bus_message_append(reply, "{sv}", "xesam:artist", "as", 1, state.artist.c_str())) < 0)
      return r;
    if (!state.album.empty() &&
        (r = sd_bus_message_append(reply, "{sv}", "xesam:album", "s", state.album.c_str())) < 0)
      return r;
    if (!state.art_url.empty() &&
        (r = sd_bus_message_append(reply, "{sv}", "mpris:artUrl", "s", state.art_url.c_str())) < 0)
      return r;
  } else {
    // With no track the map holds this entry alone, under the object path that MPRIS reserves for
    // no track.
    if ((r = sd_bus_message_append(reply, "{sv}", "mpris:trackid", "o", kNoTrack)) < 0) return r;
  }
  return sd_bus_message_close_container(reply);
}

// Methods: answered at once; what they do runs from the loop afterwards,
// outside the bus's own processing, as a click would.
template <Press What>
int PressMethod(sd_bus_message* call, void* userdata, sd_bus_error*) {
  MprisServer& self = Self(userdata);
  // The bar is looked up when the task runs, not now, because it may be gone by then. Capturing
  // self by reference relies on Later dropping the task once the server is destroyed.
  self.Later([&self] {
    if (TMediaPlayer* bar = self.Bar()) PressButton(*bar, What);
  });
  return sd_bus_reply_method_return(call, "");
}
int QuitMethod(sd_bus_message* call, void* userdata, sd_bus_error*) {
  MprisServer& self = Self(userdata);
  // Closing the main form can end the program, so it must not happen inside the sd_bus_process
  // call that is running this handler.
  self.Later([&self] { self.Quit(); });
  return sd_bus_reply_method_return(call, "");
}
// The bar cannot seek or raise, and opens no address: these change nothing.
int NothingMethod(sd_bus_message* call, void*, sd_bus_error*) {
  return sd_bus_reply_method_return(call, "");
}
int OpenUriMethod(sd_bus_message*, void*, sd_bus_error* error) {
  // sd_bus_error_set returns a negative errno, which makes sd-bus send the error as the reply to
  // the call.
  return sd_bus_error_set(error, SD_BUS_ERROR_NOT_SUPPORTED, "the player opens no addresses");
}

constexpr auto kConst = SD_BUS_VTABLE_PROPERTY_CONST;
constexpr auto kChanges = SD_BUS_VTABLE_PROPERTY_EMITS_CHANGE;

const sd_bus_vtable kRootVtable[] = {
    SD_BUS_VTABLE_START(0),
    SD_BUS_METHOD("Raise", "", "", NothingMethod, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_METHOD("Quit", "", "", QuitMethod, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_PROPERTY("CanQuit", "b", ConstBool<true>, 0, kConst),
    SD_BUS_PROPERTY("CanRaise", "b", ConstBool<false>, 0, kConst),
    SD_BUS_PROPERTY("HasTrackList", "b", ConstBool<false>, 0, kConst),
    SD_BUS_PROPERTY("Identity", "s", Identity, 0, kConst),
    SD_BUS_PROPERTY("DesktopEntry", "s", DesktopEntry, 0, kConst),
    SD_BUS_PROPERTY("SupportedUriSchemes", "as", EmptyList, 0, kConst),
    SD_BUS_PROPERTY("SupportedMimeTypes", "as", EmptyList, 0, kConst),
    SD_BUS_VTABLE_END};

// Refresh announces properties by the names in this table. sd-bus refuses a name that is absent or
// lacks kChanges, and Refresh answers such a failure by disconnecting, so the two must be changed
// together. Position has no flag because its changes are not announced; clients have to ask for
// it.
const sd_bus_vtable kPlayerVtable[] = {
    SD_BUS_VTABLE_START(0),
    SD_BUS_METHOD("Next", "", "", PressMethod<Press::Next>, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_METHOD("Previous", "", "", PressMethod<Press::Previous>, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_METHOD("Pause", "", "", PressMethod<Press::Pause>, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_METHOD("PlayPause", "", "", PressMethod<Press::PlayPause>, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_METHOD("Stop", "", "", PressMethod<Press::Stop>, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_METHOD("Play", "", "", PressMethod<Press::Play>, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_METHOD("Seek", "x", "", NothingMethod, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_METHOD("SetPosition", "ox", "", NothingMethod, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_METHOD("OpenUri", "s", "", OpenUriMethod, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_SIGNAL("Seeked", "x", 0),
    SD_BUS_PROPERTY("PlaybackStatus", "s", PlaybackStatus, 0, kChanges),
    SD_BUS_PROPERTY("Rate", "d", UnitRate, 0, kConst),
    SD_BUS_PROPERTY("Metadata", "a{sv}", Metadata, 0, kChanges),
    SD_BUS_PROPERTY("Volume", "d", UnitRate, 0, kConst),
    SD_BUS_PROPERTY("Position", "x", Position, 0, 0),
    SD_BUS_PROPERTY("MinimumRate", "d", UnitRate, 0, kConst),
    SD_BUS_PROPERTY("MaximumRate", "d", UnitRate, 0, kConst),
    SD_BUS_PROPERTY("CanGoNext", "b", CanDo<&BarState::can_go_next>, 0, kChanges),
    SD_BUS_PROPERTY("CanGoPrevious", "b", CanDo<&BarState::can_go_previous>, 0, kChanges),
    SD_BUS_PROPERTY("CanPlay", "b", CanDo<&BarState::can_play>, 0, kChanges),
    SD_BUS_PROPERTY("CanPause", "b", CanDo<&BarState::can_pause>, 0, kChanges),
    SD_BUS_PROPERTY("CanSeek", "b", ConstBool<false>, 0, kConst),
    SD_BUS_PROPERTY("CanControl", "b", ConstBool<true>, 0, kConst),
    SD_BUS_VTABLE_END};

// sd-bus calls return errors as negated errno values: -2 gives the text of errno 2.
std::string ErrorText(int negative_errno) { return std::strerror(-negative_errno); }

// The answer to a name request: another player may hold the name already.
int OnNameReply(sd_bus_message* reply, void* userdata, sd_bus_error*);

void RequestName(sd_bus* bus, sd_bus_slot** slot, const std::string& name, void* userdata) {
  // Releasing the slot cancels an earlier request that is still waiting for its answer.
  sd_bus_slot_unref(*slot);
  *slot = nullptr;
  // With no flags the request does not queue: a name held by another player is answered at once
  // with the "exists" code that OnNameReply looks for.
  const int r = sd_bus_request_name_async(bus, slot, name.c_str(), 0, OnNameReply, userdata);
  if (r < 0) platform::Warn("desktop media controls: cannot ask for " + name + ": " + ErrorText(r));
}

int OnNameReply(sd_bus_message* reply, void*, sd_bus_error*) {
  // A refused request costs only the name; the connection and the published objects stay.
  if (const sd_bus_error* error = sd_bus_message_get_error(reply)) {
    platform::Warn(std::string("desktop media controls: no bus name: ") + error->message);
    return 0;
  }
  std::uint32_t answer = 0;
  if (sd_bus_message_read(reply, "u", &answer) < 0) return 0;
  constexpr std::uint32_t kExists = 3;
  if (answer == kExists) {
    // Another player holds the plain name: take this instance's own.
    sd_bus* bus = sd_bus_message_get_bus(reply);
    // The process id tells running copies apart: process 4321 asks for the plain name followed by
    // ".instance4321".
    const std::string name = std::string(kBusName) + ".instance" + std::to_string(::getpid());
    const int r = sd_bus_request_name_async(bus, nullptr, name.c_str(), 0, nullptr, nullptr);
    if (r < 0) platform::Warn("desktop media controls: cannot ask for " + name + ": " + ErrorText(r));
  }
  return 0;
}

// The clock must be CLOCK_MONOTONIC, as sd_bus_get_timeout gives its deadline on it. 2 s and
// 500,000,000 ns make 2,500,000.
std::uint64_t MonotonicMicros() {
  timespec now{};
  ::clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<std::uint64_t>(now.tv_sec) * 1'000'000 + static_cast<std::uint64_t>(now.tv_nsec) / 1000;
}

}  // namespace

MprisServer::MprisServer(events::EventLoop& loop) : loop_(loop) {
  int r = sd_bus_open_user(&bus_);
  if (r < 0) {
    bus_ = nullptr;
    platform::Warn("desktop media controls are off: no session bus (" + ErrorText(r) + ")");
    return;
  }
  // Both interfaces are published before the name is requested, so a client that sees the name
  // appear finds the player behind it.
  r = sd_bus_add_object_vtable(bus_, &root_slot_, kPath, kRootInterface, kRootVtable, this);
  if (r >= 0) r = sd_bus_add_object_vtable(bus_, &player_slot_, kPath, kPlayerInterface, kPlayerVtable, this);
  if (r < 0) {
    Disconnect("cannot publish the player (" + ErrorText(r) + ")");
    return;
  }
  RequestName(bus_, &name_slot_, kBusName, this);
  fd_ = sd_bus_get_fd(bus_);
  if (fd_ < 0) {
    Disconnect("no connection (" + ErrorText(fd_) + ")");
    return;
  }
  // Served from the loop once the program runs: the server is built with
  // the setup that names it, before that setup is installed.
  Later([this] { Watch(); });
}

// Tasks still queued in the loop see the flag cleared and do nothing. It is cleared before
// Disconnect, so no task can run on a server half taken down.
MprisServer::~MprisServer() {
  *alive_ = false;
  if (bus_) Disconnect("");
}

// Also used for a setup that failed halfway: slots that are still null may be released, and the
// release calls return null, which resets the members. An empty reason, as from the destructor,
// gives no warning.
void MprisServer::Disconnect(const std::string& why) {
  if (!why.empty()) platform::Warn("desktop media controls are off: " + why);
  // The watch ends before the bus is closed, because the bus owns the descriptor. It is removed
  // from the backend that was given it, not from whichever is current now.
  if (watching_) watched_by_->Unwatch(fd_);
  watching_ = false;
  loop_.RemoveTimer(bus_timer_);
  bus_timer_ = 0;
  name_slot_ = sd_bus_slot_unref(name_slot_);
  player_slot_ = sd_bus_slot_unref(player_slot_);
  root_slot_ = sd_bus_slot_unref(root_slot_);
  // Sends what is still queued without waiting for the other end.
  bus_ = sd_bus_flush_close_unref(bus_);
  fd_ = -1;
}

void MprisServer::Serve() {
  // sd_bus_process must not be entered again from one of its own handlers, so a nested call
  // returns here.
  if (!bus_ || serving_) return;
  serving_ = true;
  int r = 0;
  for (int handled = 0; handled < kMessagesPerTurn; ++handled) {
    r = sd_bus_process(bus_, nullptr);
    // Zero means nothing is left to do, negative that the connection failed. After 64 messages the
    // loop stops with r still positive, and Watch arranges the next turn.
    if (r <= 0) break;
  }
  serving_ = false;
  if (r < 0) return Disconnect("the session bus went away (" + ErrorText(r) + ")");
  Watch();
}

void MprisServer::Watch() {
  if (!bus_) return;
  const int wanted = sd_bus_get_events(bus_);
  if (wanted < 0) return Disconnect("the session bus went away (" + ErrorText(wanted) + ")");
  // The bus asks for POLLOUT only while it has output waiting. Watching for writability all the
  // time would wake the loop without end, as a socket is nearly always writable.
  const bool writable = (wanted & POLLOUT) != 0;
  if (!watching_ || writable != watching_writable_) {
    UiBackend* ui = GetUiBackend();
    if (!ui) return Disconnect("no window system to watch the bus");
    ui->Watch(fd_, writable, [this] { Serve(); });
    watched_by_ = ui;
    watching_ = true;
    watching_writable_ = writable;
  }
  // The deadline can change with every message handled or sent, so the old timer is replaced each
  // time.
  loop_.RemoveTimer(bus_timer_);
  bus_timer_ = 0;
  std::uint64_t until = 0;
  // The deadline is absolute, and UINT64_MAX means none. Messages already read but not yet handled
  // give a deadline of 0, which brings Serve back at once although the descriptor may show nothing
  // new to read.
  if (sd_bus_get_timeout(bus_, &until) >= 0 && until != UINT64_MAX) {
    const std::uint64_t now = MonotonicMicros();
    // Turned into a remaining time because the loop has its own clock. A deadline of 5,000,000 at
    // time 4,200,000 leaves 800,000; a past one gives 0 instead of wrapping round in unsigned
    // arithmetic.
    const events::Micros left{static_cast<std::int64_t>(until > now ? until - now : 0)};
    bus_timer_ = loop_.AddOneShot(loop_.Now() + left, [this] {
      // The one-shot has fired, so its number is forgotten before Serve reaches Watch, which would
      // otherwise remove a spent timer.
      bus_timer_ = 0;
      Serve();
    });
  }
}

void MprisServer::BarChanged(TMediaPlayer& bar) {
  // The last bar to report a change is the one shown. The pointer does not own it, so BarGone must
  // be called before that bar is destroyed.
  bar_ = &bar;
  ScheduleRefresh();
}

void MprisServer::BarGone(TMediaPlayer& bar) {
  // Another bar may have taken over since; the end of an older one must not clear it.
  if (bar_ != &bar) return;
  bar_ = nullptr;
  ScheduleRefresh();
}

void MprisServer::ScheduleRefresh() {
  // Once per turn of the loop, after the bar has finished its command.
  if (refresh_posted_) return;
  // Several changes in one turn share a single Refresh, and so at most one signal.
  refresh_posted_ = true;
  Later([this] { Refresh(); });
}

void MprisServer::Later(std::function<void()> task) {
  // The task holds only a weak reference, so a queued task does not keep the flag alive after the
  // server. A live flag that reads false means destruction has begun.
  loop_.Post([task = std::move(task), alive = std::weak_ptr<bool>(alive_)] {
    if (const auto live = alive.lock(); live && *live) task();
  });
}

void MprisServer::Refresh() {
  // Cleared before the bar is read, so a change reported during the reading posts another Refresh.
  refresh_posted_ = false;
  // Without a bar the default state is published: "Stopped", no track and every button off.
  const BarState now = bar_ ? ReadBar(*bar_) : BarState{};
  std::vector<const char*> changed;
  // Only what differs is announced. Going from track 3 to the last track, 4, while playing with
  // both buttons lit lists CanGoNext and Metadata, but not PlaybackStatus.
  if (now.status != state_.status) changed.push_back("PlaybackStatus");
  if (now.can_play != state_.can_play) changed.push_back("CanPlay");
  if (now.can_pause != state_.can_pause) changed.push_back("CanPause");
  if (now.can_go_next != state_.can_go_next) changed.push_back("CanGoNext");
  if (now.can_go_previous != state_.can_go_previous) changed.push_back("CanGoPrevious");
  if (now.track != state_.track || now.length_us != state_.length_us || now.title != state_.title ||
      now.artist != state_.artist || now.album != state_.album || now.art_url != state_.art_url)
    changed.push_back("Metadata");
  state_ = now;  // the signal reads the new values
  if (bus_ && !changed.empty()) {
    // sd-bus expects the list of names to end with a null pointer.
    changed.push_back(nullptr);
    const int r = sd_bus_emit_properties_changed_strv(bus_, kPath, kPlayerInterface,
                                                      const_cast<char**>(changed.data()));
    if (r < 0) return Disconnect("the session bus went away (" + ErrorText(r) + ")");
    // The signal may still be queued, in which case the descriptor must now be watched for writing
    // too.
    Watch();
  }
}

void MprisServer::Quit() {
  // As File > Exit: not while a modal box keeps the window from input.
  if (Application->InModalLoop()) return;
  // With no main form there is nothing to close, and the request is dropped.
  if (TForm* main = Application->MainForm()) Application->Dispatch([main] { main->Close(); });
}

}  // namespace mpris
