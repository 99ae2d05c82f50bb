# Start-up link order.
#
# Before main runs, the dynamic loader resolves each symbol reference of the 170-odd libraries
# the engine brings in by walking the global search order: the program, then its needed libraries
# breadth first. A few of them resolve thousands of references to their own symbols from deep in
# that order (the speech synthesiser's voice data alone, about 31,000). Named first among the
# program's needed libraries, they sit at the front of the order and those walks end at once:
# about 10 ms of every start. A library is named only when the engine loads it anyway, so nothing
# new is loaded; and none of them defines a symbol that another loaded library defines, so every
# reference still finds the same definition (the test Build.LinkOrder checks both).
set(QUORVANE_FRONT_LIBRARIES libflite_cmu_time_awb.so.1 libepoxy.so.0 libsqlite3.so.0 libyuv.so.0
                             libasound.so.2 libdbus-1.so.3 libgstreamer-1.0.so.0)

find_library(QUORVANE_WEBKIT_LIBRARY NAMES webkit2gtk-4.1 HINTS ${WEBKIT_LIBRARY_DIRS} REQUIRED)
execute_process(COMMAND ldd ${QUORVANE_WEBKIT_LIBRARY} OUTPUT_VARIABLE engine_libraries)
set(QUORVANE_FRONT_LOADED "")
set(QUORVANE_FRONT_PATHS "")
foreach(soname IN LISTS QUORVANE_FRONT_LIBRARIES)
  string(REPLACE "+" "\\+" pattern "${soname}")
  if(engine_libraries MATCHES "[\t ]${pattern} => (/[^ ]+)")
    list(APPEND QUORVANE_FRONT_LOADED ${soname})
    list(APPEND QUORVANE_FRONT_PATHS ${CMAKE_MATCH_1})
  endif()
endforeach()

# Links TARGET with the libraries that follow, after the front libraries. The engine's build
# flags also ask for an exported symbol table (for looking up handlers by name, which nothing
# here does); without it no lookup has to pass the program's own symbols first.
function(quorvane_link_libraries target)
  target_link_libraries(${target} PRIVATE -Wl,--push-state,--no-as-needed ${QUORVANE_FRONT_PATHS}
                                          -Wl,--pop-state ${ARGN} -Wl,--no-export-dynamic)
endfunction()
