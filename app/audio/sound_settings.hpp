// The desktop's sound settings, where a microphone is chosen and turned on: the first program of
// a fixed list that this computer has. Only these are ever started; the page can only ask for
// "the sound settings", never name a program.
#pragma once

#include <filesystem>
#include <optional>
#include <vector>

#include "app/desktop.hpp"

namespace hallmere::audio {

// Where programs and desktop entries are looked for, most important first.
struct Places {
  std::vector<std::filesystem::path> programs;  // PATH's folders
  std::vector<std::filesystem::path> data;      // the XDG data folders; entries are in their applications/
};

// This process's places: PATH, then $XDG_DATA_HOME (else ~/.local/share) and $XDG_DATA_DIRS
// (else /usr/local/share and /usr/share). Any thread.
Places places_now();

// GNOME's Sound panel when `gnome-control-center` is a program on the path, else the first
// desktop entry of the list (the desktops' own sound settings, then PulseAudio's volume
// control) that is there, neither hidden nor naming a TryExec program that is missing; none
// when the computer has none of them.
std::optional<desktop::Launch> sound_settings(const Places& places);

}  // namespace hallmere::audio
