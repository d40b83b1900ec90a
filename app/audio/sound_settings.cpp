#include "app/audio/sound_settings.hpp"

#include <unistd.h>

#include <array>
#include <cstdlib>
#include <fstream>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "app/process/login_path.hpp"
#include "app/process/programs.hpp"
#include "common/text.hpp"

namespace hallmere::audio {

namespace {

namespace fs = std::filesystem;

constexpr std::string_view kGnomeSettings = "gnome-control-center";
constexpr std::string_view kGnomeSoundPanel = "sound";
// The desktops' own sound settings (KDE Plasma, Cinnamon, MATE, LXQt), then PulseAudio's volume
// control under its newer and older names.
constexpr std::array<std::string_view, 6> kEntries = {
    "kcm_pulseaudio.desktop",       "cinnamon-settings-sound.desktop", "mate-volume-control.desktop",
    "pavucontrol-qt.desktop",       "org.pulseaudio.pavucontrol.desktop", "pavucontrol.desktop",
};
constexpr std::string_view kEntryGroup = "[Desktop Entry]";

// A colon-separated list's absolute folders: a relative one would depend on where the program
// was started.
std::vector<fs::path> folders_of(std::string_view list) {
  auto out = process::path_folders(list);
  std::erase_if(out, [](const fs::path& folder) { return !folder.is_absolute(); });
  return out;
}

std::string_view variable(const char* name) {
  const char* value = std::getenv(name);
  return value ? std::string_view(value) : std::string_view();
}

// `name` as a program: an absolute path as it is, a bare name in the first folder that has it.
std::optional<fs::path> program(const Places& places, std::string_view name) {
  if (name.empty()) return std::nullopt;
  std::optional<fs::path> found;
  if (name.front() == '/') found = process::which({fs::path(name).parent_path()}, {fs::path(name).filename().string()});
  else if (name.find('/') == std::string_view::npos) found = process::which(places.programs, {std::string(name)});
  if (!found || ::access(found->c_str(), X_OK) != 0) return std::nullopt;
  return found;
}

// Whether a desktop entry may be started: not hidden (the user's way of deleting an entry the
// system installed), and its TryExec program, when it names one, is there.
bool startable(const Places& places, const fs::path& entry) {
  std::ifstream in(entry);
  std::string line;
  bool in_group = false;
  while (std::getline(in, line)) {
    auto text = common::text::trim(line);
    if (text.starts_with('[')) {
      in_group = text == kEntryGroup;
      continue;
    }
    if (!in_group) continue;
    auto equals = text.find('=');
    if (equals == std::string_view::npos) continue;
    auto key = common::text::trim(text.substr(0, equals));
    auto value = common::text::trim(text.substr(equals + 1));
    if (key == "Hidden" && value == "true") return false;
    if (key == "TryExec" && !program(places, value)) return false;
  }
  return !in.bad();
}

// The desktop entry of this id: the file in the first data folder that has one, as the desktop's
// menus take it; none when that one may not be started.
std::optional<fs::path> entry(const Places& places, std::string_view id) {
  for (const auto& folder : places.data) {
    auto file = folder / "applications" / id;
    std::error_code error;
    if (!fs::is_regular_file(file, error)) continue;
    if (startable(places, file)) return file;
    return std::nullopt;
  }
  return std::nullopt;
}

}  // namespace

Places places_now() {
  Places out{.programs = folders_of(variable("PATH")), .data = {}};
  if (auto home = folders_of(variable("XDG_DATA_HOME")); !home.empty()) out.data.push_back(home.front());
  else if (auto user = variable("HOME"); !user.empty() && user.front() == '/') out.data.push_back(fs::path(user) / ".local/share");
  auto shared = folders_of(variable("XDG_DATA_DIRS"));
  if (shared.empty()) shared = {"/usr/local/share", "/usr/share"};
  out.data.insert(out.data.end(), shared.begin(), shared.end());
  return out;
}

std::optional<desktop::Launch> sound_settings(const Places& places) {
  if (auto gnome = program(places, kGnomeSettings))
    return desktop::Launch{.entry = {}, .command = {gnome->string(), std::string(kGnomeSoundPanel)}};
  for (auto id : kEntries)
    if (auto file = entry(places, id)) return desktop::Launch{.entry = *file, .command = {}};
  return std::nullopt;
}

}  // namespace hallmere::audio
