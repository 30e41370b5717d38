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

# The build tree is laid out as an installation prefix: the TWAIN folder is lib/twain in both,
# the transport bundle lib/QVLR7731, the button monitor libexec. Every library therefore finds
# the others through the same $ORIGIN-relative run paths in the build tree and once installed.
# FV_TWAIN_DIR points the system at a TWAIN folder other than the installed one (tests set it
# to this tree).
set(FV_TWAIN_DIR "${CMAKE_BINARY_DIR}/lib/twain")
# Where cmake --install puts the data source: the folder Linux TWAIN source managers search.
set(FV_TWAIN_INSTALL_DIR "lib/twain")
set(FV_DS_NAME "Quelmora 7100K.ds")
set(FV_DS_CONTENTS "${FV_TWAIN_DIR}/${FV_DS_NAME}/Contents")
set(FV_FRAMEWORKS_DIR "${FV_DS_CONTENTS}/Frameworks")
set(FV_PLUGINS_DIR "${FV_DS_CONTENTS}/Plugins")
set(FV_FRAMEWORK_BUNDLE "${FV_FRAMEWORKS_DIR}/FVKT101.framework")
set(FV_LIBEXEC_DIR "${CMAKE_BINARY_DIR}/libexec")
# The same places below the installation prefix.
set(FV_DS_INSTALL_CONTENTS "${FV_TWAIN_INSTALL_DIR}/${FV_DS_NAME}/Contents")
set(FV_FRAMEWORKS_INSTALL_DIR "${FV_DS_INSTALL_CONTENTS}/Frameworks")
set(FV_FRAMEWORK_BUNDLE_INSTALL_DIR "${FV_FRAMEWORKS_INSTALL_DIR}/FVKT101.framework")
set(FV_PLUGINS_INSTALL_DIR "${FV_DS_INSTALL_CONTENTS}/Plugins")
# The driver data below the prefix (<prefix>/share/Quelmora 7100K), where the installed system
# looks first.
set(FV_DATA_INSTALL_DIR "share")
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

# Test programs are two thirds of the sanitizer build, and the cost is in their own files: the
# test macros expand into much code that the optimiser, the full debug information and the
# fuzzer's coverage hooks each make dearer to compile. The code under test keeps the build's
# flags; a test file is compiled without optimisation, with line tables only (enough for the
# sanitizers' stack traces) and without coverage hooks, which only the code the fuzz programs
# reach needs. Each of those halves a test file's compile time again; the tests' own code is
# little of what they run, since the code under test keeps its optimisation.
function(fv_test_compile_options target)
    if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
        return()
    endif()
    get_target_property(_opts ${target} COMPILE_OPTIONS)
    if(_opts)
        list(REMOVE_ITEM _opts -fsanitize=fuzzer-no-link)
        set_target_properties(${target} PROPERTIES COMPILE_OPTIONS "${_opts}")
    endif()
    if(CMAKE_BUILD_TYPE MATCHES "^(RelWithDebInfo|Debug)$")
        target_compile_options(${target} PRIVATE -O0 -gline-tables-only)
    endif()
endfunction()

# A test file costs more in the headers it reads (the code under test's, GoogleTest's) and in
# the test macros' templates instantiated again for every file than in its own code. A test
# program therefore compiles its files several to a translation unit, which takes a third to a
# half of the processor time of compiling them one by one. The files of one program share their
# anonymous namespaces and using-directives that way, so each file names its own helpers apart
# from the other files', or keeps its tests and helpers in a namespace named after the file
# inside its anonymous one.
# A rebuild after an edit recompiles the edited file's whole batch; FV_UNITY_TESTS=OFF builds
# every file alone.
option(FV_UNITY_TESTS "Compile the files of a test program several to a translation unit" ON)
set(FV_UNITY_TESTS_BATCH 8 CACHE STRING "Test files per translation unit with FV_UNITY_TESTS")

# A program marked SUITES may run each of its suites in one process (FV_TEST_SUITES, which CI
# turns on): its unit tests cost less than starting the program does. Without it every test is
# a ctest test of its own, to be run by name.
option(FV_TEST_SUITES "Run each suite of the test programs marked SUITES in one process" OFF)

# One GoogleTest program per tests/ folder, discovered by CTest. The environment points the
# system at the build tree's TWAIN folder, and leaves the display unset: tests that show
# windows start an X server of their own.
function(fv_add_test_dir name dir)
    cmake_parse_arguments(ARG "SUITES" "" "LIBS" ${ARGN})
    file(GLOB _srcs CONFIGURE_DEPENDS "${dir}/*.cpp")
    if(NOT _srcs)
        return()
    endif()
    # Every program carries the build tree's TWAIN folder and the source tree as its defaults,
    # so that it also runs on its own, outside ctest; the one file that sets them is compiled
    # once for all programs.
    if(NOT TARGET fv_build_tree_defaults)
        add_library(fv_build_tree_defaults OBJECT
            ${PROJECT_SOURCE_DIR}/tests/support/BuildTreeDefaults.cpp)
        target_compile_definitions(fv_build_tree_defaults PRIVATE
            FV_DEFAULT_TWAIN_DIR="${FV_TWAIN_DIR}" FV_DEFAULT_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
        fv_warnings(fv_build_tree_defaults)
        fv_test_compile_options(fv_build_tree_defaults)
    endif()
    add_executable(${name} ${_srcs})
    fv_warnings(${name})
    target_link_libraries(${name} PRIVATE ${ARG_LIBS} fv_build_tree_defaults fv_testsupport
        GTest::gtest_main GTest::gmock)
    fv_test_compile_options(${name})
    set_target_properties(${name} PROPERTIES FV_TEST_PROGRAM TRUE)
    if(FV_UNITY_TESTS)
        set_target_properties(${name} PROPERTIES UNITY_BUILD ON
            UNITY_BUILD_BATCH_SIZE ${FV_UNITY_TESTS_BATCH})
        # A test's fixture in an anonymous namespace is a base of the test's class; GCC warns
        # of that once the file is included into a unity file rather than compiled itself.
        if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
            target_compile_options(${name} PRIVATE -Wno-subobject-linkage)
        endif()
    endif()
    if(FV_TEST_SUITES AND ARG_SUITES)
        set(_include "${CMAKE_CURRENT_BINARY_DIR}/${name}_suites.cmake")
        file(GENERATE OUTPUT "${_include}" CONTENT
"include([==[${PROJECT_SOURCE_DIR}/cmake/FVTestSuites.cmake]==])
fv_add_test_suites([==[$<TARGET_FILE:${name}>]==] ${name} [==[${FV_TWAIN_DIR}]==]
    [==[${CMAKE_SOURCE_DIR}]==] [==[${CMAKE_CURRENT_BINARY_DIR}]==])
")
        set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${_include}")
        return()
    endif()
    include(GoogleTest)
    gtest_discover_tests(${name}
        DISCOVERY_MODE PRE_TEST
        # Listing a sanitizer build's tests on a busy machine can take longer than the default
        # five seconds.
        DISCOVERY_TIMEOUT 120
        # Test discovery takes one value per property, so the second variable travels as an
        # environment modification.
        PROPERTIES ENVIRONMENT "FV_TWAIN_DIR=${FV_TWAIN_DIR}"
                   ENVIRONMENT_MODIFICATION "FV_SOURCE_DIR=set:${CMAKE_SOURCE_DIR}")
endfunction()

# Run paths. An object finds each of our shared libraries it links through "$ORIGIN/<the way
# from its own folder to the library's>", set once every target exists (fv_set_run_paths).
# The build tree mirrors the installation, so the objects are linked with the run paths they
# keep when installed: nothing is rewritten at install time (a rewrite makes CMake pad the
# build tree's run path with an empty element, which the loader reads as the working folder),
# and nothing points into the build tree.
set(CMAKE_BUILD_WITH_INSTALL_RPATH ON)
set(CMAKE_SKIP_INSTALL_RPATH OFF)
set(CMAKE_INSTALL_RPATH_USE_LINK_PATH OFF)
# Inline variables marked unique would keep our libraries loaded after a host unloads the data
# source (GCC only; Clang makes no such symbols).
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    add_compile_options($<$<COMPILE_LANGUAGE:CXX>:-fno-gnu-unique>)
endif()

# The folder a target's file is built in.
function(_fv_output_dir out target)
    get_target_property(_type ${target} TYPE)
    if(_type STREQUAL "EXECUTABLE")
        get_target_property(_dir ${target} RUNTIME_OUTPUT_DIRECTORY)
    else()
        get_target_property(_dir ${target} LIBRARY_OUTPUT_DIRECTORY)
    endif()
    if(NOT _dir)
        get_target_property(_dir ${target} BINARY_DIR)
    endif()
    set(${out} "${_dir}" PARENT_SCOPE)
endfunction()

# The shared libraries of this project that a target links, directly or through others.
function(_fv_shared_dependencies out target)
    set(_queue ${target})
    set(_seen)
    set(_shared)
    while(_queue)
        list(POP_FRONT _queue _t)
        if(_t IN_LIST _seen)
            continue()
        endif()
        list(APPEND _seen ${_t})
        get_target_property(_aliased ${_t} ALIASED_TARGET)
        if(_aliased)
            list(APPEND _queue ${_aliased})
            continue()
        endif()
        get_target_property(_imported ${_t} IMPORTED)
        if(_imported)
            continue()
        endif()
        get_target_property(_type ${_t} TYPE)
        if(_type STREQUAL "SHARED_LIBRARY" AND NOT _t STREQUAL target)
            list(APPEND _shared ${_t})
        endif()
        set(_links)
        if(NOT _type STREQUAL "INTERFACE_LIBRARY")
            get_target_property(_direct ${_t} LINK_LIBRARIES)
            if(_direct)
                list(APPEND _links ${_direct})
            endif()
        endif()
        get_target_property(_interface ${_t} INTERFACE_LINK_LIBRARIES)
        if(_interface)
            list(APPEND _links ${_interface})
        endif()
        foreach(_item IN LISTS _links)
            if(_item MATCHES "^\\$<LINK_ONLY:([^>]+)>$")
                set(_item "${CMAKE_MATCH_1}")
            endif()
            if(TARGET "${_item}")
                list(APPEND _queue "${_item}")
            endif()
        endforeach()
    endwhile()
    set(${out} ${_shared} PARENT_SCOPE)
endfunction()

# Every target defined in a folder and the folders below it.
function(_fv_targets_below out dir)
    get_property(_targets DIRECTORY "${dir}" PROPERTY BUILDSYSTEM_TARGETS)
    get_property(_subdirs DIRECTORY "${dir}" PROPERTY SUBDIRECTORIES)
    foreach(_sub IN LISTS _subdirs)
        _fv_targets_below(_more "${_sub}")
        list(APPEND _targets ${_more})
    endforeach()
    set(${out} ${_targets} PARENT_SCOPE)
endfunction()

# Gives every program, library and module of the project its $ORIGIN-relative run paths: one
# element per folder holding a shared library of ours that it links, none when it links none.
function(fv_set_run_paths)
    _fv_targets_below(_targets "${PROJECT_SOURCE_DIR}")
    foreach(_t IN LISTS _targets)
        get_target_property(_type ${_t} TYPE)
        if(NOT _type MATCHES "^(EXECUTABLE|SHARED_LIBRARY|MODULE_LIBRARY)$")
            continue()
        endif()
        _fv_output_dir(_own ${_t})
        _fv_shared_dependencies(_deps ${_t})
        set(_paths)
        foreach(_dep IN LISTS _deps)
            _fv_output_dir(_dir ${_dep})
            cmake_path(RELATIVE_PATH _dir BASE_DIRECTORY "${_own}" OUTPUT_VARIABLE _rel)
            if(_rel STREQUAL "." OR _rel STREQUAL "")
                set(_entry "$ORIGIN")
            else()
                string(REGEX REPLACE "/$" "" _rel "${_rel}")
                set(_entry "$ORIGIN/${_rel}")
            endif()
            if(NOT _entry IN_LIST _paths)
                list(APPEND _paths "${_entry}")
            endif()
        endforeach()
        set_target_properties(${_t} PROPERTIES
            BUILD_WITH_INSTALL_RPATH ON INSTALL_RPATH "${_paths}" BUILD_RPATH "")
    endforeach()
endfunction()

# Most of a file's compile time here is spent reading the standard library's headers (and, in
# a test program, GoogleTest's) again for every file. Each target with several C++ files reads
# them once, into a precompiled header built with the target's own flags: a clean build takes
# about 40 % less processor time. Files still include what they use; the precompiled header
# only saves the reading.
set(FV_COMMON_CXX_HEADERS
    <algorithm> <array> <atomic> <chrono> <cmath> <condition_variable> <cstdint> <cstdio>
    <cstdlib> <cstring> <filesystem> <fstream> <functional> <map> <memory> <mutex> <optional>
    <set> <sstream> <stdexcept> <string> <string_view> <thread> <unordered_map> <utility>
    <vector>)
function(fv_precompile_common_headers)
    _fv_targets_below(_targets "${PROJECT_SOURCE_DIR}")
    foreach(_t IN LISTS _targets)
        get_target_property(_type ${_t} TYPE)
        if(NOT _type MATCHES "^(EXECUTABLE|SHARED_LIBRARY|MODULE_LIBRARY|STATIC_LIBRARY|OBJECT_LIBRARY)$")
            continue()
        endif()
        get_target_property(_srcs ${_t} SOURCES)
        list(FILTER _srcs INCLUDE REGEX "\\.cpp$")
        list(LENGTH _srcs _count)
        # A unity build compiles its files a batch to a translation unit.
        get_target_property(_unity ${_t} UNITY_BUILD)
        get_target_property(_batch ${_t} UNITY_BUILD_BATCH_SIZE)
        if(_unity AND _batch GREATER 0)
            math(EXPR _count "(${_count} + ${_batch} - 1) / ${_batch}")
        endif()
        # Building the header costs about as much as three files: not worth it below four.
        if(_count LESS 4)
            continue()
        endif()
        set(_headers ${FV_COMMON_CXX_HEADERS})
        get_target_property(_test ${_t} FV_TEST_PROGRAM)
        if(_test)
            list(APPEND _headers <gtest/gtest.h> <gmock/gmock.h>)
        endif()
        list(TRANSFORM _headers PREPEND "$<$<COMPILE_LANGUAGE:CXX>:")
        list(TRANSFORM _headers APPEND ">")
        target_precompile_headers(${_t} PRIVATE ${_headers})
        # A cached header restored by ccache has a new time stamp: clang must not compare it.
        target_compile_options(${_t} PRIVATE
            "$<$<COMPILE_LANG_AND_ID:CXX,Clang>:SHELL:-Xclang -fno-pch-timestamp>")
    endforeach()
endfunction()
