#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vesk {

// Each word of a command masked as a whole, in the light of the words before it in the same
// command: the value after a secret-taking option ("--password 'a b c'", "twine upload -p X",
// "zip -P X", "openssl enc -k X", "ssh-keygen -N X", "redis-cli -a X", "-storepass X",
// "gh secret set N --body X"), the password glued to its short option ("mysql -pX"), the
// secrets that programs take as positions (htpasswd's password, "cargo login X", composer's
// credential settings, fish's "set -x DB_PASSWORD X"), the value of a secret-named assignment
// or option ("DB_PASSWORD=a b c", "--token=a b") and "user:pass" after "-u" ("user,pass" for
// lftp, "user%pass" for the Samba tools). A word with spaces in it is read as a command line
// in turn, a few levels deep ("ssh h 'mysql -pX'"). A program or a word of its command mistyped by
// one slip of a key ("mysl -pX", "docker logn -p X") is read as the word meant when the value has a
// password's shape. Words are as the program receives them (unquoted).
std::vector<std::string> mask_command_word_list(std::span<const std::string> words);

// The same on shell text: each word is read as the shell would (quotes, backslashes, command
// separators) and masked whole, and the text keeps its quoting around what is left.
std::string mask_shell_words(std::string_view text);

// The word as a shell reads it back, bare when it needs no quoting, else in single quotes;
// the masks in it ("***") count as plain.
std::string quoted_masked_word(std::string_view word);

}  // namespace vesk
