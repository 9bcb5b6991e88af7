/*
 * Unit tests for the infra output parsers, each fed either literal stdout and stderr strings or a
 * recorded pair of fixture files, and each checked by the tier and the rendered text it returns.
 * The helpers at the top reduce every parser call to a plain (tier, text) pair, load the recorded
 * streams, adapt gh's route parsers to the common two-stream signature, and build large JSON
 * arrays for the size limits. The tests cover aws JSON and table output, curl bodies and status
 * marks, binary detection, wget logs and captured bodies, the gh list, view and checks routes, and
 * the JSON result form.
 */
#include <gtest/gtest.h>

#include <string>

#include "cmd/infra/http_body.hpp"
#include "cmd/infra/infra_parsers.hpp"
#include "output/json_forms.hpp"
#include "run_vesk.hpp"
#include "runner/tool_run.hpp"

namespace vesk {
namespace {

// Plain copy of a parse result, so tests can compare the tier and text directly and test several
// expectations against one call.
struct Parsed {
  ParseTier tier;
  std::string text;
};

// Standard error defaults to empty, since most cases feed only standard output.
Parsed parse(const InfraParser& parser, std::string_view out, std::string_view err = {}) {
  InfraParse result = parser(out, err);
  return {result.tier(), result.text()};
}

// Reads VESK_FIXTURES_DIR/tools/<tool>/<name>.stdout and .stderr and parses them as if a real run
// had produced them.
Parsed recorded(const InfraParser& parser, const std::string& tool, const std::string& name) {
  std::string base = std::string(VESK_FIXTURES_DIR) + "/tools/" + tool + "/" + name;
  return parse(parser, testing::slurp(base + ".stdout"), testing::slurp(base + ".stderr"));
}

// gh's route parsers take standard output and the joined run text.
InfraParser gh(InfraParse (*route)(std::string_view, std::string_view)) {
  // The route gets raw standard output first and the joined text of both streams second; the
  // function pointer is captured by value, so the returned parser does not depend on any caller
  // storage.
  return [route](std::string_view out, std::string_view err) { return route(out, join_tool_streams(out, err)); };
}

// Joins n copies of body with commas inside brackets: objects(2, "{}") gives "[{},{}]", and n of
// zero gives "[]".
std::string objects(std::size_t n, const std::string& body) {
  std::string text = "[";
  for (std::size_t i = 0; i < n; ++i) text += (i ? "," : "") + body;
  return text + "]";
}

TEST(AwsParser, JsonResponses) {
  EXPECT_EQ(parse(parse_aws_output, R"({"Buckets":[{"Name":"b1","CreationDate":"2024-01-01"}],"Owner":{"ID":"x"}})").text,
            "INFRA: aws Buckets | 1 item\n  b1: CreationDate: 2024-01-01, Name: b1");
  // A mixed array: an item with a Name is labelled by it, the others by position (item-2, item-3),
  // and a bare number is shown as its value; the first row lists three of its four keys in
  // alphabetical order.
  EXPECT_EQ(parse(parse_aws_output, R"([{"Tags":[],"Name":"x","Zone":"a","Type":"t2"},{"Zone":"b"},7])").text,
            "INFRA: aws result | 3 items\n  x: Name: x, Tags: [], Type: t2\n  item-2: Zone: b\n  item-3: 7");
  Parsed many = parse(parse_aws_output, objects(250, R"({"Id":"i"})"));
  EXPECT_TRUE(many.text.starts_with("INFRA: aws result | 250 items\n"));
  // With 250 items the text holds exactly 100 newlines, that is 101 lines in all, so the listing
  // stays bounded however long the array is.
  EXPECT_EQ(std::count(many.text.begin(), many.text.end(), '\n'), 100);
  EXPECT_EQ(recorded(parse_aws_output, "aws", "v2_sts_json").text,
            "INFRA: aws Account | 1 item\n  Account: 123456789012");
  // An object holding only response metadata and a paging token has nothing to summarize and is
  // passed through.
  EXPECT_EQ(parse(parse_aws_output, R"({"ResponseMetadata":{},"NextToken":"t"})").tier, ParseTier::Passthrough);
  EXPECT_EQ(parse(parse_aws_output, R"({"Items":[]})").text, "INFRA: aws Items | 0 items");
  EXPECT_EQ(parse(parse_aws_output, "[]").text, "INFRA: aws result | 0 items");
  // 400000 unclosed brackets must not yield a parsed summary; the raw text is passed through
  // instead.
  EXPECT_EQ(parse(parse_aws_output, std::string(400000, '[')).tier, ParseTier::Passthrough);
  // Empty output renders as empty text rather than a header with zero items.
  EXPECT_EQ(parse(parse_aws_output, "").text, "");
  Parsed ec2 = recorded(parse_aws_output, "aws", "v2_ec2_json");
  EXPECT_TRUE(ec2.text.starts_with("INFRA: aws Reservations | 1 item\n  item-1: Instances: [{"));
}

// Every cell of an aws text table, including the title and header rows, is listed as its own item.
TEST(AwsParser, TableCellsOfNestedTables) {
  // Every cell counts, also one that touches the next "|" without a blank.
  EXPECT_EQ(recorded(parse_aws_output, "aws", "v2_sts_table").text,
            "INFRA: aws result | 7 items\n  item-1: GetCallerIdentity\n  item-2: Account\n"
            "  item-3: Arn\n  item-4: UserId\n  item-5: 123456789012\n"
            "  item-6: arn:aws:iam::123456789012:user/alice\n  item-7: AIDAEXAMPLEUSERID");
  Parsed nested = recorded(parse_aws_output, "aws", "v1_ec2_table");
  // The nested v1 table is only partly understood, so it is marked Degraded rather than parsed in
  // full.
  EXPECT_EQ(nested.tier, ParseTier::Degraded);
  for (const char* cell : {"r-1234567890abcdef0", "i-0abc123", "i-0def456", "running", "stopped",
                           "web-1", "worker-2", "t3.micro"}) {
    // Appending a newline lets a cell on the final line match the same ": cell\n" pattern as any
    // other.
    EXPECT_NE((nested.text + "\n").find(std::string(": ") + cell + "\n"), std::string::npos) << cell;
  }
  // A single-row table and a plain `s3 ls` line give no items worth summarizing and pass through
  // unchanged.
  EXPECT_EQ(parse(parse_aws_output, "| ab | cd |\n+----+----+\n").tier, ParseTier::Passthrough);
  EXPECT_EQ(parse(parse_aws_output, "2024-01-01 12:00:00 my-bucket\n").tier, ParseTier::Passthrough);
}

TEST(CurlParser, StatusAndBodyUpToTheBoundArePrintedWhole) {
  struct Case {
    std::string out;
    std::string err;
    std::string text;
  };
  const Case cases[] = {
      {R"({"b":"x","a":1})", "", "INFRA: curl response | object with 2 keys\n{\"b\":\"x\",\"a\":1}"},
      // The status vesk asks curl to write after each body is taken out again.
      {"[1,2,3]\nvesk-http-status:200\n", "", "INFRA: curl response | 200\n  status: 200\n[1,2,3]"},
      {"def f():\n    return 1\n\nvesk-http-status:200\n", "",
       "INFRA: curl response | 200\n  status: 200\ndef f():\n    return 1"},
      // Only the mark's own shape is taken out of a body.
      {"vesk-http-status:abc\nvesk-http-status:2001\n", "",
       "INFRA: curl response | response received\nvesk-http-status:abc\nvesk-http-status:2001"},
      // Verbose: every status of a redirect chain.
      {"ok\n", "* Trying\n< HTTP/1.1 301 Moved\n< Location: /x\n< HTTP/1.1 200 OK\n",
       "INFRA: curl response | 301 Moved -> 200 OK\n  status: 301 Moved -> 200 OK\nok"},
      // -i: the head split from the body.
      {"HTTP/1.1 404 Not Found\r\nContent-Type: text/html\r\n\r\n<h1>no</h1>\nvesk-http-status:404\n", "",
       "INFRA: curl response | 404 Not Found\n  status: 404 Not Found\n  Content-Type: text/html\n<h1>no</h1>"},
      // -I -L: the heads alone, the last one's headers.
      {"HTTP/1.1 301 Moved Permanently\r\nLocation: /b\r\n\r\nHTTP/2 200\r\nserver: x\r\n\r\n", "",
       "INFRA: curl response | 301 Moved Permanently -> 200\n  status: 301 Moved Permanently -> 200\n  server: x"},
      // The progress meter is never a body; curl's error is kept.
      {"", "  % Total    % Received % Xferd  Average Speed   Time\n"
           "  0     0    0     0    0     0      0      0 --:--:-- --:--:--     0\r"
           "  0     0    0     0    0     0      0      0 --:--:-- --:--:--     0\n"
           "curl: (7) Failed to connect to 127.0.0.1 port 9: Connection refused\nvesk-http-status:000\n",
       "INFRA: curl response | request failed\n  error: curl: (7) Failed to connect to 127.0.0.1 port 9: Connection refused"},
      {"", "", ""},
  };
  // The raw stdout is printed on failure to show which case failed.
  for (const Case& c : cases) EXPECT_EQ(parse(parse_curl_output, c.out, c.err).text, c.text) << c.out;
}

TEST(CurlParser, LargeAndBinaryBodiesAreDescribedWithAFirstPart) {
  // The explicit length of 18 keeps the NUL byte and everything after it; the trailing newline of
  // the literal is dropped.
  std::string binary("PNG\x01\x02\x00\x1b[2J\xEF\xBF\xBD rest\n", 18);
  EXPECT_EQ(parse(parse_curl_output, binary, "< HTTP/1.1 200 OK\n").text,
            "INFRA: curl response | 200 OK\n  status: 200 OK\n  body: binary (not shown)");
  std::string page;
  // 4000 rows of 11 bytes give 44000 bytes and 4000 lines; 2045 of them are shown, leaving 44000 −
  // 2045 = 41955 reported as more.
  for (int i = 0; i < 4000; ++i) page += "<p>row</p>\n";
  Parsed large = parse(parse_curl_output, page);
  EXPECT_TRUE(large.text.starts_with("INFRA: curl response | response received\n  body: 44000 bytes, 4000 lines; "
                                     "the first 2045 bytes below; to read it all, save it with curl -o FILE "
                                     "and read the file\n<p>row</p>\n<p>row</p>\n"))
      << large.text;
  EXPECT_TRUE(large.text.ends_with("<p>row</p>\n... 41955 more bytes")) << large.text.substr(large.text.size() - 80);
  // A large JSON array is described by its length and by the keys of a sample element instead of
  // by a raw slice.
  Parsed array = parse(parse_curl_output, objects(5000, R"({"id":1,"name":"n"})"));
  EXPECT_NE(array.text.find("\n  shape: array with 5000 elements, each an object like: id, name\n"), std::string::npos)
      << array.text.substr(0, 300);
  Parsed deep = parse(parse_curl_output, std::string(400000, '['));
  // Even when a body cannot be parsed at all, the description and excerpt stay under 2400 bytes.
  EXPECT_LT(deep.text.size(), 2400u);
}

// A body wget wrote to standard output past the capture limit is told at its real size, the
// bytes the capture read and did not keep counted, as curl's is.
// A body is binary for any byte below 0x20 but the white space \t..\r, wherever it stands (in
// any lane of the sixteen bytes read at a time, or after the last whole sixteen), or for a
// replaced character; DEL and bytes from 0x80 on are text.
TEST(CurlParser, BinaryBodiesAreToldByAnyControlByteAnywhere) {
  for (int byte = 0; byte < 256; ++byte) {
    // Bytes 0–8 and 14–31 are control bytes; 9–13 (tab, newline, vertical tab, form feed, carriage
    // return) are not.
    const bool control = byte < 0x20 && (byte < '\t' || byte > '\r');
    // A 41-byte body is two whole 16-byte blocks plus a 9-byte tail; positions 0, 7 and 15 fall in
    // the first block, 16 and 31 in the second, and 40 in the tail.
    for (std::size_t at : {0, 7, 15, 16, 31, 40}) {
      std::string body(41, 'a');
      body[at] = static_cast<char>(byte);
      EXPECT_EQ(is_binary_body(body), control) << byte << " at " << at;
    }
  }
  // The three bytes EF BF BD are the UTF-8 replacement character, which marks a body as binary
  // even when every byte is printable.
  EXPECT_TRUE(is_binary_body(std::string(40, 'a') + "\xEF\xBF\xBD"));
}

TEST(WgetParser, ABodyPastTheCaptureLimitHasItsRealSize) {
  const std::string kept = std::string(3000, 'x') + "\n";
  // 3001 kept bytes plus the 73398999 the capture counted give the reported 73402000; with the
  // first 2048 shown, 73402000 − 2048 = 73399952 remain.
  InfraParse body = parse_wget_body(kept, "", OutputGap{73'398'999, 0});
  EXPECT_NE(body.text().find("body: 73402000 bytes, 1 lines; the first 2048 bytes below"), std::string::npos)
      << body.text().substr(0, 300);
  EXPECT_TRUE(body.text().ends_with("... 73399952 more bytes")) << body.text().substr(body.text().size() - 60);
}

// Each recorded log covers one locale or one outcome; the status line, size and file name must be
// found in either quoting style.
TEST(WgetParser, RecordedLogs) {
  // Under 1024 bytes wget writes no bracketed size; in a UTF-8 locale it quotes typographically.
  EXPECT_EQ(recorded(parse_wget_output, "wget", "small_utf8").text,
            "INFRA: wget download | 200 OK\n  status: 200 OK\n  size: 23 bytes\n  file: text");
  EXPECT_EQ(recorded(parse_wget_output, "wget", "large_c_locale").text,
            "INFRA: wget download | 200 OK\n  status: 200 OK\n  size: 215K\n  file: page.html");
  EXPECT_EQ(recorded(parse_wget_output, "wget", "redirect_utf8").text,
            "INFRA: wget download | 200 OK\n  status: 301 Moved Permanently -> 301 Moved Permanently -> 200 OK\n"
            "  size: 18 bytes\n  file: 2");
  // Past --max-redirect wget gives up after a 3xx: no answer of the chain is the outcome.
  EXPECT_EQ(recorded(parse_wget_output, "wget", "redirects_exceeded").text,
            "INFRA: wget download | redirections exceeded\n  status: 301 Moved Permanently -> 301 Moved Permanently -> "
            "301 Moved Permanently -> 301 Moved Permanently -> 301 Moved Permanently\n  error: 4 redirections exceeded");
  // A 404 renders both the status and wget's error line.
  EXPECT_EQ(recorded(parse_wget_output, "wget", "missing_utf8").text,
            "INFRA: wget download | ERROR 404\n  status: 404 Not Found\n  error: 404 Not Found.");
  // -nv: one line per file, naming a loopback address that is no status.
  EXPECT_EQ(recorded(parse_wget_output, "wget", "quiet_saved").text,
            "INFRA: wget download | download complete\n  size: 12 bytes\n  file: a.json");
  // In the -nv log the error is taken from the single summary line, and no status line is shown.
  EXPECT_EQ(recorded(parse_wget_output, "wget", "quiet_missing").text,
            "INFRA: wget download | ERROR 404\n  error: 404 File not found.");
}

TEST(WgetParser, LineTierAndPassthrough) {
  // With no full log, one line naming a response code still gives the HTTP status.
  EXPECT_EQ(parse(parse_wget_output, "", "Response code 503 from proxy\n").text,
            "INFRA: wget download | HTTP 503\n  status: 503");
  // A saved line with no status is not enough to summarize, so the output passes through.
  EXPECT_EQ(parse(parse_wget_output, "", "'f.txt' saved [10/10]\n").tier, ParseTier::Passthrough);
  EXPECT_EQ(parse(parse_wget_output, "", "HTTP request sent, awaiting response... 200 OK\nLength: unspecified [text/html]\n").text,
            "INFRA: wget download | 200 OK\n  status: 200 OK");
  // An address with a port number must not be read as a status.
  EXPECT_EQ(parse(parse_wget_output, "", "fetching http://127.0.0.1:8080/x\n").tier, ParseTier::Passthrough);
  EXPECT_EQ(parse(parse_wget_output, "").text, "");
}

TEST(GhParser, ListsJsonAndText) {
  // An item with a number or a databaseId becomes #N with its title and state; an item with a
  // negative number, or a bare value, gets an empty "item: " line.
  EXPECT_EQ(parse(gh(parse_gh_output), R"([{"number":7,"title":"Crash","state":"OPEN"},{"databaseId":99,"displayTitle":"CI","status":"completed","conclusion":"success"},{"number":-3},5])").text,
            "INFRA: gh list | 4 items\n  #7: Crash (open)\n  #99: CI (completed)\n  item: \n  item: ");
  // Past 100 items the header says how many are shown out of how many.
  EXPECT_TRUE(parse(gh(parse_gh_output), objects(150, R"({"number":1})")).text.starts_with("INFRA: gh list | showing first 100 of 150 items\n"));
  EXPECT_EQ(parse(gh(parse_gh_output), "[]").text, "INFRA: gh list | 0 items");
  // Text output counts only lines that start with a number; the indented line is not listed.
  EXPECT_EQ(parse(gh(parse_gh_output), "12\tFix crash\tui\n  13\tindented\n").text,
            "INFRA: gh list | 1 item\n  #12: Fix crash\tui");
  EXPECT_EQ(parse(gh(parse_gh_output), "[not json").tier, ParseTier::Passthrough);
  // A not-logged-in message cannot be parsed, so gh's own text is kept whole.
  Parsed offline = recorded(gh(parse_gh_output), "gh", "not_logged_in");
  EXPECT_EQ(offline.tier, ParseTier::Passthrough);
  EXPECT_TRUE(offline.text.starts_with("To get started with GitHub CLI"));
}

TEST(GhParser, IssueAndPrViews) {
  std::string body;
  // The "\\n" stays an escape inside the JSON string, so the parser reads twelve real lines; ten
  // are shown, followed by a count of the two left over.
  for (int i = 1; i <= 12; ++i) body += fmt::format("line {}\\n", i);
  std::string issue = R"({"number":42,"title":"Crash","state":"OPEN","author":{"login":"al"},)"
                      R"("labels":[{"name":"bug"},{"name":"ui"}],"assignees":[],"body":")" + body + R"(",)"
                      R"("comments":[{"author":{"login":"a"},"body":"first"},{"author":{"login":"b"},"body":"> quoted\n  reply"},)"
                      R"({"login":"c","body":"> only quote"},{"body":")" + std::string(200, 'z') + R"("}]})";
  // All four comments are counted, but only two are shown: b's without its quoted line, and the
  // last one, which has no author, as @unknown cut from 200 to 120 characters.
  EXPECT_EQ(parse(gh(parse_gh_issue_view_route), issue).text,
            "INFRA: gh issue view | #42: Crash (open)\n  author: al\n  labels: bug, ui\n  assignees: (none)\n"
            "  milestone: (none)\n  body: line 1\nline 2\nline 3\nline 4\nline 5\nline 6\nline 7\nline 8\nline 9\nline 10\n... (2 more lines)\n"
            "  comments: 4 total\n  comment: @b:   reply\n  comment: @unknown: " + std::string(120, 'z'));
  // Missing fields take defaults: author unknown, base branch "?", zero deletions and files; one
  // check with a null conclusion makes CI pending.
  std::string pr = R"({"number":5,"title":"Add","state":"OPEN","isDraft":true,"headRefName":"f","additions":3,)"
                   R"("mergeable":"UNKNOWN","statusCheckRollup":[{"conclusion":"SUCCESS"},{"conclusion":null}]})";
  EXPECT_EQ(parse(gh(parse_gh_pr_view_route), pr).text,
            "INFRA: gh pr view | [DRAFT] #5: Add (open)\n  author: unknown\n  labels: (none)\n  assignees: (none)\n"
            "  milestone: (none)\n  body: (empty)\n  comments: 0 total\n  branch: f → ?\n  changes: +3 -0 (0 files)\n"
            "  draft: true\n  mergeable: unknown\n  ci: pending");
  // The text form is read for state, author and a "title #N" line; only the first numbered line
  // names the issue.
  Parsed text = parse(gh(parse_gh_issue_view_route), "State: OPEN\nFix crash #12\nAuthor: alice\nOther #13\n");
  EXPECT_EQ(text.tier, ParseTier::Degraded);
  EXPECT_EQ(text.text, "INFRA: gh issue view | #12: Fix crash\n  state: OPEN\n  author: alice");
  // A negative issue number is rejected, and the output passes through.
  EXPECT_EQ(parse(gh(parse_gh_issue_view_route), R"({"number":-1})").tier, ParseTier::Passthrough);
  // The general route picks a formatter by the keys of an object.
  EXPECT_TRUE(parse(gh(parse_gh_output), R"({"number":1,"state":"OPEN","labels":[]})").text.starts_with("INFRA: gh issue view"));
  // Without "labels" the object does not match the issue-view keys, so the general route passes it
  // through.
  EXPECT_EQ(parse(gh(parse_gh_output), R"({"number":1,"state":"OPEN"})").tier, ParseTier::Passthrough);
}

TEST(GhParser, RunViewAndChecks) {
  std::string run = R"({"databaseId":9,"name":"CI","conclusion":null,"status":"in_progress","event":"push","jobs":[)"
                    R"({"name":"build","conclusion":"failure","url":"https://x/1","steps":[{"name":"a","conclusion":"failure"},{"conclusion":"cancelled"},{"name":"ok","conclusion":"success"}]},)"
                    R"({"name":"lint","conclusion":"success","url":"https://x/2"},3]})";
  // A job's URL is shown only when the job failed; a step without a name is shown as "step", and a
  // job that is not an object as "unknown: ?".
  EXPECT_EQ(parse(gh(parse_gh_output), run).text,
            "INFRA: gh run view | #9: CI (in_progress)\n  event: push\n  job:build: failure — https://x/1\n"
            "    step:a: failure\n    step:step: cancelled\n  job:lint: success\n  job:unknown: ?");
  EXPECT_EQ(parse(gh(parse_gh_run_view_route), "CI main run #77 2024-01-01\n✓ build  success  1m\nStatus: done\n").text,
            "INFRA: gh run view | #77: CI main\n  job:build: success\n  status: done");
  // A COMPLETED state is counted as other, and a details URL is printed only for a failure.
  EXPECT_EQ(parse(gh(parse_gh_pr_checks_route), R"([{"name":"a","state":"SUCCESS","detailsUrl":"u1"},{"name":"b","state":"FAILURE","detailsUrl":"u2"},{"name":"c","state":"COMPLETED"}])").text,
            "INFRA: gh pr checks | 3 checks: 1 pass, 1 fail, 0 pending, 1 other\n  a: success\n  b: failure — u2\n  c: completed");
  // Tab-separated rows and space-separated rows led by an X are both read; the X row counts as a
  // failure.
  EXPECT_EQ(parse(gh(parse_gh_pr_checks_route), "lint\tpass\t10s\thttps://l\ntest\tfail\t1m2s\thttps://t\nX  e2e  3:05  https://e\n").text,
            "INFRA: gh pr checks | 3 checks: 1 pass, 2 fail, 0 pending\n  lint: pass (10s)\n"
            "  test: fail (1m2s) — https://t\n  e2e: fail (3:05) — https://e");
  // A null checkRuns is not treated as a list of checks, even when a rollup is present.
  EXPECT_EQ(parse(gh(parse_gh_pr_checks_route), R"({"checkRuns":null,"statusCheckRollup":[{"name":"a"}]})").tier,
            ParseTier::Passthrough);
}

TEST(InfraJsonForm, FullDegradedAndPassthrough) {
  // The full form carries the tool, the operation, the summary, the labelled items and the
  // rendered text.
  EXPECT_EQ(*infra_result_json(parse_curl_output(R"({"a":1})", "")),
            R"({"tool":"curl","operation":"response","summary":"object with 1 key","items":[{"label":"body","value":"{\"a\":1}"}],"rendered":"INFRA: curl response | object with 1 key\n{\"a\":1}"})");
  // An empty parse becomes a passthrough object holding the raw text.
  EXPECT_EQ(*infra_result_json(parse_curl_output("", "")), R"({"raw":"","tier":"passthrough"})");
}

}  // namespace
}  // namespace vesk
