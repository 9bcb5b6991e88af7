# The tree-sitter runtime and the fourteen grammars come from the npm tree
# (package-lock.json pins them); each compiles as C into its own static library.
set(_ts_root "${VESK_NODE_MODULES}/tree-sitter/vendor/tree-sitter/lib")
if(NOT EXISTS "${_ts_root}/src/lib.c")
  message(FATAL_ERROR "tree-sitter sources not found under ${VESK_NODE_MODULES}; run scripts/install-deps")
endif()

add_library(tree_sitter_runtime STATIC "${_ts_root}/src/lib.c")
target_include_directories(tree_sitter_runtime SYSTEM PUBLIC "${_ts_root}/include")
target_include_directories(tree_sitter_runtime PRIVATE "${_ts_root}/src")
target_compile_options(tree_sitter_runtime PRIVATE -w)
target_compile_definitions(tree_sitter_runtime PRIVATE _POSIX_C_SOURCE=200112L _DEFAULT_SOURCE)
set_target_properties(tree_sitter_runtime PROPERTIES C_STANDARD 11 POSITION_INDEPENDENT_CODE ON)

# name -> grammar source folder (relative to node_modules)
set(VESK_GRAMMARS
  typescript  "tree-sitter-typescript/typescript/src"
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

# The pinned Markdown scanner copies its whole stack of open blocks into the runtime's
# 1024-byte state buffer: about 255 nested block quotes or list items write past it
# (an assertion failure, or memory corruption without assertions). The copy built here
# keeps only the blocks that fit, so hostile nesting parses oddly but safely.
function(vesk_bounded_markdown_scanner source out_var)
  file(READ "${source}" _text)
  set(_anchor "    size_t blocks_count = s->open_blocks.size;\n")
  string(FIND "${_text}" "${_anchor}" _at)
  if(_at EQUAL -1)
    message(FATAL_ERROR "Markdown scanner changed; review the serialization bound in cmake/grammars.cmake")
  endif()
  string(REPLACE "${_anchor}" "${_anchor}    if (blocks_count > (TREE_SITTER_SERIALIZATION_BUFFER_SIZE - size) / sizeof(Block))\n        blocks_count = (TREE_SITTER_SERIALIZATION_BUFFER_SIZE - size) / sizeof(Block);\n" _text "${_text}")
  set(_out "${CMAKE_BINARY_DIR}/grammars/markdown/scanner.c")
  file(WRITE "${_out}.new" "${_text}")
  file(COPY_FILE "${_out}.new" "${_out}" ONLY_IF_DIFFERENT)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${source}")
  set(${out_var} "${_out}" PARENT_SCOPE)
endfunction()

set(VESK_GRAMMAR_TARGETS)
list(LENGTH VESK_GRAMMARS _n)
math(EXPR _last "${_n} - 1")
foreach(_i RANGE 0 ${_last} 2)
  math(EXPR _j "${_i} + 1")
  list(GET VESK_GRAMMARS ${_i} _name)
  list(GET VESK_GRAMMARS ${_j} _dir)
  set(_src "${VESK_NODE_MODULES}/${_dir}")
  set(_files "${_src}/parser.c")
  if(_name STREQUAL "markdown")
    vesk_bounded_markdown_scanner("${_src}/scanner.c" _scanner)
    list(APPEND _files "${_scanner}")
  elseif(EXISTS "${_src}/scanner.c")
    list(APPEND _files "${_src}/scanner.c")
  endif()
  add_library(tree_sitter_${_name} STATIC ${_files})
  target_include_directories(tree_sitter_${_name} PRIVATE "${_src}")
  target_compile_options(tree_sitter_${_name} PRIVATE -w)
  set_target_properties(tree_sitter_${_name} PROPERTIES C_STANDARD 11 POSITION_INDEPENDENT_CODE ON)
  list(APPEND VESK_GRAMMAR_TARGETS tree_sitter_${_name})
endforeach()
