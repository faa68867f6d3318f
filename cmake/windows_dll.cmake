# The Windows form of the shared library: zvmdapi.dll, its import libraries, the DLL entry
# function and the version resource that GetProductVersion reads.
# - The exports are those of cmake/zvmdapi.def, the set the Linux build exports, and each public
#   static function once more under its Visual C++ name (scripts/windows-def.sh derives those
#   names with clang from the public header); scripts/check-exports.sh compares the builds.
# - libzvmdapi.dll.a: the import library for GNU linkers (mingw-w64: -lzvmdapi); zvmdapi.lib:
#   one in Visual C++'s format (llvm-dlltool) for Visual Studio's linker and lld-link.
enable_language(RC)
find_program(ZV_CLANG clang REQUIRED)
find_program(ZV_LLVM_NM llvm-nm REQUIRED)
find_program(ZV_LLVM_DLLTOOL llvm-dlltool REQUIRED)
set(ZV_VERSION_PARTS "${PROJECT_VERSION_MAJOR},${PROJECT_VERSION_MINOR},${PROJECT_VERSION_PATCH},0")
set(ZV_VERSION_TEXT "${PROJECT_VERSION_MAJOR}, ${PROJECT_VERSION_MINOR}, ${PROJECT_VERSION_PATCH}, 0")
configure_file(${CMAKE_SOURCE_DIR}/cmake/zvmdapi.rc.in ${CMAKE_BINARY_DIR}/zvmdapi.rc @ONLY)

set(ZV_DLL_DEF ${CMAKE_BINARY_DIR}/zvmdapi.def)
set(ZV_IMPORT_DEF ${CMAKE_BINARY_DIR}/zvmdapi-import.def)
set(ZV_MSVC_IMPORT_LIB ${CMAKE_BINARY_DIR}/zvmdapi.lib)
add_custom_command(OUTPUT ${ZV_DLL_DEF} ${ZV_IMPORT_DEF}
  COMMAND ${CMAKE_SOURCE_DIR}/scripts/windows-def.sh ${CMAKE_SOURCE_DIR}/cmake/zvmdapi.def
          ${CMAKE_SOURCE_DIR}/include/zvmdapi/mdapi.h ${ZV_DLL_DEF} ${ZV_IMPORT_DEF} ${ZV_CLANG} ${ZV_LLVM_NM}
  DEPENDS ${CMAKE_SOURCE_DIR}/cmake/zvmdapi.def ${CMAKE_SOURCE_DIR}/include/zvmdapi/mdapi.h
          ${CMAKE_SOURCE_DIR}/scripts/windows-def.sh ${CMAKE_SOURCE_DIR}/scripts/msvc-names.sh
  COMMENT "Deriving the DLL's exports and their Visual C++ names")

target_sources(zvmdapi PRIVATE ${ZV_DLL_ENTRY_SOURCE} ${CMAKE_BINARY_DIR}/zvmdapi.rc ${ZV_DLL_DEF})
set_source_files_properties(${ZV_DLL_ENTRY_SOURCE} PROPERTIES COMPILE_DEFINITIONS ZV_BUILDING_LIBRARY)
set_target_properties(zvmdapi PROPERTIES PREFIX "" IMPORT_PREFIX "lib" IMPORT_SUFFIX ".dll.a")
target_link_options(zvmdapi PRIVATE -Wl,--no-undefined)
add_custom_command(TARGET zvmdapi POST_BUILD
  COMMAND ${ZV_LLVM_DLLTOOL} -m i386:x86-64 -D zvmdapi.dll -d ${ZV_IMPORT_DEF} -l ${ZV_MSVC_IMPORT_LIB}
  COMMENT "Import library in Visual C++'s format: zvmdapi.lib")
