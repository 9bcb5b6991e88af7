#include "runner/added_flags.hpp"

#include <algorithm>

namespace vesk {

std::span<const std::string> words_before_double_dash(std::span<const std::string> args) {
  auto end = std::ranges::find(args, std::string_view("--"));
  return args.first(static_cast<std::size_t>(end - args.begin()));
}

std::vector<std::string> with_added_flag(std::span<const std::string> args, std::string_view flag) {
  std::span<const std::string> options = words_before_double_dash(args);
  std::vector<std::string> out;
  out.reserve(args.size() + 1);
  out.insert(out.end(), options.begin(), options.end());
  out.emplace_back(flag);
  out.insert(out.end(), args.begin() + static_cast<std::ptrdiff_t>(options.size()), args.end());
  return out;
}

}  // namespace vesk
