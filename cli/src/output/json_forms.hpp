#pragma once

#include <string>
#include <string_view>

#include "output/lint_result.hpp"
#include "output/parse_result.hpp"
#include "output/records.hpp"
#include "util/error.hpp"

namespace vesk {

// Compact JSON without a trailing line feed. A full result is one object in the record's
// declared key order; a degraded one is {"result":…,"tier":"degraded","warnings":[…]} and a
// passthrough one {"raw":…,"tier":"passthrough"}, every object of those two with sorted keys.
Result<std::string> file_list_result_json(const ParseResult<FileListResult>& result);
Result<std::string> lint_result_json(const ParseResult<LintResult>& result);
Result<std::string> infra_result_json(const ParseResult<InfraResult>& result);

// Appends the text as a JSON string literal: quotation mark, reverse solidus and control
// characters escaped, everything else (non-ASCII included) as it is.
void append_json_string(std::string& out, std::string_view text);

}  // namespace vesk
