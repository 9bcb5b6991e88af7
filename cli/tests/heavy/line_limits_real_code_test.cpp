/*
 * Checks how the --last-lines and --max-lines limits cut each view, on every regular file under
 * the real-code fixture directory whose path maps to a language. Each read calls process_file
 * directly with the cache off and compares the cut output, line by line, with the uncut read of
 * the same file and mode. One test checks the kept tail and the marker above it. The other gathers
 * declaration lines from the signatures and types views and checks that raising the limit never
 * drops one shown at a lower limit.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "main/process_file.hpp"
#include "transform/language.hpp"

namespace vesk {
namespace {

namespace fs = std::filesystem;

// Real projects' files, kept beside the checkout.
std::vector<std::string> real_code_files() {
  const fs::path root = fs::path(VESK_FIXTURES_DIR) / "../../../shared/real-code";
  std::vector<std::string> files;
  std::error_code error;
  // The error_code form ends the walk quietly on a missing or unreadable root, so the list comes
  // back empty and each test skips.
  for (fs::recursive_directory_iterator it(root, error), end; !error && it != end; it.increment(error)) {
    if (it->is_regular_file() && language_from_path(it->path().string())) {
      files.push_back(it->path().string());
    }
  }
  // Sorting keeps the order of reads and of failure traces independent of directory order.
  std::ranges::sort(files);
  return files;
}

// No trailing empty piece is kept: "a\nb\n" and "a\nb" both give two lines, and empty text gives
// none.
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

std::string read(const std::string& file, Mode mode, std::optional<std::uint64_t> max_lines = {},
                 std::optional<std::uint64_t> last_lines = {}) {
  ProcessOptions options;
  options.mode = mode;
  options.use_cache = false;
  options.max_lines = max_lines;
  options.last_lines = last_lines;
  // A file that did not parse in full says so on standard error at every read.
  testing::internal::CaptureStderr();
  // The captured standard error is dropped; only the output is compared.
  auto result = process_file(file, options);
  testing::internal::GetCapturedStderr();
  EXPECT_TRUE(result.has_value()) << file;
  return result ? result->output : std::string();
}

// Matches a line that opens, after blanks, with //, #, <!-- or --, then " ... (", which is how a
// marker line begins.
const std::regex kMarker(R"(^\s*(//|#|<!--|--) \.\.\. \()");

constexpr Mode kModes[] = {Mode::Structure, Mode::Signatures, Mode::Types,
                           Mode::Full,      Mode::Minimal,    Mode::Pseudo};

// --last-lines N prints the last N lines of what the read prints without it, under a marker
// that counts the lines above them; a view of N lines or fewer is printed whole.
TEST(LineLimitsOnRealCode, LastLinesAreTheViewsLastLines) {
  const std::vector<std::string> files = real_code_files();
  if (files.empty()) GTEST_SKIP() << "no real code beside the checkout";
  for (const std::string& file : files) {
    for (Mode mode : kModes) {
      const std::string whole = read(file, mode);
      const std::vector<std::string> view = lines_of(whole);
      for (std::uint64_t n : {1, 2, 3, 5, 10, 40}) {
        SCOPED_TRACE(file + " " + std::string(mode_cli_name(mode)) + " " + std::to_string(n));
        const std::string out = read(file, mode, std::nullopt, n);
        if (view.size() <= n) {
          EXPECT_EQ(out, whole);
          continue;
        }
        const std::vector<std::string> shown = lines_of(out);
        // The n kept lines plus the one marker line.
        ASSERT_EQ(shown.size(), n + 1) << out;
        EXPECT_TRUE(std::regex_search(shown[0], kMarker)) << shown[0];
        // For example, a 50-line view read with n = 10 must say "(40 lines above)".
        EXPECT_NE(shown[0].find("(" + std::to_string(view.size() - n) + " lines above)"), std::string::npos)
            << shown[0];
        EXPECT_TRUE(std::equal(shown.begin() + 1, shown.end(), view.end() - static_cast<std::ptrdiff_t>(n)))
            << out;
        EXPECT_EQ(out.ends_with('\n'), whole.ends_with('\n'));
      }
    }
  }
}

// The declarations a file holds, as its signatures and types views name them.
std::set<std::string> declaration_lines(const std::string& file) {
  // A name followed by one of ( < { : = counts as a declaration, as does any of these keywords;
  // marker lines are dropped below.
  static const std::regex declares(R"([A-Za-z_]\w*\s*[(<{:=]|\b(class|struct|enum|fn|def|function|interface|type|trait|impl|namespace)\b)");
  std::set<std::string> found;
  for (Mode mode : {Mode::Signatures, Mode::Types}) {
    for (std::string line : lines_of(read(file, mode))) {
      // Indentation is stripped so these lines match the equally stripped lines compared in the
      // test below.
      line.erase(0, line.find_first_not_of(" \t"));
      if (std::regex_search(line, declares) && !std::regex_search(line, kMarker)) found.insert(line);
    }
  }
  return found;
}

// As --max-lines grows, a read never loses a declaration it showed, in any mode.
TEST(LineLimitsOnRealCode, MoreLinesNeverLoseADeclaration) {
  const std::vector<std::string> files = real_code_files();
  if (files.empty()) GTEST_SKIP() << "no real code beside the checkout";
  for (const std::string& file : files) {
    const std::set<std::string> declarations = declaration_lines(file);
    for (Mode mode : kModes) {
      const std::size_t total = lines_of(read(file, mode)).size();
      std::set<std::string> before;
      // Limits run from 1 up to one past the whole view, at most 48.
      for (std::uint64_t n = 1; n <= std::min<std::size_t>(total + 1, 48); ++n) {
        std::set<std::string> shown;
        for (std::string line : lines_of(read(file, mode, n))) {
          line.erase(0, line.find_first_not_of(" \t"));
          if (declarations.contains(line)) shown.insert(line);
        }
        std::vector<std::string> lost;
        // Both sets are sorted, as set_difference needs; lost holds declarations shown at n - 1
        // but not at n.
        std::ranges::set_difference(before, shown, std::back_inserter(lost));
        EXPECT_TRUE(lost.empty()) << file << " " << mode_cli_name(mode) << " at " << n
                                  << " lost " << lost.front();
        // before starts empty, so the read at n = 1 cannot lose anything.
        before = std::move(shown);
      }
    }
  }
}

}  // namespace
}  // namespace vesk
