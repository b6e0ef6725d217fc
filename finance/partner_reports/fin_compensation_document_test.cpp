// Set-off statements without a server: the number of each statement, the amount text, the checks
// that stop a build, and the document read back with the poppler tools.

#include "finance/partner_reports/fin_compensation_document.h"

#include "platform/app_error.h"
#include "testing/zuv_test_support.h"
#include "legacy/layout/zuv_pdf_test_tools.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QRegularExpression>

#include <optional>

using namespace zuv;

namespace {

// An action that ends without an AppError gives an empty string, which equals none of the expected
// messages, so a check that failed to stop a build shows up as a mismatch. Other exception types
// are not caught here and fail the test that called.
QString failureOf(const std::function<void()>& action)
{
    try {
        action();
    } catch (const AppError& e) {
        return QString::fromUtf8(e.what());
    }
    return {};
}

// One set-off line with an invoice on each side and fixed dates. The amounts are QJsonValue
// because an amount may arrive as text or as a number, and a test picks the form.
QJsonObject line(const QString& racun1, const QJsonValue& iznos1, const QString& racun2, const QJsonValue& iznos2)
{
    return {{"racun1", racun1}, {"datum1", "2026-03-02"}, {"valuta1", "2026-04-01"}, {"iznos1", iznos1},
            {"racun2", racun2}, {"datum2", "2026-03-05"}, {"valuta2", "2026-04-04"}, {"iznos2", iznos2}};
}

// Two partners, 101 with one line each way, 102 with as many lines as `lines102`.
FinCompensationInputs inputs(int lines102 = 1)
{
    // The result is a build that passes every check, and each test spoils or empties just the part
    // it is about.
    FinCompensationInputs in;
    in.rows = {QJsonObject{{"subanal", "101"}, {"naziv", "Agrotehna d.o.o."}}, QJsonObject{{"subanal", "102"}, {"naziv", "Mlin Bačka"}}};
    in.partners[QStringLiteral("101")] = {{"sifra", "101"}, {"naziv", "Agrotehna d.o.o."}, {"adresa", "Bulevar oslobođenja 12"},
                                          {"posta", "21000 Novi Sad"}, {"pib", "100200300"}, {"matbr", "08123456"},
                                          {"zirorac", "160-123456-78"}};
    // This record has no address, town or bank account, so every build with partner 102 also
    // covers a partner with gaps in its data.
    in.partners[QStringLiteral("102")] = {{"sifra", "102"}, {"naziv", "Mlin Bačka"}, {"pib", "104500600"}, {"matbr", "20456789"}};
    // "1500.00" and "1500" differ as text but are equal as amounts, so the sides have to be
    // compared by value.
    QJsonObject first = line("12/25", "1500.00", "U-77", "1500");
    // Only the JSON value true marks a partly settled invoice. The text "true" on the other side
    // is the counterexample that the two-sided test looks for.
    first.insert("deo1", true);
    first.insert("deo2", "true");
    in.details.insert("101", QJsonArray{first});
    // Each line carries 10.00 on both sides, so the sides balance for any count: 80 lines give
    // 800.00 each. A count of 0 leaves an empty list, which the build must refuse.
    QJsonArray many;
    for (int i = 0; i < lines102; ++i)
        many.append(line(QStringLiteral("R-%1").arg(i + 1), "10.00", QStringLiteral("D-%1").arg(i + 1), "10.00"));
    in.details.insert("102", many);
    in.ownFirm = {{"naziv", "Zuv Demo d.o.o."}, {"adresa", "Knez Mihailova 1"}, {"posta", "11000 Beograd"},
                  {"pib", "109876543"}, {"matbr", "21098765"}, {"zirorac", "205-998877-66"}};
    in.startNumber = QStringLiteral("44");
    in.businessYear = QStringLiteral("2026");
    in.intro = QStringLiteral("Uvodni tekst izjave.");
    in.closing = QStringLiteral("Završni tekst izjave.");
    in.statement = QStringLiteral("Izjava ugovornih strana.");
    in.notice = QStringLiteral("Obaveštavamo Vas o jednostranoj kompenzaciji.");
    return in;
}

// Runs of spaces and line breaks become one space, so an expected phrase is found even where the
// layout wraps it or sets its parts apart.
QString simplifiedText(const QByteArray& pdf)
{
    return test::PdfFile(pdf).text().simplified();
}

// Where a word first stands on the first page: its top and bottom in points from the top, by the
// bounding boxes pdftotext reads; none when the word is not there.
std::optional<std::pair<double, double>> wordSpan(const QByteArray& pdf, const QString& word)
{
    // The object stays in scope while pdftotext reads the file behind its path.
    const test::PdfFile file(pdf);
    const QString boxes =
        test::runPdfTool(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), QStringLiteral("-f"), QStringLiteral("1"), QStringLiteral("-l"),
                                                      QStringLiteral("1"), file.path(), QStringLiteral("-")})
            .output;
    // The groups capture the top, the bottom and the word itself. The raw string needs its own
    // delimiter because the pattern contains a closing parenthesis followed by a quote, which
    // would end a plain one.
    static const QRegularExpression box(QStringLiteral(R"re(<word xMin="[^"]*" yMin="([^"]*)" xMax="[^"]*" yMax="([^"]*)">([^<]*)</word>)re"));
    for (auto it = box.globalMatch(boxes); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        // The whole word must match, so a word printed with punctuation attached is not found
        // without it.
        if (m.captured(3) == word)
            return std::pair(m.captured(1).toDouble(), m.captured(2).toDouble());
    }
    return std::nullopt;
}

} // namespace

TEST(FinCompensationDocument, NumbersGoOnFromTheStartOverItsYearOrTheBusinessYear)
{
    struct Case
    {
        const char* start;
        int index;
        const char* expected;
    };
    // Leading zeros are dropped, as 0099 plus 1 gives 100. The 26 nines are far beyond a 64-bit
    // integer and still have to carry into a 27-digit number, so the sum cannot go through a
    // built-in integer type.
    const Case cases[] = {
        {"", 0, "_______"},
        {"", 3, "_______"},
        {"44", 0, "44/2026"},
        {"44", 2, "46/2026"},
        {"44/2025", 1, "45/2025"},
        {"0099", 0, "99/2026"},
        {"0099", 1, "100/2026"},
        {"0", 0, "0/2026"},
        {"010", 0, "10/2026"},
        {"99999999999999999999999999", 1, "100000000000000000000000000/2026"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(compensationDocumentNumber(QString::fromLatin1(c.start), c.index, QStringLiteral("2026")), QString::fromLatin1(c.expected))
            << c.start << " + " << c.index;
    // These mark the edges of the accepted form: the year has exactly four digits, a slash needs
    // digits on both sides, and signs, letters and spaces are refused, even spaces at the ends.
    for (const char* bad : {"44/26", "44/", "A44", " 44", "44 ", "/2026", "44/20261", "-44", "4 4"})
        EXPECT_EQ(failureOf([&] { compensationDocumentNumber(QString::fromLatin1(bad), 0, QStringLiteral("2026")); }),
                  QStringLiteral("Broj kompenzacije unesite kao 44 ili 44/2026."))
            << bad;
}

TEST(FinCompensationDocument, AmountsHaveTwoDecimalsGroupedAndTheSignOfTheValue)
{
    // The sign comes from the value before rounding, so -0.004 prints as "-0,00", while 0.005
    // rounds up to "0,01". The 21-digit amount given as text keeps every digit, which a double
    // could not hold. Null, true and text that is no number print as zero.
    const std::pair<QJsonValue, const char*> cases[] = {
        {QJsonValue("1234567.891"), "1.234.567,89"},
        {QJsonValue(-1500), "-1.500,00"},
        {QJsonValue(0), "0,00"},
        {QJsonValue("-0.004"), "-0,00"},
        {QJsonValue("0.005"), "0,01"},
        {QJsonValue("123456789012345678901.10"), "123.456.789.012.345.678.901,10"},
        {QJsonValue(), "0,00"},
        {QJsonValue("nije broj"), "0,00"},
        {QJsonValue(true), "0,00"},
    };
    for (const auto& [value, expected] : cases)
        EXPECT_EQ(compensationMoney(value), QString::fromUtf8(expected)) << expected;
}

TEST(FinCompensationDocument, ABuildStopsAtTheFirstPartnerThatCannotBeStatedThenAtTheNumber)
{
    // An empty selection is refused with its own message, before there is a partner to name.
    FinCompensationInputs none = inputs();
    none.rows.clear();
    EXPECT_EQ(failureOf([&] { buildCompensationPdf(none); }), QStringLiteral("Označite najmanje jednog partnera."));

    // Two faults are set at once, and the message shows which check comes first. With the start
    // number tested first, the text about the number would come back instead.
    FinCompensationInputs unknown = inputs();
    unknown.partners.remove(QStringLiteral("102"));
    unknown.startNumber = QStringLiteral("A44"); // the partners are checked first
    EXPECT_EQ(failureOf([&] { buildCompensationPdf(unknown); }), QStringLiteral("Nedostaju podaci partnera 102."));

    // A partner without an entry in the details and a partner whose list is empty get the same
    // message, each with its own code.
    FinCompensationInputs noLines = inputs();
    noLines.details.remove(QStringLiteral("101"));
    EXPECT_EQ(failureOf([&] { buildCompensationPdf(noLines); }), QStringLiteral("Nedostaju računi za kompenzaciju partnera 101."));
    noLines = inputs(0);
    EXPECT_EQ(failureOf([&] { buildCompensationPdf(noLines); }), QStringLiteral("Nedostaju računi za kompenzaciju partnera 102."));

    // 100.00 against 99.99 is a whole cent apart, the smallest difference two amounts with two
    // decimals can have, and it already stops the build.
    FinCompensationInputs unequal = inputs();
    unequal.details.insert("102", QJsonArray{line("R-1", "100.00", "D-1", "99.99")});
    EXPECT_EQ(failureOf([&] { buildCompensationPdf(unequal); }), QStringLiteral("Iznosi obe strane kompenzacije nisu jednaki: 102."));

    // The partners are all in order here, so the check of the start number is reached.
    FinCompensationInputs badNumber = inputs();
    badNumber.startNumber = QStringLiteral("44/26");
    EXPECT_EQ(failureOf([&] { buildCompensationPdf(badNumber); }), QStringLiteral("Broj kompenzacije unesite kao 44 ili 44/2026."));
}

TEST(FinCompensationDocument, SidesWithinHalfACentAreEqualAndLinesWithoutAmountsCountNothing)
{
    // 100.00 less 99.996 is 0.004, below half a cent, so the build goes through although the two
    // values are not identical.
    FinCompensationInputs close = inputs();
    close.details.insert("102", QJsonArray{line("R-1", "100.00", "D-1", "99.996")});
    EXPECT_FALSE(buildCompensationPdf(close).isEmpty());

    // Neither side of the line has an amount. Both sums are then 0 and equal, so the line counts
    // as present and the statement is built.
    FinCompensationInputs empty = inputs();
    empty.rows = {empty.rows[1]};
    empty.details.insert("102", QJsonArray{QJsonObject{{"racun1", "R-9"}, {"racun2", "D-9"}}});
    const QString text = simplifiedText(buildCompensationPdf(empty));
    // Two zeros fit the totals of the two sides. Printing a zero for each of the two absent
    // amounts as well would make four.
    EXPECT_EQ(text.count(QStringLiteral("0,00")), 2) << qPrintable(text);
}

TEST(FinCompensationDocument, TwoSidedStatementsNumberedPerPartnerWithPagesCountedInEachSection)
{
    // Partner 101 with its single line takes one page and the 80 lines of partner 102 run over
    // two, hence three pages in all. The page count starts again with each partner: 1/1, then 1/2
    // and 2/2.
    const QByteArray pdf = buildCompensationPdf(inputs(80));
    const test::PdfFile file(pdf);
    EXPECT_TRUE(file.structureIsValid());
    EXPECT_TRUE(file.everyFontEmbedded());
    ASSERT_EQ(file.pageCount(), 3);
    file.savePagePng(1, QStringLiteral("fin_izjava_o_kompenzaciji"));
    const QString text = file.text().simplified();
    EXPECT_TRUE(text.contains(QStringLiteral("IZJAVA O PREBIJANJU (KOMPENZACIJI) Br. 44/2026"))) << qPrintable(text);
    EXPECT_TRUE(text.contains(QStringLiteral("IZJAVA O PREBIJANJU (KOMPENZACIJI) Br. 45/2026")));
    EXPECT_EQ(text.count(QStringLiteral("str 1/1")), 1);
    EXPECT_EQ(text.count(QStringLiteral("str 1/2")), 1);
    EXPECT_EQ(text.count(QStringLiteral("str 2/2")), 1);
    // The page mark of the first section has to come before the second number in the text, which
    // ties 1/1 to statement 44 and not to 45.
    EXPECT_LT(text.indexOf(QStringLiteral("str 1/1")), text.indexOf(QStringLiteral("45/2026")));
    // The list covers both parties' data, the texts around the table, the dates turned from
    // 2026-03-02 into 02.03.2026, and 800,00 as the sum of 80 lines of 10.00. Some letters lie
    // outside Latin-1, so the strings are read as UTF-8.
    for (const char* expected : {"POVERILAC", "DUŽNIK", "Zuv Demo d.o.o.", "PIB: 109876543 MB: 21098765", "Račun: 205-998877-66",
                                 "Bulevar oslobođenja 12", "Uvodni tekst izjave.", "Završni tekst izjave.", "POVERILAČKE OBAVEZE PREMA DUŽNIKU",
                                 "DUŽNIČKE OBAVEZE PREMA POVERIOCU", "12/25 (deo računa)", "02.03.2026", "01.04.2026", "1.500,00",
                                 "Odgovorno lice poverioca", "Odgovorno lice dužnika", "Izjava ugovornih strana.", "800,00"})
        EXPECT_TRUE(text.contains(QString::fromUtf8(expected))) << expected;
    // A text "true" in place of the value true marks no part of an invoice.
    EXPECT_FALSE(text.contains(QStringLiteral("U-77 (deo")));
    // The search is case-sensitive, so the "Izjava" in the sample declaration is not counted.
    EXPECT_EQ(text.count(QStringLiteral("IZJAVA ")), 2 + 2); // two titles and two declarations
    EXPECT_FALSE(text.contains(QStringLiteral("OBAVEŠTENJE")));
}

TEST(FinCompensationDocument, AOneSidedNoticeHasNoDebtorSignatureAndNoDeclaration)
{
    // The empty start number must give the blank line in the title, and a firm record without a
    // bank account must not stop the build.
    FinCompensationInputs in = inputs();
    in.rows = {in.rows[0]};
    in.unilateral = true;
    in.startNumber.clear();
    in.ownFirm.remove(QStringLiteral("zirorac"));
    const QString text = simplifiedText(buildCompensationPdf(in));
    EXPECT_TRUE(text.contains(QStringLiteral("IZJAVA O PREBIJANJU (KOMPENZACIJI) Br. _______"))) << qPrintable(text);
    EXPECT_TRUE(text.contains(QStringLiteral("OBAVEŠTENJE O IZVRŠENOJ JEDNOSTRANOJ KOMPENZACIJI")));
    EXPECT_TRUE(text.contains(QStringLiteral("Obaveštavamo Vas o jednostranoj kompenzaciji.")));
    EXPECT_TRUE(text.contains(QStringLiteral("Odgovorno lice poverioca")));
    EXPECT_FALSE(text.contains(QStringLiteral("Odgovorno lice dužnika")));
    // The declaration text is still set in the inputs, so its absence shows that the one-sided
    // form leaves it out by itself.
    EXPECT_FALSE(text.contains(QStringLiteral("Izjava ugovornih strana.")));
    EXPECT_FALSE(text.contains(QStringLiteral("1. ____")));

    // A two-sided statement with an empty declaration keeps the debtor's signature, because that
    // depends on the kind of statement and not on the text. The numbered blank "1. ____" goes away
    // with the declaration.
    FinCompensationInputs plain = inputs();
    plain.rows = {plain.rows[0]};
    plain.statement.clear();
    plain.intro.clear();
    const QString two = simplifiedText(buildCompensationPdf(plain));
    EXPECT_TRUE(two.contains(QStringLiteral("Odgovorno lice dužnika")));
    EXPECT_FALSE(two.contains(QStringLiteral("1. ____")));
    EXPECT_FALSE(two.contains(QStringLiteral("Uvodni tekst")));
}

// Below the table stand 12 points and, when there is one, the closing text; then 20 points before
// the signatures. Without a closing text the signatures keep both spaces.
TEST(FinCompensationDocument, TheSignaturesKeepTheirDistanceFromTheTableWithoutAClosingText)
{
    // One partner is enough, as the positions are read from the first page only.
    FinCompensationInputs in = inputs();
    in.rows = {in.rows[0]};
    in.closing.clear();
    const QByteArray pdf = buildCompensationPdf(in);
    const std::optional<std::pair<double, double>> total = wordSpan(pdf, QStringLiteral("UKUPNO"));
    const std::optional<std::pair<double, double>> signature = wordSpan(pdf, QStringLiteral("Odgovorno"));
    // Reading an empty optional is undefined, so the test stops here if either word was not found.
    ASSERT_TRUE(total && signature);
    // Positions grow downwards, so the gap runs from the bottom of the total to the top of the
    // signature caption. It must be at least 32 points; line height and cell padding may add to
    // it.
    EXPECT_GE(signature->first - total->second, 12 + 20);

    // With a closing text the same space is split: at least 12 points above the text and at least
    // 20 below it.
    in.closing = QStringLiteral("Završni tekst izjave.");
    const QByteArray closed = buildCompensationPdf(in);
    const std::optional<std::pair<double, double>> closingTop = wordSpan(closed, QStringLiteral("Završni"));
    const std::optional<std::pair<double, double>> below = wordSpan(closed, QStringLiteral("Odgovorno"));
    const std::optional<std::pair<double, double>> totalAbove = wordSpan(closed, QStringLiteral("UKUPNO"));
    ASSERT_TRUE(closingTop && below && totalAbove);
    EXPECT_GE(closingTop->first - totalAbove->second, 12);
    EXPECT_GE(below->first - closingTop->second, 20);
}
