/*
 * Compares and builds paths purely as text; holds and extension work on the output of components,
 * so doubled or trailing slashes do not matter to them. The returned views point into the caller's
 * text and must not outlive it.
 */
#include "app/files/paths.hpp"

namespace hallmere::files {

std::vector<std::string_view> components(std::string_view path) {
  std::vector<std::string_view> out;
  std::size_t at = 0;
  // After a final "/" the position equals the size; that last round adds nothing and ends the
  // loop.
  while (at <= path.size()) {
    std::size_t end = path.find('/', at);
    if (end == std::string_view::npos) end = path.size();
    if (end > at) out.push_back(path.substr(at, end - at));
    at = end + 1;
  }
  return out;
}

bool holds(std::string_view root, std::string_view path) {
  // components drops the leading "/", so without this test "/a" and "a" would look alike.
  bool root_absolute = root.starts_with('/');
  if (root_absolute != path.starts_with('/')) return false;
  auto outer = components(root);
  auto inner = components(path);
  if (inner.size() < outer.size()) return false;
  for (std::size_t i = 0; i < outer.size(); ++i) {
    if (outer[i] != inner[i]) return false;
  }
  return true;
}

std::string join(std::string_view folder, std::string_view name) {
  std::string out(folder);
  if (out.empty() || out.back() != '/') out += '/';
  out += name;
  return out;
}

bool hidden_name(std::string_view name) {
  return name.starts_with('.') || (name.size() >= 2 && name.starts_with("~$"));
}

std::optional<std::string_view> extension(std::string_view path) {
  auto parts = components(path);
  if (parts.empty()) return std::nullopt;
  auto last = parts.back();
  auto dot = last.rfind('.');
  if (dot == std::string_view::npos) return std::nullopt;
  // ".jsonl" gives "jsonl", and "a." gives an empty text rather than none.
  return last.substr(dot + 1);
}

}  // namespace hallmere::files
