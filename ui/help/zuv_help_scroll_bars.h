#pragma once

// The scroll bars of the help editor's body: thicker than the platform's and with a thumb long
// enough to take hold of in a long document.

class QAbstractScrollArea;

namespace zuv {

inline constexpr int kZuvHelpVerticalBar = 18;
inline constexpr int kZuvHelpHorizontalBar = 12;
inline constexpr int kZuvHelpThumbMinimum = 48;

// Gives both scroll bars of `area` those sizes; the style lives as long as the area. With
// `platformVertical` the vertical bar keeps the platform's thickness (its thumb still the longer
// one): the sheets take their scale from the width beside it, and their page breaks follow that
// scale.
void zuvSizeHelpScrollBars(QAbstractScrollArea* area, bool platformVertical = false);

} // namespace zuv
