# What keeps a clean build short as the code grows. -DORTIVEX_LLD=OFF links with
# the default linker. scripts/build-times.sh shows where the time goes.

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
