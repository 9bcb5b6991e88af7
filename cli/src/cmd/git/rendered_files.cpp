#include "cmd/git/rendered_files.hpp"

#include "util/thread_pool.hpp"

namespace vesk {
namespace {

RenderedFile render_one(const FileDiff& file, GitGlobalFlags global_flags, const NewSide& new_side,
                        DiffMode mode, ForceRaw force_raw) {
  return RenderedFile{render_file_diff(file, global_flags, new_side, mode, force_raw), file.path,
                      file.hunks.size(), file.status};
}

}  // namespace

Result<std::vector<RenderedFile>> render_files(const std::vector<FileDiff>& files,
                                               GitGlobalFlags global_flags,
                                               const NewSide& new_side, DiffMode mode,
                                               std::optional<std::size_t> workers) {
  std::vector<RenderedFile> rendered(files.size());
  if (files.size() < PARALLEL_RENDER_FROM) {
    for (std::size_t i = 0; i < files.size(); ++i) {
      rendered[i] = render_one(files[i], global_flags, new_side, mode, ForceRaw::No);
    }
    return rendered;
  }
  auto ran = run_on_workers(workers.value_or(default_worker_count()), files.size(), [&](std::size_t i) {
    ForceRaw raw = i >= TREE_RENDER_LIMIT ? ForceRaw::Yes : ForceRaw::No;
    rendered[i] = render_one(files[i], global_flags, new_side, mode, raw);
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
