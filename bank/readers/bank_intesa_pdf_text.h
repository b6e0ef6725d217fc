#pragma once

#include "platform/pdf/zuv_pdf_engine.h"

#include <QList>
#include <QString>
#include <optional>

namespace zuv {

// The letters of Intesa statement text drawn in the unmapped, not embedded "Arial": raw glyph codes
// back to characters. One object per document: the font map is confirmed once, on the first page
// with repaired characters.
class BankIntesaPdfText
{
public:
    // The page's text with every character of that font replaced by its letter; the same length.
    // No characters (the engine found every mapping) leave the text as it is.
    QString recover(const QString& text, const QList<ZuvPdfCharInfo>& characters);
    static std::optional<char32_t> unicodeForGlyph(uint code);

private:
    bool m_confirmed = false;
};

} // namespace zuv
