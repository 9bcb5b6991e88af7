#pragma once

#include <string>
#include <string_view>

namespace vesk {

// What cargo would have printed without the "--message-format=json" that vesk added: each
// compiler message's rendered text (once), cargo's other messages left out, lines that are
// not messages (a test binary's) as they are.
std::string cargo_messages_as_text(std::string_view stdout_text);

// True when cargo's text holds one of its error lines ("error[E0308]: ...", "error: could not
// compile ..."): a piped report, which has no status, failed then.
bool cargo_text_reports_error(std::string_view text);

// cargo's standard error without the "--message-format <FMT>" that vesk added in the usage line
// of an argument error ("Usage: cargo test --message-format <FMT> [TESTNAME]"): the user is
// shown the usage of the command they typed, never an option they did not give.
std::string without_added_message_format(std::string_view stderr_text);

// The same followed by cargo's standard error (its status lines) as written, without the
// added "--message-format" in a usage line.
std::string cargo_plain_text(std::string_view stdout_text, std::string_view stderr_text);

}  // namespace vesk
