/*
 * Cuts a byte stream into lines, gathers the event and data fields, and calls on_message_ at each
 * blank line that ends an event with data. feed may be given pieces cut anywhere, and finish
 * follows the last one. Once state_ leaves reading, both do nothing more.
 */
#include "helper/src/events.hpp"

#include <utility>

#include "common/text.hpp"

namespace helper::mcp {

EventReader::State EventReader::feed(std::string_view bytes) {
  while (state_ == State::reading && !bytes.empty()) {
    auto end = bytes.find('\n');
    if (end == std::string_view::npos) {
      partial_.append(bytes);
      break;
    }
    if (partial_.empty()) {
      line(bytes.substr(0, end + 1), false);
    } else {
      partial_.append(bytes.substr(0, end + 1));
      line(partial_.view(), true);
      partial_.clear();
    }
    bytes.remove_prefix(end + 1);
  }
  return state_;
}

EventReader::State EventReader::finish() {
  if (state_ != State::reading) return state_;
  if (!partial_.empty()) {
    line(partial_.view(), true);
    partial_.clear();
  }
  if (state_ == State::reading) dispatch();
  return state_;
}

void EventReader::line(std::string_view text, bool held) {
  // Checked on whole lines, because a piece may end in the middle of a character.
  if (!common::text::is_utf8(text)) {
    error_ = "stream did not contain valid UTF-8";
    state_ = State::broken;
    return;
  }
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.remove_suffix(1);
  if (text.empty()) return dispatch();
  if (text.front() == ':') return;  // a comment (the server's keep-alive)
  std::string_view field = text, value;
  if (auto colon = text.find(':'); colon != std::string_view::npos) {
    field = text.substr(0, colon);
    value = text.substr(colon + 1);
    if (value.starts_with(' ')) value.remove_prefix(1);
  }
  if (field == "event") {
    event_ = value;
  } else if (field == "data") {
    if (held && data_.empty()) {
      // The usual large event: one data line, whose buffer becomes the data.
      std::size_t from = static_cast<std::size_t>(value.data() - text.data());
      // For a held line "data: {}" from is 6 and count is 2. Both are worked out before keep moves
      // the bytes that text and value point into.
      std::size_t count = value.size();
      data_ = std::move(partial_);
      data_.keep(from, count);
    } else {
      if (!data_.empty()) data_.append("\n");
      data_.append(value);
    }
  }
}

void EventReader::dispatch() {
  if (!data_.empty() && (event_.empty() || event_ == "message")) {
    if (!on_message_(data_.view())) state_ = State::stopped;
  }
  // Cleared for dropped events too, so that their data never runs into the next event.
  data_.clear();
  event_.clear();
}

}  // namespace helper::mcp
