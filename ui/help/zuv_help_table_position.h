#pragma once

// Moving a help table within its document (internal to the help editor).

#include "ui/help/document/zuv_help_layout.h"

#include <QtGlobal>

namespace zuv {

class ZuvRichTextController;

// Moves the table embed at `from` to the start of the line at `to`, its style set to `layout`, as
// one undo step of its own, and gives the table's offset afterwards. A move onto its own place
// (`to` is `from` or `from` + 1) only writes the layout. A table alone on its line takes its line
// break along, unless that break ends the document. Nothing changes when no table stands at `from`.
qsizetype zuvMovePositionedTable(ZuvRichTextController* controller, qsizetype from, qsizetype to, const ZuvHelpImageLayout& layout);

// The start of the line that holds `position` in a text (one past the line break before it).
qsizetype zuvLineStart(const QString& text, qsizetype position);

} // namespace zuv
