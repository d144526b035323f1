# bzip2, liblzma, zstd and libdeflate for a Windows build: static libraries
# cross-built from Debian's source packages by scripts/windows-deps.sh into
# WINDOWS_DEPS_PREFIX, linked into UnzDll.dll and unz.exe so that they read
# every method the Linux build reads, and as fast.
set(WINDOWS_DEPS_PREFIX "" CACHE PATH
    "bzip2, liblzma, zstd and libdeflate cross-built for this target (scripts/windows-deps.sh prints it)")
if(NOT EXISTS "${WINDOWS_DEPS_PREFIX}/lib/libdeflate.a")
  message(FATAL_ERROR "No Windows libraries in WINDOWS_DEPS_PREFIX ('${WINDOWS_DEPS_PREFIX}'): run "
                      "scripts/windows-deps.sh ${CMAKE_SYSTEM_PROCESSOR} and pass the folder it prints")
endif()

# One imported static library of the prefix, with the definitions its
# header needs from the code that includes it.
function(windows_dep target file)
  cmake_parse_arguments(PARSE_ARGV 2 dep "" "" "DEFINITIONS")
  add_library(${target} STATIC IMPORTED GLOBAL)
  set_target_properties(${target} PROPERTIES
    IMPORTED_LOCATION ${WINDOWS_DEPS_PREFIX}/lib/${file}
    INTERFACE_INCLUDE_DIRECTORIES ${WINDOWS_DEPS_PREFIX}/include
    INTERFACE_COMPILE_DEFINITIONS "${dep_DEFINITIONS}")
endfunction()

# bzlib.h includes <windows.h>, whose min and max macros would break
# std::min.
windows_dep(WindowsDeps::bzip2 libbz2.a DEFINITIONS NOMINMAX)
# lzma.h's declarations for a static library.
windows_dep(WindowsDeps::lzma liblzma.a DEFINITIONS LZMA_API_STATIC)
windows_dep(WindowsDeps::zstd libzstd.a)
windows_dep(WindowsDeps::deflate libdeflate.a)
