/*
 * Walks a JSON object one character at a time through a small state machine that keeps its place
 * between pieces, so a piece may end anywhere, even inside an escape. Names are compared at the
 * top level only; nested values are passed over by counting brackets outside strings. The bridge
 * feeds it a line over the limit, then asks request_id and, if that gives nothing, no_request.
 */
#include "helper/src/id_scan.hpp"

namespace helper::mcp {

namespace {

constexpr std::size_t kLongestId = 1024;  // a longer id is not one to answer by
constexpr std::size_t kLongestKey = 8;    // only "id" and "method" matter

bool blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

}  // namespace

void IdScan::feed(std::string_view piece) {
  for (char c : piece) {
    if (at_ == At::done || at_ == At::lost) return;
    byte(c);
  }
}

void IdScan::byte(char c) {
  switch (at_) {
    case At::start:
      if (blank(c)) return;
      at_ = c == '{' ? At::key : At::lost;
      return;
    case At::key:
      if (in_string_) {
        if (escaped_) escaped_ = false;
        else if (c == '\\') escaped_ = true;
        else if (c == '"') in_string_ = false, at_ = At::colon;
        // One character past the limit is let in, so a longer name stops at 9 and can't match; the
        // closing quote has already moved at_ on and stays out.
        if (at_ == At::key && key_.size() <= kLongestKey) key_ += c;
        return;
      }
      if (blank(c)) return;
      if (c == '"') {
        in_string_ = true;
        key_.clear();
      } else {
        at_ = c == '}' && key_.empty() ? At::done : At::lost;
      }
      return;
    case At::colon:
      if (blank(c)) return;
      if (c != ':') {
        at_ = At::lost;
        return;
      }
      at_ = At::value;
      begun_ = false;
      reading_id_ = key_ == "id";
      has_method_ = has_method_ || key_ == "method";
      if (reading_id_) id_.clear();
      return;
    case At::value:
      if (!begun_) {
        if (blank(c)) return;
        begun_ = true;
        scalar_ = c != '"' && c != '{' && c != '[';
      } else if (scalar_ && (c == ',' || c == '}' || blank(c))) {
        ended_value();
        // The character that ends a number isn't part of it: in {"id":7,"method":"x"} the comma
        // leaves id_ as 7, then passes through At::after to the next key.
        if (!blank(c)) byte(c);
        return;
      }
      // Stops at 1025 characters, which is how request_id recognises an id that is too long.
      if (reading_id_ && id_.size() <= kLongestId) id_ += c;
      if (scalar_) return;
      if (in_string_) {
        if (escaped_) escaped_ = false;
        else if (c == '\\') escaped_ = true;
        else if (c == '"' && (in_string_ = false, depth_ == 0)) ended_value();
      } else if (c == '"') {
        in_string_ = true;
      } else if (c == '{' || c == '[') {
        ++depth_;
      } else if ((c == '}' || c == ']') && --depth_ == 0) {
        ended_value();
      }
      return;
    case At::after:
      if (blank(c)) return;
      if (c == ',') at_ = At::key, key_.clear();
      else at_ = c == '}' ? At::done : At::lost;
      return;
    case At::done:
    case At::lost:
      return;
  }
}

void IdScan::ended_value() {
  if (reading_id_) has_id_ = true;
  reading_id_ = false;
  at_ = At::after;
}

std::optional<common::json::Value> IdScan::request_id() const {
  if (!has_id_ || !has_method_ || id_.size() > kLongestId) return std::nullopt;
  auto id = common::json::parse(id_);
  if (!id || !(id->is_string() || id->is_number() || id->is_null())) return std::nullopt;
  return std::move(*id);
}

// Text cut short gives false, since the absent member could still have followed.
bool IdScan::no_request() const { return at_ == At::done && !(has_id_ && has_method_); }

}  // namespace helper::mcp
