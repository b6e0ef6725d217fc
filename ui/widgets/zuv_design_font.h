#pragma once

#include <QFont>

#include <optional>

class QWidget;

namespace zuv {

// The program's sizes are the design's, where body text is 14: a widget's inherited font (or the
// program's) stands for that 14, so a size of 12 is the font times 12/14 and follows the operator's
// font size. Say a text's size this way instead of a fixed `pt`/`px`, which would not follow it.
inline constexpr double kZuvDesignBodySize = 14.0;

// `base` at `designSize` of the design (14 keeps it), in `weight` where given, else in its own.
QFont zuvDesignFont(const QFont& base, double designSize, std::optional<QFont::Weight> weight = std::nullopt);

// The same from the program's font.
QFont zuvDesignFont(double designSize, std::optional<QFont::Weight> weight = std::nullopt);

// Gives `widget` its own font at `designSize` (and `weight`) of the font it had before its first
// design size, so a second call sets rather than compounds. The widget keeps its design size and
// follows a later change of the operator's font size by the same share (zuvFollowProgramFont).
void zuvSetDesignFont(QWidget* widget, double designSize, std::optional<QFont::Weight> weight = std::nullopt);

// Moves every design text by the share the program's font moved since its size was set; a widget
// whose own call set another size since keeps that size, moved by the same share. The appearance
// theme calls it when it has given the program the operator's new font size.
void zuvFollowProgramFont();

} // namespace zuv
