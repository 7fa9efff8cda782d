#pragma once

/*  Sanitized builds run several times slower than the Release build; the loose time bounds of the
    hang checks and the waits for a window or a process grow by this factor with them (the build
    sets it, tests/CMakeLists.txt). Speed itself is measured in bench/, never here.
*/
namespace vorn_test
{
#ifdef VORN_TEST_TIME_SCALE
constexpr int timeScale = VORN_TEST_TIME_SCALE;
#else
constexpr int timeScale = 1;
#endif
} // namespace vorn_test
