// Strict JSON records, shared by all four programs.
//
// Values are nlohmann's ordered_json (member order is kept). Text is parsed by our own
// handler so that a key given twice is refused instead of silently keeping the last one,
// and records are read through field tables so that a missing key, a value of the wrong
// type and an out-of-range integer are all refused with a readable reason.
//
// A record is a plain struct with a field table:
//
//   struct Chunk {
//     std::string recording_id;
//     std::uint32_t index = 0;
//     std::optional<std::string> note;          // may be missing or null; written as null
//     static constexpr std::string_view json_name = "Chunk";   // optional, for messages
//     static constexpr auto fields() {
//       return std::tuple{json::field("recordingId", &Chunk::recording_id),
//                         json::field("index", &Chunk::index),
//                         json::field("note", &Chunk::note)};
//     }
//   };
//
//   auto chunk = json::read<Chunk>(text);          // std::expected<Chunk, std::string>
//   std::string out = json::write(*chunk, {.indent = 2});
//
// Reading rules: unknown keys are skipped (Mode::strict refuses them); a required key that is
// missing is refused ("missing field `x`"); std::optional members may be missing or null;
// json::defaulted fields keep the struct's default when missing; a JSON array of the values
// in field order is accepted in place of an object. Writing puts every field in table order,
// null for an empty optional, and std::map keys in ascending byte order. Text that is not
// valid UTF-8 is written with U+FFFD in place of the bad bytes, so one odd file name never
// breaks a whole reply.
#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "common/time.hpp"

namespace common::json {

using Value = nlohmann::ordered_json;

// How a parse keeps numbers: as their values, or, for a file written back for its owner, as
// written. A number written back as its value may change its text (`1.50`, `1e3`) or, beyond
// 64 bits, its value; kept as written, such a number stays as the text it was read as (see
// written_number) and is written out as that same text.
enum class Numbers { values, as_written };

// Parses one JSON document. White space around the value is allowed; anything else after it
// is refused. Errors read "duplicate field `x`" or "<what went wrong> at line L column C".
std::expected<Value, std::string> parse(std::string_view text, Numbers numbers = Numbers::values);

// The text of a number a parse kept as written; nothing for any other value. Such a number is
// none of the JSON kinds to the rest of the code (is_number() is false): only its text is
// known for certain.
std::optional<std::string_view> written_number(const Value& value);

struct Style {
  int indent = -1;            // -1: compact; 2: two-space indentation as in our files
  bool escape_slash = false;  // write "/" as "\/" (the capture helper's event lines)
};

// Writes a value. Invalid UTF-8 inside strings is replaced by U+FFFD.
std::string dump(const Value& value, Style style = {});

// Describes a value the way error messages name it: null, boolean `true`, integer `-1`,
// floating point `1.5`, string "x", sequence, map.
std::string describe(const Value& value);

enum class Mode { lenient, strict };

// ---- field tables -------------------------------------------------------------------

enum class Presence { required, defaulted };

template <class R, class M>
struct Field {
  std::string_view key;
  M R::*member;
  Presence presence;
};

// A field that must be present (std::optional members may always be missing).
template <class R, class M>
constexpr Field<R, M> field(std::string_view key, M R::*member) {
  return {key, member, Presence::required};
}

// A field that keeps the struct's default value when missing.
template <class R, class M>
constexpr Field<R, M> defaulted(std::string_view key, M R::*member) {
  return {key, member, Presence::defaulted};
}

template <class T>
concept Record = requires { T::fields(); };

// Enumerations travel as words. An enum type E declares, in its own namespace:
//   constexpr auto enum_words(E) { return std::array{std::pair{E::a, std::string_view{"a"}}, ...}; }
template <class E>
concept Worded = std::is_enum_v<E> && requires(E e) { enum_words(e); };

template <Worded E>
constexpr std::string_view word(E value) {
  for (const auto& [e, w] : enum_words(E{})) {
    if (e == value) return w;
  }
  return {};
}

template <Worded E>
constexpr std::optional<E> from_word(std::string_view text) {
  for (const auto& [e, w] : enum_words(E{})) {
    if (w == text) return e;
  }
  return std::nullopt;
}

// ---- codecs -------------------------------------------------------------------------
// Codec<T>::read(value, out, mode) returns an error text or nothing; Codec<T>::write(v)
// returns the value. Specialise Codec for a type with its own JSON form.

template <class T, class Enable = void>
struct Codec;

namespace detail {

std::string type_error(const Value& value, std::string_view expected);
std::string one_of(const std::vector<std::string_view>& names);

template <class T>
constexpr std::string_view int_name() {
  if constexpr (std::is_signed_v<T>) {
    if constexpr (sizeof(T) == 1) return "i8";
    else if constexpr (sizeof(T) == 2) return "i16";
    else if constexpr (sizeof(T) == 4) return "i32";
    else return "i64";
  } else {
    if constexpr (sizeof(T) == 1) return "u8";
    else if constexpr (sizeof(T) == 2) return "u16";
    else if constexpr (sizeof(T) == 4) return "u32";
    else return "u64";
  }
}

template <class T>
struct is_optional : std::false_type {};
template <class T>
struct is_optional<std::optional<T>> : std::true_type {};

template <class R>
constexpr std::string_view record_name() {
  if constexpr (requires { R::json_name; }) return R::json_name;
  else return "record";
}

}  // namespace detail

template <>
struct Codec<bool> {
  static std::optional<std::string> read(const Value& v, bool& out, Mode) {
    if (!v.is_boolean()) return detail::type_error(v, "a boolean");
    out = v.get<bool>();
    return std::nullopt;
  }
  static Value write(bool v) { return v; }
};

template <>
struct Codec<std::string> {
  static std::optional<std::string> read(const Value& v, std::string& out, Mode) {
    if (!v.is_string()) return detail::type_error(v, "a string");
    out = v.get<std::string>();
    return std::nullopt;
  }
  static Value write(const std::string& v) { return v; }
};

template <class T>
struct Codec<T, std::enable_if_t<std::is_integral_v<T> && !std::is_same_v<T, bool>>> {
  static std::optional<std::string> read(const Value& v, T& out, Mode) {
    constexpr auto name = detail::int_name<T>();
    if (v.is_number_unsigned()) {
      auto n = v.get<std::uint64_t>();
      if (n > static_cast<std::uint64_t>(std::numeric_limits<T>::max()))
        return fmt::format("invalid value: integer `{}`, expected {}", n, name);
      out = static_cast<T>(n);
      return std::nullopt;
    }
    if (v.is_number_integer()) {
      auto n = v.get<std::int64_t>();
      if constexpr (std::is_unsigned_v<T>) {
        if (n < 0 || static_cast<std::uint64_t>(n) > std::numeric_limits<T>::max())
          return fmt::format("invalid value: integer `{}`, expected {}", n, name);
      } else {
        if (n < std::numeric_limits<T>::min() || n > std::numeric_limits<T>::max())
          return fmt::format("invalid value: integer `{}`, expected {}", n, name);
      }
      out = static_cast<T>(n);
      return std::nullopt;
    }
    return detail::type_error(v, name);
  }
  static Value write(T v) { return v; }
};

template <class T>
struct Codec<T, std::enable_if_t<std::is_floating_point_v<T>>> {
  static std::optional<std::string> read(const Value& v, T& out, Mode) {
    if (!v.is_number()) return detail::type_error(v, sizeof(T) == 4 ? "f32" : "f64");
    out = v.get<T>();
    return std::nullopt;
  }
  static Value write(T v) { return v; }
};

template <class T>
struct Codec<std::optional<T>> {
  static std::optional<std::string> read(const Value& v, std::optional<T>& out, Mode mode) {
    if (v.is_null()) {
      out.reset();
      return std::nullopt;
    }
    T inner{};
    if (auto err = Codec<T>::read(v, inner, mode)) return err;
    out = std::move(inner);
    return std::nullopt;
  }
  static Value write(const std::optional<T>& v) { return v ? Codec<T>::write(*v) : Value(nullptr); }
};

template <class T>
struct Codec<std::vector<T>> {
  static std::optional<std::string> read(const Value& v, std::vector<T>& out, Mode mode) {
    if (!v.is_array()) return detail::type_error(v, "a sequence");
    out.clear();
    out.reserve(v.size());
    for (const auto& item : v) {
      T inner{};
      if (auto err = Codec<T>::read(item, inner, mode)) return err;
      out.push_back(std::move(inner));
    }
    return std::nullopt;
  }
  static Value write(const std::vector<T>& v) {
    Value out = Value::array();
    for (const auto& item : v) out.push_back(Codec<T>::write(item));
    return out;
  }
};

// A fixed number of values (a point's two coordinates, say) travels as an array of exactly
// that many.
template <class T, std::size_t N>
struct Codec<std::array<T, N>> {
  static std::optional<std::string> read(const Value& v, std::array<T, N>& out, Mode mode) {
    if (!v.is_array()) return detail::type_error(v, fmt::format("a tuple of size {}", N));
    if (v.size() != N) return fmt::format("invalid length {}, expected a tuple of size {}", v.size(), N);
    for (std::size_t i = 0; i < N; ++i) {
      if (auto err = Codec<T>::read(v[i], out[i], mode)) return err;
    }
    return std::nullopt;
  }
  static Value write(const std::array<T, N>& v) {
    Value out = Value::array();
    for (const auto& item : v) out.push_back(Codec<T>::write(item));
    return out;
  }
};

// std::map orders std::string keys by unsigned bytes, which is the order we write maps in.
template <class T>
struct Codec<std::map<std::string, T>> {
  static std::optional<std::string> read(const Value& v, std::map<std::string, T>& out, Mode mode) {
    if (!v.is_object()) return detail::type_error(v, "a map");
    out.clear();
    for (const auto& [key, item] : v.items()) {
      T inner{};
      if (auto err = Codec<T>::read(item, inner, mode)) return err;
      out.emplace(key, std::move(inner));
    }
    return std::nullopt;
  }
  static Value write(const std::map<std::string, T>& v) {
    Value out = Value::object();
    for (const auto& [key, item] : v) out[key] = Codec<T>::write(item);
    return out;
  }
};

template <>
struct Codec<Value> {
  static std::optional<std::string> read(const Value& v, Value& out, Mode) {
    out = v;
    return std::nullopt;
  }
  static Value write(const Value& v) { return v; }
};

template <class E>
struct Codec<E, std::enable_if_t<Worded<E>>> {
  static std::optional<std::string> read(const Value& v, E& out, Mode) {
    if (!v.is_string()) return detail::type_error(v, "a word");
    auto text = v.get_ref<const std::string&>();
    if (auto e = from_word<E>(text)) {
      out = *e;
      return std::nullopt;
    }
    std::vector<std::string_view> names;
    for (const auto& [e, w] : enum_words(E{})) names.push_back(w);
    return fmt::format("unknown variant `{}`, expected {}", text, detail::one_of(names));
  }
  static Value write(E v) { return std::string(word(v)); }
};

// Times are RFC 3339 text in UTC ending in "Z".
template <>
struct Codec<time::Time> {
  static std::optional<std::string> read(const Value& v, time::Time& out, Mode) {
    if (!v.is_string()) return detail::type_error(v, "an RFC 3339 date-time");
    auto parsed = time::parse_rfc3339(v.get_ref<const std::string&>());
    if (!parsed) return parsed.error();
    out = *parsed;
    return std::nullopt;
  }
  static Value write(time::Time v) { return time::rfc3339(v); }
};

namespace detail {

// Calls fn(field, index) for every field of a table, in order.
template <class Table, class Fn>
constexpr void for_each_field(const Table& table, Fn&& fn) {
  [&]<std::size_t... I>(std::index_sequence<I...>) {
    (fn(std::get<I>(table), I), ...);
  }(std::make_index_sequence<std::tuple_size_v<Table>>{});
}

}  // namespace detail

template <Record R>
struct Codec<R> {
  static std::optional<std::string> read(const Value& v, R& out, Mode mode) {
    if (v.is_array()) return read_array(v, out, mode);
    if (!v.is_object()) return detail::type_error(v, fmt::format("struct {}", detail::record_name<R>()));

    constexpr auto table = R::fields();
    std::array<bool, std::tuple_size_v<decltype(table)>> seen{};
    for (const auto& [key, item] : v.items()) {
      bool known = false;
      std::optional<std::string> err;
      detail::for_each_field(table, [&](const auto& f, std::size_t i) {
        if (known || f.key != key) return;
        known = true;
        seen[i] = true;
        err = Codec<member_type<decltype(f)>>::read(item, out.*(f.member), mode);
      });
      if (err) return err;
      if (!known && mode == Mode::strict)
        return fmt::format("unknown field `{}`, expected {}", key, detail::one_of(keys()));
    }
    std::optional<std::string> missing;
    detail::for_each_field(table, [&](const auto& f, std::size_t i) {
      if (!missing && !seen[i] && must_be_given(f)) missing = fmt::format("missing field `{}`", f.key);
    });
    return missing;
  }

  static Value write(const R& r) {
    Value out = Value::object();
    detail::for_each_field(R::fields(), [&](const auto& f, std::size_t) {
      out[std::string(f.key)] = Codec<member_type<decltype(f)>>::write(r.*(f.member));
    });
    return out;
  }

 private:
  template <class F>
  using member_type = std::remove_cvref_t<decltype(std::declval<R&>().*(std::declval<F>().member))>;

  template <class F>
  static constexpr bool must_be_given(const F& f) {
    return f.presence == Presence::required && !detail::is_optional<member_type<F>>::value;
  }

  static std::vector<std::string_view> keys() {
    std::vector<std::string_view> out;
    detail::for_each_field(R::fields(), [&](const auto& f, std::size_t) { out.push_back(f.key); });
    return out;
  }

  // The array form: the values in field order; missing trailing values that may be absent
  // take their defaults.
  static std::optional<std::string> read_array(const Value& v, R& out, Mode mode) {
    constexpr auto table = R::fields();
    constexpr std::size_t count = std::tuple_size_v<decltype(table)>;
    const auto length_error = fmt::format("invalid length {}, expected struct {} with {} elements", v.size(),
                                          detail::record_name<R>(), count);
    if (v.size() > count) return length_error;
    std::optional<std::string> err;
    detail::for_each_field(table, [&](const auto& f, std::size_t i) {
      if (err) return;
      if (i < v.size()) err = Codec<member_type<decltype(f)>>::read(v[i], out.*(f.member), mode);
      else if (must_be_given(f)) err = length_error;
    });
    return err;
  }
};

// ---- entry points -------------------------------------------------------------------

template <class T>
std::expected<T, std::string> decode(const Value& value, Mode mode = Mode::lenient) {
  T out{};
  if (auto err = Codec<T>::read(value, out, mode)) return std::unexpected(std::move(*err));
  return out;
}

template <class T>
Value encode(const T& value) {
  return Codec<T>::write(value);
}

// Parses and decodes in one step.
template <class T>
std::expected<T, std::string> read(std::string_view text, Mode mode = Mode::lenient) {
  auto value = parse(text);
  if (!value) return std::unexpected(std::move(value.error()));
  return decode<T>(*value, mode);
}

template <class T>
std::string write(const T& value, Style style = {}) {
  return dump(encode(value), style);
}

}  // namespace common::json
