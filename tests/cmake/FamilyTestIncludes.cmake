# px_family_test_includes(): every test source in tests/platforms/<family> gets that family's folder on
# its include path (pxfamily_<family>_headers, made by px_add_family), and no other family's.  The shared
# folders and tests/platforms reach every test through the libraries and test suites.
function(px_family_test_includes)
  get_property(px_families GLOBAL PROPERTY PX_FAMILIES)
  foreach(px_family IN LISTS px_families)
    file(GLOB px_sources "${CMAKE_CURRENT_SOURCE_DIR}/platforms/${px_family}/*.cpp")
    if(px_sources)
      set_property(SOURCE ${px_sources} APPEND PROPERTY INCLUDE_DIRECTORIES
                   $<TARGET_PROPERTY:pxfamily_${px_family}_headers,INTERFACE_INCLUDE_DIRECTORIES>
                   ${CMAKE_CURRENT_SOURCE_DIR}/platforms)
    endif()
  endforeach()
endfunction()
