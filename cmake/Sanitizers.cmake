# The sanitizer builds, chosen with VORN_SANITIZE:
#   ON      AddressSanitizer with UndefinedBehaviorSanitizer; undefined behaviour stops the program
#           at its first report, so the test or the build step that met it fails
#   thread  ThreadSanitizer
# Everything is instrumented: JUCE, the plug-ins the hosting tests load, the standalone
# application the app tests start and the tools the build runs. Every executable gets the
# sanitizers' options compiled in (sanitizers/SanitizerDefaults.cpp.in), the suppressions file
# included, so a run finds them however it is started (ctest, by hand, through
# tests/support/run-with-private-mounts.sh); options set in the environment still win.
set(VORN_SANITIZE OFF CACHE STRING "Sanitizers: OFF, ON (AddressSanitizer and UndefinedBehaviorSanitizer) or thread (ThreadSanitizer)")
set_property(CACHE VORN_SANITIZE PROPERTY STRINGS OFF ON thread)

set(VORN_SANITIZER "")
# How many times longer the tests' loose time bounds are (hang checks, waits for a window).
set(VORN_SANITIZER_TIME_SCALE 1)
set(VORN_ASAN_OPTIONS "")
set(VORN_UBSAN_OPTIONS "")
set(VORN_TSAN_OPTIONS "")

if(VORN_SANITIZE STREQUAL "thread")
    set(VORN_SANITIZER thread)
    set(VORN_SANITIZER_TIME_SCALE 10)
    add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
    add_link_options(-fsanitize=thread)
    # Reports inside JUCE are suppressed by name (sanitizers/tsan.supp). The lock-order checker is
    # on: it reports two locks taken in opposite orders, even where the threads never met. It
    # follows at most 64 held locks per thread; JUCE's MessageManagerLock taken on the message
    # thread releases its entry lock again (patches/juce/04-message-manager-lock-reentered.patch,
    # applied for every build), or
    # it would stay among the held locks for good. The longest
    # history keeps the stacks of earlier accesses, without which a report cannot be matched
    # against the suppressions.
    set(VORN_TSAN_OPTIONS "suppressions=${CMAKE_CURRENT_LIST_DIR}/sanitizers/tsan.supp:halt_on_error=1:detect_deadlocks=1:history_size=7")
elseif(VORN_SANITIZE MATCHES "^(ON|On|on|TRUE|True|true|YES|Yes|yes|1)$")
    set(VORN_SANITIZER address)
    set(VORN_SANITIZER_TIME_SCALE 5)
    add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
    # A Debug build keeps its assertions and debug information, but is optimised a little, as
    # AddressSanitizer is meant to run: unoptimised, JUCE's DSP templates make the factory bank's
    # measurement take most of an hour.
    add_compile_options($<$<CONFIG:Debug>:-O1>)
    add_link_options(-fsanitize=address,undefined)
    set(VORN_ASAN_OPTIONS "detect_leaks=1")
    set(VORN_UBSAN_OPTIONS "halt_on_error=1:print_stacktrace=1")
elseif(VORN_SANITIZE)
    message(FATAL_ERROR "VORN_SANITIZE is OFF, ON (AddressSanitizer and UndefinedBehaviorSanitizer) or thread, not \"${VORN_SANITIZE}\"")
endif()

# vorn_add_sanitizer_defaults(directory)
#   In a sanitizer build, compiles the options into every executable defined in the directory and
#   below it. Called once at the end of the top-level CMakeLists.txt, after every target exists.
function(vorn_add_sanitizer_defaults directory)
    if(NOT VORN_SANITIZER)
        return()
    endif()
    set(source "${PROJECT_BINARY_DIR}/sanitizers/SanitizerDefaults.cpp")
    configure_file("${PROJECT_SOURCE_DIR}/cmake/sanitizers/SanitizerDefaults.cpp.in" "${source}" @ONLY)

    get_property(targets DIRECTORY "${directory}" PROPERTY BUILDSYSTEM_TARGETS)
    foreach(target IN LISTS targets)
        get_target_property(type ${target} TYPE)
        if(type STREQUAL "EXECUTABLE")
            target_sources(${target} PRIVATE "${source}")
        endif()
    endforeach()

    get_property(subdirectories DIRECTORY "${directory}" PROPERTY SUBDIRECTORIES)
    foreach(subdirectory IN LISTS subdirectories)
        vorn_add_sanitizer_defaults("${subdirectory}")
    endforeach()
endfunction()
