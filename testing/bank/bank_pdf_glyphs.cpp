/*
 * Writes small PDF files by hand so that tests can choose, text by text, a font whose codes do or
 * do not map back to letters. bankGlyphPdf first adds each needed font once, then writes the
 * pages, and last fills in the page tree and catalog whose numbers it reserved at the start;
 * BankPdfFile collects the object bodies and save() lays them out with their offsets. The Arial
 * codes are found by searching BankIntesaPdfText's own glyph table backwards, so the drawn codes
 * follow that table. All fonts are measured as Helvetica, which keeps positions the same whichever
 * font is chosen.
 */
#include "testing/bank/bank_pdf_glyphs.h"

#include "bank/readers/bank_intesa_pdf_text.h"
#include "legacy/layout/zuv_pdf_face.h"
#include "legacy/layout/zuv_pdf_text.h"

#include <QMap>

#include <algorithm>

namespace zuv::test {

namespace {

// Last code, inclusive, covered by the letter search, the width array and the ToUnicode map; a
// letter the table holds above it would not be found.
constexpr uint kLastCode = 300;

ZuvPdfFace helvetica()
{
    return ZuvPdfFace::standard(QStringLiteral("Helvetica"));
}

QByteArray number(double value)
{
    // Fixed notation, because PDF numbers have no exponent form.
    return QByteArray::number(value, 'f', 3);
}

QByteArray hex4(uint code)
{
    // Identity-H codes are two bytes, so four digits: 230 becomes 00E6. Longer values are not cut.
    return QByteArray::number(code, 16).rightJustified(4, '0').toUpper();
}

// WinAnsi bytes of a text as a PDF literal string; letters outside it become "?".
QByteArray winAnsiString(const QString& text)
{
    // These letters lie in 0x80 to 0x9F, where WinAnsi and Unicode differ; from 0xA0 to 0xFF they
    // agree and the code is copied as it is.
    static const QMap<char16_t, char> kExtra = {{u'Š', '\x8A'}, {u'š', '\x9A'}, {u'Ž', '\x8E'}, {u'ž', '\x9E'}};
    QByteArray out = "(";
    for (QChar c : text) {
        char byte = '?';
        if (c.unicode() >= 0x20 && c.unicode() < 0x7F)
            byte = char(c.unicode());
        else if (c.unicode() >= 0xA0 && c.unicode() <= 0xFF)
            byte = char(c.unicode());
        else if (kExtra.contains(c.unicode()))
            byte = kExtra.value(c.unicode());
        // An unescaped parenthesis or backslash would change where the literal string ends or what
        // it contains.
        if (byte == '(' || byte == ')' || byte == '\\')
            out += '\\';
        out += byte;
    }
    return out + ")";
}

QByteArray arialString(const QString& text)
{
    QByteArray out = "<";
    for (QChar c : text)
        out += hex4(bankUnmappedArialCode(c));
    return out + ">";
}

// The advance of a code in thousandths of the size, as Helvetica draws its letter.
int codeWidth(uint code)
{
    const std::optional<char32_t> letter = BankIntesaPdfText::unicodeForGlyph(code);
    // Same value as the font's /DW, so a code without a letter advances like one outside the width
    // array.
    if (!letter)
        return 556;
    // Measured at size 1000, so the result is already in thousandths.
    return qRound(ZuvTextMeasure::width(helvetica(), 1000, QString::fromUcs4(&*letter, 1)));
}

QByteArray toUnicodeMap()
{
    QList<QByteArray> entries;
    for (uint code = 0; code <= kLastCode; ++code) {
        if (const std::optional<char32_t> letter = BankIntesaPdfText::unicodeForGlyph(code))
            entries.append("<" + hex4(code) + "> <" + hex4(uint(*letter)) + ">\n");
    }
    QByteArray map = "/CIDInit /ProcSet findresource begin\n12 dict begin\nbegincmap\n"
                     "/CIDSystemInfo << /Registry (Adobe) /Ordering (UCS) /Supplement 0 >> def\n"
                     "/CMapName /Adobe-Identity-UCS def\n/CMapType 2 def\n"
                     "1 begincodespacerange\n<0000> <FFFF>\nendcodespacerange\n";
    // A bfchar block may hold at most 100 entries and states its own count: 250 entries would give
    // blocks of 100, 100 and 50.
    for (qsizetype at = 0; at < entries.size(); at += 100) {
        const QList<QByteArray> block = entries.mid(at, 100);
        map += QByteArray::number(block.size()) + " beginbfchar\n";
        for (const QByteArray& entry : block)
            map += entry;
        map += "endbfchar\n";
    }
    return map + "endcmap\nCMapName currentdict /CMap defineresource pop\nend\nend";
}

// Returns the number of the font object. The descriptor, descendant font and streams are added
// first because the objects that refer to them need their numbers.
int addFont(BankPdfFile& file, BankGlyphFont font)
{
    if (font == BankGlyphFont::Helvetica)
        return file.add("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>");
    const bool bold = font == BankGlyphFont::UnmappedArialBold;
    const QByteArray name = bold ? "/Arial,Bold" : "/Arial";
    QByteArray descriptor = "<< /Type /FontDescriptor /FontName " + name + " /Flags " + (bold ? "262176" : "32")
                            + " /FontBBox [-665 -325 2000 1006] /ItalicAngle 0 /Ascent 905 /Descent -212"
                              " /CapHeight 716 /StemV 80";
    // The embedded face is Helvetica's bytes under the Arial name, so the name alone does not tell
    // what the glyphs are.
    if (font == BankGlyphFont::EmbeddedArial) {
        const QByteArray face = helvetica().bytes();
        descriptor += " /FontFile2 "
                      + QByteArray::number(file.addStream("/Length1 " + QByteArray::number(face.size()), face)) + " 0 R";
    }
    const int descriptorObject = file.add(descriptor + " >>");
    QByteArray widths = "[";
    for (uint code = 0; code <= kLastCode; ++code)
        widths += QByteArray::number(code) + " [" + QByteArray::number(codeWidth(code)) + "] ";
    widths += "]";
    const int cidFont = file.add("<< /Type /Font /Subtype /CIDFontType2 /BaseFont " + name
                                 + " /CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) /Supplement 0 >>"
                                   " /FontDescriptor "
                                 + QByteArray::number(descriptorObject) + " 0 R /DW 556 /W " + widths
                                 + " /CIDToGIDMap /Identity >>");
    QByteArray type0 = "<< /Type /Font /Subtype /Type0 /BaseFont " + name + " /Encoding /Identity-H /DescendantFonts ["
                       + QByteArray::number(cidFont) + " 0 R]";
    // Only this variant carries the map; the others leave a reader with bare glyph codes.
    if (font == BankGlyphFont::MappedArial)
        type0 += " /ToUnicode " + QByteArray::number(file.addStream(QByteArray(), toUnicodeMap())) + " 0 R";
    return file.add(type0 + " >>");
}

// Built from the enum value, for example F0 for Helvetica; the page content and the resource
// dictionary must both take the name from here.
QByteArray resourceName(BankGlyphFont font)
{
    return "F" + QByteArray::number(int(font));
}

} // namespace

uint bankUnmappedArialCode(QChar letter)
{
    // U+E0E6 gives 230 directly, with no look-up.
    if (letter.unicode() >= 0xE000 && letter.unicode() < 0xF000)
        return letter.unicode() - 0xE000u;
    for (uint code = 0; code <= kLastCode; ++code) {
        // A code without a letter never compares equal; when several codes share a letter, the
        // lowest wins.
        if (BankIntesaPdfText::unicodeForGlyph(code) == char32_t(letter.unicode()))
            return code;
    }
    // A letter the font cannot draw: a code outside its table.
    return 230;
}

QByteArray bankGlyphPdf(const QList<BankSamplePdfPage>& pages,
                        const std::function<BankGlyphFont(const BankSamplePdfText&)>& fontOf, bool throughForm)
{
    BankPdfFile file;
    // Every page names its parent, so the page tree needs a number before its list of kids is
    // known.
    const int catalog = file.reserve();
    const int pageTree = file.reserve();
    QMap<BankGlyphFont, int> fonts;
    for (const BankSamplePdfPage& page : pages) {
        for (const BankSamplePdfText& text : page.texts) {
            // fontOf is asked again when the text is drawn and must give the same answer, or the
            // content could name a font missing from the resources.
            const BankGlyphFont font = fontOf(text);
            if (!fonts.contains(font))
                fonts.insert(font, addFont(file, font));
        }
    }
    QByteArray fontResources = "<<";
    for (auto it = fonts.cbegin(); it != fonts.cend(); ++it)
        fontResources += " /" + resourceName(it.key()) + " " + QByteArray::number(it.value()) + " 0 R";
    fontResources += " >>";

    QByteArray kids;
    for (const BankSamplePdfPage& page : pages) {
        const double height = page.size.height();
        QByteArray content;
        const QList<BankSamplePdfPlacement> placements = bankSamplePdfPlacements(page);
        for (qsizetype i = 0; i < page.texts.size(); ++i) {
            const BankSamplePdfText& text = page.texts[i];
            const BankGlyphFont font = fontOf(text);
            // Placements are matched to texts by index and measured from the top, while PDF counts
            // y from the bottom: with height 800, top 100 and ascent 9, the baseline is written at
            // 691.
            const double baseline = placements[i].top + ZuvTextMeasure::ascent(helvetica(), text.size);
            content += "BT /" + resourceName(font) + " " + number(text.size) + " Tf 1 0 0 1 " + number(placements[i].left)
                       + " " + number(height - baseline) + " Tm "
                       + (font == BankGlyphFont::Helvetica ? winAnsiString(text.text) : arialString(text.text))
                       + " Tj ET\n";
        }
        for (const BankSamplePdfPage::Rule& rule : page.rules) {
            // Rules are fractions of the page: y 0.25 on a height of 800 gives 600, drawn as a bar
            // from 599.4 to 600.6.
            const double y = height - rule.y * height;
            content += "0 g " + number(rule.x0 * page.size.width()) + " " + number(y - 0.6) + " "
                       + number((rule.x1 - rule.x0) * page.size.width()) + " 1.2 re f\n";
        }
        const QByteArray box = "[0 0 " + number(page.size.width()) + " " + number(height) + "]";
        QByteArray resources = "<< /Font " + fontResources + " >>";
        // The form takes over the content and the fonts, and the page keeps only the call to X0.
        // The stream must be added before content is overwritten.
        if (throughForm) {
            const int form = file.addStream("/Type /XObject /Subtype /Form /BBox " + box + " /Resources " + resources, content);
            resources = "<< /XObject << /X0 " + QByteArray::number(form) + " 0 R >> >>";
            content = "q /X0 Do Q\n";
        }
        const int contents = file.addStream(QByteArray(), content);
        const int pageObject = file.add("<< /Type /Page /Parent " + QByteArray::number(pageTree) + " 0 R /MediaBox " + box
                                        + " /Resources " + resources + " /Contents " + QByteArray::number(contents) + " 0 R >>");
        kids += QByteArray::number(pageObject) + " 0 R ";
    }
    // Both reserved objects get their bodies here; left unset, save() would write them empty.
    file.set(pageTree, "<< /Type /Pages /Kids [" + kids.trimmed() + "] /Count " + QByteArray::number(pages.size()) + " >>");
    file.set(catalog, "<< /Type /Catalog /Pages " + QByteArray::number(pageTree) + " 0 R >>");
    return file.save(catalog);
}

QByteArray bankSampleIntesaUnmappedPdf(const QList<BankSamplePdfPage>& landscape)
{
    QList<BankSamplePdfPage> pages = landscape;
    if (!pages.isEmpty()) {
        pages[0].texts.append({QStringLiteral("Matični broj:"), 0.65, 0.143, 0.85, 0.157, 7});
        pages[0].texts.append({QStringLiteral("Naziv i broj računa"), 0.65, 0.183, 0.85, 0.197, 7});
    }
    return bankGlyphPdf(pages, [](const BankSamplePdfText& text) {
        // One digit anywhere sends the whole text to the mapped font; the two labels added above
        // have none, so they are drawn unmapped.
        const bool digits = std::any_of(text.text.cbegin(), text.text.cend(), [](QChar c) { return c.isDigit(); });
        return digits ? BankGlyphFont::MappedArial : BankGlyphFont::UnmappedArial;
    });
}

int BankPdfFile::reserve()
{
    // The new size is the object number, so the first is 1 and body n sits at index n - 1. Number
    // 0 is left for the head of the free list.
    m_bodies.append(QByteArray());
    return int(m_bodies.size());
}

int BankPdfFile::add(const QByteArray& body)
{
    const int number = reserve();
    set(number, body);
    return number;
}

int BankPdfFile::addStream(const QByteArray& dictionary, const QByteArray& data)
{
    // /Length counts the data alone, not the line breaks around it.
    return add("<< " + dictionary + " /Length " + QByteArray::number(data.size()) + " >>\nstream\n" + data + "\nendstream");
}

QByteArray BankPdfFile::save(int catalog) const
{
    QByteArray out = "%PDF-1.7\n%\xE2\xE3\xCF\xD3\n";
    QList<qsizetype> offsets;
    for (qsizetype i = 0; i < m_bodies.size(); ++i) {
        // Taken before the object's header is appended, since the table must point at its "n 0
        // obj" line. The first object starts at 15, right after the two header lines.
        offsets.append(out.size());
        out += QByteArray::number(i + 1) + " 0 obj\n" + m_bodies[i] + "\nendobj\n";
    }
    const qsizetype xref = out.size();
    out += "xref\n0 " + QByteArray::number(m_bodies.size() + 1) + "\n0000000000 65535 f \n";
    // Each entry must be exactly 20 bytes, which is why a space stands before the line break:
    // offset 15 gives "0000000015 00000 n ".
    for (qsizetype offset : offsets)
        out += QByteArray::number(offset).rightJustified(10, '0') + " 00000 n \n";
    // /Size counts the free entry 0 as well, and startxref gives the position noted before the
    // table was written.
    out += "trailer\n<< /Size " + QByteArray::number(m_bodies.size() + 1) + " /Root " + QByteArray::number(catalog)
           + " 0 R >>\nstartxref\n" + QByteArray::number(xref) + "\n%%EOF\n";
    return out;
}

} // namespace zuv::test
