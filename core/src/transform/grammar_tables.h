#pragma once

// Where a grammar's parse tables lie: the large states' dense table and the small states'
// packed one with its map, which a parse reads all over. Read from the runtime's own
// definition of a language, so the extents follow its layout.

#include <stddef.h>

#include <tree_sitter/api.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct {
  const void* start;
  size_t bytes;
} VeskTableSpan;

enum { VESK_PARSE_TABLE_SPANS = 3 };

// Fills `spans` with the tables `language` has (at most VESK_PARSE_TABLE_SPANS) and returns
// how many.
size_t vesk_parse_table_spans(const TSLanguage* language, VeskTableSpan spans[VESK_PARSE_TABLE_SPANS]);

#ifdef __cplusplus
}
#endif
