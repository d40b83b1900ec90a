// Lists the commands the program answers, for the page's check that it calls no command this
// side lacks and that this side registers none the page never calls:
// {"commands": [registered names], "granted": [facility commands the page may call]}.
//
//   bridge_commands [output file]      (standard output when no file is named)
#include <string>

#include "app/bridge/bridge.hpp"
#include "app/plugins.hpp"
#include "app/pool.hpp"
#include "app/run.hpp"
#include "common/json.hpp"
#include "tests/native/bridge/output.hpp"

int main(int argc, char** argv) {
  namespace json = ::common::json;
  hallmere::pool::Pool pool(1);
  hallmere::bridge::Dispatcher commands(pool);
  hallmere::run::register_commands(commands);
  json::Value out = json::Value::object();
  out["commands"] = json::Value::array();
  for (const auto& name : commands.names()) out["commands"].push_back(name);
  out["granted"] = json::Value::array();
  for (auto name : hallmere::plugins::granted_commands()) out["granted"].push_back(std::string(name));
  std::string text = json::dump(out) + "\n";
  return bridge_listing::write_output(argc, argv, text);
}
