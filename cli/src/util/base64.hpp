#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vesk {

// Standard base64 (RFC 4648, "=" padding optional) to bytes; none for any other character.
std::optional<std::string> decode_base64(std::string_view text);

}  // namespace vesk
