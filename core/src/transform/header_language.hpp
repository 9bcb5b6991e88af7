#pragma once

#include <optional>
#include <string_view>

#include "transform/language.hpp"

namespace vesk {

// Whether code outside comments, string literals and preprocessor lines uses a construct
// only C++ has: "::" (outside a [[...]] attribute), "template <", "namespace" before a name
// or "{", "class" before a name, or an access specifier before ":".
bool has_cpp_construct(std::string_view source);

// Whether the path's language is told by the file's text: a ".h" header is C or C++.
bool language_told_by_text(std::string_view path);

// The language of a file: its extension's, except that a ".h" header with a C++ construct
// is C++. A language the user names wins over both.
std::optional<Language> language_of_file(std::string_view path, std::string_view source);

}  // namespace vesk
