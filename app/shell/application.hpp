// The program's GTK application: one instance per user session (a second launch hands its links
// to the running one over D-Bus and exits), the main loop, and start-up in the program's order.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "app/shell/gtk_desktop.hpp"

namespace hallmere {
class App;
}

namespace hallmere::shell {

struct Options {
  std::string app_id = "com.quillonhq.desktop";
  PageSource pages;                         // default: the page built into the program
  desktop::Opener* opener = nullptr;        // default: the user's browser
  desktop::Notifier* notifier = nullptr;    // default: desktop notifications
  // A further origin whose pages a window may open as an in-app popup, besides the connection
  // service's: the loopback service of a test, whose port is only known when it runs.
  std::optional<std::string> popup_origin;
  std::function<void(App&, GtkDesktop&)> ready;  // called once the setup sequence succeeded
};

// Runs the program until it quits; returns the exit status.
int run(int argc, char** argv, Options options = {});

// The running application, for tests that drive the loop: asks the loop to end.
void quit();

// Asks the loop to end as quit does; once the program has closed its windows, `program` starts
// in this process's place. When it cannot start, the program ends with status 1 and says why.
void restart_into(std::filesystem::path program);

}  // namespace hallmere::shell
