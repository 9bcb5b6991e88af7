# Unity builds: a target's sources compiled in batches, so the heavy headers every source
# includes (the standard library, fmt, nlohmann/json, GoogleTest) are read once per batch
# instead of once per source. A batch of eight costs about a quarter of its sources compiled
# one by one, which is what keeps the whole test run inside a two-core CI machine's time.
# Batches are packed by cmake/unity_groups.py so that no source of a batch can see a name another
# one defines; the packing is redone at each configure. -DVESK_UNITY_BUILD=OFF compiles every
# source on its own, so that an edit rebuilds one file.
option(VESK_UNITY_BUILD "Compile the sources of vesk and its tests in batches" ON)
if(VESK_UNITY_BUILD)
  # The packing reads the sources with Python; without it every source compiles on its own.
  find_package(Python3 COMPONENTS Interpreter)
  if(NOT Python3_Interpreter_FOUND)
    message(STATUS "No Python 3: sources compile one by one (VESK_UNITY_BUILD ignored)")
    set(VESK_UNITY_BUILD OFF)
  endif()
endif()
set(VESK_UNITY_BATCH_SIZE 8)
# Where the sources' own headers are found, to read what each batch-mate can see.
set(VESK_UNITY_INCLUDE_DIRS "${PROJECT_SOURCE_DIR}/cli/src:${PROJECT_SOURCE_DIR}/core/src:${PROJECT_SOURCE_DIR}/cli/tests")

function(vesk_unity_build target)
  if(NOT VESK_UNITY_BUILD)
    return()
  endif()
  get_target_property(sources ${target} SOURCES)
  get_target_property(source_dir ${target} SOURCE_DIR)
  set(paths "")
  foreach(source IN LISTS sources)
    get_filename_component(path "${source}" ABSOLUTE BASE_DIR "${source_dir}")
    list(APPEND paths "${path}")
  endforeach()
  execute_process(
    COMMAND "${Python3_EXECUTABLE}" "${PROJECT_SOURCE_DIR}/cmake/unity_groups.py"
            ${VESK_UNITY_BATCH_SIZE} "${VESK_UNITY_INCLUDE_DIRS}" ${paths}
    OUTPUT_VARIABLE batches RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "cmake/unity_groups.py failed for ${target}")
  endif()
  string(REPLACE "\n" ";" batches "${batches}")
  foreach(line IN LISTS batches)
    if(line MATCHES "^([0-9]+) (.+)$")
      set_source_files_properties("${CMAKE_MATCH_2}" DIRECTORY "${source_dir}"
                                  PROPERTIES UNITY_GROUP "${target}_${CMAKE_MATCH_1}")
    endif()
  endforeach()
  set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_MODE GROUP)
endfunction()
