// A log past the byte limit: its head and tail read whole, its middle counted, and a few of the
// middle's error-level lines kept between them, so an error there is shown.
#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <thread>

#include <fmt/format.h>

#include "cmd/log/log_input.hpp"
#include "cmd/log/log_parse.hpp"
#include "temp_tree.hpp"

namespace vesk {
namespace {

constexpr std::size_t LIMIT = 4000;

LogInput read_file(const std::string& text) {
  testing::TempTree tree;
  tree.write("app.log", text);
  int fd = ::open(tree.path("app.log").c_str(), O_RDONLY | O_CLOEXEC);
  EXPECT_GE(fd, 0);
  auto input = read_log_input(fd, LIMIT);
  ::close(fd);
  EXPECT_TRUE(input.has_value());
  return input ? std::move(*input) : LogInput{};
}

// INFO lines around `middle`, which lands wholly in the part not read.
std::string log_around(const std::string& middle) {
  std::string text;
  for (int i = 0; text.size() < 3 * LIMIT; ++i) text += fmt::format("INFO charged order {} fine\n", i);
  text += middle;
  for (int i = 0; i < 400; ++i) text += fmt::format("INFO charged order {} fine\n", i);
  return text;
}

TEST(LogInput, AnErrorInTheUnreadMiddleIsShown) {
  const std::string error = "2026-01-05T10:00:00Z ERROR payment failed: card declined for order 77123 in billing.go:88\n";
  LogInput input = read_file(log_around(error));
  EXPECT_EQ(input.unread_error_lines, 1u);
  EXPECT_NE(input.text.find(error), std::string::npos);
  std::string notice = unread_notice(input);
  EXPECT_TRUE(notice.ends_with(", 1 of them at error level (read below)\n")) << notice;
  // The summary shows it among the folded INFO lines, and the head and tail are whole lines.
  std::string summary = parse_log_text(input.text, {}).text();
  EXPECT_NE(summary.find("payment failed: card declined for order 77123 in billing.go:88"), std::string::npos)
      << summary;
  EXPECT_EQ(input.head_bytes + input.tail_bytes + error.size(), input.text.size());
}

// Many errors in the middle: the first ten and the last ten kept, each cut to a bounded length,
// the rest counted; the notice says which.
TEST(LogInput, ManyErrorsInTheMiddleAreBounded) {
  std::string middle;
  for (int i = 1; i <= 500; ++i) middle += fmt::format("ERROR shard {} did not answer {}\n", i, std::string(i == 1 ? 10000 : 0, 'x'));
  LogInput input = read_file(log_around(middle));
  EXPECT_EQ(input.unread_error_lines, 500u);
  EXPECT_EQ(input.kept_error_lines, 20u);
  for (int shard : {1, 2, 10, 491, 500}) {
    EXPECT_NE(input.text.find(fmt::format("ERROR shard {} did not answer", shard)), std::string::npos) << shard;
  }
  for (int shard : {11, 490}) {
    EXPECT_EQ(input.text.find(fmt::format("ERROR shard {} did not answer", shard)), std::string::npos) << shard;
  }
  EXPECT_LT(input.text.size(), LIMIT + 20 * 100 + 4096 + 1);
  EXPECT_TRUE(unread_notice(input).ends_with(", 500 of them at error level (the first 10 and the last 10 read below)\n"))
      << unread_notice(input);
}

LogInput read_pipe(const std::string& text) {
  int ends[2];
  EXPECT_EQ(::pipe(ends), 0);
  std::thread writer([&] {
    for (std::size_t at = 0; at < text.size();) {
      const ssize_t wrote = ::write(ends[1], text.data() + at, std::min<std::size_t>(text.size() - at, 1000));
      if (wrote <= 0) break;
      at += static_cast<std::size_t>(wrote);
    }
    ::close(ends[1]);
  });
  auto input = read_log_input(ends[0], LIMIT);
  writer.join();
  ::close(ends[0]);
  EXPECT_TRUE(input.has_value());
  return input ? std::move(*input) : LogInput{};
}

// A file read from where its descriptor stands, past a first line some other reader took.
LogInput read_file_after_first_line(const std::string& text) {
  testing::TempTree tree;
  tree.write("app.log", "read before vesk\n" + text);
  int fd = ::open(tree.path("app.log").c_str(), O_RDONLY | O_CLOEXEC);
  EXPECT_GE(fd, 0);
  EXPECT_EQ(::lseek(fd, 17, SEEK_SET), 17);
  auto input = read_log_input(fd, LIMIT);
  ::close(fd);
  EXPECT_TRUE(input.has_value());
  return input ? std::move(*input) : LogInput{};
}

// Lines of lengths from a seed, a few at error level, the last one without its newline.
std::string generated_log(std::size_t bytes, unsigned seed) {
  std::string text;
  std::uint64_t state = seed;
  auto next = [&state](std::uint64_t bound) {
    state = state * 6364136223846793005ULL + 1442695040888963407ULL;
    return (state >> 33) % bound;
  };
  for (int i = 0; text.size() < bytes; ++i) {
    text += next(9) == 0 ? "ERROR" : "INFO";
    text += fmt::format(" line {} {}\n", i, std::string(next(300), 'x'));
  }
  text.resize(bytes);
  return text;
}

// A file is counted where it stands and a pipe through a window of chunks: the same log read
// either way is the same input, at every size past the limit.
TEST(LogInput, AFileAndAPipeReadTheSame) {
  for (std::size_t bytes : {LIMIT + 1, LIMIT + 150, 2 * LIMIT, 5 * LIMIT + 77, 40 * LIMIT}) {
    for (unsigned seed : {1u, 2u, 3u}) {
      const std::string text = generated_log(bytes, seed);
      const LogInput piped = read_pipe(text);
      for (const LogInput& read : {read_file(text), read_file_after_first_line(text)}) {
        SCOPED_TRACE(fmt::format("{} bytes, seed {}", bytes, seed));
        EXPECT_EQ(read.text, piped.text);
        EXPECT_EQ(read.head_bytes, piped.head_bytes);
        EXPECT_EQ(read.tail_bytes, piped.tail_bytes);
        EXPECT_EQ(read.unread_lines, piped.unread_lines);
        EXPECT_EQ(read.unread_bytes, piped.unread_bytes);
        EXPECT_EQ(read.unread_error_lines, piped.unread_error_lines);
        EXPECT_EQ(read.kept_error_lines, piped.kept_error_lines);
      }
      // Every byte is either kept or counted.
      EXPECT_EQ(piped.head_bytes + piped.tail_bytes + piped.unread_bytes, text.size());
    }
  }
}

}  // namespace
}  // namespace vesk
