// The pieces of the bridge that decide what goes on the wire: MCP headers, header values, media
// types, request ids, error lines, array answers and event streams.
#include <gtest/gtest.h>

#include "helper/src/events.hpp"
#include "helper/src/mcp.hpp"

using namespace helper::mcp;

namespace {

Value json(std::string_view text) { return *common::json::parse(text); }

std::vector<std::string> relayed(std::string_view stream, const std::vector<std::size_t>& cuts = {}) {
  std::vector<std::string> out;
  EventReader reader([&](std::string data) {
    out.push_back(std::move(data));
    return true;
  });
  std::size_t at = 0;
  for (auto cut : cuts) {
    reader.feed(stream.substr(at, cut - at));
    at = cut;
  }
  reader.feed(stream.substr(at));
  reader.finish();
  return out;
}

}  // namespace

TEST(BridgeParts, NamesAreSentPlainOnlyWhenPlainVisibleAscii) {
  EXPECT_EQ(header_value("recall"), "recall");
  EXPECT_EQ(header_value("cortel://context/ab"), "cortel://context/ab");
  EXPECT_EQ(header_value("café"), "=?base64?Y2Fmw6k=?=");
  EXPECT_EQ(header_value(" lead"), "=?base64?IGxlYWQ=?=");
  EXPECT_EQ(header_value(""), "=?base64?" "?=");
  EXPECT_EQ(header_value("=?base64?eA==?="), "=?base64?PT9iYXNlNjQ/ZUE9PT89?=");
  EXPECT_EQ(header_value("a\r\nb"), "=?base64?YQ0KYg==?=");  // a line break never reaches a header
}

TEST(BridgeParts, PerMessageVersionBringsMethodAndNameHeaders) {
  McpSession session{.session_id = "s-1", .protocol_version = "2025-06-18"};
  using H = std::vector<helper::http::Header>;
  EXPECT_EQ(mcp_headers(json(R"({"jsonrpc":"2.0","id":3,"method":"tools/call","params":{"name":"recall",
              "_meta":{"io.modelcontextprotocol/protocolVersion":"2026-07-28"}}})"), session),
            (H{{"mcp-session-id", "s-1"}, {"mcp-protocol-version", "2026-07-28"}, {"mcp-method", "tools/call"},
               {"mcp-name", "recall"}}));
  EXPECT_EQ(mcp_headers(json(R"({"jsonrpc":"2.0","id":3,"method":"tools/list"})"), session),
            (H{{"mcp-session-id", "s-1"}, {"mcp-protocol-version", "2025-06-18"}}));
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
  head.headers = {{"content-type", "text/event-stream\x01"}};
  EXPECT_EQ(content_type(head), "");
}

TEST(BridgeParts, RequestsOfABatchAreAnsweredByTheirIdsUnchanged) {
  auto ids = request_ids(json(R"([{"id":1,"method":"a"},{"method":"n"},{"id":"1","method":"b"},{"id":null,"method":"c"},{"id":2,"result":{}}])"));
  ASSERT_EQ(ids.size(), 3u);
  EXPECT_EQ(id_text(ids[0]), "1");
  EXPECT_EQ(id_text(ids[1]), "\"1\"");
  EXPECT_EQ(error_reply(ids[2], -32001, "no"), R"({"jsonrpc":"2.0","id":null,"error":{"code":-32001,"message":"no"}})");
  EXPECT_TRUE(request_ids(json(R"({"method":"notifications/initialized"})")).empty());
}

TEST(BridgeParts, ArrayAnswersSplitIntoTheirElementsTexts) {
  EXPECT_EQ(array_elements(R"( [ {"id":1,"s":"a,]}"} , [1,[2]] ,"x"])"),
            (std::vector<std::string_view>{R"({"id":1,"s":"a,]}"})", "[1,[2]]", "\"x\""}));
  EXPECT_TRUE(array_elements("[ ]").empty());
}

TEST(BridgeParts, EventStreamsRelayMessageEventsOnly) {
  struct Case {
    std::string stream;
    std::vector<std::string> data;
  };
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
  EXPECT_EQ(relayed("data: split\n\ndata: two\n\n", {3, 9, 14}), (std::vector<std::string>{"split", "two"}));
}

TEST(BridgeParts, EventStreamBreaksOnTextThatIsNotUtf8AndStopsWhenAsked) {
  EventReader broken([](std::string) { return true; });
  EXPECT_EQ(broken.feed("data: \xff\n"), EventReader::State::broken);
  EXPECT_EQ(broken.error(), "stream did not contain valid UTF-8");
  int seen = 0;
  EventReader stopping([&](std::string) { return ++seen < 1; });
  EXPECT_EQ(stopping.feed("data: 1\n\ndata: 2\n\n"), EventReader::State::stopped);
  EXPECT_EQ(seen, 1);
}
