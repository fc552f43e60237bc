# The areas of src/ and the one direction of their dependencies, lowest first.
#
# A file under src/ may include files of its own area and of any area on an
# earlier line; areas on the same line are siblings and include neither each
# other nor anything later. A file belongs to the longest entry that starts its
# path (src/tools/geom/X.h is in "tools/geom", src/tools/crop/X.h in "tools").
# "tools/geom" holds the shared geometry kernels: they include nothing above
# scene. "tools/scoliosis/geometry" holds the scoliosis family's kernels, whose
# result types the scoliosis panels of ui show: they sit above the shared
# kernels and below viewport. src/CMakeLists.txt builds one library per area from this table, each
# linking only the areas before it, and cmake/CheckIncludes.cmake (the
# include_direction test, also scripts/check-includes) fails on any include
# that points the other way.
set(ORTIVEX_AREA_ORDER
    "resources"
    "core"
    "scene"
    "tools/geom"
    "tools/scoliosis/geometry"
    "viewport"
    "ui"
    "tools"
    "workspaces"
    "infrastructure"
    "domain tutorial reports compare shell"
    "app")

# ---- reading the table (used by src/CMakeLists.txt and CheckIncludes.cmake) ----

# Sets ORTIVEX_AREAS (every area, longest name first) and ORTIVEX_AREA_LEVEL_<area>
# (the line of the table, 0 = lowest) in the caller's scope.
macro(ortivex_read_area_order)
    set(ORTIVEX_AREAS "")
    set(_ortivex_level 0)
    foreach(_ortivex_line IN LISTS ORTIVEX_AREA_ORDER)
        string(REPLACE " " ";" _ortivex_line_areas "${_ortivex_line}")
        foreach(_ortivex_area IN LISTS _ortivex_line_areas)
            set(ORTIVEX_AREA_LEVEL_${_ortivex_area} ${_ortivex_level})
            list(APPEND ORTIVEX_AREAS "${_ortivex_area}")
        endforeach()
        math(EXPR _ortivex_level "${_ortivex_level} + 1")
    endforeach()
    # Longest first, so that "tools/geom" is matched before "tools".
    list(SORT ORTIVEX_AREAS ORDER DESCENDING)
endmacro()

# Sets out_var to the area that owns `path` (relative to src/), or "" when none does.
# Needs ortivex_read_area_order first.
function(ortivex_area_of path out_var)
    foreach(area IN LISTS ORTIVEX_AREAS)
        string(LENGTH "${area}/" n)
        string(SUBSTRING "${path}" 0 ${n} head)
        if(head STREQUAL "${area}/")
            set(${out_var} "${area}" PARENT_SCOPE)
            return()
        endif()
    endforeach()
    set(${out_var} "" PARENT_SCOPE)
endfunction()
