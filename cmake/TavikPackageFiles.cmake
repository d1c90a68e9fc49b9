# Run by CPack in the package's staging folder, once everything is installed
# there and before the package is made.  Debian keeps manual pages
# compressed; -n leaves out the name and the time, so that the same page
# always gives the same bytes.  `cmake --install` keeps the plain page.
file(GLOB_RECURSE pages "${CPACK_TEMPORARY_DIRECTORY}${CPACK_PACKAGING_INSTALL_PREFIX}/share/man/*")
foreach(page ${pages})
  if(NOT page MATCHES "\\.gz$")
    execute_process(COMMAND gzip -9nf "${page}" RESULT_VARIABLE failed)
    if(failed)
      message(FATAL_ERROR "gzip failed on ${page}")
    endif()
  endif()
endforeach()
