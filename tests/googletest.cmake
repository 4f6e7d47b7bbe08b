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
# program's tests under Wine takes longer than the native 5 s allowed for
# it, and far longer on a busy machine, even on a prefix set up before.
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

# The Wine prefix the emulator names, set up once before any test program
# starts on it. The first program Wine starts on a new prefix sets the
# prefix up; test discovery starts every test program right after its link,
# several at once, and on a new prefix some of them then end with status 1
# ("chdir to .../server-...: No such file or directory"). Of 12 test
# programs started at once on a new prefix, 12, 5, 1 and 4 failed in 4 of
# 10 trials; after `wineboot --init` on it, none in 10 trials. The emulator is `env NAME=VALUE... wine`; wineboot
# and wineserver get the same settings. The mark is made inside the
# prefix, so that a prefix removed by hand is set up again.
# After: the target perfektgas_wine_prefix exists when the emulator is
# Wine, and every test program made by perfektgas_test_target depends on it.
list(LENGTH CMAKE_CROSSCOMPILING_EMULATOR perfektgas_emulator_words)
if(perfektgas_emulator_words GREATER 0)
  list(GET CMAKE_CROSSCOMPILING_EMULATOR -1 perfektgas_emulator_program)
  get_filename_component(perfektgas_emulator_program "${perfektgas_emulator_program}" NAME)
endif()
# Wine, or tests/support/wine-again, which starts Wine again where Wine
# itself failed.
if(perfektgas_emulator_words GREATER 0 AND perfektgas_emulator_program MATCHES "^wine(-again)?$")
  math(EXPR perfektgas_settings_words "${perfektgas_emulator_words} - 1")
  list(SUBLIST CMAKE_CROSSCOMPILING_EMULATOR 0 ${perfektgas_settings_words} perfektgas_wine_settings)
  # Wine's own default when the emulator names no prefix.
  set(perfektgas_wine_prefix "$ENV{HOME}/.wine")
  foreach(word IN LISTS perfektgas_wine_settings)
    if(word MATCHES "^WINEPREFIX=(.+)$")
      set(perfektgas_wine_prefix "${CMAKE_MATCH_1}")
    endif()
  endforeach()
  set(perfektgas_wine_ready "${perfektgas_wine_prefix}/perfektgas-prefix-ready")
  # wineserver -w waits until the prefix's server has ended, which writes
  # the prefix's registry to its files: then the prefix is complete.
  add_custom_command(OUTPUT "${perfektgas_wine_ready}"
    COMMAND ${perfektgas_wine_settings} wineboot --init
    COMMAND ${perfektgas_wine_settings} wineserver -w
    COMMAND ${CMAKE_COMMAND} -E touch "${perfektgas_wine_ready}"
    COMMENT "Setting up the Wine prefix ${perfektgas_wine_prefix}"
    VERBATIM)
  add_custom_target(perfektgas_wine_prefix DEPENDS "${perfektgas_wine_ready}")
endif()

# Before: NAME is a test executable's target. After: it links as the
# program does, statically where the program does (the Windows build, so
# that Wine needs no MinGW DLLs beside the tests), and under Wine it is
# built only once the prefix is set up, since its test discovery starts it
# there right after the link.
function(perfektgas_test_target name)
  if(PERFEKTGAS_STATIC)
    target_link_options(${name} PRIVATE -static)
  endif()
  if(TARGET perfektgas_wine_prefix)
    add_dependencies(${name} perfektgas_wine_prefix)
  endif()
endfunction()
