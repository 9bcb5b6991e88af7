#include "cmd/dispatch/dispatcher.hpp"
#include "util/display_name.hpp"

namespace vesk {

// A word is shown as typed, its letters kept; only what a terminal would act on is escaped.
std::string sanitize_for_display(std::string_view text) {
  constexpr std::size_t MAX_DISPLAY_CHARS = 64;
  return display_name_shortened(text, MAX_DISPLAY_CHARS);
}

}  // namespace vesk
