// The AI tools' table is what both programs and the page's records name the tools by, and the
// keyring address of a tool's key is what the main program stores under and the helper looks up
// in another process: neither may change, or a stored key would no longer be found.
#include <gtest/gtest.h>

#include "common/ai_tool.hpp"
#include "common/helper_file.hpp"

namespace ai_tool = common::ai_tool;
using ai_tool::Tool;

TEST(AiTool, EachToolKeepsItsWordNameAndKeyringAddress) {
  struct Case {
    Tool tool;
    std::string_view word;
    std::string_view display_name;
    std::string_view account;
  };
  const Case cases[] = {
      {Tool::claude_code, "claude_code", "Claude Code", "me@example.com:cortel-1:claude_code"},
      {Tool::codex, "codex", "Codex", "me@example.com:cortel-1:codex"},
      {Tool::cursor, "cursor", "Cursor", "me@example.com:cortel-1:cursor"},
      {Tool::antigravity, "antigravity", "Antigravity", "me@example.com:cortel-1:antigravity"},
  };
  ASSERT_EQ(std::size(cases), ai_tool::kTools.size());
  for (const auto& c : cases) {
    EXPECT_EQ(ai_tool::word(c.tool), c.word);
    EXPECT_EQ(ai_tool::display_name(c.tool), c.display_name);
    EXPECT_EQ(ai_tool::from_word(c.word), c.tool);
    EXPECT_EQ(common::setup::tool_key_account("me@example.com", "cortel-1", c.tool), c.account) << c.word;
    EXPECT_TRUE(c.account.starts_with(common::setup::tool_key_scope("me@example.com", "cortel-1"))) << c.word;
  }
  EXPECT_EQ(common::setup::kToolKeyService, "com.quillonhq.desktop.tool-key");
  EXPECT_EQ(ai_tool::from_word("Claude_Code"), std::nullopt) << "letter case counts";
  EXPECT_EQ(ai_tool::from_word("claude"), std::nullopt);
}

TEST(AiTool, EachPartServesItsSubsetInTableOrder) {
  EXPECT_EQ(ai_tool::all(), (std::array{Tool::claude_code, Tool::codex, Tool::cursor, Tool::antigravity}));
  EXPECT_EQ(ai_tool::kSessionHookTools, (std::array{Tool::claude_code, Tool::cursor}));
  EXPECT_EQ(ai_tool::kReaderTools, (std::array{Tool::claude_code, Tool::codex, Tool::antigravity}));
  EXPECT_EQ(ai_tool::entry(Tool::claude_code).reader, "claude");
  EXPECT_EQ(ai_tool::entry(Tool::codex).reader, "codex");
  EXPECT_EQ(ai_tool::entry(Tool::antigravity).reader, "agy");
}
