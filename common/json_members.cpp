#include "common/json_members.hpp"

#include <cctype>

#include "common/text.hpp"

namespace common::json {

namespace {

constexpr int kDeepest = 512;  // nesting beyond this is refused rather than recursed into
constexpr std::string_view kStartsWithMark = "the text starts with a byte order mark";

// Walks JSON text once without building it, copying out only the kept members (with the
// containers around them); the copy is parsed afterwards. A fault stops the walk: the caller
// then asks the full parser for its description of it.
class Skim {
 public:
  Skim(std::string_view text, const KeepMember& keep) : text_(text), keep_(keep) {}

  bool run(std::string& out) {
    out_ = &out;
    if (!value(true, 0)) return false;
    blank();
    return at_ == text_.size();
  }

 private:
  void blank() {
    while (at_ < text_.size() && (text_[at_] == ' ' || text_[at_] == '\t' || text_[at_] == '\n' || text_[at_] == '\r'))
      ++at_;
  }

  bool take(char c) {
    blank();
    if (at_ >= text_.size() || text_[at_] != c) return false;
    ++at_;
    return true;
  }

  void put(std::string_view s, bool emit) {
    if (emit) out_->append(s);
  }

  bool value(bool emit, int depth) {
    blank();
    if (at_ >= text_.size() || depth > kDeepest) return false;
    char c = text_[at_];
    if (c == '{') return object(emit, depth);
    if (c == '[') return array(emit, depth);
    std::size_t from = at_;
    bool ok = c == '"' ? string() : c == '-' || (c >= '0' && c <= '9') ? number() : literal();
    if (ok) put(text_.substr(from, at_ - from), emit);
    return ok;
  }

  bool object(bool emit, int depth) {
    ++at_;
    put("{", emit);
    bool first = true;
    if (take('}')) return put("}", emit), true;
    do {
      blank();
      std::size_t from = at_;
      if (at_ >= text_.size() || text_[at_] != '"' || !string()) return false;
      std::string_view raw = text_.substr(from, at_ - from);
      if (!take(':')) return false;
      bool kept = false;
      if (emit) {
        path_.push_back(key_of(raw));
        kept = keep_(path_);
        if (kept) {
          put(first ? "" : ",", true);
          put(raw, true);
          put(":", true);
          first = false;
        }
      }
      bool ok = value(kept, depth + 1);
      if (emit) path_.pop_back();
      if (!ok) return false;
    } while (take(','));
    if (!take('}')) return false;
    put("}", emit);
    return true;
  }

  bool array(bool emit, int depth) {
    ++at_;
    put("[", emit);
    if (take(']')) return put("]", emit), true;
    bool first = true;
    do {
      put(first ? "" : ",", emit);
      first = false;
      if (!value(emit, depth + 1)) return false;
    } while (take(','));
    if (!take(']')) return false;
    put("]", emit);
    return true;
  }

  // A key as text: escapes are rare in keys, and the full parser reads those.
  static std::string key_of(std::string_view raw) {
    std::string_view inside = raw.substr(1, raw.size() - 2);
    if (inside.find('\\') == std::string_view::npos) return std::string(inside);
    auto decoded = parse(raw);
    return decoded && decoded->is_string() ? decoded->get<std::string>() : std::string(inside);
  }

  bool string() {
    ++at_;
    while (at_ < text_.size()) {
      auto c = static_cast<unsigned char>(text_[at_++]);
      if (c == '"') return true;
      if (c < 0x20) return false;
      if (c != '\\') continue;
      if (at_ >= text_.size()) return false;
      char e = text_[at_++];
      if (e == 'u') {
        for (int i = 0; i < 4; ++i, ++at_) {
          if (at_ >= text_.size() || !std::isxdigit(static_cast<unsigned char>(text_[at_]))) return false;
        }
      } else if (std::string_view("\"\\/bfnrt").find(e) == std::string_view::npos) {
        return false;
      }
    }
    return false;
  }

  bool digits() {
    std::size_t from = at_;
    while (at_ < text_.size() && text_[at_] >= '0' && text_[at_] <= '9') ++at_;
    return at_ > from;
  }

  bool number() {
    if (text_[at_] == '-') ++at_;
    if (at_ < text_.size() && text_[at_] == '0') ++at_;
    else if (!digits()) return false;
    if (at_ < text_.size() && text_[at_] == '.' && (++at_, !digits())) return false;
    if (at_ < text_.size() && (text_[at_] == 'e' || text_[at_] == 'E')) {
      ++at_;
      if (at_ < text_.size() && (text_[at_] == '+' || text_[at_] == '-')) ++at_;
      if (!digits()) return false;
    }
    return true;
  }

  bool literal() {
    for (std::string_view word : {"true", "false", "null"}) {
      if (text_.substr(at_, word.size()) == word) {
        at_ += word.size();
        return true;
      }
    }
    return false;
  }

  std::string_view text_;
  const KeepMember& keep_;
  std::size_t at_ = 0;
  std::string* out_ = nullptr;
  std::vector<std::string> path_;
};

}  // namespace

std::expected<Value, std::string> parse_members(std::string_view text, const KeepMember& keep) {
  // The full reader passes over a byte order mark; a JSON text never has one, and a peer that
  // reads the text as it is would refuse it.
  if (text.starts_with(common::text::kByteOrderMark)) return std::unexpected(std::string(kStartsWithMark));
  std::string kept;
  if (!Skim(text, keep).run(kept)) {
    auto whole = parse(text);  // for its description of the fault
    if (!whole) return whole;
    return std::unexpected(std::string("the text is nested too deeply"));
  }
  return parse(kept);
}

}  // namespace common::json
