#pragma once

#include <QString>

namespace zuv {

// The family fontconfig draws for one of the toolkit's generic names ("Sans Serif", "Serif",
// "Monospace"); any other family comes back as it is, without asking fontconfig.
QString zuvConcreteFontFamily(const QString& family);

// The program's font names the face a generic default would be drawn with. A generic name has no
// face of its own in the toolkit's database: every size and weight asked for under it first fails,
// then sorts every installed font for a fallback before it reaches that face, at the first window
// too. Named directly, the same face draws the same glyphs without the detour.
void zuvUseConcreteAppFontFamily();

} // namespace zuv
