// Sources near the size limit through the built binary: a view or the limit's refusal, in
// bounded time and memory.
#include <gtest/gtest.h>

#include <string>

#include "run_vesk.hpp"

namespace vesk {
namespace {

using testing::run_vesk;
using testing::TempDir;

struct GeneratedHeader {
  std::string text;
  std::string structure;  // the same with every function body replaced
};

// A C header of about 50 MB: prototypes and macros, with an inline function now and then.
GeneratedHeader header_of_about(std::size_t bytes) {
  GeneratedHeader header;
  header.text.reserve(bytes + 100);
  header.structure.reserve(bytes + 100);
  auto both = [&](const std::string& line) {
    header.text += line;
    header.structure += line;
  };
  both("#ifndef BIG_H\n#define BIG_H\n");
  for (std::size_t i = 0; header.text.size() < bytes - 100; ++i) {
    const std::string n = std::to_string(i);
    if (i % 1000 == 0) {
      const std::string head = "static inline int inline_" + n + "(int a) ";
      header.text += head + "{ return a + " + n + "; }\n";
      header.structure += head + " { /* ... */ }\n";
    } else if (i % 3 == 0) {
      both("#define MACRO_" + n + " (" + n + " + 1)\n");
    } else {
      both("extern int function_" + n + "(const char *name, unsigned long size);\n");
    }
  }
  both("#endif\n");
  return header;
}

TEST(HostileSize, FiftyMegabyteHeaderGivesItsStructure) {
  TempDir dir;
  const GeneratedHeader header = header_of_about(50'000'000);
  testing::write_file(dir / "big.h", header.text);
  auto structure = run_vesk({(dir / "big.h").string(), "--no-cache"});
  EXPECT_EQ(structure.err, "");
  EXPECT_EQ(structure.status, 0);
  EXPECT_TRUE(structure.out == header.structure) << "output of " << structure.out.size()
                                                 << " bytes differs";
}

TEST(HostileSize, TenMegabyteLine) {
  TempDir dir;
  const std::string line = "x = \"" + std::string(10'000'000 - 7, 'a') + "\"\n";
  testing::write_file(dir / "line.py", line);
  const std::string path = (dir / "line.py").string();
  // Past the size a tree is built for: every view fails as a parse does.
  for (const char* mode : {"structure", "signatures", "minimal", "pseudo"}) {
    auto view = run_vesk({path, "--no-cache", "-m", mode});
    EXPECT_EQ(view.status, 1) << mode;
    EXPECT_NE(view.err.find("Python source too large to parse: 10000000 bytes"),
              std::string::npos)
        << mode << ": " << view.err;
    EXPECT_EQ(view.out, "") << mode;
  }
  // One line is within any line limit: the cut keeps it whole.
  auto full = run_vesk({path, "--no-cache", "-m", "full"});
  EXPECT_TRUE(full.out == line);
  auto limited = run_vesk({path, "--no-cache", "-m", "full", "--max-lines", "20"});
  EXPECT_TRUE(limited.out == line);
  auto last = run_vesk({path, "--no-cache", "-m", "full", "--last-lines", "1"});
  EXPECT_TRUE(last.out == line);
}

}  // namespace
}  // namespace vesk
