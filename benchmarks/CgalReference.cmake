# CGAL reference calls, timed beside the program's kernels: their own unit,
# built in the CGAL job pool and linked into ortivex_benchmarks
# (benchmarks/CMakeLists.txt). Included from the top CMakeLists.txt before
# any folder is added, so that Ninja starts this slowest unit first.
add_library(ortivex_bench_cgal OBJECT "${CMAKE_CURRENT_LIST_DIR}/CgalReferenceCgal.cpp")
target_link_libraries(ortivex_bench_cgal PRIVATE ortivex_deps CGAL::CGAL)
# CGAL's Parallel_tag references run on oneTBB, which the program links anyway.
target_compile_definitions(ortivex_bench_cgal PRIVATE CGAL_LINKED_WITH_TBB)
set_property(TARGET ortivex_bench_cgal PROPERTY JOB_POOL_COMPILE cgal)
