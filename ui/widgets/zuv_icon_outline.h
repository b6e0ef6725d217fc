#pragma once

#include "ui/widgets/zuv_icon.h"

namespace zuv {

// The shipped font draws its glyphs filled. The outlined form of a glyph is drawn from it: a line
// along the filled glyph's edges, its middle left empty. It is a ZuvIcon like the others (zuvIcon
// draws it, zuvIconGlyph tells it back, so a button redraws it in its own colours); its value is
// the glyph's code point with this bit set, above every code point, so it never names a character.
inline constexpr char32_t kZuvIconOutlined = 0x200000;

constexpr ZuvIcon zuvOutlined(ZuvIcon glyph)
{
    return ZuvIcon(char32_t(glyph) | kZuvIconOutlined);
}

} // namespace zuv
