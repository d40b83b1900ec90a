/*
 * Checks a read request and turns it into the Prepared values a run uses. The checks go in order,
 * text, instructions, then schema, and the first that fails decides the message. Nothing is copied
 * into the result until all three have passed and the schema has been written out as text.
 */
#include "app/reader/request.hpp"

#include <algorithm>
#include <exception>

#include <fmt/format.h>

#include "common/text.hpp"

namespace hallmere::reader {

namespace {

constexpr std::string_view kNoText = "there is no text to read";
constexpr std::string_view kNoInstructions = "there are no instructions to read by";
constexpr std::string_view kSchemaNotObject = "the schema is not a JSON object";
constexpr std::string_view kCantWriteSchema = "could not write the schema: {}";

constexpr std::uint64_t kDefaultSeconds = 600;
constexpr std::uint64_t kMostSeconds = 3600;

bool blank(std::string_view text) { return common::text::trim(text).empty(); }

}  // namespace

Result<Prepared> prepare(const ReadRequest& request) {
  if (blank(request.text)) return fail(ErrorKind::failed, std::string(kNoText));
  if (blank(request.instructions)) return fail(ErrorKind::failed, std::string(kNoInstructions));
  if (!request.schema.is_object()) return fail(ErrorKind::failed, std::string(kSchemaNotObject));
  Prepared prepared;
  try {
    // An exception while writing the schema becomes a failed result, like a refused field.
    prepared.schema = common::json::dump(request.schema);
  } catch (const std::exception& failure) {
    return fail(ErrorKind::failed, fmt::format(fmt::runtime(kCantWriteSchema), failure.what()));
  }
  prepared.text = request.text;
  prepared.instructions = request.instructions;
  // No value gives 600 seconds; 0 becomes 1, and 5000 becomes 3600, so the limit is never zero.
  auto seconds = std::clamp<std::uint64_t>(request.timeout_secs.value_or(kDefaultSeconds), 1, kMostSeconds);
  prepared.limit = std::chrono::seconds(seconds);
  return prepared;
}

}  // namespace hallmere::reader
