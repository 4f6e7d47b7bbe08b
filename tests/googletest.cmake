# GoogleTest for the tests, and what a cross build adds to each test.
#
# A native build takes the system's GoogleTest (libgtest-dev). A cross build
# cannot link the build machine's libraries, so it compiles GoogleTest for
# the target from Debian's sources (package googletest). Either way
# GTest_FOUND tells whether the tests can be built.
if(CMAKE_CROSSCOMPILING)
  set(PERFEKTGAS_GOOGLETEST_SOURCE /usr/src/googletest CACHE PATH
    "GoogleTest's sources, compiled for the target of a cross build")
  if(EXISTS ${PERFEKTGAS_GOOGLETEST_SOURCE}/CMakeLists.txt)
    # The tests need neither GoogleMock nor GoogleTest's install rules.
    set(BUILD_GMOCK OFF)
    set(INSTALL_GTEST OFF)
    add_subdirectory(${PERFEKTGAS_GOOGLETEST_SOURCE} ${CMAKE_CURRENT_BINARY_DIR}/googletest
      EXCLUDE_FROM_ALL)
    set(GTest_FOUND TRUE)
  else()
    set(GTest_FOUND FALSE)
  endif()
else()
  find_package(GTest)
endif()

# Where the built programs run only through another program (qemu for ARM,
# Wine for Windows), ctest and test discovery start them with
# CMAKE_CROSSCOMPILING_EMULATOR, and the tests that start the program
# themselves find the same words in PERFEKTGAS_EMULATOR. Listing a test
# program's tests then takes longer than the native 5 s allowed for it: a
# fresh Wine prefix is set up by the first program Wine starts.
set(perfektgas_test_properties)
if(CMAKE_CROSSCOMPILING AND CMAKE_CROSSCOMPILING_EMULATOR)
  list(JOIN CMAKE_CROSSCOMPILING_EMULATOR " " perfektgas_emulator)
  set(perfektgas_test_properties DISCOVERY_TIMEOUT 120
    PROPERTIES ENVIRONMENT_MODIFICATION "PERFEKTGAS_EMULATOR=set:${perfektgas_emulator}")
elseif(CMAKE_CROSSCOMPILING)
  # With no emulator found, the build cannot list the tests; the program and
  # the tests still build, and ctest fails when it tries to list them.
  set(perfektgas_test_properties DISCOVERY_MODE PRE_TEST)
endif()

# Before: NAME is a test executable's target. After: it links as the
# program does, statically where the program does (the Windows build, so
# that Wine needs no MinGW DLLs beside the tests).
function(perfektgas_test_target name)
  if(PERFEKTGAS_STATIC)
    target_link_options(${name} PRIVATE -static)
  endif()
endfunction()
