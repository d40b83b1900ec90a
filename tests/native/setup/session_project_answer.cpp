// Prints the page's answer of "session_project" for each folder named on the command line, one
// JSON line each, as the running program gives it: the set-up environment of this process
// (HOME), its setup.json and the command bridge. The helper's own hook tests compare these keys
// with the ones the helper asks the AI tool server for.
//
//   session_project_answer <folder>...
#include <cstdio>

#include "app/run.hpp"
#include "common/json.hpp"
#include "tests/native/setup/page_call.hpp"

int main(int argc, char** argv) {
  namespace json = common::json;
  using namespace hallmere;
  testing_support::FakeDesktop desktop;
  App app{desktop.ports()};
  run::manage_states(app);
  run::register_commands(app.commands());
  desktop.add("main");
  for (int i = 1; i < argc; ++i) {
    auto answer = set_up_testing::page_call(app, desktop, i, "session_project", {{"folder", argv[i]}});
    if (!answer.ok) {
      std::fprintf(stderr, "%s\n", json::dump(answer.value).c_str());
      return 1;
    }
    std::printf("%s\n", json::dump(answer.value).c_str());
  }
  return 0;
}
