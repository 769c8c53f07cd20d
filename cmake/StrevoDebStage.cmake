# Run by CPack on the staged components, before it packs them, to give each package Debian's
# layout: the copyright file and the compressed changelog in /usr/share/doc/<package>, compressed
# manual pages, and programs and libraries without the run path that lets a tree installed by
# `cmake --install` find its Core in any prefix (under /usr the library lies in the linker's own
# folder, and Debian allows no run path there).
find_program(_gzip gzip REQUIRED)

foreach(component IN LISTS CPACK_COMPONENTS_ALL)
  string(TOUPPER ${component} _upper)
  set(_package ${CPACK_DEBIAN_${_upper}_PACKAGE_NAME})
  set(_root ${CPACK_TEMPORARY_DIRECTORY}/${component}${CPACK_PACKAGING_INSTALL_PREFIX})
  if(NOT _package OR NOT IS_DIRECTORY ${_root})
    message(FATAL_ERROR "component ${component}: no package name or nothing staged at ${_root}")
  endif()

  set(_doc ${_root}/share/doc/${_package})
  file(MAKE_DIRECTORY ${_doc})
  file(COPY_FILE ${CPACK_STREVO_COPYRIGHT} ${_doc}/copyright)
  file(COPY_FILE ${CPACK_STREVO_CHANGELOG} ${_doc}/changelog)
  file(GLOB_RECURSE _pages ${_root}/share/man/*.[1-9])
  foreach(file IN LISTS _pages ITEMS ${_doc}/changelog)
    execute_process(COMMAND ${_gzip} -9nf ${file} COMMAND_ERROR_IS_FATAL ANY)
  endforeach()

  file(GLOB _programs ${_root}/bin/*)
  file(GLOB_RECURSE _libraries ${_root}/lib/*.so.*)
  foreach(file IN LISTS _programs _libraries)
    if(NOT IS_SYMLINK ${file})
      file(RPATH_REMOVE FILE ${file})
    endif()
  endforeach()
endforeach()
