# Install rules and the Debian package. The program goes where XScreenSaver looks for hacks
# (libexec/xscreensaver) and, for direct use, into bin; the settings descriptor, the MATE/Xfce
# desktop entry, the man page and the help file go where those programs look for them.
set(FENDASH_PACKAGING_DIR ${CMAKE_CURRENT_LIST_DIR})

if(TARGET fendash)
  install(TARGETS fendash RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  install(TARGETS fendash RUNTIME DESTINATION ${CMAKE_INSTALL_LIBEXECDIR}/xscreensaver)
endif()
install(FILES ${FENDASH_PACKAGING_DIR}/fendash.xml
  DESTINATION ${CMAKE_INSTALL_DATADIR}/xscreensaver/config)
install(FILES ${FENDASH_PACKAGING_DIR}/fendash.desktop
  DESTINATION ${CMAKE_INSTALL_DATADIR}/applications/screensavers)
install(FILES ${FENDASH_PACKAGING_DIR}/fendash.6 DESTINATION ${CMAKE_INSTALL_MANDIR}/man6)
install(FILES ${PROJECT_SOURCE_DIR}/resources/control.hlp
  DESTINATION ${CMAKE_INSTALL_DATADIR}/fendash)

# cpack -G DEB in the build directory makes fendash_<version>_<arch>.deb.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME fendash)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "alligator races as a screen saver")
set(CPACK_PACKAGE_DESCRIPTION
  "Five cartoon alligators race along a five-lane track, with a standings board of 32 racers between races and seasons of 40 races. It runs on its own or inside XScreenSaver and the MATE and Xfce screen savers.")
set(CPACK_PACKAGE_CONTACT "Fendash maintainers <maintainers@fendash.invalid>")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_STRIP_FILES ON)  # the build keeps its debugging symbols; the package does not
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "xscreensaver")
# The library dependencies are read from the binary when Debian's tool for it is there.
find_program(FENDASH_DPKG_SHLIBDEPS dpkg-shlibdeps)
if(FENDASH_DPKG_SHLIBDEPS)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
else()
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "libc6, libstdc++6, zlib1g, libgif7, libx11-6, libxext6, libsdl2-2.0-0")
endif()
include(CPack)

# The tests of the installed tree and of the package.
if(FENDASH_TESTS AND TARGET fendash AND EXISTS ${PROJECT_SOURCE_DIR}/tests/packaging/CMakeLists.txt)
  add_subdirectory(${PROJECT_SOURCE_DIR}/tests/packaging ${PROJECT_BINARY_DIR}/tests/packaging)
endif()
