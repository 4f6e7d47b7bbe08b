# Cross-building for 64-bit ARM Linux with Debian's cross compiler (package
# g++-aarch64-linux-gnu). The programs built run on this machine under
# qemu's user-mode emulation (package qemu-user), given the target's
# libraries and dynamic loader in /usr/aarch64-linux-gnu, since binfmt_misc
# may be missing and an ARM binary then cannot be started directly.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)

set(triplet aarch64-linux-gnu)
find_program(CMAKE_CXX_COMPILER NAMES ${triplet}-g++ REQUIRED)
# GoogleTest, built from its sources for the tests, is a C and C++ project.
find_program(CMAKE_C_COMPILER NAMES ${triplet}-gcc)

set(CMAKE_FIND_ROOT_PATH /usr/${triplet})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)

# How a built program is started: by test discovery, by ctest, and (through
# PERFEKTGAS_EMULATOR, see tests/googletest.cmake) by the tests that start
# the program themselves. The statically linked qemu (package
# qemu-user-static) comes first: an LD_PRELOAD meant for the emulated
# program passes through it untouched, where the dynamically linked one's
# own loader would complain on stderr that it cannot preload an ARM library.
find_program(PERFEKTGAS_QEMU NAMES qemu-aarch64-static qemu-aarch64)
if(PERFEKTGAS_QEMU)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${PERFEKTGAS_QEMU} -L /usr/${triplet})
endif()
