# velmora_path_maps(VAR): compile options that keep the folders this project
# is checked out and built in out of its binaries (__FILE__, debug
# information): paths are written relative to the project's source folder. A
# compiler launcher such as ccache may have made them relative to the build
# folder already; those are mapped too.
function(velmora_path_maps var)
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
    list(APPEND maps "-fdebug-prefix-map=${folder}" "-fmacro-prefix-map=${folder}")
  endforeach()
  set(${var} ${maps} PARENT_SCOPE)
endfunction()
