#include "common/json.hpp"

#include <cstdint>
#include <unordered_set>

namespace common::json {

namespace {

// Marks the binary values that hold a number's text: a parse of JSON text makes no other
// binary values.
constexpr std::uint8_t kWrittenNumber = 'n';

// Builds a Value from nlohmann's parser events, refusing a key given twice in one object.
class StrictBuilder {
 public:
  using number_integer_t = Value::number_integer_t;
  using number_unsigned_t = Value::number_unsigned_t;
  using number_float_t = Value::number_float_t;
  using string_t = Value::string_t;
  using binary_t = Value::binary_t;

  StrictBuilder(Value& root, Numbers numbers) : root_(root), numbers_(numbers) {}

  bool null() { return put(nullptr); }
  bool boolean(bool v) { return put(v); }
  bool number_integer(number_integer_t v) { return put(v); }
  bool number_unsigned(number_unsigned_t v) { return put(v); }
  bool number_float(number_float_t v, const string_t& text) {
    Value number(v);
    if (numbers_ == Numbers::as_written && number.dump() != text)
      return put(Value::binary(Value::binary_t::container_type(text.begin(), text.end()), kWrittenNumber));
    return put(std::move(number));
  }
  bool string(string_t& v) { return put(std::move(v)); }
  bool binary(binary_t&) { return false; }

  bool start_object(std::size_t) { return open(Value::object()); }
  bool end_object() { return close(); }
  bool start_array(std::size_t) { return open(Value::array()); }
  bool end_array() { return close(); }

  bool key(string_t& k) {
    auto& keys = stack_.back().keys;
    if (!keys.insert(k).second) {
      error_ = fmt::format("duplicate field `{}`", k);
      return false;
    }
    pending_key_ = std::move(k);
    return true;
  }

  bool parse_error(std::size_t byte, const std::string& last_token, const nlohmann::detail::exception& ex) {
    error_byte_ = byte;
    // nlohmann's text reads "[json.exception.parse_error.101] parse error at line 1, column 5: what;
    // last read: '<token>'; expected ...". Keep the "what" without the token (it may be part of a
    // secret in the file) and put the place after it, as the rest of our messages do.
    std::string what = ex.what();
    if (auto colon = what.find(": "); colon != std::string::npos) what = what.substr(colon + 2);
    if (auto token = what.find("; last read: '" + last_token + "'"); token != std::string::npos)
      what.erase(token, 15 + last_token.size());
    if (what.find("; expected end of input") != std::string::npos) what = "trailing characters";
    error_ = what;
    return false;
  }

  const std::string& error() const { return error_; }
  std::optional<std::size_t> error_byte() const { return error_byte_; }

 private:
  struct Open {
    Value* value;
    std::unordered_set<std::string> keys;
  };

  // Places a finished value into the open container (or as the root) and returns where it landed.
  Value* place(Value v) {
    if (stack_.empty()) {
      root_ = std::move(v);
      return &root_;
    }
    Value& parent = *stack_.back().value;
    if (parent.is_array()) {
      parent.push_back(std::move(v));
      return &parent.back();
    }
    auto& slot = parent[pending_key_];
    slot = std::move(v);
    return &slot;
  }

  template <class T>
  bool put(T&& v) {
    place(Value(std::forward<T>(v)));
    return true;
  }

  bool open(Value container) {
    stack_.push_back({place(std::move(container)), {}});
    return true;
  }

  bool close() {
    stack_.pop_back();
    return true;
  }

  Value& root_;
  Numbers numbers_;
  std::vector<Open> stack_;
  std::string pending_key_;
  std::string error_;
  std::optional<std::size_t> error_byte_;
};

bool holds_written_number(const Value& value) {
  if (written_number(value)) return true;
  if (!value.is_structured()) return false;
  for (const auto& item : value) {
    if (holds_written_number(item)) return true;
  }
  return false;
}

// Writes as nlohmann's dump does, numbers kept as written taking their text: one member or
// element per line, indented by `indent` a level, or all on one line when `indent` is -1.
void dump_into(std::string& out, const Value& value, int indent, int depth) {
  if (auto text = written_number(value)) {
    out += *text;
    return;
  }
  if (!value.is_structured() || value.empty()) {
    out += value.dump(-1, ' ', false, Value::error_handler_t::replace);
    return;
  }
  const bool object = value.is_object();
  const std::string line = indent < 0 ? "" : "\n" + std::string(static_cast<std::size_t>((depth + 1) * indent), ' ');
  out += object ? '{' : '[';
  for (auto it = value.begin(); it != value.end(); ++it) {
    if (it != value.begin()) out += ',';
    out += line;
    if (object) {
      out += Value(it.key()).dump(-1, ' ', false, Value::error_handler_t::replace);
      out += indent < 0 ? ":" : ": ";
    }
    dump_into(out, *it, indent, depth + 1);
  }
  if (indent >= 0) out += "\n" + std::string(static_cast<std::size_t>(depth * indent), ' ');
  out += object ? '}' : ']';
}

}  // namespace

std::optional<std::string_view> written_number(const Value& value) {
  if (!value.is_binary()) return std::nullopt;
  const auto& bytes = value.get_binary();
  if (!bytes.has_subtype() || bytes.subtype() != kWrittenNumber) return std::nullopt;
  return std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

std::expected<Value, std::string> parse(std::string_view text, Numbers numbers) {
  Value root;
  StrictBuilder builder(root, numbers);
  bool ok = Value::sax_parse(text.begin(), text.end(), &builder, nlohmann::json::input_format_t::json, true);
  if (ok) return root;
  if (auto byte = builder.error_byte()) {
    // Report the place as line and column of the byte where reading stopped.
    std::size_t line = 1, column = 0;
    for (std::size_t i = 0; i < *byte && i < text.size(); ++i) {
      if (text[i] == '\n') {
        ++line;
        column = 0;
      } else {
        ++column;
      }
    }
    return std::unexpected(fmt::format("{} at line {} column {}", builder.error(), line, column));
  }
  return std::unexpected(builder.error());
}

std::string dump(const Value& value, Style style) {
  std::string out;
  if (holds_written_number(value)) dump_into(out, value, style.indent, 0);
  else out = value.dump(style.indent, ' ', false, Value::error_handler_t::replace);
  if (!style.escape_slash) return out;
  // "/" only ever appears inside strings in JSON text, so a plain replacement is exact.
  std::string escaped;
  escaped.reserve(out.size() + 8);
  for (char c : out) {
    if (c == '/') escaped += '\\';
    escaped += c;
  }
  return escaped;
}

std::string describe(const Value& v) {
  switch (v.type()) {
    case Value::value_t::null:
      return "null";
    case Value::value_t::boolean:
      return fmt::format("boolean `{}`", v.get<bool>());
    case Value::value_t::number_integer:
      return fmt::format("integer `{}`", v.get<std::int64_t>());
    case Value::value_t::number_unsigned:
      return fmt::format("integer `{}`", v.get<std::uint64_t>());
    case Value::value_t::number_float:
      return fmt::format("floating point `{}`", v.dump());
    case Value::value_t::string:
      return fmt::format("string {}", dump(v));
    case Value::value_t::array:
      return "sequence";
    case Value::value_t::object:
      return "map";
    default:
      return "value";
  }
}

namespace detail {

std::string type_error(const Value& value, std::string_view expected) {
  return fmt::format("invalid type: {}, expected {}", describe(value), expected);
}

std::string one_of(const std::vector<std::string_view>& names) {
  if (names.empty()) return "nothing";
  if (names.size() == 1) return fmt::format("`{}`", names[0]);
  std::string out = "one of ";
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (i) out += ", ";
    out += fmt::format("`{}`", names[i]);
  }
  return out;
}

}  // namespace detail

}  // namespace common::json
