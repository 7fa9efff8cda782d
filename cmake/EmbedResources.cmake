# vorn_embed_resources(target NAMESPACE ns FILES a b ...)
# Writes one .cpp per resource with its bytes as an array, and a header declaring
#   namespace ns { extern const char* <name>; extern const int <name>Size; }
# where <name> is the file name with every non-identifier character replaced by '_'.
# JUCE's juce_add_binary_data needs juceaide, which this build does not run.
function(vorn_embed_resources target)
    cmake_parse_arguments(ARG "" "NAMESPACE;HEADER" "FILES" ${ARGN})
    set(out_dir "${CMAKE_CURRENT_BINARY_DIR}/${target}_resources")
    set(header "${out_dir}/${ARG_HEADER}")
    set(decls "")
    set(sources "")
    foreach(file IN LISTS ARG_FILES)
        get_filename_component(abs "${file}" ABSOLUTE)
        get_filename_component(name "${file}" NAME)
        string(MAKE_C_IDENTIFIER "${name}" ident)
        set(cpp "${out_dir}/${ident}.cpp")
        add_custom_command(OUTPUT "${cpp}"
            COMMAND ${CMAKE_COMMAND} -DINPUT=${abs} -DOUTPUT=${cpp} -DNAMESPACE=${ARG_NAMESPACE} -DIDENT=${ident}
                    -P "${CMAKE_SOURCE_DIR}/cmake/EmbedFile.cmake"
            DEPENDS "${abs}" "${CMAKE_SOURCE_DIR}/cmake/EmbedFile.cmake"
            VERBATIM)
        list(APPEND sources "${cpp}")
        string(APPEND decls "    extern const char* ${ident};\n    extern const int ${ident}Size;\n")
    endforeach()
    file(WRITE "${header}.tmp" "#pragma once\n\nnamespace ${ARG_NAMESPACE}\n{\n${decls}}\n")
    file(COPY_FILE "${header}.tmp" "${header}" ONLY_IF_DIFFERENT)
    target_sources(${target} PRIVATE ${sources})
    target_include_directories(${target} PUBLIC "${out_dir}")
endfunction()
