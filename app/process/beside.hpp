// The helper programs that ship beside this one, and where they lie.
#pragma once

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace hallmere::process {

// The folder of the programs this one ships with (web-extensions/ too): the folder of this
// program's executable, as a release and a build's bin/ folder lay them out, unless a program
// that runs the app inside itself (a test, a benchmark) named the build's folder with
// use_programs_folder. The error is the system's text. Any thread.
std::expected<std::filesystem::path, std::string> programs_folder();

// Makes programs_folder() answer `folder` from now on. Any thread.
void use_programs_folder(std::filesystem::path folder);

// A helper program that ships beside this one: the value of the environment variable
// `variable` when it is set (used as it is: tests and development point it elsewhere), else
// `name` in programs_folder(), else the bare `name`, found along PATH.
std::string beside_self(const char* variable, std::string_view name);

// Why the helper program `program` (named by beside_self) cannot be started: "<what> isn’t in
// this install (<program>): <the system's text>", or nothing when it is a file this program may
// run (a bare name is looked up along PATH when it starts, so it is not checked here). A helper
// that is not there is a fault of the install, never a permission the user could grant.
std::optional<std::string> not_installed(std::string_view what, const std::string& program);

}  // namespace hallmere::process
