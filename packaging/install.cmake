# Install rules and the Debian package. The program goes into bin, and a link to it where
# XScreenSaver looks for hacks (libexec/xscreensaver); its display module into lib/fendash; the
# settings descriptor, the MATE/Xfce desktop entry with its icon, the man page and the help file
# where those programs look for them; the copyright and the changelog where Debian's tools look.
set(FENDASH_PACKAGING_DIR ${CMAKE_CURRENT_LIST_DIR})

if(TARGET fendash)
  install(TARGETS fendash RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  # One program: the hacks' folder holds a relative link to it, so the tree can move.
  file(RELATIVE_PATH hack_to_bin /${CMAKE_INSTALL_LIBEXECDIR}/xscreensaver
    /${CMAKE_INSTALL_BINDIR}/fendash)
  file(MAKE_DIRECTORY ${PROJECT_BINARY_DIR}/packaging)
  file(CREATE_LINK ${hack_to_bin} ${PROJECT_BINARY_DIR}/packaging/fendash SYMBOLIC)
  install(FILES ${PROJECT_BINARY_DIR}/packaging/fendash
    DESTINATION ${CMAKE_INSTALL_LIBEXECDIR}/xscreensaver)
endif()
if(TARGET fendash_sdl_module)
  install(TARGETS fendash_sdl_module LIBRARY DESTINATION ${FENDASH_MODULE_DIR})
endif()
# A stripped install (the package's) also drops the compilers' .comment notes from the ELF
# files, as Debian's own packaging does.
if(TARGET fendash AND CMAKE_OBJCOPY AND NOT WIN32 AND NOT EMSCRIPTEN)
  set(stripped ${CMAKE_INSTALL_BINDIR}/fendash)
  if(TARGET fendash_sdl_module)
    list(APPEND stripped ${FENDASH_MODULE_DIR}/$<TARGET_FILE_NAME:fendash_sdl_module>)
  endif()
  install(CODE "
    if(CMAKE_INSTALL_DO_STRIP)
      foreach(file ${stripped})
        set(path \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/\${file}\")
        execute_process(COMMAND \"${CMAKE_OBJCOPY}\" --remove-section=.comment \"\${path}\"
          RESULT_VARIABLE failed)
        if(failed)
          message(FATAL_ERROR \"cannot remove the .comment section of \${path}\")
        endif()
      endforeach()
    endif()")
endif()
# Debian's packages keep man pages and changelogs compressed, without a time stamp. The man
# page names the project's version.
configure_file(${FENDASH_PACKAGING_DIR}/fendash.6 ${PROJECT_BINARY_DIR}/packaging/fendash.6 @ONLY)
find_program(FENDASH_GZIP gzip REQUIRED)
foreach(compressed ${PROJECT_BINARY_DIR}/packaging/fendash.6 ${FENDASH_PACKAGING_DIR}/changelog)
  get_filename_component(name ${compressed} NAME)
  add_custom_command(OUTPUT ${PROJECT_BINARY_DIR}/packaging/${name}.gz
    COMMAND ${FENDASH_GZIP} -9n -c ${compressed} > ${PROJECT_BINARY_DIR}/packaging/${name}.gz
    DEPENDS ${compressed} VERBATIM)
endforeach()
add_custom_target(fendash_packaging_files ALL
  DEPENDS ${PROJECT_BINARY_DIR}/packaging/fendash.6.gz ${PROJECT_BINARY_DIR}/packaging/changelog.gz)
install(FILES ${FENDASH_PACKAGING_DIR}/fendash.xml
  DESTINATION ${CMAKE_INSTALL_DATADIR}/xscreensaver/config)
install(FILES ${FENDASH_PACKAGING_DIR}/fendash.desktop
  DESTINATION ${CMAKE_INSTALL_DATADIR}/applications/screensavers)
install(FILES ${PROJECT_BINARY_DIR}/packaging/fendash.6.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man6)
install(FILES ${FENDASH_PACKAGING_DIR}/copyright ${PROJECT_BINARY_DIR}/packaging/changelog.gz
  DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(FILES ${PROJECT_SOURCE_DIR}/resources/control.hlp
  DESTINATION ${CMAKE_INSTALL_DATADIR}/fendash)
# The program's icon at each size in the desktop's icon theme, for the desktop entry.
if(TARGET fendash_icon_files)
  foreach(side 16 32 48 256)
    install(FILES ${PROJECT_BINARY_DIR}/resources/icons/${side}x${side}.png
      DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${side}x${side}/apps RENAME fendash.png)
  endforeach()
endif()

# cpack -G DEB in the build directory makes fendash_<version>_<arch>.deb.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME fendash)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "alligator races as a screen saver")
set(CPACK_PACKAGE_DESCRIPTION "Five cartoon alligators race along a five-lane track, with a
standings board of 32 racers between races and seasons of 40 races. It runs
on its own or inside XScreenSaver and the MATE and Xfce screen savers.")
set(CPACK_PACKAGE_CONTACT "Fendash maintainers <maintainers@fendash.invalid>")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_STRIP_FILES ON)  # the build keeps its debugging symbols; the package does not
set(CPACK_DEBIAN_PACKAGE_SECTION x11)  # with the other screen-saver hacks
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "xscreensaver")
# The library dependencies are read from the binary when Debian's tool for it is there.
find_program(FENDASH_DPKG_SHLIBDEPS dpkg-shlibdeps)
if(FENDASH_DPKG_SHLIBDEPS)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
else()
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "libc6, libstdc++6, zlib1g, libx11-6, libxext6, libsdl2-2.0-0")
endif()
include(CPack)

# The tests of the installed tree and of the package.
if(FENDASH_TESTS AND TARGET fendash AND EXISTS ${PROJECT_SOURCE_DIR}/tests/packaging/CMakeLists.txt)
  add_subdirectory(${PROJECT_SOURCE_DIR}/tests/packaging ${PROJECT_BINARY_DIR}/tests/packaging)
endif()
