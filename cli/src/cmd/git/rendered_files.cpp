#include "cmd/git/rendered_files.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cstdio>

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

// The new side's blob read in-process by the id the diff gives it, decoded as git's batch
// answer is; none when the store cannot answer it surely.
std::optional<std::string> stored_source(const FileDiff& file, std::optional<ObjectStore>& store,
                                         bool& store_opened, GitGlobalFlags global_flags) {
  if (file.new_blob.empty()) return std::nullopt;
  if (!store_opened) {
    store_opened = true;
    auto git_dir = find_git_dir(global_flags);
    if (git_dir) store = ObjectStore::open_repository(*git_dir);
  }
  if (!store) return std::nullopt;
  auto bytes = store->read_blob(file.new_blob);
  if (!bytes) return std::nullopt;
  return to_lossy_utf8(*bytes);
}

// The store's maps are left for the process's end to drop. Unmapping them as the sources are
// read, while git's text is counted on a thread of its own, stops that thread's core for each
// map (about a tenth of a millisecond apiece on a virtual machine, for a repository's nine
// pack indexes); the exit drops them all at once. One store is kept: a later one replaces it.
void keep_until_exit(std::optional<ObjectStore> store) {
  if (store) never_destroyed<std::optional<ObjectStore>>() = std::move(store);
}

// The new sides the renderings will read from git: from the repository's object store where
// it can, the rest all through one git process; none for a file read from the work tree or
// not read at all.
std::vector<std::optional<std::string>> prefetched_sources(const std::vector<FileDiff>& files,
                                                           GitGlobalFlags global_flags,
                                                           const NewSide& new_side,
                                                           std::optional<ObjectStore> store) {
  std::vector<std::optional<std::string>> sources(files.size());
  std::vector<std::string> names;
  std::vector<std::size_t> owners;
  bool store_opened = store.has_value();
  for (std::size_t i = 0; i < files.size(); ++i) {
    if (!reads_new_source(files[i], force_raw_at(i))) continue;
    if (files[i].path.find('\0') != std::string::npos) continue;
    auto name = object_name_of(new_side, files[i].path);
    if (!name) continue;
    sources[i] = stored_source(files[i], store, store_opened, global_flags);
    if (sources[i]) continue;
    names.push_back(std::move(*name));
    owners.push_back(i);
  }
  keep_until_exit(std::move(store));
  if (debug_enabled()) {
    (void)write_all(stderr, fmt::format("[vesk:debug] git new sides: {} read in-process, {} through git\n",
                                        std::ranges::count_if(sources, [](const auto& s) { return s.has_value(); }),
                                        names.size()));
  }
  if (names.empty()) return sources;
  std::vector<std::optional<std::string>> blobs = BlobBatch(global_flags).read(names);
  for (std::size_t k = 0; k < owners.size(); ++k) sources[owners[k]] = std::move(blobs[k]);
  return sources;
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
  std::string text(file.before);
  text += source ? render_file_diff_with_source(file, &*source, mode)
                 : render_file_diff(file, global_flags, new_side, mode, force_raw);
  text += file.after;
  RenderedFile rendered{std::move(text), file.path, file.hunks.size(), file.status, {}};
  // Counted here, where the per-file guardrail has just counted the same texts, the counts are
  // found in the count memo while it still holds them.
  if (count == CountEachFile::Yes) {
    if (auto own = span_in_git_text(file)) rendered.tokens = {count_tokens(*own), count_tokens(rendered.rendered)};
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
  std::vector<std::optional<std::string>> sources =
      prefetched_sources(files, global_flags, new_side, std::move(store));
  if (files.size() < PARALLEL_RENDER_FROM) {
    for (std::size_t i = 0; i < files.size(); ++i) {
      rendered[i] = render_one(files[i], global_flags, new_side, mode, ForceRaw::No, sources[i], count);
    }
    return rendered;
  }
  std::size_t threads = std::min(workers.value_or(default_worker_count()), files.size());
  auto ran = run_on_workers(threads, files.size(), [&](std::size_t i) {
    rendered[i] = render_one(files[i], global_flags, new_side, mode, force_raw_at(i), sources[i], count);
  });
  if (!ran) return std::unexpected(std::move(ran.error()));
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

std::optional<TokenPair> summed_counts(std::string_view git_text, const std::vector<FileDiff>& files,
                                       const std::vector<RenderedFile>& rendered) {
  if (files.empty() || files.size() != rendered.size()) return std::nullopt;
  TokenPair sum{0, 0};
  const char* next = git_text.data();
  std::string_view last_own;
  std::string_view last_rendered;
  for (std::size_t i = 0; i < files.size(); ++i) {
    auto own = span_in_git_text(files[i]);
    const TokenPair& tokens = rendered[i].tokens;
    if (!own || own->data() != next || !tokens.original || !tokens.output) return std::nullopt;
    if (!tokens::joins_at_a_cut(last_own, *own) || !tokens::joins_at_a_cut(last_rendered, rendered[i].rendered)) {
      return std::nullopt;
    }
    *sum.original += *tokens.original;
    *sum.output += *tokens.output;
    next = own->data() + own->size();
    last_own = *own;
    if (!rendered[i].rendered.empty()) last_rendered = rendered[i].rendered;
  }
  if (next != git_text.data() + git_text.size()) return std::nullopt;
  return sum;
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
