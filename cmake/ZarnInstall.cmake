# Installation and the Debian package.
#
# `cmake --install <build> [--prefix <dir>]` puts zarn in bin, its manual page zarn.1 in
# share/man/man1 and the copyright and changelog in share/doc/zarn. `cpack -G DEB` in a release
# build makes zarn_<version>_<arch>.deb from the same rules, laid out as Debian wants: under
# /usr, the binary stripped, the manual page and the changelog compressed with gzip -9n, the
# dependencies worked out by dpkg-shlibdeps from what the binary links.
include(GNUInstallDirs)

set(ZARN_PACKAGE_MAINTAINER "Zarn maintainers <maintainers@users.noreply.c-seed-31ebd420.example>"
    CACHE STRING "Maintainer named in the Debian package")

set(zarn_doc_dir ${CMAKE_INSTALL_DATAROOTDIR}/doc/zarn)
configure_file(${PROJECT_SOURCE_DIR}/docs/changelog.in ${PROJECT_BINARY_DIR}/docs/changelog @ONLY)

install(TARGETS zarn RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${PROJECT_SOURCE_DIR}/docs/zarn.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${PROJECT_SOURCE_DIR}/docs/copyright ${PROJECT_BINARY_DIR}/docs/changelog
        DESTINATION ${zarn_doc_dir})

# Only the package compresses: a plain install keeps the files as they are, and cpack sets
# ZARN_DEBIAN_LAYOUT for its own staging install. -n leaves name and time out of the gzip
# header, so the same sources give the same package.
install(CODE "
  if(ZARN_DEBIAN_LAYOUT)
    foreach(page \"${CMAKE_INSTALL_MANDIR}/man1/zarn.1\" \"${zarn_doc_dir}/changelog\")
      set(path \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/\${page}\")
      file(REMOVE \"\${path}.gz\")
      execute_process(COMMAND gzip -9n \"\${path}\" RESULT_VARIABLE gzip_result)
      if(NOT gzip_result EQUAL 0)
        message(FATAL_ERROR \"gzip -9n \${path} failed: \${gzip_result}\")
      endif()
    endforeach()
  endif()
")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME zarn)
set(CPACK_PACKAGE_VENDOR "The Zarn developers")
# MIT; the Debian package carries it in its copyright file, in Debian's own format.
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_PACKAGE_CONTACT "${ZARN_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "search and replace a text in many files, on a text screen of its own")
# Debian shows the long description as it stands: lines of at most 80 characters.
string(JOIN "\n" CPACK_PACKAGE_DESCRIPTION
       "Zarn replaces a search text by a replacement text in every file that matches"
       "one or more file specifications, in one or more directories and, on request,"
       "all their subdirectories. It runs on an 80 x 25 text screen of its own in the"
       "terminal: a settings form, a status window, and a question for every"
       "occurrence unless it is told to run automatically. It can write a summary"
       "report of every change."
       ""
       "A changed file takes its original's place in one atomic step; a file without"
       "a change is never rewritten, and line ends, long lines and text after a"
       "Ctrl-Z are kept as they were.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_CUSTOM_INSTALL_VARIABLES "ZARN_DEBIAN_LAYOUT=ON")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
include(CPack)
