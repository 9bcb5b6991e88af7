/*
 * Checks the agent vocabulary: which names map to which agent kind, how an unknown name is
 * reported, where each agent's instruction file and config folder lie for a given environment, and
 * how leniently a JSON file is read. Each test calls the functions directly, and only scratch
 * folders from TempDir touch the disk.
 */
#include "agent_vocabulary/agent_kind.hpp"

#include <gtest/gtest.h>

#include <fstream>

#include "scratch.hpp"

namespace vesk {
namespace {

// Matching is exact: a change of case, a leading space, an underscore for the hyphen or an
// unlisted suffix all give nullopt, and so does the empty name.
TEST(AgentKind, AcceptsEveryAliasAndNothingElse) {
  const std::vector<std::pair<std::string, std::optional<AgentKind>>> cases = {
      {"claude-code", AgentKind::ClaudeCode}, {"claude", AgentKind::ClaudeCode},
      {"codex", AgentKind::Codex},            {"codex-cli", AgentKind::Codex},
      {"gemini", AgentKind::Gemini},          {"gemini-cli", AgentKind::Gemini},
      {"copilot", AgentKind::Copilot},        {"copilot-cli", AgentKind::Copilot},
      {"cursor", AgentKind::Cursor},          {"opencode", AgentKind::OpenCode},
      {"open-code", AgentKind::OpenCode},     {"Claude", std::nullopt},
      {" claude", std::nullopt},              {"open_code", std::nullopt},
      {"cursor-cli", std::nullopt},           {"", std::nullopt}};
  for (const auto& [name, kind] : cases) EXPECT_EQ(agent_kind_from_name(name), kind) << name;
}

// The message quotes the input unchanged, trailing space included, and lists one name per kind
// rather than every alias.
TEST(AgentKind, UnknownNameErrorNamesTheWordAsTyped) {
  auto result = parse_agent("Claude ");
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().message(),
            "unknown agent: 'Claude ' (supported: claude-code, codex, gemini, copilot, cursor, "
            "opencode)");
}

// With claude_config_dir empty, the Claude Code global file comes out as the bare name CLAUDE.md,
// while codex_home and home decide the Codex and OpenCode paths; Cursor has a project file but no
// global one.
TEST(AgentKind, GlobalInstructionFilesFollowTheEnvironment) {
  AgentEnv env{.home = "/h", .claude_config_dir = "", .codex_home = "/cx",
               .opencode_config_dir = std::nullopt};
  EXPECT_EQ(instructions_file_path(AgentKind::ClaudeCode, Scope::Global, env), "CLAUDE.md");
  EXPECT_EQ(instructions_file_path(AgentKind::Codex, Scope::Global, env), "/cx/AGENTS.md");
  EXPECT_EQ(instructions_file_path(AgentKind::OpenCode, Scope::Global, env),
            "/h/.config/opencode/AGENTS.md");
  EXPECT_EQ(instructions_file_path(AgentKind::Cursor, Scope::Global, env), std::nullopt);
  EXPECT_EQ(instructions_file_path(AgentKind::Cursor, Scope::Project, env),
            ".cursor/rules/vesk.mdc");
  // Without a home, Gemini has no global file at all.
  env.home.reset();
  EXPECT_EQ(instructions_file_path(AgentKind::Gemini, Scope::Global, env), std::nullopt);
}

// The folder depends on what exists under the given home: .config/Cursor until Library/Application
// Support/Cursor is created, which then wins.
TEST(AgentKind, CursorConfigDirPrefersTheMacStyleFolderWhenPresent) {
  testing::TempDir dir;
  EXPECT_EQ(agent_config_dir(AgentKind::Cursor, dir.path()), dir.path() / ".config" / "Cursor");
  std::filesystem::create_directories(dir.path() / "Library" / "Application Support" / "Cursor");
  EXPECT_EQ(agent_config_dir(AgentKind::Cursor, dir.path()),
            dir.path() / "Library" / "Application Support" / "Cursor");
  EXPECT_EQ(agent_config_dir(AgentKind::Copilot, dir.path()), dir.path() / ".github");
}

TEST(AgentKind, ReadJsonFileIsLenient) {
  testing::TempDir dir;
  auto write = [&](const std::string& name, const std::string& text) {
    return dir.write(name, text);
  };
  // Every failing case gives an empty result rather than a thrown error: cut-off JSON, invalid
  // UTF-8, nesting 100000 deep, a folder and a missing file.
  EXPECT_EQ(read_json_file(write("ok.json", R"({"a":1})")), nlohmann::json({{"a", 1}}));
  EXPECT_FALSE(read_json_file(write("cut.json", R"({"a":)")));
  EXPECT_FALSE(read_json_file(write("bad.json", "\"\xff\"")));
  EXPECT_FALSE(read_json_file(write("deep.json", std::string(100000, '['))));
  EXPECT_FALSE(read_json_file(dir.path()));
  EXPECT_FALSE(read_json_file(dir.path() / "missing.json"));
  // A file of exactly READ_JSON_FILE_MAX_BYTES (a 1 padded with spaces, so valid JSON) is read and
  // one byte more is refused, so the limit is inclusive.
  std::string exact(READ_JSON_FILE_MAX_BYTES, ' ');
  exact.front() = '1';
  EXPECT_TRUE(read_json_file(write("exact.json", exact)));
  EXPECT_FALSE(read_json_file(write("over.json", exact + " ")));
}

}  // namespace
}  // namespace vesk
