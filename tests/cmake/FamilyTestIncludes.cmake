# px_family_test_includes(): a test suite with sources in tests/platforms/<family> gets the folders of those
# families (pxfamily_<family>_headers, made by px_add_family) and tests/platforms on its include path, at
# suite level so that its sources can share unity batches (CMake compiles a source with include folders of
# its own on its own).  A suite that spans families (the reader suite, the writer sweep) so sees several
# family folders at once: the ctest check platform_family_includes keeps each family's tests to their own
# family's headers, and no two family folders hold a header of the same name.  The shared folders reach
# every test through the libraries.  Call it after the last suite.
function(px_family_test_includes)
  get_property(px_suites GLOBAL PROPERTY PX_TEST_SUITES)
  foreach(px_suite IN LISTS px_suites)
    get_target_property(px_sources ${px_suite} SOURCES)
    set(px_families)
    foreach(px_source IN LISTS px_sources)
      if(px_source MATCHES "^platforms/([A-Za-z0-9_]+)/[^/]+$")
        list(APPEND px_families ${CMAKE_MATCH_1})
      endif()
    endforeach()
    if(NOT px_families)
      continue()
    endif()
    list(REMOVE_DUPLICATES px_families)
    foreach(px_family IN LISTS px_families)
      if(NOT TARGET pxfamily_${px_family}_headers)
        message(FATAL_ERROR "${px_suite}: no family ${px_family} for its tests in tests/platforms/${px_family}")
      endif()
      target_include_directories(${px_suite} PRIVATE
                                 $<TARGET_PROPERTY:pxfamily_${px_family}_headers,INTERFACE_INCLUDE_DIRECTORIES>)
    endforeach()
    target_include_directories(${px_suite} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/platforms)
  endforeach()
endfunction()
