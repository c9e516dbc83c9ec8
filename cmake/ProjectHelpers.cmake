# Small helpers so that adding a source file never means editing a list:
# libraries and test programs take every .cpp of their folder.

# ravik_folder_library(<target> <folder> [PUBLIC libs...] [PRIVATE libs...])
# A static library of every .cpp below <folder>; a header-only folder gives an
# INTERFACE library with the same usage requirements.
function(ravik_folder_library target folder)
  cmake_parse_arguments(ARG "" "" "PUBLIC;PRIVATE" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS "${folder}/*.cpp")
  # Headers are listed too, so AUTOMOC sees a new Q_OBJECT header at once.
  file(GLOB_RECURSE headers CONFIGURE_DEPENDS "${folder}/*.h")
  if(sources)
    add_library(${target} STATIC ${sources} ${headers})
    # AUTOMOC's step only depends on the headers it parsed last time, so a file
    # a glob adds to an existing build goes unseen: drop its stamp when the list changes.
    set(list_file "${CMAKE_CURRENT_BINARY_DIR}/${target}_files.txt")
    string(REPLACE ";" "\n" file_lines "${sources};${headers}")
    set(previous_lines "")
    if(EXISTS "${list_file}")
      file(READ "${list_file}" previous_lines)
    endif()
    if(NOT previous_lines STREQUAL file_lines)
      file(WRITE "${list_file}" "${file_lines}")
      file(REMOVE "${CMAKE_CURRENT_BINARY_DIR}/${target}_autogen/timestamp")
    endif()
    target_include_directories(${target} PUBLIC "$<BUILD_INTERFACE:${PROJECT_SOURCE_DIR}/src>")
    target_link_libraries(${target} PUBLIC ${ARG_PUBLIC} PRIVATE ${ARG_PRIVATE})
  else()
    add_library(${target} INTERFACE)
    target_include_directories(${target} INTERFACE "$<BUILD_INTERFACE:${PROJECT_SOURCE_DIR}/src>")
    target_link_libraries(${target} INTERFACE ${ARG_PUBLIC})
  endif()
endfunction()

# ravik_test(<name> [FOLDER dir] [LIBS libs...] [LABELS labels...] [QT] [NO_MAIN] [OPTIMIZED])
# One test program from every *Tests.cpp of the folder (default: the calling
# folder), registered with CTest as one test. Tests never see the real home:
# HOME and the XDG folders point into the build tree.
function(ravik_test name)
  cmake_parse_arguments(ARG "QT;NO_MAIN;OPTIMIZED" "FOLDER;TIMEOUT" "LIBS;LABELS;ENVIRONMENT" ${ARGN})
  if(NOT ARG_FOLDER)
    set(ARG_FOLDER "${CMAKE_CURRENT_SOURCE_DIR}")
  endif()
  file(GLOB sources CONFIGURE_DEPENDS "${ARG_FOLDER}/*.cpp")
  add_executable(${name} ${sources})
  target_include_directories(${name} PRIVATE "${PROJECT_SOURCE_DIR}/src" "${PROJECT_SOURCE_DIR}/tests")
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gmock)
  ravik_test_build_options(${name} ${ARG_OPTIMIZED})
  if(ARG_QT)
    target_link_libraries(${name} PRIVATE test_main_qt)
  elseif(NOT ARG_NO_MAIN)
    target_link_libraries(${name} PRIVATE GTest::gtest_main)
  endif()
  add_test(NAME ${name} COMMAND ${name} --gtest_brief=1)
  set_property(TARGET ${name} PROPERTY RAVIK_TEST_ENVIRONMENT "${ARG_ENVIRONMENT}")
  ravik_test_environment(environment ${name} "${ARG_ENVIRONMENT}")
  set_tests_properties(${name} PROPERTIES LABELS "${ARG_LABELS}" ENVIRONMENT "${environment}")
  if(ARG_TIMEOUT)
    set_tests_properties(${name} PROPERTIES TIMEOUT ${ARG_TIMEOUT})
  else()
    set_tests_properties(${name} PROPERTIES TIMEOUT 600)
  endif()
endfunction()

# A test program's own code is compiled without optimising, which halves its compile time (the
# code under test, in the libraries, keeps the build's optimisation), and parses gtest and the
# standard headers once, from the precompiled header test_precompiled_headers makes
# (tests/CMakeLists.txt). It is position-independent code, as Qt asks of its users, so that one
# header serves the Qt and the plain programs alike. The header is GCC's only: clang refuses one
# whose macros differ from the program's, and the fuzz preset is clang.
# <optimized> true: the program keeps the build's optimisation, and parses its headers itself (the
# shared header is unoptimised); for programs whose own code computes large references, run under
# the emulator too.
function(ravik_test_build_options target optimized)
  target_compile_options(${target} PRIVATE -fPIC)
  if(NOT optimized)
    target_compile_options(${target} PRIVATE $<$<NOT:$<CONFIG:Debug>>:-O0>)
    if(TARGET test_precompiled_headers AND NOT target STREQUAL "test_precompiled_headers")
      target_precompile_headers(${target} REUSE_FROM test_precompiled_headers)
    endif()
  endif()
endfunction()

# The environment of test <test>: a home and XDG folders of its own in the build tree, then <extra>.
function(ravik_test_environment out test extra)
  set(home "${CMAKE_BINARY_DIR}/test-home/${test}")
  set(${out}
      "HOME=${home};XDG_DATA_HOME=${home}/.local/share;XDG_CONFIG_HOME=${home}/.config;XDG_CACHE_HOME=${home}/.cache;QT_QPA_PLATFORM=offscreen;KORVANE_TEST_DATA=${PROJECT_SOURCE_DIR}/tests/data;${extra}"
      PARENT_SCOPE)
endfunction()

# ravik_emulated_test(<name> [FILTER gtest-filter])
# Runs test program <name> (made by ravik_test) again under qemu-x86_64 as two older processors,
# tests <name>_on_haswell (AVX2, FMA and F16C, no AVX-512) and <name>_on_nehalem (no AVX), label
# qemu: the vector kernels must run there and give the same results. Each tells the program the
# instruction set the processor check must choose (RAVIK_EXPECTED_INSTRUCTION_SET). Sanitizer
# builds leave them out: their runtimes' memory layout does not work under the emulator.
function(ravik_emulated_test name)
  cmake_parse_arguments(ARG "" "FILTER" "" ${ARGN})
  if(NOT CMAKE_SYSTEM_PROCESSOR STREQUAL "x86_64" OR CMAKE_CXX_FLAGS MATCHES "-fsanitize")
    return()
  endif()
  find_program(RAVIK_QEMU_X86_64 qemu-x86_64)
  if(NOT RAVIK_QEMU_X86_64)
    # The tests then fail saying so; scripts/setup installs it.
    set(RAVIK_QEMU_X86_64 qemu-x86_64)
  endif()
  get_target_property(extra ${name} RAVIK_TEST_ENVIRONMENT)
  set(filter "")
  if(ARG_FILTER)
    set(filter "--gtest_filter=${ARG_FILTER}")
  endif()
  foreach(cpu_set IN ITEMS "Haswell:avx2" "Nehalem:portable")
    string(REPLACE ":" ";" cpu_set "${cpu_set}")
    list(GET cpu_set 0 cpu)
    list(GET cpu_set 1 expected)
    string(TOLOWER "${name}_on_${cpu}" test)
    add_test(NAME ${test} COMMAND ${RAVIK_QEMU_X86_64} -cpu ${cpu} $<TARGET_FILE:${name}> --gtest_brief=1 ${filter})
    ravik_test_environment(environment ${test} "${extra};RAVIK_EXPECTED_INSTRUCTION_SET=${expected}")
    set_tests_properties(${test} PROPERTIES LABELS qemu ENVIRONMENT "${environment}" TIMEOUT 900)
  endforeach()
endfunction()

# ravik_benchmark(<name> <source> [LIBS libs...])
function(ravik_benchmark name source)
  cmake_parse_arguments(ARG "" "" "LIBS" ${ARGN})
  add_executable(${name} ${source})
  target_include_directories(${name} PRIVATE "${PROJECT_SOURCE_DIR}/src" "${PROJECT_SOURCE_DIR}/tests")
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} benchmark::benchmark benchmark::benchmark_main)
endfunction()

# Adds every direct subfolder of the calling folder that has a CMakeLists.txt.
function(ravik_add_subfolders)
  file(GLOB children LIST_DIRECTORIES true CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*")
  foreach(child IN LISTS children)
    if(IS_DIRECTORY "${child}" AND EXISTS "${child}/CMakeLists.txt")
      add_subdirectory("${child}")
    endif()
  endforeach()
endfunction()
