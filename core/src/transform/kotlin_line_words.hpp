#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vesk {

// At a line break the Kotlin grammar's scanner reads the letters the next line starts with
// and, when they spell a word that may go on the expression before ("in", "as", "by",
// "else", "where", "get", "set", "constructor", "instanceof"), ends no statement there, even
// when the letters are only the start of a longer name: "in1.close()" or "as_list.size" then
// joins the line before, and the error recovery can take the rest of the file into one error.
// In the text the parser reads, such a name's first letter is an "x", which the scanner never
// reads on. Names and offsets are the source's elsewhere; nothing when there is no such line.
std::optional<std::string> rename_names_led_by_keywords(std::string_view text);

}  // namespace vesk
