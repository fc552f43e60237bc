# The areas of src/ and the one direction of their dependencies, lowest first.
#
# A file under src/ may include files of its own area and of any area on an
# earlier line; areas on the same line are siblings and include neither each
# other nor anything later. A file belongs to the longest entry that starts its
# path (src/tools/geom/X.h is in "tools/geom", src/tools/crop/X.h in "tools").
# "tools/geom" holds the shared geometry kernels: they include nothing above
# scene. src/CMakeLists.txt builds one library per area from this table, each
# linking only the areas before it, and cmake/CheckIncludes.cmake (the
# include_direction test, also scripts/check-includes) fails on any include
# that points the other way.
set(ORTIVEX_AREA_ORDER
    "resources"
    "core"
    "scene"
    "tools/geom"
    "viewport"
    "ui"
    "tools"
    "workspaces"
    "infrastructure"
    "domain tutorial reports compare shell"
    "app")
