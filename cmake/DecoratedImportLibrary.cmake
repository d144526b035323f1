# Rewrites a 32-bit DLL's import library so that C hosts find its stdcall
# functions: a caller that includes the header asks for _NAME@BYTES, while
# the DLL exports NAME undecorated at its ordinal.  Run as a script after
# the DLL is linked:
#   cmake -DNM=... -DDLLTOOL=... -DDLL=... -DDEF=... -DIMPLIB=... -P DecoratedImportLibrary.cmake
# Each name of DEF gets its @BYTES from the DLL's own symbol table; dlltool
# -k then keeps the decorated names for the linker and the undecorated ones
# for the loader.
execute_process(COMMAND ${NM} -g --defined-only ${DLL}
                OUTPUT_VARIABLE symbols RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${NM} failed on ${DLL}")
endif()
get_filename_component(dll_name ${DLL} NAME)
set(decorated_def "LIBRARY \"${dll_name}\"\nEXPORTS\n")
file(STRINGS ${DEF} lines)
foreach(line IN LISTS lines)
  if(line MATCHES "^[ \t]+([A-Za-z_][A-Za-z0-9_]*)[ \t]+@([0-9]+)")
    set(name ${CMAKE_MATCH_1})
    set(ordinal ${CMAKE_MATCH_2})
    if(NOT symbols MATCHES " _${name}(@[0-9]+)\n")
      message(FATAL_ERROR "${DLL} has no stdcall symbol for ${name}")
    endif()
    string(APPEND decorated_def "    ${name}${CMAKE_MATCH_1} @${ordinal}\n")
  endif()
endforeach()
get_filename_component(implib_dir ${IMPLIB} DIRECTORY)
set(decorated_path ${implib_dir}/decorated.def)
file(WRITE ${decorated_path} "${decorated_def}")
execute_process(COMMAND ${DLLTOOL} -k -d ${decorated_path} -D ${dll_name} -l ${IMPLIB}
                RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${DLLTOOL} could not write ${IMPLIB}")
endif()
