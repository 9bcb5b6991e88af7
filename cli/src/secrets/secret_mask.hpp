#pragma once

#include <span>
#include <string>
#include <string_view>

namespace vesk {

// The one masker of what vesk records, logs, prints or writes: the text with credentials
// replaced by "***". Each shell word is masked whole (a quoted value with spaces goes whole),
// in the light of the words before it (the password options of common programs), then the
// text patterns run over it all (URL user-info and signed-URL parameters, webhook and bot
// URLs, credential headers, secret-named options, assignments, properties, JSON members and
// config lines, PEM private-key blocks, token shapes of the major issuers, and values of a key's
// shape standing alone or after a word that names a secret). Only a value is masked, never the
// words around it: references to a secret in any shell's form, placeholders, booleans, types,
// expressions of code, prose, files' names, a URL's host and path and public material stay as
// written. Used on command lines and on tool output alike, one text at a time.
std::string mask_secrets(std::string_view text);

// A command line as the program received its words, masked word by word before they are
// joined, each word then quoted as a shell would need it: "vesk curl -u 'admin:***'" keeps
// its shape and a value with spaces is masked whole.
std::string mask_command_line(std::span<const std::string> words);

}  // namespace vesk
