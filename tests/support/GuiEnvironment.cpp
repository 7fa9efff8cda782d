#include "support/GuiTestSupport.h"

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
