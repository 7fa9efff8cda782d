# Each layer of the code is its own target with its own include root, so a layer sees only what it
# links: a header that includes a higher layer does not find it and fails to build.
#
# vorn_add_include_root(target PREFIX name DIRECTORY dir)
#   exposes a whole folder as "name/..." to the target and everything that links it.
# vorn_add_include_root(target PREFIX name HEADERS h1 h2 ...)
#   exposes only the given headers as "name/h1", "name/h2", ...
#
# The roots are folders of symbolic links in the build tree, so compiler messages and editors still
# lead to the sources.
function(vorn_add_include_root target)
    cmake_parse_arguments(ARG "" "PREFIX;DIRECTORY" "HEADERS" ${ARGN})
    set(root "${CMAKE_BINARY_DIR}/include/${target}")
    if(ARG_DIRECTORY)
        file(MAKE_DIRECTORY "${root}")
        get_filename_component(folder "${ARG_DIRECTORY}" ABSOLUTE)
        file(CREATE_LINK "${folder}" "${root}/${ARG_PREFIX}" SYMBOLIC)
    else()
        file(MAKE_DIRECTORY "${root}/${ARG_PREFIX}")
        foreach(header IN LISTS ARG_HEADERS)
            get_filename_component(path "${header}" ABSOLUTE)
            get_filename_component(name "${header}" NAME)
            file(CREATE_LINK "${path}" "${root}/${ARG_PREFIX}/${name}" SYMBOLIC)
        endforeach()
    endif()
    target_include_directories(${target} PUBLIC "${root}")
endfunction()
