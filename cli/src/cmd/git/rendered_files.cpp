#include "cmd/git/rendered_files.hpp"

#include <algorithm>

#include "cmd/git/blob_batch.hpp"
#include "util/thread_pool.hpp"

namespace vesk {
namespace {

ForceRaw force_raw_at(std::size_t index) { return index >= TREE_RENDER_LIMIT ? ForceRaw::Yes : ForceRaw::No; }

// The new sides the renderings will read from git, all through one git process; none for a
// file read from the work tree or not read at all.
std::vector<std::optional<std::string>> prefetched_sources(const std::vector<FileDiff>& files,
                                                           GitGlobalFlags global_flags,
                                                           const NewSide& new_side, BlobBatch* batch) {
  std::vector<std::string> names;
  std::vector<std::size_t> owners;
  for (std::size_t i = 0; i < files.size(); ++i) {
    if (!reads_new_source(files[i], force_raw_at(i))) continue;
    if (files[i].path.find('\0') != std::string::npos) continue;
    auto name = object_name_of(new_side, files[i].path);
    if (!name) continue;
    names.push_back(std::move(*name));
    owners.push_back(i);
  }
  std::vector<std::optional<std::string>> sources(files.size());
  if (names.empty()) return sources;
  std::optional<BlobBatch> own_batch;
  if (batch == nullptr) batch = &own_batch.emplace(global_flags);
  std::vector<std::optional<std::string>> blobs = batch->read(names);
  for (std::size_t k = 0; k < owners.size(); ++k) sources[owners[k]] = std::move(blobs[k]);
  return sources;
}

RenderedFile render_one(const FileDiff& file, GitGlobalFlags global_flags, const NewSide& new_side,
                        DiffMode mode, ForceRaw force_raw, const std::optional<std::string>& source) {
  std::string text = source ? render_file_diff_with_source(file, &*source, mode)
                            : render_file_diff(file, global_flags, new_side, mode, force_raw);
  return RenderedFile{std::move(text), file.path, file.hunks.size(), file.status};
}

}  // namespace

Result<std::vector<RenderedFile>> render_files(const std::vector<FileDiff>& files,
                                               GitGlobalFlags global_flags,
                                               const NewSide& new_side, DiffMode mode,
                                               std::optional<std::size_t> workers, BlobBatch* batch) {
  std::vector<RenderedFile> rendered(files.size());
  std::vector<std::optional<std::string>> sources = prefetched_sources(files, global_flags, new_side, batch);
  if (files.size() < PARALLEL_RENDER_FROM) {
    for (std::size_t i = 0; i < files.size(); ++i) {
      rendered[i] = render_one(files[i], global_flags, new_side, mode, ForceRaw::No, sources[i]);
    }
    return rendered;
  }
  std::size_t threads = std::min(workers.value_or(default_worker_count()), files.size());
  auto ran = run_on_workers(threads, files.size(), [&](std::size_t i) {
    rendered[i] = render_one(files[i], global_flags, new_side, mode, force_raw_at(i), sources[i]);
  });
  if (!ran) return std::unexpected(std::move(ran.error()));
  return rendered;
}

std::string concatenated(const std::vector<RenderedFile>& files) {
  std::string text;
  for (const RenderedFile& file : files) text += file.rendered;
  return text;
}

nlohmann::ordered_json files_json(const std::vector<RenderedFile>& files) {
  nlohmann::ordered_json array = nlohmann::ordered_json::array();
  for (const RenderedFile& file : files) {
    nlohmann::ordered_json entry;
    entry["path"] = file.path;
    entry["status"] = file_status_name(file.status);
    entry["changed_regions"] = file.changed_regions;
    array.push_back(std::move(entry));
  }
  return array;
}

}  // namespace vesk
