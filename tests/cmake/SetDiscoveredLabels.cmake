# Run by ctest after a suite's discovered tests are added: gives every test of PX_TESTS_FILE the labels
# PX_LABELS, and those whose name matches PX_THREAD_TESTS (when set) also "threads".  (gtest_discover_tests
# splits a list given as one property value, so only the first label would arrive.)  Tests whose name
# matches PX_LONG_TESTS get a cost, so that ctest starts them before the others.
if(NOT EXISTS "${PX_TESTS_FILE}")
  return()
endif()
file(STRINGS "${PX_TESTS_FILE}" px_lines REGEX "^add_test\\(")
foreach(px_line IN LISTS px_lines)
  if(px_line MATCHES "^add_test\\(\\[=\\[([^]]+)\\]=\\]")
    set(px_name "${CMAKE_MATCH_1}")
    set(px_labels ${PX_LABELS})
    if(PX_THREAD_TESTS AND px_name MATCHES "${PX_THREAD_TESTS}")
      list(APPEND px_labels threads)
    endif()
    set_tests_properties("${px_name}" PROPERTIES LABELS "${px_labels}")
    if(PX_LONG_TESTS AND px_name MATCHES "${PX_LONG_TESTS}")
      set_tests_properties("${px_name}" PROPERTIES COST 1000)
    endif()
  endif()
endforeach()
