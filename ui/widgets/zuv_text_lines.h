#pragma once

class QPlainTextEdit;

namespace zuv {

// Keeps `edit` between `minLines` and `maxLines` lines high, as tall as its text wrapped at the
// width it is shown at, following every change of the text or the width; only a text longer than
// `maxLines` scrolls. The edit owns what does it.
void zuvFitTextLines(QPlainTextEdit* edit, int minLines, int maxLines);

} // namespace zuv
