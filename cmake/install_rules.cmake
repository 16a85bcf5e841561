# What `cmake --install` puts under the prefix, in GNUInstallDirs' layout.
# Linux: qor in bin, the plug-in in a folder of its own
# (QOR_PLUGIN_INSTALL_DIR, where the installed qor looks for it, relative to
# itself), the man page gzipped, the docs, the copyright file, the changelog
# and the sample under share. Windows: the host's users get the DLL and the
# methods' reference side by side, which is what the ZIP holds.
# Who answers for the packages: the .deb's Maintainer and its changelog's
# signature. The default address is a placeholder that delivers nowhere.
set(QOR_PACKAGE_CONTACT "qorsjis maintainers <maintainers@qorsjis.invalid>"
    CACHE STRING "Name <address> of the packages' maintainer")
# The date of the version in project(), for the changelog; change the two
# together.
set(QOR_RELEASE_DATE "Fri, 25 Dec 2026 00:00:00 +0000")

if(WIN32)
  install(FILES $<TARGET_FILE:qorsjis> ${PROJECT_SOURCE_DIR}/docs/methods.md DESTINATION .)
  return()
endif()

install(TARGETS qorsjis LIBRARY DESTINATION ${QOR_PLUGIN_INSTALL_DIR})
install(TARGETS qor RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

# gzip -n: no name or time stamp in the header, so the same page gives the
# same bytes in every build.
find_program(QOR_GZIP gzip REQUIRED)
set(qor_man_gz ${CMAKE_BINARY_DIR}/man/qor.1.gz)
add_custom_command(OUTPUT ${qor_man_gz}
                   COMMAND ${CMAKE_COMMAND} -E copy ${PROJECT_SOURCE_DIR}/tools/qor/qor.1
                           ${CMAKE_BINARY_DIR}/man/qor.1
                   COMMAND ${QOR_GZIP} -n -9 -f ${CMAKE_BINARY_DIR}/man/qor.1
                   DEPENDS ${PROJECT_SOURCE_DIR}/tools/qor/qor.1 VERBATIM)
# The Debian changelog's dated entry for this version (see cmake/debian).
configure_file(${PROJECT_SOURCE_DIR}/cmake/debian/changelog.in ${CMAKE_BINARY_DIR}/debian/changelog
               @ONLY)
set(qor_changelog_gz ${CMAKE_BINARY_DIR}/debian/changelog.gz)
add_custom_command(OUTPUT ${qor_changelog_gz}
                   COMMAND ${QOR_GZIP} -n -9 -f -k ${CMAKE_BINARY_DIR}/debian/changelog
                   DEPENDS ${CMAKE_BINARY_DIR}/debian/changelog VERBATIM)
add_custom_target(qor_compressed_docs ALL DEPENDS ${qor_man_gz} ${qor_changelog_gz})

install(FILES ${qor_man_gz} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/docs/methods.md
              ${PROJECT_SOURCE_DIR}/cmake/debian/copyright ${qor_changelog_gz}
        DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(FILES ${PROJECT_SOURCE_DIR}/examples/README.md ${PROJECT_SOURCE_DIR}/examples/records.txt
        DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples)
