# The host tools of a cross build: the resource compiler, the sprite generator and the icon
# generator run at build time, so they are built for the build machine, from the same sources,
# in host-tools/ of the build directory, and stand in this build as imported executables of the
# same names.
include(ExternalProject)
set(FENDASH_HOST_TOOLS_DIR ${PROJECT_BINARY_DIR}/host-tools)
set(host_rc ${FENDASH_HOST_TOOLS_DIR}/tools/rc/fendash_rc)
set(host_sprites ${FENDASH_HOST_TOOLS_DIR}/tools/sprites/fendash_sprites)
set(host_icons ${FENDASH_HOST_TOOLS_DIR}/tools/icons/fendash_icons)
ExternalProject_Add(fendash_host_tools
  SOURCE_DIR ${PROJECT_SOURCE_DIR}
  BINARY_DIR ${FENDASH_HOST_TOOLS_DIR}
  # The build machine's own compiler: no toolchain file, nothing of the cross build's cache.
  CMAKE_ARGS -DFENDASH_HOST_TOOLS_ONLY=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo -DFENDASH_TESTS=OFF
             -DFENDASH_BENCH=OFF -DFENDASH_WERROR=${FENDASH_WERROR}
  BUILD_COMMAND ${CMAKE_COMMAND} --build <BINARY_DIR> --target fendash_rc fendash_sprites fendash_icons
  BUILD_ALWAYS ON
  BUILD_BYPRODUCTS ${host_rc} ${host_sprites} ${host_icons}
  INSTALL_COMMAND ""
  USES_TERMINAL_BUILD ON)
foreach(tool fendash_rc fendash_sprites fendash_icons)
  add_executable(${tool} IMPORTED GLOBAL)
  add_dependencies(${tool} fendash_host_tools)
endforeach()
set_target_properties(fendash_rc PROPERTIES IMPORTED_LOCATION ${host_rc})
set_target_properties(fendash_sprites PROPERTIES IMPORTED_LOCATION ${host_sprites})
set_target_properties(fendash_icons PROPERTIES IMPORTED_LOCATION ${host_icons})
