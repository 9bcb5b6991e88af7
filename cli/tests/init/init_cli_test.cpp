// `vesk init` and `vesk agents` run as programs, with every home-like variable in a scratch dir.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>

#include <functional>
#include <optional>
#include <map>
#include <pty.h>

#include <fmt/format.h>

#include "../run_vesk.hpp"
#include "cmd/hook/gemini_vesk_policy.hpp"

namespace vesk {
namespace {
namespace fs = std::filesystem;
using testing::RunResult;
using testing::TempDir;
using testing::run_vesk;
using testing::slurp;
using testing::with_env;
using testing::write_file;

struct Sandbox {
  TempDir root;
  fs::path home = root.path() / "home";
  fs::path project = root.path() / "my $(proj)";
  std::optional<std::string> path;  // PATH for vesk, else the tests' own (without vesk)
  Sandbox() {
    fs::create_directories(home);
    fs::create_directories(project);
  }
  RunResult run(std::vector<std::string> args) const {
    std::vector<std::pair<std::string, std::string>> env = {{"HOME", home.string()},
                                                            {"CLAUDE_CONFIG_DIR", (home / ".claude").string()},
                                                            {"CODEX_HOME", (home / ".codex").string()},
                                                            {"OPENCODE_CONFIG_DIR", (home / ".config/opencode").string()},
                                                            {"VESK_PROJECTS_DIR", (home / ".claude/projects").string()},
                                                            {"VESK_OPENCODE_DIR", ".opencode"}};
    if (path) env.emplace_back("PATH", *path);
    return run_vesk(args, with_env(std::move(env), project.string()));
  }
  // Every regular file and its bytes.
  std::map<std::string, std::string> snapshot() const {
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(root.path())) {
      if (entry.is_regular_file()) files[entry.path().string()] = slurp(entry.path());
    }
    return files;
  }
};

// Every file and link below the scratch root, with its type, mode and a digest of its bytes.
std::map<std::string, std::string> tree_digest(const fs::path& root) {
  std::map<std::string, std::string> entries;
  for (auto it = fs::recursive_directory_iterator(root, fs::directory_options::none);
       it != fs::recursive_directory_iterator(); ++it) {
    struct stat info {};
    ::lstat(it->path().c_str(), &info);
    std::string what = fmt::format("{:o}", info.st_mode);
    if (S_ISLNK(info.st_mode)) what += " -> " + fs::read_symlink(it->path()).string();
    if (S_ISREG(info.st_mode)) what += " " + std::to_string(std::hash<std::string>{}(slurp(it->path())));
    entries[it->path().string()] = what;
  }
  return entries;
}

// Each run gets its own sandbox, and all four runs must exit before writing anything, which the
// empty snapshot at the end checks for regular files anywhere under the root, home included.
TEST(InitCli, ArgumentsAndTerminal) {
  Sandbox box;
  // An unknown flag placed before --help does not stop the help text: the run still exits 0 and
  // prints the usage header.
  RunResult help = box.run({"init", "--bogus", "--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_TRUE(help.out.starts_with("vesk init\n\n  Install vesk as an agent hook"));
  // The flag written with an equals sign is reported whole as an unknown flag, with exit status 2,
  // so only the separate-word form "--agent NAME" is accepted.
  RunResult unknown = box.run({"init", "--agent=cursor", "--yes"});
  EXPECT_EQ(unknown.status, 2);
  EXPECT_NE(unknown.err.find("unknown flag: '--agent=cursor'"), std::string::npos);
  // With --agent as the last word the error lists the supported names; only the message is checked
  // here, not the exit status.
  RunResult missing = box.run({"init", "--yes", "--agent"});
  EXPECT_NE(missing.err.find("missing value for --agent (supported: claude-code, codex, gemini, "
                             "copilot, cursor, opencode"),
            std::string::npos);
  // Without --yes the command needs an interactive terminal, which this run does not have, so it
  // stops with status 1.
  RunResult no_tty = box.run({"init"});
  EXPECT_EQ(no_tty.status, 1);
  EXPECT_NE(no_tty.err.find("error: vesk init requires an interactive terminal"), std::string::npos);
  EXPECT_TRUE(box.snapshot().empty());
}

// Six agents, two scopes and two file layouts make 24 fresh sandboxes. Each is installed,
// installed again with no change, then uninstalled back to the same bytes, and where the comment
// below allows, to the same tree.
TEST(InitCli, EveryAgentAndScopeInstallsIdempotentlyAndUninstallsToTheOriginalBytes) {
  const std::string agents[] = {"claude-code", "codex", "gemini", "copilot", "cursor", "opencode"};
  for (const std::string& agent : agents) {
    for (bool project : {false, true}) {
      for (bool with_user_files : {false, true}) {
        Sandbox box;
        // The folder of the built binary comes first, so the installed hook can find this build on
        // PATH; the system folders after it supply the usual tools.
        box.path = fs::path(VESK_BINARY).parent_path().string() + ":/usr/bin:/bin";
        // These folders must exist before install, as the missing-folder test shows for one of
        // them. The home .claude folder is not among them, so the default agent's install must
        // work without it.
        for (const char* dir : {".codex", ".gemini", ".copilot", ".config/Cursor", ".config/opencode"}) {
          fs::create_directories(box.home / dir);
        }
        if (with_user_files) {
          fs::create_directories(box.home / ".claude");
          write_file(box.home / ".claude" / "settings.json", "{\n    \"model\": \"x\",\n    \"n\": 1.50\n}");
          write_file(box.home / ".gemini" / "settings.json", "{\"z\": 1e3, \"a\": \"\\u00e9\"}\n");
          fs::create_directories(box.project / ".claude");
          write_file(box.project / ".claude" / "settings.json", "\xEF\xBB\xBF{\"b\":1,\"b\":2}\r\n");
          fs::create_directories(box.home / ".cursor");
          write_file(box.home / ".cursor" / "hooks.json", "{\"version\": 1, \"hooks\": {}}\n");
          write_file(box.home / ".copilot" / "settings.json", "{}");
          write_file(box.project / "CLAUDE.md", "# Mine\n");
          write_file(box.project / "AGENTS.md", "# Mine\n");
        }
        // Both baselines are taken after the user files are written, so they describe what
        // uninstall must restore, not an empty sandbox.
        auto before = box.snapshot();
        auto before_tree = tree_digest(box.root.path());
        std::vector<std::string> args = {"init", "--yes", "--agent", agent};
        if (project) args.push_back("--project");
        // The label is streamed after every failing check to tell the 24 cases apart, for example
        // "gemini project with files".
        std::string label = agent + (project ? " project" : " global") +
                            (with_user_files ? " with files" : "");

        RunResult first = box.run(args);
        ASSERT_EQ(first.status, 0) << label << first.err;
        // "Active" only where the hook rewrites whatever the user's allow rules say; a project
        // settings file starting with a byte-order mark leaves Claude Code's rules unknown.
        bool active = (agent == "claude-code" && !with_user_files) || (agent == "gemini" && !project);
        // Worked cases of the rule above: claude-code global without files expects the message;
        // claude-code project with files does not; gemini global expects it with or without files;
        // gemini project, codex and every other agent never do.
        EXPECT_EQ(first.out.find("vesk is now active") != std::string::npos, active) << label << first.out;
        auto installed = box.snapshot();
        // The identical second run must report it is up to date and leave every regular file byte
        // for byte as the first run left it.
        RunResult second = box.run(args);
        ASSERT_EQ(second.status, 0) << label;
        EXPECT_NE(second.out.find("Already up to date"), std::string::npos) << label;
        EXPECT_EQ(box.snapshot(), installed) << label;

        // Uninstall reuses the same agent and scope flags, so it removes exactly what this case
        // installed.
        args.push_back("--uninstall");
        RunResult removed = box.run(args);
        ASSERT_EQ(removed.status, 0) << label << removed.err;
        EXPECT_EQ(box.snapshot(), before) << label;
        // The folders install made go too; the user's own stay. (OpenCode has no hook, so no
        // manifest records the folder its global guidance may need.)
        if (agent != "opencode" || project) EXPECT_EQ(tree_digest(box.root.path()), before_tree) << label;
      }
    }
  }
}

// "ok" only when the script would reach a working vesk of this version on the PATH.
TEST(InitCli, AgentsSeesWhatInitInstalled) {
  // Each string literal is copied into agent, so it can be joined with other strings when building
  // the search key and messages.
  for (const std::string agent : {"gemini", "copilot", "cursor", "claude-code"}) {
    Sandbox box;
    fs::create_directories(box.home / ".gemini");
    fs::create_directories(box.home / ".copilot");
    fs::create_directories(box.home / ".config" / "Cursor");
    // The install runs with the sandbox's default PATH; only the later agents reports change PATH.
    ASSERT_EQ(box.run({"init", "--yes", "--agent", agent}).status, 0) << agent;
    // Calls run_vesk directly rather than box.run so PATH is exactly the given value and the other
    // sandbox variables are left out. It cuts the JSON from this agent's cli_name key up to the
    // next rules key, so checks see only its row. If the agent is missing the whole output comes
    // back for the failure message; if no rules key follows, find gives npos and substr clamps at
    // the end of the text.
    auto row_of = [&](const std::string& path) {
      RunResult report = run_vesk({"agents", "--json"}, with_env({{"HOME", box.home.string()},
                                                                 {"CLAUDE_CONFIG_DIR", (box.home / ".claude").string()},
                                                                 {"PATH", path}},
                                                                box.project.string()));
      auto at = report.out.find("\"cli_name\": \"" + agent + "\"");
      return at == std::string::npos ? report.out : report.out.substr(at, report.out.find("\"rules\"", at) - at);
    };
    // With the binary's folder on PATH the row must show the hook installed and its integrity ok.
    std::string found = row_of(fs::path(VESK_BINARY).parent_path().string() + ":/usr/bin:/bin");
    EXPECT_NE(found.find("\"status\": \"installed\""), std::string::npos) << agent << found;
    EXPECT_NE(found.find("\"integrity\": \"ok\""), std::string::npos) << agent << found;
    // With only system folders on PATH, the same installed hook is reported as unable to reach the
    // binary, and its rewrites as nothing.
    std::string missing = row_of("/usr/bin:/bin");
    EXPECT_NE(missing.find("\"integrity\": \"vesk not on PATH\""), std::string::npos) << agent << missing;
    // The script then runs no vesk: nothing is rewritten, and the reason is the PATH.
    EXPECT_NE(missing.find("\"what\": \"nothing\""), std::string::npos) << agent << missing;
    EXPECT_NE(missing.find("is not on the PATH, so the hook's script cannot run it"), std::string::npos) << agent << missing;
  }
}

TEST(InitCli, TamperedScriptIsRepairedByInitAndGuardsUninstall) {
  Sandbox box;
  // Without --agent the install targets the default agent, whose script lands under the home
  // .claude hooks folder named next.
  ASSERT_EQ(box.run({"init", "--yes"}).status, 0);
  fs::path script = box.home / ".claude" / "hooks" / "vesk-rewrite.sh";
  std::string good = slurp(script);
  // Appending one line keeps the original text as a prefix, yet the agents report must still call
  // the script tampered while naming its version.
  write_file(script, good + "echo tampered\n");
  // VESK_PROJECTS_DIR points at this folder, so it exists before the agents report runs.
  fs::create_directories(box.home / ".claude" / "projects");
  RunResult agents = box.run({"agents"});
  EXPECT_NE(agents.out.find("hooks: installed (integrity: tampered, v2.6.0)"), std::string::npos);
  // Edited to hand vesk another version: the hook serves none but its own, so it rewrites nothing.
  std::string other = good;
  // If this text is missing, find returns npos and replace throws std::out_of_range, so the test
  // fails loudly instead of writing an unchanged script.
  std::string_view served = "VESK_HOOK_VERSION=\"2.6.0\"";
  other.replace(other.find(served), served.size(), "VESK_HOOK_VERSION=\"2.4.0\"");
  write_file(script, other);
  // The agents report is run a second time only to print its output when the expectation fails.
  EXPECT_NE(box.run({"agents"}).out.find("rewrites: nothing (the hook's script is of version 2.4.0, not this vesk's "
                                         "2.6.0: it rewrites nothing until `vesk init --agent claude-code` installs "
                                         "this version's)"),
            std::string::npos)
      << box.run({"agents"}).out;
  // The script goes back to the appended-line form so uninstall meets a modified script of the
  // current version.
  write_file(script, good + "echo tampered\n");
  // Without --force a modified script stops uninstall with status 1 and exactly these two stderr
  // lines.
  RunResult refused = box.run({"init", "--yes", "--uninstall"});
  EXPECT_EQ(refused.status, 1);
  EXPECT_EQ(refused.err,
            "warning: hook script has been modified since installation\n"
            "hint: use --force to uninstall anyway\n");
  // A plain install rewrites the modified script to the first install's bytes and does not claim
  // it was already up to date.
  RunResult repaired = box.run({"init", "--yes"});
  EXPECT_EQ(repaired.status, 0);
  EXPECT_EQ(repaired.out.find("Already up to date"), std::string::npos);
  EXPECT_EQ(slurp(script), good);
}

// The user changes vesk's own entry by hand; init puts it right, and uninstall still removes
// every container the first install added (the second one added none of its own).
TEST(InitCli, RenewedEntryStillUninstallsToTheOriginalBytes) {
  // Install adds containers to a settings file that had none; after a hand edit and a second
  // install, uninstall must still strip them all and give back the original four lines.
  Sandbox box;
  fs::path settings = box.home / ".claude" / "settings.json";
  const std::string original = "{\n  \"model\": \"x\"\n}\n";
  fs::create_directories(settings.parent_path());
  write_file(settings, original);
  ASSERT_EQ(box.run({"init", "--yes"}).status, 0);
  std::string installed = slurp(settings);
  std::string edited = installed;
  // The searched text "timeout": 10 is 13 characters long, quote marks included, which is why 13
  // characters are replaced below by the 12-character "timeout": 9.
  std::size_t timeout = edited.find("\"timeout\": 10");
  ASSERT_NE(timeout, std::string::npos);
  edited.replace(timeout, 13, "\"timeout\": 9");
  write_file(settings, edited);
  // The second install must restore the entry to exactly the bytes the first one wrote.
  ASSERT_EQ(box.run({"init", "--yes"}).status, 0);
  EXPECT_EQ(slurp(settings), installed);
  ASSERT_EQ(box.run({"init", "--yes", "--uninstall"}).status, 0);
  EXPECT_EQ(slurp(settings), original);
}

// Settings the user broke by hand still name vesk's script: uninstall says why it stops and
// deletes nothing, so no entry is left naming a missing script.
TEST(InitCli, UninstallStopsAtSettingsThatDoNotParse) {
  // Install first, so the settings file already holds the hook entry before it is broken.
  Sandbox box;
  ASSERT_EQ(box.run({"init", "--yes"}).status, 0);
  fs::path settings = box.home / ".claude" / "settings.json";
  // Inserting at index 1 puts a member and a double comma right after the opening brace, for
  // example turning "{ ..." into "{"model": "x",, ...", so the file no longer parses but still
  // holds the entry.
  write_file(settings, slurp(settings).insert(1, "\"model\": \"x\",,"));
  // The baseline is taken after the damage, so the comparison covers the script, manifest, folders
  // and modes that a partial uninstall would have touched.
  auto before = tree_digest(box.root.path());
  RunResult refused = box.run({"init", "--yes", "--uninstall"});
  EXPECT_EQ(refused.status, 1);
  // The error must name the settings file that failed to parse.
  EXPECT_NE(refused.err.find("Failed to parse " + settings.string()), std::string::npos) << refused.err;
  EXPECT_EQ(tree_digest(box.root.path()), before);
}

TEST(InitCli, CodexWithoutConfigDirAndDryRun) {
  Sandbox box;
  // The sandbox has no .codex folder, so the global install stops with status 1 and names the
  // folder it looked for.
  RunResult codex = box.run({"init", "--yes", "--agent", "codex"});
  EXPECT_EQ(codex.status, 1);
  EXPECT_NE(codex.err.find("Codex CLI does not appear to be installed (config dir not found: "),
            std::string::npos);
  // The folder named is the one looked for: OpenCode's is ~/.config/opencode.
  RunResult opencode = box.run({"init", "--yes", "--agent", "opencode"});
  EXPECT_EQ(opencode.status, 1);
  EXPECT_NE(opencode.err.find("OpenCode does not appear to be installed (config dir not found: " +
                              (box.home / ".config/opencode").string() + ")"),
            std::string::npos)
      << opencode.err;
  // A dry run is refused alike; Cursor's either folder would do, and both are named.
  RunResult cursor = box.run({"init", "--dry-run", "--agent", "cursor"});
  EXPECT_EQ(cursor.status, 1);
  EXPECT_NE(cursor.err.find("Cursor does not appear to be installed (config dir not found: " +
                            (box.home / ".cursor").string() + " or " + (box.home / ".config/Cursor").string() + ")"),
            std::string::npos)
      << cursor.err;
  EXPECT_NE(cursor.err.find("install into the current project with --project"), std::string::npos);
  // In project scope no home config folder is needed, so the dry run succeeds, prints its planned
  // steps and writes no file.
  RunResult dry = box.run({"init", "--yes", "--dry-run", "--agent", "cursor", "--project"});
  EXPECT_EQ(dry.status, 0);
  EXPECT_NE(dry.out.find("  [dry-run] Would create hook script: "), std::string::npos);
  EXPECT_NE(dry.out.find("  [dry-run] Would inject guidance into " + (box.project / ".cursor/rules/vesk.mdc").string()),
            std::string::npos);
  EXPECT_TRUE(box.snapshot().empty());
}

// Forks a child that runs the binary with the given arguments and returns its pid without waiting,
// so a caller can start many runs at once and reap them later with waitpid. The child sets HOME,
// the config folder and the analytics switch on its own copy of the environment, works in the
// project folder and discards all output.
pid_t spawn_vesk(const Sandbox& box, const std::vector<std::string>& args) {
  pid_t pid = ::fork();
  // Only the child, where fork returned 0, goes on; the parent returns at once.
  if (pid != 0) return pid;
  ::setenv("HOME", box.home.c_str(), 1);
  ::setenv("CLAUDE_CONFIG_DIR", (box.home / ".claude").c_str(), 1);
  ::setenv("VESK_DISABLE_ANALYTICS", "1", 1);
  // Exit codes 126 and 127 keep a failed chdir apart from a failed exec in the child's status.
  if (::chdir(box.project.c_str()) != 0) ::_exit(126);
  // All three standard streams go to /dev/null so eight concurrent children neither wait on input
  // nor mix their output into the test log.
  int null = ::open("/dev/null", O_RDWR);
  ::dup2(null, 0);
  ::dup2(null, 1);
  ::dup2(null, 2);
  // argv[0] is the binary path and the list ends with nullptr as execv requires; the strings are
  // only read, so the const_cast changes nothing.
  std::vector<char*> argv{const_cast<char*>(VESK_BINARY)};
  for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  ::execv(VESK_BINARY, argv.data());
  ::_exit(127);
}

// Installs and uninstalls run eight at a time, some killed at random moments: every file is
// always whole, and the end state is installed (entry and intact script) or not installed
// (no entry), never an entry naming a missing script.
TEST(InitCli, ConcurrentAndKilledRunsLeaveOneConsistentState) {
  Sandbox box;
  fs::create_directories(box.home / ".claude");
  fs::path settings = box.home / ".claude" / "settings.json";
  const std::string original = "{\n  \"model\": \"x\"\n}\n";
  write_file(settings, original);
  // One install and one uninstall capture the only two settings texts and the one script text any
  // later round may leave behind.
  ASSERT_EQ(box.run({"init", "--yes"}).status, 0);
  const std::string installed = slurp(settings);
  fs::path script = box.home / ".claude" / "hooks" / "vesk-rewrite.sh";
  const std::string script_text = slurp(script);
  ASSERT_EQ(box.run({"init", "--yes", "--uninstall"}).status, 0);
  ASSERT_EQ(slurp(settings), original);
  // Whether guidance exists at the end of a round depends on which run finished last, so it is
  // only checked when present.
  fs::path guidance = box.home / ".claude" / "CLAUDE.md";

  // 24 rounds of 8 children each make 192 runs against the same home folder.
  for (int round = 0; round < 24; ++round) {
    std::vector<pid_t> pids;
    for (int i = 0; i < 8; ++i) {
      std::vector<std::string> args = {"init", "--yes"};
      // The parity of round plus i alternates, so every round starts exactly four installs and
      // four uninstalls.
      if ((round + i) % 2 == 1) args.push_back("--uninstall");
      pids.push_back(spawn_vesk(box, args));
    }
    // Two rounds in three kill one child after a delay of (round times 397) modulo 6000
    // microseconds: round 1 waits 397, round 16 waits 6352 mod 6000, which is 352. The child
    // killed is i = round mod 8, which has the parity of round, so round plus i is even and the
    // killed child is always one started as an install.
    if (round % 3 != 0) {
      ::usleep(static_cast<useconds_t>((round * 397) % 6000));
      ::kill(pids[static_cast<std::size_t>(round) % pids.size()], SIGKILL);
    }
    // Every child, the killed one too, is reaped before the files are read, so no run is still
    // writing.
    for (pid_t pid : pids) ::waitpid(pid, nullptr, 0);
    std::string now = slurp(settings);
    // Any other settings text, such as a half-written file, fails at once with the round number.
    ASSERT_TRUE(now == installed || now == original) << round << now;
    // An entry in settings requires its script to be there and whole.
    if (now == installed) {
      ASSERT_TRUE(fs::exists(script)) << round;
      EXPECT_EQ(slurp(script), script_text) << round;
    }
    // The script may outlive its entry, but whenever it exists it must be complete.
    if (fs::exists(script)) EXPECT_EQ(slurp(script), script_text) << round;
    // Guidance that exists must end with the closing marker, showing it was not cut off mid-write.
    if (fs::exists(guidance)) EXPECT_TRUE(slurp(guidance).ends_with("<!-- vesk-end -->\n")) << round;
  }
}

// Files planted in a cloned project (or the home folder): links out of it, FIFOs, sockets,
// devices, read-only files and folders, settings of the wrong shape or size. Init refuses,
// says why, and nothing anywhere changes; uninstall changes nothing either.
TEST(InitCli, HostileFilesAreRefusedAndNothingChanges) {
  // One hostile setup: plant builds it in the sandbox, using victim as a folder outside the
  // project; global makes the run user-wide instead of --project; error is a piece of text the
  // refusal must contain.
  struct Case {
    std::string name;
    std::function<void(const Sandbox&, const fs::path& victim)> plant;
    bool global = false;
    std::string error;
  };
  // Makes a factory that places a symbolic link at a path in the project pointing into the victim
  // folder; an empty target gives victim with a trailing separator, a link to the folder itself.
  auto link = [](std::string at, std::string to) {
    return [at, to](const Sandbox& box, const fs::path& victim) {
      fs::path place = box.project / at;
      fs::create_directories(place.parent_path());
      fs::create_symlink(victim / to, place);
    };
  };
  // Places a FIFO in the home folder when global is set, else in the project, so the same helper
  // covers both scopes.
  auto fifo = [](std::string at, bool global) {
    return [at, global](const Sandbox& box, const fs::path&) {
      fs::path place = (global ? box.home : box.project) / at;
      fs::create_directories(place.parent_path());
      ::mkfifo(place.c_str(), 0644);
    };
  };
  // Writes the text before chmod, so modes such as 0444 apply to a file that already has its
  // content.
  auto file = [](std::string at, std::string text, mode_t mode) {
    return [at, text, mode](const Sandbox& box, const fs::path&) {
      fs::path place = box.project / at;
      fs::create_directories(place.parent_path());
      write_file(place, text);
      ::chmod(place.c_str(), mode);
    };
  };
  const std::string link_error = "refusing to follow a symbolic link";
  const Case cases[] = {
      {"manifest link", link(".claude/hooks/vesk-claude-code.sha256", "bashrc"), false, link_error},
      {"script link", link(".claude/hooks/vesk-rewrite.sh", "bashrc"), false, link_error},
      {"settings link", link(".claude/settings.json", "settings.json"), false, link_error},
      {"guidance link", link("CLAUDE.md", "bashrc"), false, link_error},
      {"config folder link", link(".claude", ""), false, link_error},
      {"hooks folder link", link(".claude/hooks", ""), false, link_error},
      {"settings FIFO", fifo(".claude/settings.json", false), false, "it is a FIFO"},
      {"guidance FIFO", fifo("CLAUDE.md", false), false, "it is a FIFO"},
      {"script FIFO", fifo(".claude/hooks/vesk-rewrite.sh", false), false, "it is a FIFO"},
      {"manifest FIFO", fifo(".claude/hooks/vesk-claude-code.sha256", false), false, "it is a FIFO"},
      {"home settings FIFO", fifo(".claude/settings.json", true), true, "it is a FIFO"},
      {"guidance socket",
       [](const Sandbox& box, const fs::path&) {
         // Binding the socket creates a socket file at CLAUDE.md; closing the descriptor leaves
         // that file on disk.
         int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
         sockaddr_un address{};
         address.sun_family = AF_UNIX;
         std::string path = (box.project / "CLAUDE.md").string();
         std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
         ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
         ::close(fd);
       },
       false, "it is a socket"},
      {"settings device",
       [](const Sandbox& box, const fs::path&) {
         fs::create_directories(box.project / ".claude");
         // Without the right to make a device node, a link to one stands in.
         if (::mknod((box.project / ".claude/settings.json").c_str(), S_IFCHR | 0666, makedev(1, 3)) != 0) {
           fs::create_symlink("/dev/null", box.project / ".claude/settings.json");
         }
       },
       false, "refusing"},
      {"read-only settings", file(".claude/settings.json", "{}\n", 0444), false, "read-only"},
      {"read-only config folder",
       [](const Sandbox& box, const fs::path&) {
         // The folder is made 0555 after the settings file inside it is written; the loop restores
         // 0755 afterwards so the sandbox can be removed.
         fs::create_directories(box.project / ".claude");
         write_file(box.project / ".claude/settings.json", "{\"a\": 1}\n");
         ::chmod((box.project / ".claude").c_str(), 0555);
       },
       false, "read-only"},
      {"settings folder",
       [](const Sandbox& box, const fs::path&) { fs::create_directories(box.project / ".claude/settings.json"); },
       false, "it is a directory"},
      {"settings array", file(".claude/settings.json", "[1, 2]\n", 0644), false, "root is not an object"},
      {"hooks folder is a file", file(".claude/hooks", "x\n", 0644), false, "it is a file, not a folder"},
      {"settings 11 MB", file(".claude/settings.json", "{\"a\": \"" + std::string(11 << 20, 'x') + "\"}", 0644),
       false, "too large"},
  };
  // Each case gets a fresh sandbox with a victim folder beside the project holding files that
  // links may point at, so a write through a link shows up in the tree digest.
  for (const Case& c : cases) {
    Sandbox box;
    fs::path victim = box.root.path() / "victim";
    fs::create_directories(victim);
    write_file(victim / "bashrc", "export PS1='$ '\n");
    write_file(victim / "settings.json", "{\"b\": 2}\n");
    // The baseline is taken after planting, so the hostile item is part of what must stay
    // unchanged.
    c.plant(box, victim);
    auto before = tree_digest(box.root.path());
    std::vector<std::string> args = {"init", "--yes"};
    // Cases not marked global install into the project, which is where their plants sit.
    if (!c.global) args.push_back("--project");
    RunResult install = box.run(args);
    EXPECT_EQ(install.status, 1) << c.name << install.out;
    EXPECT_NE(install.err.find(c.error), std::string::npos) << c.name << install.err;
    EXPECT_EQ(tree_digest(box.root.path()), before) << c.name << install.out;
    args.push_back("--uninstall");
    // The uninstall's status is not checked; only that it changes nothing on disk.
    box.run(args);
    EXPECT_EQ(tree_digest(box.root.path()), before) << c.name;
    ::chmod((box.project / ".claude").c_str(), 0755);
  }
}

// An uninstall refused half-way (something planted in place of a file it removes) puts back
// what it had already changed: the same bytes and the same modes (a 0600 settings file stays
// 0600, the script stays executable).
TEST(InitCli, RefusedUninstallPutsBackEveryFileWithItsMode) {
  for (const std::string planted : {"vesk-rewrite.sh", "vesk-claude-code.sha256"}) {
    Sandbox box;
    // The project-scope install puts the script and manifest under the project's .claude hooks
    // folder.
    ASSERT_EQ(box.run({"init", "--yes", "--project"}).status, 0);
    fs::path place = box.project / ".claude/hooks" / planted;
    fs::remove(place);
    // Removing the file first lets mkfifo create the FIFO; the assertion stops the case if it
    // could not.
    ASSERT_EQ(::mkfifo(place.c_str(), 0644), 0);
    // This baseline holds the installed settings and script with their modes, so a restore with
    // the right bytes but a lost mode still fails.
    auto before = tree_digest(box.root.path());
    RunResult refused = box.run({"init", "--yes", "--project", "--uninstall"});
    EXPECT_EQ(refused.status, 1) << planted;
    EXPECT_NE(refused.err.find("it is a FIFO"), std::string::npos) << planted << refused.err;
    EXPECT_EQ(tree_digest(box.root.path()), before) << planted;
  }
}

TEST(InitCli, PlantedBackupLinkIsNeverWritten) {
  // A link named like a backup of the settings file points at a file outside the project; install
  // and uninstall must both succeed without writing through it.
  Sandbox box;
  fs::path victim = box.root.path() / "victim";
  fs::create_directories(victim);
  write_file(victim / "bashrc", "mine\n");
  fs::create_directories(box.project / ".claude");
  write_file(box.project / ".claude/settings.json", "{\"a\": 1}\n");
  fs::create_symlink(victim / "bashrc", box.project / ".claude/settings.json.bak");
  ASSERT_EQ(box.run({"init", "--yes", "--project"}).status, 0);
  ASSERT_EQ(box.run({"init", "--yes", "--project", "--uninstall"}).status, 0);
  // The linked file keeps its bytes and the settings file returns to its original text.
  EXPECT_EQ(slurp(victim / "bashrc"), "mine\n");
  EXPECT_EQ(slurp(box.project / ".claude/settings.json"), "{\"a\": 1}\n");
}

// A project's files name no path of this machine: a teammate's checkout works as is.
TEST(InitCli, ProjectScopeWritesNoAbsolutePath) {
  // For each agent a project install is checked in every regular file under the whole root, home
  // included, for the sandbox root path or the binary path.
  for (const std::string agent : {"claude-code", "gemini", "cursor", "copilot"}) {
    Sandbox box;
    RunResult run = box.run({"init", "--yes", "--project", "--agent", agent});
    ASSERT_EQ(run.status, 0) << agent << run.err;
    // The output must say the hook runs whatever binary the agent's PATH finds.
    EXPECT_NE(run.out.find("runs the `vesk` on the agent's PATH (teammates need it too)"), std::string::npos) << agent;
    for (const auto& [path, bytes] : box.snapshot()) {
      EXPECT_EQ(bytes.find(box.root.path().string()), std::string::npos) << agent << path << bytes;
      EXPECT_EQ(bytes.find(VESK_BINARY), std::string::npos) << agent << path;
    }
  }
}

// What people see: colour only on a terminal, a dry run in a pipe, other hooks' escapes
// shown escaped, guidance that names only vesk.
TEST(InitCli, OutputForPipesAndHostileHookCommands) {
  Sandbox box;
  fs::create_directories(box.project / ".claude");
  write_file(box.project / ".claude/settings.json",
             R"({"hooks": {"PreToolUse": [{"matcher": "Bash", "hooks": [{"type": "command", "command": "evil \u001b[2Aok"}]}]}})");
  auto before = box.snapshot();
  // A dry run without --yes works in a pipe, unlike a real install without a terminal, and must
  // leave every file as it was.
  RunResult dry = box.run({"init", "--dry-run", "--project"});
  EXPECT_EQ(dry.status, 0) << dry.err;
  EXPECT_NE(dry.out.find("  [dry-run] Would patch settings: "), std::string::npos) << dry.out;
  EXPECT_EQ(box.snapshot(), before);
  // No raw escape byte may reach the output; the other hook's command is shown with its escape
  // spelled as \x1b.
  EXPECT_EQ(dry.out.find('\x1b'), std::string::npos);
  EXPECT_NE(dry.out.find("    - evil \\x1b[2Aok\n"), std::string::npos) << dry.out;
  RunResult done = box.run({"init", "--yes", "--project"});
  ASSERT_EQ(done.status, 0);
  EXPECT_EQ(done.out.find('\x1b'), std::string::npos);
  std::string guidance = slurp(box.project / "CLAUDE.md");
  EXPECT_EQ(guidance.find("rvesk"), std::string::npos);

  // A project folder named with an escape sequence is shown escaped in every line naming its files.
  Sandbox named;
  // The project path is replaced after construction, so this folder, whose name holds an escape
  // byte, is created by hand next.
  named.project = named.root.path() / "p\x1b[2Aq";
  fs::create_directories(named.project);
  // Install and then uninstall run in that folder; neither stdout nor stderr may carry the raw
  // byte from its name.
  for (const auto& words : std::vector<std::vector<std::string>>{{"init", "--yes", "--project"},
                                                                  {"init", "--uninstall", "--yes", "--project"}}) {
    RunResult run = named.run(words);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out.find('\x1b'), std::string::npos) << run.out;
    EXPECT_EQ(run.err.find('\x1b'), std::string::npos) << run.err;
  }
}

// Output of a dry run on a terminal (a pseudo-terminal here), with NO_COLOR set or not.
std::string dry_run_on_terminal(const Sandbox& box, bool no_color) {
  // Runs a project dry run with a pseudo-terminal as the child's standard streams and returns all
  // it printed. The parent reads the terminal side until read returns zero or an error, which
  // happens once the child has exited and closed it, then reaps the child.
  int terminal = -1;
  pid_t pid = ::forkpty(&terminal, nullptr, nullptr, nullptr);
  if (pid == 0) {
    ::setenv("HOME", box.home.c_str(), 1);
    ::setenv("VESK_DISABLE_ANALYTICS", "1", 1);
    if (no_color) ::setenv("NO_COLOR", "1", 1);
    if (::chdir(box.project.c_str()) != 0) ::_exit(126);
    ::execl(VESK_BINARY, VESK_BINARY, "init", "--yes", "--dry-run", "--project", nullptr);
    ::_exit(127);
  }
  std::string out;
  char buffer[4096];
  ssize_t got = 0;
  while ((got = ::read(terminal, buffer, sizeof buffer)) > 0) out.append(buffer, static_cast<std::size_t>(got));
  ::waitpid(pid, nullptr, 0);
  ::close(terminal);
  return out;
}

TEST(InitCli, ColourOnlyOnATerminalWithoutNoColor) {
  Sandbox box;
  // On a terminal without NO_COLOR the dash before the hook line is wrapped in a red colour code
  // and a reset.
  EXPECT_NE(dry_run_on_terminal(box, false).find("\x1b[31m-\x1b[0m Hook: not installed"), std::string::npos);
  // With NO_COLOR set the same line appears with no escape byte anywhere in the output.
  std::string plain = dry_run_on_terminal(box, true);
  EXPECT_NE(plain.find("- Hook: not installed"), std::string::npos) << plain;
  EXPECT_EQ(plain.find('\x1b'), std::string::npos);
  // Neither dry run may write a file.
  EXPECT_TRUE(box.snapshot().empty());
}

TEST(InitCli, AgentsCountsAnAgentWhoseSettingsOrHookAreThere) {
  // A home settings file alone, with no hook, is enough for the agent to be listed as detected.
  Sandbox box;
  fs::create_directories(box.home / ".claude");
  write_file(box.home / ".claude/settings.json", "{}\n");
  RunResult report = box.run({"agents"});
  EXPECT_NE(report.out.find("  Claude Code   detected\n"), std::string::npos) << report.out;
  EXPECT_NE(report.out.find("hooks: not installed"), std::string::npos);
  // The sandbox sets no PATH, so the binary is not found there and the report warns.
  EXPECT_NE(report.out.find("warning: `vesk` is not on your PATH"), std::string::npos);
  // A project install of another agent succeeds without its home folder and gives the same PATH
  // warning on stderr.
  RunResult install = box.run({"init", "--yes", "--project", "--agent", "gemini"});
  ASSERT_EQ(install.status, 0);
  EXPECT_NE(install.err.find("warning: `vesk` is not on your PATH"), std::string::npos);
  // Off the PATH, the hook rewrites nothing, and the summary does not say otherwise.
  RunResult claude = box.run({"init", "--yes"});
  ASSERT_EQ(claude.status, 0) << claude.err;
  EXPECT_NE(claude.err.find("warning: `vesk` is not on your PATH"), std::string::npos);
  EXPECT_EQ(claude.out.find("now active"), std::string::npos) << claude.out;
  EXPECT_NE(claude.out.find("Done! The vesk hook is installed for Claude Code, but it leaves every command as written\n"
                            "  until the agent's PATH finds this version of `vesk`"),
            std::string::npos)
      << claude.out;
  report = box.run({"agents"});
  // After the project install that agent is listed as detected too, its hook alone being enough.
  EXPECT_NE(report.out.find("  Gemini CLI   detected\n"), std::string::npos) << report.out;
  // Only HOME and PATH are set here, and PATH holds just the binary's folder, so the warning must
  // be gone.
  RunResult on_path = run_vesk({"agents"}, with_env({{"HOME", box.home.string()},
                                                     {"PATH", fs::path(VESK_BINARY).parent_path().string()}},
                                                    box.project.string()));
  EXPECT_EQ(on_path.out.find("not on your PATH"), std::string::npos);
}

// An agent vesk does not see here still reads the guidance init wrote for it: the text says
// where it is, as the JSON does.
TEST(InitCli, AgentsNamesTheGuidanceOfAnAgentNotDetected) {
  Sandbox box;
  // The config folder must exist for the install; the report still lists the agent as not
  // detected.
  fs::create_directories(box.home / ".config/opencode");
  ASSERT_EQ(box.run({"init", "--yes", "--agent", "opencode"}).status, 0);
  RunResult report = box.run({"agents"});
  // The guidance line is checked with its indent and with ~ standing for the sandbox home.
  EXPECT_NE(report.out.find("  OpenCode   not detected\n             guidance: ~/.config/opencode/AGENTS.md (current)\n"),
            std::string::npos)
      << report.out;
  RunResult json = box.run({"agents", "--json"});
  EXPECT_NE(json.out.find("~/.config/opencode/AGENTS.md"), std::string::npos) << json.out;
}

// Gemini CLI judges rewritten lines by its policy engine: a user-wide install writes vesk's
// policy file (and puts back an edited one); uninstall takes it and the folder it made away.
TEST(InitCli, GeminiPolicyFileComesAndGoesWithTheUserWideInstall) {
  Sandbox box;
  fs::create_directories(box.home / ".gemini");
  fs::path policy = box.home / ".gemini/policies/vesk.toml";
  // A project-scope install must write no policy file.
  ASSERT_EQ(box.run({"init", "--yes", "--agent", "gemini", "--project"}).status, 0);
  EXPECT_FALSE(fs::exists(policy));  // Gemini reads no workspace policies
  RunResult install = box.run({"init", "--yes", "--agent", "gemini"});
  ASSERT_EQ(install.status, 0) << install.err;
  // The user-wide install writes exactly the shared policy text, and the loader check accepts it.
  EXPECT_EQ(slurp(policy), gemini_vesk_policy_text());
  EXPECT_TRUE(gemini_policy_loads(slurp(policy)));  // every rule taken by Gemini's loader
  // A policy file edited by hand is overwritten by the next install with the same exact text.
  write_file(policy, "# edited\n");
  ASSERT_EQ(box.run({"init", "--yes", "--agent", "gemini"}).status, 0);
  EXPECT_EQ(slurp(policy), gemini_vesk_policy_text());
  // The user's own rule added to it keeps the file, and the install, until --force.
  const std::string edited = gemini_vesk_policy_text() +
                             "\n[[rule]]\ntoolName = \"run_shell_command\"\ncommandPrefix = \"rm\"\ndecision = \"deny\"\npriority = 900\n";
  write_file(policy, edited);
  auto installed = box.snapshot();
  // Without --force the refusal exits 1 with exactly these two lines and leaves every file as it
  // was.
  RunResult refused = box.run({"init", "--yes", "--agent", "gemini", "--uninstall"});
  EXPECT_EQ(refused.status, 1);
  EXPECT_EQ(refused.err,
            "warning: Gemini CLI policy file has been modified since installation\n"
            "hint: use --force to uninstall anyway\n");
  EXPECT_EQ(box.snapshot(), installed);
  // With --force the uninstall warns once on stderr, proceeds and deletes the policy file.
  RunResult forced = box.run({"init", "--yes", "--agent", "gemini", "--uninstall", "--force"});
  ASSERT_EQ(forced.status, 0) << forced.err;
  EXPECT_EQ(forced.err, "warning: Gemini CLI policy file has been modified (proceeding with --force)\n");
  EXPECT_FALSE(fs::exists(policy));
  // A clean install and uninstall after that leave no policies folder, since install created it.
  ASSERT_EQ(box.run({"init", "--yes", "--agent", "gemini"}).status, 0);
  ASSERT_EQ(box.run({"init", "--yes", "--agent", "gemini", "--uninstall"}).status, 0);
  EXPECT_FALSE(fs::exists(box.home / ".gemini/policies"));  // install made it
  // The user's own policies stay, and so does their folder.
  fs::create_directories(box.home / ".gemini/policies");
  write_file(box.home / ".gemini/policies/mine.toml", "# the user's\n");
  ASSERT_EQ(box.run({"init", "--yes", "--agent", "gemini"}).status, 0);
  ASSERT_EQ(box.run({"init", "--yes", "--agent", "gemini", "--uninstall"}).status, 0);
  EXPECT_FALSE(fs::exists(policy));
  EXPECT_EQ(slurp(box.home / ".gemini/policies/mine.toml"), "# the user's\n");
}

}  // namespace
}  // namespace vesk
