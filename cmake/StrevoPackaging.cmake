# Debian packages made by CPack from the installed components of this build tree:
#   libstrevo1     component core    the shared library
#   libstrevo-dev  component dev     header, .so link, pkg-config and CMake package files
#   kestrivo       component player  the program, manual page, desktop entry, icons, AppStream
# Made with `cpack --config <build>/CPackConfig.cmake` (./build.sh package), from what the tree has
# built: nothing is compiled again. Dependencies come from dpkg-shlibdeps, plus the GStreamer
# plug-ins and the Qt platform plug-in the program loads at run time.
set(STREVO_DEB_MAINTAINER "The Kestrivo developers <maintainers@kestrivo.example.org>")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME kestrivo)
set(CPACK_PACKAGE_VENDOR "The Kestrivo developers")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "${STREVO_DEB_MAINTAINER}")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL core dev)
if(TARGET Kestrivo)
  list(APPEND CPACK_COMPONENTS_ALL player)
endif()
set(CPACK_COMPONENT_DEV_DEPENDS core)
set(CPACK_COMPONENT_PLAYER_DEPENDS core)

set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${STREVO_DEB_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://kestrivo.example.org/")
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_DEBIAN_ENABLE_COMPONENT_DEPENDS ON)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The program's libstrevo.so.1 is in this tree, not yet installed: dpkg-shlibdeps reads it here, and
# the dependency on libstrevo1 comes from the component's.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${PROJECT_BINARY_DIR}/core)

set(CPACK_DEBIAN_CORE_PACKAGE_NAME libstrevo1)
set(CPACK_DEBIAN_CORE_PACKAGE_SECTION libs)
# Core builds its pipelines from GStreamer's elements: the base set always, the others for more
# formats and for the sinks of renderer kinds 3 to 5.
set(CPACK_DEBIAN_CORE_PACKAGE_DEPENDS gstreamer1.0-plugins-base)
set(CPACK_DEBIAN_CORE_PACKAGE_RECOMMENDS
  "gstreamer1.0-plugins-good, gstreamer1.0-plugins-bad, gstreamer1.0-libav, gstreamer1.0-gl, gstreamer1.0-x")
# A shlibs file for each package with a shared library: libstrevo1 only.
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
# The dynamic linker's cache is refreshed by dpkg's ldconfig trigger (StrevoDebFinish.cmake takes
# out the postinst and postrm scripts that CPack writes to call ldconfig).
set(CPACK_DEBIAN_CORE_PACKAGE_CONTROL_EXTRA ${PROJECT_SOURCE_DIR}/packaging/libstrevo1/triggers)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS_POLICY ">=")
set(CPACK_DEBIAN_CORE_DESCRIPTION "stereoscopic 3D video playback library
Core (libstrevo) is the media library of the Kestrivo player, with a plain
C API: it plays video files and capture devices through GStreamer, converts
every frame to 32-bit pixels, composes stereo pictures (anaglyphs, single
views, side-by-side and top/bottom re-arrangements) and draws them into X11
windows or hands them to the application.
.
This package contains the shared library.")

set(CPACK_DEBIAN_DEV_PACKAGE_NAME libstrevo-dev)
set(CPACK_DEBIAN_DEV_PACKAGE_SECTION libdevel)
set(CPACK_DEBIAN_DEV_DESCRIPTION "stereoscopic 3D video playback library (development files)
Core (libstrevo) is the media library of the Kestrivo player, with a plain
C API for playing 2D and stereoscopic 3D video into X11 windows.
.
This package contains the header strevo.h, the pkg-config file (strevo) and
the CMake package (find_package(Strevo), target Strevo::strevo).")

set(CPACK_DEBIAN_PLAYER_PACKAGE_NAME kestrivo)
set(CPACK_DEBIAN_PLAYER_PACKAGE_SECTION video)
# Loaded at run time, so dpkg-shlibdeps cannot see them: GStreamer's demuxers, decoders, converters
# and sinks, and Qt's X11 platform plug-in.
set(CPACK_DEBIAN_PLAYER_PACKAGE_DEPENDS
  "gstreamer1.0-plugins-base, gstreamer1.0-plugins-good, gstreamer1.0-plugins-bad, gstreamer1.0-libav, gstreamer1.0-gl, gstreamer1.0-x, qt6-qpa-plugins")
set(CPACK_DEBIAN_PLAYER_PACKAGE_RECOMMENDS "gstreamer1.0-plugins-ugly, gstreamer1.0-pulseaudio")
set(CPACK_DEBIAN_PLAYER_DESCRIPTION "stereoscopic 3D video player
Kestrivo plays ordinary videos, 3D videos whose frames hold two views side
by side or one above the other, and the live picture of a camera: as
anaglyphs for blue/yellow, red/cyan or green/magenta glasses, as one view
alone, or re-arranged for side-by-side and top/bottom 3D displays. Ordinary
2D videos can be shown as a pseudo-3D anaglyph.
.
It chooses audio, video and subtitle streams, plays full screen and answers
media keys.")

# Debian's layout inside each package: copyright and compressed changelog in /usr/share/doc, manual
# pages compressed, no run path to a system folder.
set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/StrevoDebStage.cmake)
set(CPACK_POST_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/StrevoDebFinish.cmake)
set(CPACK_STREVO_COPYRIGHT ${PROJECT_SOURCE_DIR}/packaging/copyright)
set(CPACK_STREVO_CHANGELOG ${PROJECT_SOURCE_DIR}/packaging/changelog)

include(CPack)
