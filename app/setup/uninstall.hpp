// Taking every AI tool's set-up out when the app itself is uninstalled: the same undo as the
// settings' Remove, for each of the four tools, then the tool keys left in the keychain, the
// helper file and the helper copies in the data folder. The person's own entries stay byte for
// byte; their settings, recordings and the set-up record (its install id and left-out projects)
// stay for a later install.
#pragma once

#include <string>
#include <vector>

#include "app/process/run.hpp"
#include "app/setup/env.hpp"
#include "app/setup/keys.hpp"

namespace hallmere::setup {

// What an uninstall took out, one sentence each, and what it could not.
struct Uninstalled {
  std::vector<std::string> done;
  std::vector<std::string> problems;
};

// Takes LOCK for its whole run. The helper copies are deleted only when everything else came
// out, so that nothing left in a tool's files names a program that is gone, and running it again
// repeats only what is left. Blocks while the tools' programs run.
Uninstalled uninstall(const Env& env, process::Runner& runner, Keychain& keys = desktop_keychain());

}  // namespace hallmere::setup
