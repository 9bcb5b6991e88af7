#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vesk {

// "template <int N, FMT_ENABLE_IF(N <= max_args)>": a macro called among a template's
// parameters takes a condition whose "<" or ">" the parser reads as the end of the list, and
// loses the declaration the template heads. In the text the parser reads, the arguments of
// every upper-case macro with an underscore called at the list's own level are spaces.
void blank_template_macro_arguments(std::string_view source, std::optional<std::string>& blanked);

}  // namespace vesk
