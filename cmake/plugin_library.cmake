# The library's objects are built once per folder (object libraries) and then
# linked twice: into the plug-in library file, whose only export is
# REALPluginMain, and into test executables that watch its allocations
# through a link-time seam.

# Flags of the library's own code: hidden by default, no exceptions, no RTTI.
function(qor_library_objects name)
  add_library(${name} OBJECT ${ARGN})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_compile_options(${name} PRIVATE -fvisibility=hidden -fvisibility-inlines-hidden
                                         -fno-exceptions -fno-rtti)
endfunction()

set(QOR_LIBRARY_OBJECTS qor_plugin qor_sjis qor_operations)

function(qor_add_plugin_library)
  add_library(qorsjis SHARED)
  foreach(objects IN LISTS QOR_LIBRARY_OBJECTS)
    target_sources(qorsjis PRIVATE $<TARGET_OBJECTS:${objects}>)
  endforeach()
  # The tool finds the library next to itself.
  set_target_properties(qorsjis PROPERTIES PREFIX "" LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin
                                           RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin)
  if(WIN32)
    # Only system DLLs may be imported: the GCC runtime is linked in.
    target_link_options(qorsjis PRIVATE -static -static-libgcc -static-libstdc++)
    # The version Windows shows for the file is the project's.
    configure_file(${PROJECT_SOURCE_DIR}/cmake/qorsjis.rc.in ${CMAKE_BINARY_DIR}/qorsjis.rc @ONLY)
    target_sources(qorsjis PRIVATE ${CMAKE_BINARY_DIR}/qorsjis.rc)
  else()
    # Loaded by path, never linked against: no soname to resolve it by.
    set_target_properties(qorsjis PROPERTIES PREFIX "lib" NO_SONAME ON)
    target_link_options(qorsjis PRIVATE -static-libgcc -static-libstdc++
                        -Wl,--version-script=${PROJECT_SOURCE_DIR}/cmake/qorsjis.map)
    set_target_properties(qorsjis PROPERTIES LINK_DEPENDS ${PROJECT_SOURCE_DIR}/cmake/qorsjis.map)
  endif()
endfunction()

# qor_load_plugin_file(TARGET [PUBLIC|PRIVATE]): TARGET loads the built
# library file by path, as the host does. The path reaches its code as
# QORSJIS_PLUGIN_PATH, and the file is built before it. PUBLIC passes the
# path on to what links TARGET (a support library).
function(qor_load_plugin_file target)
  set(scope PRIVATE)
  if(ARGC GREATER 1)
    set(scope ${ARGV1})
  endif()
  target_compile_definitions(${target} ${scope} QORSJIS_PLUGIN_PATH="$<TARGET_FILE:qorsjis>")
  add_dependencies(${target} qorsjis)
endfunction()
