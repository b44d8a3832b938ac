# Run by ctest (platform_family_includes): a machine family reaches its own headers, the shared folders
# (the folders of platforms/ whose px_add_family call says SHARED) and the non-platform libraries, never another family's headers.  Fails when a file
# in a family folder (platforms/<family> or tests/platforms/<family>) includes a header that lives in
# another family's folder, or when a file of a shared folder includes a family's header.
# PX_PLATFORMS_DIR is platforms/, PX_PLATFORM_TESTS_DIR tests/platforms/.
cmake_policy(VERSION 3.25)
file(GLOB px_entries LIST_DIRECTORIES true "${PX_PLATFORMS_DIR}/*")
set(px_families)
set(px_shared)
foreach(px_entry IN LISTS px_entries)
  get_filename_component(px_name "${px_entry}" NAME)
  if(IS_DIRECTORY "${px_entry}" AND EXISTS "${px_entry}/CMakeLists.txt")
    file(READ "${px_entry}/CMakeLists.txt" px_cmake)
    if(px_cmake MATCHES "px_add_family\\([a-z0-9_]+[ \t\n]+SHARED")
      list(APPEND px_shared ${px_name})
    else()
      list(APPEND px_families ${px_name})
    endif()
  endif()
endforeach()
if(NOT px_families)
  message(FATAL_ERROR "no family folders found under ${PX_PLATFORMS_DIR}")
endif()

# Which family each header belongs to, by file name (a header of the including family wins below).
foreach(px_family IN LISTS px_families)
  file(GLOB px_headers "${PX_PLATFORMS_DIR}/${px_family}/*.h" "${PX_PLATFORMS_DIR}/${px_family}/*.inc"
       "${PX_PLATFORM_TESTS_DIR}/${px_family}/*.h" "${PX_PLATFORM_TESTS_DIR}/${px_family}/*.inc")
  foreach(px_header IN LISTS px_headers)
    get_filename_component(px_name "${px_header}" NAME)
    set_property(GLOBAL APPEND PROPERTY "px_owner_${px_name}" ${px_family})
  endforeach()
endforeach()

# Appends to px_faults every include in AFile of a header owned by a family other than AFamily ("" for
# a shared file, which may include no family's header).
function(px_check_file AFile AFamily)
  file(STRINGS "${AFile}" px_lines REGEX "^[ \t]*#[ \t]*include[ \t]*[\"<][^\">]+[\">]")
  foreach(px_line IN LISTS px_lines)
    string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*[\"<]([^\">]+)[\">].*$" "\\1" px_path "${px_line}")
    get_filename_component(px_name "${px_path}" NAME)
    get_property(px_owners GLOBAL PROPERTY "px_owner_${px_name}")
    if(px_owners AND NOT AFamily IN_LIST px_owners)
      file(RELATIVE_PATH px_rel "${PX_PROJECT_DIR}" "${AFile}")
      string(STRIP "${px_line}" px_line)
      list(JOIN px_owners ", " px_where)
      set(px_faults ${px_faults} "${px_rel}: ${px_line} (a header of ${px_where})" PARENT_SCOPE)
    endif()
  endforeach()
endfunction()

get_filename_component(PX_PROJECT_DIR "${PX_PLATFORMS_DIR}/.." ABSOLUTE)
set(px_faults)
set(px_count 0)
foreach(px_family IN LISTS px_families)
  file(GLOB_RECURSE px_files "${PX_PLATFORMS_DIR}/${px_family}/*.h" "${PX_PLATFORMS_DIR}/${px_family}/*.cpp"
       "${PX_PLATFORMS_DIR}/${px_family}/*.inc" "${PX_PLATFORM_TESTS_DIR}/${px_family}/*.h"
       "${PX_PLATFORM_TESTS_DIR}/${px_family}/*.cpp" "${PX_PLATFORM_TESTS_DIR}/${px_family}/*.inc")
  foreach(px_file IN LISTS px_files)
    px_check_file("${px_file}" ${px_family})
    math(EXPR px_count "${px_count} + 1")
  endforeach()
endforeach()
set(px_files)
foreach(px_folder IN LISTS px_shared)
  file(GLOB_RECURSE px_folder_files "${PX_PLATFORMS_DIR}/${px_folder}/*.h" "${PX_PLATFORMS_DIR}/${px_folder}/*.cpp"
       "${PX_PLATFORMS_DIR}/${px_folder}/*.inc")
  list(APPEND px_files ${px_folder_files})
endforeach()
if(NOT px_files)
  message(FATAL_ERROR "no shared folders found under ${PX_PLATFORMS_DIR}")
endif()
foreach(px_file IN LISTS px_files)
  px_check_file("${px_file}" "")
  math(EXPR px_count "${px_count} + 1")
endforeach()

if(px_faults)
  list(JOIN px_faults "\n  " px_text)
  message(FATAL_ERROR "files include another family's headers (move what families share to a shared folder of platforms/):\n"
                      "  ${px_text}")
endif()
message(STATUS "${px_count} files of the family and shared folders include no other family's header")
