/*
 * For each file whose new side will be read, looks up its grammar by path and maps that grammar's
 * parse tables ahead. A list of grammars already handled keeps each one to a single call. Files
 * with no known language or grammar are passed over.
 */
#include "cmd/git/parse_tables_ahead.hpp"

#include <algorithm>
#include <vector>

#include "cmd/git/file_diff_render.hpp"
#include "transform/grammar_tables.h"
#include "transform/language.hpp"
#include "transform/parser.hpp"
#include "util/pages_ahead.hpp"

namespace vesk {

void map_parse_tables_ahead(std::span<const FileDiff> files) {
  std::vector<const TSLanguage*> mapped;
  for (const FileDiff& file : files) {
    if (!reads_new_source(file, ForceRaw::No)) continue;
    auto language = language_from_path(file.path);
    const TSLanguage* grammar = language ? grammar_for(*language, dialect_from_path(file.path)) : nullptr;
    if (grammar == nullptr || std::ranges::find(mapped, grammar) != mapped.end()) continue;
    mapped.push_back(grammar);
    VeskTableSpan spans[VESK_PARSE_TABLE_SPANS];
    const std::size_t count = vesk_parse_table_spans(grammar, spans);
    for (std::size_t i = 0; i < count; ++i) map_read_only_ahead(spans[i].start, spans[i].bytes);
  }
}

}  // namespace vesk
