/*
 * Puts letters back where the PDF engine left raw glyph codes in a page's text. One pass collects
 * the positions to repair, a second proves the code table by finding two known labels among them,
 * and the last writes the letters in place. Proof is kept in the object, so pages must go through
 * the same one in order. Any mismatch ends in a BankFormatError, not in a doubtful text.
 */
#include "bank/readers/bank_intesa_pdf_text.h"

#include "bank/readers/bank_document.h"

namespace zuv {

namespace {

[[noreturn]] void fail(const char* message)
{
    throw BankFormatError(QString::fromUtf8(message));
}

} // namespace

std::optional<char32_t> BankIntesaPdfText::unicodeForGlyph(uint code)
{
    // This run is printable ASCII shifted by 29: code 3 gives 32, the space, and 97 gives 126, the
    // tilde.
    if (code >= 3 && code <= 97)
        return char32_t(code + 29);
    switch (code) {
    case 226: return U'\u0160';
    case 227: return U'\u0161';
    case 228: return U'\u017D';
    case 229: return U'\u017E';
    case 251: return U'\u0106';
    case 252: return U'\u0107';
    case 253: return U'\u010C';
    case 254: return U'\u010D';
    case 255: return U'\u0111';
    case 264: return U'\u0110';
    default: return std::nullopt;
    }
}

QString BankIntesaPdfText::recover(const QString& text, const QList<ZuvPdfCharInfo>& characters)
{
    // The engine describes the characters only of a page on which some mapping failed.
    if (characters.isEmpty())
        return text;
    if (characters.size() != text.size())
        fail("Intesa PDF: položaji znakova nisu usaglašeni.");
    QList<std::pair<qsizetype, uint>> recorded;
    for (qsizetype i = 0; i < characters.size(); ++i) {
        const ZuvPdfCharInfo& info = characters[i];
        if (!info.mappingFailed || info.generated || !info.hasFont)
            continue;
        // Only the plain, not embedded "Arial": its bold or other variants keep their text.
        const qsizetype nameLength = info.fontName.toUtf8().size();
        if (nameLength < 1 || nameLength > 256 || info.fontName != QLatin1String("Arial") || info.embedded)
            continue;
        // Where mapping failed the text holds the code itself, so a difference means text and list
        // are out of step.
        if (info.rawCode != text[i].unicode())
            fail("Intesa PDF: redosled znakova nije usaglašen.");
        recorded.append({i, info.rawCode});
    }
    if (recorded.isEmpty())
        return text;
    if (!m_confirmed) {
        QString probe;
        for (const auto& [index, code] : recorded) {
            Q_UNUSED(index);
            const std::optional<char32_t> letter = unicodeForGlyph(code);
            // An unknown code becomes U+FFFD, which keeps the letters around it from joining into
            // a label.
            probe += letter ? QString::fromUcs4(&*letter, 1) : QString(QChar(0xFFFD));
        }
        m_confirmed = probe.contains(QStringLiteral("Matični broj:")) && probe.contains(QStringLiteral("broj računa"));
        if (!m_confirmed)
            fail("Intesa PDF: mapa znakova fonta nije pouzdano prepoznata. Potrebna je provera izvornog PDF-a.");
    }
    QString repaired = text;
    for (const auto& [index, code] : recorded) {
        const std::optional<char32_t> letter = unicodeForGlyph(code);
        // Every letter of the table is one UTF-16 unit, so the text keeps its length.
        if (!letter)
            fail("Intesa PDF: font sadrži nepoznat znak. Potrebna je provera izvornog PDF-a.");
        repaired[index] = QChar(char16_t(*letter));
    }
    return repaired;
}

} // namespace zuv
