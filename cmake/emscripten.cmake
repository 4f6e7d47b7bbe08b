# Building the page's engine with Debian's emscripten (package emscripten),
# through the description of the target that comes with it: the presets
# web-threads and web-single (CMakePresets.json) use this file.
#
# emscripten's optimiser, run while linking, needs the JavaScript parser
# Debian installs for node (package node-acorn) on NODE_PATH; the build
# presets set it.
find_file(PERFEKTGAS_EMSCRIPTEN_PLATFORM Emscripten.cmake
  PATHS /usr/share/emscripten/cmake/Modules/Platform /usr/lib/emscripten/cmake/Modules/Platform
  NO_DEFAULT_PATH REQUIRED)
include(${PERFEKTGAS_EMSCRIPTEN_PLATFORM})
