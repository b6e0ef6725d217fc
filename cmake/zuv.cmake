# Helpers every folder's CMakeLists.txt uses, so that a folder lists only its sources and libraries.

function(zuv_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Wno-missing-field-initializers)
  if(ZUV_WARNINGS_AS_ERRORS)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
endfunction()

# zuv_library(<name> SOURCES ... [LINK ...]): one static library for one product folder; it becomes
# part of libzuv_app.so.
function(zuv_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LINK" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  target_link_libraries(${name} PUBLIC ${ARG_LINK})
  zuv_warnings(${name})
  set_property(GLOBAL APPEND PROPERTY ZUV_APP_LIBRARIES ${name})
endfunction()

# zuv_on_demand_source(<source> <macro> <library file>): <source> opens the library on its first use
# (platform/zuv_on_demand.h) instead of the folder linking it; <macro> is the name it opens, the
# library's own (its SONAME), so that only the runtime package is needed.
function(zuv_on_demand_source source macro library)
  execute_process(COMMAND readelf -d ${library} OUTPUT_VARIABLE dynamic RESULT_VARIABLE failed)
  string(REGEX MATCH "Library soname: \\[([^]]+)\\]" found "${dynamic}")
  if(failed OR NOT found)
    message(FATAL_ERROR "No SONAME in ${library}")
  endif()
  set_property(SOURCE ${source} APPEND PROPERTY COMPILE_DEFINITIONS ${macro}="${CMAKE_MATCH_1}")
endfunction()

# A library linked with this feature is needed by the program even where none of its symbols is
# named there (the own modules below, found through zuvOwnModule once loaded).
set(CMAKE_LINK_LIBRARY_USING_ZUV_LOADED "LINKER:--push-state,--no-as-needed" "<LINK_ITEM>" "LINKER:--pop-state")
set(CMAKE_LINK_LIBRARY_USING_ZUV_LOADED_SUPPORTED TRUE)

# zuv_module(<name> USED_BY <library> OPENED_BY <source> SOURCES ... [LINK ...] [ELSEWHERE_LINK ...]): the code of <library>
# that alone needs a heavy library, built as a module of its own (lib<name>.so beside libzuv_app.so)
# so that zuv_web maps that library on its first use, not at every start. <source> opens it
# (zuvOwnModule in platform/zuv_on_demand.h, with ZUV_MODULE_FILE its file name). The module takes
# only headers of the product's libraries, never their code or state (--no-undefined holds it to
# that), and exports only what it marks. Every other program that links <library> (its tests,
# zuv_server, the benchmarks) links the module itself, and ELSEWHERE_LINK (the heavy library, for
# the tests that use it themselves); a program with the property ZUV_OPENS_MODULES links neither.
function(zuv_module name)
  cmake_parse_arguments(ARG "" "USED_BY;OPENED_BY" "SOURCES;LINK;ELSEWHERE_LINK" ${ARGN})
  add_library(${name} SHARED ${ARG_SOURCES})
  set_target_properties(${name} PROPERTIES LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}
                                           CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)
  target_link_libraries(${name} PRIVATE ${ARG_LINK})
  target_link_options(${name} PRIVATE -Wl,--as-needed -Wl,--exclude-libs,ALL)
  # Under a sanitizer the module's instrumentation calls the runtime (__asan_*, __sancov_*), which
  # only the program links; the other presets keep the module to what it links itself.
  if(NOT ZUV_SANITIZED)
    target_link_options(${name} PRIVATE -Wl,--no-undefined)
  endif()
  zuv_warnings(${name})
  set_property(SOURCE ${ARG_OPENED_BY} APPEND PROPERTY COMPILE_DEFINITIONS ZUV_MODULE_FILE="$<TARGET_FILE_NAME:${name}>")
  set(elsewhere "$<NOT:$<BOOL:$<TARGET_PROPERTY:ZUV_OPENS_MODULES>>>")
  target_link_libraries(${ARG_USED_BY} INTERFACE "$<${elsewhere}:$<LINK_LIBRARY:ZUV_LOADED,${name}>>")
  foreach(library IN LISTS ARG_ELSEWHERE_LINK)
    target_link_libraries(${ARG_USED_BY} INTERFACE "$<${elsewhere}:${library}>")
  endforeach()
  set_property(GLOBAL APPEND PROPERTY ZUV_APP_MODULES ${name})
endfunction()

# zuv_tests(<name> SOURCES ... [LINK ...]): one test program of a folder, registered with CTest.
# The shared main creates a QApplication on the offscreen platform.
function(zuv_tests name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LINK" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LINK} zuv_test_main)
  zuv_warnings(${name})
  gtest_discover_tests(${name}
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 60
    # A test counts as skipped by the exit code of testing/zuv_test_main.cpp alone, not by gtest's
    # "[  SKIPPED ]" line, which a failed suite set-up prints as well.
    PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen;ZUV_BUILD_DIR=${CMAKE_BINARY_DIR};ZUV_SOURCE_DIR=${CMAKE_SOURCE_DIR}"
               SKIP_RETURN_CODE 77
               SKIP_REGULAR_EXPRESSION "^zuv-never-skipped-by-output$")
endfunction()

# zuv_benchmark(<name> SOURCES ... [LINK ...] [OWN_MAIN]): a Google Benchmark program under bench/,
# started by the shared main (bench/zuv_bench_main.cpp) unless it brings its own.
function(zuv_benchmark name)
  cmake_parse_arguments(ARG "OWN_MAIN" "" "SOURCES;LINK" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LINK} benchmark::benchmark)
  if(NOT ARG_OWN_MAIN)
    target_link_libraries(${name} PRIVATE zuv_bench_main)
  endif()
  zuv_warnings(${name})
  set_property(GLOBAL APPEND PROPERTY ZUV_BENCHMARKS ${name})
endfunction()

# zuv_fuzzer(<name> SOURCES ... [LINK ...]): a libFuzzer harness beside the reader it feeds. Only the
# fuzz preset (ZUV_FUZZ, clang with its fuzzer runtime) declares it, so neither the dev build nor
# ./test ever builds one; scripts/fuzz.sh builds and runs them on demand.
function(zuv_fuzzer name)
  if(NOT ZUV_FUZZ)
    return()
  endif()
  cmake_parse_arguments(ARG "" "" "SOURCES;LINK" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LINK})
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  zuv_warnings(${name})
  set_property(GLOBAL APPEND PROPERTY ZUV_FUZZERS ${name})
endfunction()

# zuv_link_allocator_everywhere(<dir>): links mimalloc into every executable declared in <dir> and
# below but the baselines of the benchmarks (property ZUV_BASELINE: a program written as anyone
# outside would write it, with Qt's own libraries alone). The long runs (a firm-year's VAT calculation, lists of 50,000 rows, the code lists in RAM)
# make and drop millions of small values; mimalloc serves them 15-60 % faster than the C library and
# keeps them closer together. It must be a direct dependency of the program itself, ahead of the C
# library, for its malloc to serve every library of the process (Qt's too).
function(zuv_link_allocator_everywhere dir)
  if(NOT ZUV_MIMALLOC)
    return()
  endif()
  if(NOT TARGET zuv_allocator_arena)
    add_library(zuv_allocator_arena OBJECT ${CMAKE_SOURCE_DIR}/cmake/zuv_allocator_arena.cpp)
    target_link_libraries(zuv_allocator_arena PRIVATE mimalloc)
    zuv_warnings(zuv_allocator_arena)
  endif()
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  foreach(target IN LISTS targets)
    get_target_property(type ${target} TYPE)
    get_target_property(baseline ${target} ZUV_BASELINE)
    if(type STREQUAL "EXECUTABLE" AND NOT baseline)
      # Needed even where the program itself names none of its functions (--as-needed would drop it).
      target_link_libraries(${target} PRIVATE -Wl,--push-state,--no-as-needed $<TARGET_FILE:mimalloc> -Wl,--pop-state)
      target_sources(${target} PRIVATE $<TARGET_OBJECTS:zuv_allocator_arena>)
    endif()
  endforeach()
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(sub IN LISTS subdirs)
    zuv_link_allocator_everywhere(${sub})
  endforeach()
endfunction()
