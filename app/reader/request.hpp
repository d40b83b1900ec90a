// What the page asks the reader to read, and the checks it passes before anything starts.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <tuple>

#include "app/reader/error.hpp"
#include "common/json.hpp"

namespace hallmere::reader {

struct ReadRequest {
  std::string text;          // written to the program's standard input
  std::string instructions;  // the program's system prompt, from a file
  common::json::Value schema;  // the JSON schema of the answer; must be an object
  std::optional<std::uint64_t> timeout_secs;

  static constexpr std::string_view json_name = "ReadRequest";
  static constexpr auto fields() {
    return std::tuple{common::json::field("text", &ReadRequest::text),
                      common::json::field("instructions", &ReadRequest::instructions),
                      common::json::field("schema", &ReadRequest::schema),
                      common::json::field("timeoutSecs", &ReadRequest::timeout_secs)};
  }
};

// A request that passed its checks. Text and instructions go on unchanged (not trimmed).
struct Prepared {
  std::string text;
  std::string instructions;
  std::string schema;  // compact JSON, keys in the order they arrived
  std::chrono::seconds limit{0};
};

// Refuses blank text or instructions and a schema that is not an object (kind failed); the
// time limit is 600 seconds unless given, held between 1 and 3600.
Result<Prepared> prepare(const ReadRequest& request);

}  // namespace hallmere::reader
