#pragma once

// Small files of git's or the user's, read with plain system calls: a stream would first build
// the locale machinery, which costs more than the read.

#include <cstddef>
#include <optional>
#include <string>

namespace vesk {

// The first line (without its line end), at most `limit` bytes of it; none when the path is
// not a regular file that can be read.
std::optional<std::string> first_line_of_file(const std::string& path, std::size_t limit = 4096);

// The whole file; none when it is not a regular file that can be read or holds more than
// `limit` bytes. `missing`, when given, tells an absent file from an unreadable one.
std::optional<std::string> whole_small_file(const std::string& path, std::size_t limit,
                                            bool* missing = nullptr);

}  // namespace vesk
