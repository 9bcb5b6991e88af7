#pragma once
// One answer typed at a prompt, read from standard input through stdio: the static vesk
// never constructs the iostream objects (see cli/static/no_stream_init.cpp).
#include <optional>
#include <string>

#include "util/error.hpp"

namespace vesk {

// The next line without its line feed; std::nullopt when input ends before any byte. Bytes
// past the first 4 KiB of a line are read and dropped, so a pasted flood stays bounded.
Result<std::optional<std::string>> read_answer_line();

}  // namespace vesk
