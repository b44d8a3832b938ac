# Run by ctest after a suite's discovered tests are added: gives every test of PX_TESTS_FILE the labels
# PX_LABELS.  (gtest_discover_tests splits a list given as one property value, so only the first label
# would arrive.)
if(NOT EXISTS "${PX_TESTS_FILE}")
  return()
endif()
file(STRINGS "${PX_TESTS_FILE}" px_lines REGEX "^add_test\\(")
foreach(px_line IN LISTS px_lines)
  if(px_line MATCHES "^add_test\\(\\[=\\[([^]]+)\\]=\\]")
    set_tests_properties("${CMAKE_MATCH_1}" PROPERTIES LABELS "${PX_LABELS}")
  endif()
endforeach()
