#include "support/GuiTestSupport.h"
#include "support/ScreenInput.h"

namespace vorn_gui_test
{

namespace
{
    std::unique_ptr<ThemedLookAndFeel> sharedLookAndFeel;

    // JUCE resolves typefaces through the default look-and-feel and caches them process-wide, so it
    // is installed before the first test measures any text, as the editor framework does.
    class GuiEnvironment : public ::testing::Environment
    {
    public:
        void SetUp() override
        {
            sharedLookAndFeel = std::make_unique<ThemedLookAndFeel>();
            juce::LookAndFeel::setDefaultLookAndFeel (sharedLookAndFeel.get());

            // Each test has a fresh display, whose pointer starts at its centre: a test's window
            // would open under it, and the real pointer's position would then win over the one
            // the test sends. The pointer waits in the far corner instead.
            if (vorn_test::screen::available())
            {
                const auto area = juce::Desktop::getInstance().getDisplays().getTotalBounds (true);
                vorn_test::screen::moveTo (area.getBottomRight() - juce::Point<int> (1, 1));
            }
        }

        void TearDown() override
        {
            juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
            sharedLookAndFeel.reset();
        }
    };

    [[maybe_unused]] auto* const environment = ::testing::AddGlobalTestEnvironment (new GuiEnvironment());
}

ThemedLookAndFeel& lookAndFeel()
{
    return *sharedLookAndFeel;
}

} // namespace vorn_gui_test
