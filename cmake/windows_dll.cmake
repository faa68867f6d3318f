# The Windows form of the shared library: zvmdapi.dll, its import library zvmdapi.lib (usable by
# the mingw-w64 linker as -lzvmdapi and by other linkers as a plain import library), the DLL entry
# function and the version resource that GetProductVersion reads. The exports are those of
# cmake/zvmdapi.def, the same set the Linux build exports (scripts/check-exports.sh compares them).
enable_language(RC)
set(ZV_VERSION_PARTS "${PROJECT_VERSION_MAJOR},${PROJECT_VERSION_MINOR},${PROJECT_VERSION_PATCH},0")
set(ZV_VERSION_TEXT "${PROJECT_VERSION_MAJOR}, ${PROJECT_VERSION_MINOR}, ${PROJECT_VERSION_PATCH}, 0")
configure_file(${CMAKE_SOURCE_DIR}/cmake/zvmdapi.rc.in ${CMAKE_BINARY_DIR}/zvmdapi.rc @ONLY)
target_sources(zvmdapi PRIVATE ${ZV_DLL_ENTRY_SOURCE} ${CMAKE_BINARY_DIR}/zvmdapi.rc ${CMAKE_SOURCE_DIR}/cmake/zvmdapi.def)
set_source_files_properties(${ZV_DLL_ENTRY_SOURCE} PROPERTIES COMPILE_DEFINITIONS ZV_BUILDING_LIBRARY)
set_target_properties(zvmdapi PROPERTIES PREFIX "" IMPORT_PREFIX "" IMPORT_SUFFIX ".lib")
target_link_options(zvmdapi PRIVATE -Wl,--no-undefined)
