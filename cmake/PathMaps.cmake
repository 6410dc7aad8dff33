# velmora_path_maps(VAR [ALWAYS]): compile options that keep the folders this
# project is checked out and built in out of its binaries (__FILE__, debug
# information): paths are written relative to the project's source folder. A
# compiler launcher such as ccache may have made them relative to the build
# folder already; those are mapped too.
# Only in the builds that ship (Release, MinSizeRel, RelWithDebInfo): a Debug
# build keeps its real paths, so that a debugger finds the sources. ALWAYS
# gives the options whatever the build type (for a build that has none).
function(velmora_path_maps var)
  cmake_parse_arguments(PARSE_ARGV 1 ARG "ALWAYS" "" "")
  file(RELATIVE_PATH source_from_build "${PROJECT_BINARY_DIR}" "${PROJECT_SOURCE_DIR}")
  string(REGEX REPLACE "/$" "" source_from_build "${source_from_build}")
  set(folders "${PROJECT_SOURCE_DIR}/=")
  if(source_from_build)
    list(APPEND folders "${source_from_build}/=")
  endif()
  # Last, so that it wins for a build folder inside the source folder.
  list(APPEND folders "${PROJECT_BINARY_DIR}=.")
  # -ffile-prefix-map's two halves, given apart: a later -fmacro-prefix-map
  # (Quellix's own, for its record) then wins, as it would not over -ffile-prefix-map.
  set(maps)
  foreach(folder ${folders})
    foreach(option "-fdebug-prefix-map=${folder}" "-fmacro-prefix-map=${folder}")
      if(ARG_ALWAYS)
        list(APPEND maps "${option}")
      else()
        list(APPEND maps "$<$<CONFIG:Release,MinSizeRel,RelWithDebInfo>:${option}>")
      endif()
    endforeach()
  endforeach()
  set(${var} ${maps} PARENT_SCOPE)
endfunction()
