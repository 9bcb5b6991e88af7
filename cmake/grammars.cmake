# The tree-sitter runtime and the fifteen grammars come from the npm tree
# (package-lock.json pins them); each compiles as C into its own static library.
set(_ts_root "${VESK_NODE_MODULES}/tree-sitter/vendor/tree-sitter/lib")
if(NOT EXISTS "${_ts_root}/src/lib.c")
  message(FATAL_ERROR "tree-sitter sources not found under ${VESK_NODE_MODULES}; run scripts/install-deps")
endif()

# name -> grammar source folder (relative to node_modules)
set(VESK_GRAMMARS
  typescript  "tree-sitter-typescript/typescript/src"
  tsx         "tree-sitter-typescript/tsx/src"
  javascript  "tree-sitter-javascript/src"
  python      "tree-sitter-python/src"
  rust        "tree-sitter-rust/src"
  go          "tree-sitter-go/src"
  java        "tree-sitter-java/src"
  c           "tree-sitter-c/src"
  cpp         "tree-sitter-cpp/src"
  c_sharp     "tree-sitter-c-sharp/src"
  ruby        "tree-sitter-ruby/src"
  sql         "@derekstride/tree-sitter-sql/src"
  kotlin      "@tree-sitter-grammars/tree-sitter-kotlin/src"
  swift       "tree-sitter-swift/src"
  markdown    "@tree-sitter-grammars/tree-sitter-markdown/tree-sitter-markdown/src"
)

# Three pinned external scanners have faults; each is compiled from a copy with one-line
# mends, and configuring fails if the text to mend is no longer there.
# - Markdown copies its whole stack of open blocks into the runtime's 1024-byte state
#   buffer: about 255 nested block quotes or list items write past it (an assertion
#   failure, or memory corruption without assertions). The copy keeps only the blocks
#   that fit, so hostile nesting parses oddly but safely.
# - Swift allocates its 4-byte state with calloc(0, ...) and then uses it, and tests bits of
#   a 64-bit mask with an int shift (undefined past bit 31: a suppressing symbol is missed).
# - SQL's deserialize drops the tag it holds without freeing it: every parse cancelled while
#   a tag is open (vesk cancels parses past their budget) leaks it.
function(vesk_mended_source name source anchor replacement out_var)
  file(READ "${source}" _text)
  string(FIND "${_text}" "${anchor}" _at)
  if(_at EQUAL -1)
    message(FATAL_ERROR "The ${name} source ${source} changed; review its mend in cmake/grammars.cmake")
  endif()
  string(REPLACE "${anchor}" "${replacement}" _text "${_text}")
  if(DEFINED VESK_SCANNER_ANCHOR2_${name})
    string(FIND "${_text}" "${VESK_SCANNER_ANCHOR2_${name}}" _at2)
    if(_at2 EQUAL -1)
      message(FATAL_ERROR "The ${name} source ${source} changed; review its mend in cmake/grammars.cmake")
    endif()
    string(REPLACE "${VESK_SCANNER_ANCHOR2_${name}}" "${VESK_SCANNER_MEND2_${name}}" _text "${_text}")
  endif()
  get_filename_component(_file "${source}" NAME)
  set(_out "${CMAKE_BINARY_DIR}/grammars/${name}/${_file}")
  file(WRITE "${_out}.new" "${_text}")
  file(COPY_FILE "${_out}.new" "${_out}" ONLY_IF_DIFFERENT)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${source}")
  set(${out_var} "${_out}" PARENT_SCOPE)
endfunction()

# (Kept apart rather than as lists: C text holds semicolons.)
set(VESK_SCANNER_ANCHOR_markdown "    size_t blocks_count = s->open_blocks.size;\n")
set(VESK_SCANNER_MEND_markdown
  "${VESK_SCANNER_ANCHOR_markdown}    if (blocks_count > (TREE_SITTER_SERIALIZATION_BUFFER_SIZE - size) / sizeof(Block))\n        blocks_count = (TREE_SITTER_SERIALIZATION_BUFFER_SIZE - size) / sizeof(Block);\n")
set(VESK_SCANNER_ANCHOR_sql "  state->start_tag = NULL;\n  // A length of 1 can't exists.")
set(VESK_SCANNER_MEND_sql "  free(state->start_tag);\n  state->start_tag = NULL;\n  // A length of 1 can't exists.")
set(VESK_SCANNER_ANCHOR_swift "calloc(0, sizeof(struct ScannerState))")
set(VESK_SCANNER_MEND_swift "calloc(1, sizeof(struct ScannerState))")
set(VESK_SCANNER_ANCHOR2_swift "suppressing_symbols & 1 << suppressor")
set(VESK_SCANNER_MEND2_swift "suppressing_symbols & 1ULL << suppressor")

# The runtime's lexer looks for the included range that holds a position from the first range
# on, at every token: a parse of thousands of ranges (a large C file without its function
# bodies) spent most of its time there. The ranges are in order, so the copy searches them
# by halves; the range found is the same.
set(VESK_LEXER_ANCHOR "  bool found_included_range = false;\n  for (unsigned i = 0; i < self->included_range_count; i++) {\n")
set(VESK_LEXER_MEND "  bool found_included_range = false;\n  unsigned first_range = 0;\n  for (unsigned past = self->included_range_count; first_range < past;) {\n    unsigned middle = first_range + (past - first_range) / 2;\n    if (self->included_ranges[middle].end_byte > self->current_position.bytes) past = middle;\n    else first_range = middle + 1;\n  }\n  for (unsigned i = first_range; i < self->included_range_count; i++) {\n")
vesk_mended_source(runtime "${_ts_root}/src/lexer.c" "${VESK_LEXER_ANCHOR}"
                   "${VESK_LEXER_MEND}" _mended_lexer)
# lib.c includes its sources by "./" paths: a copy beside the mended lexer takes that one and
# finds the others in the runtime's folder.
get_filename_component(_mended_folder "${_mended_lexer}" DIRECTORY)
configure_file("${_ts_root}/src/lib.c" "${_mended_folder}/lib.c" COPYONLY)
add_library(tree_sitter_runtime STATIC "${_mended_folder}/lib.c")
target_include_directories(tree_sitter_runtime SYSTEM PUBLIC "${_ts_root}/include")
target_include_directories(tree_sitter_runtime PRIVATE "${_ts_root}/src")
target_compile_options(tree_sitter_runtime PRIVATE -w)
target_compile_definitions(tree_sitter_runtime PRIVATE _POSIX_C_SOURCE=200112L _DEFAULT_SOURCE)
set_target_properties(tree_sitter_runtime PROPERTIES C_STANDARD 11 POSITION_INDEPENDENT_CODE ON)

set(VESK_GRAMMAR_TARGETS)
list(LENGTH VESK_GRAMMARS _n)
math(EXPR _last "${_n} - 1")
foreach(_i RANGE 0 ${_last} 2)
  math(EXPR _j "${_i} + 1")
  list(GET VESK_GRAMMARS ${_i} _name)
  list(GET VESK_GRAMMARS ${_j} _dir)
  set(_src "${VESK_NODE_MODULES}/${_dir}")
  set(_files "${_src}/parser.c")
  if(DEFINED VESK_SCANNER_MEND_${_name})
    vesk_mended_source(${_name} "${_src}/scanner.c" "${VESK_SCANNER_ANCHOR_${_name}}"
                        "${VESK_SCANNER_MEND_${_name}}" _scanner)
    list(APPEND _files "${_scanner}")
  elseif(EXISTS "${_src}/scanner.c")
    list(APPEND _files "${_src}/scanner.c")
  endif()
  add_library(tree_sitter_${_name} STATIC ${_files})
  target_include_directories(tree_sitter_${_name} PRIVATE "${_src}")
  target_compile_options(tree_sitter_${_name} PRIVATE -w)
  set_target_properties(tree_sitter_${_name} PROPERTIES C_STANDARD 11 POSITION_INDEPENDENT_CODE ON)
  # The generated parse tables are plain data and dominate build time; sanitizer and fuzzer
  # builds instrument the runtime and the hand-written scanners, not the tables.
  set_source_files_properties("${_src}/parser.c" PROPERTIES COMPILE_OPTIONS "-fno-sanitize=all")
  # Older generators leave the lexers' character-set tables writable, so every start copied
  # their pages; typedef'd const (a macro never expands itself), they only ever are read.
  set_property(SOURCE "${_src}/parser.c" APPEND PROPERTY COMPILE_DEFINITIONS
               "TSCharacterRange=const TSCharacterRange")
  list(APPEND VESK_GRAMMAR_TARGETS tree_sitter_${_name})
endforeach()
