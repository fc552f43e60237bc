# What keeps a clean build short as the code grows: precompiled headers for the
# heavy third-party headers and the lld linker. Each one can be switched off for
# a check build (-DORTIVEX_PCH=OFF shows whether every file includes what it
# uses; -DORTIVEX_LLD=OFF links with the default linker). scripts/build-times.sh shows where the time goes.

option(ORTIVEX_PCH "Precompile the heavy third-party headers (standard library, Qt, VTK)" ON)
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

# ---- precompiled headers ----
# Only third-party headers that many units include and that change only with
# the Debian packages: a project header here would rebuild everything on each
# edit. Angle brackets keep absolute paths out of the generated header, so the
# compiler cache hits from any clone folder (ccache needs the sloppiness set in
# the top CMakeLists.txt for this).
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

# Qt defines `slots`, `signals` and `emit` as macros. The geometry code of these
# areas (and their tests) uses such words as plain names (a `slots` count, an
# `emit` step), so their precompiled header leaves Qt out and their units
# include Qt themselves where they use it. The other areas get Qt precompiled.
set(ORTIVEX_PCH_WITHOUT_QT_AREAS "scene" "tools/geom" "tools" "benchmarks")

# Gives `target` (of `area`, an area of src/ or a folder of tests/) precompiled
# headers. `kind` is "program" or "test" (tests add Google Test and Qt Test).
# The first target of a kind and Qt choice builds the header, later ones reuse
# its file (REUSE_FROM): their compile flags are the same. A unit that must not
# take it (another language standard) has the source property
# SKIP_PRECOMPILE_HEADERS; CGAL units live in their own targets and never get it.
function(ortivex_precompile_headers target kind area)
    if(NOT ORTIVEX_PCH)
        return()
    endif()
    set(headers ${ORTIVEX_PCH_HEADERS})
    set(flavour ${kind})
    if(kind STREQUAL "test")
        list(APPEND headers ${ORTIVEX_PCH_TEST_HEADERS})
    endif()
    if(NOT area IN_LIST ORTIVEX_PCH_WITHOUT_QT_AREAS)
        string(APPEND flavour "_qt")
        # tbb (above) comes before Qt: Qt's `emit` macro breaks tbb's headers.
        list(APPEND headers ${ORTIVEX_PCH_QT_HEADERS})
        if(kind STREQUAL "test")
            list(APPEND headers ${ORTIVEX_PCH_TEST_QT_HEADERS})
        endif()
    endif()
    get_property(owner GLOBAL PROPERTY ORTIVEX_PCH_OWNER_${flavour})
    if(owner)
        target_precompile_headers(${target} REUSE_FROM ${owner})
    else()
        target_precompile_headers(${target} PRIVATE ${headers})
        set_property(GLOBAL PROPERTY ORTIVEX_PCH_OWNER_${flavour} ${target})
    endif()
endfunction()
