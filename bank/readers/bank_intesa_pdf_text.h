#pragma once

#include <QList>
#include <QString>
#include <optional>

namespace zuv {

// What the PDF engine tells of one character of a page's text layer.
struct BankPdfCharInfo
{
    bool mappingFailed = false;  // the engine found no Unicode for it
    bool generated = false;      // the engine added it (a blank or line break), not the page
    bool hasFont = false;        // it belongs to a text object with a font
    QString fontName;            // the font's base name
    bool embedded = false;       // the PDF embeds the font
    uint rawCode = 0;            // the raw value the engine gives for it
};

// The letters of Intesa statement text drawn in the unmapped, not embedded "Arial": raw glyph codes
// back to characters. One object per document: the font map is confirmed once, on the first page
// with repaired characters.
class BankIntesaPdfText
{
public:
    // The page's text with every character of that font replaced by its letter; the same length.
    QString recover(const QString& text, const QList<BankPdfCharInfo>& characters);
    static std::optional<char32_t> unicodeForGlyph(uint code);

private:
    bool m_confirmed = false;
};

} // namespace zuv
