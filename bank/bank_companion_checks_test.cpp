// Companion files beside a statement PDF: which files are companions, the cross-check records,
// the difference texts, and a companion standing in for a PDF whose layout is not known.

#include "bank/bank_companion_checks.h"

#include "bank/bank_test_support.h"
#include "bank/readers/bank_pdf_loader.h"
#include "testing/bank/bank_pdf_layouts.h"
#include "testing/bank/bank_tools.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

using namespace zuv;

namespace {

// WriteOnly truncates, so a second write to the same name replaces the whole file. The QFile
// closes when the helper returns, which puts the bytes on disk before a reader opens it.
// ASSERT_TRUE leaves only this helper, so it needs a void function, and the calling test goes on
// after a failure to open.
void write(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// The partner account of the statement's item at i, as its reading holds it.
QString partnerOf(const BankStatement& statement, qsizetype i)
{
    // A missing or non-text account gives an empty string, so it would show up as a blank account
    // in an expected message.
    const BankValue* account = statement.items().at(size_t(i)).map().find("partner_account");
    return account && account->isText() ? account->text() : QString();
}

QString statusOf(const BankStatement& statement, size_t i)
{
    return statement.companionChecks().at(i).map().find("status")->text();
}

// GoogleTest builds a new fixture for each test, so each one works in its own temporary folder and
// a file left by one test never becomes a companion in another.
class CompanionChecks : public ::testing::Test
{
protected:
    QString path(const QString& name) const { return QDir(m_dir.path()).filePath(name); }

    // The sample statement as a Raiffeisen PDF in the folder, read by its own reader.
    BankStatement writePdf(const test::BankSampleStatement& sample)
    {
        const test::BankSamplePdfStatement pdf = test::bankSampleRaiffeisen(sample);
        write(path("izvod.pdf"), test::bankSamplePdf(pdf.pages));
        // The statement comes from the sample's expected document, not from parsing the file just
        // written, so the cross-check tests don't depend on the PDF reader.
        return BankStatement(pdf.expected);
    }

    QTemporaryDir m_dir;
};

} // namespace

TEST_F(CompanionChecks, OnlySameNamedTextAndXmlFilesAreCompanions)
{
    // The content is the same unreadable "x" everywhere because companions are chosen by name
    // alone. The PDF itself, another extension, a further suffix after .xml and another base name
    // must all be left out.
    for (const char* name : {"izvod.pdf", "IZVOD.XML", "izvod.txt", "izvod.xmls", "izvod.csv", "izvod.xml.bak", "drugi.xml"})
        write(path(name), "x");
    // A folder with a matching name is no companion. The result of mkdir is not checked: where
    // file names ignore case, IZVOD.XML already holds the name and the expected list stays the
    // same.
    QDir(m_dir.path()).mkdir("Izvod.Xml");
    const QStringList files = BankCompanionChecks::companionFiles(path("izvod.pdf"));
    EXPECT_EQ(files, (QStringList{path("IZVOD.XML"), path("izvod.txt"), path("izvod.xmls")}));
}

TEST_F(CompanionChecks, EachCompanionGetsItsRecordAndADifferenceIsNamedByItsField)
{
    test::BankSampleStatement sample = test::bankSampleStatement(5, 265);
    // The PDF prints the number without leading zeros; the export must name it the same way.
    sample.number = QStringLiteral("15");
    const BankStatement pdf = writePdf(sample);
    // This export comes from the unchanged sample and must match; the next one differs from it in
    // a single field, so exactly one difference is expected.
    write(path("izvod.xml"), test::bankSampleGenericXml(sample).toUtf8());
    test::BankSampleStatement changed = sample;
    changed.items[2].reference = QStringLiteral("97 99-3");
    write(path("IZVOD.XMLS"), test::bankSampleGenericXml(changed).toUtf8());
    // This name sorts between the two XML exports, so the MATCH expected after it also shows that
    // the loop goes on past an unreadable file.
    write(path("izvod.txt"), "not a statement");

    const BankStatement checked = BankCompanionChecks::checkCompanions(path("izvod.pdf"), pdf);
    ASSERT_EQ(checked.companionChecks().size(), 3u);
    // Sorted by path: "IZVOD.XMLS" before "izvod.txt" before "izvod.xml".
    EXPECT_EQ(statusOf(checked, 0), "DIFFERENT");
    EXPECT_EQ(statusOf(checked, 1), "UNREADABLE");
    EXPECT_EQ(statusOf(checked, 2), "MATCH") << checked.companionSummary().toStdString();
    const BankList checks = checked.companionChecks();
    const BankList differences = checks.at(0).map().find("differences")->list();
    ASSERT_EQ(differences.size(), 1u);
    // Items are counted from 1 in the text, so the changed items[2] is named "Stavka 3".
    EXPECT_EQ(differences[0].text(), "Stavka 3 — poziv na broj: PDF „" + sample.items[2].reference + "”; prateći fajl „97 99-3”.");
    EXPECT_EQ(checks.at(1).map().find("reason")->text(), "TXT format izvoda nije podržan.");
    EXPECT_TRUE(checked.companionHasDifferences());
}

TEST_F(CompanionChecks, TotalsItemCountsCurrencyAndPibAreComparedAsTheUserReadsThem)
{
    const test::BankSampleStatement sample = test::bankSampleStatement(5, 265);
    const BankStatement pdf(test::bankSampleGenericDocument(sample));
    test::BankSampleStatement shorter = sample;
    shorter.items.removeLast();
    shorter.openingMinor = 100;
    BankMap companion = test::bankSampleGenericDocument(shorter);
    // An empty PIB in the export counts as not given, so no difference text may start with "PIB".
    companion.set("pib", "");
    const QStringList differences = BankCompanionChecks::compareCompanion(pdf, BankStatement(companion));
    // Dropping an item may also change other compared values, so only a minimum is fixed. The
    // assertion must come before differences[0] is read.
    ASSERT_GE(differences.size(), 2);
    EXPECT_EQ(differences[0], "Prethodno stanje: PDF „123456.78”; prateći fajl „1.0”.");
    EXPECT_TRUE(differences.contains("Broj stavki: PDF „5”; prateći fajl „4”.")) << differences.join('\n').toStdString();
    for (const QString& d : differences)
        EXPECT_FALSE(d.startsWith("PIB")) << d.toStdString();

    BankMap euro = pdf.document();
    euro.set("currency", "EUR");
    BankMap none = pdf.document();
    none.set("currency", "RSD");
    // value(0) gives an empty string for an empty list, so a missing difference fails the
    // comparison instead of breaking the index.
    EXPECT_EQ(BankCompanionChecks::compareCompanion(BankStatement(euro), pdf).value(0), "Valuta: PDF „EUR”; prateći fajl „RSD”.");
    EXPECT_TRUE(BankCompanionChecks::compareCompanion(BankStatement(none), pdf).isEmpty());

    // Amounts are in hundredths. A trailing zero is dropped but one decimal always stays, as 12300
    // gives "123.0". For -7 the whole part is zero and carries no sign, so the minus must be kept
    // separately.
    const std::pair<qint64, const char*> shown[] = {{12345, "123.45"}, {100, "1.0"}, {5, "0.05"}, {-250, "-2.5"},
                                                     // Past 2^53 cents a double would lose the last digits.
                                                     {900719925474099317, "9007199254740993.17"}, {-900719925474099390, "-9007199254740993.9"},
                                                     {12300, "123.0"}, {-7, "-0.07"}};
    for (const auto& [minor, text] : shown) {
        const BankValue value(minor);
        EXPECT_EQ(BankCompanionChecks::companionAmount(&value), text);
    }
}

TEST_F(CompanionChecks, ACompanionStandsInOnlyWhenThePdfTextConfirmsIt)
{
    test::BankSampleStatement sample = test::bankSampleStatement(3, 265);
    sample.date = QStringLiteral("2024-03-05");
    const BankStatement companion(test::bankSampleGenericDocument(sample));
    // Each call overwrites scan.pdf with the same sample under another printed number or date, so
    // a refusal can come only from that changed value.
    const auto page = [&](const QString& number, const QString& date) {
        write(path("scan.pdf"), test::bankUnknownLayoutPdf(sample, number, date));
        return loadBankPdf(path("scan.pdf"));
    };
    // A year printed with two digits still confirms the companion's 2024-03-05.
    EXPECT_EQ(test::bankFormatError([&] { BankCompanionChecks::verifyCompanion(page(sample.number, "05.03.24"), companion); }),
              "<no error>");
    EXPECT_EQ(test::bankFormatError([&] { BankCompanionChecks::verifyCompanion(page("16", "05.03.2024"), companion); }),
              "Broj izvoda u PDF-u i pratećem fajlu nije isti ili nije čitljiv.");
    // The number is right here, so the check gets as far as the date, which is one day off.
    EXPECT_EQ(test::bankFormatError([&] { BankCompanionChecks::verifyCompanion(page(sample.number, "06.03.2024"), companion); }),
              "Datum PDF-a nije usaglašen sa pratećim fajlom.");
    // The totals alone confirm no item: the PDF must print every item's amount.
    write(path("scan.pdf"), test::bankUnknownLayoutPdf(sample, sample.number, "05.03.2024", sample.items.size() - 1));
    // A debit that is not zero decides the side, otherwise the credit counts;
    // BankCompanionItems::confirm picks the amount in the same way, so the expected text follows
    // the sample's last item.
    const BankValue last(sample.items.last().debitMinor != 0 ? sample.items.last().debitMinor : sample.items.last().creditMinor);
    EXPECT_EQ(test::bankFormatError([&] { BankCompanionChecks::verifyCompanion(loadBankPdf(path("scan.pdf")), companion); }),
              QStringLiteral("Stavka %1 pratećeg fajla (%2 %3, račun %4) nije potvrđena u PDF-u.")
                  .arg(sample.items.size())
                  .arg(sample.items.last().debitMinor != 0 ? QStringLiteral("duguje") : QStringLiteral("potražuje"))
                  .arg(BankCompanionChecks::companionAmount(&last))
                  .arg(partnerOf(companion, sample.items.size() - 1)));
}

// The PDF's item rows confirm the export's items one by one: an item's amount printed as a total or
// in another partner's row, or in the column of the other side, confirms nothing.
TEST_F(CompanionChecks, EachItemOfAStandInIsARowOfThePdfWithItsPartnerAndSide)
{
    test::BankSampleStatement sample = test::bankSampleStatement(3, 265);
    sample.date = QStringLiteral("2024-03-05");
    // Out 5,00 to the first partner, in 5,00 from the second, in 7,00 from the third.
    sample.items[0].debitMinor = 500;
    // The same 5,00 as the first item but on the other side, so the amount alone cannot tell the
    // two rows apart.
    sample.items[1].creditMinor = 500;
    sample.items[2].creditMinor = 700;
    write(path("scan.pdf"), test::bankUnknownLayoutPdf(sample, sample.number, "05.03.2024"));
    const QList<BankPdfPage> pages = loadBankPdf(path("scan.pdf"));
    const auto checked = [&](const test::BankSampleStatement& exported) {
        return test::bankFormatError([&] { BankCompanionChecks::verifyCompanion(pages, BankStatement(test::bankSampleGenericDocument(exported))); });
    };
    // The unchanged export must pass first, otherwise the refusals below would prove nothing about
    // the changes.
    ASSERT_EQ(checked(sample), "<no error>");

    // 5,00 and 7,00 become one credit of 12,00, so the credit total still agrees, but no single
    // row prints 12,00 for the second partner.
    test::BankSampleStatement merged = sample;
    merged.items[1].creditMinor = 1200;
    merged.items.removeLast();
    // Amounts and totals stay as they were. Item 2 now asks for 5,00 in the row of the third
    // partner, which prints 7,00.
    test::BankSampleStatement swapped = sample;
    std::swap(swapped.items[1].partnerAccount, swapped.items[2].partnerAccount);
    // Swapping both 5,00 items keeps the totals at 5,00 out and 12,00 in, so only the column of
    // the row can give the change away.
    test::BankSampleStatement sides = sample;
    std::swap(sides.items[0].debitMinor, sides.items[0].creditMinor);
    std::swap(sides.items[1].debitMinor, sides.items[1].creditMinor);
    // Expected accounts are taken from the unchanged sample; the swapped case therefore uses index
    // 2 for the account that its item 2 now carries.
    const BankStatement sampleRead(test::bankSampleGenericDocument(sample));
    const struct
    {
        const char* name;
        test::BankSampleStatement exported;
        QString refusal;
    } cases[] = {
        {"two items told as one", merged,
         QStringLiteral("Stavka 2 pratećeg fajla (potražuje 12.0, račun %1) nije potvrđena u PDF-u.").arg(partnerOf(sampleRead, 1))},
        {"two partners' amounts swapped", swapped,
         QStringLiteral("Stavka 2 pratećeg fajla (potražuje 5.0, račun %1) nije potvrđena u PDF-u.").arg(partnerOf(sampleRead, 2))},
        {"an amount on the other side", sides,
         QStringLiteral("Stavka 1 pratećeg fajla (potražuje 5.0, račun %1) nije potvrđena u PDF-u.").arg(partnerOf(sampleRead, 0))},
    };
    for (const auto& c : cases)
        EXPECT_EQ(checked(c.exported), c.refusal) << c.name;
}
