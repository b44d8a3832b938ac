# Precompiled headers shared by many targets.  A header is valid only for the flags it was made with, so it
# is made once per set of flags by an owner: an object library of one empty source that nothing links.
# Every target of the same flags takes it with REUSE_FROM; the users may differ from the owner in include
# folders and in macros the header does not read.  GCC reports a header that does not fit (-Winvalid-pch,
# which CMake adds), an error in the -Werror build; clang refuses it.
#
# ccache caches a user of a precompiled header only with the sloppiness below (it cannot see the macros
# used inside the header).  Clang stamps a header with the times of the files in it unless told not to,
# and a header that ccache brings back into a new build folder would then be refused.

# px_pch_compile_options(<target>): the options every owner and user of a shared header takes.
function(px_pch_compile_options target)
  target_compile_options(${target} PRIVATE "$<$<CXX_COMPILER_ID:Clang>:SHELL:-Xclang -fno-pch-timestamp>")
  if(CMAKE_CXX_COMPILER_LAUNCHER MATCHES "ccache")
    set_property(TARGET ${target} PROPERTY CXX_COMPILER_LAUNCHER
                 ${CMAKE_COMMAND} -E env CCACHE_SLOPPINESS=pch_defines,time_macros ${CMAKE_CXX_COMPILER_LAUNCHER})
  endif()
endfunction()

# px_add_pch_owner(<name> HEADERS <header>... [LIBS <library>...]): an object library that makes the header
# of the given headers with the include folders and usage options of the libraries; it compiles an empty
# source of its own in the build folder.
function(px_add_pch_owner name)
  cmake_parse_arguments(PARSE_ARGV 1 px "" "" "HEADERS;LIBS")
  set(px_source "${CMAKE_CURRENT_BINARY_DIR}/${name}.cpp")
  file(CONFIGURE OUTPUT "${px_source}"
       CONTENT "// Makes the precompiled header of ${name}; nothing links its object.\n")
  add_library(${name} OBJECT EXCLUDE_FROM_ALL "${px_source}")
  target_link_libraries(${name} PRIVATE ${px_LIBS})
  target_precompile_headers(${name} PRIVATE ${px_HEADERS})
  px_pch_compile_options(${name})
endfunction()

# px_reuse_pch(<target> <owner>): the target's sources include the owner's header precompiled.
function(px_reuse_pch target owner)
  target_precompile_headers(${target} REUSE_FROM ${owner})
  px_pch_compile_options(${target})
endfunction()
