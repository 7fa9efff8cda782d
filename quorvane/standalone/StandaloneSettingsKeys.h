#pragma once

namespace quorvane::standalonekeys
{
// The keys of the standalone application's settings file, shared by the application, its window
// and the plug-in holder: the application tells the window's own keys from the user's by them.
inline constexpr const char* audioSetup = "audioSetup";
inline constexpr const char* shouldMuteInput = "shouldMuteInput";
inline constexpr const char* filterState = "filterState";
inline constexpr const char* lastStateFile = "lastStateFile";
inline constexpr const char* windowX = "windowX";
inline constexpr const char* windowY = "windowY";
} // namespace quorvane::standalonekeys
