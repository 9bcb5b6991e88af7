// Tool outputs far past the capture limit, through the built binary: a file git shows is its
// bytes at any size; 150 MB of a tool's output costs bounded memory; one huge line is kept in
// part and its real size reported; rg on a 100 MB line costs what rg costs and tells the line's
// real size.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "run_vesk.hpp"
#include "scratch.hpp"

namespace vesk {
namespace {

namespace fs = std::filesystem;

struct Measured {
  int status = -1;
  long peak_mib = 0;  // of the process and the children it waited for
};

// Runs `argv` with PATH `path` in `cwd`, standard output to `out`, and reads its peak size.
Measured run_measured(std::vector<std::string> words, const std::string& path, const fs::path& cwd,
                      const fs::path& out) {
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  pid_t pid = ::fork();
  if (pid == 0) {
    int in = ::open("/dev/null", O_RDONLY);
    int fd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    int err = ::open("/dev/null", O_WRONLY);
    ::dup2(in, 0);
    ::dup2(fd, 1);
    ::dup2(err, 2);
    ::setenv("PATH", path.c_str(), 1);
    ::setenv("VESK_DISABLE_ANALYTICS", "0", 1);
    ::setenv("HOME", cwd.c_str(), 1);
    ::setenv("XDG_CACHE_HOME", (cwd / "cache").c_str(), 1);
    if (::chdir(cwd.c_str()) != 0) ::_exit(126);
    ::execvp(argv[0], argv.data());
    ::_exit(127);
  }
  int wait_status = 0;
  struct rusage usage {};
  ::wait4(pid, &wait_status, 0, &usage);
  return {WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : -1, usage.ru_maxrss / 1024};
}

std::string system_path() {
  const char* path = std::getenv("PATH");
  return fs::path(VESK_BINARY).parent_path().string() + ":" + (path != nullptr ? path : "/usr/bin:/bin");
}

// Bytes that do not compress, so git stores them at their size: a 64-bit LCG's high bytes.
void write_noise(const fs::path& path, std::size_t bytes) {
  std::ofstream out(path, std::ios::binary);
  std::uint64_t state = 0x9E3779B97F4A7C15ULL;
  std::string block(1 << 20, '\0');
  for (std::size_t written = 0; written < bytes; written += block.size()) {
    for (char& c : block) {
      state = state * 6364136223846793005ULL + 1442695040888963407ULL;
      c = static_cast<char>(state >> 56);
    }
    out.write(block.data(), static_cast<std::streamsize>(std::min(block.size(), bytes - written)));
  }
}

bool same_bytes(const fs::path& a, const fs::path& b) {
  if (fs::file_size(a) != fs::file_size(b)) return false;
  std::ifstream left(a, std::ios::binary);
  std::ifstream right(b, std::ios::binary);
  std::string x(1 << 20, '\0');
  std::string y(1 << 20, '\0');
  while (left && right) {
    left.read(x.data(), static_cast<std::streamsize>(x.size()));
    right.read(y.data(), static_cast<std::streamsize>(y.size()));
    if (left.gcount() != right.gcount() || x.compare(0, left.gcount(), y, 0, right.gcount()) != 0) return false;
  }
  return true;
}

TEST(ToolOutputSize, GitShowPassesAFileThroughWholeAtAnySize) {
  testing::TempDir dir;
  const fs::path repo = dir / "repo";
  fs::create_directories(repo);
  write_noise(repo / "b70", 70'000'000);
  write_noise(repo / "b200", 200'000'000);
  const std::string in_repo = "cd '" + repo.string() + "' && ";
  ASSERT_EQ(std::system((in_repo + "git init -q && git add b70 b200 && git -c user.name=t -c "
                                   "user.email=t@t commit -qm big").c_str()),
            0);
  const std::string path = system_path();
  for (const std::string name : {"b70", "b200"}) {
    SCOPED_TRACE(name);
    Measured shown = run_measured({VESK_BINARY, "git", "show", "HEAD:" + name}, path, repo, dir / "out");
    EXPECT_EQ(shown.status, 0);
    EXPECT_TRUE(same_bytes(dir / "out", repo / name));
  }
  // A blob named by its id alone is a file's bytes too.
  ASSERT_EQ(std::system((in_repo + "git rev-parse HEAD:b70 > ../id").c_str()), 0);
  std::string id = testing::slurp(dir / "id");
  id.pop_back();
  Measured by_id = run_measured({VESK_BINARY, "git", "show", id}, path, repo, dir / "out");
  EXPECT_EQ(by_id.status, 0);
  EXPECT_TRUE(same_bytes(dir / "out", repo / "b70"));
}

// 150 MB of output through each kind of summary stays within the README's 300 MB.
TEST(ToolOutputSize, OneHundredFiftyMegabytesWithinTheMemoryBudget) {
  testing::TempDir dir;
  const fs::path bin = dir / "bin";
  fs::create_directories(bin);
  const std::vector<std::vector<std::string>> commands = {
      {"test", "pytest", "-q"}, {"file", "rg", "foo", "."}, {"build", "cargo", "build"},
      {"pkg", "npm", "install"}, {"test", "cargo", "test"}};
  for (const auto& command : commands) {
    std::ofstream(bin / command[1]) << "#!/bin/sh\n/usr/bin/yes 'a line of tool output, 40 bytes "
                                       "long...' | /usr/bin/head -c 150000000\n";
    fs::permissions(bin / command[1], fs::perms::owner_all);
  }
  const std::string path = bin.string() + ":/usr/bin:/bin";
  for (const auto& command : commands) {
    std::vector<std::string> words{VESK_BINARY};
    words.insert(words.end(), command.begin(), command.end());
    SCOPED_TRACE(command[0] + " " + command[1]);
    Measured run = run_measured(words, path, dir.path(), dir / "out");
    EXPECT_EQ(run.status, 0);
    EXPECT_LE(run.peak_mib, 300);
    std::printf("vesk %s %s over 150 MB of output: peak %ld MiB\n", command[0].c_str(), command[1].c_str(),
                run.peak_mib);
  }
}

// A 70 MiB response on one line: the body is kept in part and its real size told.
TEST(ToolOutputSize, CurlReportsTheRealSizeOfAOneLineBodyPastTheLimit) {
  if (std::system("command -v curl >/dev/null 2>&1") != 0) GTEST_SKIP() << "curl is not installed";
  testing::TempDir dir;
  {
    std::ofstream body(dir / "body.json", std::ios::binary);
    body << "[";
    std::string element = R"({"id":1,"name":"a name"},)";
    for (std::size_t written = 1; written < 73'400'000; written += element.size()) body << element;
    body << R"({"id":2}])";
  }
  const std::size_t size = fs::file_size(dir / "body.json");
  Measured run = run_measured({VESK_BINARY, "infra", "curl", "-s", "file://" + (dir / "body.json").string()},
                              system_path(), dir.path(), dir / "out");
  EXPECT_EQ(run.status, 0);
  std::string out = testing::slurp(dir / "out");
  EXPECT_NE(out.find(std::to_string(size) + " bytes, 1 lines"), std::string::npos) << out.substr(0, 600);
  EXPECT_NE(out.find(R"([{"id":1,"name":"a name"})"), std::string::npos) << out.substr(0, 600);
}

// vesk adds nothing to rg that makes rg itself grow: on one 100 MB line it costs what plain rg
// costs, and the summary cuts the line and tells its real size, the part the capture did not keep
// counted, with rg and grep alike.
TEST(ToolOutputSize, RgOnAHundredMegabyteLine) {
  if (std::system("command -v rg >/dev/null 2>&1") != 0) GTEST_SKIP() << "rg is not installed";
  testing::TempDir dir;
  {
    std::ofstream line(dir / "line.txt", std::ios::binary);
    line << "ab short\n";
    std::string block;
    while (block.size() < (1U << 20)) block += "ab ";
    for (std::size_t written = 0; written < 100'000'000; written += block.size()) line << block;
    line << "\n";
  }
  // The long line's real size, less its last blank and the 500 bytes shown.
  const std::string rest = std::to_string(fs::file_size(dir / "line.txt") - 9 - 2 - 500) + " more bytes]";
  const std::string path = system_path();
  Measured plain = run_measured({"rg", "ab", "line.txt"}, path, dir.path(), dir / "plain");
  Measured vesk = run_measured({VESK_BINARY, "file", "--run", "rg", "ab", "line.txt"}, path, dir.path(), dir / "out");
  EXPECT_EQ(plain.status, 0);
  EXPECT_EQ(vesk.status, 0);
  EXPECT_LE(vesk.peak_mib, 2 * plain.peak_mib + 16);
  std::string out = testing::slurp(dir / "out");
  EXPECT_LT(out.size(), 2000u) << out.substr(0, 600);
  EXPECT_NE(out.find("\n  ab short\n  ab ab "), std::string::npos) << out.substr(0, 600);
  EXPECT_NE(out.find("… [" + rest), std::string::npos) << out.substr(0, 900);
  Measured grep = run_measured({VESK_BINARY, "file", "--run", "grep", "-n", "ab", "line.txt"}, path, dir.path(),
                               dir / "grep");
  EXPECT_EQ(grep.status, 0);
  std::string grep_out = testing::slurp(dir / "grep");
  EXPECT_NE(grep_out.find("\n  :1: ab short\n  :2: ab ab "), std::string::npos) << grep_out.substr(0, 600);
  EXPECT_NE(grep_out.find("… [" + rest), std::string::npos) << grep_out.substr(0, 900);
  std::printf("rg on a 100 MB line: plain rg peak %ld MiB, vesk file --run rg peak %ld MiB\n", plain.peak_mib,
              vesk.peak_mib);
}

}  // namespace
}  // namespace vesk
