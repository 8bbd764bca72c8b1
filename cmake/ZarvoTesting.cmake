if(CMAKE_CROSSCOMPILING)
  # GoogleTest from Debian's sources (package googletest), built with the cross toolchain.
  set(ZARVO_GTEST_SOURCE /usr/src/googletest CACHE PATH "GoogleTest's sources, built along for cross builds")
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  # Its targets come with the GTest:: names that find_package gives.
  add_subdirectory(${ZARVO_GTEST_SOURCE} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
else()
  find_package(GTest REQUIRED)
endif()
include(GoogleTest)
find_package(Threads REQUIRED)

# Sanitized tests leave out what system libraries leak (cmake/lsan-suppressions.txt).
set(zarvo_test_environment "LSAN_OPTIONS=suppressions=${CMAKE_CURRENT_LIST_DIR}/lsan-suppressions.txt")

# zarvo_add_gtests(LIBS lib... [LABEL label] [POSIX_ONLY stem...] [WINDOWS_LATER stem...]): one
# test program per *_test.cpp in the calling folder, so that each suite builds and fails on its
# own. Suites named in POSIX_ONLY test what only a POSIX system has (fork, X11, ALSA, the ELF
# loader); those in WINDOWS_LATER test what the Windows build does not do yet (the editor's
# drawing and its file browser). Neither is built for Windows; the global properties
# zarvo_posix_only_tests and zarvo_windows_later_tests list them.
function(zarvo_add_gtests)
  cmake_parse_arguments(ARG "" "LABEL" "LIBS;POSIX_ONLY;WINDOWS_LATER" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_test.cpp)
  get_filename_component(area ${CMAKE_CURRENT_SOURCE_DIR} NAME)
  foreach(src ${sources})
    get_filename_component(stem ${src} NAME_WE)
    set(target test_${area}_${stem})
    if(WIN32 AND stem IN_LIST ARG_POSIX_ONLY)
      set_property(GLOBAL APPEND PROPERTY zarvo_posix_only_tests ${target})
      continue()
    endif()
    if(WIN32 AND stem IN_LIST ARG_WINDOWS_LATER)
      set_property(GLOBAL APPEND PROPERTY zarvo_windows_later_tests ${target})
      continue()
    endif()
    add_executable(${target} ${src})
    target_link_libraries(${target} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gmock GTest::gtest_main Threads::Threads)
    # One label per test: the folder's own (LABEL) or its area. gtest_discover_tests writes a
    # list-valued property out word by word, so a second label would never reach CTest.
    set(labels ${area})
    if(ARG_LABEL)
      set(labels ${ARG_LABEL})
    endif()
    if(CMAKE_CROSSCOMPILING)
      # Under an emulator (Wine) a program runs all its cases in one process: starting the
      # emulator once per case would cost more than the cases.
      add_test(NAME ${target} COMMAND ${target})
      set_tests_properties(${target} PROPERTIES LABELS "${labels}")
    else()
      # LABELS last: its list is written out word by word (ctest's -L matches the area name).
      gtest_discover_tests(${target} PROPERTIES ENVIRONMENT "${zarvo_test_environment}" LABELS "${labels}"
                           DISCOVERY_TIMEOUT 60)
    endif()
    # Stages that run one label build only that label's programs (zarvo_tests_<label>).
    foreach(label ${labels})
      set_property(GLOBAL APPEND PROPERTY zarvo_tests_${label} ${target})
    endforeach()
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
