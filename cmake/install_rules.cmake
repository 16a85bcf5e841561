# What `cmake --install` puts under the prefix, in GNUInstallDirs' layout.
# Linux: qor in bin, the library in lib (where the installed qor looks for
# it, relative to itself), the man page, the docs and the sample under
# share. Windows: the host's users get the DLL and the methods' reference
# side by side, which is what the ZIP holds.
if(WIN32)
  install(FILES $<TARGET_FILE:qorsjis> ${PROJECT_SOURCE_DIR}/docs/methods.md DESTINATION .)
  return()
endif()

install(TARGETS qorsjis LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR})
install(TARGETS qor RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
if(EXISTS ${PROJECT_SOURCE_DIR}/tools/qor/qor.1)
  install(FILES ${PROJECT_SOURCE_DIR}/tools/qor/qor.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endif()
install(FILES ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/docs/methods.md
        DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(FILES ${PROJECT_SOURCE_DIR}/examples/README.md ${PROJECT_SOURCE_DIR}/examples/records.txt
        DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples)
