#pragma once

#include <string>
#include <string_view>

namespace vesk {

// The command text with credentials replaced by "***": URL user-info, "-u user:pass",
// secret-carrying long options ("--password=…", "--token …"), credential headers
// ("Authorization: Bearer …") and assignments to *_TOKEN, *_KEY, *_SECRET, *_PASSWORD names.
std::string mask_secrets(std::string_view command);

}  // namespace vesk
