#pragma once

// What a paste from another program brings into a rich document: its HTML read as the formats the
// document keeps (bold, italic, underline, strike, font, link), or its plain text.

#include "ui/help/document/zuv_delta.h"

#include <QString>

#include <optional>

namespace zuv {

struct ZuvPastedPiece
{
    ZuvDelta piece;
    // The HTML nested deeper than any program's copy: only its text came in.
    bool flattened = false;
};

// `html` and `text` are the paste's two forms, none where it has no such form.
ZuvPastedPiece zuvPastedPiece(const std::optional<QString>& html, const std::optional<QString>& text);

// The characters of pasted HTML looked at in this thread since it began to tell how deep it nests:
// a test's measure of what a hostile paste costs before any of it is read as HTML.
qint64 zuvPastedHtmlCharactersRead();

} // namespace zuv
