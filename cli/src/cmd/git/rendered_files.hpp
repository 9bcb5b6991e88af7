#pragma once

// Every changed file of a diff rendered in diff order (on the worker pool from two files on,
// a thread a file at most; each new side git holds read from its object store by the worker
// that renders it, and those the store cannot answer through one git process once the rest
// have rendered), each file's token counts summed for a large diff, and the "files" summaries
// of the diff and show JSON forms.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "cmd/git/git_entries.hpp"
#include "cmd/git/file_diff_render.hpp"
#include "git_objects/object_store.hpp"
#include "tokens/token_stats.hpp"
#include "util/error.hpp"

namespace vesk {

struct RenderedFile {
  std::string rendered;
  std::string path;
  std::uint64_t changed_regions = 0;  // the file's hunk count
  FileStatus status = FileStatus::Modified;
  // When asked for: the tokens of git's text for the file (with the lines git printed before
  // and after it) and of `rendered`, counted on the worker that rendered it.
  TokenPair tokens;
};

// Which texts each worker counts after rendering its file: none, the rendering alone, or git's
// text for the file too.
enum class CountEachFile { No, Rendered, Yes };

inline constexpr std::size_t PARALLEL_RENDER_FROM = 2;
inline constexpr std::size_t TREE_RENDER_LIMIT = 200;  // later files of a diff come raw

// `workers` none: one per CPU. The new sides the repository holds are read from its object
// store (`store` when it was opened already, else opened here), and those it cannot answer
// through one `git cat-file --batch`. With `count`, each file's texts are counted on the
// worker that rendered it.
Result<std::vector<RenderedFile>> render_files(const std::vector<FileDiff>& files,
                                               GitGlobalFlags global_flags,
                                               const NewSide& new_side, DiffMode mode,
                                               std::optional<std::size_t> workers = std::nullopt,
                                               std::optional<ObjectStore> store = std::nullopt,
                                               CountEachFile count = CountEachFile::No);

std::string concatenated(const std::vector<RenderedFile>& files);

// The tokens of git's whole text (`original`) and of the files' rendered texts joined
// (`output`), summed from each file's counts; none when the files were not counted, do not
// cover git's text end to end, or meet where a count of the joined text would differ.
std::optional<TokenPair> summed_counts(std::string_view git_text, const std::vector<FileDiff>& files,
                                       const std::vector<RenderedFile>& rendered);

// The tokens of the files' rendered texts joined, summed from each file's count; none when a
// file was not counted or two meet where a count of the joined text would differ.
std::optional<std::uint64_t> summed_rendered_tokens(const std::vector<RenderedFile>& rendered);

// [{"path", "status", "changed_regions"}, ...]
nlohmann::ordered_json files_json(const std::vector<RenderedFile>& files);

}  // namespace vesk
