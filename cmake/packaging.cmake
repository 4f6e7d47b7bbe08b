# `cpack` (the `package` target) packs what `cmake --install` installs: a
# Debian package from a Linux build, a zip from the Windows build. Either
# lands in packages/ of the build directory.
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

include(CPack)
