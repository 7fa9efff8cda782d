# vorn_add_plugin(name PLUGIN_CODE code SOURCES ... LINK ... [VST3_CATEGORIES ...] [FORMATS ...])
# A Quorvane effect plug-in in the formats this build makes (VST3 and VST2 by default; AAX needs
# Avid's SDK, which this build cannot obtain).
function(vorn_add_plugin name)
    cmake_parse_arguments(ARG "" "PLUGIN_CODE" "SOURCES;LINK;VST3_CATEGORIES;FORMATS" ${ARGN})
    if(NOT ARG_FORMATS)
        set(ARG_FORMATS VST3 VST)
    endif()
    if(NOT ARG_VST3_CATEGORIES)
        set(ARG_VST3_CATEGORIES Fx)
    endif()
    juce_add_plugin(${name}
        PRODUCT_NAME "${name}"
        COMPANY_NAME "Quorvane"
        VERSION "${PROJECT_VERSION}"
        PLUGIN_MANUFACTURER_CODE QoRv
        PLUGIN_CODE ${ARG_PLUGIN_CODE}
        FORMATS ${ARG_FORMATS}
        IS_SYNTH FALSE
        NEEDS_MIDI_INPUT FALSE
        NEEDS_MIDI_OUTPUT FALSE
        IS_MIDI_EFFECT FALSE
        EDITOR_WANTS_KEYBOARD_FOCUS FALSE
        VST3_CATEGORIES ${ARG_VST3_CATEGORIES}
        VST2_CATEGORY kPlugCategEffect
        VST3_AUTO_MANIFEST FALSE
        COPY_PLUGIN_AFTER_BUILD FALSE)
    target_sources(${name} PRIVATE ${ARG_SOURCES})
    target_link_libraries(${name} PRIVATE ${ARG_LINK})

    # The channel configurations the framework's processor accepts: stereo (the default) and
    # mono, the same on both sides. Declared to JUCE's wrappers, the VST3 one refuses any other
    # arrangement a host asks for and keeps the layout the host's buffers were made for. Left to
    # choose a "next best" layout itself, it answers a stereo-in / mono-out request with mono on
    # both sides while the host (Ardour on a mono track) goes on passing two channels per bus, and
    # then silences every output.
    target_compile_definitions(${name} PUBLIC "JucePlugin_PreferredChannelConfigurations={2,2},{1,1}")

    # The VST3's moduleinfo.json, written as JUCE's own step does, but by a helper that runs with a
    # home of its own: it creates the processor, which reads the settings and writes a log, and
    # the builder's own settings and log are not the build's to touch.
    # The helper target comes from JUCE's own (internal) function, as checked with JUCE 8.0.6; it
    # makes the target once however often it is called.
    if(TARGET ${name}_VST3)
        _juce_add_vst3_manifest_helper_target()
        get_target_property(product ${name}_VST3 JUCE_PLUGIN_ARTEFACT_FILE)
        set(helper_home "${CMAKE_BINARY_DIR}/vst3-helper-home")
        add_custom_command(TARGET ${name}_VST3 POST_BUILD
            COMMAND "${CMAKE_COMMAND}" -E make_directory "${product}/Contents/Resources" "${helper_home}"
            COMMAND "${CMAKE_COMMAND}" -E env "HOME=${helper_home}"
                    $<TARGET_FILE:juce_vst3_helper> -create -version "${PROJECT_VERSION}" -path "${product}"
                    -output "${product}/Contents/Resources/moduleinfo.json"
            VERBATIM)
    endif()

    if(TARGET ${name}_VST)
        # Hosts look for "<name>.so" VST2 plug-ins; no "lib" prefix.
        set_target_properties(${name}_VST PROPERTIES PREFIX "")
    endif()

    # JUCE and the shared code come from static libraries built with default visibility. Exported,
    # their C++17 inline statics become process-wide unique symbols, so two plug-in binaries in one
    # host (the VST3 and the VST2, or another JUCE plug-in) would share JUCE's singletons and
    # empty-string sentinel across copies of the code and crash; only the format entry points need
    # to be visible.
    foreach(format IN ITEMS VST3 VST)
        if(TARGET ${name}_${format})
            target_link_options(${name}_${format} PRIVATE "LINKER:--exclude-libs,ALL")
        endif()
    endforeach()
endfunction()
