/*
 * Works out which side of a diff git shows as new (the index, a revision, or the work tree) and
 * loads a file's text from that side. side_of_diff reads the diff arguments: --cached or --staged
 * picks the index, words that name no existing path are taken as revisions, and -R hands over to
 * old_side_of_diff. relative_prefix then adds the folder --relative names to the side.
 * load_new_source turns an index or revision side into an object name for git show, or reads the
 * file from the work tree under checks. GitQuestions gates every git process, so
 * new_side_without_git gives none wherever a git process would have been needed.
 */
#include "cmd/git/new_source.hpp"

#include <fcntl.h>

#include <fmt/format.h>
#include <fmt/std.h>

#include <algorithm>
#include <array>
#include <iterator>
#include <system_error>
#include <vector>

#include "cmd/git/git_dir.hpp"
#include "cmd/git/git_frame.hpp"
#include "cmd/git/git_path.hpp"
#include "main/bounded_read.hpp"
#include "util/file_descriptor.hpp"
#include "util/utf8.hpp"

namespace vesk {
namespace {

namespace fs = std::filesystem;



// The directory git's own -C or --work-tree points at, as written; none without one.
std::optional<std::string> base_directory(GitGlobalFlags global_flags) {
  // Flags are read in order and the first -C or --work-tree wins; a bare flag takes the item after
  // it, and a bare flag at the end is passed over.
  for (std::size_t i = 0; i < global_flags.size(); ++i) {
    const std::string& item = global_flags[i];
    if ((item == "--work-tree" || item == "-C") && i + 1 < global_flags.size()) {
      return global_flags[i + 1];
    }
    // 12 is the length of "--work-tree=", so "--work-tree=/src" gives "/src".
    if (item.starts_with("--work-tree=")) return item.substr(12);
  }
  return std::nullopt;
}

// The git processes working out a side may start; without them, a question only git answers
// is refused, and the refusal remembered.
class GitQuestions {
 public:
  explicit GitQuestions(bool allowed) : allowed_(allowed) {}
  Result<CommandOutput> ask(GitGlobalFlags global_flags, std::string_view subcommand,
                            std::span<const std::string> args) {
    // A refusal stays recorded for the life of this object, so new_side_without_git can check once
    // after the whole side is worked out.
    if (allowed_) return run_git_probe(global_flags, subcommand, args);
    refused_ = true;
    return fail(fmt::format("git {} not asked", subcommand));
  }
  bool refused() const { return refused_; }

 private:
  bool allowed_;
  bool refused_ = false;
};

std::optional<fs::path> work_tree_top(GitQuestions& git, GitGlobalFlags global_flags) {
  // A plain repository's top is found by looking at folders: starting git costs more than
  // rendering a small diff.
  if (global_flags.empty()) {
    // When plain_work_tree_top gives none, git is asked after all, and that question is refused
    // when git is not allowed.
    if (auto top = plain_work_tree_top()) return top;
  }
  std::array<std::string, 1> args = {"--show-toplevel"};
  auto output = git.ask(global_flags, "rev-parse", args);
  // A git that cannot start or exits nonzero leaves the top absent, and read_work_tree_file then
  // reads relative to -C, --work-tree or the current directory.
  if (!output || output->exit_code != 0) return std::nullopt;
  std::string_view top = trim_space(output->stdout_text);
  if (top.empty()) return std::nullopt;
  return fs::path(std::string(top));
}

bool inside(const fs::path& file, const fs::path& root) {
  // Paths are compared by whole components: root /a/b holds /a/b/c.txt, but not /a/bc/x, whose
  // second component differs from "b".
  auto [root_end, file_it] = std::ranges::mismatch(root, file);
  // A root with a trailing separator ends in an empty component.
  return root_end == root.end() || (std::next(root_end) == root.end() && root_end->empty());
}

Result<std::string> read_work_tree_file(const FromWorkTree& side, GitGlobalFlags global_flags,
                                        std::string_view path) {
  std::error_code ec;
  fs::path root;
  fs::path candidate;
  if (side.top) {
    candidate = *side.top / fmt::format("{}{}", side.prefix, path);
    // Both the root and the file are compared in canonical form, so ".." components or links in
    // the path cannot make a file outside the root look inside it.
    root = fs::canonical(*side.top, ec);
    if (ec) return fail(fmt::format("failed to resolve work tree {}: {}", side.top->string(), ec.message()));
  } else if (auto base = base_directory(global_flags)) {
    candidate = fs::path(*base) / path;
    root = fs::canonical(*base, ec);
    if (ec) return fail(fmt::format("failed to resolve work tree {}: {}", *base, ec.message()));
  } else {
    candidate = fs::path(path);
    root = fs::current_path(ec);
    if (ec) return fail(fmt::format("failed to get current directory: {}", ec.message()));
  }
  // git diffs a symbolic link's target path, not what it points at; and a FIFO or device
  // would block or never end.
  if (fs::is_symlink(fs::symlink_status(candidate, ec))) {
    return fail(fmt::format("{} is a symbolic link", quote_git_path(candidate.string())));
  }
  // canonical fails for a missing file, and that error ends the read.
  fs::path file = fs::canonical(candidate, ec);
  if (ec) return fail(fmt::format("failed to resolve {}: {}", quote_git_path(candidate.string()), ec.message()));
  if (!inside(file, root)) {
    return fail(fmt::format("path traversal detected: {} escapes work tree {}", quote_git_path(file.string()),
                            quote_git_path(root.string())));
  }
  if (!fs::is_regular_file(file, ec)) return fail(fmt::format("{} is not a regular file", quote_git_path(file.string())));
  // Plain system calls: a file stream would first build the locale machinery.
  FileDescriptor fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  if (fd.get() < 0) return fail(fmt::format("failed to read {}: {}", quote_git_path(file.string()), "cannot read the file"));
  auto read = read_at_most(fd.get(), kMaxInputBytes);
  if (!read) return fail(fmt::format("failed to read {}: {}", quote_git_path(file.string()), "cannot read the file"));
  // A result longer than kMaxInputBytes is taken as a file too large and refused.
  if (read->size() > kMaxInputBytes) return fail(fmt::format("failed to read {}: larger than {} bytes", quote_git_path(file.string()), kMaxInputBytes));
  std::string text = std::move(*read);
  if (!is_valid_utf8(text)) {
    return fail(fmt::format("failed to read {}: stream did not contain valid UTF-8", quote_git_path(file.string())));
  }
  return text;
}

// The side git shows as old, which -R shows as new: the left of a range (for A...B the merge
// base), the first of two revisions or the only one; else HEAD against the index and the
// index against the work tree.
NewSide old_side_of_diff(GitQuestions& git, GitGlobalFlags global_flags, bool index,
                         const std::vector<std::string_view>& revisions) {
  // An empty side of a range means HEAD, as git reads it: "..main" has HEAD on its left.
  auto or_head = [](std::string_view revision) { return std::string(revision.empty() ? "HEAD" : revision); };
  for (std::string_view revision : revisions) {
    // "..." is looked for before "..", since every "A...B" also holds "..". "main...topic" asks
    // git merge-base main topic; if that fails or is refused, main itself is used.
    if (std::size_t at = revision.find("..."); at != std::string_view::npos) {
      std::array<std::string, 2> sides = {or_head(revision.substr(0, at)), or_head(revision.substr(at + 3))};
      auto base = git.ask(global_flags, "merge-base", sides);
      if (base && base->exit_code == 0) return AtRevision{std::string(trim_space(base->stdout_text))};
      return AtRevision{sides[0]};
    }
    if (std::size_t at = revision.find(".."); at != std::string_view::npos) {
      return AtRevision{or_head(revision.substr(0, at))};
    }
  }
  // With no range, the first revision is the old side, whether it is the only one or the first of
  // two.
  if (!revisions.empty()) return AtRevision{std::string(revisions.front())};
  // --cached without a revision compares HEAD with the index, so -R shows HEAD as new; otherwise
  // the index stands against the work tree.
  if (index) return AtRevision{"HEAD"};
  return FromIndex{};
}

// The folder the user's --relative makes git's paths relative to, with its slash: the
// folder named, or the one git runs in; empty without --relative (or after --no-relative).
std::string relative_prefix(GitQuestions& git, GitGlobalFlags global_flags, std::span<const std::string> diff_args) {
  std::optional<std::string> relative;
  for (const std::string& arg : diff_args) {
    // Only arguments before "--" are options; the last of --relative, --relative=DIR and
    // --no-relative decides.
    if (arg == "--") break;
    if (arg == "--no-relative") relative.reset();
    if (arg == "--relative") relative = std::string();
    // 11 is the length of "--relative=".
    if (arg.starts_with("--relative=")) relative = arg.substr(11);
  }
  if (!relative) return {};
  if (relative->empty()) {
    std::array<std::string, 1> args = {"--show-prefix"};
    auto output = git.ask(global_flags, "rev-parse", args);
    // A failed question gives no prefix, and the paths are then taken from the top.
    if (!output || output->exit_code != 0) return {};
    return std::string(trim_space(output->stdout_text));
  }
  // "--relative=docs" becomes "docs/", so that prefix and path join as "docs/a.md".
  if (!relative->ends_with('/')) relative->push_back('/');
  return std::move(*relative);
}

NewSide with_prefix(NewSide side, std::string prefix) {
  // Each alternative of the side gets the same prefix.
  std::visit([&](auto& alternative) { alternative.prefix = std::move(prefix); }, side);
  return side;
}

// Declared here so side_with_prefix can call it; its definition comes after parse_range_spec,
// which it uses.
NewSide side_of_diff(GitQuestions& git, GitGlobalFlags global_flags, std::span<const std::string> diff_args);

NewSide side_with_prefix(GitQuestions& git, GitGlobalFlags global_flags, std::span<const std::string> diff_args) {
  // Both steps may ask git, and both record any refusal in the same GitQuestions.
  NewSide side = side_of_diff(git, global_flags, diff_args);
  return with_prefix(std::move(side), relative_prefix(git, global_flags, diff_args));
}

}  // namespace

NewSide new_side_of_diff(GitGlobalFlags global_flags, std::span<const std::string> diff_args) {
  GitQuestions git(true);
  return side_with_prefix(git, global_flags, diff_args);
}

std::optional<NewSide> new_side_without_git(GitGlobalFlags global_flags, std::span<const std::string> diff_args) {
  GitQuestions git(false);
  NewSide side = side_with_prefix(git, global_flags, diff_args);
  // A refused question means some part of the side was not worked out, so no side is given.
  if (git.refused()) return std::nullopt;
  return side;
}

// "main..topic" split on ".." gives "topic", "main.." gives "HEAD", and an argument without the
// separator gives none.
std::optional<std::string> parse_range_spec(std::string_view arg, std::string_view separator) {
  std::size_t at = arg.find(separator);
  if (at == std::string_view::npos) return std::nullopt;
  std::string_view right = arg.substr(at + separator.size());
  return right.empty() ? std::string("HEAD") : std::string(right);
}

namespace {

NewSide side_of_diff(GitQuestions& git, GitGlobalFlags global_flags, std::span<const std::string> diff_args) {
  bool index = std::ranges::any_of(diff_args, [](std::string_view a) {
    return is_flag_or_assignment(a, "--cached") || is_flag_or_assignment(a, "--staged");
  });
  bool reversed = false;
  std::optional<std::string> base = base_directory(global_flags);
  std::vector<std::string_view> revisions;
  for (const std::string& arg : diff_args) {
    if (arg == "--") break;
    reversed = reversed || arg == "-R";
    // Options are skipped, and a word naming an existing path (under -C or --work-tree when given)
    // is a pathspec, not a revision.
    if (arg.starts_with("-")) continue;
    std::error_code ec;
    fs::path as_path = base ? fs::path(*base) / arg : fs::path(arg);
    if (fs::exists(as_path, ec)) continue;
    revisions.push_back(arg);
  }
  if (reversed) return old_side_of_diff(git, global_flags, index, revisions);
  if (index) return FromIndex{};
  for (std::string_view revision : revisions) {
    auto right = parse_range_spec(revision, "...");
    // "..." is tried first: split on "..", "A...B" would leave ".B".
    if (!right) right = parse_range_spec(revision, "..");
    if (right) return AtRevision{std::move(*right)};
  }
  // Two revisions and no range: git compares the first with the second, so the second is new.
  if (revisions.size() >= 2) return AtRevision{std::string(revisions[1])};
  // With no index and no revision, the new side is the work tree.
  return FromWorkTree{work_tree_top(git, global_flags)};
}

}  // namespace

Result<std::string> git_show_blob(GitGlobalFlags global_flags, std::string_view spec) {
  // A spec that starts with "-" would be read by git show as an option.
  if (spec.starts_with('-')) {
    return fail(fmt::format("invalid ref spec: {} (must not start with '-')", spec));
  }
  std::array<std::string, 1> args = {std::string(spec)};
  auto output = run_git_probe(global_flags, "show", args);
  if (!output) return std::unexpected(std::move(output.error()));
  if (output->exit_code == 0) return std::move(output->stdout_text);
  return fail(fmt::format("git show {} failed: {}", spec, trim_space(output->stderr_text)));
}

std::optional<std::string> object_name_of(const NewSide& side, std::string_view path) {
  // ":path" names the index's entry and "rev:path" names the file in a revision's tree: AtRevision
  // "HEAD~1" with prefix "src/" and path "a.c" gives "HEAD~1:src/a.c".
  if (const auto* index = std::get_if<FromIndex>(&side)) return fmt::format(":{}{}", index->prefix, path);
  if (const auto* at = std::get_if<AtRevision>(&side)) return fmt::format("{}:{}{}", at->revision, at->prefix, path);
  return std::nullopt;
}

Result<std::string> load_new_source(const NewSide& side, GitGlobalFlags global_flags,
                                    std::string_view path) {
  // Index and revision sides are read with git show, and any other side is taken to be the work
  // tree.
  if (auto name = object_name_of(side, path)) return git_show_blob(global_flags, *name);
  return read_work_tree_file(std::get<FromWorkTree>(side), global_flags, path);
}

}  // namespace vesk
