#pragma once
// The desktop's media controls (MPRIS 2 on the session bus): media keys,
// panel and lock-screen players reach the media bar through it. It serves
// the bus from the UI thread's loop, watching the bus connection like any
// other input; with no session bus the player runs without it.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "events/EventLoop.h"
#include "mediabar/MPlayer.h"
#include "mpris/BarState.h"

class UiBackend;
struct sd_bus;
struct sd_bus_slot;

namespace mpris {

class MprisServer final : public TMediaPlayerWatcher {
 public:
  // Connects to the session bus and takes the name
  // org.mpris.MediaPlayer2.quorvane (with .instance<pid> after it when
  // another player holds it); warns when it cannot. It serves the bus from
  // the UI loop's first turn on, so it may be built before the setup that
  // names it as the media bars' watcher is installed. It is served from
  // `loop`, which outlives it.
  explicit MprisServer(events::EventLoop& loop);
  ~MprisServer() override;
  MprisServer(const MprisServer&) = delete;
  MprisServer& operator=(const MprisServer&) = delete;

  bool Connected() const { return bus_ != nullptr; }

  // TMediaPlayerWatcher
  void BarChanged(TMediaPlayer& bar) override;
  void BarGone(TMediaPlayer& bar) override;
  // Something the bar reads from its device changed without a command or a
  // new track (titles found online): read the bar again.
  void BarDataChanged() { ScheduleRefresh(); }

  // For the bus's callbacks.
  TMediaPlayer* Bar() const { return bar_; }
  const BarState& State() const { return state_; }
  void Quit();
  // Runs `task` from the loop later, unless the server is gone by then.
  void Later(std::function<void()> task);

 private:
  void Disconnect(const std::string& why);
  // Handles what the bus has for us, then watches it for more.
  void Serve();
  void Watch();
  // Reads the bar again and tells the bus what changed. The bar says when
  // to: it has no timer of its own (the bar tells of a new track when the
  // program's tick finds it there).
  void Refresh();
  void ScheduleRefresh();

  events::EventLoop& loop_;
  sd_bus* bus_ = nullptr;
  sd_bus_slot* root_slot_ = nullptr;
  sd_bus_slot* player_slot_ = nullptr;
  sd_bus_slot* name_slot_ = nullptr;
  int fd_ = -1;
  bool watching_writable_ = false;
  bool watching_ = false;
  UiBackend* watched_by_ = nullptr;  // the window system watching fd_
  bool serving_ = false;
  events::EventLoop::TimerId bus_timer_ = 0;
  bool refresh_posted_ = false;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
  TMediaPlayer* bar_ = nullptr;
  BarState state_;
};

}  // namespace mpris
