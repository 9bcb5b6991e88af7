#include "main/process_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "run_vesk.hpp"

namespace vesk {
namespace {

namespace fs = std::filesystem;

// Points the cache at a private directory for one test.
class ScopedCacheHome {
 public:
  explicit ScopedCacheHome(const fs::path& home) {
    if (const char* old = std::getenv("XDG_CACHE_HOME")) saved_ = old;
    ::setenv("XDG_CACHE_HOME", home.c_str(), 1);
  }
  ScopedCacheHome(const ScopedCacheHome&) = delete;
  ScopedCacheHome& operator=(const ScopedCacheHome&) = delete;
  ~ScopedCacheHome() {
    if (saved_) {
      ::setenv("XDG_CACHE_HOME", saved_->c_str(), 1);
    } else {
      ::unsetenv("XDG_CACHE_HOME");
    }
  }

 private:
  std::optional<std::string> saved_;
};

// Writing to a FIFO updates its modification time while process_file reads it: the file
// changed under the transform, so its entry must not be written.
TEST(ProcessFile, NoEntryForAFileThatChangedWhileItWasRead) {
  testing::TempDir dir;
  ScopedCacheHome home(dir / "cache");
  fs::path fifo = dir / "piped.rs";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // The writer is open before the read starts (a FIFO without one is refused, and a writer
  // that opened late would block for ever); it writes and closes a moment later.
  int keep_reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
  int fd = ::open(fifo.c_str(), O_WRONLY);
  std::thread closer([fd] {  // the text arrives while the read waits: the file changes
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    std::string text = "fn main() {}\n";
    EXPECT_EQ(::write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
    ::close(fd);
  });
  ProcessOptions options;
  options.mode = Mode::Full;
  auto result = process_file(fifo.string(), options);
  closer.join();
  ::close(keep_reader);
  ASSERT_TRUE(result) << result.error().chain_text();
  EXPECT_EQ(result->output, "fn main() {}\n");
  EXPECT_EQ(result->parse_tier, "passthrough");
  fs::path entries = dir / "cache" / "vesk";
  EXPECT_TRUE(!fs::exists(entries) || fs::is_empty(entries));

  // The same read of an unchanged file leaves an entry.
  testing::write_file(dir / "still.rs", "fn main() {}\n");
  testing::wait_until_cacheable(dir / "still.rs");
  ASSERT_TRUE(process_file((dir / "still.rs").string(), options));
  EXPECT_FALSE(fs::is_empty(entries));
}

TEST(ProcessFile, ExtensionWinsOverTheGivenLanguage) {
  TransformConfig config{2, std::nullopt, Mode::Full};
  const std::string source = "1\n2\n3\n4\n";
  auto by_extension = transform_by_path(source, "a.py", Language::Rust, config);
  ASSERT_TRUE(by_extension);
  EXPECT_NE(by_extension->find("# ..."), std::string::npos);
  auto by_option = transform_by_path(source, "a.txt", Language::Rust, config);
  ASSERT_TRUE(by_option);
  EXPECT_NE(by_option->find("// ..."), std::string::npos);
  auto neither = transform_by_path(source, "a.txt", std::nullopt, config);
  ASSERT_FALSE(neither);
  EXPECT_EQ(neither.error().chain_text(), "Unsupported language for file: a.txt");
}

// A C++ header named ".h" is read as C++ with and without a budget; a language the user
// names wins over what its text says.
TEST(ProcessFile, HeaderLanguageComesFromItsText) {
  testing::TempDir dir;
  const std::string header =
      "template <typename T> T clamp(T value, T low, T high);\n"
      "template <typename T> class Stack {\n public:\n  void push(const T& value);\n};\n";
  testing::write_file(dir / "stack.h", header);
  const std::string path = (dir / "stack.h").string();
  const std::string cpp_view =
      "template <typename T> T clamp(T value, T low, T high);\n"
      "template <typename T> class Stack\nvoid push(const T& value);";
  ProcessOptions options;
  options.mode = Mode::Signatures;
  options.use_cache = false;
  auto plain = process_file(path, options);
  ASSERT_TRUE(plain) << plain.error().chain_text();
  EXPECT_EQ(plain->output, cpp_view);

  options.tokens = 1000;
  auto budgeted = process_file(path, options);
  ASSERT_TRUE(budgeted) << budgeted.error().chain_text();
  EXPECT_EQ(budgeted->output, cpp_view);

  // Read as C, the same text gives other (poorer) lines.
  for (std::optional<std::uint64_t> tokens : {std::optional<std::uint64_t>(), std::optional<std::uint64_t>(1000)}) {
    options.tokens = tokens;
    options.language = Language::C;
    auto as_c = process_file(path, options);
    ASSERT_TRUE(as_c) << as_c.error().chain_text();
    EXPECT_NE(as_c->output, cpp_view);
  }
}

}  // namespace
}  // namespace vesk
