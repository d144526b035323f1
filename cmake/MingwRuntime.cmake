# The shared GCC run time of a mingw-w64 build (libgcc_s, libstdc++,
# winpthread), copied beside the programs.  pixwork.dll uses it so that a
# C++ exception it throws reaches a host built against the same run time:
# with a static copy on each side, 32-bit DWARF unwinding ends in terminate.
set(MINGW_RUNTIME_DLLS libstdc++-6.dll libwinpthread-1.dll)
if(CMAKE_SIZEOF_VOID_P EQUAL 4)
  list(APPEND MINGW_RUNTIME_DLLS libgcc_s_dw2-1.dll)
else()
  list(APPEND MINGW_RUNTIME_DLLS libgcc_s_seh-1.dll)
endif()

set(MINGW_RUNTIME_PATHS)
foreach(dll ${MINGW_RUNTIME_DLLS})
  execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=${dll}
                  OUTPUT_VARIABLE path OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(NOT IS_ABSOLUTE "${path}" OR NOT EXISTS "${path}")
    message(FATAL_ERROR "mingw run time ${dll} not found")
  endif()
  list(APPEND MINGW_RUNTIME_PATHS ${path})
endforeach()

# Copies the run time beside `target` after it is built.
function(copy_mingw_runtime target)
  add_custom_command(TARGET ${target} POST_BUILD
                     COMMAND ${CMAKE_COMMAND} -E copy_if_different ${MINGW_RUNTIME_PATHS} $<TARGET_FILE_DIR:${target}>)
endfunction()
