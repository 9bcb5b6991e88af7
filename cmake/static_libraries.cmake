# Agents start vesk before and around every command, so its start-up is paid thousands of
# times a day. Linked as a static PIE it needs no dynamic loader, no shared-library search
# and almost no relocations, and keeps address randomisation.
#
# Included before the packages are found: every library vesk links then comes from its static
# archive where one exists, under the same target names the dynamic build uses, so that any
# program of the project links the same way. Debian ships archives of re2, sqlite3, libcrypto,
# utf8proc, zstd, zlib and yaml-cpp; fmt's compiled part is built here, toml++ is header-only.

# find_library (FindOpenSSL, FindSQLite3, pkg_check_modules) picks archives only.
set(CMAKE_FIND_LIBRARY_SUFFIXES ".a")
set(OPENSSL_USE_STATIC_LIBS TRUE)
# A build directory first configured for dynamic linking remembers shared libraries.
get_cmake_property(_vesk_cached CACHE_VARIABLES)
foreach(_var ${_vesk_cached})
  if(_var MATCHES "^(OPENSSL_.*LIBRARY|SQLite3_LIBRARY|pkgcfg_lib_.*)$" AND
     "${${_var}}" MATCHES "\\.so(\\.[0-9]+)*$")
    unset(${_var} CACHE)
  endif()
endforeach()

# fmt ships no archive: its compiled part is built here once, under the name the project
# links (the header-only form would compile it again in every file).
find_path(VESK_FMT_INCLUDE_DIR fmt/format-inl.h REQUIRED)
add_library(vesk_fmt STATIC "${PROJECT_SOURCE_DIR}/cli/static/fmt_compiled.cpp")
target_include_directories(vesk_fmt SYSTEM PUBLIC "${VESK_FMT_INCLUDE_DIR}")
add_library(fmt::fmt ALIAS vesk_fmt)
add_library(fmt::fmt-header-only ALIAS vesk_fmt)
set(fmt_FOUND TRUE)

# toml++ is header-only unless told otherwise; its package config skips a defined target.
find_path(VESK_TOML_INCLUDE_DIR toml++/toml.h REQUIRED)
add_library(tomlplusplus::tomlplusplus INTERFACE IMPORTED)
set_target_properties(tomlplusplus::tomlplusplus PROPERTIES
  INTERFACE_INCLUDE_DIRECTORIES "${VESK_TOML_INCLUDE_DIR}")

# Package configs name a shared library; its archive, where the distribution ships one, lies
# beside it. A library without one stays shared, and then vesk can only be a dynamic PIE.
function(vesk_use_static_archive target)
  get_target_property(_configs ${target} IMPORTED_CONFIGURATIONS)
  foreach(_config ${_configs})
    get_target_property(_location ${target} IMPORTED_LOCATION_${_config})
    string(REGEX REPLACE "\\.so(\\.[0-9]+)*$" ".a" _archive "${_location}")
    if(EXISTS "${_archive}")
      set_target_properties(${target} PROPERTIES IMPORTED_LOCATION_${_config} "${_archive}")
    else()
      set_property(GLOBAL APPEND PROPERTY VESK_SHARED_ONLY_LIBRARIES ${target})
    endif()
  endforeach()
endfunction()

# Links vesk for the fastest start: a static PIE, whose shared objects are never loaded
# (cli/static/no_dlopen.cpp), whose standard streams are never built
# (cli/static/no_stream_init.cpp) and whose relocated pages and start-up code are mapped in
# one call each (cli/static/populate_relocated_pages.cpp), when every library has an archive;
# otherwise a dynamic PIE that loads only the libraries without one. Packed relative
# relocations shrink the table the start-up walks from about 350 KiB to 3 KiB.
include(CheckLinkerFlag)
check_linker_flag(CXX "-Wl,-z,pack-relative-relocs" VESK_LINKER_PACKS_RELOCS)
function(vesk_link_for_fast_start target)
  if(VESK_LINKER_PACKS_RELOCS)
    target_link_options(${target} PRIVATE -Wl,-z,pack-relative-relocs)
  endif()
  get_property(_shared GLOBAL PROPERTY VESK_SHARED_ONLY_LIBRARIES)
  if(_shared)
    list(REMOVE_DUPLICATES _shared)
    message(STATUS "vesk is a dynamic PIE: no static archive of ${_shared}")
    target_link_options(${target} PRIVATE -Wl,--as-needed)
    return()
  endif()
  target_sources(${target} PRIVATE "${PROJECT_SOURCE_DIR}/cli/static/no_dlopen.cpp"
                                   "${PROJECT_SOURCE_DIR}/cli/static/no_stream_init.cpp")
  target_link_options(${target} PRIVATE -static-pie -Wl,--wrap=dlopen
                      -Wl,--wrap=_ZNSt8ios_base4InitC1Ev -Wl,--wrap=_ZNSt8ios_base4InitD1Ev)
  # The pages the start-up relocation writes, copied in one call rather than one fault each;
  # the code start-up runs, gathered at the head of the code, the string and constant literals
  # and small tables, gathered too, and the zeroed data but for a few large objects placed
  # last, mapped in one call each too. Placing takes one section per function or object:
  # libstdc++ and the C library come that way, the libraries built here are compiled so.
  if(CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|AMD64)$")
    target_sources(${target} PRIVATE "${PROJECT_SOURCE_DIR}/cli/static/populate_relocated_pages.cpp")
    foreach(_compiled ${target} vesk_cli vesk_core vesk_fmt tree_sitter_runtime)
      target_compile_options(${_compiled} PRIVATE -ffunction-sections -fdata-sections)
    endforeach()
    # The grammars' name tables, patched when a grammar is first used rather than at start:
    # each grammar's function is wrapped, and its tables get sections the linker script places.
    target_sources(${target} PRIVATE "${PROJECT_SOURCE_DIR}/cli/static/grammar_names.cpp")
    set(_wrapped "")
    foreach(_grammar ${VESK_GRAMMAR_TARGETS})
      target_compile_options(${_grammar} PRIVATE -fdata-sections)
      target_link_options(${target} PRIVATE "-Wl,--wrap=${_grammar}")
      string(APPEND _wrapped "VESK_WRAP_GRAMMAR(${_grammar})\n")
    endforeach()
    file(CONFIGURE OUTPUT "${CMAKE_BINARY_DIR}/generated/wrapped_grammars.inc" CONTENT "${_wrapped}")
    target_include_directories(${target} PRIVATE "${CMAKE_BINARY_DIR}/generated")
    set(_order "${PROJECT_SOURCE_DIR}/cli/static/startup_layout.ld")
    target_link_options(${target} PRIVATE -Wl,-e,vesk_start "-Wl,-T,${_order}")
    set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS "${_order}")
  endif()
endfunction()
