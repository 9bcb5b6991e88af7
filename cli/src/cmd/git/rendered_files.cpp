#include "cmd/git/rendered_files.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cstdio>
#include <exception>
#include <mutex>
#include <system_error>

#include "cmd/git/git_dir.hpp"
#include "cmd/git/git_path.hpp"
#include "git_objects/blob_batch.hpp"
#include "git_objects/object_store.hpp"
#include "output/stream_write.hpp"
#include "tokens/piece_cuts.hpp"
#include "tokens/tokenizer.hpp"
#include "util/debug.hpp"
#include "util/never_destroyed.hpp"
#include "util/thread_pool.hpp"
#include "util/utf8.hpp"

namespace vesk {
namespace {

ForceRaw force_raw_at(std::size_t index) { return index >= TREE_RENDER_LIMIT ? ForceRaw::Yes : ForceRaw::No; }

// Where each file's new side comes from git: the object name git knows it by; none for a
// file read from the work tree or not read at all.
std::vector<std::optional<std::string>> object_names(const std::vector<FileDiff>& files, const NewSide& new_side) {
  std::vector<std::optional<std::string>> names(files.size());
  for (std::size_t i = 0; i < files.size(); ++i) {
    if (!reads_new_source(files[i], force_raw_at(i))) continue;
    if (files[i].path.find('\0') != std::string::npos) continue;
    names[i] = object_name_of(new_side, files[i].path);
  }
  return names;
}

std::optional<ObjectStore> open_store(GitGlobalFlags global_flags) {
  auto git_dir = find_git_dir(global_flags);
  return git_dir ? ObjectStore::open_repository(*git_dir) : std::nullopt;
}

// The store's maps are left for the process's end to drop. Unmapping them as the sources are
// read, while git's text is counted on a thread of its own, stops that thread's core for each
// map (about a tenth of a millisecond apiece on a virtual machine, for a repository's nine
// pack indexes); the exit drops them all at once. One store is kept: a later one replaces it.
void keep_until_exit(std::optional<ObjectStore> store) {
  if (store) never_destroyed<std::optional<ObjectStore>>() = std::move(store);
}

// git's text for the file with the lines it printed before and after it, when they lie one
// after another in git's output.
std::optional<std::string_view> span_in_git_text(const FileDiff& file) {
  if (!file.before.empty() && file.before.data() + file.before.size() != file.git_text.data()) return std::nullopt;
  if (!file.after.empty() && file.git_text.data() + file.git_text.size() != file.after.data()) return std::nullopt;
  const char* start = file.before.empty() ? file.git_text.data() : file.before.data();
  return std::string_view(start, file.before.size() + file.git_text.size() + file.after.size());
}

RenderedFile render_one(const FileDiff& file, GitGlobalFlags global_flags, const NewSide& new_side,
                        DiffMode mode, ForceRaw force_raw, const std::optional<std::string>& source,
                        CountEachFile count) {
  std::string text = source ? render_file_diff_with_source(file, &*source, mode)
                            : render_file_diff(file, global_flags, new_side, mode, force_raw);
  // Most files have no lines around them: their rendering is kept as it is, not copied.
  if (!file.before.empty()) text.insert(0, file.before);
  text += file.after;
  RenderedFile rendered{std::move(text), file.path, file.hunks.size(), file.status, {}};
  // Counted here, where the per-file guardrail has just counted the same texts, the counts are
  // found in the count memo while it still holds them.
  if (count == CountEachFile::Yes) {
    if (auto own = span_in_git_text(file)) rendered.tokens = {count_tokens(*own), count_tokens(rendered.rendered)};
  } else if (count == CountEachFile::Rendered) {
    rendered.tokens.output = count_tokens(rendered.rendered);
  }
  return rendered;
}

}  // namespace

Result<std::vector<RenderedFile>> render_files(const std::vector<FileDiff>& files,
                                               GitGlobalFlags global_flags,
                                               const NewSide& new_side, DiffMode mode,
                                               std::optional<std::size_t> workers,
                                               std::optional<ObjectStore> store, CountEachFile count) {
  std::vector<RenderedFile> rendered(files.size());
  const std::vector<std::optional<std::string>> names = object_names(files, new_side);
  bool reads_store = false;
  for (std::size_t i = 0; i < files.size(); ++i) reads_store = reads_store || (names[i] && !files[i].new_blob.empty());
  if (!store && reads_store) store = open_store(global_flags);  // here: finding the repository may run git
  // Each worker reads its own file's new side from the store, opened for reads on several
  // threads at once: no rendering waits on a reader of the others' sides, nor for its wake.
  if (store) store->open_packs();
  const ObjectStore* shared = store ? &*store : nullptr;
  // A side the store did not answer is left for git, asked once the others have rendered.
  std::vector<std::size_t> left_for_git;
  std::mutex left_lock;
  auto render_at = [&](std::size_t i) {
    std::optional<std::string> side;
    if (shared && names[i] && !files[i].new_blob.empty()) {
      if (auto bytes = shared->read_opened_blob(files[i].new_blob)) side = to_lossy_utf8(*bytes);
    }
    if (names[i] && !side) {
      std::scoped_lock hold(left_lock);
      left_for_git.push_back(i);
      return;
    }
    rendered[i] = render_one(files[i], global_flags, new_side, mode, force_raw_at(i), side, count);
  };
  bool parallel = files.size() >= PARALLEL_RENDER_FROM;
  std::size_t threads = parallel ? std::min(workers.value_or(default_worker_count()), files.size()) : 1;
  auto ran = run_on_workers(threads, files.size(), render_at);
  keep_until_exit(std::move(store));
  if (!ran) return std::unexpected(std::move(ran.error()));
  if (debug_enabled()) {
    (void)write_all(stderr, fmt::format("[vesk:debug] git new sides: {} read in-process, {} through git\n",
                                        std::ranges::count_if(names, [](const auto& n) { return n.has_value(); }) -
                                            left_for_git.size(),
                                        left_for_git.size()));
  }
  if (left_for_git.empty()) return rendered;
  std::ranges::sort(left_for_git);
  std::vector<std::string> asked;
  for (std::size_t i : left_for_git) asked.push_back(*names[i]);
  std::vector<std::optional<std::string>> blobs = BlobBatch(global_flags).read(asked);
  auto render_left = [&](std::size_t k) {
    std::size_t i = left_for_git[k];
    rendered[i] = render_one(files[i], global_flags, new_side, mode, force_raw_at(i), blobs[k], count);
  };
  auto ran_left = run_on_workers(parallel ? threads : 1, left_for_git.size(), render_left);
  if (!ran_left) return std::unexpected(std::move(ran_left.error()));
  return rendered;
}

std::string concatenated(const std::vector<RenderedFile>& files) {
  std::string text;
  std::size_t total = 0;
  for (const RenderedFile& file : files) total += file.rendered.size();
  text.reserve(total);
  for (const RenderedFile& file : files) text += file.rendered;
  return text;
}

std::optional<std::uint64_t> summed_rendered_tokens(const std::vector<RenderedFile>& rendered) {
  std::uint64_t sum = 0;
  std::string_view last;
  for (const RenderedFile& file : rendered) {
    if (!file.tokens.output || !tokens::joins_at_a_cut(last, file.rendered)) return std::nullopt;
    sum += *file.tokens.output;
    if (!file.rendered.empty()) last = file.rendered;
  }
  return sum;
}

std::optional<TokenPair> summed_counts(std::string_view git_text, const std::vector<FileDiff>& files,
                                       const std::vector<RenderedFile>& rendered) {
  if (files.empty() || files.size() != rendered.size()) return std::nullopt;
  std::uint64_t original = 0;
  const char* next = git_text.data();
  std::string_view last_own;
  for (std::size_t i = 0; i < files.size(); ++i) {
    auto own = span_in_git_text(files[i]);
    const std::optional<std::uint64_t>& tokens = rendered[i].tokens.original;
    if (!own || own->data() != next || !tokens || !tokens::joins_at_a_cut(last_own, *own)) return std::nullopt;
    original += *tokens;
    next = own->data() + own->size();
    last_own = *own;
  }
  if (next != git_text.data() + git_text.size()) return std::nullopt;
  auto output = summed_rendered_tokens(rendered);
  if (!output) return std::nullopt;
  return TokenPair{original, *output};
}

nlohmann::ordered_json files_json(const std::vector<RenderedFile>& files) {
  nlohmann::ordered_json array = nlohmann::ordered_json::array();
  for (const RenderedFile& file : files) {
    nlohmann::ordered_json entry;
    // JSON's own escapes quote a name; a name that is not UTF-8 cannot be a JSON string, so it
    // is given as git quotes it and said to be so.
    if (is_valid_utf8(file.path)) {
      entry["path"] = file.path;
    } else {
      entry["path"] = quote_git_path(file.path);
      entry["path_quoted"] = true;
    }
    entry["status"] = file_status_name(file.status);
    entry["changed_regions"] = file.changed_regions;
    array.push_back(std::move(entry));
  }
  return array;
}

}  // namespace vesk
