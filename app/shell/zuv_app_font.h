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

// Reads the fonts' configuration on a thread of its own while the process makes its application
// object, then, once zuvFontApplicationMade says it is made, the toolkit's font database while the
// first window's parts are made: its first measured text needs both, nothing before it does.
// zuvAwaitFontConfiguration waits for the configuration (zuvPrepareAppearance does, before it names
// the program's font); zuvAwaitFontDatabase for the whole thread, which the process does before its
// event loop (the application object must outlive it), and the process's end again. Once a
// process; a process that never starts it waits for nothing.
void zuvStartFontConfiguration();
void zuvFontApplicationMade();
void zuvAwaitFontConfiguration();
void zuvAwaitFontDatabase();

} // namespace zuv
