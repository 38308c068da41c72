#pragma once
// What the desktop's media controls show of a media bar, and what their
// buttons do to it. Free of any bus, so it can be tried on the headless
// window system.

#include <cstdint>
#include <string>

#include "mediabar/MPlayer.h"

namespace mpris {

struct BarState {
  std::string status = "Stopped";  // "Playing", "Paused" or "Stopped"
  // Play and Pause: a disc is loaded and the bar controls its device,
  // whether it plays, pauses or stands (the desktop hides a player that
  // cannot play). Next and Previous: the button is lit and would move to
  // another track.
  bool can_play = false, can_pause = false, can_go_next = false, can_go_previous = false;
  int track = 0;                // the current track's number; 0 with no disc
  std::int64_t length_us = 0;   // its length in microseconds
  std::string title;            // its title, empty when the disc does not say
  std::string artist;           // its performer, else the disc's; may be empty
  std::string album;            // the disc's title
  std::string art_url;          // the disc's cover, a file:// address; may be empty
  bool operator==(const BarState&) const = default;
};

// Reads the bar's buttons and asks its device, when one is open, for its
// mode, track, length, title and performer.
BarState ReadBar(const TMediaPlayer& bar);

// Where the device is in the current track, in microseconds; 0 with no
// device open.
std::int64_t TrackPositionMicros(const TMediaPlayer& bar);

enum class Press { Play, Pause, PlayPause, Stop, Next, Previous };

// Acts as a click on the bar's button would: through the program's guarded
// dispatch, only when the button is lit, and not while a modal box or form
// keeps the program's windows from taking input. PlayPause is Pause while
// the disc plays and Play otherwise; Stop stops a play (or a pause).
void PressButton(TMediaPlayer& bar, Press press);

}  // namespace mpris
