#pragma once

// The factory bank's table as the build reads it, for the tests that check the bank against it.

#include "factory/FactoryBank.h"

#include <gtest/gtest.h>

namespace vorn_test
{
inline FactoryBank::Bank readFactoryTable()
{
    juce::StringArray errors;
    auto bank = FactoryBank::parse (juce::File (VORN_FACTORY_TABLE).loadFileAsString(), errors);
    EXPECT_TRUE (errors.isEmpty()) << errors.joinIntoString ("\n");
    return bank;
}
} // namespace vorn_test
