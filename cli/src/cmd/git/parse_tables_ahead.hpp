#pragma once

// The parse tables of the grammars a diff's files are about to be parsed with, mapped in one
// call a grammar before the parses start. A parse reads its grammar's tables all over: on a
// virtual machine each first touch of 64 KiB of them is a fault of tens of microseconds, and a
// parse of one function of a C++ file took about forty; the one call maps a table's pages for
// a fraction of that.

#include <span>

#include "cmd/git/unified_diff.hpp"

namespace vesk {

// Best effort, as `map_read_only_ahead`: the files' grammars by their paths, each once.
void map_parse_tables_ahead(std::span<const FileDiff> files);

}  // namespace vesk
