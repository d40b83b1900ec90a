// The pieces of the bridge that decide what goes on the wire: MCP headers, header values, media
// types, request ids, error lines, array answers, event streams, the id of a line too large to
// keep, and the answers that say the server lost the session.
#include <gtest/gtest.h>
#include <unistd.h>

#include "helper/src/events.hpp"
#include "helper/src/id_scan.hpp"
#include "helper/src/mcp.hpp"

using namespace helper::mcp;

namespace {

// The parse result is dereferenced unchecked, so pass only text known to be valid JSON.
Value json(std::string_view text) { return *common::json::parse(text); }

// Feeds the stream in pieces and collects what the reader hands on. `cuts` are offsets from the
// start of the whole stream, in rising order, not piece lengths. Each view is copied into a
// string, since it need not outlive the callback.
std::vector<std::string> relayed(std::string_view stream, const std::vector<std::size_t>& cuts = {}) {
  std::vector<std::string> out;
  EventReader reader([&](std::string_view data) {
    out.emplace_back(data);
    return true;
  });
  std::size_t at = 0;
  for (auto cut : cuts) {
    reader.feed(stream.substr(at, cut - at));
    at = cut;
  }
  reader.feed(stream.substr(at));
  // Without this call an event that the stream ends on, with no blank line after it, would not
  // come out; the `data: last` case below depends on it.
  reader.finish();
  return out;
}

}  // namespace

TEST(BridgeParts, NamesAreSentPlainOnlyWhenPlainVisibleAscii) {
  EXPECT_EQ(header_value("recall"), "recall");
  EXPECT_EQ(header_value("cortel://context/ab"), "cortel://context/ab");
  EXPECT_EQ(header_value("café"), "=?base64?Y2Fmw6k=?=");
  // A space at the edge is visible to no one and HTTP strips it from a header's value, so the name
  // is encoded to keep it.
  EXPECT_EQ(header_value(" lead"), "=?base64?IGxlYWQ=?=");
  EXPECT_EQ(header_value(""), "=?base64?" "?=");
  // A name that already looks encoded is encoded once more; sent plain, it would be decoded to `x`
  // at the other end.
  EXPECT_EQ(header_value("=?base64?eA==?="), "=?base64?PT9iYXNlNjQ/ZUE9PT89?=");
  EXPECT_EQ(header_value("a\r\nb"), "=?base64?YQ0KYg==?=");  // a line break never reaches a header
}

TEST(BridgeParts, PerMessageVersionBringsMethodAndNameHeaders) {
  McpSession session{.session_id = "s-1", .protocol_version = "2025-06-18"};
  using H = std::vector<helper::http::Header>;
  // The version in the message's `_meta` wins over the session's 2025-06-18, and it is what brings
  // the method and name headers; the next call has no `_meta` and gets neither.
  EXPECT_EQ(mcp_headers(json(R"({"jsonrpc":"2.0","id":3,"method":"tools/call","params":{"name":"recall",
              "_meta":{"io.modelcontextprotocol/protocolVersion":"2026-07-28"}}})"), session),
            (H{{"mcp-session-id", "s-1"}, {"mcp-protocol-version", "2026-07-28"}, {"mcp-method", "tools/call"},
               {"mcp-name", "recall"}}));
  EXPECT_EQ(mcp_headers(json(R"({"jsonrpc":"2.0","id":3,"method":"tools/list"})"), session),
            (H{{"mcp-session-id", "s-1"}, {"mcp-protocol-version", "2025-06-18"}}));
  // `initialize` opens a new session, so the old id `s-1` must not go with it although the session
  // still holds it.
  EXPECT_EQ(mcp_headers(json(R"({"jsonrpc":"2.0","id":0,"method":"initialize","params":{}})"), session),
            (H{{"mcp-protocol-version", "2025-06-18"}}));
  EXPECT_EQ(mcp_headers(json(R"({"jsonrpc":"2.0","method":"notifications/initialized","params":{
              "_meta":{"io.modelcontextprotocol/protocolVersion":"2026-07-28"}}})"), McpSession{}),
            H{});
}

TEST(BridgeParts, MediaTypeIgnoresCaseAndParameters) {
  helper::http::Head head;
  head.headers = {{"content-type", " Application/JSON; charset=utf-8"}};
  EXPECT_EQ(content_type(head), "application/json");
  head.headers = {};
  EXPECT_EQ(content_type(head), "");
  // A control character in the value makes the whole media type count as absent, rather than being
  // cut off.
  head.headers = {{"content-type", "text/event-stream\x01"}};
  EXPECT_EQ(content_type(head), "");
}

TEST(BridgeParts, RequestsOfABatchAreAnsweredByTheirIdsUnchanged) {
  // A request has both a `method` and an `id`, and a null id counts. The notification `n` and the
  // response with id 2 are passed over, which leaves three. The number 1 and the string "1" are
  // different ids and must keep their types.
  auto ids = request_ids(json(R"([{"id":1,"method":"a"},{"method":"n"},{"id":"1","method":"b"},{"id":null,"method":"c"},{"id":2,"result":{}}])"));
  ASSERT_EQ(ids.size(), 3u);
  EXPECT_EQ(id_text(ids[0]), "1");
  EXPECT_EQ(id_text(ids[1]), "\"1\"");
  EXPECT_EQ(error_reply(ids[2], -32001, "no"), R"({"jsonrpc":"2.0","id":null,"error":{"code":-32001,"message":"no"}})");
  EXPECT_TRUE(request_ids(json(R"({"method":"notifications/initialized"})")).empty());
}

TEST(BridgeParts, ArrayAnswersSplitIntoTheirElementsTexts) {
  // The comma and brackets inside the string `a,]}` must not end an element, and the nested array
  // stays whole; only the white space between elements is dropped.
  EXPECT_EQ(array_elements(R"( [ {"id":1,"s":"a,]}"} , [1,[2]] ,"x"])"),
            (std::vector<std::string_view>{R"({"id":1,"s":"a,]}"})", "[1,[2]]", "\"x\""}));
  EXPECT_TRUE(array_elements("[ ]").empty());
}

TEST(BridgeParts, EventStreamsRelayMessageEventsOnly) {
  struct Case {
    std::string stream;
    std::vector<std::string> data;
  };
  // Several data lines join with a line feed, and just one space after the colon is removed, so
  // two spaces leave ` x`. Comment lines do not break an event, events of another type are
  // dropped, and one whose data is empty is not relayed.
  const Case cases[] = {
      {"data: a\ndata: b\n\n", {"a\nb"}},
      {"data:x\n\ndata: x\n\ndata:  x\n\n", {"x", "x", " x"}},
      {"event: ping\ndata: p\n\nevent: message\ndata: m\n\ndata: plain\n\n", {"m", "plain"}},
      {"data: last", {"last"}},
      {"data: crlf\r\n\r\n", {"crlf"}},
      {"data: a\n: keep-alive\ndata: b\n\n", {"a\nb"}},
      {"id: 1\nretry: 10\ndata:\n\nid: 2\ndata: {}\n\n", {"{}"}},
  };
  for (const auto& c : cases) EXPECT_EQ(relayed(c.stream), c.data) << c.stream;
  // The cuts give `dat`, `a: spl`, `it` with both line feeds and a `d`, then the rest: a break
  // inside a field name, inside a value and just after an event's end.
  EXPECT_EQ(relayed("data: split\n\ndata: two\n\n", {3, 9, 14}), (std::vector<std::string>{"split", "two"}));
}

TEST(BridgeParts, EventStreamBreaksOnTextThatIsNotUtf8AndStopsWhenAsked) {
  EventReader broken([](std::string_view) { return true; });
  // The byte 0xff occurs nowhere in UTF-8. The fault is reported at the line's end, before any
  // blank line completes the event.
  EXPECT_EQ(broken.feed("data: \xff\n"), EventReader::State::broken);
  EXPECT_EQ(broken.error(), "stream did not contain valid UTF-8");
  int seen = 0;
  // The callback returns false on the first event, since 1 < 1 does not hold. The second event is
  // already in the same piece, yet must not be delivered.
  EventReader stopping([&](std::string_view) { return ++seen < 1; });
  EXPECT_EQ(stopping.feed("data: 1\n\ndata: 2\n\n"), EventReader::State::stopped);
  EXPECT_EQ(seen, 1);
}

TEST(BridgeParts, ARequestIdIsFoundInALineWithoutKeepingIt) {
  struct Case {
    std::string text;
    std::optional<std::string> id;  // its JSON text
    // True when the text is known to hold no request. No id together with false means it is
    // undecided: the text was cut short, is a batch, or has an id of a type that is not allowed.
    bool no_request;
  };
  // Only the outermost object's `id` counts, not those within `params`, and braces or escaped
  // quotes inside strings must not upset the depth. A number is parsed and written anew, so
  // `-1.5e3` comes back as `-1500.0`.
  const Case cases[] = {
      {R"({"jsonrpc":"2.0","id":7,"method":"tools/call","params":{"text":"xxxx"}})", "7", false},
      {R"({"method":"m","params":{"id":1,"a":[{"id":2},"}"]},"id":"abc"})", R"("abc")", false},
      {R"( { "id" : null , "method" : "m" } )", "null", false},
      {R"({"id":"a\"b}","method":"m"})", R"("a\"b}")", false},
      {R"({"id":-1.5e3,"method":"m"})", "-1500.0", false},
      {R"({"method":"notifications/progress","params":{}})", std::nullopt, true},
      {R"({"id":3,"result":{"text":"xx"}})", std::nullopt, true},
      {R"({"id":{"x":1},"method":"m"})", std::nullopt, false},
      {R"({"method":"m","params":{"text":"xxxx)", std::nullopt, false},  // cut before its id
      {R"([{"id":1,"method":"m"}])", std::nullopt, false},
  };
  for (const auto& c : cases) {
    // Pieces of one byte split every token and escape, five bytes split some, and the full size
    // splits none; the answer must be the same. No text is empty, so the step is never zero.
    for (std::size_t piece : {std::size_t{1}, std::size_t{5}, c.text.size()}) {
      IdScan scan;
      for (std::size_t at = 0; at < c.text.size(); at += piece) scan.feed(std::string_view(c.text).substr(at, piece));
      auto id = scan.request_id();
      EXPECT_EQ(id ? std::optional(id_text(*id)) : std::nullopt, c.id) << c.text << " in pieces of " << piece;
      EXPECT_EQ(scan.no_request(), c.no_request) << c.text;
    }
  }
}

TEST(BridgeParts, OnlyAnAnswerThatSaysSoMeansTheSessionIsUnknown) {
  const std::vector<Value> asked = {json("1")};
  struct Case {
    long status;
    std::string body;
    bool unknown;
  };
  // A 404 means the session is gone unless its body answers the id that was asked, here 1. A 400
  // counts when a JSON-RPC error with a null id speaks of the session; plain text does not. A 500
  // does not count, even with the same body as the first row.
  const Case cases[] = {
      {404, R"({"jsonrpc":"2.0","id":null,"error":{"code":-32001,"message":"Session not found"}})", true},
      {404, "Not Found", true},
      {404, "", true},
      {404, R"({"jsonrpc":"2.0","id":1,"error":{"code":-32002,"message":"Resource not found"}})", false},
      {400, R"({"jsonrpc":"2.0","error":{"code":-32000,"message":"Bad Request: No valid session ID provided"},"id":null})", true},
      {400, R"({"jsonrpc":"2.0","error":{"code":-32600,"message":"Invalid Request"},"id":null})", false},
      {400, R"({"jsonrpc":"2.0","id":1,"error":{"code":-32602,"message":"no such session tool"}})", false},
      {400, "Bad Request: session", false},
      {500, R"({"jsonrpc":"2.0","id":null,"error":{"code":-32001,"message":"Session not found"}})", false},
  };
  for (const auto& c : cases) EXPECT_EQ(says_session_unknown(c.status, c.body, asked), c.unknown) << c.status << " " << c.body;
}

TEST(BridgeParts, AnErrorWithIdNullAnswersTheRequestsThePostCarried) {
  int ends[2];
  ASSERT_EQ(::pipe(ends), 0);
  Bridge bridge;
  bridge.output = ends[1];
  const std::string refused = R"({"jsonrpc":"2.0","error":{"code":-32000,"message":"too large"},"id":null})";
  Asked one{.ids = {json("5")}};
  relay_answer(bridge, refused, &one);
  Asked batch{.ids = {json("1"), json(R"("2")")}};
  // Id 1 has its own result in the array, so the error with a null id falls to the request left
  // over, "2". Each element goes out on a line of its own.
  relay_answer(bridge, "[{\"jsonrpc\":\"2.0\",\"id\":1,\"result\":{}},\n" + refused + "]", &batch);
  relay_answer(bridge, refused);  // the message stream's: nobody asked
  // A line feed ends a message on the output, so the one inside this message must become a space.
  relay_answer(bridge, "{\"id\":9,\n\"result\":{}}");
  ::close(ends[1]);
  std::string out(4096, '\0');
  // One read is enough: everything was written beforehand, and it fits both the pipe and the 4096
  // bytes.
  out.resize(static_cast<std::size_t>(::read(ends[0], out.data(), out.size())));
  ::close(ends[0]);
  // Only the id's value is replaced; it stays last, where the server put it, and the string id
  // keeps its quotes.
  EXPECT_EQ(out, R"({"jsonrpc":"2.0","error":{"code":-32000,"message":"too large"},"id":5})" "\n"
                 R"({"jsonrpc":"2.0","id":1,"result":{}})" "\n"
                 R"({"jsonrpc":"2.0","error":{"code":-32000,"message":"too large"},"id":"2"})" "\n" +
                 refused + "\n" + "{\"id\":9, \"result\":{}}\n");
}
