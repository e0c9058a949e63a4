# Run by CPack on the staged tree before it packs the .deb: the manual page
# gzipped as Debian keeps them (gzip -9n: no name or time in the header).
file(GLOB_RECURSE pages LIST_DIRECTORIES false "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/*.1")
foreach(page ${pages})
    execute_process(COMMAND gzip -9nf "${page}" RESULT_VARIABLE failed)
    if(failed)
        message(FATAL_ERROR "gzip ${page} failed")
    endif()
endforeach()
