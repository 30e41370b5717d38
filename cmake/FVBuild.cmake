# Shared build settings: warnings, sanitizers and the installed layout mirrored in the build tree.

set(FV_COMMON_WARNINGS -Wall -Wextra -Wno-multichar)
if(FV_SANITIZE)
    add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
    add_link_options(-fsanitize=address,undefined)
endif()

# Fuzzing shares the sanitizer build: the whole tree carries libFuzzer's coverage hooks and
# only the fuzz programs link libFuzzer's driver, so no second build of the tree is needed.
option(FV_FUZZ "Instrument the tree for libFuzzer and build the fuzz programs with it (clang)" OFF)
if(FV_FUZZ)
    if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
        message(FATAL_ERROR "FV_FUZZ needs clang (libFuzzer); this build uses ${CMAKE_CXX_COMPILER_ID}")
    endif()
    add_compile_options(-fsanitize=fuzzer-no-link)
endif()

# The build tree lays the data source out as it is installed below the TWAIN folder, so that
# the running system finds its bundles the same way in both places. FV_TWAIN_DIR points the
# system at a TWAIN folder other than the installed one (tests set it to this tree).
set(FV_TWAIN_DIR "${CMAKE_BINARY_DIR}/twain")
set(FV_DS_NAME "Quelmora 7100K.ds")
set(FV_DS_CONTENTS "${FV_TWAIN_DIR}/${FV_DS_NAME}/Contents")
set(FV_FRAMEWORKS_DIR "${FV_DS_CONTENTS}/Frameworks")
set(FV_PLUGINS_DIR "${FV_DS_CONTENTS}/Plugins")
set(FV_FRAMEWORK_BUNDLE "${FV_FRAMEWORKS_DIR}/FVKT101.framework")
set(FV_LIBEXEC_DIR "${CMAKE_BINARY_DIR}/libexec")
set(FV_PLATFORM_LIB_DIR "${CMAKE_BINARY_DIR}/lib")

# Applies the project's warnings to a target.
function(fv_warnings target)
    target_compile_options(${target} PRIVATE ${FV_COMMON_WARNINGS})
endfunction()

# Collects the sources of one folder (one class or module per file pair).
function(fv_glob_sources out dir)
    file(GLOB _srcs CONFIGURE_DEPENDS "${dir}/*.cpp" "${dir}/*.c")
    set(${out} ${_srcs} PARENT_SCOPE)
endfunction()

# One GoogleTest program per tests/ folder, discovered by CTest. The environment points the
# system at the build tree's TWAIN folder.
function(fv_add_test_dir name dir)
    cmake_parse_arguments(ARG "" "" "LIBS" ${ARGN})
    file(GLOB _srcs CONFIGURE_DEPENDS "${dir}/*.cpp")
    if(NOT _srcs)
        return()
    endif()
    add_executable(${name} ${_srcs})
    fv_warnings(${name})
    target_link_libraries(${name} PRIVATE ${ARG_LIBS} fv_testsupport GTest::gtest_main GTest::gmock)
    include(GoogleTest)
    gtest_discover_tests(${name}
        DISCOVERY_MODE PRE_TEST
        PROPERTIES ENVIRONMENT "FV_TWAIN_DIR=${FV_TWAIN_DIR};FV_SOURCE_DIR=${CMAKE_SOURCE_DIR}")
endfunction()

# CMake leaves folders inside a "*.framework" out of the automatic run paths.
set(CMAKE_BUILD_RPATH "${FV_FRAMEWORK_BUNDLE}/Contents/Linux")
