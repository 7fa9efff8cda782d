/*
 * Works out the folder to reveal. It then either hands that folder to the desktop opener along
 * with a failure callback, or calls the same callback at once when the folder is missing, so both
 * failures are reported the same way.
 */
#include "quorvane/FolderReveal.h"

#include "quorvane/ToastManager.h"

namespace quorvane
{
void revealInFileManager (DesktopOpener& opener, const juce::File& file, ToastManager* toasts)
{
    // A path that no longer exists is not a directory, so its parent is tried.
    const auto folder = file.isDirectory() ? file : file.getParentDirectory();

    // Held weakly: an opener that outlives the toast layer still writes the log line.
    auto tell = [folder, file, toastLayer = juce::WeakReference<ToastManager> (toasts)] (const juce::String& reason)
    {
        juce::Logger::writeToLog ("Could not open the folder " + folder.getFullPathName() + ": " + reason);

        if (auto* layer = toastLayer.get())
        {
            layer->showError ("Sorry, we couldn't open the folder.");
            layer->showMessage (file.getFullPathName());
        }
    };

    if (folder.isDirectory())
        opener.open (folder, std::move (tell));
    else
        tell ("the folder does not exist");
}
} // namespace quorvane
