// Prints the values the page keeps a copy of, so the page's tests see when the two differ:
// {"<name>": value, ...}.
//
//   bridge_constants [output file]      (standard output when no file is named)
#include <string>

#include "app/files/sessions.hpp"
#include "common/json.hpp"
#include "tests/native/bridge/output.hpp"

int main(int argc, char** argv) {
  namespace json = common::json;
  const json::Value constants{
      {"antigravityConversations", std::string(hallmere::files::kAntigravityConversations)},
  };
  return bridge_listing::write_output(argc, argv, json::dump(constants) + "\n");
}
