# JUCE 8 from the unpacked Debian source packages. Debian's JUCEConfig.cmake imports prebuilt
# juceaide and juce_vst3_helper binaries that need a newer glibc, so only the module and utility
# scripts are included here; JUCE then builds its VST3 helper from source.
set(VORN_DEPS_ROOT "${CMAKE_SOURCE_DIR}/.deps/root" CACHE PATH "Unpacked JUCE and FST packages")
set(JUCE_CMAKE_DIR "${VORN_DEPS_ROOT}/usr/lib/x86_64-linux-gnu/cmake/JUCE-8.0.6")
if(NOT EXISTS "${JUCE_CMAKE_DIR}/JUCEUtils.cmake")
    message(FATAL_ERROR "JUCE 8 is not unpacked under ${VORN_DEPS_ROOT}; run scripts/bootstrap")
endif()
# scripts/bootstrap applies every patch under patches/ to the unpacked JUCE and FST and stamps the
# tree with a hash of the patches (sha256sum of each, in name order, and of that list); a tree
# patched otherwise would give every build other sources.
file(GLOB vorn_juce_patches CONFIGURE_DEPENDS "${CMAKE_SOURCE_DIR}/patches/*/*.patch")
list(SORT vorn_juce_patches)
set(vorn_juce_patch_sums "")
foreach(patch IN LISTS vorn_juce_patches)
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${patch}")
    file(SHA256 "${patch}" sum)
    file(RELATIVE_PATH name "${CMAKE_SOURCE_DIR}" "${patch}")
    string(APPEND vorn_juce_patch_sums "${sum}  ${name}\n")
endforeach()
string(SHA256 vorn_juce_patches_hash "${vorn_juce_patch_sums}")
string(SUBSTRING "${vorn_juce_patches_hash}" 0 16 vorn_juce_patches_hash)
get_filename_component(vorn_deps_dir "${VORN_DEPS_ROOT}" DIRECTORY)
file(GLOB vorn_juce_stamp "${vorn_deps_dir}/.stamp-juce-*-patches-${vorn_juce_patches_hash}")
if(NOT vorn_juce_stamp)
    message(FATAL_ERROR "JUCE under ${VORN_DEPS_ROOT} is not patched with the current patches/ (${vorn_juce_patches_hash}); run scripts/bootstrap")
endif()

set(JUCE_MODULES_DIR "${VORN_DEPS_ROOT}/usr/share/juce/modules" CACHE INTERNAL "JUCE modules")
include("${JUCE_CMAKE_DIR}/JUCEModuleSupport.cmake")
include("${JUCE_CMAKE_DIR}/JUCEUtils.cmake")

set(vorn_juce_modules
    juce_core juce_events juce_data_structures juce_graphics juce_gui_basics juce_gui_extra
    juce_audio_basics juce_audio_devices juce_audio_formats juce_audio_processors juce_audio_utils
    juce_dsp juce_audio_plugin_client)
foreach(module IN LISTS vorn_juce_modules)
    juce_add_module("${JUCE_MODULES_DIR}/${module}" ALIAS_NAMESPACE juce)
endforeach()

# VST2: FST's free interface header stands in for the original SDK (patches/fst/ mends its
# speaker-arrangement and pin-properties structs). JUCE looks for pluginterfaces/vst2.x/aeffect(x).h,
# so the header and forwarding headers are written into the build tree, each through configure_file
# so an unchanged one keeps its time stamp and rebuilds nothing.
set(vorn_vst2_dir "${CMAKE_BINARY_DIR}/vst2sdk")
set(vorn_vst2_include "${vorn_vst2_dir}/pluginterfaces/vst2.x")
configure_file("${VORN_DEPS_ROOT}/usr/include/pluginterfaces/fst/fst.h" "${vorn_vst2_include}/fst.h" COPYONLY)
foreach(header aeffect.h aeffectx.h)
    file(WRITE "${vorn_vst2_dir}/${header}.in" "#pragma once\n#define FST2VST 1\n#include \"fst.h\"\n")
    configure_file("${vorn_vst2_dir}/${header}.in" "${vorn_vst2_include}/${header}" COPYONLY)
endforeach()
juce_set_vst2_sdk_path("${vorn_vst2_dir}")

# Debian's JUCE is built against the system's codecs and image libraries.
find_package(PkgConfig REQUIRED)
pkg_check_modules(VORN_SYSTEM_LIBS REQUIRED IMPORTED_TARGET flac vorbisfile vorbisenc vorbis ogg libpng libjpeg zlib)

# All JUCE modules compile once, into this static library; the plug-in targets, the tests and the
# benchmarks link it. Hosting of VST3 and VST2 plug-ins is compiled in so the tests can load the
# built plug-ins through JUCE's own formats.
add_library(vorn_juce STATIC)
set_target_properties(vorn_juce PROPERTIES POSITION_INDEPENDENT_CODE ON)
target_link_libraries(vorn_juce
    PRIVATE
        juce::juce_audio_utils juce::juce_dsp juce::juce_gui_extra juce::juce_audio_processors
    PUBLIC
        juce::juce_recommended_config_flags
        PkgConfig::VORN_SYSTEM_LIBS juce_vst2_sdk)
target_compile_definitions(vorn_juce PUBLIC
    JUCE_WEB_BROWSER=0
    JUCE_USE_CURL=0
    JUCE_USE_FLAC=1
    JUCE_USE_OGGVORBIS=1
    JUCE_INCLUDE_ZLIB_CODE=0
    JUCE_INCLUDE_PNGLIB_CODE=0
    JUCE_INCLUDE_JPEGLIB_CODE=0
    JUCE_INCLUDE_FLAC_CODE=0
    JUCE_INCLUDE_OGGVORBIS_CODE=0
    JUCE_DISPLAY_SPLASH_SCREEN=0
    JUCE_REPORT_APP_USAGE=0
    JUCE_VST3_CAN_REPLACE_VST2=0
    JUCE_PLUGINHOST_VST3=1
    JUCE_PLUGINHOST_VST=1
    JUCE_MODAL_LOOPS_PERMITTED=1
    JUCE_STRICT_REFCOUNTEDPOINTER=1)
# Consumers see the modules' headers and definitions, but not their sources: those are compiled here.
target_include_directories(vorn_juce INTERFACE $<TARGET_PROPERTY:vorn_juce,INCLUDE_DIRECTORIES>)
target_compile_definitions(vorn_juce INTERFACE $<TARGET_PROPERTY:vorn_juce,COMPILE_DEFINITIONS>)

# The plug-in wrappers link juce_audio_plugin_client, whose module dependencies would compile every
# module a second time into each plug-in; they come from vorn_juce instead.
set_property(TARGET juce_audio_plugin_client PROPERTY INTERFACE_LINK_LIBRARIES vorn_juce)
