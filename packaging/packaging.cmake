# Installing and the Debian package. Included from the top CMakeLists.txt.
#
#   cmake --install build --prefix P       P/games, P/lib/<arch>/dawn-over-ridgeway,
#                                          P/share/man/man6, P/share/doc/...
#   cmake --build build --target package   build/dawn-over-ridgeway_<version>_<arch>.deb

include(GNUInstallDirs)

# Debian policy puts games in /usr/games, beside the GNU directories.
set(DAWN_INSTALL_GAMESDIR "games" CACHE PATH "Where the program is installed, under the prefix")
set(DAWN_INSTALL_DOCDIR "${CMAKE_INSTALL_DATAROOTDIR}/doc/dawn-over-ridgeway")
# The video encoder's module, private to the program.
if(CMAKE_LIBRARY_ARCHITECTURE)
  set(dawn_module_dir lib/${CMAKE_LIBRARY_ARCHITECTURE}/dawn-over-ridgeway)
else()
  set(dawn_module_dir ${CMAKE_INSTALL_LIBDIR}/dawn-over-ridgeway)
endif()
set(DAWN_INSTALL_MODULEDIR ${dawn_module_dir} CACHE PATH
  "Where the video encoder's module is installed, under the prefix")
set(DAWN_PACKAGE_MAINTAINER "Dawn Over Ridgeway authors <dawn-over-ridgeway@example.org>"
  CACHE STRING "The Debian package's Maintainer field")

find_program(GZIP_PROGRAM gzip REQUIRED)

# The changelog says which version it describes: it must be this one.
file(STRINGS ${CMAKE_CURRENT_SOURCE_DIR}/packaging/changelog changelog_head LIMIT_COUNT 1)
if(NOT changelog_head MATCHES "^dawn-over-ridgeway \\(${PROJECT_VERSION}\\) ")
  message(FATAL_ERROR "packaging/changelog does not begin with version ${PROJECT_VERSION}: "
    "add an entry for it")
endif()

# Debian wants manual pages and changelogs compressed, with no timestamp (-n).
configure_file(${CMAKE_CURRENT_SOURCE_DIR}/docs/dawn-over-ridgeway.6.in
  ${CMAKE_CURRENT_BINARY_DIR}/dawn-over-ridgeway.6 @ONLY)
set(man_page_gz ${CMAKE_CURRENT_BINARY_DIR}/dawn-over-ridgeway.6.gz)
set(changelog_gz ${CMAKE_CURRENT_BINARY_DIR}/changelog.gz)
add_custom_command(OUTPUT ${man_page_gz}
  COMMAND ${GZIP_PROGRAM} -9nc ${CMAKE_CURRENT_BINARY_DIR}/dawn-over-ridgeway.6 > ${man_page_gz}
  DEPENDS ${CMAKE_CURRENT_BINARY_DIR}/dawn-over-ridgeway.6 VERBATIM)
add_custom_command(OUTPUT ${changelog_gz}
  COMMAND ${GZIP_PROGRAM} -9nc ${CMAKE_CURRENT_SOURCE_DIR}/packaging/changelog > ${changelog_gz}
  DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/packaging/changelog VERBATIM)
add_custom_target(dawn_docs ALL DEPENDS ${man_page_gz} ${changelog_gz})

install(TARGETS dawn-over-ridgeway RUNTIME DESTINATION ${DAWN_INSTALL_GAMESDIR})
if(TARGET dawn_video_module)
  # The program finds the module from its own place: beside it in the build
  # tree, installed at this path from its folder, whatever the prefix.
  cmake_path(ABSOLUTE_PATH DAWN_INSTALL_GAMESDIR BASE_DIRECTORY /prefix OUTPUT_VARIABLE games_dir)
  cmake_path(ABSOLUTE_PATH DAWN_INSTALL_MODULEDIR BASE_DIRECTORY /prefix
    OUTPUT_VARIABLE module_dir)
  file(RELATIVE_PATH module_from_program ${games_dir} ${module_dir})
  target_compile_definitions(dawn_host PRIVATE DAWN_VIDEO_MODULE_DIR="${module_from_program}")
  # A shared object, not a program: read-only, as Debian wants libraries.
  install(TARGETS dawn_video_module LIBRARY DESTINATION ${DAWN_INSTALL_MODULEDIR}
    PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
endif()
install(FILES ${man_page_gz} DESTINATION ${CMAKE_INSTALL_MANDIR}/man6)
install(FILES README.md LICENSE packaging/copyright ${changelog_gz}
  DESTINATION ${DAWN_INSTALL_DOCDIR})

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME dawn-over-ridgeway)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "self-running music show for the terminal")
# The long description, in lines of Debian's control file.
string(JOIN "\n" CPACK_PACKAGE_DESCRIPTION
  "Dawn Over Ridgeway draws an 80x25 colour text picture of a town under a"
  "dark, banded sky, framed in double lines, and plays a PC-speaker tune"
  "through SDL2 in the background. At fixed points of the tune the picture is"
  "redrawn: the sun climbs, the sky changes, the windows light up. After about"
  "a minute it ends with a staged finale that stays on the screen, and gives"
  "the terminal back as it found it."
  ""
  "It needs a terminal of at least 80 columns by 25 rows; in a locale without"
  "UTF-8 it draws with the terminal's line drawing and ASCII. Sound is"
  "optional; without a sound device the show keeps the same pace in silence.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${DAWN_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# Depends from the libraries the program links (dpkg-shlibdeps).
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# --window reads its font from console-data at run time; the terminal show needs nothing.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "console-data")
include(CPack)
