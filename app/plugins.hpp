// The plugin commands the page may call ("plugin:<facility>|<command>"): window operations,
// events between the two pages, the folder picker and notifications. A fixed grant lists which
// of them the page may call, from the windows "main" and "pip" and only from the program's own
// pages. The program's own commands are not in the grant: every page of the program reaches
// them.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "app/bridge/wire.hpp"

namespace hallmere {
class App;
}

namespace hallmere::plugins {

inline constexpr std::string_view kPrefix = "plugin:";

// Whether the grant lets the page call this facility command.
bool granted(std::string_view command);
// Every facility command in the grant.
std::span<const std::string_view> granted_commands();

// Why a facility call may not run ("Command {} not allowed by ACL" or "Command {} not found"),
// or none when it may.
std::optional<std::string> refusal(std::string_view command, std::string_view window, bool own_page);

// Runs a granted facility command for the page of `window`. Main thread.
void run(App& app, std::string_view window, std::string_view command, const common::json::Value& args,
         const bridge::Resolver& resolve);

}  // namespace hallmere::plugins
