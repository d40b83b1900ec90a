#include "helper/src/events.hpp"

#include "common/text.hpp"

namespace helper::mcp {

EventReader::State EventReader::feed(std::string_view bytes) {
  while (state_ == State::reading && !bytes.empty()) {
    auto end = bytes.find('\n');
    if (end == std::string_view::npos) {
      partial_.append(bytes);
      break;
    }
    partial_.append(bytes.substr(0, end + 1));
    bytes.remove_prefix(end + 1);
    std::string text = std::move(partial_);
    partial_.clear();
    line(text);
  }
  return state_;
}

EventReader::State EventReader::finish() {
  if (state_ != State::reading) return state_;
  if (!partial_.empty()) {
    std::string text = std::move(partial_);
    partial_.clear();
    line(text);
  }
  if (state_ == State::reading) dispatch();
  return state_;
}

void EventReader::line(std::string_view text) {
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
    if (!data_.empty()) data_ += '\n';
    data_ += value;
  }
}

void EventReader::dispatch() {
  if (!data_.empty() && (event_.empty() || event_ == "message")) {
    if (!on_message_(std::move(data_))) state_ = State::stopped;
  }
  data_.clear();
  event_.clear();
}

}  // namespace helper::mcp
