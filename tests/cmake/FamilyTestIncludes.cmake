# px_family_test_includes(): every test source in tests/platforms/<family> gets that family's folder on
# its include path (pxfamily_<family>_headers, made by px_add_family), and no other family's: from its
# suite when the suite holds only that family's sources, else as a property of the source.  The shared
# folders and tests/platforms reach every test through the libraries and test suites.
function(px_family_test_includes)
  get_property(px_families GLOBAL PROPERTY PX_FAMILIES)
  foreach(px_family IN LISTS px_families)
    file(GLOB px_sources "${CMAKE_CURRENT_SOURCE_DIR}/platforms/${px_family}/*.cpp")
    # The sources of a suite of one family have its folder from the suite (px_add_family_tests).
    get_property(px_suite_sources GLOBAL PROPERTY PX_SUITE_FAMILY_SOURCES)
    if(px_suite_sources)
      list(REMOVE_ITEM px_sources ${px_suite_sources})
    endif()
    if(px_sources)
      set_property(SOURCE ${px_sources} APPEND PROPERTY INCLUDE_DIRECTORIES
                   $<TARGET_PROPERTY:pxfamily_${px_family}_headers,INTERFACE_INCLUDE_DIRECTORIES>
                   ${CMAKE_CURRENT_SOURCE_DIR}/platforms)
    endif()
  endforeach()
endfunction()
