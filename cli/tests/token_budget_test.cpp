/*
 * Tests the token-budget cascade. The cascade asks a transform for one view of a file per mode, in
 * an order set by the requested mode and the language, and returns the first non-empty view whose
 * token count is within the budget. It says so on standard error whenever the answer is not the
 * requested mode. When no view fits, the smallest non-empty view is cut to whole lines and
 * followed by a comment-style marker counting the dropped lines. FakeEngine drives
 * run_token_cascade directly and records the order of calls, and cut_by_scan recomputes each cut
 * by a linear scan to check truncate_to_token_budget. The TokenBudgetCli fixture runs the built
 * binary in a temporary directory and compares its budgeted output with plain views of the same
 * files.
 */
#include "cascade/token_budget.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <map>

#include <fmt/format.h>

#include "run_vesk.hpp"
#include "tokens/tokenizer.hpp"

namespace vesk {
namespace {

using ::testing::internal::CaptureStderr;
using ::testing::internal::GetCapturedStderr;

// kSmall is a single short line well within kBudget, while kLarge, 4000 characters plus a newline,
// is expected to exceed it, so each mode fits or not by which of the two it returns.
const std::string kSmall = "x\n";
const std::string kLarge = std::string(4000, 'y') + "\n";
constexpr std::uint64_t kBudget = 100;

// A stand-in engine: a fixed text per mode, recording the modes asked for.
struct FakeEngine {
  explicit FakeEngine(std::map<Mode, std::string> fixed = {}) : texts(std::move(fixed)) {}

  // A mode missing from texts returns kLarge, so a default-constructed engine puts every view over
  // budget.
  std::map<Mode, std::string> texts;
  // When set, the call for this mode is still recorded but returns an error instead of text.
  std::optional<Mode> failing;
  // Every mode asked for, in order, including a failing one, so tests can compare it with the
  // expected cascade order.
  std::vector<Mode> calls;

  ModeTransform transform() {
    // The lambda captures this, so the engine must outlive every use of the returned transform.
    return [this](Mode mode) -> Result<std::string> {
      calls.push_back(mode);
      // Comparing an empty optional with a mode is false, so no mode fails by default.
      if (failing == mode) return fail("engine failed");
      auto found = texts.find(mode);
      return found != texts.end() ? found->second : kLarge;
    };
  }
};

// escalation builds the expected standard-error line for a move from the requested mode to
// another, with the token count of the winning text, e.g. "escalated from structure to signatures
// mode (N tokens)".
std::string escalation(std::string_view from, std::string_view to, const std::string& text) {
  return fmt::format("[vesk] token budget: escalated from {} to {} mode ({} tokens)\n", from, to,
                     count_tokens(text));
}

// cut_notice builds the line printed once no mode fits and the named mode's view is cut by lines.
std::string cut_notice(std::string_view mode) {
  return fmt::format(
      "[vesk] token budget: all modes exceeded budget, applying line truncation ({} mode)\n", mode);
}

// With the requested Minimal view fitting, exactly one transform call is made and nothing reaches
// standard error.
TEST(TokenBudget, RequestedModeThatFitsWinsSilently) {
  FakeEngine engine({{Mode::Minimal, kSmall}});
  CaptureStderr();
  auto outcome = run_token_cascade(Language::Rust, Mode::Minimal, kBudget, engine.transform());
  EXPECT_EQ(GetCapturedStderr(), "");
  ASSERT_TRUE(outcome);
  EXPECT_EQ(outcome->output, kSmall);
  EXPECT_EQ(outcome->effective_mode, Mode::Minimal);
  EXPECT_EQ(engine.calls, std::vector<Mode>{Mode::Minimal});
}

// Structure returns kLarge and the next mode in its list, Signatures, returns kSmall, so the
// cascade stops there after printing one escalation line.
TEST(TokenBudget, EscalatesAlongTheListOfTheRequestedMode) {
  FakeEngine engine({{Mode::Signatures, kSmall}});
  CaptureStderr();
  auto outcome = run_token_cascade(Language::Go, Mode::Structure, kBudget, engine.transform());
  EXPECT_EQ(GetCapturedStderr(), escalation("structure", "signatures", kSmall));
  ASSERT_TRUE(outcome);
  EXPECT_EQ(outcome->effective_mode, Mode::Signatures);
  EXPECT_EQ(outcome->output, kSmall);
}

TEST(TokenBudget, NothingFitsThenTheSmallestViewIsCut) {
  // Every view is kLarge here, so no mode fits and all six modes are asked for once, whatever was
  // requested. With views of equal size the expected cut falls on Types.
  for (Mode requested : kAllModes) {
    FakeEngine engine;
    CaptureStderr();
    auto outcome = run_token_cascade(Language::Python, requested, kBudget, engine.transform());
    std::string err = GetCapturedStderr();
    ASSERT_TRUE(outcome);
    // The requested list, then the fuller modes it skipped, each once.
    auto listed = cascade_modes(requested);
    ASSERT_EQ(engine.calls.size(), 6U);
    EXPECT_TRUE(std::equal(listed.begin(), listed.end(), engine.calls.begin()));
    EXPECT_EQ(outcome->effective_mode, Mode::Types);
    EXPECT_EQ(err, cut_notice("types"));
  }
  // Full's list alone holds all six modes, and Minimal's list continues with Pseudo.
  EXPECT_EQ(cascade_modes(Mode::Full).size(), 6U);
  EXPECT_EQ(cascade_modes(Mode::Minimal)[1], Mode::Pseudo);

  // The smallest view with content is the one cut, whichever mode made it.
  const std::string medium = kLarge.substr(0, 2000) + "\n";
  // Signatures is empty and Types is only a newline, so neither counts as content. The
  // 2001-character Minimal view is then smaller than the kLarge views and is the one cut.
  FakeEngine engine({{Mode::Minimal, medium}, {Mode::Signatures, ""}, {Mode::Types, "\n"}});
  CaptureStderr();
  auto outcome = run_token_cascade(Language::Rust, Mode::Structure, kBudget, engine.transform());
  EXPECT_EQ(GetCapturedStderr(), cut_notice("minimal"));
  ASSERT_TRUE(outcome);
  EXPECT_EQ(outcome->effective_mode, Mode::Minimal);
}

TEST(TokenBudget, AnEmptyViewNeverFits) {
  // A header whose signatures view is empty: the comment-free text that fits is found.
  FakeEngine engine({{Mode::Signatures, ""}, {Mode::Types, " \n"}, {Mode::Minimal, kSmall}});
  CaptureStderr();
  // The calls show Structure's own list (Structure, Signatures, Types) followed by the fuller
  // modes it skipped, Full before Minimal. The cascade ends at Minimal because it fits, and the
  // whitespace-only Types view is passed over like the empty one.
  auto outcome = run_token_cascade(Language::C, Mode::Structure, kBudget, engine.transform());
  EXPECT_EQ(GetCapturedStderr(), escalation("structure", "minimal", kSmall));
  ASSERT_TRUE(outcome);
  EXPECT_EQ(outcome->output, kSmall);
  EXPECT_EQ(outcome->effective_mode, Mode::Minimal);
  EXPECT_EQ(engine.calls, (std::vector<Mode>{Mode::Structure, Mode::Signatures, Mode::Types,
                                             Mode::Full, Mode::Minimal}));

  // An empty file has nothing to show in any mode.
  FakeEngine empty({{Mode::Full, ""}, {Mode::Minimal, ""}, {Mode::Pseudo, ""},
                    {Mode::Structure, ""}, {Mode::Signatures, ""}, {Mode::Types, ""}});
  // When every view is empty the cascade succeeds with empty output and prints neither an
  // escalation nor a cut notice.
  CaptureStderr();
  auto nothing = run_token_cascade(Language::C, Mode::Structure, kBudget, empty.transform());
  EXPECT_EQ(GetCapturedStderr(), "");
  ASSERT_TRUE(nothing);
  EXPECT_EQ(nothing->output, "");
}

// For JSON and TOML the lists are short: Pseudo and Full move straight to Structure, and
// Signatures has no mode after it, so an oversized signatures view is cut without any other call.
TEST(TokenBudget, DataLanguagesTakeTheShortRoad) {
  FakeEngine pseudo({{Mode::Structure, kSmall}});
  CaptureStderr();
  auto escalated = run_token_cascade(Language::Json, Mode::Pseudo, kBudget, pseudo.transform());
  EXPECT_EQ(GetCapturedStderr(), escalation("pseudo", "structure", kSmall));
  EXPECT_EQ(pseudo.calls, (std::vector<Mode>{Mode::Pseudo, Mode::Structure}));
  EXPECT_EQ(escalated->effective_mode, Mode::Structure);

  FakeEngine signatures;
  CaptureStderr();
  auto cut = run_token_cascade(Language::Json, Mode::Signatures, kBudget, signatures.transform());
  EXPECT_EQ(GetCapturedStderr(), cut_notice("signatures"));
  EXPECT_EQ(signatures.calls, std::vector<Mode>{Mode::Signatures});
  EXPECT_EQ(cut->effective_mode, Mode::Signatures);

  FakeEngine toml;
  CaptureStderr();
  // TOML's Full and Structure views are both kLarge, so after two calls the Structure view is cut.
  auto full = run_token_cascade(Language::Toml, Mode::Full, kBudget, toml.transform());
  EXPECT_EQ(GetCapturedStderr(), cut_notice("structure"));
  EXPECT_EQ(toml.calls, (std::vector<Mode>{Mode::Full, Mode::Structure}));
  EXPECT_EQ(full->effective_mode, Mode::Structure);
}

// The error from the Pseudo call is returned as it is, and no later mode is asked for.
TEST(TokenBudget, ATransformErrorEndsTheCascade) {
  FakeEngine engine;
  engine.failing = Mode::Pseudo;
  auto outcome = run_token_cascade(Language::Rust, Mode::Full, kBudget, engine.transform());
  ASSERT_FALSE(outcome);
  EXPECT_EQ(outcome.error().message(), "engine failed");
  EXPECT_EQ(engine.calls, (std::vector<Mode>{Mode::Full, Mode::Minimal, Mode::Pseudo}));
}

// numbered builds count lines of the form "let value_1 = compute(1);", each followed by ending, so
// passing "\r\n" yields CRLF text.
std::string numbered(std::size_t count, std::string_view ending) {
  std::string text;
  for (std::size_t i = 1; i <= count; ++i) text += fmt::format("let value_{} = compute({});{}", i, i, ending);
  return text;
}

// The oracle: the longest prefix whose candidate fits, by a linear scan.
std::string cut_by_scan(const std::string& text, std::uint64_t budget, std::string_view prefix,
                        std::string_view suffix) {
  // Lines are split on '\n' and a trailing '\r' is dropped from each, so CRLF input gives the same
  // lines as LF input. A last line without a newline is kept only if non-empty.
  std::vector<std::string> lines;
  std::string line;
  for (char c : text) {
    if (c == '\n') {
      if (line.ends_with('\r')) line.pop_back();
      lines.push_back(line);
      line.clear();
    } else {
      line += c;
    }
  }
  if (!line.empty()) lines.push_back(line);
  std::string best;
  std::string kept;
  // For k kept lines the candidate is those lines, a newline, and a marker counting the rest. With
  // 200 Rust lines and k = 3, for example, the marker reads "// ... (197 lines truncated)". best
  // ends as the fitting candidate with the largest k.
  for (std::size_t k = 1; k <= lines.size(); ++k) {
    kept += (k > 1 ? "\n" : "") + lines[k - 1];
    std::string candidate =
        fmt::format("{}\n{} ... ({} lines truncated){}", kept, prefix, lines.size() - k, suffix);
    if (count_tokens(candidate) <= budget) best = candidate;
  }
  // Nothing fits with the marker: the marker alone.
  if (best.empty()) best = fmt::format("{} ... ({} lines truncated){}", prefix, lines.size(), suffix);
  // The source's final newline is restored on the result, so a source without one gives a cut
  // without one.
  if (!best.empty() && text.ends_with('\n')) best += '\n';
  return best;
}

TEST(TokenBudget, LineCutKeepsTheLongestPrefixThatFits) {
  struct Case {
    Language language;
    std::string_view prefix;
    std::string_view suffix;
    std::string text;
    std::uint64_t budget;
  };
  // The cases cover LF and CRLF text, a Python text whose final newline is removed, Markdown's
  // marker with its closing " -->" suffix, and SQL's "--" marker, each at its own budget.
  const std::vector<Case> cases = {
      {Language::Rust, "//", "", numbered(200, "\n"), 60},
      {Language::Rust, "//", "", numbered(200, "\r\n"), 300},
      {Language::Python, "#", "", numbered(37, "\n").substr(0, numbered(37, "\n").size() - 1), 90},
      {Language::Markdown, "<!--", " -->", numbered(50, "\n"), 45},
      {Language::Sql, "--", "", numbered(3, "\n"), 12},
  };
  for (const Case& c : cases) {
    CaptureStderr();
    std::string cut = truncate_to_token_budget(c.text, c.language, c.budget, Mode::Types, std::nullopt);
    // When even the marker alone is over budget, a second line follows the cut notice, so the
    // expected output depends on the token count of the result.
    std::string past = count_tokens(cut) > c.budget
                           ? fmt::format("[vesk] token budget: the truncation marker takes the output past {} tokens\n", c.budget)
                           : "";
    EXPECT_EQ(GetCapturedStderr(), cut_notice("types") + past);
    EXPECT_EQ(cut, cut_by_scan(c.text, c.budget, c.prefix, c.suffix)) << c.budget;
    // No carriage return survives the cut. The result ends in a newline exactly when the source
    // did and the cut is non-empty.
    EXPECT_EQ(cut.find('\r'), std::string::npos);
    EXPECT_EQ(cut.ends_with('\n'), c.text.ends_with('\n') && !cut.empty());
  }
}

// A cut always ends in its marker: where the marker would push out every line, the marker
// alone, said on standard error when it is past the budget; never more than the whole text.
TEST(TokenBudget, ACutAlwaysEndsInItsMarker) {
  const std::string text =
      "class RequestEncodingMixin:\n    def path_url(self):\n        return self.url\n";
  // The first line costs 5 tokens. At budget 2 it cannot fit, at 5 it fits only without the
  // marker, and at the marker's own cost the marker fits but not beside any line. In all three
  // cases the output is the marker plus the source's newline.
  ASSERT_EQ(count_tokens("class RequestEncodingMixin:"), 5U);
  const std::string marker = "# ... (3 lines truncated)";
  const std::uint64_t marker_tokens = count_tokens(marker);
  ASSERT_LT(marker_tokens, count_tokens(text));
  // past is a runtime string, hence fmt::runtime below. Its line appears only for budgets below
  // the marker's cost.
  const std::string past = "[vesk] token budget: the truncation marker takes the output past {} tokens\n";
  for (std::uint64_t budget : {std::uint64_t{2}, std::uint64_t{5}, marker_tokens}) {
    CaptureStderr();
    std::string cut = truncate_to_token_budget(text, Language::Python, budget, Mode::Types, std::nullopt);
    EXPECT_EQ(cut, marker + "\n") << budget;
    EXPECT_EQ(GetCapturedStderr(),
              cut_notice("types") + (budget < marker_tokens ? fmt::format(fmt::runtime(past), budget) : ""))
        << budget;
  }
  // Two headings whose marker alone costs as much as they do are shown whole.
  const std::string headings = "# A\n# B\n";
  // The marker would cost at least as much as the two headings, so the text is returned whole at
  // budget 3. A notice gives its token count, although that count exceeds the budget.
  ASSERT_LE(count_tokens(headings), count_tokens("<!-- ... (2 lines truncated) -->"));
  CaptureStderr();
  EXPECT_EQ(truncate_to_token_budget(headings, Language::Markdown, 3, Mode::Types, std::nullopt), headings);
  EXPECT_EQ(GetCapturedStderr(),
            cut_notice("types") +
                fmt::format("[vesk] token budget: shown whole, as its truncation marker would cost more ({} tokens)\n",
                            count_tokens(headings)));
}

// never_larger_than_source swaps in the source only when the source has fewer tokens than the view
// and itself fits the budget, printing a notice. Otherwise the view comes back with nothing
// printed.
TEST(TokenBudget, NeverLargerThanTheSource) {
  const std::string source = "x = 1\n";
  const std::string larger = "# module\nx = 1  # int\n";
  CaptureStderr();
  EXPECT_EQ(never_larger_than_source(larger, source, 100), source);
  EXPECT_EQ(GetCapturedStderr(),
            fmt::format("[vesk] token budget: the file itself is smaller than its view ({} tokens)\n",
                        count_tokens(source)));
  CaptureStderr();
  EXPECT_EQ(never_larger_than_source(larger, source, 2), larger);  // the source does not fit
  EXPECT_EQ(never_larger_than_source("x\n", source, 100), "x\n");   // the view is smaller
  EXPECT_EQ(never_larger_than_source(source, source, 100), source);
  // The three calls after the second capture together print nothing.
  EXPECT_EQ(GetCapturedStderr(), "");
}

TEST(TokenBudget, LineCutEdges) {
  CaptureStderr();
  std::string text = numbered(100, "\n");
  // A budget of 1 leaves no room for any line, so only the marker counting all 100 lines is
  // returned.
  EXPECT_EQ(truncate_to_token_budget(text, Language::Rust, 1, Mode::Types, std::nullopt),
            "// ... (100 lines truncated)\n");
  EXPECT_EQ(truncate_to_token_budget(kSmall, Language::Rust, 5, Mode::Types, std::nullopt), kSmall);
  // Empty text stays empty even when its handed-in count of 7 exceeds the budget of 5.
  EXPECT_EQ(truncate_to_token_budget("", Language::Rust, 5, Mode::Types, 7), "");
  // A handed-in count is trusted: a count within the budget returns the text unchanged.
  EXPECT_EQ(truncate_to_token_budget(text, Language::Rust, 5, Mode::Types, 5), text);
  // The capture begun above is read and dropped to end it, since CaptureStderr and
  // GetCapturedStderr are used in pairs.
  GetCapturedStderr();
}

// The cascade through the built binary, against the plain views of the same file.
class TokenBudgetCli : public ::testing::Test {
 protected:
  // Before each test, SetUp writes a Python module, a JSON manifest and a Rust file of 30 one-line
  // structs into the fresh temporary directory.
  void SetUp() override {
    testing::write_file(dir_ / "b.py", kPython);
    testing::write_file(dir_ / "c.json", kJson);
    std::string rust;
    for (int i = 0; i < 30; ++i) rust += fmt::format("pub struct Item{0} {{ pub id: u{0}, }}\n", i);
    testing::write_file(dir_ / "d.rs", rust);
  }

  testing::RunResult read(std::vector<std::string> args) {
    // HOME and XDG_CACHE_HOME point inside the temporary directory, and its path is passed along
    // so that names like "b.py" resolve there and any cache written lands under dir_/cache/vesk.
    return testing::run_vesk(args, testing::with_env({{"HOME", (dir_ / "home").string()},
                                                      {"XDG_CACHE_HOME", (dir_ / "cache").string()}},
                                                     dir_.path().string()));
  }
  std::string view(const std::string& file, const std::string& mode) {
    // view reads one mode with --no-cache, leaving no cache entry behind. A nonzero status fails
    // the test.
    auto run = read({file, "-m", mode, "--no-cache"});
    EXPECT_EQ(run.status, 0) << file << " " << mode << ": " << run.err;
    return run.out;
  }
  std::string only_entry() {
    std::vector<std::string> found;
    // only_entry collects every .json file in the cache directory and expects exactly one. It
    // returns that file's text, or an empty string when there is none.
    for (const auto& item : std::filesystem::directory_iterator(dir_ / "cache" / "vesk")) {
      if (item.path().extension() == ".json") found.push_back(testing::slurp(item.path()));
    }
    EXPECT_EQ(found.size(), 1U);
    return found.empty() ? "" : found.front();
  }

  static constexpr const char* kPython =
      "import os\n\n\nclass Store:\n    \"\"\"Keeps values by name.\"\"\"\n\n"
      "    def __init__(self, root):\n        self.root = root\n        self.items = {}\n\n"
      "    def put(self, name, value):\n        path = os.path.join(self.root, name)\n"
      "        self.items[name] = value\n        return path\n\n\n"
      "def helper(a, b):\n    return a + b\n";
  static constexpr const char* kJson =
      "{\n  \"name\": \"vesk-sample\",\n  \"version\": \"1.2.3\",\n"
      "  \"description\": \"A sample manifest with enough text to be worth a skeleton\",\n"
      "  \"scripts\": {\"build\": \"cmake -S . -B build -G Ninja\", \"test\": \"ctest\"},\n"
      "  \"nested\": {\"deeper\": {\"deepest\": [1, 2, 3, 4, 5, 6, 7, 8, 9, 10]}}\n}\n";
  testing::TempDir dir_;
};

TEST_F(TokenBudgetCli, TreeLanguageEscalatesAlongItsList) {
  std::string structure = view("b.py", "structure");
  std::string signatures = view("b.py", "signatures");
  // The budget equals the signatures view's token count, below the structure view's, so a default
  // read must escalate from structure to signatures.
  std::uint64_t budget = count_tokens(signatures);
  ASSERT_GT(count_tokens(structure), budget);

  // The read without --no-cache is the one that writes the entry checked below, and waiting first
  // lets the file be cached.
  testing::wait_until_cacheable(dir_ / "b.py");
  auto run = read({"b.py", "--tokens", std::to_string(budget)});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, signatures);
  EXPECT_EQ(run.err, escalation("structure", "signatures", signatures));
  std::string entry = only_entry();
  // The entry keeps the requested mode and, separately, the mode that answered together with its
  // parse tier.
  EXPECT_NE(entry.find(R"("mode":"Structure")"), std::string::npos) << entry;
  EXPECT_NE(entry.find(R"("effective_mode":"Signatures","parse_tier":"full")"), std::string::npos)
      << entry;

  // The requested mode that fits wins silently.
  auto fits = read({"b.py", "--tokens", std::to_string(count_tokens(structure)), "--no-cache"});
  EXPECT_EQ(fits.out, structure);
  EXPECT_EQ(fits.err, "");

  // Nothing fits: the smallest view, here the structs' headers, is cut to the longest prefix
  // that fits.
  std::string types = view("d.rs", "types");
  std::string pseudo = view("d.rs", "pseudo");
  std::string headers = view("d.rs", "signatures");
  ASSERT_LT(count_tokens(headers), count_tokens(pseudo));
  ASSERT_LT(count_tokens(pseudo), count_tokens(types));
  // The Rust file's views grow from signatures to pseudo to types. At 40 tokens the signatures
  // view, the smallest, is the one cut, matching the scan with Rust's "//" marker.
  auto cut = read({"d.rs", "-m", "types", "--tokens", "40", "--no-cache"});
  EXPECT_EQ(cut.err, cut_notice("signatures"));
  EXPECT_EQ(cut.out, cut_by_scan(headers, 40, "//", ""));
  EXPECT_NE(cut.out.find("// ... ("), std::string::npos) << cut.out;
}

TEST_F(TokenBudgetCli, DataLanguagesTakeTheShortRoad) {
  std::string full = view("c.json", "full");
  std::string structure = view("c.json", "structure");
  std::uint64_t budget = count_tokens(structure);
  ASSERT_GT(count_tokens(full), budget);

  // Asking for full with a budget equal to the structure view's count makes JSON go straight from
  // full to structure.
  auto escalated = read({"c.json", "-m", "full", "--tokens", std::to_string(budget), "--no-cache"});
  EXPECT_EQ(escalated.out, structure);
  EXPECT_EQ(escalated.err, fmt::format("[vesk] token budget: escalated from full to structure "
                                       "mode ({} tokens)\n",
                                       budget));

  // Signatures mode over budget is cut, never escalated; JSON's marker is "//".
  std::string signatures = view("c.json", "signatures");
  // At 12 tokens the signatures view is cut in place, with no escalation.
  auto cut = read({"c.json", "-m", "signatures", "--tokens", "12", "--no-cache"});
  EXPECT_EQ(cut.err, cut_notice("signatures"));
  EXPECT_EQ(cut.out, cut_by_scan(signatures, 12, "//", ""));
  EXPECT_NE(cut.out.find("// ... ("), std::string::npos) << cut.out;
}

TEST_F(TokenBudgetCli, ABudgetBelowEveryLinePrintsTheMarkerAndSaysSo) {
  const std::string marker_only = "[vesk] token budget: the truncation marker takes the output past 1 tokens\n";
  // A one-token line fits, but not beside the marker: the marker alone, not the line with it.
  auto brace = read({"c.json", "--tokens", "1", "--no-cache"});
  EXPECT_TRUE(brace.out.starts_with("// ... (") && brace.out.find(" lines truncated)") != std::string::npos)
      << brace.out;
  EXPECT_EQ(brace.out.find('\n'), std::string::npos) << brace.out;  // one line, as the skeleton ends
  EXPECT_EQ(brace.err, cut_notice("structure") + marker_only);
  // An outline of four headings, a token past the budget: the marker alone, within it.
  testing::write_file(dir_ / "g.md", "# Guide\n\n## Install\n\ntext\n\n## Usage\n\nmore\n\n## License\n\nMIT\n");
  // The outline costs 11 tokens, one more than the budget of 10. The marker alone fits, so no
  // extra notice follows, and the output has no final newline because the view has none.
  ASSERT_EQ(count_tokens(view("g.md", "types")), 11U);
  auto outline = read({"g.md", "-m", "types", "--tokens", "10", "--no-cache"});
  EXPECT_EQ(outline.out, "<!-- ... (4 lines truncated) -->");
  EXPECT_EQ(outline.err, cut_notice("types"));
  // A view smaller than its marker is shown whole, from a file and from standard input.
  const std::string whole = "[vesk] token budget: shown whole, as its truncation marker would cost more (3 tokens)\n";
  // At 1 token the Python types view, of 3 tokens, costs less than its marker, so it is printed
  // whole with the notice. Standard input with -l python gives the same output and notice.
  auto run = read({"b.py", "--tokens", "1", "--no-cache"});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, view("b.py", "types"));
  EXPECT_EQ(run.err, cut_notice("types") + whole);
  auto piped = testing::run_vesk({"-", "-l", "python", "--tokens", "1"}, testing::with_stdin(kPython));
  EXPECT_EQ(piped.out, run.out);
  EXPECT_EQ(piped.err, cut_notice("types") + whole);
}

// A file smaller than its every view is printed as it is, from a file and from standard input.
TEST_F(TokenBudgetCli, ABudgetReadIsNeverLargerThanTheFile) {
  // Each tiny file, in seven languages, is read in five modes at a budget of 100. Whatever the
  // view, the output may not cost more tokens than the file itself.
  const std::vector<std::pair<std::string, std::string>> tiny = {
      {"t.py", "x = 1\n"},     {"t.rs", "fn a(){}\n"},   {"t.json", "[1]\n"},
      {"t.yaml", "a: 1\n"},    {"t.java", "class A{}\n"}, {"t.c", "int a;\n"},
      {"t.md", "# a\n"},
  };
  for (const auto& [name, text] : tiny) {
    testing::write_file(dir_ / name, text);
    for (std::string mode : {"structure", "signatures", "types", "minimal", "pseudo"}) {
      auto run = read({name, "-m", mode, "--tokens", "100", "--no-cache"});
      EXPECT_EQ(run.status, 0) << name;
      EXPECT_LE(count_tokens(run.out), count_tokens(text)) << name << " " << mode << ": " << run.out;
    }
  }
  // The same bound holds for Python text read from standard input with no mode given.
  auto piped = testing::run_vesk({"-", "-l", "python", "--tokens", "100"}, testing::with_stdin("x = 1\n"));
  EXPECT_LE(count_tokens(piped.out), count_tokens("x = 1\n")) << piped.out;
}

// Real files under a budget: whichever mode is the first of the list to fit is the answer,
// and zlib's header, whose signatures were once empty, never answers with nothing.
TEST_F(TokenBudgetCli, EachModeInTurnIsTheFirstThatFits) {
  const std::vector<std::string> files = {
      fmt::format("{}/headers/zlib.h", VESK_FIXTURES_DIR),
      fmt::format("{}/views/sample.py", VESK_FIXTURES_DIR),
  };
  const auto order = cascade_modes(Mode::Full);
  for (const std::string& file : files) {
    // smallest_before tracks the fewest tokens among the non-empty views seen so far in Full's
    // order. Only a view strictly below it can be the first to fit at a budget equal to its own
    // count.
    std::uint64_t smallest_before = std::numeric_limits<std::uint64_t>::max();
    std::size_t winners = 0;
    for (Mode mode : order) {
      std::string name(mode_cli_name(mode));
      std::string text = view(file, name);
      std::uint64_t count = count_tokens(text);
      if (text.empty() || count >= smallest_before) continue;  // an earlier mode fits first
      smallest_before = count;
      ++winners;
      // Each such view must be the answer to a full-mode read at that budget, with an escalation
      // line unless the view is Full's own.
      auto run = read({file, "-m", "full", "--tokens", std::to_string(count), "--no-cache"});
      EXPECT_EQ(run.status, 0) << file << " " << name;
      EXPECT_EQ(run.out, text) << file << " " << name;
      if (mode != Mode::Full) {
        EXPECT_EQ(run.err, escalation("full", name, text)) << file;
      }
    }
    // At least four modes must win in turn for each fixture file.
    EXPECT_GE(winners, 4U) << file;
  }

  std::string zlib = files.front();
  // A default-mode read of the first fixture at 8000 tokens must give non-empty output within that
  // budget.
  auto budget = read({zlib, "--tokens", "8000", "--no-cache"});
  EXPECT_EQ(budget.status, 0);
  EXPECT_FALSE(budget.out.empty());
  EXPECT_LE(count_tokens(budget.out), 8000U);
}

}  // namespace
}  // namespace vesk
