find_package(GTest REQUIRED)
include(GoogleTest)
find_package(Threads REQUIRED)

# Sanitized tests leave out what system libraries leak (cmake/lsan-suppressions.txt).
set(zarvo_test_environment "LSAN_OPTIONS=suppressions=${CMAKE_CURRENT_LIST_DIR}/lsan-suppressions.txt")

# zarvo_add_gtests(LIBS lib...): one test program per *_test.cpp in the calling folder,
# so that each suite builds and fails on its own.
function(zarvo_add_gtests)
  cmake_parse_arguments(ARG "" "LABEL" "LIBS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_test.cpp)
  get_filename_component(area ${CMAKE_CURRENT_SOURCE_DIR} NAME)
  foreach(src ${sources})
    get_filename_component(stem ${src} NAME_WE)
    set(target test_${area}_${stem})
    add_executable(${target} ${src})
    target_link_libraries(${target} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gmock GTest::gtest_main Threads::Threads)
    # One label per test: the folder's own (LABEL) or its area. gtest_discover_tests writes a
    # list-valued property out word by word, so a second label would never reach CTest.
    set(labels ${area})
    if(ARG_LABEL)
      set(labels ${ARG_LABEL})
    endif()
    gtest_discover_tests(${target} PROPERTIES ENVIRONMENT "${zarvo_test_environment}" LABELS "${labels}"
                         DISCOVERY_TIMEOUT 60)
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
