// Stands in for hallmere in an installed program's folders, for the restart test. Started as
// versions/1.4.0/hallmere it runs the real shell and, once started, asks for a restart as the
// page does; the program that starts in its place (versions/1.5.0/hallmere, through `current`)
// runs the shell too and quits through the tray's Quit. Each writes "<version> <process id>" as
// a line to the file QV_RESTART_MARK once its shell is up.
#include <unistd.h>

#include <cstdlib>
#include <fstream>

#include "app/app.hpp"
#include "app/shell/application.hpp"
#include "app/updates/updates.hpp"
#include "app/updates/install.hpp"

int main(int argc, char** argv) {
  using namespace hallmere;
  auto layout = updates::layout_of(updates::running_program());
  const char* mark = std::getenv("QV_RESTART_MARK");
  if (!layout || !mark) return 64;
  shell::Options options;
  options.pages = [](std::string_view) { return std::optional<assets::File>{}; };
  options.ready = [&](App& app, shell::GtkDesktop&) {
    std::ofstream(mark, std::ios::app) << layout->version << " " << ::getpid() << "\n";
    app.post([&app, version = layout->version] {
      if (version == "1.4.0") updates::update_restart(app);
      else updates::quit(app);
    });
  };
  return shell::run(argc, argv, options);
}
