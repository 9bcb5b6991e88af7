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
#include <utility>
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
    std::string path = paths[i].string();
    vesk::Language language = *vesk::language_from_path(path);
    files.push_back({std::move(path), language, std::move(text)});
  }
  return files;
}

double seconds_since(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

void bare_parse(const SourceFile& file) {
  TSParser* parser = ts_parser_new();
  ts_parser_set_language(parser, vesk::grammar_for(file.language));
  TSTree* tree = ts_parser_parse_string(parser, nullptr, file.text.data(),
                                        static_cast<std::uint32_t>(file.text.size()));
  ts_tree_delete(tree);
  ts_parser_delete(parser);
}

// Whole transform_source in structure mode: parser creation, parse, view.
bool structure_view(const SourceFile& file) {
  vesk::TransformConfig config;
  config.mode = vesk::Mode::Structure;
  return vesk::transform_source(file.language, file.text, config).has_value();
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

  // The machine is shared, so the two sides run back to back file by file and each file
  // counts with its best time per side over the rounds.
  std::vector<double> parse_best(files.size(), 1e300), view_best(files.size(), 1e300);
  std::vector<bool> refused(files.size(), false);
  for (int round = 0; round < rounds; ++round) {
    for (std::size_t i = 0; i < files.size(); ++i) {
      auto start = Clock::now();
      bare_parse(files[i]);
      parse_best[i] = std::min(parse_best[i], seconds_since(start));
      start = Clock::now();
      bool ok = structure_view(files[i]);
      view_best[i] = std::min(view_best[i], seconds_since(start));
      refused[i] = !ok;
    }
  }

  // A refused file (nesting past the depth limit) stops early; it counts on neither side.
  auto report = [&](const char* name, std::size_t from, std::size_t to) {
    double parse_total = 0, view_total = 0;
    std::size_t refusals = 0;
    for (std::size_t i = from; i < to; ++i) {
      if (refused[i]) {
        ++refusals;
        continue;
      }
      parse_total += parse_best[i];
      view_total += view_best[i];
    }
    std::printf("%-8s bare parse %.3f s, structure view %.3f s, ratio %.3f (%zu refused)\n", name,
                parse_total, view_total, view_total / parse_total, refusals);
    return std::pair{parse_total, view_total};
  };
  auto [python_parse, python_view] = report("python", 0, python_count);
  auto [header_parse, header_view] = report("headers", python_count, files.size());
  std::printf("ratio structure/parse: %.3f (goal <= 1.25)\n",
              (python_view + header_view) / (python_parse + header_parse));
  return 0;
}
