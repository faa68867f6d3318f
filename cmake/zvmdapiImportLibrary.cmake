# Part of the Windows install's CMake package: the imported target links mingw's import library
# libzvmdapi.dll.a; a consumer whose compiler uses the Visual C++ ABI (Visual C++, clang-cl, clang
# for a *-windows-msvc target) links zvmdapi.lib instead, the same exports in that ABI's format.
if(MSVC OR CMAKE_CXX_SIMULATE_ID STREQUAL "MSVC" OR CMAKE_C_SIMULATE_ID STREQUAL "MSVC"
   OR CMAKE_CXX_COMPILER_TARGET MATCHES "-windows-msvc")
  get_filename_component(_zv_libdir "${CMAKE_CURRENT_LIST_DIR}/../.." ABSOLUTE)
  set_property(TARGET zvmdapi::zvmdapi PROPERTY IMPORTED_IMPLIB "${_zv_libdir}/zvmdapi.lib")
  get_property(_zv_configs TARGET zvmdapi::zvmdapi PROPERTY IMPORTED_CONFIGURATIONS)
  foreach(_zv_config IN LISTS _zv_configs)
    set_property(TARGET zvmdapi::zvmdapi PROPERTY IMPORTED_IMPLIB_${_zv_config} "${_zv_libdir}/zvmdapi.lib")
  endforeach()
  unset(_zv_libdir)
  unset(_zv_configs)
  unset(_zv_config)
endif()
