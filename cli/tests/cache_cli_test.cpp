// The per-file cache seen from outside: entries on disk and what a second run prints.
#include <fcntl.h>
#include <sys/stat.h>
#include <utime.h>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "read_oracles.hpp"
#include "run_vesk.hpp"

namespace vesk {
namespace {

namespace fs = std::filesystem;
using nlohmann::ordered_json;
using testing::run_vesk;

class CacheCli : public ::testing::Test {
 protected:
  void SetUp() override {
    testing::write_file(dir_ / "a.rs", kSource);
    testing::wait_until_cacheable(dir_ / "a.rs");
    env_ = testing::with_env({{"XDG_CACHE_HOME", (dir_ / "cache").string()}}, dir_.path().string());
  }

  testing::RunResult read(std::vector<std::string> args) { return run_vesk(args, env_); }

  fs::path cache() const { return dir_ / "cache" / "vesk"; }

  std::vector<fs::path> entries() const {
    std::vector<fs::path> found;
    if (!fs::exists(cache())) return found;
    for (const auto& item : fs::directory_iterator(cache())) {
      if (item.path().extension() == ".json") found.push_back(item.path());  // not the usage count
    }
    return found;
  }

  fs::path only_entry() const {
    auto all = entries();
    EXPECT_EQ(all.size(), 1U);
    return all.empty() ? fs::path() : all.front();
  }

  static ordered_json load(const fs::path& path) {
    return ordered_json::parse(testing::slurp(path));
  }
  static void store(const fs::path& path, const ordered_json& entry) {
    testing::write_file(path, entry.dump());
  }

  static constexpr const char* kSource = "fn main() {}\n";
  testing::TempDir dir_;
  testing::RunOptions env_;
};

// Missing parents of the cache directory are created private too; a directory that cannot
// be made is reported by its I/O error alone.
TEST(CacheDirCli, CreatesPrivateParentsAndReportsThePlainError) {
  testing::TempDir dir;
  auto made = run_vesk({"--clear-cache"},
                       testing::with_env({{"XDG_CACHE_HOME", (dir / "new" / "cache").string()}}));
  EXPECT_EQ(made.status, 0);
  for (const fs::path& created : {dir / "new", dir / "new" / "cache", dir / "new" / "cache" / "vesk"}) {
    EXPECT_EQ(fs::status(created).permissions() & fs::perms::all, fs::perms::owner_all) << created;
  }

  testing::write_file(dir / "file", "");
  auto blocked = run_vesk({"--clear-cache"},
                          testing::with_env({{"XDG_CACHE_HOME", (dir / "file" / "cache").string()}}));
  EXPECT_EQ(blocked.out, "");
  EXPECT_EQ(blocked.err, "Error: Not a directory\n");
  EXPECT_EQ(blocked.status, 1);
}

TEST_F(CacheCli, SecondReadIsServedFromTheEntry) {
  ASSERT_EQ(read({"a.rs", "-m", "full"}).out, kSource);
  fs::path entry = only_entry();
  EXPECT_EQ(entry.filename().string().size(), 64U + 5U);
  EXPECT_EQ(fs::status(entry).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_EQ(fs::status(cache()).permissions() & fs::perms::all, fs::perms::owner_all);

  ordered_json stored = load(entry);
  EXPECT_EQ(stored["path"], "a.rs");
  EXPECT_EQ(stored["mode"], "Full");
  EXPECT_EQ(stored["parse_tier"], "passthrough");
  // Every entry keeps both counts: a hit then counts nothing.
  EXPECT_EQ(stored["original_tokens"], stored["transformed_tokens"]);
  EXPECT_FALSE(stored.contains("effective_mode"));

  stored["content"] = "CACHED\n";
  store(entry, stored);
  auto again = read({"a.rs", "-m", "full"});
  EXPECT_EQ(again.out, "CACHED\n");
  EXPECT_EQ(again.status, 0);

  auto bypass = read({"a.rs", "-m", "full", "--no-cache"});
  EXPECT_EQ(bypass.out, kSource);
  EXPECT_EQ(load(entry)["content"], "CACHED\n");
}

// A read that says something beside its view (the lines that did not parse, bytes that are not
// UTF-8, a token budget's change of plan, a language guessed) is cached with what it said:
// cold, warm and uncached reads print the same bytes on both streams. Over real files whose
// trees hold errors, real files broken on purpose and real files read under a budget.
TEST_F(CacheCli, AHitSaysWhatTheReadSaid) {
  const fs::path real = fs::path(VESK_FIXTURES_DIR) / "../../../shared/real-code";
  if (!fs::exists(real)) GTEST_SKIP() << "no real code beside the checkout";
  struct Case {
    std::string file;
    std::vector<std::vector<std::string>> reads;  // the options of each read
  };
  const std::vector<std::vector<std::string>> every_mode = {
      {"-m", "structure"}, {"-m", "signatures"}, {"-m", "types"}, {"-m", "minimal"}, {"-m", "pseudo"}};
  std::vector<Case> cases;
  std::size_t number = 0;
  for (const auto& item : fs::recursive_directory_iterator(real)) {
    const std::string extension = item.path().extension().string();
    if (!item.is_regular_file() || extension.empty() || extension == ".txt") continue;
    const std::string text = testing::slurp(item.path());
    const std::string name = std::to_string(number++) + extension;
    testing::write_file(dir_ / name, text);
    cases.push_back({name, every_mode});
    cases.back().reads.push_back({"--tokens", "300"});
    cases.back().reads.push_back({"-m", "full", "--tokens", "40"});
    // The same file under a name of no language, read under a budget.
    testing::write_file(dir_ / (name + ".unknown"), text);
    cases.push_back({name + ".unknown", {{"--tokens", "100000"}}});
    // The same file with a line no grammar reads and a byte that is not UTF-8 in its middle.
    std::size_t middle = text.find('\n', text.size() / 2);
    if (middle == std::string::npos) continue;
    const std::string broken_name = "broken_" + name;
    testing::write_file(dir_ / broken_name,
                        text.substr(0, middle + 1) + "}}} (( \xff ]]\n" + text.substr(middle + 1));
    cases.push_back({broken_name, {{"-m", "structure"}, {"-m", "signatures"}}});
  }
  for (const Case& c : cases) testing::wait_until_cacheable(dir_ / c.file);
  std::size_t noticed = 0;
  for (const Case& c : cases) {
    for (const std::vector<std::string>& options : c.reads) {
      std::vector<std::string> args{c.file};
      args.insert(args.end(), options.begin(), options.end());
      SCOPED_TRACE(c.file + " " + options.back());
      std::vector<std::string> uncached = args;
      uncached.push_back("--no-cache");
      auto fresh = read(uncached);
      if (fresh.err.empty()) continue;
      ++noticed;
      const std::size_t before = entries().size();
      auto cold = read(args);
      ASSERT_EQ(entries().size(), before + 1) << cold.err;
      auto warm = read(args);
      for (const auto* run : {&cold, &warm}) {
        EXPECT_EQ(run->status, fresh.status);
        EXPECT_EQ(run->out, fresh.out);
        EXPECT_EQ(run->err, fresh.err);
      }
    }
  }
  EXPECT_GE(noticed, 30U);  // the broken and renamed copies at least
  // The notice a hit prints is the entry's own.
  std::vector<fs::path> all = entries();
  bool rewritten = false;
  for (const fs::path& entry : all) {
    ordered_json stored = load(entry);
    if (!stored.contains("notice") || !stored["path"].get<std::string>().starts_with("broken_")) continue;
    stored["notice"] = "[vesk] said by the entry\n";
    store(entry, stored);
    std::string mode = stored["mode"].get<std::string>();
    mode[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(mode[0])));
    auto hit = read({stored["path"].get<std::string>(), "-m", mode});
    EXPECT_EQ(hit.err, "[vesk] said by the entry\n");
    rewritten = true;
    break;
  }
  EXPECT_TRUE(rewritten);
}

// A cache directory that others may write to is neither read nor written: an entry planted
// there changes nothing, and the analytics store and the hook logs stay out of it too.
TEST_F(CacheCli, ADirectoryOthersCanWriteIsNeverUsed) {
  ASSERT_EQ(read({"a.rs", "-m", "full"}).out, kSource);
  const fs::path entry = only_entry();
  ordered_json planted = load(entry);
  planted["content"] = "PLANTED\n";
  store(entry, planted);
  for (fs::perms loose : {fs::perms::group_write, fs::perms::others_write}) {
    fs::permissions(cache(), fs::perms::owner_all | loose);
    auto shown = read({"a.rs", "-m", "full"});
    EXPECT_EQ(shown.out, kSource);
    EXPECT_EQ(shown.status, 0);
    EXPECT_EQ(shown.err, "");
  }
  auto debug = read({"a.rs", "-m", "full", "--debug"});
  EXPECT_EQ(debug.out, kSource);
  EXPECT_NE(debug.err.find("[vesk:notice] cache directory"), std::string::npos) << debug.err;
  auto recorded = run_vesk({"a.rs", "-m", "full", "--no-cache"},
                           testing::with_env({{"XDG_CACHE_HOME", (dir_ / "cache").string()},
                                              {"VESK_DISABLE_ANALYTICS", "0"}},
                                             dir_.path().string()));
  EXPECT_EQ(recorded.out, kSource);
  EXPECT_EQ(entries().size(), 1U);  // no store, no log, no new entry
  fs::permissions(cache(), fs::perms::owner_all);
  EXPECT_EQ(read({"a.rs", "-m", "full"}).out, "PLANTED\n");  // private again: used again
}

TEST_F(CacheCli, NoCacheWritesNothing) {
  EXPECT_EQ(read({"a.rs", "-m", "full", "--no-cache"}).out, kSource);
  EXPECT_TRUE(entries().empty());
}

TEST_F(CacheCli, StaleOrBrokenEntriesAreReplaced) {
  read({"a.rs", "-m", "full"});
  fs::path entry = only_entry();
  ordered_json fresh = load(entry);

  struct Case {
    const char* what;
    std::string text;
  };
  ordered_json old_time = fresh;
  old_time["mtime_secs"] = 1;
  old_time["content"] = "OLD\n";
  ordered_json other_mode = fresh;
  other_mode["mode"] = "Signatures";
  other_mode["content"] = "OLD\n";
  for (const Case& c : {Case{"modification time", old_time.dump()},
                        Case{"mode", other_mode.dump()}, Case{"invalid JSON", "{\"path\":"}}) {
    testing::write_file(entry, c.text);
    EXPECT_EQ(read({"a.rs", "-m", "full"}).out, kSource) << c.what;
    EXPECT_EQ(load(entry), fresh) << c.what;
  }
}

TEST_F(CacheCli, EditingTheFileMakesANewEntry) {
  read({"a.rs", "-m", "full"});
  fs::path first = only_entry();
  struct utimbuf later {1000000000, 1000000000};
  ASSERT_EQ(::utime((dir_ / "a.rs").c_str(), &later), 0);
  testing::wait_until_cacheable(dir_ / "a.rs");
  read({"a.rs", "-m", "full"});
  auto all = entries();
  EXPECT_EQ(all.size(), 2U);
  EXPECT_TRUE(fs::exists(first));
}

// An agent writes a file and reads it back at once, or a tool restores the old modification
// time after an edit of the same size: the edited file is read, never its cached view.
TEST_F(CacheCli, AnEditedFileIsNeverServedFromTheCache) {
  for (const char* mode : {"signatures", "full"}) {
    testing::write_file(dir_ / "q.py", "def one():\n pass\n");
    EXPECT_EQ(read({"q.py", "-m", mode}).out.substr(0, 9), "def one()") << mode;
    testing::write_file(dir_ / "q.py", "def two():\n pass\n");
    EXPECT_EQ(read({"q.py", "-m", mode}).out.substr(0, 9), "def two()") << mode;
  }

  const std::size_t earlier = entries().size();
  read({"a.rs", "-m", "full"});
  ASSERT_EQ(entries().size(), earlier + 1);
  struct stat before {};
  ASSERT_EQ(::stat((dir_ / "a.rs").c_str(), &before), 0);
  testing::write_file(dir_ / "a.rs", "fn niam() {}\n");  // same size
  const struct timespec times[2] = {before.st_atim, before.st_mtim};
  ASSERT_EQ(::utimensat(AT_FDCWD, (dir_ / "a.rs").c_str(), times, 0), 0);
  testing::wait_until_cacheable(dir_ / "a.rs");
  EXPECT_EQ(read({"a.rs", "-m", "full"}).out, "fn niam() {}\n");
  EXPECT_EQ(read({"a.rs", "-m", "full"}).out, "fn niam() {}\n");  // now from its own entry
  EXPECT_EQ(entries().size(), earlier + 2);
}

TEST_F(CacheCli, ALinkPlantedAtTheEntryNameIsNeverFollowed) {
  read({"a.rs", "-m", "full"});
  fs::path entry = only_entry();
  ordered_json planted = load(entry);
  planted["content"] = "PLANTED\n";
  fs::path victim = dir_ / "victim.json";
  store(victim, planted);
  fs::remove(entry);
  fs::create_symlink(victim, entry);

  EXPECT_EQ(read({"a.rs", "-m", "full"}).out, kSource);
  EXPECT_EQ(load(victim)["content"], "PLANTED\n");
  EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(entry)));
  EXPECT_EQ(load(entry)["content"], kSource);
}

// An entry written by another build of vesk holds that build's view of the file: a newer
// vesk, installed over the old one, makes its own view and never serves the old one.
TEST_F(CacheCli, AnotherBuildsEntryIsNeverServed) {
  fs::path program = dir_ / "bin" / "vesk";
  fs::create_directories(program.parent_path());
  fs::copy_file(VESK_BINARY, program);
  testing::RunOptions old_build = env_;
  old_build.program = program.string();
  ASSERT_EQ(run_vesk({"a.rs", "-m", "full"}, old_build).out, kSource);
  fs::path entry = only_entry();
  ordered_json stored = load(entry);
  stored["content"] = "OLD VIEW\n";
  store(entry, stored);
  ASSERT_EQ(run_vesk({"a.rs", "-m", "full"}, old_build).out, "OLD VIEW\n");

  // The same path, another build: a newer install.
  std::ofstream(program, std::ios::binary | std::ios::app).put('\0');
  auto upgraded = run_vesk({"a.rs", "-m", "full"}, old_build);
  EXPECT_EQ(upgraded.out, kSource);
  EXPECT_EQ(upgraded.status, 0);
}

// A file whose extension names no language is read in the language of "--language"; a
// read with another language must not be answered by the first one's entry.
TEST_F(CacheCli, TheLanguageOptionIsPartOfTheKey) {
  testing::write_file(dir_ / "notes.txt", "1\n2\n3\n4\n5\n6\n");
  testing::wait_until_cacheable(dir_ / "notes.txt");
  auto python = read({"notes.txt", "-m", "full", "-l", "python", "--max-lines", "2"});
  auto rust = read({"notes.txt", "-m", "full", "-l", "rust", "--max-lines", "2"});
  EXPECT_NE(python.out.find("# ..."), std::string::npos) << python.out;
  EXPECT_NE(rust.out.find("// ..."), std::string::npos) << rust.out;
  EXPECT_EQ(entries().size(), 2U);
}

TEST_F(CacheCli, StatisticsRunsStoreBothCounts) {
  read({"a.rs", "-m", "full", "--show-stats"});
  ordered_json stored = load(only_entry());
  EXPECT_TRUE(stored["original_tokens"].is_number_unsigned());
  EXPECT_EQ(stored["original_tokens"], stored["transformed_tokens"]);
}

// A hit on an entry without counts counts the source and the stored content when statistics
// are asked for; "--clear-cache" then removes the entry and the next read is a miss.
TEST_F(CacheCli, HitsCountTheStoredContentAndClearingEndsThem) {
  read({"a.rs", "-m", "full"});
  fs::path entry = only_entry();
  ordered_json stored = load(entry);
  stored.erase("original_tokens");  // an entry of an earlier release
  stored.erase("transformed_tokens");
  stored["content"] = "CACHED CONTENT\n";
  store(entry, stored);

  auto hit = read({"a.rs", "-m", "full", "--show-stats"});
  EXPECT_EQ(hit.out, "CACHED CONTENT\n");
  EXPECT_EQ(hit.err, testing::stats_line_of(kSource, "CACHED CONTENT\n"));
  EXPECT_FALSE(load(entry).contains("original_tokens"));  // a hit writes nothing

  auto cleared = read({"--clear-cache"});
  EXPECT_EQ(cleared.out, "Cache cleared successfully\n");
  EXPECT_TRUE(entries().empty());
  EXPECT_EQ(read({"a.rs", "-m", "full"}).out, kSource);
  EXPECT_EQ(load(only_entry())["content"], kSource);
}

}  // namespace
}  // namespace vesk
