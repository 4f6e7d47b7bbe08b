# The program's layers, from the bottom up: each folder of src/ is a static
# library that links only the layers below it, and includes name the folder
# ("fast/plan.h").
#
# So that a reach upward fails to build rather than only to pass review, a
# layer does not get src/ on its include path: it gets a folder of its own
# under the build tree that holds a link to each layer it may use, itself
# and those below. An include of a higher layer finds nothing there.
set(PERFEKTGAS_LAYERS text rules platform model generator fast engine picture study console program)

# The door: the headers of study/ that are the whole of the engine a face
# (the console program, the page, the Python module) may see. A face's
# folder of links holds these in place of the layers up to study, so that
# a face that includes anything else below the door fails to build.
set(PERFEKTGAS_DOOR_LAYER study)
set(PERFEKTGAS_DOOR face.h face_types.h columns.h)

# After: VIEW/study holds a link to each of the door's headers and nothing
# else.
function(perfektgas_door_view view)
  file(MAKE_DIRECTORY ${view}/${PERFEKTGAS_DOOR_LAYER})
  foreach(header IN LISTS PERFEKTGAS_DOOR)
    file(CREATE_LINK ${PROJECT_SOURCE_DIR}/src/${PERFEKTGAS_DOOR_LAYER}/${header}
      ${view}/${PERFEKTGAS_DOOR_LAYER}/${header} SYMBOLIC)
  endforeach()
endfunction()

# The folder of links a face outside src/ includes from: the door alone.
set(PERFEKTGAS_DOOR_VIEW ${PROJECT_BINARY_DIR}/faces/door)
perfektgas_door_view(${PERFEKTGAS_DOOR_VIEW})

# Before: the layers below NAME are defined. After: the library
# perfektgas_NAME of SOURCES links them all, and sees only them and itself;
# with FACE, a face's layer, it sees the layers above the door's and the
# door alone of those below (its folder of links is faces/NAME then).
function(perfektgas_layer name)
  cmake_parse_arguments(PARSE_ARGV 1 layer "FACE" "" "SOURCES")
  list(FIND PERFEKTGAS_LAYERS ${name} position)
  if(position LESS 0)
    message(FATAL_ERROR "perfektgas_layer: ${name} is not one of PERFEKTGAS_LAYERS")
  endif()
  set(view ${PROJECT_BINARY_DIR}/layers/${name})
  list(FIND PERFEKTGAS_LAYERS ${PERFEKTGAS_DOOR_LAYER} door)
  if(layer_FACE)
    set(view ${PROJECT_BINARY_DIR}/faces/${name})
    perfektgas_door_view(${view})
  endif()
  file(MAKE_DIRECTORY ${view})
  add_library(perfektgas_${name} STATIC ${layer_SOURCES})
  target_link_libraries(perfektgas_${name} PUBLIC perfektgas_options)
  target_include_directories(perfektgas_${name} PRIVATE ${view})
  foreach(index RANGE ${position})
    list(GET PERFEKTGAS_LAYERS ${index} layer)
    if(NOT layer_FACE OR index GREATER door)
      file(CREATE_LINK ${PROJECT_SOURCE_DIR}/src/${layer} ${view}/${layer} SYMBOLIC)
    endif()
    if(NOT layer STREQUAL name)
      target_link_libraries(perfektgas_${name} PUBLIC perfektgas_${layer})
    endif()
  endforeach()
endfunction()

# The README lists the layers, one line each ("- `src/rules/`: ..."), from
# the bottom up; configuring stops when that list and the folders part.
function(perfektgas_check_layer_list readme)
  file(STRINGS ${readme} lines REGEX "^- `src/[a-z_]+/`")
  set(listed)
  foreach(line IN LISTS lines)
    string(REGEX REPLACE "^- `src/([a-z_]+)/`.*" "\\1" layer "${line}")
    list(APPEND listed ${layer})
  endforeach()
  file(GLOB folders LIST_DIRECTORIES true RELATIVE ${PROJECT_SOURCE_DIR}/src
    ${PROJECT_SOURCE_DIR}/src/*)
  list(SORT folders)
  set(layers ${PERFEKTGAS_LAYERS})
  list(SORT layers)
  if(NOT listed STREQUAL PERFEKTGAS_LAYERS OR NOT folders STREQUAL layers)
    message(FATAL_ERROR "The layers differ: README.md lists \"${listed}\", src/ holds "
      "\"${folders}\", cmake/layers.cmake defines \"${PERFEKTGAS_LAYERS}\" (bottom up)")
  endif()
endfunction()
