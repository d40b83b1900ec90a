/*
 * Turns capture events into JSON lines and back, using a type's position in the Event variant to
 * tie its name to its record. Writing takes the name from the variant's index and the data from
 * the record it holds; event_line joins such a pair into one line. Reading goes the other way:
 * parse_line checks the outer object, then decode_as finds the name's position and decodes the
 * data as the type there.
 */
#include "common/capture_events.hpp"

#include <array>
#include <string>

#include <fmt/format.h>

namespace common::capture {

namespace {

// The event names, in the order of the Event alternatives.
constexpr std::array<std::string_view, std::variant_size_v<Event>> kEventNames{"chunk", "frame", "level", "failed",
                                                                               "warning"};

// A level is measured as a 32-bit float; written through its shortest decimal form, 0.05 stays
// 0.05 instead of becoming 0.05000000074505806.
json::Value level_number(float value) { return std::stod(fmt::format("{}", value)); }

template <std::size_t I = 0>
std::optional<Event> decode_as(std::string_view name, const json::Value& data) {
  if constexpr (I == std::variant_size_v<Event>) {
    return std::nullopt;
  } else {
    // Positions are tried in turn from 0: "level" misses at 0 and 1 and is decoded as Level at 2.
    // An unknown name reaches 5, the variant's size, and gives nothing.
    if (name != kEventNames[I]) return decode_as<I + 1>(name, data);
    auto decoded = json::decode<std::variant_alternative_t<I, Event>>(data);
    if (!decoded) return std::nullopt;
    return Event{std::in_place_index<I>, std::move(*decoded)};
  }
}

}  // namespace

std::string_view event_name(const Event& event) { return kEventNames[event.index()]; }

json::Value event_data(const Event& event) {
  return std::visit(
      [](const auto& content) -> json::Value {
        using T = std::decay_t<decltype(content)>;
        if constexpr (std::is_same_v<T, Level>) {
          json::Value out = json::Value::object();
          out["mic"] = level_number(content.mic);
          out["system"] = level_number(content.system);
          return out;
        } else {
          return json::encode(content);
        }
      },
      event);
}

json::Value to_json(const Event& event) {
  json::Value out = json::Value::object();
  out["event"] = std::string(event_name(event));
  out["data"] = event_data(event);
  return out;
}

std::string event_line(std::string_view name, const json::Value& data) {
  json::Value line = json::Value::object();
  line["event"] = std::string(name);
  line["data"] = data;
  return json::dump(line, {.escape_slash = true}) + "\n";
}

std::optional<Event> parse_line(std::string_view line) {
  auto value = json::parse(line);
  if (!value || !value->is_object()) return std::nullopt;
  auto name = value->find("event");
  auto data = value->find("data");
  // The string check must come before get_ref, which reads the name in place without converting
  // it.
  if (name == value->end() || data == value->end() || !name->is_string()) return std::nullopt;
  return decode_as(name->get_ref<const std::string&>(), *data);
}

}  // namespace common::capture
