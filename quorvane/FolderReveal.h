#pragma once

#include "quorvane/DesktopOpener.h"

namespace quorvane
{
class ToastManager;

/** Opens the folder that holds the file (the file itself when it is a folder) with the desktop's
    opener. When that fails, or the folder is gone, the log says which folder and why, and an
    error toast followed by the file's path tells the user, who can then find it by hand; without
    a toast layer, or once it is gone, the log alone tells. Call on the message thread. */
void revealInFileManager (DesktopOpener& opener, const juce::File& file, ToastManager* toasts);
} // namespace quorvane
