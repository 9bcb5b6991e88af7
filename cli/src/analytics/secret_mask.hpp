#pragma once

#include <string>
#include <string_view>

namespace vesk {

// The command text with credentials replaced by "***": URL user-info, "-u user:pass",
// secret-carrying long options ("--password=…", "--token …"), credential headers
// ("Authorization: Bearer …"), assignments to *_TOKEN, *_KEY, *_SECRET, *_PASSWORD names, and
// tokens of well-known shapes wherever they stand ("ghp_…", "github_pat_…", "glpat-…", "xoxb-…",
// "sk-…", "AKIA…"). Also applied to tool output that vesk stores or writes, one text at a time.
std::string mask_secrets(std::string_view command);

}  // namespace vesk
