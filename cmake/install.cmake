# Install rules: the shared library, its public header, the tools, a CMake package and a pkg-config file.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

target_include_directories(zvmdapi PUBLIC $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}>)
set_target_properties(zvmdapi PROPERTIES PUBLIC_HEADER ${CMAKE_SOURCE_DIR}/include/zvmdapi/mdapi.h)
install(TARGETS zvmdapi EXPORT zvmdapiTargets
        LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
        RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}    # Windows: zvmdapi.dll
        ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}    # Windows: the import library zvmdapi.lib
        PUBLIC_HEADER DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/zvmdapi)
foreach(tool mdcli zlgdump simfront)
  if(TARGET ${tool})
    install(TARGETS ${tool} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  endif()
endforeach()

install(EXPORT zvmdapiTargets NAMESPACE zvmdapi:: DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/zvmdapi)
configure_package_config_file(${CMAKE_SOURCE_DIR}/cmake/zvmdapiConfig.cmake.in
  ${CMAKE_BINARY_DIR}/zvmdapiConfig.cmake INSTALL_DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/zvmdapi)
write_basic_package_version_file(${CMAKE_BINARY_DIR}/zvmdapiConfigVersion.cmake
  VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_BINARY_DIR}/zvmdapiConfig.cmake ${CMAKE_BINARY_DIR}/zvmdapiConfigVersion.cmake
        DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/zvmdapi)
configure_file(${CMAKE_SOURCE_DIR}/cmake/zvmdapi.pc.in ${CMAKE_BINARY_DIR}/zvmdapi.pc @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/zvmdapi.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
