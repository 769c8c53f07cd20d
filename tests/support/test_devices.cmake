# Test capture devices (test_devices.h): a static library that registers the device provider in
# the test process, and the same provider as a GStreamer plugin for programs a test starts (the
# player): put STREVO_TEST_PLUGIN_DIR on GST_PLUGIN_PATH.
add_library(strevo_test_devices STATIC ${CMAKE_CURRENT_LIST_DIR}/test_devices.c)
target_include_directories(strevo_test_devices PUBLIC ${CMAKE_CURRENT_LIST_DIR})
target_link_libraries(strevo_test_devices PUBLIC PkgConfig::GST)

set(STREVO_TEST_PLUGIN_DIR ${CMAKE_BINARY_DIR}/gst-plugins CACHE INTERNAL
    "Folder of libgststrevotestdevices.so, for GST_PLUGIN_PATH")
add_library(gststrevotestdevices MODULE ${CMAKE_CURRENT_LIST_DIR}/test_devices.c)
target_compile_definitions(gststrevotestdevices PRIVATE STREVO_TEST_DEVICES_PLUGIN=1)
target_link_libraries(gststrevotestdevices PRIVATE PkgConfig::GST)
set_target_properties(gststrevotestdevices PROPERTIES
  PREFIX "lib" LIBRARY_OUTPUT_DIRECTORY ${STREVO_TEST_PLUGIN_DIR})
