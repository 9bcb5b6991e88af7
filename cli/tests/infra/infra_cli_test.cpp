// The infrastructure commands as a user runs them, over stand-ins for gh and aws and the real
// curl and wget against a loopback server.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "run_vesk.hpp"
#include "sqlite3_cli.hpp"
#include "tool_stub.hpp"

namespace vesk {
namespace {

using testing::run_vesk;
using testing::RunOptions;
using testing::TempDir;
using testing::ToolStub;
using testing::with_env;

testing::RunResult run_with(const ToolStub& stub, const std::vector<std::string>& args) {
  return run_vesk(args, with_env(stub.env()));
}

TEST(InfraCli, HelpAndUnknownTools) {
  auto help = run_vesk({"infra"});
  EXPECT_EQ(help.status, 0);
  EXPECT_TRUE(help.out.starts_with("vesk infra <tool> [args...]\n"));
  EXPECT_EQ(run_vesk({"infra", "--show-stats"}).out, help.out);
  auto aws = run_vesk({"infra", "AWS"});
  EXPECT_EQ(aws.status, 2);
  EXPECT_EQ(aws.err,
            "Error: unknown tool 'AWS' for 'vesk infra' (available: aws, curl, gh, wget) (see 'vesk infra --help')\n");
  auto missing = run_vesk({"infra", "wget", "http://127.0.0.1:9/"}, with_env({{"PATH", "/nonexistent"}}));
  EXPECT_EQ(missing.status, 127);
  EXPECT_EQ(missing.err, "error: 'wget' not found\nhint: Install wget via your package manager\n");
}

TEST(InfraCli, ArgumentsPassedToTheTool) {
  struct Case {
    std::string program;
    std::vector<std::string> args;
    std::string runs;
  };
  for (const Case& c : std::vector<Case>{
           {"aws", {"infra", "aws", "ec2", "describe-instances"}, "--output\njson\nec2\ndescribe-instances\n"},
           {"aws", {"infra", "aws", "s3api", "list-buckets", "--region"}, "--output\njson\ns3api\nlist-buckets\n--region\n"},
           {"aws", {"infra", "aws", "ec2", "describe-instances", "--output", "table"}, "ec2\ndescribe-instances\n--output\ntable\n"},
           {"aws", {"infra", "aws", "sts", "get-caller-identity", "--output=text"}, "sts\nget-caller-identity\n--output=text\n"},
           {"aws", {"infra", "aws", "s3", "ls"}, "s3\nls\n"},
           {"gh", {"infra", "gh", "issue", "list"}, "issue\nlist\n--json\nnumber,title,state,labels\n"},
           {"gh", {"infra", "gh", "issue", "list", "--json=number"}, "issue\nlist\n--json=number\n"},
           {"gh", {"infra", "gh", "run", "list"}, "run\nlist\n--json\ndatabaseId,displayTitle,status,conclusion\n"},
           {"gh", {"infra", "--json", "gh", "pr", "view", "15"}, "pr\nview\n--json\nnumber,title,state,body,labels,assignees,author,headRefName,baseRefName,additions,deletions,changedFiles,comments,isDraft,mergeable,statusCheckRollup\n15\n"},
           {"gh", {"infra", "gh", "run", "view", "12"}, "run\nview\n--json\nname,status,conclusion,event,jobs,databaseId,createdAt,updatedAt\n12\n"},
           {"gh", {"infra", "gh", "pr", "checks", "15"}, "pr\nchecks\n15\n"},
           {"gh", {"infra", "gh", "Issue", "view", "1"}, "Issue\nview\n1\n"},
           // gh's own output forms run without vesk's "--json".
           {"gh", {"infra", "gh", "pr", "list", "--web"}, "pr\nlist\n--web\n"},
           {"gh", {"infra", "gh", "pr", "view", "-w", "12"}, "pr\nview\n-w\n12\n"},
           {"gh", {"infra", "gh", "issue", "list", "-q.x"}, "issue\nlist\n-q.x\n"},
           {"gh", {"infra", "gh", "run", "view", "1", "--template={{.name}}"}, "run\nview\n1\n--template={{.name}}\n"},
           // The status is asked for first, where no option of the user's takes it as its
           // value, unless the user has a -w of their own.
           {"curl", {"infra", "curl", "-s", "--json=x", "http://h/"},
            "-w\n\\nvesk-http-status:%{http_code}\\n\n-s\n--json=x\nhttp://h/\n"},
           {"curl", {"infra", "curl", "http://h/", "-d"},
            "-w\n\\nvesk-http-status:%{http_code}\\n\nhttp://h/\n-d\n"},
           {"curl", {"infra", "curl", "-sw", "%{size_download}", "http://h/"}, "-sw\n%{size_download}\nhttp://h/\n"},
           {"curl", {"infra", "curl", "http://h/", "--write-out", "x"}, "http://h/\n--write-out\nx\n"},
           // A "--json" after the tool word is the tool's where the tool defines one (curl's
           // POST of a JSON body, gh's fields); vesk's JSON form is asked for before the tool
           // word, or after the word of a tool without one; a "--" may end vesk's words.
           {"curl", {"infra", "curl", "-s", "--json", R"({"a":1})", "http://h/"},
            "-w\n\\nvesk-http-status:%{http_code}\\n\n-s\n--json\n{\"a\":1}\nhttp://h/\n"},
           {"curl", {"infra", "--", "curl", "-s", "http://h/"}, "-w\n\\nvesk-http-status:%{http_code}\\n\n-s\nhttp://h/\n"},
           {"gh", {"infra", "gh", "pr", "list", "--json", "number,title"}, "pr\nlist\n--json\nnumber,title\n"},
           {"gh", {"infra", "gh", "pr", "view", "15", "--json"}, "pr\nview\n15\n--json\n"},
           {"aws", {"infra", "aws", "s3", "ls", "--json"}, "s3\nls\n"},
       }) {
    ToolStub stub(c.program);
    run_with(stub, c.args);
    EXPECT_EQ(stub.args(), c.runs) << ::testing::PrintToString(c.args);
  }
}

TEST(InfraCli, OutputFormsAndExitCodes) {
  ToolStub gh("gh", R"({"number":1,"state":"OPEN","labels":[]})", "", 3);
  auto json = run_with(gh, {"infra", "--json", "gh", "issue", "view", "1"});
  EXPECT_EQ(json.status, 3);
  EXPECT_TRUE(json.out.starts_with(R"x({"tool":"gh","operation":"issue view","summary":"#1: (no title) (open)")x")) << json.out;
  EXPECT_TRUE(json.out.ends_with("}\n"));

  ToolStub quiet("gh", "", "error connecting to api.github.com\n", 1);
  auto passed = run_with(quiet, {"infra", "gh", "repo", "list"});
  EXPECT_EQ(passed.status, 1);
  EXPECT_EQ(passed.out, "INFRA FAILED: gh exited with status 1\nerror connecting to api.github.com\n");

  RunOptions piped = testing::with_stdin(R"({"Buckets":[]})");
  ToolStub unused("aws");
  piped.env = unused.env();
  auto from_pipe = run_vesk({"infra", "aws"}, piped);
  EXPECT_EQ(from_pipe.status, 0);
  EXPECT_EQ(from_pipe.out, "{\"Buckets\":[]}\n");  // shorter than "0 items"
  EXPECT_FALSE(unused.ran());
}

TEST(InfraCli, CredentialsAreMaskedInTheAnalyticsStore) {
  TempDir dir;
  std::string db = (dir / "analytics.db").string();
  ToolStub curl("curl", "ok\n");
  auto env = curl.env();
  env.emplace_back("VESK_DISABLE_ANALYTICS", "0");
  env.emplace_back("VESK_ANALYTICS_DB", db);
  auto result = run_vesk({"infra", "curl", "-u", "alice:s3cr3t", "-H", "Cookie: sid=abc; theme=dark",
                          "http://bob:pw@127.0.0.1:9/"},
                         with_env(env));
  EXPECT_EQ(result.status, 0);
  std::string stored = testing::sqlite3_cli(db, "SELECT original_cmd FROM token_savings;");
  // The command as the user ran it, quoted as a shell reads it back; not the "-w" vesk added.
  EXPECT_EQ(stored, "vesk infra curl -u *** -H 'Cookie: ***' http://***@127.0.0.1:9/\n");
  EXPECT_EQ(stored.find("s3cr3t"), std::string::npos);
}

// The fixture server on a free loopback port, stopped at scope exit.
class HttpServer {
 public:
  HttpServer() {
    std::string command = "exec python3 '" + std::string(VESK_FIXTURES_DIR) +
                          "/tools/http/server.py' 120 & echo $!";
    pipe_ = ::popen(command.c_str(), "r");
    char line[64] = {};
    if (pipe_ != nullptr && std::fgets(line, sizeof line, pipe_) != nullptr) pid_ = std::atoi(line);
    if (pipe_ != nullptr && std::fgets(line, sizeof line, pipe_) != nullptr) port_ = std::atoi(line);
  }
  ~HttpServer() {
    if (pid_ > 0) ::kill(pid_, SIGTERM);
    if (pipe_ != nullptr) ::pclose(pipe_);
  }
  HttpServer(const HttpServer&) = delete;
  HttpServer& operator=(const HttpServer&) = delete;
  bool up() const { return port_ > 0; }
  std::string url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + path;
  }

 private:
  FILE* pipe_ = nullptr;
  int pid_ = 0;
  int port_ = 0;
};

bool on_path(const std::string& program) {
  return std::system(("command -v " + program + " >/dev/null 2>&1").c_str()) == 0;
}

class InfraHttp : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { server_ = new HttpServer(); }
  static void TearDownTestSuite() {
    delete server_;
    server_ = nullptr;
  }
  void SetUp() override {
    if (!server_->up()) GTEST_SKIP() << "the fixture server did not start";
  }
  static HttpServer* server_;
};

HttpServer* InfraHttp::server_ = nullptr;

TEST_F(InfraHttp, CurlResponses) {
  if (!on_path("curl")) GTEST_SKIP() << "curl is not installed";
  auto curl = [](std::vector<std::string> args) {
    args.insert(args.begin(), {"infra", "curl"});
    return run_vesk(args);
  };
  const std::string object = "{\"b\": \"x\", \"a\": 1}";
  // The status (vesk asks curl for it) and a small body whole, unless the body alone is shorter.
  EXPECT_EQ(curl({"-s", server_->url("/json/object")}).out, object + "\n");
  EXPECT_EQ(curl({"-sv", server_->url("/json/object")}).out,
            "INFRA: curl response | 200 OK\n  status: 200 OK\n" + object + "\n");
  EXPECT_EQ(curl({"-sv", "-L", server_->url("/redirect/2")}).out,
            "INFRA: curl response | 301 Moved Permanently -> 301 Moved Permanently -> 200 OK\n"
            "  status: 301 Moved Permanently -> 301 Moved Permanently -> 200 OK\n" + object + "\n");
  // A body this size alone is shorter than status and body: the guardrail prints the body.
  auto array = curl({"-s", server_->url("/json/array")});
  EXPECT_TRUE(array.out.ends_with("[0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, "
                                  "24, 25, 26, 27, 28, 29, 30, 31, 32, 33, 34, 35, 36, 37, 38, 39, 40, 41, 42, 43, 44, 45, "
                                  "46, 47, 48, 49, 50, 51, 52, 53, 54, 55, 56, 57, 58, 59, 60, 61, 62, 63, 64, 65, 66, 67, "
                                  "68, 69, 70, 71, 72, 73, 74, 75, 76, 77, 78, 79, 80, 81, 82, 83, 84, 85, 86, 87, 88, 89, "
                                  "90, 91, 92, 93, 94, 95, 96, 97, 98, 99, 100, 101, 102, 103, 104, 105, 106, 107, 108, 109, "
                                  "110, 111, 112, 113, 114, 115, 116, 117, 118, 119, 120, 121, 122, 123, 124, 125, 126, 127, "
                                  "128, 129, 130, 131, 132, 133, 134, 135, 136, 137, 138, 139, 140, 141, 142, 143, 144, 145, "
                                  "146, 147, 148, 149]\n"))
      << array.out;
  EXPECT_EQ(curl({"-sv", server_->url("/html")}).out,
            "INFRA: curl response | 200 OK\n  status: 200 OK\n<!doctype html>\n<html>\n<body>hi</body>\n</html>\n");
  // Without -s curl draws its progress meter: never taken for the body; the 404 page kept.
  auto page = curl({server_->url("/missing")});
  EXPECT_EQ(page.out, "INFRA: curl response | 404\n  status: 404\nnot here\n");
  // A failure curl is told not to describe (-s without -S) is named all the same, by its
  // status and the server's answer, whatever else curl printed.
  for (const auto& [args, first_line] : std::vector<std::pair<std::vector<std::string>, std::string>>{
           {{"-sv", "--fail", server_->url("/missing")}, "INFRA FAILED: curl exited with status 22 (HTTP 404 Not Found)\n"},
           {{"-sf", server_->url("/missing")}, "INFRA FAILED: curl exited with status 22 (HTTP 404)\n"},
           {{"-sf", server_->url("/error")}, "INFRA FAILED: curl exited with status 22 (HTTP 500)\n"},
           {{"-sf", "http://127.0.0.1:9/"}, "INFRA FAILED: curl exited with status 7\n"}}) {
    auto failed = curl(args);
    EXPECT_NE(failed.status, 0);
    EXPECT_TRUE(failed.out.starts_with(first_line)) << failed.out;
  }
  // -i and -I: the head split from the body.
  // Heads this short are shorter than their summary: curl's own text is printed.
  auto headed = curl({"-si", server_->url("/text")});
  EXPECT_TRUE(headed.out.starts_with("HTTP/1.0 200 OK\r\n")) << headed.out;
  EXPECT_TRUE(headed.out.ends_with("Content-Length: 23\r\n\r\nhello from the fixture\n")) << headed.out;
  // The fixture server answers HEAD with 501 and no body.
  auto head = curl({"-sI", server_->url("/text")});
  EXPECT_TRUE(head.out.starts_with("HTTP/1.0 501 Unsupported method ('HEAD')\r\n")) << head.out;
  EXPECT_NE(head.out.find("Content-Length: 357\r\n"), std::string::npos) << head.out;
  TempDir dir;
  auto saved = curl({"-s", "-o", (dir.path() / "saved.txt").string(), server_->url("/text")});
  EXPECT_EQ(saved.out, "");  // curl printed nothing
  EXPECT_EQ(testing::slurp(dir.path() / "saved.txt"), "hello from the fixture\n");
  auto binary = curl({"-s", server_->url("/binary")});
  EXPECT_EQ(binary.out, "INFRA: curl response | 200\n  status: 200\n  body: binary (not shown)\n");
  auto large = curl({"-s", server_->url("/large")});
  EXPECT_TRUE(large.out.starts_with("INFRA: curl response | 200\n  status: 200\n  body: 220073 bytes, 20000 lines; the "
                                    "first 2041 bytes below; to read it all, save it with curl -o FILE and read the file\n"))
      << large.out.substr(0, 200);
  EXPECT_LT(large.out.size(), 2400u);
  auto slow = curl({"-s", "-S", "-m", "1", server_->url("/slow")});
  EXPECT_EQ(slow.status, 28);
  EXPECT_TRUE(slow.out.starts_with("INFRA FAILED: curl: (28) ")) << slow.out;  // curl's line, under the verdict
  auto refused = curl({"-s", "-S", "http://127.0.0.1:9/"});
  EXPECT_EQ(refused.status, 7);
  EXPECT_TRUE(refused.out.starts_with("INFRA FAILED: curl: (7) ")) << refused.out;
}

TEST_F(InfraHttp, WgetDownloads) {
  if (!on_path("wget")) GTEST_SKIP() << "wget is not installed";
  TempDir dir;
  auto wget = [&dir](std::vector<std::string> args, const char* locale) {
    args.insert(args.begin(), {"infra", "wget"});
    return run_vesk(args, with_env({{"LC_ALL", locale}}, dir.path().string()));
  };
  auto small = wget({server_->url("/text")}, "C.UTF-8");
  EXPECT_EQ(small.status, 0);
  EXPECT_EQ(small.out, "INFRA: wget download | 200 OK\n  status: 200 OK\n  size: 23 bytes\n  file: text\n");
  auto large = wget({"-O", "page.html", server_->url("/large")}, "C");
  EXPECT_EQ(large.out, "INFRA: wget download | 200 OK\n  status: 200 OK\n  size: 215K\n  file: page.html\n");
  auto missing = wget({server_->url("/missing")}, "C.UTF-8");
  EXPECT_EQ(missing.status, 8);
  EXPECT_EQ(missing.out,
            "INFRA FAILED: ERROR 404: Not Found.\nINFRA: wget download | ERROR 404\n  status: 404 Not Found\n  error: 404 Not "
            "Found.\n");
  // Every failure wget gives up on comes first under the verdict, with wget's status: a server
  // error, a redirect chain past --max-redirect (its last answer a 3xx), to a file or to
  // standard output.
  for (const auto& [args, first_line] : std::vector<std::pair<std::vector<std::string>, std::string>>{
           {{"-O", "-", server_->url("/error")}, "INFRA FAILED: ERROR 500: Internal Server Error.\n"},
           {{"--max-redirect", "4", "-O", "-", server_->url("/redirect/8")}, "INFRA FAILED: 4 redirections exceeded.\n"},
           {{"--max-redirect=2", server_->url("/redirect/5")}, "INFRA FAILED: 2 redirections exceeded.\n"}}) {
    auto failed = wget(args, "C");
    EXPECT_EQ(failed.status, 8);
    EXPECT_TRUE(failed.out.starts_with(first_line)) << failed.out;
    EXPECT_EQ(failed.out.find("200"), std::string::npos) << failed.out;
  }
  auto to_stdout = wget({"-O", "-", server_->url("/text")}, "C");
  EXPECT_EQ(to_stdout.out, "INFRA: wget download | 200 OK\n  status: 200 OK\n  size: 23 bytes\n  file: STDOUT\nhello from the fixture\n");
  auto quiet = wget({"-q", "-O", "q.txt", server_->url("/text")}, "C");
  EXPECT_EQ(quiet.status, 0);
  EXPECT_EQ(quiet.out, "");
  // A quiet body on standard output follows curl's body rule: whole when small, described
  // with its first part when large.
  auto quiet_small = wget({"-qO-", server_->url("/text")}, "C");
  EXPECT_EQ(quiet_small.out, "hello from the fixture\n");
  for (std::vector<std::string> args : {std::vector<std::string>{"-qO-"}, {"-q", "-O", "-"}, {"--quiet", "--output-document=-"}}) {
    args.push_back(server_->url("/large"));
    auto quiet_large = wget(args, "C");
    EXPECT_EQ(quiet_large.status, 0);
    EXPECT_TRUE(quiet_large.out.starts_with("INFRA: wget download | response received\n  body: 220073 bytes, 20000 lines; the "))
        << quiet_large.out.substr(0, 200);
    EXPECT_LT(quiet_large.out.size(), 2400u);
  }
}

}  // namespace
}  // namespace vesk
