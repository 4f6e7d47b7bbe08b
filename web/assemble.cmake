# Puts the page together in OUT: its own files from web/, the engine with
# threads (its loader, its WebAssembly and its threads' worker) from
# THREADS, and the engine of one thread from SINGLE, wrapped in the
# function perfektgasSingleEngine() that returns its createEngine: so the
# page opened from a file, where a worker cannot be started from a file,
# can start one from the function's text (page.js).
#   cmake -DSOURCE=web -DTHREADS=build/web-threads/web -DSINGLE=build/web-single/web
#         -DOUT=build/web -P web/assemble.cmake
foreach(variable SOURCE THREADS SINGLE OUT)
  if(NOT DEFINED ${variable})
    message(FATAL_ERROR "assemble.cmake needs -D${variable}=...")
  endif()
endforeach()
file(REMOVE_RECURSE ${OUT})
file(MAKE_DIRECTORY ${OUT})
file(COPY ${SOURCE}/index.html ${SOURCE}/style.css ${SOURCE}/page.js ${SOURCE}/worker.js
     DESTINATION ${OUT})
file(COPY ${THREADS}/engine-threads.js ${THREADS}/engine-threads.wasm
     ${THREADS}/engine-threads.worker.js DESTINATION ${OUT})
file(READ ${SINGLE}/engine-single.js engine)
file(WRITE ${OUT}/engine-single.js
  "// The engine of one thread, its WebAssembly inside: perfektgasSingleEngine()\n"
  "// gives its createEngine.\n"
  "function perfektgasSingleEngine() {\n${engine}\nreturn createEngine;\n}\n")
