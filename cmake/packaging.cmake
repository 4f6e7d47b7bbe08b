# What `cmake --install` puts in place, and how `cpack` (the `package`
# target) packs it: a Debian package from a Linux build, a zip from the
# Windows build. Either lands in packages/ of the build directory.
include(GNUInstallDirs)
# The program's files; the Python module's are the component "python"
# (see python/CMakeLists.txt).
set(CMAKE_INSTALL_DEFAULT_COMPONENT_NAME program)

# LICENSE is the one file that states the copyright in full words; it has to
# say what PERFEKTGAS_COPYRIGHT_YEAR and _HOLDER say, which the rest is
# configured from.
file(STRINGS ${PROJECT_SOURCE_DIR}/LICENSE perfektgas_license_line REGEX "^Copyright ")
if(NOT perfektgas_license_line STREQUAL
   "Copyright (c) ${PERFEKTGAS_COPYRIGHT_YEAR} ${PERFEKTGAS_COPYRIGHT_HOLDER}")
  message(FATAL_ERROR "LICENSE says \"${perfektgas_license_line}\", but CMakeLists.txt "
    "gives ${PERFEKTGAS_COPYRIGHT_YEAR} and \"${PERFEKTGAS_COPYRIGHT_HOLDER}\"")
endif()

# perfektgas_gzip(FILE): FILE.gz beside FILE, as Debian wants documentation
# compressed: at the highest level and without name and time stamp, so
# that the same file always gives the same bytes.
function(perfektgas_gzip file)
  execute_process(COMMAND gzip -9 -n -c ${file} OUTPUT_FILE ${file}.gz
    RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "gzip ${file}: ${status}")
  endif()
endfunction()

# What the packages say of themselves.
set(CPACK_PACKAGE_NAME perfektgas)
set(CPACK_PACKAGE_VENDOR "perfektgas maintainers")
set(CPACK_PACKAGE_CONTACT
    "perfektgas maintainers <maintainers@users.noreply.c-seed-517242c3.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "simulate an ideal gas in a box-shaped vessel")
# Lines of at most 80 columns, as a Debian package's description wants them.
string(CONCAT CPACK_PACKAGE_DESCRIPTION
  "perfektgas asks for a number of particles, gives each a random whole-number\n"
  "velocity and position, lets every pair exchange parts of their velocities\n"
  "and moves every particle on by free flight. It then asks for the three\n"
  "extents of the vessel and reports the pressure of the gas on the walls, its\n"
  "temperature and the number of strokes of the gas particles.")
set(CPACK_PACKAGE_DIRECTORY ${PROJECT_BINARY_DIR}/packages)
set(CPACK_STRIP_FILES ON)
set(CPACK_VERBATIM_VARIABLES ON)

# `make package_source`: the sources as tracked, without builds or history.
set(CPACK_SOURCE_GENERATOR TGZ)
set(CPACK_SOURCE_IGNORE_FILES "/\\\\.git/" "/\\\\.git$" "/build[^/]*/")

if(WIN32)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_SYSTEM_NAME win64)
else()
  set(CPACK_GENERATOR DEB)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_SECTION science)
  set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)

  # Without dpkg, CPack would call every package i386; name the usual
  # Debian architectures after the processor instead.
  find_program(PERFEKTGAS_DPKG dpkg)
  if(NOT PERFEKTGAS_DPKG)
    if(CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|AMD64)$")
      set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE amd64)
    elseif(CMAKE_SYSTEM_PROCESSOR MATCHES "^(aarch64|arm64)$")
      set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE arm64)
    endif()
  endif()

  # The libraries the program links, with the versions its symbols need,
  # as dpkg-shlibdeps (package dpkg-dev) works them out; without it, the
  # C and C++ runtimes a GCC or Clang build always links, unversioned.
  find_program(PERFEKTGAS_DPKG_SHLIBDEPS dpkg-shlibdeps)
  if(PERFEKTGAS_DPKG_SHLIBDEPS)
    set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  elseif(NOT PERFEKTGAS_STATIC)
    set(CPACK_DEBIAN_PACKAGE_DEPENDS "libc6, libgcc-s1, libstdc++6")
  endif()
endif()

if(WIN32)
  # The Windows program goes out as a folder of its own: the .exe beside a
  # readme, the licence and the notices of what is linked into it, all with
  # CR LF line ends as Windows editors expect.
  install(TARGETS perfektgas RUNTIME DESTINATION .)
  configure_file(packaging/README-windows.txt README.txt @ONLY NEWLINE_STYLE CRLF)
  configure_file(LICENSE LICENSE.txt @ONLY NEWLINE_STYLE CRLF)
  # Debian's copyright file of the MinGW-w64 runtime and winpthreads, which
  # a static link puts into the .exe.
  set(PERFEKTGAS_MINGW_COPYRIGHT /usr/share/doc/mingw-w64-x86-64-dev/copyright
      CACHE FILEPATH "Copyright file of the MinGW-w64 runtime and winpthreads")
  if(NOT EXISTS ${PERFEKTGAS_MINGW_COPYRIGHT})
    message(FATAL_ERROR "${PERFEKTGAS_MINGW_COPYRIGHT} not found (package "
      "mingw-w64-x86-64-dev): the zip needs the licences of the MinGW-w64 runtime; set "
      "PERFEKTGAS_MINGW_COPYRIGHT to the file that has them")
  endif()
  # configure_file gives CR LF to the template's lines only, not to the
  # lines of a value put in.
  file(READ ${PERFEKTGAS_MINGW_COPYRIGHT} text)
  string(REGEX REPLACE "\n+$" "" text "${text}")
  string(REPLACE "\n" "\r\n" PERFEKTGAS_MINGW_COPYRIGHT_TEXT "${text}")
  execute_process(COMMAND dpkg-query -W "-f=\${Package} \${Version}" mingw-w64-x86-64-dev
    OUTPUT_VARIABLE PERFEKTGAS_MINGW_PACKAGE ERROR_QUIET)
  if(PERFEKTGAS_MINGW_PACKAGE STREQUAL "")
    set(PERFEKTGAS_MINGW_PACKAGE mingw-w64-x86-64-dev)
  endif()
  configure_file(packaging/third-party-notices.txt.in THIRD-PARTY-NOTICES.txt @ONLY
    NEWLINE_STYLE CRLF)
  install(FILES ${PROJECT_BINARY_DIR}/README.txt ${PROJECT_BINARY_DIR}/LICENSE.txt
    ${PROJECT_BINARY_DIR}/THIRD-PARTY-NOTICES.txt DESTINATION .)
else()
  # A Unix command with its manual page and, in the documentation directory,
  # the copyright file and the changelog that Debian asks every package for.
  install(TARGETS perfektgas RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  # A stripped install (`make install`, the package) also drops .comment,
  # which only says which tools built the program and which plain `strip`
  # keeps, and a section named plain .note where a toolchain makes one. The
  # .note.* sections stay: the loader reads .note.gnu.property and
  # .note.ABI-tag.
  if(CMAKE_STRIP)
    install(CODE "if(CMAKE_INSTALL_DO_STRIP)
      execute_process(COMMAND \"${CMAKE_STRIP}\" --remove-section=.comment --remove-section=.note
        \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/$<TARGET_FILE_NAME:perfektgas>\"
        COMMAND_ERROR_IS_FATAL ANY)
    endif()")
  endif()

  configure_file(man/perfektgas.1.in perfektgas.1 @ONLY)
  perfektgas_gzip(${PROJECT_BINARY_DIR}/perfektgas.1)
  install(FILES ${PROJECT_BINARY_DIR}/perfektgas.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

  # The copyright file in Debian's machine-readable format; the licence's
  # text is LICENSE's after its copyright line, one space in, with " ." for
  # an empty line.
  file(READ ${PROJECT_SOURCE_DIR}/LICENSE license)
  string(REGEX REPLACE "^.*\nCopyright [^\n]*\n\n" "" license "${license}")
  string(REGEX REPLACE "\n+$" "" license "${license}")
  string(REPLACE "\n" "\n " license " ${license}")
  string(REPLACE "\n \n" "\n .\n" PERFEKTGAS_LICENSE_TEXT "${license}")
  configure_file(packaging/copyright.in copyright @ONLY)
  configure_file(packaging/changelog changelog COPYONLY)
  perfektgas_gzip(${PROJECT_BINARY_DIR}/changelog)
  install(FILES ${PROJECT_BINARY_DIR}/copyright ${PROJECT_BINARY_DIR}/changelog.gz
    DESTINATION ${CMAKE_INSTALL_DOCDIR})
  if(PERFEKTGAS_PYTHON_BUILT)
    install(FILES ${PROJECT_BINARY_DIR}/copyright ${PROJECT_BINARY_DIR}/changelog.gz
      DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/python3-perfektgas COMPONENT python)
  endif()
endif()

# With the Python module, two Debian packages: perfektgas, the program, and
# python3-perfektgas, the module, for the Python it was built for (Debian's
# python3 of that version, whose numpy and pandas it imports; its studies
# on a cluster need dask.distributed, which it recommends).
if(PERFEKTGAS_PYTHON_BUILT AND NOT WIN32)
  set(CPACK_DEB_COMPONENT_INSTALL ON)
  set(CPACK_COMPONENTS_ALL program python)
  set(CPACK_DEBIAN_PROGRAM_PACKAGE_NAME perfektgas)
  # Each package's summary line is CPACK_PACKAGE_DESCRIPTION_SUMMARY, which
  # CPack puts before each description.
  set(CPACK_DEBIAN_PROGRAM_DESCRIPTION "${CPACK_PACKAGE_DESCRIPTION}")
  set(CPACK_DEBIAN_PYTHON_PACKAGE_NAME python3-perfektgas)
  set(CPACK_DEBIAN_PYTHON_PACKAGE_SECTION python)
  string(REGEX MATCH "^[0-9]+" perfektgas_python_major ${PERFEKTGAS_PYTHON_VERSION})
  string(REGEX MATCH "[0-9]+$" perfektgas_python_minor ${PERFEKTGAS_PYTHON_VERSION})
  math(EXPR perfektgas_python_next "${perfektgas_python_minor} + 1")
  set(CPACK_DEBIAN_PYTHON_PACKAGE_DEPENDS
      "python3 (>= ${PERFEKTGAS_PYTHON_VERSION}~), python3 (<< ${perfektgas_python_major}.${perfektgas_python_next}), python3-numpy, python3-pandas")
  set(CPACK_DEBIAN_PYTHON_PACKAGE_RECOMMENDS python3-distributed)
  string(CONCAT CPACK_DEBIAN_PYTHON_DESCRIPTION
    "This is the Python 3 module perfektgas. It gives the results of the\n"
    "program perfektgas bit for bit: single runs as named tuples; studies of\n"
    "lists and ranges of particle counts, vessel extents and seeds as pandas\n"
    "DataFrames, with their summaries and pictures; and studies spread over the\n"
    "workers of a dask.distributed cluster.")
endif()

# What `make install` builds before it installs: whatever is installed.
add_custom_target(perfektgas_installed)
add_dependencies(perfektgas_installed perfektgas)
if(PERFEKTGAS_PYTHON_BUILT)
  add_dependencies(perfektgas_installed perfektgas_python)
endif()

include(CPack)
