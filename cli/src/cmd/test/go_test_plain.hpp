#pragma once

#include <string>
#include <string_view>

namespace vesk {

// What `go test` without -json would have printed, rebuilt from the event stream of a run
// with -json: the package lines, the output of failing tests only (headers first), lines go
// writes outside the stream, and the closing "FAIL" when something failed. Standard error
// follows as written.
std::string go_test_plain_text(std::string_view stdout_text, std::string_view stderr_text);

}  // namespace vesk
