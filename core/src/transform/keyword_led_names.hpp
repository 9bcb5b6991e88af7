#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "transform/language.hpp"

namespace vesk {

// At a line break the Kotlin, JavaScript and TypeScript grammars' scanners read the letters
// the next line starts with and, when they spell a word that goes on the expression before
// (Kotlin's "in", "as", "by", "else", "where", "get", "set", "constructor", "instanceof";
// JavaScript's "in" and "instanceof"), end no statement there, even when the letters only
// start a longer name: "in1.close()" or "as_list.size" then joins the line before, and the
// error recovery can take the rest of the file into one error. In the text the parser reads,
// such a name's first letter is an "x", which the scanners never read on. Names and offsets
// are the source's elsewhere; nothing when there is no such line or for another language.
std::optional<std::string> rename_names_led_by_keywords(std::string_view text, Language language);

}  // namespace vesk
