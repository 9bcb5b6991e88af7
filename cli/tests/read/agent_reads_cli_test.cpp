// File reads as agents and hostile repositories make them: names that look like patterns,
// FIFOs, sockets and devices, names with control characters, and outputs joined without
// headers.
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <csignal>
#include <thread>

#include <gtest/gtest.h>

#include "run_vesk.hpp"

namespace vesk {
namespace {

namespace fs = std::filesystem;
using testing::run_vesk;

constexpr std::size_t kLimit = 52428800;

testing::RunOptions in_dir(const testing::TempDir& dir) {
  return testing::with_env({{"XDG_CACHE_HOME", (dir / "cache").string()}}, dir.path().string());
}

// Dynamic routes of Next.js and SvelteKit are files whose names hold glob characters.
TEST(AgentReadsCli, AnExistingFileIsReadWhateverItsCharacters) {
  testing::TempDir dir;
  fs::create_directories(dir / "pages");
  for (const char* name : {"pages/[id].tsx", "pages/[...slug].tsx", "pages/{a,b}.ts", "pages/what?.ts",
                           "pages/*.ts"}) {
    testing::write_file(dir / name, std::string("export const name = '") + name + "';\n");
    auto read = run_vesk({name, "-m", "full"}, in_dir(dir));
    EXPECT_EQ(read.status, 0) << name << read.err;
    EXPECT_EQ(read.out, std::string("export const name = '") + name + "';\n") << name;
  }
  // A pattern that names no file is still a pattern.
  auto pattern = run_vesk({"pages/[a-z]*.ts", "-m", "full", "--no-header"}, in_dir(dir));
  EXPECT_EQ(pattern.status, 0) << pattern.err;
  EXPECT_EQ(pattern.out, "export const name = 'pages/what?.ts';\n");
}

// Opening a FIFO without a writer would wait forever; sockets and devices are no files to
// read. A FIFO that has a writer is read, bounded as any file.
TEST(AgentReadsCli, OnlyRegularFilesAndFifosWithAWriterAreRead) {
  testing::TempDir dir;
  ASSERT_EQ(::mkfifo((dir / "f.py").c_str(), 0600), 0);
  auto fifo = run_vesk({"f.py"}, in_dir(dir));
  EXPECT_EQ(fifo.err, "Error: f.py: Not a readable file: a FIFO with no writer\n");
  EXPECT_EQ(fifo.status, 1);

  int sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(sock, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string socket_path = (dir / "s.py").string();
  ASSERT_LT(socket_path.size(), sizeof address.sun_path);
  std::copy(socket_path.begin(), socket_path.end(), address.sun_path);
  ASSERT_EQ(::bind(sock, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  auto socket_read = run_vesk({"s.py"}, in_dir(dir));
  ::close(sock);
  EXPECT_EQ(socket_read.err, "Error: s.py: Not a readable file: a socket\n");

  auto device = run_vesk({"/dev/zero", "-l", "py"}, in_dir(dir));
  EXPECT_EQ(device.err, "Error: /dev/zero: Not a readable file: a device\n");
  EXPECT_EQ(device.status, 1);

  struct Writer {
    const char* what;
    std::size_t bytes;  // written in 1 MiB chunks until the reader goes away
    std::string expected_out;
    std::string expected_err;
  };
  const Writer writers[] = {
      {"one line", 6, "x = 1\n", ""},
      {"endless", kLimit * 2, "",
       "Error: f.py: File too large: 52428801 bytes exceeds maximum of 52428800 bytes (50MB)\n"},
  };
  auto previous = std::signal(SIGPIPE, SIG_IGN);
  for (const Writer& w : writers) {
    // The writer's end is open before vesk starts, however late its thread runs: a reader of
    // the test's own holds the FIFO open for it, reading nothing, until vesk has ended.
    int held = ::open((dir / "f.py").c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(held, 0);
    int fd = ::open((dir / "f.py").c_str(), O_WRONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    std::thread writer([&w, fd] {
      std::string chunk = w.bytes == 6 ? std::string("x = 1\n") : std::string(1 << 20, '#');
      for (std::size_t sent = 0; sent < w.bytes; sent += chunk.size()) {
        if (::write(fd, chunk.data(), chunk.size()) < 0) break;
      }
      ::close(fd);
    });
    auto read = run_vesk({"f.py", "-m", "full", "--no-cache"}, in_dir(dir));
    ::close(held);  // a writer still blocked on a full FIFO now fails and ends
    writer.join();
    EXPECT_EQ(read.out, w.expected_out) << w.what;
    EXPECT_EQ(read.err, w.expected_err) << w.what;
  }
  std::signal(SIGPIPE, previous);
}

// A hostile repository names files so that their headers forge other files or colour the
// terminal; every name vesk prints shows its control characters escaped.
TEST(AgentReadsCli, NamesWithControlCharactersAreShownEscaped) {
  testing::TempDir dir;
  fs::create_directories(dir / "src");
  testing::write_file(dir / "src/a\n=== other.py ===\nb.py", "x = 1\n");
  testing::write_file(dir / "src/red\x1b[31m.py", "y = 2\n");
  auto listing = run_vesk({"src", "-m", "full"}, in_dir(dir));
  EXPECT_EQ(listing.status, 0) << listing.err;
  EXPECT_EQ(listing.out,
            "// === src/a\\n=== other.py ===\\nb.py ===\nx = 1\n\n"
            "// === src/red\\x1b[31m.py ===\ny = 2\n");

  struct Case {
    std::vector<std::string> args;
    std::string err;
  };
  testing::write_file(dir / "bell\a.txt", "text\n");
  testing::write_file(dir / "src/broken\x1b.py", "\xff\n");
  const Case cases[] = {
      {{"bell\a.txt"}, "Error: Unsupported language for file: bell\\x07.txt\n"},
      {{"none\x1b(B*.py"}, "Error: No files found: pattern 'none\\x1b(B*.py'\n"},
      {{"src/*.py", "-m", "full"}, ""},
      {{"\xc2\x9b" "1m\xe2\x80\xa8/*.py"},
       "Error: No files found: pattern '\\u{9b}1m\\u{2028}/*.py'\n"
       "Cannot read directory '\\u{9b}1m\\u{2028}': No such file or directory\n"},
  };
  for (const Case& c : cases) {
    auto run = run_vesk(c.args, in_dir(dir));
    if (c.err.empty()) {
      EXPECT_NE(run.err.find("[vesk] 'src/broken\\x1b.py': 1 byte is not UTF-8"), std::string::npos)
          << run.err;
    } else {
      EXPECT_EQ(run.err, c.err);
    }
  }
}

// Views without a final line feed (types, signatures) never run into the next file's first line.
TEST(AgentReadsCli, OutputsWithoutHeadersStayOnTheirOwnLines) {
  testing::TempDir dir;
  fs::create_directories(dir / "src");
  testing::write_file(dir / "src/a.ts", "type U = A | B;\n");
  testing::write_file(dir / "src/b.ts", "class C<T> {\n  m(): void {}\n}\n");
  testing::write_file(dir / "src/c.ts", "");
  testing::write_file(dir / "src/d.ts", "type V = 1;\n");
  auto joined = run_vesk({"src", "-m", "types", "--no-header"}, in_dir(dir));
  EXPECT_EQ(joined.status, 0) << joined.err;
  EXPECT_EQ(joined.out.find("B;class"), std::string::npos) << joined.out;
  EXPECT_EQ(joined.out.find("type U = A | B;\nclass C<T>"), 0U) << joined.out;
  EXPECT_NE(joined.out.find("\ntype V = 1;"), std::string::npos) << joined.out;
  auto full = run_vesk({"src", "-m", "full", "--no-header"}, in_dir(dir));
  EXPECT_EQ(full.out, "type U = A | B;\nclass C<T> {\n  m(): void {}\n}\ntype V = 1;\n");
}

}  // namespace
}  // namespace vesk
