# Unity builds of the family libraries.  A small writer or reader spends most of its compile time parsing the
# standard and core headers it shares with every other (some 74,000 lines for a 92-line writer): compiled
# eight to a batch, each batch parses them once.  Sources of one batch share one translation unit, so two
# of them must not define the same file-local name: the same function or table twice does not compile, and
# worse, two overloads (Word(const uint8_t *, int32_t) in one file, Word(const uint8_t *, size_t) in
# another) would compile and let a call pick the other file's.  px_unity_library therefore reads the
# names that each source defines at file scope (functions, tables, types: the lines that start at column
# 0) and compiles a source on its own when one of them was already defined by an earlier source of the
# library; the others go into batches.  Moving, adding or merging sources needs nothing here.
# PIXTREL_UNITY=OFF compiles every source on its own.
option(PIXTREL_UNITY "Compile the family libraries in batches (unity builds)" ON)

# The names a source defines at file scope, in <out>.
function(px_file_scope_names path out)
  file(STRINGS "${path}" lines REGEX "^[A-Za-z_\\[]")
  set(names)
  set(type "[A-Za-z_][A-Za-z0-9_:]*(<[^()]*>)?")
  foreach(line IN LISTS lines)
    if(line MATCHES "^(namespace|using namespace|extern|return|else)( |$)")
      continue()
    elseif(line MATCHES "^(struct|class|enum class|enum|union|using) +([A-Za-z_][A-Za-z0-9_]*)")
      list(APPEND names ${CMAKE_MATCH_2})
    elseif(line MATCHES "^(template *<[^()]*> *)?((static|inline|constexpr|const|\\[\\[[a-z_:]*\\]\\]) +)*${type}( *[*&]+)? +[*&]*([A-Za-z_][A-Za-z0-9_]*) *[(=[{]")
      list(APPEND names ${CMAKE_MATCH_6})
    endif()
  endforeach()
  set(${out} ${names} PARENT_SCOPE)
endfunction()

# px_unity_library(<target>...): the targets' C++ sources compile in batches of eight, a source that
# defines a file-scope name of an earlier one on its own.
function(px_unity_library)
  if(NOT PIXTREL_UNITY)
    return()
  endif()
  foreach(target IN LISTS ARGN)
    get_target_property(sources ${target} SOURCES)
    get_target_property(folder ${target} SOURCE_DIR)
    list(FILTER sources INCLUDE REGEX "\\.cpp$")
    list(LENGTH sources count)
    if(count LESS 2)
      continue()
    endif()
    set(seen)
    set(alone)
    foreach(source IN LISTS sources)
      cmake_path(ABSOLUTE_PATH source BASE_DIRECTORY "${folder}" OUTPUT_VARIABLE path)
      px_file_scope_names("${path}" names)
      list(REMOVE_DUPLICATES names)
      set(clash FALSE)
      foreach(name IN LISTS names)
        if(name IN_LIST seen)
          set(clash TRUE)
        endif()
      endforeach()
      if(clash)
        list(APPEND alone "${path}")
      else()
        list(APPEND seen ${names})
      endif()
    endforeach()
    set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 8)
    if(alone)
      set_source_files_properties(${alone} TARGET_DIRECTORY ${target} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
      list(LENGTH alone count)
      message(STATUS "${target}: ${count} sources compiled on their own")
    endif()
  endforeach()
endfunction()
