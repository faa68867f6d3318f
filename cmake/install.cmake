# Install rules: the shared library, its public header, the tools, a CMake package and a pkg-config file.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

target_include_directories(zvmdapi PUBLIC $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}>)
set_target_properties(zvmdapi PROPERTIES PUBLIC_HEADER ${CMAKE_SOURCE_DIR}/include/zvmdapi/mdapi.h)
install(TARGETS zvmdapi EXPORT zvmdapiTargets
        LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
        RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}    # Windows: zvmdapi.dll
        ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}    # Windows: mingw's import library libzvmdapi.dll.a
        PUBLIC_HEADER DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/zvmdapi)
if(WIN32)
  # The import library in Visual C++'s format, and the package's choice between the two.
  install(FILES ${ZV_MSVC_IMPORT_LIB} DESTINATION ${CMAKE_INSTALL_LIBDIR})
  install(FILES ${CMAKE_SOURCE_DIR}/cmake/zvmdapiImportLibrary.cmake DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/zvmdapi)
  # The installed DLL is stripped; its debug information goes into zvmdapi.dll.debug beside it,
  # which the DLL names in its debug link (a debugger finds it there).
  install(CODE "
    set(zv_bin \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}\")
    execute_process(COMMAND ${CMAKE_OBJCOPY} --only-keep-debug zvmdapi.dll zvmdapi.dll.debug
                    WORKING_DIRECTORY \${zv_bin} COMMAND_ERROR_IS_FATAL ANY)
    execute_process(COMMAND ${CMAKE_STRIP} --strip-debug zvmdapi.dll
                    WORKING_DIRECTORY \${zv_bin} COMMAND_ERROR_IS_FATAL ANY)
    execute_process(COMMAND ${CMAKE_OBJCOPY} --add-gnu-debuglink=zvmdapi.dll.debug zvmdapi.dll
                    WORKING_DIRECTORY \${zv_bin} COMMAND_ERROR_IS_FATAL ANY)
    message(STATUS \"Stripped: \${zv_bin}/zvmdapi.dll (debug information: zvmdapi.dll.debug)\")")
endif()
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
