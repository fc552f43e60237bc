# Every third-party package the build needs. A missing one stops configuration
# with the package name and the script that installs it.

set(_ortivex_install_hint "run 'sudo scripts/install-deps.sh' (Debian 12) to install it")

macro(ortivex_require pkg)
    find_package(${pkg} ${ARGN} QUIET)
    if(NOT ${pkg}_FOUND)
        message(FATAL_ERROR "Ortivex needs ${pkg}, which was not found: ${_ortivex_install_hint}.")
    endif()
endmacro()

set(ORTIVEX_QT_COMPONENTS Core Gui Widgets Network Concurrent Qml Quick QuickWidgets
    QuickControls2 OpenGL OpenGLWidgets Svg WebEngineCore HttpServer Test)
find_package(Qt6 COMPONENTS ${ORTIVEX_QT_COMPONENTS} QUIET)
foreach(_c IN LISTS ORTIVEX_QT_COMPONENTS)
    if(NOT Qt6${_c}_FOUND)
        message(FATAL_ERROR "Ortivex needs the Qt 6 module ${_c}, which was not found: ${_ortivex_install_hint}.")
    endif()
endforeach()

# Debian's VTK 9.1 config names an MPI target that nothing defines.
if(NOT TARGET MPI::MPI_C)
    add_library(MPI::MPI_C INTERFACE IMPORTED)
endif()
set(ORTIVEX_VTK_COMPONENTS
    CommonCore CommonDataModel CommonTransforms CommonMath CommonMisc
    CommonComputationalGeometry CommonExecutionModel
    FiltersCore FiltersGeneral FiltersGeometry FiltersModeling FiltersSources
    FiltersExtraction FiltersHybrid
    IOCore IOGeometry IOPLY IOXML
    RenderingCore RenderingOpenGL2 RenderingAnnotation RenderingFreeType
    InteractionStyle InteractionWidgets)
find_package(VTK 9.1 COMPONENTS ${ORTIVEX_VTK_COMPONENTS} QUIET)
if(NOT VTK_FOUND)
    message(FATAL_ERROR "Ortivex needs VTK 9.1 (${VTK_NOT_FOUND_MESSAGE}): ${_ortivex_install_hint}.")
endif()

ortivex_require(CGAL)
ortivex_require(Eigen3 3.4 NO_MODULE)
ortivex_require(TBB)
ortivex_require(Qt6Keychain)

find_package(PkgConfig QUIET)
if(NOT PkgConfig_FOUND)
    message(FATAL_ERROR "Ortivex needs pkg-config: ${_ortivex_install_hint}.")
endif()
pkg_check_modules(SODIUM QUIET IMPORTED_TARGET libsodium)
if(NOT SODIUM_FOUND)
    message(FATAL_ERROR "Ortivex needs libsodium, which was not found: ${_ortivex_install_hint}.")
endif()

if(ORTIVEX_BUILD_TESTS)
    ortivex_require(GTest)
endif()
if(ORTIVEX_BUILD_BENCHMARKS)
    ortivex_require(benchmark)
endif()
