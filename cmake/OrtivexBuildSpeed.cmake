# What keeps a clean build short as the code grows: precompiled headers for the
# heavy third-party headers, unity batches and the lld linker. Each one can be
# switched off for a check build (-DORTIVEX_PCH=OFF -DORTIVEX_UNITY_BUILD=OFF
# shows whether every file includes what it uses; -DORTIVEX_LLD=OFF links
# with the default linker). scripts/build-times.sh shows where the time goes.

# Qt's lower-case `emit` macro breaks third-party headers that use the word as a
# name (oneTBB's profiling.h); the code writes Q_EMIT (scripts/check-no-emit).
add_compile_definitions(QT_NO_EMIT)

option(ORTIVEX_PCH "Precompile the heavy third-party headers (standard library, Qt, VTK)" ON)
option(ORTIVEX_UNITY_BUILD "Compile the sources of a folder in batches (unity build)" ON)
# Each unit loads the precompiled header (about 0.6 s) and compiles again the
# inline and template code its files share; batches of 16 files instead of 8
# leave about 70 fewer units in a whole build.
set(ORTIVEX_UNITY_BATCH_SIZE 16 CACHE STRING "Most source files compiled together in one unity batch")
option(ORTIVEX_LLD "Link with lld when the compiler can use it" ON)

# ---- linker ----
if(ORTIVEX_LLD)
    include(CheckLinkerFlag)
    check_linker_flag(CXX "-fuse-ld=lld" ORTIVEX_HAVE_LLD)
    if(ORTIVEX_HAVE_LLD)
        add_link_options("-fuse-ld=lld")
    else()
        message(STATUS "lld not found: linking with the default linker (scripts/install-deps.sh installs lld)")
    endif()
endif()

# ---- debug sections ----
# The line tables are about two thirds of every executable (a whole build's
# programs, tests and benchmarks came to 2.7 GB, most of the build folder); the
# linker writes them compressed, as gdb and addr2line read them, so a build
# needs far less disk.
include(CheckLinkerFlag)
check_linker_flag(CXX "-Wl,--compress-debug-sections=zlib" ORTIVEX_HAVE_COMPRESSED_DEBUG)
if(ORTIVEX_HAVE_COMPRESSED_DEBUG)
    add_link_options("-Wl,--compress-debug-sections=zlib")
endif()

# ---- precompiled headers ----
# Only third-party headers that many units include and that change only with
# the Debian packages: a project header here would rebuild everything on each
# edit. Angle brackets keep absolute paths out of the generated header. ccache
# caches the header and the units that use it (with the sloppiness set in the
# top CMakeLists.txt) for rebuilds in the same folder; a clone in another folder
# still misses on the header's own compile, and so on the units that use it.
set(ORTIVEX_PCH_HEADERS
    <algorithm> <array> <atomic> <chrono> <cmath> <cstdint> <deque> <functional> <limits>
    <map> <memory> <mutex> <optional> <set> <string> <unordered_map> <utility> <vector>
    <tbb/blocked_range.h> <tbb/parallel_for.h>
    <vtkSmartPointer.h> <vtkPolyData.h> <vtkPoints.h> <vtkCellArray.h> <vtkPointData.h>
    <vtkCellData.h> <vtkIdList.h> <vtkDataArray.h> <vtkFloatArray.h> <vtkTransform.h>
    <vtkActor.h> <vtkProperty.h> <vtkPolyDataMapper.h> <vtkRenderer.h> <vtkCamera.h>
    <vtkRenderWindow.h> <vtkGenericOpenGLRenderWindow.h> <vtkCellPicker.h>)
set(ORTIVEX_PCH_QT_HEADERS
    <QObject> <QString> <QStringList> <QVariant> <QVariantMap> <QHash> <QJsonArray>
    <QJsonObject> <QPointer> <QTimer> <QSettings> <QWidget> <QLabel> <QPushButton>
    <QVBoxLayout> <QHBoxLayout> <QQuickWidget>)
set(ORTIVEX_PCH_TEST_HEADERS <gtest/gtest.h> <gmock/gmock.h>)
set(ORTIVEX_PCH_TEST_QT_HEADERS <QCoreApplication> <QApplication> <QSignalSpy> <QTest>)

# Gives `target` (of `area`, an area of src/ or a folder of tests/) precompiled
# headers. `kind` is "program" or "test" (tests add Google Test and Qt Test).
# Every area takes Qt with the rest: two thirds of the units of the geometry
# areas include it through their headers anyway, and parsing it cost each of
# them about 2 s, where loading the larger header costs the others 0.3 s.
# The first target of a kind builds the header, later ones reuse
# its file (REUSE_FROM): their compile flags are the same. A unit that must not
# take it (another language standard) has the source property
# SKIP_PRECOMPILE_HEADERS; CGAL units live in their own targets and never get it.
# Files that cannot take the precompiled header, by path from the source root
# (they also stay out of unity batches):
# - a using-directive of the file makes a name it uses (`detail`) ambiguous
#   with one the precompiled header declares;
# - `slots` as a plain name, in the file or a header it includes (a count, a
#   member), which Qt in the precompiled header defines as a macro (the list
#   ORTIVEX_SLOTS_AS_NAME, which the unity batches leave out too).
set(ORTIVEX_SLOTS_AS_NAME
    benchmarks/HelmetAssemblyBenchmark.cpp
    src/tools/geom/ParallelSlots.cpp
    src/tools/headanalysis/SlabVolumeIntegration.cpp
    src/tools/helmet/geometry/HelmetAssembly.cpp
    src/tools/helmet/geometry/LinerCut.cpp
    src/tools/helmet/geometry/RailShellMeasurement.cpp
    src/tools/helmet/ShellBuild.cpp
    src/tools/helmet/geometry/SurfaceDistances.cpp
    src/tools/helmet/geometry/VentPlanning.cpp
    tests/tools/geom/ParallelSlotsTest.cpp
    tests/tools/helmet/geometry/HelmetAssemblyTest.cpp
    tests/tools/helmet/HelmetBadInputTest.cpp
    tests/tools/helmet/HelmetShellBuildTest.cpp
    tests/tools/helmet/geometry/LinerCutTest.cpp
    tests/tools/helmet/geometry/VentPlanningTest.cpp)
set(ORTIVEX_PCH_EXCLUDED
    tests/infrastructure/diagnostics/VtkErrorFunnelTest.cpp
    ${ORTIVEX_SLOTS_AS_NAME})

function(ortivex_precompile_headers target kind area)
    if(NOT ORTIVEX_PCH)
        return()
    endif()
    foreach(relative IN LISTS ORTIVEX_PCH_EXCLUDED)
        set_source_files_properties("${PROJECT_SOURCE_DIR}/${relative}" PROPERTIES SKIP_PRECOMPILE_HEADERS ON)
    endforeach()
    set(headers ${ORTIVEX_PCH_HEADERS} ${ORTIVEX_PCH_QT_HEADERS})
    # An optional fourth argument names the group of targets that share one
    # header (default: `kind`); targets compiled with other flags need their own.
    set(flavour ${kind})
    if(ARGC GREATER 3)
        set(flavour ${ARGV3})
    endif()
    if(kind STREQUAL "test")
        list(APPEND headers ${ORTIVEX_PCH_TEST_HEADERS} ${ORTIVEX_PCH_TEST_QT_HEADERS})
    endif()
    get_property(owner GLOBAL PROPERTY ORTIVEX_PCH_OWNER_${flavour})
    if(owner)
        target_precompile_headers(${target} REUSE_FROM ${owner})
    else()
        target_precompile_headers(${target} PRIVATE ${headers})
        set_property(GLOBAL PROPERTY ORTIVEX_PCH_OWNER_${flavour} ${target})
    endif()
endfunction()

# ---- unity batches ----
# Files that cannot share a unit with the other files of their folder, by path
# from the source root. The usual reason is a helper in an anonymous namespace
# (or a static one) whose name another file of the same folder also uses: in
# one unit the two collide. Such a file is compiled on its own; add it here
# (with the reason) rather than renaming code for the build. A new file of a
# folder that fails with "redefinition of ..." in a unity batch belongs here.
set(ORTIVEX_UNITY_EXCLUDED
    # A helper name (anonymous namespace or static) that another file of its folder
    # also uses:
    benchmarks/HeadAnalysisBenchmark.cpp
    benchmarks/HeadSliceVolumesBenchmark.cpp
    src/app/HeadClinicalFocus.cpp
    src/scene/MeshShells.cpp
    src/scene/PlyMeshReader.cpp
    src/tools/cranial/HsdSliceHandler.cpp
    src/tools/cut/SplineLoopCutService.cpp
    src/tools/geom/HoleFilling.cpp
    src/tools/geom/HoleTriangulation.cpp
    src/tools/headanalysis/SlabVolumeIntegration.cpp
    benchmarks/SculptBenchmark.cpp
    tests/reports/common/ReportBrandingTest.cpp
    tests/reports/common/ReportTextTest.cpp
    # Includes scene/Lang.h: its namespace Lang would hide cranialreport::Lang in the files after it.
    tests/reports/cranial/ScanReportExportTest.cpp
    tests/tools/remesh/RemeshBadInputTest.cpp
    # Its test helper struct MapperState has the name of the pipeline meshes' own.
    tests/tools/helmet/CurvatureHeatmapHandlerTest.cpp
    src/reports/longitudinal/MetricSeries.cpp
    src/reports/longitudinal/ScalePlausibility.cpp
    src/tools/hsd/geometry/FlattenSolver.cpp
    src/tools/hsd/geometry/HoleLayout.cpp
    src/tools/hsd/HsdFlattenHandler.cpp
    src/tools/hsd/geometry/PatternPlacementService.cpp
    src/tools/helmet/geometry/CurvatureFields.cpp
    src/tools/helmet/HelmetTargetHandler.cpp
    src/tools/helmet/geometry/HelmetZoneArrays.cpp
    src/tools/hsd/geometry/PatternCuttingService.cpp
    src/tools/sculpt/SculptSmoothingService.cpp
    src/tools/smoothing/MeshNeighbourhood.cpp
    src/ui/components/tools/SculptToolLayout.cpp
    src/viewport/CustomInteractorStyleGizmoHandles.cpp
    src/viewport/CustomInteractorStyleToolClicks.cpp
    src/viewport/CustomInteractorStyleToolFamilies.cpp
    src/viewport/VtkWidgetToolDock.cpp
    src/workspaces/ScoliosisWorkspace.cpp
    src/tools/alignment/HeadAlignmentHandlerRings.cpp
    src/tools/helmet/HelmetShellBuildJob.cpp
    src/tools/helmet/geometry/LinerOffset.cpp
    src/viewport/StrapSlotGizmoSet.cpp
    benchmarks/HeadSlicerPlacementBenchmark.cpp
    benchmarks/TorsoModelBenchmark.cpp
    tests/reports/longitudinal/LongitudinalSectionsTest.cpp
    tests/tools/helmet/geometry/LinerOffsetTest.cpp
    tests/tools/helmet/geometry/SolidHelmetBuilderTest.cpp
    tests/tutorial/TutorialProgressTest.cpp
    tests/viewport/StrapSlotGizmoSetTest.cpp
    tests/scene/RingTest.cpp
    tests/tools/alignment/PlaceHeadMarkerCommandTest.cpp
    tests/tools/cranial/CranialSymmetryHandlerTest.cpp
    tests/tools/crop/MarkerCommandTest.cpp
    tests/tools/helmet/geometry/DonningCheckTest.cpp
    tests/tools/helmet/geometry/FitAnalysisTest.cpp
    tests/tools/helmet/geometry/SymmetryPlaneTest.cpp
    tests/tools/remesh/IsotropicRemeshTest.cpp
    tests/tools/remesh/RemeshAndSmoothTest.cpp
    tests/tools/smoothing/SmoothingToolTest.cpp
    tests/ui/components/tools/CranialSaveToServerDialogTest.cpp
    tests/ui/components/tools/CropToolTest.cpp
    tests/ui/components/tools/HeadAlignmentToolTest.cpp
    tests/ui/components/tools/HeadSlicerToolTest.cpp
    tests/ui/components/tools/ImportToolTest.cpp
    tests/ui/components/tools/SculptToolTest.cpp
    tests/workspaces/WorkspaceTemplateTest.cpp
    # Includes GLEW first, which must come before any OpenGL header a file
    # before it in a batch includes (through Qt's OpenGL classes):
    src/viewport/VtkFramebufferBlit.cpp
    # A name made ambiguous by a using-directive (see ORTIVEX_PCH_EXCLUDED):
    tests/infrastructure/diagnostics/VtkErrorFunnelTest.cpp
    # `slots` or `emit` as a plain name, in the file or a header it includes, which
    # Qt defines as a macro:
    src/scene/LoadedFaces.cpp
    src/tools/geom/SurfaceNormals.cpp
    ${ORTIVEX_SLOTS_AS_NAME}
)

# Turns on unity batches for `target`: its .cpp files are grouped by folder,
# at most ORTIVEX_UNITY_BATCH_SIZE per batch, in name order, and each batch is
# one generated unit that includes its files. Grouping by folder keeps a new
# file from shifting the batches of other folders. The batch files include
# their sources by paths relative to themselves (CMake's own UNITY_BUILD writes
# absolute ones), so with the build folder inside the clone the compiler cache
# hits from any clone folder. The files of a batch stay in the target as
# headers, for IDEs. Must be called in the directory that created the target
# (source properties are per directory).
function(ortivex_unity_batches target)
    if(NOT ORTIVEX_UNITY_BUILD)
        return()
    endif()
    get_target_property(sources ${target} SOURCES)
    list(FILTER sources INCLUDE REGEX "\\.cpp$")
    list(SORT sources)
    set(batches "")
    foreach(source IN LISTS sources)
        get_filename_component(path "${source}" ABSOLUTE)
        file(RELATIVE_PATH relative "${PROJECT_SOURCE_DIR}" "${path}")
        get_source_file_property(skip "${path}" SKIP_UNITY_BUILD_INCLUSION)
        get_source_file_property(options "${path}" COMPILE_OPTIONS)
        # A batch takes the precompiled header: a file that must not stays out.
        get_source_file_property(no_pch "${path}" SKIP_PRECOMPILE_HEADERS)
        if(skip OR options OR no_pch OR relative IN_LIST ORTIVEX_UNITY_EXCLUDED)
            continue()
        endif()
        get_filename_component(folder "${relative}" DIRECTORY)
        string(MAKE_C_IDENTIFIER "${folder}" folder_id)
        if(NOT DEFINED count_${folder_id})
            set(count_${folder_id} 0)
        endif()
        math(EXPR index "${count_${folder_id}} / ${ORTIVEX_UNITY_BATCH_SIZE}")
        math(EXPR count_${folder_id} "${count_${folder_id}} + 1")
        set(batch "${folder_id}_${index}")
        if(NOT batch IN_LIST batches)
            list(APPEND batches ${batch})
            set(files_${batch} "")
        endif()
        list(APPEND files_${batch} "${path}")
    endforeach()
    set(unity_dir "${CMAKE_CURRENT_BINARY_DIR}/unity/${target}")
    foreach(batch IN LISTS batches)
        list(LENGTH files_${batch} n)
        if(n LESS 2)
            continue()
        endif()
        set(content "// Unity batch of ${target}, generated by cmake/OrtivexBuildSpeed.cmake.\n")
        foreach(path IN LISTS files_${batch})
            file(RELATIVE_PATH include "${unity_dir}" "${path}")
            string(APPEND content "#include \"${include}\"\n")
        endforeach()
        # Written only when it changes, so an unchanged batch is not rebuilt.
        file(CONFIGURE OUTPUT "${unity_dir}/${batch}.cpp" CONTENT "${content}")
        set_source_files_properties(${files_${batch}} PROPERTIES HEADER_FILE_ONLY ON)
        target_sources(${target} PRIVATE "${unity_dir}/${batch}.cpp")
    endforeach()
endfunction()
