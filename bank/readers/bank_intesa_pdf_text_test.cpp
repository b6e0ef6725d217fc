#include "bank/readers/bank_intesa_pdf_text.h"
#include "bank/readers/bank_document.h"
#include "testing/bank/bank_tools.h"

#include <gtest/gtest.h>

namespace zuv {
namespace {

TEST(BankIntesaPdfText, GlyphTable)
{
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
    QList<BankPdfCharInfo> characters;
};

uint codeOf(char32_t letter)
{
    for (uint code = 0; code < 300; ++code) {
        if (BankIntesaPdfText::unicodeForGlyph(code) == letter)
            return code;
    }
    return 1000;
}

Drawn drawn(const QString& plain, const QString& unmapped, const QString& font = QStringLiteral("Arial"), bool embedded = false)
{
    Drawn out;
    for (QChar c : plain) {
        out.text += c;
        out.characters.append(BankPdfCharInfo{false, false, true, QStringLiteral("Helvetica"), true, c.unicode()});
    }
    for (QChar c : unmapped) {
        const uint code = codeOf(c.unicode());
        out.text += QChar(char16_t(code));
        out.characters.append(BankPdfCharInfo{true, false, true, font, embedded, code});
    }
    return out;
}

TEST(BankIntesaPdfText, RecoversTheUnmappedArialOnceTheMapIsConfirmed)
{
    BankIntesaPdfText repair;
    const Drawn first = drawn(QStringLiteral("IZVOD "), QStringLiteral("Matični broj: 123 broj računa Š"));
    EXPECT_EQ(repair.recover(first.text, first.characters), QStringLiteral("IZVOD Matični broj: 123 broj računa Š"));
    // Later pages are not tested again.
    const Drawn later = drawn(QString(), QStringLiteral("Đurđevak"));
    EXPECT_EQ(repair.recover(later.text, later.characters), QStringLiteral("Đurđevak"));
    // A page without failed mappings stays as it is.
    const Drawn plain = drawn(QStringLiteral("abc"), QString());
    EXPECT_EQ(repair.recover(plain.text, plain.characters), QStringLiteral("abc"));
}

TEST(BankIntesaPdfText, OtherFontsAndGeneratedCharactersKeepTheirText)
{
    for (const Drawn& other : {drawn(QString(), QStringLiteral("Matični broj: broj računa"), QStringLiteral("Arial"), true),
                               drawn(QString(), QStringLiteral("Matični broj: broj računa"), QStringLiteral("Arial,Bold"))}) {
        BankIntesaPdfText repair;
        EXPECT_EQ(repair.recover(other.text, other.characters), other.text);
    }
    Drawn generated = drawn(QString(), QStringLiteral("A"));
    generated.characters[0].generated = true;
    EXPECT_EQ(BankIntesaPdfText().recover(generated.text, generated.characters), generated.text);
}

TEST(BankIntesaPdfText, FailuresWithTheirMessages)
{
    const Drawn unconfirmed = drawn(QString(), QStringLiteral("broj računa"));
    Drawn shifted = drawn(QString(), QStringLiteral("Matični broj: broj računa"));
    shifted.characters[2].rawCode += 1;
    Drawn unknown = drawn(QString(), QStringLiteral("Matični broj: broj računa"));
    unknown.text += QChar(230);
    unknown.characters.append(BankPdfCharInfo{true, false, true, QStringLiteral("Arial"), false, 230});
    Drawn short_ = drawn(QString(), QStringLiteral("ab"));
    short_.characters.removeLast();
    const QList<std::pair<Drawn, QString>> cases = {
        {unconfirmed, QStringLiteral("Intesa PDF: mapa znakova fonta nije pouzdano prepoznata. Potrebna je provera izvornog PDF-a.")},
        {shifted, QStringLiteral("Intesa PDF: redosled znakova nije usaglašen.")},
        {unknown, QStringLiteral("Intesa PDF: font sadrži nepoznat znak. Potrebna je provera izvornog PDF-a.")},
        {short_, QStringLiteral("Intesa PDF: položaji znakova nisu usaglašeni.")},
    };
    for (const auto& [page, message] : cases) {
        BankIntesaPdfText repair;
        EXPECT_EQ(test::bankFormatError([&] { repair.recover(page.text, page.characters); }), message);
    }
}

} // namespace
} // namespace zuv
