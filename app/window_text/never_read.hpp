// Programs whose windows are never read, named by the class part of their windows' WM_CLASS,
// the identity that qv-window reports for the application in front. Compared ignoring ASCII
// case. Each entry says how its class was found:
//   ran      read from the running program under Xvfb (Debian 12's package)
//   entry    the StartupWMClass of the desktop entry in Debian 12's package
//   gtk      a GTK program without one: GTK names the class after the program's file name with
//            its first letter in capitals (the file name as Debian 12 installs it)
//   qt       a Qt or KDE program: Qt names the class after the program's application name
//   id       the program sets its application id as its class (its own documentation)
//   electron an Electron program: the class is its product name
#pragma once

#include <array>
#include <string_view>

namespace hallmere::window_text {

inline constexpr std::array neverReadClasses = {
    // Password managers and key stores.
    std::string_view{"KeePassXC"},       // ran (keepassxc 2.7)
    std::string_view{"KeePass2"},        // KeePass 2 on Mono names its class after its package
    std::string_view{"1Password"},       // electron
    std::string_view{"Bitwarden"},       // electron
    std::string_view{"NordPass"},        // electron
    std::string_view{"Proton Pass"},     // electron
    std::string_view{"Enpass"},          // qt
    std::string_view{"Seahorse"},        // gtk (seahorse 43, GNOME's passwords and keys)
    std::string_view{"org.gnome.seahorse.Application"},  // id (later releases)
    std::string_view{"kwalletmanager5"},  // qt (KDE's wallet manager)
    std::string_view{"org.gnome.World.Secrets"},  // id (GNOME Secrets)
    // System settings.
    std::string_view{"Gnome-control-center"},    // gtk (gnome-control-center 43)
    std::string_view{"org.gnome.Settings"},      // id (its desktop entry's id, used by later releases)
    std::string_view{"systemsettings"},          // qt (KDE System Settings 5.27)
    std::string_view{"Xfce4-settings-manager"},  // gtk (xfce4-settings 4.18)
    std::string_view{"Mate-control-center"},     // gtk (mate-control-center 1.26)
    // Terminals.
    std::string_view{"Gnome-terminal"},   // entry (gnome-terminal 3.46)
    std::string_view{"Kgx"},              // gtk (GNOME Console 43 runs as kgx)
    std::string_view{"org.gnome.Console"},  // id (later Console releases)
    std::string_view{"org.gnome.Ptyxis"},   // id (Ptyxis)
    std::string_view{"konsole"},          // entry (konsole 22.12)
    std::string_view{"Xfce4-terminal"},   // gtk (xfce4-terminal 1.0)
    std::string_view{"Mate-terminal"},    // gtk (mate-terminal 1.26)
    std::string_view{"Lxterminal"},       // gtk (lxterminal 0.4)
    std::string_view{"qterminal"},        // qt (LXQt's terminal, qterminal 1.2)
    std::string_view{"Terminator"},       // gtk (terminator 2.1)
    std::string_view{"Tilix"},            // gtk (tilix 1.9)
    std::string_view{"XTerm"},            // ran (xterm 379)
    std::string_view{"URxvt"},            // entry (rxvt-unicode 9.30)
    std::string_view{"Alacritty"},        // id (Alacritty's default class)
    std::string_view{"kitty"},            // id (kitty's default class)
    std::string_view{"org.wezfurlong.wezterm"},  // id (WezTerm)
    std::string_view{"com.mitchellh.ghostty"},   // id (Ghostty)
    std::string_view{"dev.warp.Warp"},           // id (Warp)
    std::string_view{"Hyper"},                   // electron (Zeit's terminal)
};

}  // namespace hallmere::window_text
