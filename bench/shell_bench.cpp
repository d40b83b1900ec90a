// Measures the shell: the time from the program's start to the main page's load event, and the
// memory (PSS) of the whole process tree (the program, its web and network processes) once both
// windows are built and loaded. Started by bench/shell.sh; prints one line of figures.
#include <gtk/gtk.h>
#include <unistd.h>
#include <webkit2/webkit2.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include "app/shell/application.hpp"

namespace {

using Clock = std::chrono::steady_clock;
const Clock::time_point started = Clock::now();
double main_loaded_ms = -1;
double windows_built_ms = -1;
int loaded = 0;

// The process and every process below it.
std::set<int> tree(int root) {
  std::set<int> found{root};
  bool grew = true;
  while (grew) {
    grew = false;
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
      int pid = std::atoi(entry.path().filename().c_str());
      if (pid <= 0 || found.contains(pid)) continue;
      std::ifstream stat(entry.path() / "stat");
      std::string line;
      std::getline(stat, line);
      auto close = line.rfind(')');
      if (close == std::string::npos) continue;
      std::istringstream rest(line.substr(close + 2));
      char state;
      int parent;
      rest >> state >> parent;
      if (found.contains(parent)) found.insert(pid), grew = true;
    }
  }
  return found;
}

long pss_kb(int pid) {
  std::ifstream rollup("/proc/" + std::to_string(pid) + "/smaps_rollup");
  std::string line;
  while (std::getline(rollup, line))
    if (line.starts_with("Pss:")) return std::atol(line.c_str() + 4);
  return 0;
}

void on_load(WebKitWebView* view, WebKitLoadEvent event, gpointer label) {
  if (event != WEBKIT_LOAD_FINISHED) return;
  if (std::string(static_cast<const char*>(label)) == "main" && main_loaded_ms < 0)
    main_loaded_ms = std::chrono::duration<double, std::milli>(Clock::now() - started).count();
  if (++loaded < 2) return;
  (void)view;
  // Let the pages settle (fonts, first paint) before the memory is read.
  g_timeout_add(3000, [](gpointer) -> gboolean {
    long total = 0;
    int processes = 0;
    for (int pid : tree(::getpid())) total += pss_kb(pid), ++processes;
    std::printf("first load %.0f ms (windows built at %.0f ms), PSS %.1f MB over %d processes (both windows)\n",
                main_loaded_ms, windows_built_ms, total / 1024.0, processes);
    std::fflush(stdout);
    hallmere::shell::quit();
    return G_SOURCE_REMOVE;
  }, nullptr);
}

}  // namespace

int main(int argc, char** argv) {
  hallmere::shell::Options options;
  options.app_id = "com.quillonhq.desktop.bench";
  options.ready = [](hallmere::App&, hallmere::shell::GtkDesktop& desktop) {
    windows_built_ms = std::chrono::duration<double, std::milli>(Clock::now() - started).count();
    for (const char* label : {"main", "pip"})
      g_signal_connect(desktop.view(label), "load-changed", G_CALLBACK(on_load), const_cast<char*>(label));
  };
  return hallmere::shell::run(argc, argv, options);
}
