/*
 * Pins the exact text in which recorder events and capture errors travel. parse_line turns a
 * recorder line into an event or nothing, and to_json writes that event for the page, so a good
 * line is followed all the way through. The chunk record is also what the spool stores, which ties
 * the page's message and the part file to one form. Results are compared as strings, so key order
 * and the way numbers are written count too.
 */
#include "app/audio/events.hpp"

#include <gtest/gtest.h>

#include "app/spool.hpp"
#include "tests/support/testing.hpp"

using namespace hallmere::audio;
namespace json = common::json;

// Unknown keys, any key order and spaces around the line are accepted; a missing field, a wrong
// type, a repeated key or a second value after the first drops the whole line.
TEST(CaptureEvents, RecorderLinesAreReadStrictlyButToleratePeerExtras) {
  const std::string big(200 * 1024, 'A');
  struct Case {
    std::string line;
    std::optional<std::string> as;  // the event written for the page, or none: dropped
  };
  // The output has a fixed form whatever the input looked like: keys are put in order, extras
  // vanish, and a level of 0 is written as 0.0. The index must fit 32 unsigned bits, so both -1
  // and 4294967296, one past the largest value, are dropped.
  const std::vector<Case> cases{
      {R"({"event":"chunk","data":{"index":0,"startMs":0,"endMs":30000,"mediaType":"audio\/aac","base64":"AA==","last":false}})",
       R"({"event":"chunk","data":{"index":0,"startMs":0,"endMs":30000,"mediaType":"audio/aac","base64":"AA==","last":false}})"},
      {R"({"data":{"base64":"","last":true,"endMs":5,"startMs":0,"mediaType":"audio/l16;rate=16000","index":3,"extra":1},"event":"chunk","more":[]})",
       R"({"event":"chunk","data":{"index":3,"startMs":0,"endMs":5,"mediaType":"audio/l16;rate=16000","base64":"","last":true}})"},
      {R"({"event":"chunk","data":{"index":0,"startMs":0,"endMs":1,"mediaType":"audio/aac","base64":")" + big + R"(","last":false}})",
       R"({"event":"chunk","data":{"index":0,"startMs":0,"endMs":1,"mediaType":"audio/aac","base64":")" + big + R"(","last":false}})"},
      {R"({"event":"frame","data":{"startMs":200,"base64":"AAA="}})", R"({"event":"frame","data":{"startMs":200,"base64":"AAA="}})"},
      {R"({"event":"level","data":{"mic":0.05,"system":0}})", R"({"event":"level","data":{"mic":0.05,"system":0.0}})"},
      {R"({"event":"failed","data":{"message":"No microphone found"}})", R"({"event":"failed","data":{"message":"No microphone found"}})"},
      {R"({"event":"warning","data":{"message":"Careful"}})", R"({"event":"warning","data":{"message":"Careful"}})"},
      {R"(  {"event":"level","data":{"mic":1,"system":2}}  )", R"({"event":"level","data":{"mic":1.0,"system":2.0}})"},
      {"", std::nullopt},
      {"not json", std::nullopt},
      {R"({"event":"tick","data":{}})", std::nullopt},
      {R"({"event":"chunk","data":{"index":-1,"startMs":0,"endMs":1,"mediaType":"a","base64":"","last":false}})", std::nullopt},
      {R"({"event":"chunk","data":{"index":4294967296,"startMs":0,"endMs":1,"mediaType":"a","base64":"","last":false}})", std::nullopt},
      {R"({"event":"chunk","data":{"index":0,"startMs":0,"endMs":1,"mediaType":"a","base64":""}})", std::nullopt},
      {R"({"event":"level","data":{"mic":"loud","system":0}})", std::nullopt},
      {R"({"event":"failed","event":"failed","data":{"message":"x"}})", std::nullopt},
      {R"({"event":"failed"})", std::nullopt},
      {R"({"data":{"message":"x"}})", std::nullopt},
      {R"({"event":"failed","data":{"message":"x"}} {})", std::nullopt},
      {R"(["failed",{"message":"x"}])", std::nullopt},
  };
  for (const auto& c : cases) {
    auto event = parse_line(c.line);
    // Must stop the test on a mismatch, because c.as is dereferenced below. The printed line is
    // cut to 200 characters, as one case is over 200 KiB long.
    ASSERT_EQ(event.has_value(), c.as.has_value()) << c.line.substr(0, 200);
    if (event) {
      EXPECT_EQ(json::dump(to_json(*event)), *c.as) << c.line.substr(0, 200);
    }
  }
}

TEST(CaptureEvents, AChunkForThePageAndItsPartFileAreTheSameRecord) {
  testing_support::Scratch scratch;
  Chunk chunk{.index = 2, .start_ms = 60000, .end_ms = 90000, .media_type = "audio/aac", .base64 = "AQI=", .last = true};
  hallmere::spool::Spool spool(scratch / "meeting-1-1");
  ASSERT_TRUE(spool.write_part(chunk));
  auto message = json::dump(to_json(chunk));
  auto part = testing_support::read_file(scratch / "meeting-1-1/00000002.part");
  // The part file holds just the data object. Wrapping it in the event name must give the page's
  // message byte for byte, so a held part can be replayed unchanged.
  EXPECT_EQ(message, R"({"event":"chunk","data":)" + part + "}");
}

// Keys without a value are written as null, not left out. The microphone message points to the
// Input settings and the computer's sound to Output.
TEST(CaptureEvents, ErrorRecordsAlwaysWriteTheirFourKeysAndNameTheLinuxSettings) {
  EXPECT_EQ(json::write(CaptureError::failed("Already recording. Stop the current recording first.")),
            R"({"code":"failed","message":"Already recording. Stop the current recording first.","device":null,"settingsUrl":null})");
  EXPECT_EQ(json::write(CaptureError::denied(hallmere::permissions::Device::microphone)),
            R"({"code":"permission_denied","message":"Allow Quillon to use the microphone in Settings → Sound → Input, then try again.","device":"microphone","settingsUrl":null})");
  EXPECT_EQ(CaptureError::denied(hallmere::permissions::Device::system_audio).message,
            "Allow Quillon to record your computer’s sound in Settings → Sound → Output, then try again.");
}
