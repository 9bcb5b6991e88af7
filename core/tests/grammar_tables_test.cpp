// The extents of every grammar's parse tables agree with what the runtime says of the grammar
// (its states, its symbols and aliases) and hold every state's entry: mapping them ahead maps what a parse
// reads, and reads nothing past them.
#include <gtest/gtest.h>

#include <cstdint>

#include "transform/grammar_tables.h"
#include "transform/language.hpp"
#include "transform/parser.hpp"

namespace vesk {
namespace {

TEST(GrammarTables, SpansHoldEveryStateOfEveryGrammar) {
  for (Language language : kAllLanguages) {
    for (Dialect dialect : {Dialect::Plain, Dialect::Jsx}) {
      const TSLanguage* grammar = grammar_for(language, dialect);
      if (grammar == nullptr) continue;
      SCOPED_TRACE(language_debug_name(language));
      VeskTableSpan spans[VESK_PARSE_TABLE_SPANS];
      const std::size_t count = vesk_parse_table_spans(grammar, spans);
      ASSERT_EQ(count, 3u);  // every grammar vesk has holds large and small states
      // The dense table has a row of every symbol for each of the large states, which come
      // first; the rest are small.
      const std::size_t small_states = spans[1].bytes / sizeof(std::uint32_t);
      ASSERT_LT(small_states, ts_language_state_count(grammar));
      const std::size_t large_states = ts_language_state_count(grammar) - small_states;
      EXPECT_EQ(spans[0].bytes % (large_states * sizeof(std::uint16_t)), 0u);
      EXPECT_LE(spans[0].bytes / (large_states * sizeof(std::uint16_t)), ts_language_symbol_count(grammar));
      const auto* map = static_cast<const std::uint32_t*>(spans[1].start);
      const auto* table = static_cast<const std::uint16_t*>(spans[2].start);
      const std::size_t table_entries = spans[2].bytes / sizeof(std::uint16_t);
      for (std::size_t state = 0; state < small_states; ++state) {
        std::size_t at = map[state];
        ASSERT_LT(at, table_entries) << state;
        const std::uint16_t groups = table[at++];
        for (std::uint16_t group = 0; group < groups; ++group) {
          ASSERT_LE(at + 2, table_entries) << state;
          at += 2 + table[at + 1];  // the value, the count of symbols and the symbols
        }
        ASSERT_LE(at, table_entries) << state;
      }
    }
  }
}

}  // namespace
}  // namespace vesk
