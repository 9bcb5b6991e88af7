# simdjson reads the agents' transcripts. Debian ships it as a shared library only, which
# would keep vesk from linking as a static PIE; its amalgamated sources come pinned from the
# npm tree instead (package-lock.json) and compile into a static library of their own.
set(_simdjson_root "${VESK_NODE_MODULES}/@nozbe/simdjson/src")
if(NOT EXISTS "${_simdjson_root}/simdjson.cpp")
  message(FATAL_ERROR "simdjson sources not found under ${VESK_NODE_MODULES}; run scripts/install-deps")
endif()

add_library(vesk_simdjson STATIC "${_simdjson_root}/simdjson.cpp")
target_include_directories(vesk_simdjson SYSTEM PUBLIC "${_simdjson_root}")
# The definition changes its classes' layout, so every user sees the same one.
target_compile_definitions(vesk_simdjson PUBLIC SIMDJSON_THREADS_ENABLED=1)
target_compile_options(vesk_simdjson PRIVATE -w)
set_target_properties(vesk_simdjson PROPERTIES POSITION_INDEPENDENT_CODE ON)
add_library(simdjson::simdjson ALIAS vesk_simdjson)
