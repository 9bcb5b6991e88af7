// The in-process object reader against git itself: every blob of a repository with loose
// objects, packs of offset and of reference deltas, and a linked work tree reads as
// `git cat-file blob` prints it; whatever it cannot read surely is none, never other bytes.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <zlib.h>

#include "cmd/git/git_dir.hpp"
#include "cmd/git/named_object.hpp"
#include "git_objects/git_delta.hpp"
#include "git_objects/object_store.hpp"
#include "git_objects/pack_file.hpp"
#include "git/git_sandbox.hpp"
#include "run_vesk.hpp"
#include "util/sha1.hpp"

namespace vesk {
namespace {

namespace fs = std::filesystem;
using testing::GitSandbox;
using testing::run_vesk;
using testing::with_env;

std::vector<std::string> words_of(const std::string& text) {
  std::vector<std::string> words;
  std::size_t start = 0;
  while ((start = text.find_first_not_of(" \n", start)) != std::string::npos) {
    std::size_t end = text.find_first_of(" \n", start);
    words.push_back(text.substr(start, end - start));
    start = end;
  }
  return words;
}

// The real sha1sum is the oracle of both codes: the processor's SHA instructions, where
// this machine has them, and the portable rounds.
std::string sha1sum(const std::string& bytes) {
  testing::TempDir dir;
  testing::write_file(dir / "in", bytes);
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(::popen(("sha1sum " + (dir / "in").string()).c_str(), "r"), ::pclose);
  std::string digest(40, '\0');
  EXPECT_EQ(std::fread(digest.data(), 1, 40, pipe.get()), 40U);
  return digest;
}

std::string sha1_hex(Sha1 hash, const std::string& bytes, std::size_t piece) {
  for (std::size_t at = 0; at < bytes.size(); at += piece) hash.update(std::string_view(bytes).substr(at, piece));
  return hex_of(hash.finish());
}

TEST(Sha1, BothCodesMatchSha1sumAcrossBlockBoundariesAndPieces) {
  std::vector<Sha1::Code> codes{Sha1::Code::Portable};
  if (Sha1::has_sha_instructions()) codes.push_back(Sha1::Code::ShaInstructions);
  std::uint32_t seed = 12345;
  for (std::size_t length : {0, 1, 55, 56, 57, 63, 64, 65, 119, 120, 128, 1000, 100000}) {
    std::string bytes;
    for (std::size_t i = 0; i < length; ++i) {
      seed = seed * 1103515245 + 12345;
      bytes += static_cast<char>(seed >> 16);
    }
    const std::string expected = sha1sum(bytes);
    for (Sha1::Code code : codes) {
      for (std::size_t piece : {std::size_t{1000000}, std::size_t{7}, std::size_t{64}}) {
        EXPECT_EQ(sha1_hex(Sha1(code), bytes, piece), expected) << length << " bytes in pieces of " << piece;
      }
    }
  }
}

// The store of the repository git finds from `folder`.
std::optional<ObjectStore> open_store(const fs::path& folder) {
  std::vector<std::string> flags = {"-C", folder.string()};
  auto git_dir = find_git_dir(flags);
  return git_dir ? ObjectStore::open_repository(*git_dir) : std::nullopt;
}

// "r": forty commits of small edits to two files, repacked into chains of offset deltas
// (twenty and more long), then more commits left loose; "ref": the same history in one pack of reference
// deltas; "wt": a linked work tree of "r".
class GitObjects : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    box_ = std::make_unique<GitSandbox>();
    box_->init("r");
    // Commit i rewrites line i only: each version is closest to the next, so git chains them.
    box_->sh("r", "for i in $(seq 1 40); do echo \"v$i = 'unchanged'\"; done > grow.py");
    box_->sh("r",
             "for i in $(seq 1 40); do sed -i \"${i}s/.*/v$i = '$(echo $i | md5sum | cut -c1-20)'/\" grow.py;"
             " printf 'v%d\\n' $i > note.txt; git add -A && git commit -qm c$i; done");
    box_->sh("r", "git tag -a -m 'release one' v1 HEAD~5 && git repack -adfq --depth=50 --window=50");
    box_->sh("r", "for i in 41 42 43; do echo \"x = $i\" >> grow.py; git commit -qam c$i; done");
    box_->sh("", "cp -r r ref");
    box_->sh("ref", "git -c repack.useDeltaBaseOffset=false repack -adfq --depth=50 --window=50");
    box_->sh("r", "git worktree add -q ../wt");
    blobs_ = words_of(box_->sh(
        "r", "git rev-list --objects --all | cut -d' ' -f1 | git cat-file --batch-check='%(objecttype) %(objectname)'"
             " | sed -n 's/^blob //p'"));
  }
  static void TearDownTestSuite() { box_.reset(); }

  static ObjectStore store_of(const std::string& repo) {
    auto store = open_store(box_->path(repo));
    if (!store) ADD_FAILURE() << "no object store for " << repo;
    return store ? std::move(*store) : *ObjectStore::open_folder("/nonexistent");
  }

  static std::unique_ptr<GitSandbox> box_;
  static std::vector<std::string> blobs_;
};

std::unique_ptr<GitSandbox> GitObjects::box_;
std::vector<std::string> GitObjects::blobs_;

TEST_F(GitObjects, EveryBlobReadsAsGitPrintsItFromLooseObjectsPacksAndWorkTrees) {
  ASSERT_GT(blobs_.size(), 80u);
  // Both packs hold deltas, the longest chains well past one step.
  for (std::string repo : {"r", "ref"}) {
    EXPECT_NE(box_->sh(repo, "git verify-pack -v .git/objects/pack/*.idx").find("chain length = 20"),
              std::string::npos) << repo;
  }
  ASSERT_FALSE(box_->sh("r", "find .git/objects -path '*/objects/[0-9a-f][0-9a-f]/*' -type f").empty());
  for (std::string repo : {"r", "ref", "wt"}) {
    ObjectStore store = store_of(repo);
    store.map_indexes_ahead();  // as git diff maps them while git runs: the reads are the same
    for (const std::string& id : blobs_) {
      std::string expected = box_->sh("r", "git cat-file blob " + id);
      EXPECT_EQ(store.read_blob(id), expected) << repo << " " << id;
      EXPECT_EQ(store.read_blob(id.substr(0, 10)), expected) << repo << " " << id;
    }
  }
}

// git diff's workers read their files' new sides from one store at once.
TEST_F(GitObjects, AnOpenedStoreReadsTheSameOnSeveralThreadsAtOnce) {
  for (std::string repo : {"r", "ref", "wt"}) {
    ObjectStore store = store_of(repo);
    // Unopened, it answers nothing rather than open a pack on a reader's thread.
    EXPECT_EQ(store.read_opened_blob(blobs_.front()), std::nullopt) << repo;
    store.open_packs();
    std::vector<std::string> expected;
    for (const std::string& id : blobs_) expected.push_back(box_->sh("r", "git cat-file blob " + id));
    std::vector<std::size_t> wrong(4, 0);
    {
      std::vector<std::jthread> readers;
      for (std::size_t t = 0; t < wrong.size(); ++t) {
        readers.emplace_back([&, t] {
          for (std::size_t i = 0; i < blobs_.size(); ++i) {
            // Each thread in another order, so that the same packs are read at the same time.
            std::size_t k = (i * (t + 1)) % blobs_.size();
            if (store.read_opened_blob(blobs_[k]) != expected[k]) ++wrong[t];
            if (store.read_opened_blob(blobs_[k].substr(0, 10)) != expected[k]) ++wrong[t];
          }
        });
      }
    }
    EXPECT_EQ(wrong, std::vector<std::size_t>(4, 0)) << repo;
  }
}

TEST_F(GitObjects, NoneForWhatItCannotReadSurely) {
  ObjectStore store = store_of("r");
  std::string head = words_of(box_->sh("r", "git rev-parse HEAD HEAD^{tree}"))[0];
  std::string tree = words_of(box_->sh("r", "git rev-parse HEAD^{tree}"))[0];
  std::string tip = words_of(box_->sh("r", "git rev-parse HEAD:grow.py"))[0];
  std::string never = hex_of(blob_id_of("never stored\n"));
  for (std::string hex : {head, tree, head.substr(0, 8), never, never.substr(0, 7), std::string("xyz1"),
                          std::string("abc"), tip.substr(0, 7) + "G", tip + "0"}) {
    EXPECT_EQ(store.read_blob(hex), std::nullopt) << hex;
  }
  EXPECT_EQ(store.read_blob(tip, 100), std::nullopt);  // larger than asked
  EXPECT_TRUE(store.read_blob(tip).has_value());
  // Outside settings that move objects elsewhere leave the store to git.
  for (const char* name : {"GIT_OBJECT_DIRECTORY", "GIT_ALTERNATE_OBJECT_DIRECTORIES", "GIT_COMMON_DIR"}) {
    testing::ScopedEnv set(name, box_->path("r/.git/objects").string());
    EXPECT_FALSE(open_store(box_->path("r")).has_value()) << name;
  }
}

// Two texts whose blob ids share their first four digits.
std::pair<std::string, std::string> blobs_sharing_four_digits() {
  std::vector<std::string> first_of(65536);
  for (int i = 0;; ++i) {
    std::string text = "text " + std::to_string(i) + "\n";
    std::size_t slot = std::stoul(hex_of(blob_id_of(text)).substr(0, 4), nullptr, 16);
    if (!first_of[slot].empty()) return {first_of[slot], text};
    first_of[slot] = text;
  }
}

TEST_F(GitObjects, AnAbbreviationTwoObjectsShareIsNone) {
  // Two blobs whose ids share four digits: one packed, one loose.
  auto [a, b] = blobs_sharing_four_digits();
  box_->sh("", "rm -rf amb && cp -r r amb");
  box_->sh("amb", "printf '" + a.substr(0, a.size() - 1) + "\\n' | git hash-object -w --stdin && git repack -dq");
  box_->sh("amb", "printf '" + b.substr(0, b.size() - 1) + "\\n' | git hash-object -w --stdin");
  ObjectStore store = store_of("amb");
  std::string hex_a = hex_of(blob_id_of(a));
  EXPECT_EQ(store.read_blob(hex_a.substr(0, 4)), std::nullopt);
  EXPECT_EQ(store.read_blob(hex_a), a);
  EXPECT_EQ(store.read_blob(hex_of(blob_id_of(b))), b);
  EXPECT_EQ(kind_of_object_named(std::vector<std::string>{"-C", box_->path("amb").string()}, hex_a.substr(0, 4)),
            std::nullopt);
}

// Every object of the repositories, loose or packed behind deltas of either kind, has the
// kind `git cat-file -t` gives it, read by its id or by an abbreviation of it.
TEST_F(GitObjects, EveryObjectHasTheKindGitGivesIt) {
  std::vector<std::string> listing = words_of(
      box_->sh("r", "git cat-file --batch-all-objects --batch-check='%(objectname) %(objecttype)'"));
  ASSERT_GT(listing.size(), 200u);
  std::set<std::string> kinds;
  for (std::string repo : {"r", "ref", "wt"}) {
    ObjectStore store = store_of(repo);
    const std::vector<std::string> flags = {"-C", box_->path(repo).string()};
    for (std::size_t i = 0; i + 1 < listing.size(); i += 2) {
      const std::string& id = listing[i];
      const std::string& kind = listing[i + 1];
      kinds.insert(kind);
      auto object = store.read_object(id);
      ASSERT_TRUE(object.has_value()) << repo << " " << id;
      EXPECT_EQ(kind_name(object->kind), kind) << repo << " " << id;
      auto named = kind_of_object_named(flags, id.substr(0, 12));
      ASSERT_TRUE(named.has_value()) << repo << " " << id;
      EXPECT_EQ(kind_name(*named), kind) << repo << " " << id;
    }
  }
  EXPECT_EQ(kinds, (std::set<std::string>{"blob", "commit", "tag", "tree"}));
}

// Wherever git could read a word of hex digits as something else than the one object it
// abbreviates, or the files cannot tell, the word is left to git.
TEST_F(GitObjects, ANameGitCouldReadOtherwiseIsLeftToGit) {
  box_->sh("", "rm -rf named && cp -r r named");
  const std::string commit = words_of(box_->sh("named", "git rev-parse HEAD~3"))[0];
  const std::string word = commit.substr(0, 7);
  const std::vector<std::string> flags = {"-C", box_->path("named").string()};
  ASSERT_EQ(kind_of_object_named(flags, word), ObjectKind::Commit);
  struct Case {
    std::string why;
    std::string setup;  // run in "named", undone by `undo`
    std::string undo;
  };
  const Case cases[] = {
      {"a branch", "git branch " + word + " HEAD", "git branch -qD " + word},
      {"a loose tag", "git tag " + word + " HEAD", "git tag -d " + word + " >/dev/null"},
      {"a packed tag", "git tag " + word + " HEAD && git pack-refs --all", "git tag -d " + word + " >/dev/null"},
      {"a remote's HEAD", "mkdir -p .git/refs/remotes/" + word + " && git rev-parse HEAD > .git/refs/remotes/" + word + "/HEAD",
       "rm -r .git/refs/remotes/" + word},
      {"a file in the git folder", "git rev-parse HEAD > .git/" + word, "rm .git/" + word},
      {"a replace ref", "git replace " + commit + " HEAD", "git replace -d " + commit + " >/dev/null && rmdir .git/refs/replace"},
  };
  for (const Case& c : cases) {
    box_->sh("named", c.setup);
    EXPECT_EQ(kind_of_object_named(flags, word), std::nullopt) << c.why;
    box_->sh("named", c.undo);
    EXPECT_EQ(kind_of_object_named(flags, word), ObjectKind::Commit) << "after " << c.why;
  }
  std::string upper = word;
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  EXPECT_EQ(kind_of_object_named(flags, upper), std::nullopt);
  EXPECT_EQ(kind_of_object_named(flags, word.substr(0, 3)), std::nullopt);
  EXPECT_EQ(kind_of_object_named(flags, hex_of(blob_id_of("never stored\n"))), std::nullopt);
  std::vector<std::string> configured = flags;
  configured.insert(configured.end(), {"-c", "core.disambiguate=tree"});
  EXPECT_EQ(kind_of_object_named(configured, word), std::nullopt);
}

// Flips one byte of a file git made read-only.
void flip_byte(const fs::path& file, std::uint64_t at) {
  fs::permissions(file, fs::perms::owner_write, fs::perm_options::add);
  std::fstream io(file, std::ios::in | std::ios::out | std::ios::binary);
  io.seekg(static_cast<std::streamoff>(at));
  char byte = 0;
  io.get(byte);
  io.seekp(static_cast<std::streamoff>(at));
  io.put(static_cast<char>(byte ^ 0x20));
}

TEST_F(GitObjects, CorruptPackEntriesAndLooseObjectsAreNone) {
  box_->sh("", "rm -rf bad && cp -r r bad");
  // "<id> blob <size> <size in pack> <offset>[ <depth> <base>]": a byte in the middle of the
  // first packed blob's data flipped, and one of the loose blob's.
  std::string listing = box_->sh("bad", "git verify-pack -v .git/objects/pack/*.idx | grep ' blob '");
  std::vector<std::string> words = words_of(listing);
  ASSERT_GE(words.size(), 5u);
  std::string victim = words[0];
  std::string pack = box_->sh("bad", "ls .git/objects/pack/*.pack");
  pack.pop_back();
  flip_byte(box_->path("bad") / pack, std::stoull(words[4]) + std::stoull(words[3]) / 2 + 1);
  std::string loose = words_of(box_->sh("bad", "git rev-parse HEAD:grow.py"))[0];
  flip_byte(box_->path("bad/.git/objects/" + loose.substr(0, 2) + "/" + loose.substr(2)), 10);
  ObjectStore store = store_of("bad");
  EXPECT_EQ(store.read_blob(victim), std::nullopt);
  EXPECT_EQ(store.read_blob(loose), std::nullopt);
  ObjectStore sound = store_of("r");
  EXPECT_TRUE(sound.read_blob(victim).has_value());
  EXPECT_TRUE(sound.read_blob(loose).has_value());
}

// A delta from the base size, the result size and its instructions (sizes below 128).
std::string delta_of(std::size_t base_size, std::size_t result_size, std::string instructions) {
  return std::string(1, static_cast<char>(base_size)) + std::string(1, static_cast<char>(result_size)) + instructions;
}

TEST(GitDelta, CopiesAndInsertsWithinBoundsOnly) {
  std::string base = "0123456789";
  struct Case {
    std::string delta;
    std::optional<std::string> result;
  };
  const Case cases[] = {
      {delta_of(10, 7, "\x91\x02\x04" "\x03xyz"), "2345xyz"},  // copy 4 from 2, insert 3
      {delta_of(10, 10, "\x90\x0a"), "0123456789"},         // offset bytes left out: 0
      {delta_of(10, 0, ""), ""},
      {delta_of(9, 4, "\x90\x04"), std::nullopt},             // another base
      {delta_of(10, 5, "\x90\x04"), std::nullopt},            // shorter than its header
      {delta_of(10, 3, "\x90\x04"), std::nullopt},            // longer than its header
      {delta_of(10, 4, "\x91\x08\x04"), std::nullopt},        // copy past the base
      {delta_of(10, 4, "\x91\xff"), std::nullopt},            // cut short
      {delta_of(10, 4, "\x04xy"), std::nullopt},              // insert past the end
      {delta_of(10, 1, std::string("\0", 1)), std::nullopt},  // reserved instruction
      {delta_of(10, 64, "\x80"), std::nullopt},               // a 64 KiB copy
      {std::string("\x8a"), std::nullopt},                    // sizes cut short
  };
  for (const Case& c : cases) EXPECT_EQ(apply_git_delta(base, c.delta, 1000), c.result) << ::testing::PrintToString(c.delta);
  EXPECT_EQ(apply_git_delta(base, delta_of(10, 7, "\x91\x02\x04" "\x03xyz"), 6), std::nullopt);  // past the limit
}

// A pack in memory: a 10-byte blob, then `deltas` offset deltas each rewriting the whole text.
std::string pack_with_chain(std::size_t deltas, std::uint64_t& last_offset) {
  auto entry = [](int type, std::string_view data) {
    std::string out(1, static_cast<char>((type << 4) | static_cast<int>(data.size() & 15)));
    std::size_t size = data.size() >> 4;
    if (size > 0) out[0] = static_cast<char>(out[0] | 0x80);
    while (size > 0) {
      out += static_cast<char>((size & 0x7f) | (size > 0x7f ? 0x80 : 0));
      size >>= 7;
    }
    return out;
  };
  auto deflated = [](std::string_view data) {
    uLongf size = compressBound(static_cast<uLong>(data.size()));
    std::string out(size, '\0');
    compress2(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(data.data()),
              static_cast<uLong>(data.size()), 9);
    out.resize(size);
    return out;
  };
  std::string pack = "PACK" + std::string(8, '\0');
  last_offset = pack.size();
  std::string base = "0123456789";
  pack += entry(3, base) + deflated(base);
  for (std::size_t i = 0; i < deltas; ++i) {
    std::string text = "abcdefghi" + std::to_string(i % 10);
    std::string delta = delta_of(10, 10, "\x0a" + text);
    std::uint64_t offset = pack.size();
    std::uint64_t distance = offset - last_offset;
    EXPECT_LT(distance, 128u);  // one byte of git's offset encoding
    pack += entry(6, delta) + std::string(1, static_cast<char>(distance)) + deflated(delta);
    last_offset = offset;
  }
  return pack;
}

// A chain is read to its end while what it inflates stays within the budget, and is left to
// git past it, however short each delta is.
TEST(PackedBlob, ChainsWithinTheInflateBudgetOnly) {
  constexpr std::size_t LIMIT = 16;  // a budget of 64 * 16 bytes: the base and 78 deltas of 13
  auto no_ref_bases = [](const ObjectId&) { return std::optional<std::uint64_t>(); };
  for (std::size_t deltas : {std::size_t{1}, std::size_t{78}, std::size_t{79}, std::size_t{100}}) {
    SCOPED_TRACE(deltas);
    std::uint64_t last = 0;
    std::string pack = pack_with_chain(deltas, last);
    auto blob = read_packed_blob(pack, last, no_ref_bases, LIMIT);
    if (deltas <= 78) {
      EXPECT_EQ(blob, "abcdefghi" + std::to_string((deltas - 1) % 10));
    } else {
      EXPECT_EQ(blob, std::nullopt);
    }
  }
}

// The end to end: a diff's text is the same whether its new sides come from the store or
// from git (an outside objects setting turns the store off), and the store answers them.
TEST_F(GitObjects, DiffAndShowAreTheSameBytesWithOrWithoutTheStore) {
  for (std::string repo : {"r", "ref", "wt"}) {
    std::string objects = box_->sh(repo, "cd \"$(git rev-parse --git-common-dir)/objects\" && pwd");
    objects.pop_back();
    for (std::vector<std::string> args : {std::vector<std::string>{"diff", "HEAD~30", "HEAD~20"},
                                          std::vector<std::string>{"diff", "HEAD~2..HEAD"},
                                          std::vector<std::string>{"show", "HEAD~25"}}) {
      args.insert(args.begin(), {"git", "-C", box_->path(repo).string()});
      auto stored = run_vesk(args, with_env({{"VESK_DEBUG", "1"}}));
      auto asked = run_vesk(args, with_env({{"VESK_DEBUG", "1"}, {"GIT_OBJECT_DIRECTORY", objects}}));
      EXPECT_EQ(stored.status, 0);
      EXPECT_EQ(stored.out, asked.out) << repo << " " << args[3];
      EXPECT_NE(stored.err.find("new sides: 1 read in-process, 0 through git"), std::string::npos) << stored.err;
      EXPECT_NE(asked.err.find("new sides: 0 read in-process, 1 through git"), std::string::npos) << asked.err;
    }
  }
}

}  // namespace
}  // namespace vesk
