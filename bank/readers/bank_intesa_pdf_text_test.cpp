/*
 * Tests the glyph code repair on three levels: the table and recover() on hand-built character
 * lists, the engine's character data on generated PDFs, and the loader and reader on whole
 * documents. The hand-built lists imitate what the engine tests then confirm, that a failed
 * mapping leaves the raw code in the text. Failures are compared by their exact message, so a
 * changed wording in the reader breaks these tests. Two external tools, pdffonts and qpdf, check
 * that the generated sample has the font properties the repair depends on.
 */
#include "bank/readers/bank_intesa_pdf_text.h"
#include "bank/readers/bank_document.h"
#include "bank/readers/bank_pdf_loader.h"
#include "bank/readers/bank_pdf_reader.h"
#include "testing/bank/bank_pdf_glyphs.h"
#include "testing/bank/bank_pdf_layouts.h"
#include "testing/bank/bank_tools.h"
#include "testing/zuv_test_support.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace zuv {
namespace {

TEST(BankIntesaPdfText, GlyphTable)
{
    // Codes 2 and 98 lie just outside the shifted ASCII run, and 230 falls in the gap between 229
    // and 251.
    const QList<std::pair<uint, std::optional<char32_t>>> cases = {
        {3, U' '}, {36, U'A'}, {97, U'~'}, {98, std::nullopt}, {2, std::nullopt}, {230, std::nullopt},
        {226, U'Š'}, {227, U'š'}, {228, U'Ž'}, {229, U'ž'}, {251, U'Ć'}, {252, U'ć'}, {253, U'Č'}, {254, U'č'},
        {255, U'đ'}, {264, U'Đ'}};
    for (const auto& [code, letter] : cases)
        EXPECT_EQ(BankIntesaPdfText::unicodeForGlyph(code), letter) << code;
}

// The raw codes of a text in the unmapped font, as the engine gives them (one unit per code).
struct Drawn
{
    QString text;
    QList<ZuvPdfCharInfo> characters;
};

// Inverts the production table by searching it. The bound of 300 lies above its highest code, 264,
// and a letter without a code gives 1000, which the table does not know either.
uint codeOf(char32_t letter)
{
    for (uint code = 0; code < 300; ++code) {
        if (BankIntesaPdfText::unicodeForGlyph(code) == letter)
            return code;
    }
    return 1000;
}

// Builds the text and its character list in step, one entry per UTF-16 unit, with the mapped
// Helvetica part always ahead of the unmapped part. The defaults describe exactly the font that
// recover() repairs.
Drawn drawn(const QString& plain, const QString& unmapped, const QString& font = QStringLiteral("Arial"), bool embedded = false)
{
    Drawn out;
    for (QChar c : plain) {
        out.text += c;
        out.characters.append(ZuvPdfCharInfo{false, false, true, QStringLiteral("Helvetica"), true, c.unicode()});
    }
    for (QChar c : unmapped) {
        const uint code = codeOf(c.unicode());
        out.text += QChar(char16_t(code));
        out.characters.append(ZuvPdfCharInfo{true, false, true, font, embedded, code});
    }
    return out;
}

TEST(BankIntesaPdfText, RecoversTheUnmappedArialOnceTheMapIsConfirmed)
{
    BankIntesaPdfText repair;
    // The six mapped characters in front shift the repaired ones, so this also proves that
    // recorded positions count from the start of the page and not from the first failed character.
    const Drawn first = drawn(QStringLiteral("IZVOD "), QStringLiteral("Matični broj: 123 broj računa Š"));
    EXPECT_EQ(repair.recover(first.text, first.characters), QStringLiteral("IZVOD Matični broj: 123 broj računa Š"));
    // Later pages are not tested again.
    const Drawn later = drawn(QString(), QStringLiteral("Đurđevak"));
    // The word contains neither label, so it is repaired only because the same object was
    // confirmed by the page before.
    EXPECT_EQ(repair.recover(later.text, later.characters), QStringLiteral("Đurđevak"));
    // A page without failed mappings stays as it is.
    const Drawn plain = drawn(QStringLiteral("abc"), QString());
    // The character list is not empty here; the text comes back because no entry in it has a
    // failed mapping.
    EXPECT_EQ(repair.recover(plain.text, plain.characters), QStringLiteral("abc"));
}

TEST(BankIntesaPdfText, OtherFontsAndGeneratedCharactersKeepTheirText)
{
    // Both texts hold the two labels, so they would be confirmed and rewritten if the font check
    // let them through. The first differs from the repaired font only in being embedded, the
    // second only in its name.
    for (const Drawn& other : {drawn(QString(), QStringLiteral("Matični broj: broj računa"), QStringLiteral("Arial"), true),
                               drawn(QString(), QStringLiteral("Matični broj: broj računa"), QStringLiteral("Arial,Bold"))}) {
        BankIntesaPdfText repair;
        EXPECT_EQ(repair.recover(other.text, other.characters), other.text);
    }
    Drawn generated = drawn(QString(), QStringLiteral("A"));
    // The letter is stored as code 36. Without this flag it would be recorded, and the missing
    // labels would raise an error.
    generated.characters[0].generated = true;
    EXPECT_EQ(BankIntesaPdfText().recover(generated.text, generated.characters), generated.text);
}

TEST(BankIntesaPdfText, FailuresWithTheirMessages)
{
    // One label of the two is present, which is not enough to confirm the map.
    const Drawn unconfirmed = drawn(QString(), QStringLiteral("broj računa"));
    Drawn shifted = drawn(QString(), QStringLiteral("Matični broj: broj računa"));
    // The code now differs from the text unit at the same position, while the lengths still agree.
    shifted.characters[2].rawCode += 1;
    Drawn unknown = drawn(QString(), QStringLiteral("Matični broj: broj računa"));
    // Both labels are complete, so the map is confirmed first and code 230 fails only in the
    // replacement loop.
    unknown.text += QChar(230);
    unknown.characters.append(ZuvPdfCharInfo{true, false, true, QStringLiteral("Arial"), false, 230});
    Drawn short_ = drawn(QString(), QStringLiteral("ab"));
    // Two text units against one entry: the length check comes before any character is looked at.
    short_.characters.removeLast();
    const QList<std::pair<Drawn, QString>> cases = {
        {unconfirmed, QStringLiteral("Intesa PDF: mapa znakova fonta nije pouzdano prepoznata. Potrebna je provera izvornog PDF-a.")},
        {shifted, QStringLiteral("Intesa PDF: redosled znakova nije usaglašen.")},
        {unknown, QStringLiteral("Intesa PDF: font sadrži nepoznat znak. Potrebna je provera izvornog PDF-a.")},
        {short_, QStringLiteral("Intesa PDF: položaji znakova nisu usaglašeni.")},
    };
    for (const auto& [page, message] : cases) {
        // A fresh object for each case, because a confirmation from an earlier one would skip the
        // label test.
        BankIntesaPdfText repair;
        EXPECT_EQ(test::bankFormatError([&] { repair.recover(page.text, page.characters); }), message);
    }
}

using test::BankGlyphFont;

// One page of a hand-written PDF: each text in its font, a line apart.
QByteArray glyphPdf(const QList<QList<std::pair<QString, BankGlyphFont>>>& pages, bool throughForm = false)
{
    QList<test::BankSamplePdfPage> drawn;
    // The font is looked up by the text itself, so equal texts share one font across all pages,
    // the one inserted last.
    QMap<QString, BankGlyphFont> fonts;
    for (const auto& texts : pages) {
        test::BankSamplePdfPage page;
        double y = 0.02;
        for (const auto& [text, font] : texts) {
            page.texts.append({text, 0.05, y, 0.95, y + 0.02, 9});
            fonts.insert(text, font);
            y += 0.04;
        }
        drawn.append(page);
    }
    // The map is captured by value, so the callback does not depend on this function's locals.
    return test::bankGlyphPdf(
        drawn, [fonts](const test::BankSamplePdfText& text) { return fonts.value(text.text); }, throughForm);
}

// Gives the text expected from the engine for unmapped letters. The codes come from the test font
// helper and not from the production table, which keeps the engine tests apart from the repair.
QString codesOf(const QString& letters)
{
    QString codes;
    for (QChar c : letters)
        codes += QChar(char16_t(test::bankUnmappedArialCode(c)));
    return codes;
}

TEST(BankPdfEngineCodes, TellsTheCodeFontAndEmbeddingOfUnmappedGlyphs)
{
    // Reaches the ends of the repair table: the tilde is the last code of its ASCII run, 97, and Đ
    // has its highest code, 264, which does not fit in one byte.
    const QString letters = QStringLiteral("Čačak Đ~");
    const QList<std::pair<QString, BankGlyphFont>> texts = {
        {QStringLiteral("Plain"), BankGlyphFont::Helvetica},
        {letters, BankGlyphFont::UnmappedArial},
        {QStringLiteral("Bold") + letters, BankGlyphFont::UnmappedArialBold},
        {QStringLiteral("Kept") + letters, BankGlyphFont::EmbeddedArial},
        {QStringLiteral("Mapped ") + letters, BankGlyphFont::MappedArial}};
    const std::unique_ptr<ZuvPdfEngine> engine = ZuvPdfEngine::open(glyphPdf({texts}), QStringLiteral("x.pdf"));
    const ZuvPdfRawText raw = engine->pageText(0);
    // These two checks must stop the test, since the loops below use one index for both the text
    // and the character list.
    ASSERT_TRUE(raw.consistent());
    ASSERT_EQ(raw.characters.size(), raw.size());
    // The text holds the codes where the mapping failed, the letters where it worked.
    const QStringList lines = raw.text.split(QStringLiteral("\r\n"));
    ASSERT_EQ(lines.size(), 5);
    EXPECT_EQ(lines[0], QStringLiteral("Plain"));
    EXPECT_EQ(lines[1], codesOf(letters));
    EXPECT_EQ(lines[2], codesOf(QStringLiteral("Bold") + letters));
    EXPECT_EQ(lines[4], QStringLiteral("Mapped ") + letters);
    struct Expected
    {
        QString font;
        bool embedded;
        bool failed;
    };
    // Same order as the texts above, one entry per line of the page. The embedded Arial fails to
    // map too, so only its embedded flag tells it from the font to repair.
    const QList<Expected> perLine = {{QStringLiteral("Helvetica"), false, false},
                                     {QStringLiteral("Arial"), false, true},
                                     {QStringLiteral("Arial,Bold"), false, true},
                                     {QStringLiteral("Arial"), true, true},
                                     {QStringLiteral("Arial"), false, false}};
    qsizetype line = 0;
    for (qsizetype i = 0; i < raw.size(); ++i) {
        const ZuvPdfCharInfo& info = raw.characters[i];
        if (raw.text[i] == u'\r' || raw.text[i] == u'\n') {
            EXPECT_TRUE(info.generated);
            EXPECT_FALSE(info.mappingFailed);
            // Only the line feed counts, so a CR LF pair moves on by one line.
            line += raw.text[i] == u'\n' ? 1 : 0;
            continue;
        }
        // Other characters the engine adds itself belong to no drawn glyph, so no font is expected
        // of them.
        if (info.generated)
            continue;
        const Expected& expected = perLine[line];
        EXPECT_TRUE(info.hasFont) << i;
        EXPECT_EQ(info.fontName, expected.font) << i;
        EXPECT_EQ(info.embedded, expected.embedded) << i;
        EXPECT_EQ(info.mappingFailed, expected.failed) << i;
        if (expected.failed) {
            // The repair relies on this equality and refuses the page when it does not hold.
            EXPECT_EQ(info.rawCode, raw.text[i].unicode()) << i;
        }
    }
    // Drawn through a form XObject with the fonts in its own resources, the page tells the same.
    const ZuvPdfRawText form = ZuvPdfEngine::open(glyphPdf({texts}, true), QStringLiteral("x.pdf"))->pageText(0);
    EXPECT_EQ(form.text, raw.text);
    ASSERT_EQ(form.characters.size(), raw.characters.size());
    for (qsizetype i = 0; i < raw.size(); ++i) {
        const ZuvPdfCharInfo& a = form.characters[i];
        const ZuvPdfCharInfo& b = raw.characters[i];
        // Comparing all the fields as one tuple shows any difference between the two ways of
        // drawing; the index tells where it is.
        EXPECT_EQ(std::tie(a.mappingFailed, a.generated, a.hasFont, a.fontName, a.embedded, a.rawCode),
                  std::tie(b.mappingFailed, b.generated, b.hasFont, b.fontName, b.embedded, b.rawCode))
            << i;
    }
    // A page on which every glyph maps tells nothing more than its text.
    const ZuvPdfRawText mapped =
        ZuvPdfEngine::open(glyphPdf({{texts[0], texts[4]}}), QStringLiteral("x.pdf"))->pageText(0);
    // An empty list is what makes recover() return the text at once.
    EXPECT_TRUE(mapped.characters.isEmpty());
    EXPECT_EQ(mapped.text, QStringLiteral("Plain\r\nMapped ") + letters);
}

TEST(BankPdfEngineCodes, TheUnmappedArialIsNotEmbeddedAndHasNoUnicodeMap)
{
    const test::BankSamplePdfStatement sample = test::bankSampleIntesa(test::bankSampleStatement(30, 160), false);
    const QByteArray pdf = test::bankSampleIntesaUnmappedPdf(sample.pages);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("intesa-arial.pdf"));
    ASSERT_TRUE(test::writeBankFile(path, pdf));
    const test::BankToolRun fonts = test::runBankTool(QStringLiteral("pdffonts"), {path});
    ASSERT_EQ(fonts.exitCode, 0) << fonts.err.toStdString();
    // Name, "CID TrueType", encoding, then emb, sub and uni: the unmapped font beside the mapped one.
    QStringList arial;
    for (const QByteArray& row : fonts.out.split('\n')) {
        const QList<QByteArray> columns = row.simplified().split(' ');
        // A row such as "Arial CID TrueType Identity-H no no yes" splits into name, two words of
        // type, encoding and three flags, so four columns from index 3 give "Identity-H no no
        // yes".
        if (columns.value(0) == "Arial")
            arial.append(QString::fromLatin1(columns.mid(3, 4).join(' ')));
    }
    // Sorting makes the comparison independent of the order in which the tool lists the two fonts.
    arial.sort();
    EXPECT_EQ(arial, QStringList({QStringLiteral("Identity-H no no no"), QStringLiteral("Identity-H no no yes")}))
        << fonts.out.toStdString();
    const test::BankToolRun check = test::runBankTool(QStringLiteral("qpdf"), {QStringLiteral("--check"), path});
    // An exit code of 0 means that qpdf found neither errors nor warnings in the file's structure.
    EXPECT_EQ(check.exitCode, 0) << check.out.toStdString() << check.err.toStdString();
}

TEST(BankPdfEngineCodes, TheIntesaStatementInTheUnmappedFontReadsToItsDocument)
{
    // Zero covers the statement at its smallest; the largest count is also the one rendered to an
    // image below.
    for (int count : {0, 4, 30}) {
        const test::BankSamplePdfStatement sample = test::bankSampleIntesa(test::bankSampleStatement(count, 160), false);
        const QByteArray pdf = test::bankSampleIntesaUnmappedPdf(sample.pages);
        const QList<BankPdfPage> pages = loadBankPdfBytes(pdf, QStringLiteral("intesa.pdf"));
        EXPECT_EQ(pages.size(), sample.pages.size());
        const BankStatement statement = BankPdfReader::read(pages);
        // Comparing the JSON covers the whole document at once and prints both sides readably when
        // they differ.
        EXPECT_EQ(QString::fromUtf8(bankJson(statement.document())), QString::fromUtf8(bankJson(sample.expected))) << count;
        if (count == 30) {
            const QString shots = test::buildDir() + QStringLiteral("/screenshots");
            QDir().mkpath(shots);
            // The test checks only that the image could be written, not what it shows.
            EXPECT_TRUE(ZuvPdfEngine::open(pdf, QStringLiteral("intesa.pdf"))
                            ->render(0, 1684, 1190, Qt::white)
                            .save(shots + QStringLiteral("/bank_pdf_intesa_unmapped_arial.png")));
        }
    }
}

// The first page's header band of the statement in Helvetica: it switches the repair on.
const QList<std::pair<QString, BankGlyphFont>> kBand = {
    {QStringLiteral("IZVOD 5"), BankGlyphFont::Helvetica},
    {QStringLiteral("STANJE I PROMENE SREDSTAVA NA DAN 02.03.2026"), BankGlyphFont::Helvetica},
    {QStringLiteral("Racun: 160-0000000005000-12"), BankGlyphFont::Helvetica}};

// The separator marks each page border, so an expected text also fixes which page a line belongs
// to.
QString pagesText(const QList<BankPdfPage>& pages)
{
    QStringList texts;
    for (const BankPdfPage& page : pages)
        texts.append(page.text());
    return texts.join(QStringLiteral("\n|\n"));
}

// A content limit the statement's first page fits under and a page of 400 lines does not.
constexpr qint64 kLimitBetweenPages = 4000;

TEST(BankPdfEngineCodes, TheLoaderRepairsFromTheFirstPageWithUnmappedLetters)
{
    const std::pair<QString, BankGlyphFont> labels = {QStringLiteral("Matični broj: 1 broj računa"), BankGlyphFont::UnmappedArial};
    const std::pair<QString, BankGlyphFont> later = {QStringLiteral("Đurđevak Žitište"), BankGlyphFont::UnmappedArial};
    const std::pair<QString, BankGlyphFont> bold = {QStringLiteral("Ostalo"), BankGlyphFont::UnmappedArialBold};
    const std::pair<QString, BankGlyphFont> embedded = {QStringLiteral("Ugrađen"), BankGlyphFont::EmbeddedArial};
    // The private-use character carries 230, a code the table has no letter for. Its case puts the
    // labels on the same page, so the map is confirmed and the unknown code is what fails.
    const std::pair<QString, BankGlyphFont> unknown = {QStringLiteral("Znak ") + QChar(0xE000 + 230), BankGlyphFont::UnmappedArial};
    const QString unmapped = QStringLiteral("Intesa PDF: mapa znakova fonta nije pouzdano prepoznata. Potrebna je provera izvornog PDF-a.");
    struct Case
    {
        QList<QList<std::pair<QString, BankGlyphFont>>> pages;
        QString text;  // the pages' text, or the message
    };
    const QString band = QStringLiteral("IZVOD 5\nSTANJE I PROMENE SREDSTAVA NA DAN 02.03.2026\nRacun: 160-0000000005000-12");
    const QList<Case> cases = {
        // Confirmed on the first page, not tested again on the second.
        {{kBand + QList{labels}, {later}}, band + QStringLiteral("\nMatični broj: 1 broj računa\n|\nĐurđevak Žitište")},
        // The first page has no unmapped letters: the second one confirms the map.
        {{kBand, {labels, later}}, band + QStringLiteral("\n|\nMatični broj: 1 broj računa\nĐurđevak Žitište")},
        // The first page with unmapped letters lacks the labels, even though a later one has them.
        {{kBand + QList{later}, {labels}}, unmapped},
        {{kBand + QList{labels, unknown}}, QStringLiteral("Intesa PDF: font sadrži nepoznat znak. Potrebna je provera izvornog PDF-a.")},
    };
    for (const Case& c : cases) {
        QString text;
        // The text is assigned only if loading succeeds; otherwise the message is compared in its
        // place.
        const QString error = test::bankFormatError([&] { text = pagesText(loadBankPdfBytes(glyphPdf(c.pages), QStringLiteral("x.pdf"))); });
        EXPECT_EQ(error == QStringLiteral("<no error>") ? text : error, c.text);
    }
    // A later page the engine cannot give (here over the page content limit) stops the repair.
    QList<std::pair<QString, BankGlyphFont>> crowded;
    for (int i = 0; i < 400; ++i)
        crowded.append(later);
    BankPdfLoadOptions limited;
    // The first page stays under the limit and confirms the map, so the error below comes from the
    // second page alone.
    limited.engine.pageContentLimit = kLimitBetweenPages;
    EXPECT_EQ(test::bankFormatError([&] { loadBankPdfBytes(glyphPdf({kBand + QList{labels}, crowded}), QStringLiteral("x.pdf"), limited); }),
              QStringLiteral("Intesa PDF: strana nije dostupna."));
    // Other fonts keep their codes: a bold variant of the name, and the embedded font.
    const QList<BankPdfPage> others = loadBankPdfBytes(glyphPdf({kBand + QList{labels, bold, embedded}}), QStringLiteral("x.pdf"));
    const QString text = others[0].text();
    EXPECT_TRUE(text.contains(QStringLiteral("Matični broj: 1 broj računa"))) << text.toStdString();
    EXPECT_FALSE(text.contains(QStringLiteral("Ostalo"))) << text.toStdString();
    EXPECT_FALSE(text.contains(QStringLiteral("Ugrađen"))) << text.toStdString();
    // With the table's shift of 29, "Ostalo" is left as "2VWDOR".
    EXPECT_TRUE(text.contains(codesOf(QStringLiteral("Ostalo")))) << text.toStdString();
    // Without the header band of the statement nothing is repaired.
    const QList<BankPdfPage> plain = loadBankPdfBytes(glyphPdf({{labels}}), QStringLiteral("x.pdf"));
    // The labels alone do not start the repair: the same line was repaired above when the header
    // band stood before it.
    EXPECT_FALSE(plain[0].text().contains(QStringLiteral("Matični"))) << plain[0].text().toStdString();
}

} // namespace
} // namespace zuv
