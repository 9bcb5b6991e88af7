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

# tree-sitter-swift 0.7.1 allocates its scanner state with calloc(0, ...) and then writes
# four bytes into it (a heap overflow on every parse). Build a copy with the size fixed;
# fail loudly if a new version changes the line, so the patch is revisited.
set(_swift_src "${VESK_NODE_MODULES}/tree-sitter-swift/src")
set(_swift_scanner "${CMAKE_BINARY_DIR}/grammar-patches/swift/scanner.c")
file(READ "${_swift_src}/scanner.c" _scanner_text)
string(FIND "${_scanner_text}" "calloc(0, sizeof(struct ScannerState))" _bad_alloc)
if(_bad_alloc EQUAL -1)
  message(FATAL_ERROR "tree-sitter-swift scanner changed: review cmake/grammars.cmake's patch")
endif()
string(REPLACE "calloc(0, sizeof(struct ScannerState))" "calloc(1, sizeof(struct ScannerState))"
       _scanner_text "${_scanner_text}")
file(WRITE "${_swift_scanner}.tmp" "${_scanner_text}")
configure_file("${_swift_scanner}.tmp" "${_swift_scanner}" COPYONLY)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${_swift_src}/scanner.c")

set(VESK_GRAMMAR_TARGETS)
list(LENGTH VESK_GRAMMARS _n)
math(EXPR _last "${_n} - 1")
foreach(_i RANGE 0 ${_last} 2)
  math(EXPR _j "${_i} + 1")
  list(GET VESK_GRAMMARS ${_i} _name)
  list(GET VESK_GRAMMARS ${_j} _dir)
  set(_src "${VESK_NODE_MODULES}/${_dir}")
  set(_files "${_src}/parser.c")
  if(_name STREQUAL "swift")
    list(APPEND _files "${_swift_scanner}")
  elseif(EXISTS "${_src}/scanner.c")
    list(APPEND _files "${_src}/scanner.c")
  endif()
  add_library(tree_sitter_${_name} STATIC ${_files})
  target_include_directories(tree_sitter_${_name} PRIVATE "${_src}")
  target_compile_options(tree_sitter_${_name} PRIVATE -w)
  set_target_properties(tree_sitter_${_name} PROPERTIES C_STANDARD 11 POSITION_INDEPENDENT_CODE ON)
  list(APPEND VESK_GRAMMAR_TARGETS tree_sitter_${_name})
endforeach()
