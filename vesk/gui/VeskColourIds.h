#pragma once

namespace vesk
{

/** The look-and-feel colour IDs that the library's widgets read with findColour. The framework's
    theme fills them; no widget holds a colour value of its own.
*/
namespace ColourIds
{
    enum
    {
        themePrimary           = 0x5000000, // body of a toggled-on element
        element                = 0x5000001, // body of an element
        elementBorder          = 0x5000002, // border of an element, frame of a resizable window
        disabledElement        = 0x5000003,
        disabledElementBorder  = 0x5000004,
        text                   = 0x5000005,
        highlightedText        = 0x5000006,
        disabledText           = 0x5000007,
        background             = 0x5000008,
        panel                  = 0x5000009,

        panelBody              = 0x8000020,
        panelFrame             = 0x8000021,

        musicGridLines         = 0x2000100
    };
}

} // namespace vesk
