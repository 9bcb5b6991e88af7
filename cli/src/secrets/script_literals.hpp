#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace vesk {

// Secrets written into the small scripts a command line hands a program, where no option names
// them: the value a sed or perl substitution writes after a secret's name
// ("s/^DB_PASSWORD=.*/DB_PASSWORD=X/"), the argument that fills a secret's place in a printf
// format ("printf 'DB_PASSWORD=%s\n' X"), and what an expect script sends to a prompt that asks
// for a password. The patterns and back-references around them are kept.

// The word with the values masked that its substitutions ("s/…/…/", any delimiter) give a
// secret-named setting, in what they look for and in what they write; none when it has none.
std::optional<std::string> masked_substitution(std::string_view word);

// Whether the word after `before` is an argument of printf that its format puts where a secret
// goes ("NAME=%s" with NAME naming a secret; the format is used again for more arguments).
bool printf_secret_argument(std::span<const std::string_view> before);

// The text with each expect "send" that answers a password's prompt masked: `send "X\r"` after
// `expect "*assword:"` becomes `send "***\r"`.
std::string mask_expect_answers(std::string_view text);

}  // namespace vesk
