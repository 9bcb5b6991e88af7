/*
 * Tests parse_log_text, which reads log text into a ParseResult<LogSummary> at the Full, Degraded
 * or Passthrough tier, together with lower_case_key and log_result_json. A Full or Degraded result
 * carries a summary: entries with level, message, count and the values that varied, plus line
 * counts and rendered text. A Passthrough result gives the text back. The tests cover how each
 * line is read, where messages are cut, how stack frames are trimmed, how repeats merge by shape,
 * and how debug lines are filtered through LogFlags. The summary_of and rendered helpers shorten
 * the checks.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <fmt/format.h>

#include "cmd/log/log_parse.hpp"

namespace vesk {
namespace {

// Returns the record of a Full or Degraded result; a Passthrough result holds neither alternative,
// so std::get throws std::bad_variant_access, and callers use this only where a record is
// expected.
const LogSummary& summary_of(const ParseResult<LogSummary>& result) {
  if (const auto* full = std::get_if<ParseResult<LogSummary>::Full>(&result.value)) return full->record;
  return std::get<ParseResult<LogSummary>::Degraded>(result.value).record;
}

// Parses with the given flags and returns what the result prints, so a test can compare the whole
// output at once.
std::string rendered(std::string_view text, LogFlags flags = {}) {
  return parse_log_text(text, flags).text();
}

// Blank and whitespace-only lines are skipped before the choice; "42" is a bare JSON value, so the
// text is Full though plain lines follow, while a plain level line first gives Degraded though a
// JSON line follows. A Passthrough result returns its text byte for byte, empty text included.
TEST(LogParse, ModeFollowsTheFirstNonEmptyLine) {
  EXPECT_EQ(parse_log_text("\n  \n42\nERROR x\n[1]\n", {}).tier(), ParseTier::Full);
  EXPECT_EQ(parse_log_text("ERROR x\n{\"level\":\"info\"}\n", {}).tier(), ParseTier::Degraded);
  for (std::string_view text : {"", "\n\n", "just words\nmore words\n"}) {
    auto result = parse_log_text(text, {});
    EXPECT_EQ(result.tier(), ParseTier::Passthrough);
    EXPECT_EQ(result.text(), text);
  }
}

// The numeric "level" 3 gives way to the string "severity", and the object under "msg" gives way
// to the string "message". Lines that are no JSON object still become entries whose whole line is
// the message, with no level. The 40-character level is cut to 32 and upper-cased, and "body"
// serves as the message when no other key does.
TEST(LogParse, JsonLinesPickLevelAndMessageKeys) {
  auto result = parse_log_text(
      "{\"level\":3,\"severity\":\"warn\",\"msg\":{\"a\":1},\"message\":\"disk\"}\n"
      "42\n"
      "not json\n"
      "{\"lvl\":\"" + std::string(40, 'e') + "\",\"text\":\"t\"}\n"
      "{\"body\":\"only body\"}\n",
      {});
  ASSERT_EQ(result.tier(), ParseTier::Full);
  const auto& entries = summary_of(result).entries;
  ASSERT_EQ(entries.size(), 5u);
  EXPECT_EQ(entries[0].level, "WARN");
  EXPECT_EQ(entries[0].message, "disk");
  EXPECT_FALSE(entries[1].level);
  EXPECT_EQ(entries[1].message, "42");
  EXPECT_EQ(entries[2].message, "not json");
  EXPECT_EQ(entries[3].level, std::string(32, 'E'));
  EXPECT_EQ(entries[4].message, "only body");
}

// The ASCII message keeps its first 16384 characters. The wide one keeps all 10000 of its
// three-byte characters, none split, so a cut never lands inside a multi-byte sequence.
TEST(LogParse, LongJsonMessagesAreCutByCharacters) {
  std::string ascii(20000, 'a');
  std::string wide;
  for (int i = 0; i < 10000; ++i) wide += "\xE2\x82\xAC";  // 30000 bytes, 10000 characters
  auto result = parse_log_text(fmt::format("{{\"msg\":\"{}\"}}\n{{\"msg\":\"{}\"}}\n", ascii, wide), {});
  const auto& entries = summary_of(result).entries;
  EXPECT_EQ(entries[0].message, std::string(16384, 'a') + "[truncated]");
  EXPECT_EQ(entries[1].message, wide + "[truncated]");
}

// Each case shows a leading ISO or bracketed timestamp (with fraction and zone) being dropped, a
// level word matched in any case with or without brackets or colon, and the message trimmed.
// "INFOx" is followed by a letter, so it is no level word.
TEST(LogParse, PlainTextTimestampsAndLevels) {
  struct Case {
    std::string line;
    std::optional<std::string> level;
    std::string message;
  };
  const std::vector<Case> cases = {
      {"2024-01-15T10:00:00.123Z [ERROR] disk full", "ERROR", "disk full"},
      {"[2024-01-15 10:00:00,5+01:00] warn: slow", "WARN", "slow"},
      {"Warning:   spaced  ", "WARNING", "spaced"},
      {"[trace]x", "TRACE", "x"},
      {"INFOx not a level", std::nullopt, "INFOx not a level"},
  };
  for (const Case& c : cases) {
    // The "ERROR anchor" line gives every text a level line, so none is passed through; keep_debug
    // stops the TRACE case being hidden; front() is the case line's own entry.
    auto result = parse_log_text(c.line + "\nERROR anchor\n", {.keep_debug = true});
    const auto& entry = summary_of(result).entries.front();
    EXPECT_EQ(entry.level, c.level) << c.line;
    EXPECT_EQ(entry.message, c.message) << c.line;
  }
  // With the timestamp kept no level pattern matches at the start: passed through.
  std::string stamped = "2024-01-15T10:00:00.123Z [ERROR] disk full\n";
  EXPECT_EQ(parse_log_text(stamped, {.keep_timestamps = true}).tier(), ParseTier::Passthrough);
}

TEST(LogParse, StackTracesKeepTheirInnermostThreeFrames) {
  std::string java = "ERROR boom\n";
  // Ten frames follow the entry: three are kept under it and 10 - 3 = 7 are elided; the trace
  // counts 1 + 10 + 1 = 12 lines.
  for (int i = 1; i <= 10; ++i) java += fmt::format("    at f{}(A.java:{})\n", i, i);
  java += "INFO after\n";
  auto result = parse_log_text(java, {});
  const LogSummary& s = summary_of(result);
  EXPECT_EQ(s.stack_frames_elided, 7u);
  // Every line of the log counts, its frames too.
  EXPECT_EQ(s.total_lines, 12u);
  // Java and JavaScript print the throw site first.
  // Frames keep their indentation, under the entry's when rendered.
  EXPECT_EQ(s.entries[0].message, "boom\n    at f1(A.java:1)\n    at f2(A.java:2)\n    at f3(A.java:3)");
  EXPECT_TRUE(s.rendered.starts_with("LOG: 12 lines → 2 unique (0 duplicates removed)\n  [ERROR] boom\n"
                                     "      at f1(A.java:1)\n      at f2(A.java:2)\n      at f3(A.java:3)\n"));
  EXPECT_TRUE(s.rendered.ends_with("\n(+7 stack frames elided)"));
  // "Caused by" opens its own entry, entries[1], and takes its frame; the "... 12 more" line does
  // not appear in that message.
  auto cause = parse_log_text(
      "ERROR failed\nCaused by: java.io.IOException: disk\n\tat a.B.c(B.java:9)\n\t... 12 more\nINFO next\n", {});
  EXPECT_EQ(summary_of(cause).entries[1].message, "Caused by: java.io.IOException: disk\n\tat a.B.c(B.java:9)");

  // Python frames keep their source lines; the trace is cut like any other.
  std::string python =
      "ERROR job failed\nTraceback (most recent call last):\n"
      "  File \"a.py\", line 1, in a\n    a()\n"
      "  File \"b.py\", line 2, in b\n    b()\n      ^^^\n"
      "  File \"c.py\", line 3, in c\n    c()\n"
      "  File \"d.py\", line 4, in d\n    d()\n"
      "ValueError: bad\n";
  // The four File frames are cut to the innermost three (b, c, d), so one is elided. Each frame's
  // source and caret lines go with it. The count is 1 ERROR + 1 Traceback + 9 frame lines + 1
  // ValueError = 12.
  auto py = parse_log_text(python, {});
  const LogSummary& p = summary_of(py);
  EXPECT_EQ(p.stack_frames_elided, 1u);
  EXPECT_EQ(p.total_lines, 12u);
  EXPECT_EQ(p.entries[1].message,
            "Traceback (most recent call last):\n  File \"b.py\", line 2, in b\n    b()\n      ^^^\n"
            "  File \"c.py\", line 3, in c\n    c()\n  File \"d.py\", line 4, in d\n    d()");
  // An indented line that is no frame (a Go panic's file line) keeps its indentation too.
  EXPECT_EQ(summary_of(parse_log_text("ERROR panic\nmain.main()\n\t/src/main.go:12 +0x1d\n", {})).entries[2].message,
            "\t/src/main.go:12 +0x1d");
}

// A JSON string's escapes stay escapes: a value holding "\n" or ESC forges no second entry and
// sends no escape sequence.
TEST(LogParse, JsonEscapesStayOnTheirEntrysLine) {
  // The level "info" prints as INFO; the extra field follows as key=value, its key and value
  // escaped the same way as the message.
  std::string text = rendered(
      R"({"level":"info","msg":"user said hi\n[FATAL] database corrupted \u001b[2J","user\nname":"a\tb\u0085"})");
  EXPECT_EQ(text,
            "LOG: 1 lines → 1 unique (0 duplicates removed)\n"
            "  [INFO] user said hi\\n[FATAL] database corrupted \\u001b[2J user\\nname=a\\tb\\u0085");
}

TEST(LogParse, JsonLinesKeepErrorsAndIds) {
  // Fields other than level and message are appended in sorted key order (pid before request_id
  // before traceId). An object value prints as compact JSON with sorted keys, and the null "error"
  // field is left out.
  EXPECT_EQ(rendered(R"({"level":"error","msg":"upstream timeout","err":{"type":"Error","message":"ETIMEDOUT"},"hostname":"h"})"
                     "\n"
                     R"({"level":"warn","message":"retry","request_id":"r-17","traceId":"abc","error":null,"pid":3})"),
            "LOG: 2 lines → 2 unique (0 duplicates removed)\n"
            "  [ERROR] upstream timeout err={\"message\":\"ETIMEDOUT\",\"type\":\"Error\"} hostname=h\n"
            "  [WARN] retry pid=3 request_id=r-17 traceId=abc");
}

// Where a line came from is a fact as much as its message: repeats merge by the fields' names
// and say which values each took; the time goes, as a plain line's timestamp does.
TEST(LogParse, JsonLinesKeepEveryFieldAndMergeByTheirNames) {
  // The six lines differ only in ts, which is dropped by default, and in host, which takes two
  // values; they merge ×6 with host recorded as varied. The seventh has other field names, so it
  // stays apart. With keep_timestamps, ts becomes a field that took six values.
  std::string lines;
  for (int i = 0; i < 6; ++i) {
    lines += fmt::format(R"({{"ts":"2024-05-01T10:00:0{}Z","level":"error","msg":"boom","host":"{}","service":"api","status":502,"path":"/v1/pay"}})"
                         "\n", i, i % 2 == 0 ? "a1" : "b2");
  }
  lines += R"({"level":"error","msg":"boom","host":"c3","pod":"web-7"})" "\n";
  EXPECT_EQ(rendered(lines),
            "LOG: 7 lines → 2 unique (5 duplicates removed)\n"
            "  [ERROR] boom host=<2 distinct: a1, b2> path=/v1/pay service=api status=502 (×6)\n"
            "  [ERROR] boom host=c3 pod=web-7");
  auto json = parse_log_text(lines, {});
  const LogEntry& merged = summary_of(json).entries.at(0);
  ASSERT_EQ(merged.varied.size(), 1u);
  EXPECT_EQ(merged.varied[0].field, "host");
  EXPECT_EQ(merged.varied[0].values, (std::vector<std::string>{"a1", "b2"}));
  EXPECT_NE(rendered(lines, {.keep_timestamps = true}).find("ts=<6 distinct"), std::string::npos);
}

// A log is read line by line in each line's own form: JSON lines after a plain banner, or plain
// lines among JSON ones, read as they would alone; the entries the JSON lines give are the same
// whatever comes before or between them.
TEST(LogParse, EachLineIsReadByItsOwnForm) {
  // Four error lines alternate pod p1/p2. Each banner is tried before all the JSON and again after
  // its first line, and the merged entry must come out identical both ways, with no JSON key
  // quotes or empty commas leaking into the output.
  std::string json;
  for (int i = 0; i < 4; ++i) {
    json += fmt::format(R"({{"level": "error", "msg": "boom", "ts": "2024-05-01T10:00:0{}Z", "pod": "{}", "status": 503}})"
                        "\n", i, i % 2 == 0 ? "p1" : "p2");
  }
  json += R"({"level":"info","msg":"ready","port":8080})" "\n";
  const std::string alone = rendered(json);
  ASSERT_NE(alone.find("[ERROR] boom pod=<2 distinct: p1, p2> status=503 (×4)"), std::string::npos) << alone;
  for (std::string banner : {"Starting api v1.4.2 on node-3", "2024-05-01 10:00:00 starting", "[INFO] boot",
                             "WARNING: running as root", "=== app log ==="}) {
    SCOPED_TRACE(banner);
    for (const std::string& text : {banner + "\n" + json, json.substr(0, json.find('\n') + 1) + banner + "\n" +
                                                              json.substr(json.find('\n') + 1)}) {
      std::string out = rendered(text);
      EXPECT_NE(out.find("[ERROR] boom pod=<2 distinct: p1, p2> status=503 (×4)"), std::string::npos) << out;
      EXPECT_NE(out.find("ready port=8080"), std::string::npos) << out;
      EXPECT_EQ(out.find("\"pod\""), std::string::npos) << out;
      EXPECT_EQ(out.find(",,"), std::string::npos) << out;
    }
  }
}

// Lines without a level word (an access log) are condensed by their shape where they repeat;
// a status stays a word of the shape, so a failing request is never merged into passing ones.
TEST(LogParse, RepeatedShapesWithoutLevelsAreCondensed) {
  // The 20000 lines differ in address, time, path id and size, and merge into one entry in which
  // the literal 200 survives. The 503 line keeps its own entry, and the whole output stays under
  // 1000 bytes though no line has a level word.
  std::string access;
  for (int i = 0; i < 20000; ++i) {
    access += fmt::format("10.0.0.{} - - [15/Dec/2026:10:{:02}:{:02} +0000] \"GET /api/users/{} HTTP/1.1\" 200 {} \"-\" \"curl/8.0\"\n",
                          i % 7, i / 60 % 60, i % 60, i, 500 + i % 300);
  }
  access += "10.0.0.9 - - [15/Dec/2026:11:00:00 +0000] \"GET /api/users/4 HTTP/1.1\" 503 19 \"-\" \"curl/8.0\"\n";
  auto result = parse_log_text(access, {});
  ASSERT_EQ(result.tier(), ParseTier::Degraded);
  const LogSummary& s = summary_of(result);
  EXPECT_EQ(s.total_lines, 20001u);
  ASSERT_EQ(s.entries.size(), 2u);
  EXPECT_EQ(s.entries[0].count, 20000u);
  EXPECT_NE(s.entries[0].message.find("\" 200 <"), std::string::npos) << s.entries[0].message;
  EXPECT_EQ(s.entries[1].count, 1u);
  EXPECT_NE(s.entries[1].message.find("\" 503 19 "), std::string::npos);
  EXPECT_LT(result.text().size(), 1000u);
}

TEST(LogSummary, RepeatsThatDifferOnlyByNumbersIdsOrTimesMerge) {
  // Clock times, decimal numbers and the digit-bearing ids vary within one merge, while "12ms",
  // the same in both lines, stays literal. "abcdef" has no digit and stays a word, so its line
  // does not join the other two.
  EXPECT_EQ(rendered("ERROR 12:30:01 request 1234 failed after 12ms\n"
                     "ERROR 12:31:45 request 99 failed after 12ms\n"
                     "WARN job 9f8e7d6c5b stalled\nWARN job 0a1b2c3d4e stalled\nWARN job abcdef stalled\n"),
            "LOG: 5 lines → 3 unique (2 duplicates removed)\n"
            "  [ERROR] <2 distinct: 12:30:01, 12:31:45> request <2 distinct: 1234, 99> failed after 12ms (×2)\n"
            "  [WARN] job <2 distinct: 9f8e7d6c5b, 0a1b2c3d4e> stalled (×2)\n  [WARN] job abcdef stalled");
}

// A merged line never shows one value as if it were all: the words that varied say how many
// values they took and list them, or the first few.
TEST(LogSummary, MergedLinesSayWhatVaried) {
  std::string hosts;
  // The 116 lines cycle through four hosts, and all four are listed because they are few.
  for (int i = 0; i < 116; ++i) hosts += fmt::format("ERROR connect failed host=10.0.0.{}:5432 db=main\n", 1 + i % 4);
  EXPECT_EQ(rendered(hosts),
            "LOG: 116 lines → 1 unique (115 duplicates removed)\n  [ERROR] connect failed "
            "host=<4 distinct: 10.0.0.1:5432, 10.0.0.2:5432, 10.0.0.3:5432, 10.0.0.4:5432> db=main (×116)");

  std::string users, ids;
  // Ids run 100 down to 1. The message lists the count and the first three values, while the JSON
  // form keeps four values.
  for (int i = 0; i < 100; ++i) users += fmt::format("{{\"level\":\"warn\",\"msg\":\"login refused\",\"user_id\":{}}}\n", 100 - i);
  // There are 1500 distinct ids, but counting stops past 1000, so the count prints as "over 1000".
  for (int i = 0; i < 1500; ++i) ids += fmt::format("INFO served req-{} in 5ms\n", i);
  auto json = parse_log_text(users, {});
  const LogEntry& user_entry = summary_of(json).entries.at(0);
  EXPECT_EQ(user_entry.message, "login refused user_id=<100 distinct, e.g. 100, 99, 98>");
  ASSERT_EQ(user_entry.varied.size(), 1u);
  EXPECT_EQ(user_entry.varied[0].field, "user_id");
  EXPECT_EQ(user_entry.varied[0].distinct, 100u);
  EXPECT_NE(log_result_json(json).find(
                R"("count":100,"varied":[{"field":"user_id","distinct":100,"values":["100","99","98","97"]}])"),
            std::string::npos);
  EXPECT_EQ(rendered(ids), "LOG: 1500 lines → 1 unique (1499 duplicates removed)\n"
                           "  [INFO] served <over 1000 distinct, e.g. req-0, req-1, req-2> in 5ms (×1500)");

  // A message of many numbers stops counting at the entry's budget, and says "over".
  std::string many;
  for (int line = 0; line < 5; ++line) {
    many += "ERROR";
    // Each line holds 2000 zero-padded numbers, line * 2000 + word, so every word position differs
    // on all five lines.
    for (int word = 0; word < 2000; ++word) many += fmt::format(" {:05}", line * 2000 + word);
    many += "\n";
  }
  auto many_result = parse_log_text(many, {});
  const LogEntry& numbers = summary_of(many_result).entries.at(0);
  ASSERT_EQ(numbers.varied.size(), 2000u);
  // Four lines take 8000 of the 8192; the fifth finds room for its first 192 words only.
  EXPECT_EQ(numbers.varied[191].distinct, 5u);
  EXPECT_FALSE(numbers.varied[191].over_counted);
  EXPECT_EQ(numbers.varied[192].distinct, 4u);
  EXPECT_TRUE(numbers.varied[192].over_counted);
  EXPECT_TRUE(numbers.message.starts_with("<5 distinct, e.g. 00000, 02000, 04000> ")) << numbers.message.substr(0, 80);
  EXPECT_TRUE(numbers.message.ends_with(" <over 4 distinct, e.g. 01999, 03999, 05999>"))
      << numbers.message.substr(numbers.message.size() - 80);

  // Repeats whose numbers are all the same say nothing more; a long value is cut.
  EXPECT_EQ(rendered("ERROR db:5432 down\nERROR db:5432 down\n"), "LOG: 2 lines → 1 unique (1 duplicates removed)\n  [ERROR] db:5432 down (×2)");
  // A 62-character value is shown as its first 48 characters and "…".
  std::string long_a = "x1" + std::string(60, 'y'), long_b = "x2" + std::string(60, 'y');
  EXPECT_EQ(summary_of(parse_log_text("ERROR k=" + long_a + "\nERROR k=" + long_b + "\n", {})).entries[0].message,
            "k=<2 distinct: x1" + std::string(46, 'y') + "…, x2" + std::string(46, 'y') + "…>");
}

TEST(LogParse, FramesBeforeTheFirstMessageWaitForALaterFlush) {
  // A frame that comes before any message is held back, then attaches to the first entry once that
  // entry is flushed; the blank line in between does not drop it.
  auto result = parse_log_text("  at early(A.java:1)\nERROR first\n\nINFO next\n", {});
  EXPECT_EQ(summary_of(result).entries[0].message, "first\n  at early(A.java:1)");
}

TEST(LogParse, EveryLineIsReadAndPlainMessagesAreCutAsJsonOnes) {
  std::string text;
  // 100005 identical lines plus one FATAL make 100006 counted lines, and the final line still
  // shows.
  for (int i = 0; i < 100005; ++i) text += "ERROR same\n";
  text += "FATAL database corrupted\n";
  auto result = parse_log_text(text, {});
  EXPECT_EQ(summary_of(result).total_lines, 100006u);
  EXPECT_NE(result.text().find("database corrupted"), std::string::npos);
  // Both the level line and the unlevelled line keep 16384 characters of message after the level
  // is removed.
  auto cut = parse_log_text("ERROR " + std::string(20000, 'a') + "\n" + std::string(20000, 'b') + "\n", {});
  EXPECT_EQ(summary_of(cut).entries[0].message, std::string(16384, 'a') + "[truncated]");
  EXPECT_EQ(summary_of(cut).entries[1].message, std::string(16384, 'b') + "[truncated]");
}

// The message limit holds for every line, whatever the mode: passed through, unparsable JSON,
// a frame.
TEST(LogParse, EveryLineIsCutAtTheMessageLimit) {
  const std::string long_y(200000, 'y');
  const std::string cut_y = std::string(16384, 'y') + "[truncated]";
  // In passthrough, only the long line is cut, and the CRLF line ends stay.
  EXPECT_EQ(parse_log_text("x\r\n" + long_y + "\r\nz", {}).text(), "x\r\n" + cut_y + "\r\nz");
  std::string wide;
  for (int i = 0; i < 20000; ++i) wide += "\xE2\x82\xAC";
  // 20000 three-byte characters exceed 16384, so the cut falls at 3 × 16384 bytes, on a character
  // boundary.
  EXPECT_EQ(parse_log_text(wide + "\n", {}).text(), wide.substr(0, 3 * 16384) + "[truncated]\n");
  auto json = parse_log_text("{\"msg\":\"a\"}\n{" + long_y + "\n", {});
  // An unparsable JSON line is cut as a whole line: "{" plus 16383 y make 16384 characters.
  EXPECT_EQ(summary_of(json).entries[1].message, "{" + std::string(16383, 'y') + "[truncated]");
  auto frame = parse_log_text("ERROR x\n    at " + long_y + "\n", {});
  // A frame line is cut on its own: the 7-character "    at " prefix leaves room for 16377 y.
  EXPECT_EQ(summary_of(frame).entries[0].message, "x\n    at " + std::string(16384 - 7, 'y') + "[truncated]");
}

TEST(LogSummary, DeduplicationAndDebugFilter) {
  // Equal lines merge with a count. Case folding uses the lower-case key, but the entry shows the
  // first spelling. DEBUG and TRACE lines are hidden by default, with a notice, but still counted
  // in the total.
  EXPECT_EQ(rendered("ERROR disk\nERROR disk\nERROR disk\nINFO up\n"),
            "LOG: 4 lines → 2 unique (2 duplicates removed)\n  [ERROR] disk (×3)\n  [INFO] up");
  // Case folds into one entry showing the first; another level is another entry.
  EXPECT_EQ(rendered("ERROR Disk Ünit\nERROR disk üNIT\nWARN disk ünit\n"),
            "LOG: 3 lines → 2 unique (1 duplicates removed)\n  [ERROR] Disk Ünit (×2)\n  [WARN] disk ünit");
  std::string debug = "DEBUG a\nTRACE b\nINFO c\n";
  EXPECT_EQ(rendered(debug),
            "LOG: 3 lines → 1 unique (0 duplicates removed)\n[notice] 2 DEBUG lines hidden. To see "
            "debug output: vesk log --keep-debug\n  [INFO] c");
  EXPECT_EQ(rendered(debug, {.keep_debug = true}),
            "LOG: 3 lines → 3 unique (0 duplicates removed)\n  [DEBUG] a\n  [TRACE] b\n  [INFO] c");
  // With debug_only, only the debug lines are rendered, under their own heading.
  EXPECT_EQ(rendered(debug, {.debug_only = true}), "LOG DEBUG: 2 debug lines\n  [DEBUG] a\n  [TRACE] b");
  auto no_dedup = parse_log_text("INFO x\nINFO x\nDEBUG y\nDEBUG y\nplain\nplain\n",
                                 {.no_dedup = true, .debug_only = true});
  EXPECT_EQ(summary_of(no_dedup).deduplicated_count, 4u);
  EXPECT_EQ(summary_of(no_dedup).entries.size(), 2u);
  EXPECT_EQ(rendered("INFO a\nplain\nplain\n"),
            "LOG: 3 lines → 2 unique (1 duplicates removed)\n  [INFO] a\n  plain (×2)");
}

TEST(LogSummary, LowerCaseKeyMapsEveryCharacter) {
  // Every character is folded, non-ASCII letters included; the last character's lower-case form is
  // two code points, so the key can come out longer in bytes than the input.
  EXPECT_EQ(lower_case_key("ABC Ünïcode ΣΑΣ \xC4\xB0"), "abc ünïcode σασ i\xCC\x87");
}

TEST(LogJson, ThreeForms) {
  // A Full result prints the summary object alone with its fields in fixed order. A Degraded
  // result is wrapped with the result (keys sorted), the tier and the warnings. A Passthrough
  // result gives only raw and tier, with quotes escaped.
  EXPECT_EQ(log_result_json(parse_log_text("{\"level\":\"info\",\"msg\":\"a→b\"}\n", {})),
            R"({"total_lines":1,"unique_messages":1,"debug_hidden":0,"deduplicated_count":0,)"
            R"("entries":[{"level":"INFO","message":"a→b","count":1}],"debug_only":false,)"
            R"("stack_frames_elided":0,"rendered":"LOG: 1 lines → 1 unique (0 duplicates removed)\n  [INFO] a→b"})");
  EXPECT_EQ(log_result_json(parse_log_text("ERROR x\nplain\n", {})),
            R"({"result":{"debug_hidden":0,"debug_only":false,"deduplicated_count":0,)"
            R"("entries":[{"count":1,"level":"ERROR","message":"x"},{"count":1,"message":"plain"}],)"
            R"("rendered":"LOG: 2 lines → 2 unique (0 duplicates removed)\n  [ERROR] x\n  plain",)"
            R"("stack_frames_elided":0,"total_lines":2,"unique_messages":2},"tier":"degraded",)"
            R"("warnings":["log: no structured entries found, using regex"]})");
  EXPECT_EQ(log_result_json(parse_log_text("a \"q\"\n", {})), R"({"raw":"a \"q\"\n","tier":"passthrough"})");
}

}  // namespace
}  // namespace vesk
