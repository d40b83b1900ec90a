// Cursor's name for a project folder, and the full lower-casing it is built on. Both follow
// Unicode (through ICU), so the answer never depends on the user's language.
#pragma once

#include <string>
#include <string_view>

namespace hallmere::files {

// Cursor's name for a project folder, the name of the folder it keeps that project's sessions
// in: the path text lower-cased (fully: one character may become several), every run of
// characters that are neither alphabetic nor numeric turned into one "-", and "-" trimmed from
// both ends. "/Users/Ann/Dev/Café_app/" gives "users-ann-dev-café-app". Bytes that are not UTF-8
// count as one separator each. Any thread.
std::string cursor_slug(std::string_view folder);

// The text fully lower-cased in the root locale; bytes that are not UTF-8 become U+FFFD. Any
// thread.
std::string lower_case(std::string_view text);

}  // namespace hallmere::files
