# Run by ctest (platform_reader_includes): a reader module uses its family's helper module and the
# frameworks, never a writer module.  Fails when a reader source or header under PX_PLATFORMS_DIR
# (platforms/<folder>/PxOpenPlatform*, family and shared folders alike) includes a writer header
# (PxSavePlatform*).
file(GLOB px_readers "${PX_PLATFORMS_DIR}/*/PxOpenPlatform*.cpp" "${PX_PLATFORMS_DIR}/*/PxOpenPlatform*.h")
if(NOT px_readers)
  message(FATAL_ERROR "no reader modules found under ${PX_PLATFORMS_DIR}")
endif()
set(px_faults)
foreach(px_file IN LISTS px_readers)
  file(STRINGS "${px_file}" px_includes REGEX "^[ \t]*#[ \t]*include[ \t]*[\"<][^\">]*PxSavePlatform")
  foreach(px_line IN LISTS px_includes)
    file(RELATIVE_PATH px_name "${PX_PLATFORMS_DIR}" "${px_file}")
    string(STRIP "${px_line}" px_line)
    list(APPEND px_faults "platforms/${px_name}: ${px_line}")
  endforeach()
endforeach()
if(px_faults)
  list(JOIN px_faults "\n  " px_text)
  message(FATAL_ERROR "reader modules include writer modules (use the family's helper module instead):\n  ${px_text}")
endif()
list(LENGTH px_readers px_count)
message(STATUS "${px_count} reader files include no writer module")
