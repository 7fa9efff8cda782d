#pragma once

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

#include <vector>

namespace vorn_test
{
/** A test fixture whose files (in the temporary HOME) are removed before each case and after it,
    so no case sees what another wrote. */
template <typename Base = testing::Test>
class WithoutFiles : public Base
{
protected:
    /** The files and folders removed. */
    virtual std::vector<juce::File> files() const = 0;

    void SetUp() override    { removeFiles(); }
    void TearDown() override { removeFiles(); }

private:
    void removeFiles() const
    {
        for (const auto& file : files())
            file.deleteRecursively();
    }
};
} // namespace vorn_test
