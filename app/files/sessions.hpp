// The AI coding tools' session transcripts: where each tool keeps them on this computer, and the
// listings of those that changed since a moment, for the page ("session_files",
// "codex_sessions"). Every listing already leaves out the sessions that may never be sent.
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

}  // namespace hallmere::files
