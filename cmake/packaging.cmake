# The packages `cpack` makes from the installed files, versioned like the
# project: on Linux a Debian package of the tool and the plug-in (in its own
# folder, so the package has no shared library for ldconfig or a shlibs
# file), stripped, its dependencies worked out by dpkg-shlibdeps; from the
# Windows build a ZIP of qorsjis.dll and docs/methods.md for the host's
# users.
set(CPACK_PACKAGE_NAME qorsjis)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR qorsjis)
set(CPACK_PACKAGE_CONTACT "${QOR_PACKAGE_CONTACT}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "Shift_JIS string functions that never split a double-byte character")
# One line each: dpkg shows the lines as they are.
set(CPACK_PACKAGE_DESCRIPTION
    "qor counts fields, extracts fields, searches and replaces text in Shift_JIS
files line by line, through libqorsjis, the plug-in library of a BASIC
host, loaded by a substitute host. A separator or pattern never matches
the second byte of a double-byte character.")

if(WIN32)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_SYSTEM_NAME win32)
else()
  set(CPACK_GENERATOR DEB)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_SECTION text)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  # Debian ships stripped programs; the build folder keeps the symbols.
  set(CPACK_STRIP_FILES ON)
  if(CMAKE_SIZEOF_VOID_P EQUAL 4)
    set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE i386)
  endif()
endif()

include(CPack)
