# Unity builds.  A small source spends most of its compile time parsing the standard and core headers it
# shares with the others (some 74,000 lines for a 92-line writer, 110,000 for a family's test source):
# compiled up to eight to a batch, each batch parses them once.  Sources of one batch share one translation
# unit, so two of them must not define the same file-local name: the same function or table twice does not
# compile, and worse, two overloads (Word(const uint8_t *, int32_t) in one file, Word(const uint8_t *,
# size_t) in another) would compile and let a call pick the other file's.  px_unity_library therefore reads
# the names that each source defines at file scope (functions, tables, types: the lines that start at column
# 0) and puts a source into the first batch where none of them is defined yet.  A using-directive at file
# scope reaches the sources after it in a batch, so sources batch only with sources of the same directives.
# Moving, adding or merging sources needs nothing here.  PIXTREL_UNITY=OFF compiles every source on its own.
option(PIXTREL_UNITY "Compile libraries and test suites in batches (unity builds)" ON)

# The names a source defines at file scope, in <out>; its file-scope using-directives, in <usings_out>.
function(px_file_scope_names path out usings_out)
  file(STRINGS "${path}" lines REGEX "^[A-Za-z_\\[]")
  set(names)
  set(usings)
  set(type "[A-Za-z_][A-Za-z0-9_:]*(<[^()]*>)?")
  foreach(line IN LISTS lines)
    if(line MATCHES "^using namespace +([A-Za-z_][A-Za-z0-9_:]*)")
      list(APPEND usings ${CMAKE_MATCH_1})
    elseif(line MATCHES "^(namespace|extern|return|else)( |$)")
      continue()
    elseif(line MATCHES "^using +([A-Za-z_][A-Za-z0-9_]*) *= *([^;]*)")
      # The same alias of the same type may be declared twice.
      string(REPLACE " " "" aliased "${CMAKE_MATCH_2}")
      list(APPEND names "${CMAKE_MATCH_1}=${aliased}")
    elseif(line MATCHES "^(struct|class|enum class|enum|union|using) +([A-Za-z_][A-Za-z0-9_]*)")
      list(APPEND names ${CMAKE_MATCH_2})
    elseif(line MATCHES "^(template *<[^()]*> *)?((static|inline|constexpr|const|\\[\\[[a-z_:]*\\]\\]) +)*${type}( *[*&]+)? +[*&]*([A-Za-z_][A-Za-z0-9_]*) *[(=[{]")
      list(APPEND names ${CMAKE_MATCH_6})
    endif()
  endforeach()
  list(REMOVE_DUPLICATES names)
  set(${out} ${names} PARENT_SCOPE)
  set(${usings_out} "${usings}" PARENT_SCOPE)
endfunction()

# px_unity_batches(<out> <path>...): the sources at the given paths, grouped: a source goes into the first
# batch of up to eight sources with its using-directives that defines none of its file-scope names yet.
# <out> is the number of batches, <out>_<i> the paths of batch i.
function(px_unity_batches out)
  set(batches 0)
  foreach(path IN LISTS ARGN)
    px_file_scope_names("${path}" names usings)
    set(chosen -1)
    set(batch 0)
    while(batch LESS batches AND chosen EQUAL -1)
      list(LENGTH batch_${batch}_sources size)
      if(size LESS 8 AND "${batch_${batch}_usings}" STREQUAL "${usings}")
        set(chosen ${batch})
        foreach(name IN LISTS names)
          # An alias is kept as name=type: it clashes with anything else of its name.
          string(REGEX REPLACE "=.*" "" bare "${name}")
          set(same ${batch_${batch}_names})
          list(FILTER same INCLUDE REGEX "^${bare}(=|$)")
          if(NOT bare STREQUAL name)
            list(REMOVE_ITEM same "${name}")
          endif()
          if(same)
            set(chosen -1)
            break()
          endif()
        endforeach()
      endif()
      math(EXPR batch "${batch} + 1")
    endwhile()
    if(chosen EQUAL -1)
      set(chosen ${batches})
      math(EXPR batches "${batches} + 1")
      set(batch_${chosen}_usings "${usings}")
      set(batch_${chosen}_names)
      set(batch_${chosen}_sources)
    endif()
    list(APPEND batch_${chosen}_names ${names})
    list(APPEND batch_${chosen}_sources "${path}")
  endforeach()
  set(${out} ${batches} PARENT_SCOPE)
  set(batch 0)
  while(batch LESS batches)
    set(${out}_${batch} "${batch_${batch}_sources}" PARENT_SCOPE)
    math(EXPR batch "${batch} + 1")
  endwhile()
endfunction()

# px_unity_library(<target>...): the targets' C++ sources compile in the batches of px_unity_batches, a
# batch of one on its own.  CMake compiles a source with include folders, options or definitions of its
# own on its own too (the family test sources, which get their family's folder so).  A source that several
# targets of one folder share keeps the batch of the last of them; in the others it compiles on its own.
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
    set(paths)
    foreach(source IN LISTS sources)
      cmake_path(ABSOLUTE_PATH source BASE_DIRECTORY "${folder}" OUTPUT_VARIABLE path)
      list(APPEND paths "${path}")
    endforeach()
    px_unity_batches(batches ${paths})
    set(batch 0)
    while(batch LESS batches)
      list(LENGTH batches_${batch} size)
      if(size GREATER 1)
        set_source_files_properties(${batches_${batch}} TARGET_DIRECTORY ${target}
                                    PROPERTIES UNITY_GROUP "${target}_${batch}")
      endif()
      math(EXPR batch "${batch} + 1")
    endwhile()
    set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_MODE GROUP)
  endforeach()
endfunction()
