// qv-window: tells which application is in front, whether other programs' windows may be read,
// and reads the text of one application's window within fixed limits. Each run answers one
// question on standard output and exits: 0, or 2 for a command line it does not know and for
// "read" without a usable "--pid".
#include <unistd.h>

#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>

#include "common/json.hpp"
#include "common/posix.hpp"
#include "common/window_text.hpp"
#include "main/qv-window/access.hpp"
#include "main/qv-window/accessible.hpp"
#include "main/qv-window/command_line.hpp"
#include "main/qv-window/front.hpp"
#include "main/qv-window/x11.hpp"

namespace qv_window {
namespace {

namespace json = common::json;
namespace wt = common::window_text;

constexpr int kUsageStatus = 2;

// The whole answer in one write, so that a reader never sees half of it.
void print(const std::string& line) { common::posix::write_all(STDOUT_FILENO, line); }

void print_json(const json::Value& value) { print(json::dump(value, {.escape_slash = true}) + "\n"); }

int read(const Command& command) {
  if (!command.pid) {
    print_json(json::encode(wt::ReadFailure{wt::ReadError::failed}));
    return kUsageStatus;
  }
  auto display = x11::Display::open();
  auto answer = accessible::read(*command.pid, command.caps, display.get());
  print_json(answer ? json::encode(*answer) : json::encode(wt::ReadFailure{answer.error()}));
  return 0;
}

}  // namespace
}  // namespace qv_window

int main(int argc, char** argv) {
  using namespace qv_window;
  const std::vector<std::string_view> args(argv + 1, argv + argc);
  const auto command = parse(args);
  if (!command) {
    fmt::print(stderr, "{}\n", kUsage);
    return kUsageStatus;
  }
  switch (command->mode) {
    case Mode::front: {
      auto display = x11::Display::open();
      auto app = front(display.get());
      print_json(app ? json::encode(*app) : json::Value::object());
      return 0;
    }
    case Mode::trusted:
      print(access::trusted() ? "granted\n" : "denied\n");
      return 0;
    case Mode::request:
      print(access::request() ? "granted\n" : "denied\n");
      return 0;
    case Mode::read:
      return read(*command);
  }
  return kUsageStatus;
}
