# cmake -D OBJECTS=<object files> -D NM=<nm> -P CheckAvx2Symbols.cmake
# Fails when an object compiled for AVX2 defines a global or weak symbol other than the AVX2
# kernels (members of templates on xsimd::avx2) and their tables: such a symbol may be shared with
# the SSE2 build, and the linker's pick could run AVX2 instructions on a processor without them.
foreach(object IN LISTS OBJECTS)
    execute_process(COMMAND "${NM}" -C --defined-only "${object}"
                    OUTPUT_VARIABLE symbols RESULT_VARIABLE result)
    if(NOT result EQUAL 0)
        message(FATAL_ERROR "cannot list the symbols of ${object}")
    endif()
    string(REPLACE "\n" ";" lines "${symbols}")
    foreach(line IN LISTS lines)
        # "<address> <type> <name>": lower-case types other than u and v are local to the file.
        if(line MATCHES "^[0-9a-f]+ ([A-Za-z]) (.*)$")
            set(type "${CMAKE_MATCH_1}")
            set(name "${CMAKE_MATCH_2}")
            if(type MATCHES "^[a-tw-z]$")
                continue()
            endif()
            # The kernels and their table; the exception personality and the sanitizer's markers
            # for globals are data, not code.
            if(name MATCHES "xsimd::avx2" OR name MATCHES "^vesk::curvekernels::avx2KernelSet$"
               OR name MATCHES "^DW\\.ref\\.__gxx_personality_v0$" OR name MATCHES "^__odr_asan\\.")
                continue()
            endif()
            message(FATAL_ERROR "${object} compiled for AVX2 defines a symbol others may share: ${type} ${name}")
        endif()
    endforeach()
endforeach()
