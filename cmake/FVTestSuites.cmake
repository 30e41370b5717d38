# Run by ctest before the tests: registers one test for each GoogleTest suite of a program,
# which runs the suite's tests one after the other in one process ("<program>:<Suite>.*").
# Starting a sanitizer build's program and checking it for leaks at its end costs about a third
# of a second of processor time, more than most unit tests themselves.
function(fv_add_test_suites program name twain source workdir)
    if(NOT EXISTS "${program}")
        add_test("${name}_NOT_BUILT" "${name}_NOT_BUILT")
        return()
    endif()
    execute_process(COMMAND "${program}" --gtest_list_tests
        WORKING_DIRECTORY "${workdir}" TIMEOUT 120
        OUTPUT_VARIABLE _out ERROR_VARIABLE _err RESULT_VARIABLE _result)
    if(NOT _result EQUAL 0)
        # A program that cannot list its tests fails as a test of its own.
        add_test("${name}:LIST_FAILED" "${program}" --gtest_list_tests)
        return()
    endif()
    string(REPLACE "\n" ";" _lines "${_out}")
    foreach(_line IN LISTS _lines)
        # A suite's line ends in its dot (a typed suite's, then in a comment on its type).
        if(NOT _line MATCHES "^([^ #][^ ]*)\\.( +#.*)?$")
            continue()
        endif()
        set(_test "${name}:${CMAKE_MATCH_1}.*")
        add_test("${_test}" "${program}" "--gtest_filter=${CMAKE_MATCH_1}.*")
        set_tests_properties("${_test}" PROPERTIES WORKING_DIRECTORY "${workdir}"
            ENVIRONMENT "FV_TWAIN_DIR=${twain};FV_SOURCE_DIR=${source}")
    endforeach()
endfunction()
