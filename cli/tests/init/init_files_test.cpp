// The files init writes, exercised in-process: the settings text editor over a corpus of
// hand-written settings files, guidance blocks, the prompt.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>

#include <nlohmann/json.hpp>

#include "cmd/init/guidance.hpp"
#include "util/bounded_json.hpp"
#include "cmd/init/hook_registration.hpp"
#include "cmd/init/init_state.hpp"
#include "cmd/init/install_sequence.hpp"
#include "cmd/init/json_text_edit.hpp"
#include "cmd/init/settings_file.hpp"
#include "../run_vesk.hpp"

namespace vesk {
namespace {
namespace fs = std::filesystem;
using nlohmann::json;
using testing::TempDir;
using testing::slurp;
using testing::write_file;

// Runs with the working directory set to `dir`, restored after.
class InCurrentDir {
 public:
  explicit InCurrentDir(const fs::path& dir) : old_(fs::current_path()) { fs::current_path(dir); }
  ~InCurrentDir() { fs::current_path(old_); }

 private:
  fs::path old_;
};

AgentEnv home_env(const fs::path& home) {
  AgentEnv env;
  env.home = home;
  return env;
}

InitState state_for(AgentKind kind) {
  InitState state;
  state.kind = kind;
  state.version = "2.6.0";
  state.agent_cli_name = agent_cli_name(kind);
  return state;
}

Result<void> install_guidance(const InitState& state, Scope scope, const AgentEnv& env) {
  InstallPlan plan;
  if (auto planned = plan_guidance_install(state, scope, env, plan.changes, plan.messages); !planned) return planned;
  return plan.changes.apply();
}

Result<void> remove_guidance_block(AgentKind kind, Scope scope, const AgentEnv& env) {
  InstallPlan plan;
  if (auto planned = plan_guidance_removal(kind, scope, env, plan.changes, plan.messages); !planned) return planned;
  return plan.changes.apply();
}

const json* at_path(const json& value, const JsonPath& path) {
  const json* at = &value;
  for (const std::string& key : path) {
    if (!at->is_object() || !at->contains(key)) return nullptr;
    at = &(*at)[key];
  }
  return at;
}

// Each hand-written settings file, for each agent whose hook lives in such a file: install
// inserts one entry where the agent reads it and changes nothing else; uninstall gives back
// the original bytes; a second install changes nothing.
TEST(InitSettingsText, RoundTripKeepsEveryByteOfHandWrittenFiles) {
  std::vector<fs::path> corpus;
  for (const auto& entry : fs::directory_iterator(fs::path(VESK_FIXTURES_DIR) / "init-settings")) {
    corpus.push_back(entry.path());
  }
  std::sort(corpus.begin(), corpus.end());
  ASSERT_GE(corpus.size(), 20u);
  AgentEnv env = home_env("/home/dev");
  for (AgentKind kind : {AgentKind::ClaudeCode, AgentKind::Gemini, AgentKind::Cursor, AgentKind::Copilot}) {
    auto reg = hook_registration(kind, Scope::Global, env);
    ASSERT_TRUE(reg);
    for (const fs::path& file : corpus) {
      std::string label = std::string(agent_cli_name(kind)) + " " + file.filename().string();
      std::string original = slurp(file);
      auto install = hook_file_after_install(*reg, original, true);
      // Only Gemini CLI reads comments; the others would skip such a file, hook and all.
      if (kind != AgentKind::Gemini && !parse_bounded_json(original)) {
        ASSERT_FALSE(install) << label;
        EXPECT_NE(install.error().chain_text().find("holds comments"), std::string::npos) << label;
        continue;
      }
      ASSERT_TRUE(install) << label << install.error().chain_text();
      const std::string* installed = &install->text;
      HookFileRecord record = parse_record("sha256:x\n" + record_line(install->record));
      auto value = parse_settings_text(*installed, label);
      ASSERT_TRUE(value) << label << *installed;
      const json* entries = at_path(*value, reg->event_path);
      ASSERT_TRUE(entries && entries->is_array()) << label << *installed;
      EXPECT_EQ(entries->back(), json::parse(reg->entry.dump())) << label;
      auto again = hook_file_after_install(*reg, *installed, true);
      ASSERT_TRUE(again);
      EXPECT_EQ(again->text, *installed) << label;
      auto removed = hook_file_after_uninstall(*reg, *installed, record);
      ASSERT_TRUE(removed) << label;
      EXPECT_EQ(*removed, original) << label << "\n" << *installed;
    }
  }
}

TEST(InitSettingsText, InsertedEntryFollowsTheFilesLayout) {
  AgentEnv env = home_env("/h");
  auto reg = hook_registration(AgentKind::ClaudeCode, Scope::Global, env);
  ASSERT_TRUE(reg);
  auto tabs = hook_file_after_install(*reg, "{\r\n\t\"a\": 1\r\n}\r\n", false);
  ASSERT_TRUE(tabs);
  EXPECT_EQ(tabs->text,
            "{\r\n\t\"a\": 1,\r\n\t\"hooks\": {\r\n\t\t\"PreToolUse\": [\r\n\t\t\t{\r\n"
            "\t\t\t\t\"matcher\": \"Bash\",\r\n\t\t\t\t\"hooks\": [\r\n\t\t\t\t\t{\r\n"
            "\t\t\t\t\t\t\"type\": \"command\",\r\n"
            "\t\t\t\t\t\t\"command\": \"/h/.claude/hooks/vesk-rewrite.sh\",\r\n"
            "\t\t\t\t\t\t\"timeout\": 10\r\n\t\t\t\t\t}\r\n\t\t\t\t]\r\n\t\t\t}\r\n"
            "\t\t]\r\n\t}\r\n}\r\n");
  auto one_line = hook_file_after_install(*reg, "{\"a\":1}", false);
  ASSERT_TRUE(one_line);
  EXPECT_EQ(one_line->text, "{\"a\":1,\"hooks\":{\"PreToolUse\":[{\"matcher\":\"Bash\", \"hooks\":[{\"type\":"
                       "\"command\", \"command\":\"/h/.claude/hooks/vesk-rewrite.sh\", \"timeout\":10}]}]}}");
  // An older vesk entry is replaced, other tools' entries stay in place.
  std::string old = R"({"hooks": {"PreToolUse": [{"matcher": "Bash", "hooks": [{"command": "/old/vesk-rewrite.sh"}]}, {"matcher": "Bash", "hooks": [{"command": "other"}]}]}})";
  auto replaced = hook_file_after_install(*reg, old, false);
  ASSERT_TRUE(replaced);
  json value = json::parse(replaced->text);
  ASSERT_EQ(value["hooks"]["PreToolUse"].size(), 2u);
  EXPECT_EQ(value["hooks"]["PreToolUse"][0]["hooks"][0]["command"], "other");
  EXPECT_EQ(hook_file_after_uninstall(*reg, replaced->text, replaced->record).value_or(""),
            R"({"hooks": {"PreToolUse": [{"matcher": "Bash", "hooks": [{"command": "other"}]}]}})");
}

// A user who adds their own hook to vesk's matcher group keeps it: a second install leaves the
// group alone, an upgrade and uninstall take out only vesk's hook.
TEST(InitSettingsText, UsersHookInVeskGroupStays) {
  AgentEnv env = home_env("/h");
  auto reg = hook_registration(AgentKind::ClaudeCode, Scope::Global, env);
  ASSERT_TRUE(reg);
  const std::string users_group = R"({"matcher": "Bash", "hooks": [{"type": "command", "command": "audit.sh"}]})";
  const std::string left = R"({"hooks": {"PreToolUse": [)" + users_group + "]}}";
  const HookFileRecord kept_containers{.known = true, .created_file = false, .hook_levels = 0,
                                       .marketplace_levels = 0};

  const std::string shared =
      R"({"hooks": {"PreToolUse": [{"matcher": "Bash", "hooks": [{"type": "command", "command": )"
      R"("/h/.claude/hooks/vesk-rewrite.sh", "timeout": 10}, {"type": "command", "command": "audit.sh"}]}]}})";
  auto again = hook_file_after_install(*reg, shared, false);
  ASSERT_TRUE(again);
  EXPECT_EQ(again->text, shared);
  EXPECT_EQ(hook_file_after_uninstall(*reg, shared, kept_containers).value_or(""), left);

  const std::string stale =
      R"({"hooks": {"PreToolUse": [{"matcher": "Bash", "hooks": [{"type": "command", "command": "audit.sh"}, )"
      R"({"command": "/old/vesk-rewrite.sh"}]}]}})";
  auto upgraded = hook_file_after_install(*reg, stale, false);
  ASSERT_TRUE(upgraded);
  json groups = json::parse(upgraded->text)["hooks"]["PreToolUse"];
  ASSERT_EQ(groups.size(), 2u) << upgraded->text;
  EXPECT_EQ(groups[0], json::parse(users_group));
  EXPECT_EQ(groups[1], json::parse(reg->entry.dump()));
  EXPECT_EQ(hook_file_after_uninstall(*reg, upgraded->text, kept_containers).value_or(""), left);

  // A comment the user wrote inside vesk's entry does not hide it from uninstall.
  const std::string commented =
      R"({"hooks": {"PreToolUse": [)" + users_group +
      R"(, {"matcher": "Bash" /* vesk */, "hooks": [{"command": "/h/.claude/hooks/vesk-rewrite.sh"}]}]}})";
  EXPECT_EQ(hook_file_after_uninstall(*reg, commented, kept_containers).value_or(""), left);
}

TEST(InitSettingsText, ShapesTheAgentWouldNotReadAreRefused) {
  AgentEnv env = home_env("/h");
  auto reg = hook_registration(AgentKind::ClaudeCode, Scope::Global, env);
  ASSERT_TRUE(reg);
  const std::pair<std::string, std::string> cases[] = {
      {"[]", "root is not an object"},
      {"3", "root is not an object"},
      {R"({"hooks": []})", "'hooks' is not an object"},
      {R"({"hooks": {"PreToolUse": {}}})", "'hooks.PreToolUse' is not an array"},
      {R"({"a": )", "Failed to parse"},
      {"{\"a\": 1 // mine\n}", "holds comments, which Claude Code does not read"},
      {std::string(200, '[') + std::string(200, ']'), "nesting deeper"},
  };
  for (const auto& [text, message] : cases) {
    auto result = hook_file_after_install(*reg, text, true);
    ASSERT_FALSE(result) << text;
    EXPECT_NE(result.error().chain_text().find(message), std::string::npos) << result.error().chain_text();
  }
  // A blank file, or none, becomes a file holding only the entry; uninstall removes the file
  // install created and gives a blank one its white space back, through the manifest's record.
  for (std::optional<std::string> start : {std::optional<std::string>{}, std::optional<std::string>{" \n\t"}}) {
    auto created = hook_file_after_install(*reg, start, false);
    ASSERT_TRUE(created);
    EXPECT_TRUE(created->text.starts_with("{\n  \"hooks\": {\n    \"PreToolUse\": [\n"));
    HookFileRecord record = parse_record("sha256:x\n" + record_line(created->record));
    EXPECT_EQ(hook_file_after_uninstall(*reg, created->text, record), start);
    // Without a record the file is not known to be vesk's: only the entry goes.
    EXPECT_EQ(hook_file_after_uninstall(*reg, created->text, HookFileRecord{}), "{}\n");
  }
}

TEST(InitState, ScriptVersionLines) {
  EXPECT_EQ(hook_script_version("#!/bin/sh\n# vesk-hook v2.4.0\r\n"), "2.4.0");
  EXPECT_EQ(hook_script_version("export VESK_HOOK_VERSION=\"1.2.3\"\n"), "1.2.3");
  EXPECT_EQ(hook_script_version("# vesk-hook v\n"), "");
  EXPECT_EQ(hook_script_version("export VESK_HOOK_VERSION=\"\"\n"), "");
  EXPECT_EQ(hook_script_version("export VESK_HOOK_VERSION=\"1.2.3\" \n"), std::nullopt);
  EXPECT_EQ(hook_script_version("echo hi\n"), std::nullopt);
}

// Each agent's model knows its tools by their own names.
TEST(InitGuidance, GeminiGuidanceNamesGeminisTools) {
  std::string gemini = guidance_block("2.6.0", AgentKind::Gemini);
  EXPECT_NE(gemini.find("Call `vesk` via `run_shell_command`"), std::string::npos) << gemini;
  EXPECT_NE(gemini.find("over `read_file`**"), std::string::npos) << gemini;
  EXPECT_EQ(gemini.find("Bash"), std::string::npos) << gemini;
  EXPECT_EQ(gemini.find("Read "), std::string::npos) << gemini;
  EXPECT_NE(guidance_block("2.6.0").find("via Bash\nfor the rest."), std::string::npos);
}

TEST(InitGuidance, InstallAppendsReplacesAndRemovesAroundTheUsersText) {
  TempDir dir;
  InCurrentDir here(dir.path());
  AgentEnv env = home_env(dir.path() / "home");
  InitState state = state_for(AgentKind::Codex);
  std::string block = guidance_block("2.6.0", AgentKind::Codex, Scope::Project);
  struct Case {
    std::string before;
    std::string after_install;
    std::string after_uninstall;  // "<gone>" when the file is deleted
  };
  const Case cases[] = {
      {"<none>", block + "\n", "<gone>"},
      // Every byte comes back: a file without a final line end keeps having none.
      {"# Mine", "# Mine\n\n" + block, "# Mine"},
      {"# Mine\n", "# Mine\n\n" + block + "\n", "# Mine\n"},
      {"x\n\n", "x\n\n\n" + block + "\n", "x\n\n"},
      {"", block, ""},
      // An earlier release's block, which named no agent, is taken over.
      {"top\n" + guidance_block("1.0.0") + "\ntail\n", "top\n" + block + "\ntail\n", "top\ntail\n"},
      // Another agent's block in the shared file is left alone.
      {"top\n" + guidance_block("2.6.0", AgentKind::OpenCode, Scope::Project) + "\n",
       "top\n" + guidance_block("2.6.0", AgentKind::OpenCode, Scope::Project) + "\n\n" + block + "\n",
       "top\n" + guidance_block("2.6.0", AgentKind::OpenCode, Scope::Project) + "\n"},
      // A block that was there before: the file is not known to be vesk's, so it stays.
      {"\n\n" + block + "\n\n", "\n\n" + block + "\n\n", "\n\n"},
      {"<!-- vesk-start v1 broken", "<!-- vesk-start v1 broken", "<!-- vesk-start v1 broken"},
  };
  for (const Case& c : cases) {
    fs::remove("AGENTS.md");
    if (c.before != "<none>") write_file("AGENTS.md", c.before);
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    ASSERT_TRUE(install_guidance(state, Scope::Project, env));
    ASSERT_TRUE(install_guidance(state, Scope::Project, env));  // idempotent
    EXPECT_EQ(slurp("AGENTS.md"), c.after_install) << c.before;
    ASSERT_TRUE(remove_guidance_block(AgentKind::Codex, Scope::Project, env));
    ::testing::internal::GetCapturedStdout();
    ::testing::internal::GetCapturedStderr();
    if (c.after_uninstall == "<gone>") {
      EXPECT_FALSE(fs::exists("AGENTS.md")) << c.before;
    } else {
      EXPECT_EQ(slurp("AGENTS.md"), c.after_uninstall) << c.before;
    }
  }
}

// Cursor has no user-wide instruction file: a user-wide install writes nothing into the
// folder it runs in. A project gets the rule file, front matter and all, and loses it again.
TEST(InitGuidance, CursorRuleFileOnlyInAProjectAndLegacyRulesCleaned) {
  TempDir dir;
  InCurrentDir here(dir.path());
  AgentEnv env = home_env(dir.path() / "home");
  write_file(".cursorrules", "keep\n" + guidance_block("1.0.0") + "\n");
  InstallPlan global;
  ASSERT_TRUE(plan_guidance_install(state_for(AgentKind::Cursor), Scope::Global, env, global.changes, global.messages));
  EXPECT_TRUE(global.changes.empty());
  ASSERT_EQ(global.messages.size(), 1u);
  EXPECT_TRUE(global.messages[0].starts_with("  Note: Cursor reads no user-wide instruction file")) << global.messages[0];

  ::testing::internal::CaptureStdout();
  ASSERT_TRUE(install_guidance(state_for(AgentKind::Cursor), Scope::Project, env));
  std::string rule = slurp(".cursor/rules/vesk.mdc");
  EXPECT_TRUE(rule.starts_with("---\ndescription: \"vesk — ALWAYS use vesk over Read for code "
                               "exploration\"\nalwaysApply: true\n---\n\n<!-- vesk-start v2.6.0"));
  EXPECT_EQ(slurp(".cursorrules"), "keep\n");
  ASSERT_TRUE(remove_guidance_block(AgentKind::Cursor, Scope::Project, env));
  EXPECT_FALSE(fs::exists(".cursor/rules/vesk.mdc"));
  // A rule file of the user's own by that name keeps its text.
  write_file(".cursor/rules/vesk.mdc", "mine\n");
  ASSERT_TRUE(install_guidance(state_for(AgentKind::Cursor), Scope::Project, env));
  ASSERT_TRUE(remove_guidance_block(AgentKind::Cursor, Scope::Project, env));
  ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(slurp(".cursor/rules/vesk.mdc"), "mine\n");
}

TEST(InitPrompt, EndOfInputIsNoAnEmptyLineIsYesAndOtherAnswersAreAskedAgain) {
  struct Case {
    std::string input;
    Confirm answer;
  };
  const Case cases[] = {{"", Confirm::No},   {"\n", Confirm::Yes}, {" YES \n", Confirm::Yes},
                        {"y\n", Confirm::Yes}, {"n\n", Confirm::No}, {"sure\n", Confirm::No},
                        // Anything else is asked again, never taken as either answer.
                        {"sure\ny\n", Confirm::Yes}, {"7\nx\nno\n", Confirm::No}, {"x\n\n", Confirm::Yes}};
  for (const Case& c : cases) {
    // The answer comes through standard input's descriptor, as a terminal's would.
    int pipe_ends[2];
    ASSERT_EQ(::pipe(pipe_ends), 0);
    ASSERT_EQ(::write(pipe_ends[1], c.input.data(), c.input.size()),
              static_cast<ssize_t>(c.input.size()));
    ::close(pipe_ends[1]);
    const int saved_stdin = ::dup(STDIN_FILENO);
    ::dup2(pipe_ends[0], STDIN_FILENO);
    ::close(pipe_ends[0]);
    std::clearerr(stdin);
    ::testing::internal::CaptureStdout();
    auto answer = prompt_confirm();
    ::testing::internal::GetCapturedStdout();
    ::dup2(saved_stdin, STDIN_FILENO);
    ::close(saved_stdin);
    std::clearerr(stdin);
    ASSERT_TRUE(answer);
    EXPECT_EQ(*answer, c.answer) << '"' << c.input << '"';
  }
}

}  // namespace
}  // namespace vesk
