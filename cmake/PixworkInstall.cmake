# Installs libpixwork for programs built against it: the library, its
# header with the bitmap header it includes, pixwork.pc and the CMake
# package pixwork::pixwork (the header's target, win32_headers, is exported
# beside it by platform/win32).  Linux only; included from
# pixwork/CMakeLists.txt.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

install(TARGETS pixwork EXPORT pixworkTargets
        LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR})
install(FILES ${PROJECT_SOURCE_DIR}/pixwork/include/pixwork.h
        DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/pixwork)

set(PIXWORK_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/pixwork)
install(EXPORT pixworkTargets NAMESPACE pixwork:: DESTINATION ${PIXWORK_CMAKE_DIR})
configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/pixworkConfig.cmake.in
  ${CMAKE_CURRENT_BINARY_DIR}/pixworkConfig.cmake INSTALL_DESTINATION ${PIXWORK_CMAKE_DIR})
write_basic_package_version_file(${CMAKE_CURRENT_BINARY_DIR}/pixworkConfigVersion.cmake
  VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/pixworkConfig.cmake
              ${CMAKE_CURRENT_BINARY_DIR}/pixworkConfigVersion.cmake
        DESTINATION ${PIXWORK_CMAKE_DIR})

# Paths relative to the .pc file, so the files work under any --prefix
# given to cmake --install.
file(RELATIVE_PATH PIXWORK_PC_TO_PREFIX
     /${CMAKE_INSTALL_LIBDIR}/pkgconfig /)
string(REGEX REPLACE "/$" "" PIXWORK_PC_TO_PREFIX "${PIXWORK_PC_TO_PREFIX}")
configure_file(${CMAKE_CURRENT_LIST_DIR}/pixwork.pc.in ${CMAKE_CURRENT_BINARY_DIR}/pixwork.pc @ONLY)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/pixwork.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
