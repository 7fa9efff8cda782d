# JUCE 8 from the unpacked Debian source packages. Debian's JUCEConfig.cmake imports prebuilt
# juceaide and juce_vst3_helper binaries that need a newer glibc, so only the module and utility
# scripts are included here; JUCE then builds its VST3 helper from source.
set(VORN_DEPS_ROOT "${CMAKE_SOURCE_DIR}/.deps/root" CACHE PATH "Unpacked JUCE and FST packages")
set(JUCE_CMAKE_DIR "${VORN_DEPS_ROOT}/usr/lib/x86_64-linux-gnu/cmake/JUCE-8.0.6")
if(NOT EXISTS "${JUCE_CMAKE_DIR}/JUCEUtils.cmake")
    message(FATAL_ERROR "JUCE 8 is not unpacked under ${VORN_DEPS_ROOT}; run scripts/bootstrap")
endif()

set(JUCE_MODULES_DIR "${VORN_DEPS_ROOT}/usr/share/juce/modules" CACHE INTERNAL "JUCE modules")
include("${JUCE_CMAKE_DIR}/JUCEModuleSupport.cmake")
include("${JUCE_CMAKE_DIR}/JUCEUtils.cmake")

set(vorn_juce_modules
    juce_core juce_events juce_data_structures juce_graphics juce_gui_basics juce_gui_extra
    juce_audio_basics juce_audio_devices juce_audio_formats juce_audio_processors juce_audio_utils
    juce_dsp juce_audio_plugin_client)
foreach(module IN LISTS vorn_juce_modules)
    set(vorn_juce_module_dir_${module} "${JUCE_MODULES_DIR}/${module}")
endforeach()

# ThreadSanitizer build only: juce_events is compiled from a copy in the build tree in which a
# MessageManager::Lock entered on the message thread (or on a thread already holding the message
# manager) releases its entry lock again. JUCE's own code returns early from Lock::exit in that
# case, so every MessageManagerLock taken there destroys its entry lock while still holding it.
# The lock-order checker keeps such a lock among the thread's held locks for good, and after 64
# of them (one for each parameter text the hosting code asks for, for instance) it stops the
# program. Nothing else in the module differs.
if(VORN_SANITIZER STREQUAL "thread")
    set(vorn_events_copy "${CMAKE_BINARY_DIR}/juce-tsan")
    file(COPY "${JUCE_MODULES_DIR}/juce_events" DESTINATION "${vorn_events_copy}"
         PATTERN "juce_MessageManager.cpp" EXCLUDE)
    set(vorn_lock_file "messages/juce_MessageManager.cpp")
    file(READ "${JUCE_MODULES_DIR}/juce_events/${vorn_lock_file}" vorn_lock_source)
    # Each piece of JUCE's text is replaced once; a JUCE whose text differs stops the configuration.
    function(vorn_replace_in_lock_source old new)
        string(FIND "${vorn_lock_source}" "${old}" position)
        if(position EQUAL -1)
            message(FATAL_ERROR "JUCE's MessageManager::Lock has changed; check whether it still keeps its entry lock on the message thread")
        endif()
        string(REPLACE "${old}" "${new}" replaced "${vorn_lock_source}")
        set(vorn_lock_source "${replaced}" PARENT_SCOPE)
    endfunction()
    # Entered where the message manager is already held: marked as acquired, so exit releases it.
    vorn_replace_in_lock_source(
        "    if (mm->currentThreadHasLockedMessageManager())\n        return true;\n"
        "    if (mm->currentThreadHasLockedMessageManager())\n    {\n        const std::scoped_lock lock { mutex };\n        acquired = true;\n        return true;\n    }\n")
    # Exit releases the entry lock (as it does already) and now also clears the mark, so the
    # second exit, from the destructor, releases nothing.
    vorn_replace_in_lock_source(
        "    if (blockingMessage == nullptr)\n        return;\n"
        "    if (blockingMessage == nullptr)\n    {\n        const std::scoped_lock lock { mutex };\n        acquired = false;\n        return;\n    }\n")
    # Written through configure_file so an unchanged copy keeps its time stamp and rebuilds nothing.
    file(WRITE "${vorn_events_copy}/juce_MessageManager.cpp.in" "${vorn_lock_source}")
    configure_file("${vorn_events_copy}/juce_MessageManager.cpp.in" "${vorn_events_copy}/juce_events/${vorn_lock_file}" COPYONLY)
    set(vorn_juce_module_dir_juce_events "${vorn_events_copy}/juce_events")
endif()

foreach(module IN LISTS vorn_juce_modules)
    juce_add_module("${vorn_juce_module_dir_${module}}" ALIAS_NAMESPACE juce)
endforeach()

# VST2: FST's free interface header stands in for the original SDK. JUCE looks for
# pluginterfaces/vst2.x/aeffect(x).h, so forwarding headers are written into the build tree.
# FST's pin-properties struct lacks the reserved tail hosts allocate after the short label;
# JUCE's plug-in side writes one byte past the short label ("Output L" fills all eight), which
# overran the stack of JUCE's own VST2 hosting in the tests. The copy used here has the tail.
set(vorn_vst2_dir "${CMAKE_BINARY_DIR}/vst2sdk")
set(vorn_vst2_include "${vorn_vst2_dir}/pluginterfaces/vst2.x")
file(READ "${VORN_DEPS_ROOT}/usr/include/pluginterfaces/fst/fst.h" vorn_fst_header)
set(vorn_fst_pin_end "  char shortLabel[8];\n} FST_UNKNOWN(t_fstPinProperties);")
string(FIND "${vorn_fst_header}" "${vorn_fst_pin_end}" vorn_fst_pin_position)
if(vorn_fst_pin_position EQUAL -1)
    message(FATAL_ERROR "FST's pin-properties struct has changed; check its layout against hosts'")
endif()
string(REPLACE "${vorn_fst_pin_end}" "  char shortLabel[8];\n  char future[48];\n} FST_UNKNOWN(t_fstPinProperties);"
       vorn_fst_header "${vorn_fst_header}")
# Written through configure_file so an unchanged header keeps its time stamp and rebuilds nothing.
file(WRITE "${vorn_vst2_dir}/fst.h.in" "${vorn_fst_header}")
configure_file("${vorn_vst2_dir}/fst.h.in" "${vorn_vst2_include}/fst.h" COPYONLY)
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
