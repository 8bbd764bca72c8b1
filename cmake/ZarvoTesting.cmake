if(NOT ZARVO_TESTS)
  # The plug-in and its tools alone (the demo): no GoogleTest needed.
elseif(CMAKE_CROSSCOMPILING)
  # GoogleTest from Debian's sources (package googletest), built with the cross toolchain.
  set(ZARVO_GTEST_SOURCE /usr/src/googletest CACHE PATH "GoogleTest's sources, built along for cross builds")
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  # Its targets come with the GTest:: names that find_package gives. Not our code: its warnings
  # are not errors here.
  get_directory_property(options COMPILE_OPTIONS)
  set(gtest_options ${options})
  list(REMOVE_ITEM gtest_options -Werror)
  set_directory_properties(PROPERTIES COMPILE_OPTIONS "${gtest_options}")
  add_subdirectory(${ZARVO_GTEST_SOURCE} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
  set_directory_properties(PROPERTIES COMPILE_OPTIONS "${options}")
else()
  find_package(GTest REQUIRED)
endif()
include(GoogleTest)
find_package(Threads REQUIRED)

# Sanitized tests leave out what system libraries leak (cmake/lsan-suppressions.txt).
set(zarvo_test_environment "LSAN_OPTIONS=suppressions=${CMAKE_CURRENT_LIST_DIR}/lsan-suppressions.txt")

# Why a suite is not built for Windows, by the word that names it; the Windows stage lists every
# suite left out with its reason (build-win/left-out-tests.txt).
set(zarvo_windows_reason_POSIX_ONLY "tests what only POSIX has (fork, X11, ALSA, the ELF loader, the validator's C library guard, a thread's page-fault count)")

# zarvo_area_suites(<variable> <folder>): the *_test.cpp files of an area, in its folder and in
# the group folders below it that mirror the code's groups (a folder with a CMakeLists.txt of its
# own is an area of its own), in the order of their file names, as the libraries' sources are
# (zarvo_grouped_sources).
function(zarvo_area_suites variable folder)
  # One glob over both levels, so that a new group folder's suites rebuild the list too.
  file(GLOB sources CONFIGURE_DEPENDS ${folder}/*_test.cpp ${folder}/*/*_test.cpp)
  foreach(source ${sources})
    get_filename_component(source_folder ${source} DIRECTORY)
    if(NOT source_folder STREQUAL folder AND EXISTS ${source_folder}/CMakeLists.txt)
      list(REMOVE_ITEM sources ${source})
    endif()
  endforeach()
  zarvo_sort_by_file_name(sources)
  set(${variable} ${sources} PARENT_SCOPE)
endfunction()

# zarvo_leave_out_on_windows(<reason word> <area> <suite source>...): records suites of an area
# that a Windows build leaves out.
function(zarvo_leave_out_on_windows reason area)
  foreach(src ${ARGN})
    get_filename_component(stem ${src} NAME_WE)
    set_property(GLOBAL APPEND PROPERTY zarvo_windows_left_out "test_${area}_${stem}: ${zarvo_windows_reason_${reason}}")
  endforeach()
endfunction()

# zarvo_leave_folder_out_on_windows(<reason word> [folder...]): every suite of the folders (by
# default the calling one), for folders a Windows build does not enter.
function(zarvo_leave_folder_out_on_windows reason)
  set(folders ${ARGN})
  if(NOT folders)
    set(folders ${CMAKE_CURRENT_SOURCE_DIR})
  endif()
  foreach(folder ${folders})
    zarvo_area_suites(sources ${folder})
    get_filename_component(area ${folder} NAME)
    zarvo_leave_out_on_windows(${reason} ${area} ${sources})
  endforeach()
endfunction()

# The suites' own code is optimised lightly (the code they test keeps the build's level): their
# cases run once, and full optimisation of thousands of them took most of a build's time.
# A sanitized Debug build, whose code under test is at -O1, keeps them at -O0.
set(zarvo_suite_options $<IF:$<CONFIG:Debug>,$<$<BOOL:${ZARVO_SANITIZE}>:-O0>,-Og>)
# Nothing reads the debug information of the Windows build's suites (a crash under Wine is named
# from the symbol table, which stays): there they and GoogleTest compile without it (the
# engine's suites: 56 -> 52 s, their object half the size). The modules keep theirs.
if(CMAKE_CROSSCOMPILING)
  list(APPEND zarvo_suite_options -g0)
endif()
# So is GoogleTest where the cross build compiles it: its two sources took 30 s at -O3 and take
# 18 s at -Og (one core each).
if(CMAKE_CROSSCOMPILING AND TARGET gtest)
  foreach(target gtest gtest_main gmock gmock_main)
    target_compile_options(${target} PRIVATE ${zarvo_suite_options})
  endforeach()
endif()

# With clang, GoogleTest's and GoogleMock's headers are compiled once, into a precompiled header
# that every suite reads: parsing them took 2-3 s of each suite batch (the sanitized build's test
# objects from cold on two cores: 210 s -> 136 s). g++ gains nothing from its own (175 s -> 183 s
# for the plain build's), and the cross build compiles each area whole, in few batches.
# The header holds its build folder's paths: the suites' objects hit the compiler cache in that
# folder only, so a build in a fresh folder compiles them once (OFF keeps them shared).
option(ZARVO_TEST_PCH "Precompile GoogleTest's headers once for all test suites (clang)" ON)

# zarvo_test_headers(): the target that precompiles them, with the suites' options; called in the
# folder above the suites, whose options they take.
function(zarvo_test_headers)
  if(NOT ZARVO_TEST_PCH OR CMAKE_CROSSCOMPILING OR NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    return()
  endif()
  set(source ${CMAKE_CURRENT_BINARY_DIR}/zarvo_test_headers.cpp)
  file(CONFIGURE OUTPUT ${source} CONTENT "// Only the precompiled header is wanted from this target.\n")
  add_library(zarvo_test_headers OBJECT ${source})
  target_compile_options(zarvo_test_headers PRIVATE ${zarvo_suite_options}
    # A header restored from the compiler cache would otherwise carry another build's time stamps.
    "SHELL:-Xclang -fno-pch-timestamp")
  target_link_libraries(zarvo_test_headers PRIVATE GTest::gtest GTest::gmock Threads::Threads)
  target_precompile_headers(zarvo_test_headers PRIVATE <gtest/gtest.h> <gmock/gmock.h>)
endfunction()

# zarvo_use_test_headers(<target>): its files compile with the suites' precompiled header.
function(zarvo_use_test_headers target)
  if(TARGET zarvo_test_headers)
    target_precompile_headers(${target} REUSE_FROM zarvo_test_headers)
  endif()
endfunction()

# zarvo_add_gtests(LIBS lib... [LABEL label] [POSIX_ONLY stem...]
#                  [OWN_PROGRAM stem...]): the *_test.cpp files of the calling folder and its
# group folders (zarvo_area_suites) make one test program, test_<folder>, so that an area links
# once rather than once per file. Each file
# has an object library of its own, test_<folder>_<stem>, which takes that file's own compile
# definitions, include folders, libraries, sources and dependencies. Suites named in OWN_PROGRAM
# get a program of their own (test_<folder>_<stem>): those that replace what the whole process
# shares (the C library's calls, exported symbols). Suites named in POSIX_ONLY are not built for
# Windows, for the reason above of that name.
function(zarvo_add_gtests)
  set(reasons POSIX_ONLY)
  cmake_parse_arguments(ARG "" "LABEL" "LIBS;OWN_PROGRAM;${reasons}" ${ARGN})
  zarvo_area_suites(sources ${CMAKE_CURRENT_SOURCE_DIR})
  get_filename_component(area ${CMAKE_CURRENT_SOURCE_DIR} NAME)
  set(libs ${ARG_LIBS} GTest::gtest GTest::gmock Threads::Threads)
  set(members)
  foreach(src ${sources})
    get_filename_component(stem ${src} NAME_WE)
    set(target test_${area}_${stem})
    set(left_out FALSE)
    foreach(reason ${reasons})
      if(WIN32 AND NOT left_out AND stem IN_LIST ARG_${reason})
        zarvo_leave_out_on_windows(${reason} ${area} ${src})
        set(left_out TRUE)
      endif()
    endforeach()
    if(left_out)
      continue()
    endif()
    if(stem IN_LIST ARG_OWN_PROGRAM)
      # (Compiled as a program's code, not a library's, it cannot read the suites' header.)
      add_executable(${target} ${src})
      target_compile_options(${target} PRIVATE ${zarvo_suite_options})
      target_include_directories(${target} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
      target_link_libraries(${target} PRIVATE ${libs} GTest::gtest_main)
      zarvo_register_test_program(${target} "${area}" "${ARG_LABEL}")
    else()
      add_library(${target} OBJECT ${src})
      target_compile_options(${target} PRIVATE ${zarvo_suite_options})
      # The area's fixtures stand in its folder, above the group folders.
      target_include_directories(${target} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
      zarvo_use_test_headers(${target})
      target_link_libraries(${target} PRIVATE ${libs})
      list(APPEND members ${target})
    endif()
  endforeach()
  if(members)
    set(program test_${area})
    add_executable(${program})
    target_link_libraries(${program} PRIVATE ${libs} GTest::gtest_main)
    zarvo_register_test_program(${program} "${area}" "${ARG_LABEL}")
    # The folder's own lines below the call still give single files what they need; the objects
    # join the program once the folder is read.
    cmake_language(EVAL CODE "cmake_language(DEFER CALL zarvo_link_suites [[${program}]] [[${members}]])")
  endif()
endfunction()

# What a suite's object library may be given beyond its one file; suites alike in all of these
# compile together.
set(zarvo_suite_properties COMPILE_DEFINITIONS COMPILE_OPTIONS INCLUDE_DIRECTORIES COMPILE_FEATURES
    PRECOMPILE_HEADERS PRECOMPILE_HEADERS_REUSE_FROM LINK_LIBRARIES INTERFACE_LINK_LIBRARIES
    MANUALLY_ADDED_DEPENDENCIES)
# Each batch reads GoogleTest's and the area's headers once; a larger batch recompiles more
# suites for an edit to one of them. A cross build (the Windows stage, built once from cold)
# compiles each area whole: there the headers (MinGW's among them) take most of a batch's time
# (the editor's and engine's suites: 89-110 s in batches of eight, 76-87 s whole).
if(CMAKE_CROSSCOMPILING)
  set(zarvo_suite_batch_default 0)
else()
  set(zarvo_suite_batch_default 8)
endif()
set(ZARVO_SUITE_BATCH_SIZE ${zarvo_suite_batch_default} CACHE STRING "Test suites compiled together in one batch (0: a whole area)")

# zarvo_link_suites(<program> <suite libraries>): deferred to the end of the folder. With
# ZARVO_UNITY_BUILD, suites given the same settings compile in batches (in one library per kind,
# <program>_suites<n>), and their own libraries are left to build on request only (one file
# alone, for a quick check). A suite with sources or data of its own (OBJECT_DEPENDS) compiles
# alone.
function(zarvo_link_suites program members)
  if(NOT ZARVO_UNITY_BUILD)
    target_link_libraries(${program} PRIVATE ${members})
    return()
  endif()
  set(kinds)
  foreach(member ${members})
    get_target_property(sources ${member} SOURCES)
    list(LENGTH sources count)
    set(depends "")
    if(count EQUAL 1)
      get_source_file_property(depends ${sources} OBJECT_DEPENDS)
    endif()
    if(NOT count EQUAL 1 OR depends)
      target_link_libraries(${program} PRIVATE ${member})
      continue()
    endif()
    set(kind "")
    foreach(property ${zarvo_suite_properties})
      get_target_property(value ${member} ${property})
      string(APPEND kind "${property}=${value}\n")
    endforeach()
    string(SHA1 kind "${kind}")
    list(FIND kinds ${kind} index)
    if(index EQUAL -1)
      list(LENGTH kinds index)
      list(APPEND kinds ${kind})
    endif()
    set(suites ${program}_suites${index})
    if(NOT TARGET ${suites})
      add_library(${suites} OBJECT)
      foreach(property ${zarvo_suite_properties})
        get_target_property(value ${member} ${property})
        if(NOT value)
        elseif(property STREQUAL "MANUALLY_ADDED_DEPENDENCIES")
          add_dependencies(${suites} ${value})
        elseif(property STREQUAL "PRECOMPILE_HEADERS_REUSE_FROM")
          target_precompile_headers(${suites} REUSE_FROM ${value})
        else()
          set_property(TARGET ${suites} PROPERTY ${property} "${value}")
        endif()
      endforeach()
      set_target_properties(${suites} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${ZARVO_SUITE_BATCH_SIZE})
      # A suite's file is read once in its batch, never as a header shared between files.
      target_compile_options(${suites} PRIVATE $<$<CXX_COMPILER_ID:GNU>:-Wno-subobject-linkage>)
      target_link_libraries(${program} PRIVATE ${suites})
    endif()
    target_sources(${suites} PRIVATE ${sources})
    set_target_properties(${member} PROPERTIES EXCLUDE_FROM_ALL ON)
  endforeach()
endfunction()

# Programs that Wine runs in parts, each part a CTest test of its own, so that the Windows
# stage's two Wine slots share the longest program rather than one slot running it alone. A case
# goes to the part of its index modulo the parts: the editor's two longest cases (45 and 38 s of
# its 155 s under Wine) share a part in two or three, and fall apart in four.
set(zarvo_wine_parts_test_editor 4)
# Rough seconds of the longest programs under Wine, whole, two at a time on two cores (see the
# plain build's table below).
set(zarvo_wine_seconds_test_editor 150)
set(zarvo_wine_seconds_test_tools 80)
set(zarvo_wine_seconds_test_engine 74)
set(zarvo_wine_seconds_test_browser_threads 30)
set(zarvo_wine_seconds_test_editor-threads 27)
# (Its module loaded and unloaded twenty times with the editor opened: 70 s of it.)
set(zarvo_wine_seconds_test_hosted 75)

# How a test program's cases become CTest tests: CASE, each case in a process of its own (CTest
# names a failing case, and no case meets another's leftovers); PROGRAM, each program in one
# process, the longest in parts, so that a process's start (0.05 s plain, 0.2-0.3 s sanitized, and
# the editor's images decoded again in each) is paid once. GoogleTest names each failing case in
# its summary, and the program fails with any of them. Sanitized builds default to PROGRAM; CI's
# plain build asks for it too (the editor's cases: 57 s one by one, 14 s as one program).
if(ZARVO_SANITIZE)
  set(zarvo_test_processes_default PROGRAM)
else()
  set(zarvo_test_processes_default CASE)
endif()
set(ZARVO_TEST_PROCESSES ${zarvo_test_processes_default} CACHE STRING "CASE: each test case in its own process; PROGRAM: each test program in one process")
set_property(CACHE ZARVO_TEST_PROCESSES PROPERTY STRINGS CASE PROGRAM)

# Programs run in parts when whole: the three longest took 230-290 s of a 760 s sanitized stage.
set(zarvo_program_parts_test_engine 2)
set(zarvo_program_parts_test_editor 4)
set(zarvo_program_parts_test_tools 2)
# Cases that still run in a process of their own, apart from their program: the randomiser's case
# in test_plugin expects the process-wide random sequence at its start. (Its program's other cases
# as one process: 20 s sanitized, against 46 s one by one.)
set(zarvo_own_process_cases_test_plugin ZarvoFixture.FirstRandomizeDrawsTheSequenceFromItsStart)

# Rough seconds of the longest tests in a plain build on Linux; a sanitized one takes two to six
# times as long, in about the same order. CTest starts the costliest first: a fresh build has no
# timings of its own yet, and its longest test would otherwise start last and run alone.
set(zarvo_test_seconds_test_tools 52)
set(zarvo_test_seconds_test_engine 21)
set(zarvo_test_seconds_test_editor 14)
set(zarvo_test_seconds_ratecheck_zarvo 62)
set(zarvo_test_seconds_bankcheck_zarvo 56)
set(zarvo_test_seconds_osccheck_zarvo 9)

# zarvo_test_cost(<test> [<seconds>]): gives a test the cost CTest orders a run by, from the table
# above unless given.
function(zarvo_test_cost test)
  set(seconds ${ARGN})
  if(NOT seconds)
    set(seconds ${zarvo_test_seconds_${test}})
  endif()
  if(seconds)
    set_tests_properties(${test} PROPERTIES COST ${seconds})
  endif()
endfunction()

# zarvo_add_test_parts(<program> <parts> <labels> <environment> <command>...): the program as one
# CTest test, or as <parts> tests that each run one of GoogleTest's shards (each case runs in
# exactly one part). Sets zarvo_test_parts to the tests' names.
function(zarvo_add_test_parts program parts labels environment)
  if(NOT parts)
    set(parts 1)
  endif()
  set(names)
  foreach(part RANGE 1 ${parts})
    set(name ${program})
    set(part_environment ${environment})
    if(parts GREATER 1)
      set(name ${program}-part${part}of${parts})
      math(EXPR shard "${part} - 1")
      list(APPEND part_environment GTEST_TOTAL_SHARDS=${parts} GTEST_SHARD_INDEX=${shard})
    endif()
    add_test(NAME ${name} COMMAND ${ARGN})
    set_tests_properties(${name} PROPERTIES LABELS "${labels}")
    set(seconds ${zarvo_test_seconds_${program}})
    if(CMAKE_CROSSCOMPILING)
      set(seconds ${zarvo_wine_seconds_${program}})
    endif()
    if(seconds)
      math(EXPR seconds "${seconds} / ${parts}")
      zarvo_test_cost(${name} ${seconds})
    endif()
    if(part_environment)
      set_tests_properties(${name} PROPERTIES ENVIRONMENT "${part_environment}")
    endif()
    list(APPEND names ${name})
  endforeach()
  set(zarvo_test_parts ${names} PARENT_SCOPE)
endfunction()

# zarvo_add_own_process_cases(<cases> <labels> <environment> <command>...): each case a test of
# its own, run by the command (its program, or the emulator's script and the program).
function(zarvo_add_own_process_cases cases labels environment)
  foreach(case ${cases})
    # Fails if the case is gone: a filter that matches nothing passes in GoogleTest.
    add_test(NAME ${case} COMMAND ${ARGN} --gtest_filter=${case})
    set_tests_properties(${case} PROPERTIES LABELS "${labels}" FAIL_REGULAR_EXPRESSION "\\] 0 tests from")
    if(environment)
      set_tests_properties(${case} PROPERTIES ENVIRONMENT "${environment}")
    endif()
  endforeach()
endfunction()

# zarvo_register_test_program(<program> <area> <label>): its cases become CTest tests (under
# Wine or with ZARVO_TEST_PROCESSES=PROGRAM, its whole program or parts of it).
function(zarvo_register_test_program program area label)
  # One label per test: the folder's own (LABEL) or its area. gtest_discover_tests writes a
  # list-valued property out word by word, so a second label would never reach CTest.
  set(labels ${area})
  if(label)
    set(labels ${label})
  endif()
  # The cases that need a process of their own, and the filter that keeps them out of the rest.
  set(own_cases ${zarvo_own_process_cases_${program}})
  set(others "")
  if(own_cases)
    string(REPLACE ";" ":" others "${own_cases}")
    set(others --gtest_filter=-${others})
  endif()
  if(CMAKE_CROSSCOMPILING)
    # Under an emulator (Wine) a program runs all its cases in one process: starting the
    # emulator once per case would cost more than the cases. Under Wine, scripts/wine-test.sh
    # runs it and stops a process that hangs as it ends, after its summary.
    if(CMAKE_CROSSCOMPILING_EMULATOR)
      set(runner bash ${PROJECT_SOURCE_DIR}/scripts/wine-test.sh ${CMAKE_CROSSCOMPILING_EMULATOR}
                 $<TARGET_FILE:${program}>)
      zarvo_add_test_parts(${program} "${zarvo_wine_parts_${program}}" "${labels}" "" ${runner} ${others})
      zarvo_add_own_process_cases("${own_cases}" "${labels}" "" ${runner})
      if(program STREQUAL "test_editor")
        # Its cases draw the whole panel many times, which Wine's GDI+ does in software (0.6-0.9 s
        # a panel): the stage's 15 minutes per program leave too little room on a busy machine.
        set_tests_properties(${zarvo_test_parts} PROPERTIES TIMEOUT 1800)
      endif()
    else()
      add_test(NAME ${program} COMMAND ${program})
      set_tests_properties(${program} PROPERTIES LABELS "${labels}")
    endif()
  elseif(ZARVO_TEST_PROCESSES STREQUAL "PROGRAM")
    # A shard's variables reach the processes its cases start: a program whose cases run its own
    # cases in a child (runCaseInChild) must stay in one part.
    zarvo_add_test_parts(${program} "${zarvo_program_parts_${program}}" "${labels}" "${zarvo_test_environment}"
                         ${program} ${others})
    zarvo_add_own_process_cases("${own_cases}" "${labels}" "${zarvo_test_environment}" ${program})
  else()
    # A parameterised case is named by its suite's name generator, never by the bytes of its
    # parameter (NO_PRETTY_VALUES). LABELS last: its list is written out word by word (ctest's -L
    # matches the area name).
    gtest_discover_tests(${program} NO_PRETTY_VALUES PROPERTIES ENVIRONMENT "${zarvo_test_environment}" LABELS "${labels}"
                         DISCOVERY_TIMEOUT 60)
  endif()
  # Stages that run one label build only that label's programs (zarvo_tests_<label>).
  foreach(label ${labels})
    set_property(GLOBAL APPEND PROPERTY zarvo_tests_${label} ${program})
  endforeach()
endfunction()

# zarvo_label_targets(label...): a target zarvo_tests_<label> that builds exactly the test
# programs carrying that label (and, through their dependencies, what they load).
function(zarvo_label_targets)
  foreach(label ${ARGN})
    get_property(targets GLOBAL PROPERTY zarvo_tests_${label})
    add_custom_target(zarvo_tests_${label})
    if(targets)
      add_dependencies(zarvo_tests_${label} ${targets})
    endif()
  endforeach()
endfunction()
