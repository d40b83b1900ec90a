#include "app/setup/shared.hpp"

#include <exception>

#include <fmt/format.h>

#include "app/hooks/edit.hpp"

namespace hallmere::setup {

namespace {
constexpr std::string_view kCantShow = "(couldn’t show this: {})";
}  // namespace

std::optional<std::string> both(std::optional<std::string> first, std::optional<std::string> second) {
  if (!first) return second;
  if (!second) return first;
  return fmt::format("{} {}", *first, *second);
}

std::optional<std::string> failure(const std::expected<void, std::string>& step) {
  if (step) return std::nullopt;
  return step.error();
}

std::optional<std::string> joined(const std::vector<std::string>& messages) {
  if (messages.empty()) return std::nullopt;
  std::string out = messages.front();
  for (std::size_t i = 1; i < messages.size(); ++i) out += " " + messages[i];
  return out;
}

std::optional<std::string> delete_file(const std::filesystem::path& file) {
  auto removed = hooks::remove_if_there(file);
  if (!removed) return removed.error();
  return std::nullopt;
}

std::string pretty_text(const common::json::Value& value) {
  try {
    return common::json::dump(value, {.indent = 2});
  } catch (const std::exception& failure) {
    return fmt::format(fmt::runtime(kCantShow), failure.what());
  }
}

bool is_folder(const std::filesystem::path& path) {
  std::error_code unreadable;
  return std::filesystem::is_directory(path, unreadable);
}

}  // namespace hallmere::setup
