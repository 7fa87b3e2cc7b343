# Read by ctest when it starts: names a test Guest.SUITE.NAME for every test that the
# guest's programs list, as GoogleTest's discovery does, each reporting what the one
# boot (GuestKernel.Boot) found for it. The build's values come from guest_lists.cmake
# in the build folder, read just before this:
#   GUEST_LISTS    the programs, each as PROGRAM or PROGRAM|GTEST_FILTER
#   GUEST_RESULTS  the folder the boot leaves its results in
#   GUEST_RESULT   the script that reports one test's result (result.sh)
#   GUEST_CMAKE    cmake, for the test that says a program is not built
foreach(entry IN LISTS GUEST_LISTS)
  string(REPLACE "|" ";" parts "${entry}")
  list(GET parts 0 program)
  set(filter "*")
  list(LENGTH parts n)
  if(n GREATER 1)
    list(GET parts 1 filter)
  endif()
  if(NOT EXISTS "${program}")
    add_test(Guest.NotBuilt "${GUEST_CMAKE}" -E echo "${program} is not built")
    set_tests_properties(Guest.NotBuilt PROPERTIES WILL_FAIL TRUE)
    continue()
  endif()
  execute_process(COMMAND "${program}" --gtest_list_tests --gtest_filter=${filter}
                  OUTPUT_VARIABLE listing RESULT_VARIABLE rc TIMEOUT 60)
  string(REPLACE "\n" ";" lines "${listing}")
  set(suite "")
  foreach(line IN LISTS lines)
    if(line MATCHES "^([A-Za-z0-9_]+)\\.")
      set(suite "${CMAKE_MATCH_1}")
    elseif(line MATCHES "^  ([A-Za-z0-9_]+)")
      set(name "${suite}.${CMAKE_MATCH_1}")
      add_test(Guest.${name} "${GUEST_RESULT}" "${GUEST_RESULTS}" "${name}")
      set_tests_properties(Guest.${name} PROPERTIES FIXTURES_REQUIRED guest SKIP_RETURN_CODE 77 LABELS guest)
    endif()
  endforeach()
endforeach()
