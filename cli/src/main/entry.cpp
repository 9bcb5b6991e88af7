#include "main/entry.hpp"

#include <fstream>
#include <iostream>
#include <sstream>

#include <fmt/format.h>

#include "transform/language.hpp"
#include "transform/transform.hpp"
#include "util/error.hpp"

namespace vesk {

// Minimal entry until the file-reading command lands: prints the full view of one file.
int run_main(int argc, char** argv) {
  if (argc < 2) {
    fmt::print(stderr, "Error: FILE argument is required\n");
    return 1;
  }
  std::string path = argv[1];
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    fmt::print(stderr, "Error: failed to read {}\n", path);
    return 1;
  }
  std::stringstream buffer;
  buffer << in.rdbuf();
  auto language = language_from_path(path);
  if (!language) {
    fmt::print(stderr, "Error: {}\n", CoreError::unsupported_language(path).message());
    return 1;
  }
  TransformConfig config;
  config.mode = Mode::Full;
  auto out = transform(buffer.str(), *language, config);
  if (!out) {
    fmt::print(stderr, "Error: {}\n", Error::from_core(out.error()).chain_text());
    return 1;
  }
  std::cout << *out;
  return 0;
}

}  // namespace vesk
