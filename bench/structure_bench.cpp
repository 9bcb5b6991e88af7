// Cost of the structure view over real source trees, relative to a bare tree-sitter parse
// of the same files: the Python standard library and the system C/C++ headers, read into
// memory first. Prints both times and their ratio (goal: at most 1.25).
//
// usage: vesk_structure_bench [megabytes per tree (default 8)] [rounds (default 5)]

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include <tree_sitter/api.h>

#include "transform/parser.hpp"
#include "transform/transform.hpp"
#include "util/utf8.hpp"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

struct SourceFile {
  std::string path;
  vesk::Language language;
  std::string text;
};

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Files of a tree with a language that has a grammar, spread evenly over the sorted list
// until `budget` bytes are taken; files that are not UTF-8 are left out.
std::vector<SourceFile> load_tree(const fs::path& root, std::size_t budget) {
  std::vector<fs::path> paths;
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(root, fs::directory_options::skip_permission_denied, ec);
       it != fs::recursive_directory_iterator(); it.increment(ec)) {
    if (ec) break;
    if (!it->is_regular_file(ec)) continue;
    auto language = vesk::language_from_path(it->path().string());
    if (language && !vesk::is_data_language(*language) && *language != vesk::Language::Markdown) {
      paths.push_back(it->path());
    }
  }
  std::sort(paths.begin(), paths.end());
  std::size_t total = 0;
  for (const fs::path& p : paths) total += fs::file_size(p, ec);
  const std::size_t stride = std::max<std::size_t>(1, total / std::max<std::size_t>(budget, 1));
  std::vector<SourceFile> files;
  std::size_t taken = 0;
  for (std::size_t i = 0; i < paths.size() && taken < budget; i += stride) {
    std::string text = read_file(paths[i]);
    if (!vesk::is_valid_utf8(text)) continue;
    taken += text.size();
    files.push_back({paths[i].string(), *vesk::language_from_path(paths[i].string()), std::move(text)});
  }
  return files;
}

double bare_parse_seconds(const std::vector<SourceFile>& files) {
  auto start = Clock::now();
  for (const SourceFile& file : files) {
    TSParser* parser = ts_parser_new();
    ts_parser_set_language(parser, vesk::grammar_for(file.language));
    TSTree* tree = ts_parser_parse_string(parser, nullptr, file.text.data(),
                                          static_cast<std::uint32_t>(file.text.size()));
    ts_tree_delete(tree);
    ts_parser_delete(parser);
  }
  return std::chrono::duration<double>(Clock::now() - start).count();
}

double structure_seconds(const std::vector<SourceFile>& files, std::size_t& failures) {
  vesk::TransformConfig config;
  config.mode = vesk::Mode::Structure;
  auto start = Clock::now();
  for (const SourceFile& file : files) {
    auto view = vesk::transform_source(file.language, file.text, config);
    if (!view) {
      // Refusals (nesting past the depth limit) are part of the view's cost; name one.
      if (failures++ == 0) {
        std::printf("refused: %s: %s\n", file.path.c_str(), view.error().message().c_str());
      }
    }
  }
  return std::chrono::duration<double>(Clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
  const std::size_t megabytes = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 8;
  const int rounds = argc > 2 ? std::atoi(argv[2]) : 5;
  const std::size_t budget = megabytes * 1024 * 1024;

  std::vector<SourceFile> files = load_tree("/usr/lib/python3.11", budget);
  std::vector<SourceFile> headers = load_tree("/usr/include", budget);
  std::size_t python_count = files.size();
  files.insert(files.end(), std::make_move_iterator(headers.begin()),
               std::make_move_iterator(headers.end()));
  std::size_t bytes = 0;
  for (const SourceFile& f : files) bytes += f.text.size();
  std::printf("files: %zu Python + %zu C/C++ headers, %.1f MiB\n", python_count,
              files.size() - python_count, bytes / 1048576.0);

  // Rounds alternate the two sides; the best of each counts, to damp noise from other load.
  double best_parse = 1e300, best_structure = 1e300;
  std::size_t failures = 0;
  for (int round = 0; round < rounds; ++round) {
    best_parse = std::min(best_parse, bare_parse_seconds(files));
    best_structure = std::min(best_structure, structure_seconds(files, failures));
  }
  std::printf("bare parse:     %.3f s\n", best_parse);
  std::printf("structure view: %.3f s (%zu files refused)\n", best_structure, failures / rounds);
  std::printf("ratio structure/parse: %.3f (goal <= 1.25)\n", best_structure / best_parse);
  return 0;
}
