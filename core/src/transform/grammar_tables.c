#include "transform/grammar_tables.h"

#include <stdint.h>

#include "parser.h"  // the runtime's struct TSLanguage

size_t vesk_parse_table_spans(const TSLanguage* language, VeskTableSpan spans[VESK_PARSE_TABLE_SPANS]) {
  size_t filled = 0;
  const size_t large_entries = (size_t)language->large_state_count * language->symbol_count;
  if (language->parse_table != NULL && large_entries > 0) {
    spans[filled++] = (VeskTableSpan){language->parse_table, large_entries * sizeof(uint16_t)};
  }
  const size_t small_states = language->state_count - language->large_state_count;
  const uint32_t* map = language->small_parse_table_map;
  if (language->state_count <= language->large_state_count || map == NULL || language->small_parse_table == NULL) {
    return filled;
  }
  spans[filled++] = (VeskTableSpan){map, small_states * sizeof(uint32_t)};
  // The packed table ends with the entry that starts last: a count of groups, each a value,
  // a count of symbols and the symbols.
  uint32_t last = 0;
  for (size_t state = 0; state < small_states; state++) {
    if (map[state] > last) last = map[state];
  }
  const uint16_t* entry = language->small_parse_table + last;
  const uint16_t groups = *entry++;
  for (uint16_t group = 0; group < groups; group++) {
    entry++;
    const uint16_t symbols = *entry++;
    entry += symbols;
  }
  spans[filled++] = (VeskTableSpan){language->small_parse_table,
                                    (size_t)(entry - language->small_parse_table) * sizeof(uint16_t)};
  return filled;
}
