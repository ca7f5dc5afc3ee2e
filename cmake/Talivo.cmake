# One directory is one library. Its *.cc files build the library; beside them
#   *_test.cc   unit tests (GoogleTest), one executable per directory,
#   *_fuzz.cc   libFuzzer targets, each run briefly by CTest on its seed corpus
#               (seeds in fuzz/<target>/ beside the source),
#   *_bench.cc  Google Benchmark programs,
#   *_main.cc   programs, named after the file without _main.
# talivo_library(<name> DEPS <libs...> [LABELS <ctest labels...>])
# LABELS go on the directory's unit tests (e.g. "tsan": run under the
# ThreadSanitizer build). The executables of the tests labelled "tsan" are
# collected in the global property TALIVO_TSAN_TESTS, which the target
# tsan_tests (tests/CMakeLists.txt) builds.
function(talivo_library name)
  cmake_parse_arguments(ARG "" "" "DEPS;LABELS" ${ARGN})
  file(GLOB all CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cc)
  set(lib_src "")
  set(tests "")
  set(fuzzers "")
  set(benches "")
  set(mains "")
  foreach(f ${all})
    if(f MATCHES "_test\\.cc$")
      list(APPEND tests ${f})
    elseif(f MATCHES "_fuzz\\.cc$")
      list(APPEND fuzzers ${f})
    elseif(f MATCHES "_bench\\.cc$")
      list(APPEND benches ${f})
    elseif(f MATCHES "_main\\.cc$")
      list(APPEND mains ${f})
    else()
      list(APPEND lib_src ${f})
    endif()
  endforeach()

  add_library(${name} STATIC ${lib_src})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(${name} PUBLIC ${ARG_DEPS})

  foreach(m ${mains})
    get_filename_component(prog ${m} NAME_WE)
    string(REGEX REPLACE "_main$" "" prog ${prog})
    add_executable(${prog} ${m})
    target_link_libraries(${prog} PRIVATE ${name})
  endforeach()

  if(TALIVO_TESTS AND tests)
    add_executable(${name}_tests ${tests})
    target_link_libraries(${name}_tests PRIVATE ${name} GTest::gtest_main)
    target_compile_definitions(${name}_tests PRIVATE
      TALIVO_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
      TALIVO_BINARY_DIR="${PROJECT_BINARY_DIR}")
    set(props "")
    if(ARG_LABELS)
      set(props PROPERTIES LABELS "${ARG_LABELS}")
    endif()
    gtest_discover_tests(${name}_tests DISCOVERY_MODE PRE_TEST
      WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR} ${props})
    if("tsan" IN_LIST ARG_LABELS)
      set_property(GLOBAL APPEND PROPERTY TALIVO_TSAN_TESTS ${name}_tests)
    endif()
  endif()

  if(TALIVO_FUZZ)
    foreach(f ${fuzzers})
      get_filename_component(fz ${f} NAME_WE)
      add_executable(${fz} ${f})
      target_link_libraries(${fz} PRIVATE ${name})
      target_link_options(${fz} PRIVATE -fsanitize=fuzzer)
      set(seeds ${CMAKE_CURRENT_SOURCE_DIR}/fuzz/${fz})
      set(scratch ${CMAKE_CURRENT_BINARY_DIR}/${fz}_corpus)
      file(MAKE_DIRECTORY ${scratch})
      add_test(NAME ${fz} COMMAND ${fz} -max_total_time=4 -rss_limit_mb=1024
               -timeout=10 ${scratch} ${seeds})
    endforeach()
  endif()

  if(TALIVO_BENCH)
    foreach(f ${benches})
      get_filename_component(b ${f} NAME_WE)
      add_executable(${b} ${f})
      target_link_libraries(${b} PRIVATE ${name} benchmark::benchmark_main)
      target_compile_definitions(${b} PRIVATE TALIVO_BINARY_DIR="${PROJECT_BINARY_DIR}"
        TALIVO_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
    endforeach()
  endif()
endfunction()
