/*
 * Feeds generated sample statements to the reader and compares the outcome with independently
 * built expectations: a sample document, Python's own slicing of the same lines, or fixed values.
 * Most failure tests split a good sample into lines, change one thing and join it again, so the
 * message can be traced to that change. Column numbers in the edits are the reader's own offsets,
 * and must move with them if the layout changes.
 */
#include "bank/readers/bank_txt_reader.h"
#include "bank/readers/bank_text_decoding.h"
#include "testing/bank/bank_text_samples.h"
#include "testing/bank/bank_tools.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <functional>

namespace zuv {
namespace {

using test::BankSampleEncoding;

// Gives the refusal's message, or a marker when the text was accepted. Other exception types are
// not caught and fail the test.
QString readError(const QString& text)
{
    try {
        BankTxtReader::read(text);
    } catch (const BankFormatError& error) {
        return error.message();
    }
    return QStringLiteral("<no error>");
}

// Gives the records without line ends: index 0 is the header, index 1 the first item when there is
// one, and the last is the T line. The edits below depend on this order.
QStringList sampleLines(const test::BankSampleStatement& statement)
{
    return test::bankSampleTxt(statement).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
}

// Joins with a bare line feed where the sample uses CR LF, so edited files also exercise the other
// line ending.
QString joined(const QStringList& lines)
{
    return lines.join(u'\n') + u'\n';
}

TEST(BankTxtReader, ReadsTheSampleToItsDocumentInEveryEncoding)
{
    const test::BankSampleStatement sample = test::bankSampleStatement(9);
    const BankMap expected = test::bankSampleTxtDocument(sample);
    const QString text = test::bankSampleTxt(sample);
    for (BankSampleEncoding encoding : {BankSampleEncoding::Utf8, BankSampleEncoding::Utf8Bom, BankSampleEncoding::Utf16Le,
                                        BankSampleEncoding::Utf16Be, BankSampleEncoding::Windows1250}) {
        // Goes through the real decoder, so a mark left in the text would show here: the header
        // would no longer start with H325.
        const BankStatement statement = BankTxtReader::read(decodeBankText(test::bankSampleEncode(text, encoding)));
        EXPECT_EQ(bankJson(statement.document()), bankJson(expected)) << int(encoding);
    }
}

TEST(BankTxtReader, LineEndsEmptyLinesAndOtherRecordsReadAlike)
{
    const test::BankSampleStatement sample = test::bankSampleStatement(4);
    // The digest stands in for the whole statement: if an ignored line changed anything in the
    // content, the comparison would fail.
    const QString digest = BankTxtReader::read(test::bankSampleTxt(sample)).digest();
    QStringList lines = sampleLines(sample);
    EXPECT_EQ(BankTxtReader::read(joined(lines)).digest(), digest);
    lines.insert(1, QString());
    // Not empty, so the reader keeps this line in its list; it is passed over only because it does
    // not start with M or T. The same goes for the X record.
    lines.insert(2, QStringLiteral("     "));
    lines.insert(3, QStringLiteral("X anything else"));
    // Joining with two line feeds puts an empty line after every record but the last, and leaves
    // the text without a final line end.
    EXPECT_EQ(BankTxtReader::read(lines.join(QStringLiteral("\n\n"))).digest(), digest);
}

// Each field of each M line as Python slices the UTF-8 file by characters.
TEST(BankTxtReader, FieldsMatchPythonSlicing)
{
    const test::BankSampleStatement sample = test::bankSampleStatement(7);
    const QString text = test::bankSampleTxt(sample);
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QFile file(dir.filePath(QStringLiteral("izvod.txt")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(text.toUtf8());
    file.close();
    // newline='' stops Python from translating line ends, which the split on CR LF needs. Its
    // slices are half-open, so line[354:376] is the reader's offset 354 with length 22. The date
    // is rebuilt as year-month-day: "05/03/24" prints as 2024-03-05.
    const QString script = QStringLiteral(
        "import sys\n"
        "for line in open(sys.argv[1], encoding='utf-8', newline='').read().split('\\r\\n'):\n"
        "    if not line.startswith('M'): continue\n"
        "    side = line[63]\n"
        "    ref = line[354:376] if side == '+' else line[419:441]\n"
        "    d = line[26:34]\n"
        "    print('|'.join([line[153:218].strip(), line[218:236].strip(), line[34:63].strip(),\n"
        "                    line[287:290].strip(), ref.strip(), '20%s-%s-%s' % (d[6:8], d[3:5], d[0:2]),\n"
        "                    side, line[64:80].strip()]))\n");
    const test::BankToolRun run = test::runBankPython(script, {file.fileName()});
    ASSERT_EQ(run.exitCode, 0) << run.err.constData();
    const QStringList rows = QString::fromUtf8(run.out).split(u'\n', Qt::SkipEmptyParts);
    const BankStatement statement = BankTxtReader::read(text);
    const BankList items = statement.items();
    // Must hold before the loop, which indexes the items by row number.
    ASSERT_EQ(rows.size(), qsizetype(items.size()));
    for (qsizetype i = 0; i < rows.size(); ++i) {
        const QStringList python = rows[i].split(u'|');
        const BankMap& item = items[size_t(i)].map();
        // Hides the outer text inside the loop. The key must exist, since the result of find is
        // used without a test.
        const auto text = [&](const char* key) { return item.find(QString::fromLatin1(key))->text(); };
        EXPECT_EQ(text("partner_name"), python[0]);
        // The document holds the account with hyphens, the file without, so they are taken out
        // before comparing.
        EXPECT_EQ(QString(text("partner_account")).remove(u'-'), python[1]);
        EXPECT_EQ(text("description"), python[2]);
        EXPECT_EQ(text("payment_code"), python[3]);
        EXPECT_EQ(text("reference"), python[4]);
        EXPECT_EQ(text("value_date"), python[5]);
        const qint64 amount = BankStatement::money(python[7]);
        // The sign column decides which of the two amount fields must hold the value.
        const char* side = python[6] == QLatin1String("+") ? "credit_minor" : "debit_minor";
        EXPECT_EQ(item.find(QString::fromLatin1(side))->toInteger(), amount);
    }
}

TEST(BankTxtReader, ReferenceComesFromTheColumnOfItsSide)
{
    test::BankSampleStatement sample = test::bankSampleStatement(0);
    test::BankSampleItem credit;
    credit.partnerName = QStringLiteral("Kupac");
    credit.reference = QStringLiteral("ODOBRENJE-1");
    credit.valueDate = QStringLiteral("2024-03-04");
    credit.creditMinor = 5000;
    // Copies the credit and then clears its amount, so the two items differ in side, amount and
    // reference only.
    test::BankSampleItem debit = credit;
    debit.reference = QStringLiteral("ZADUZENJE-2");
    debit.creditMinor = 0;
    debit.debitMinor = 1200;
    sample.items = {credit, debit};
    const BankList items = BankTxtReader::read(test::bankSampleTxt(sample)).items();
    EXPECT_EQ(items[0].map().find(QStringLiteral("reference"))->text(), QStringLiteral("ODOBRENJE-1"));
    EXPECT_EQ(items[0].map().find(QStringLiteral("credit_minor"))->toInteger(), 5000);
    EXPECT_EQ(items[1].map().find(QStringLiteral("reference"))->text(), QStringLiteral("ZADUZENJE-2"));
    EXPECT_EQ(items[1].map().find(QStringLiteral("debit_minor"))->toInteger(), 1200);
    // Neither item was given a partner account; the blank column must come out as an empty string,
    // not be refused as a malformed account.
    EXPECT_EQ(items[1].map().find(QStringLiteral("partner_account"))->text(), QString());
}

TEST(BankTxtReader, HeaderTakesTheLastDateAndTheNumberAsWritten)
{
    const test::BankSampleStatement sample = test::bankSampleStatement(2);
    const BankStatement statement = BankTxtReader::read(test::bankSampleTxt(sample));
    EXPECT_EQ(statement.date(), QStringLiteral("2024-03-05"));
    // The number is text, so its leading zeros survive.
    EXPECT_EQ(statement.number(), QStringLiteral("00015"));
    EXPECT_EQ(statement.document().find(QStringLiteral("pib_source"))->text(), QStringLiteral("NBS_REQUIRED"));
}

TEST(BankTxtReader, NegativeOpeningAndNoItems)
{
    test::BankSampleStatement sample = test::bankSampleStatement(0);
    // Minor units: -25050 is -250.50. With no items the closing balance has to equal the opening
    // one.
    sample.openingMinor = -25050;
    const BankStatement statement = BankTxtReader::read(test::bankSampleTxt(sample));
    EXPECT_EQ(statement.document().find(QStringLiteral("opening_minor"))->toInteger(), -25050);
    EXPECT_EQ(statement.document().find(QStringLiteral("closing_minor"))->toInteger(), -25050);
    EXPECT_TRUE(statement.items().empty());

    QStringList lines = sampleLines(sample);
    // The T line now claims a turnover of 1.00 while there are no items to make it up.
    lines.last().replace(QStringLiteral("+0.00 +0.00 +0.00"), QStringLiteral("+0.00 +0.00 +1.00"));
    EXPECT_EQ(readError(joined(lines)), QStringLiteral("Zbir stavki nije jednak prometu izvoda."));
}

// Every way a file breaks, made from the sample by one change, with its message.
TEST(BankTxtReader, BrokenFilesFailWithTheirMessage)
{
    const test::BankSampleStatement sample = test::bankSampleStatement(3);
    const QStringList good = sampleLines(sample);
    // A second account, put into the T line and into an M line to show that each is held against
    // the header's.
    const QString otherAccount = test::bankSampleAccount(325, 777);
    using Edit = std::function<void(QStringList&)>;
    // The reader reports the first rule broken, so each edit must leave all earlier checks
    // satisfied. Several cuts sit just under a limit: 33 characters for a header that needs 34, 24
    // for a T line that needs 25, 440 for an item that needs 441. The amounts "+0,00" and "0.00"
    // do not match the control pattern, so they are simply not counted and the total is no longer
    // five. The last edit shifts one control amount by 0.01, enough to break the balance.
    const QList<std::pair<Edit, QString>> cases = {
        {[](QStringList& l) { l.clear(); }, QStringLiteral("TXT format izvoda nije podržan.")},
        {[](QStringList& l) { l[0].replace(1, 3, QStringLiteral("160")); }, QStringLiteral("TXT format izvoda nije podržan.")},
        {[](QStringList& l) { l.move(0, 1); }, QStringLiteral("TXT format izvoda nije podržan.")},
        {[](QStringList& l) { l[0] = l[0].left(33); }, QStringLiteral("Nepotpuno OTP TXT zaglavlje.")},
        {[](QStringList& l) { l[0].replace(5, 1, u'x'); }, QStringLiteral("Neispravan broj računa.")},
        {[](QStringList& l) { l[0].replace(19, 15, QString(15, u' ')); l[0].truncate(39); },
         QStringLiteral("Nedostaje broj ili datum OTP TXT izvoda.")},
        {[](QStringList& l) { l[0].replace(30, 18, QString(18, u' ')); }, QStringLiteral("Nedostaje broj ili datum OTP TXT izvoda.")},
        {[](QStringList& l) { l[0].replace(40, 8, QStringLiteral("31/02/24")); }, QStringLiteral("Neispravan datum izvoda.")},
        {[](QStringList& l) { l.removeLast(); }, QStringLiteral("OTP TXT nema jednoznačan završni zapis istog računa.")},
        {[](QStringList& l) { l.append(l.last()); }, QStringLiteral("OTP TXT nema jednoznačan završni zapis istog računa.")},
        {[&](QStringList& l) { l.last().replace(1, 18, otherAccount); },
         QStringLiteral("OTP TXT nema jednoznačan završni zapis istog računa.")},
        {[](QStringList& l) { l.last() = l.last().left(24); }, QStringLiteral("OTP TXT nema jednoznačan završni zapis istog računa.")},
        {[](QStringList& l) { l.last().replace(QStringLiteral("+0.00"), QStringLiteral("+0,00")); },
         QStringLiteral("OTP TXT nema svih pet kontrolnih iznosa.")},
        {[](QStringList& l) { l.last().replace(QStringLiteral("+0.00"), QStringLiteral("0.00")); },
         QStringLiteral("OTP TXT nema svih pet kontrolnih iznosa.")},
        {[](QStringList& l) { l.last().append(QStringLiteral(" +1.00")); }, QStringLiteral("OTP TXT nema svih pet kontrolnih iznosa.")},
        {[](QStringList& l) { l[1] = l[1].left(440); }, QStringLiteral("Nepotpuna stavka OTP TXT izvoda.")},
        {[&](QStringList& l) { l[1].replace(1, 18, otherAccount); }, QStringLiteral("Nepotpuna stavka OTP TXT izvoda.")},
        {[](QStringList& l) { l[1].replace(63, 1, u' '); }, QStringLiteral("Nepotpuna stavka OTP TXT izvoda.")},
        {[](QStringList& l) { l[1].replace(218, 18, QStringLiteral("1234567890        ")); },
         QStringLiteral("Neispravan broj računa.")},
        {[](QStringList& l) { l[1].replace(64, 16, QStringLiteral("      12.345,678")); },
         QStringLiteral("Neispravan iznos: 12.345,678")},
        {[](QStringList& l) { l[1].replace(26, 8, QStringLiteral("32/03/24")); }, QStringLiteral("Neispravan datum izvoda.")},
        {[](QStringList& l) { l[1].replace(64, 16, QStringLiteral("            9.99")); },
         QStringLiteral("Zbir stavki nije jednak prometu izvoda.")},
        {[](QStringList& l) { l.last().replace(QStringLiteral("+123456.78"), QStringLiteral("+123456.79")); },
         QStringLiteral("Početno stanje i promet nisu jednaki završnom stanju.")},
    };
    for (qsizetype i = 0; i < cases.size(); ++i) {
        // A fresh copy for each case, so that edits do not add up.
        QStringList lines = good;
        cases[i].first(lines);
        EXPECT_EQ(readError(joined(lines)), cases[i].second) << "case " << i;
    }
    // Text with no characters at all; the first case above still holds one line feed. Both leave
    // no lines to read.
    EXPECT_EQ(readError(QString()), QStringLiteral("TXT format izvoda nije podržan."));
}

TEST(BankTxtReader, LettersCountAsOnePositionInEveryEncoding)
{
    test::BankSampleStatement sample = test::bankSampleStatement(1);
    // These 16 characters take 31 bytes in UTF-8 and 16 in Windows-1250. Columns cut by bytes
    // would shift everything after the name by 15 in UTF-8, so the account in the next column is
    // checked too.
    sample.items[0].partnerName = QStringLiteral("ŠŠŽŽČČĆĆĐĐ šđčćž");
    const QString text = test::bankSampleTxt(sample);
    for (BankSampleEncoding encoding : {BankSampleEncoding::Utf8, BankSampleEncoding::Windows1250}) {
        const BankStatement statement = BankTxtReader::read(decodeBankText(test::bankSampleEncode(text, encoding)));
        EXPECT_EQ(statement.items()[0].map().find(QStringLiteral("partner_name"))->text(), sample.items[0].partnerName);
        EXPECT_EQ(statement.items()[0].map().find(QStringLiteral("partner_account"))->text(),
                  test::bankSampleHyphenated(sample.items[0].partnerAccount));
    }
}

} // namespace
} // namespace zuv
