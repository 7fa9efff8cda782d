#pragma once

#include <juce_core/juce_core.h>

namespace quorvane
{
/** Build-time identity of the product this framework is compiled into. */
struct ProductInfo
{
    static juce::String productName()  { return VORN_PRODUCT_NAME; }
    static juce::String makerName()    { return VORN_MAKER_NAME; }
    static juce::String version()      { return VORN_VERSION_STRING; }

    /** The state tree's type: the product name lower-cased with every blank removed ("vorn"). */
    static juce::String stateType()    { return productName().toLowerCase().removeCharacters (" "); }
};

/** The two application-data folders the framework uses, and the product's folder in each.
    Every file path of the framework starts here; paths are joined with getChildFile. */
struct AppFolders
{
    /** The user's application-data folder ($HOME/.config on Linux). */
    static juce::File userData()   { return juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory); }

    /** The application-data folder shared by all users (/opt on Linux). */
    static juce::File commonData() { return juce::File::getSpecialLocation (juce::File::commonApplicationDataDirectory); }

    /** Maker's and product's folder under the user's data folder: log, settings and user presets. */
    static juce::File userProductFolder()   { return userData().getChildFile (ProductInfo::makerName()).getChildFile (ProductInfo::productName()); }

    /** Maker's and product's folder under the common data folder: factory presets and the manual. */
    static juce::File commonProductFolder() { return commonData().getChildFile (ProductInfo::makerName()).getChildFile (ProductInfo::productName()); }
};
} // namespace quorvane
