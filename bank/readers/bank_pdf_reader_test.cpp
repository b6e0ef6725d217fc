/*
 * Checks the PDF statement readers against generated statements and against pages placed word by
 * word. A generated statement is written as PDF bytes, loaded back into positioned words and read,
 * and the result must equal the document its sample carries. Samples with a defect built in must
 * fail with one exact message, which tells which check refused them. Pages placed by hand skip the
 * PDF step and pin down limits in points, such as where rows begin or how wide a gap may be. The
 * tests share nothing but the screenshots folder under the build directory, so their order does
 * not matter.
 */
#include "bank/readers/bank_pdf_formats.h"
#include "bank/readers/bank_pdf_loader.h"
#include "bank/readers/bank_pdf_reader.h"
#include "testing/bank/bank_pdf_layouts.h"
#include "testing/bank/bank_text_samples.h"
#include "testing/bank/bank_tools.h"
#include "testing/zuv_test_support.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <functional>

namespace zuv {
namespace {

using test::BankRaiffeisenBreak;

// Goes through real PDF bytes instead of handing the sample's pages to the reader, so word
// positions and text have to survive both the writer and the loader. A failure in a test that uses
// this can therefore come from any of the three steps.
QList<BankPdfPage> loaded(const test::BankSamplePdfStatement& sample)
{
    return loadBankPdfBytes(test::bankSamplePdf(sample.pages), QStringLiteral("izvod.pdf"));
}

// Takes a corner and a size, while BankPdfWord stores the four edges: word(text, 10, 20) spans 10
// to 40 across and 20 to 28 down. With the default height of 8, a top of `y - 4` puts the centre
// of the word at `y`, which the tests on page bands below rely on.
BankPdfWord word(const QString& text, double left, double top, double width = 30, double height = 8)
{
    return BankPdfWord{left, top, left + width, top + height, text};
}

// The rule behind most "nije jednoznačno očitan" messages: repeats of one value are harmless,
// because statements print the same account or date more than once, but a missing value and two
// different values are refused alike.
TEST(BankPdfReaderShared, OneNeedsExactlyOneDistinctValue)
{
    EXPECT_EQ(BankPdfReader::one({QStringLiteral("a"), QStringLiteral("a")}, QStringLiteral("x")), QStringLiteral("a"));
    // The label is put into the message as it stands, so callers pass it in the form the sentence
    // needs.
    EXPECT_EQ(test::bankFormatError([] { BankPdfReader::one({}, QStringLiteral("datum")); }),
              QStringLiteral("PDF: datum nije jednoznačno očitan."));
    EXPECT_EQ(test::bankFormatError([] { BankPdfReader::one({QStringLiteral("a"), QStringLiteral("b")}, QStringLiteral("račun")); }),
              QStringLiteral("PDF: račun nije jednoznačno očitan."));
}

TEST(BankPdfReaderShared, AmountShape)
{
    // Both separator styles are accepted, comma or point before the decimals, as long as exactly
    // two decimals follow. The sign is optional and may only be a minus in front.
    for (const QString& text : {QStringLiteral("1,00"), QStringLiteral("1.234,56"), QStringLiteral("-12.345.678,90"),
                                QStringLiteral("1,234.56"), QStringLiteral("0.00")})
        EXPECT_TRUE(BankPdfReader::amountShape().match(text).hasMatch()) << text.toStdString();
    // Near misses that must stay text: "1.234" and "1,000" have three digits after their last
    // separator, "1,5" has one, and "1,00 " shows that the whole word has to match. The form with
    // a leading "=" is refused here too, so a layout that prints it has to deal with the sign
    // itself.
    for (const QString& text : {QStringLiteral("1.234"), QStringLiteral("1,5"), QStringLiteral("=1,00"), QStringLiteral("1,00 "),
                                QStringLiteral("--1,00"), QStringLiteral("1,000")})
        EXPECT_FALSE(BankPdfReader::amountShape().match(text).hasMatch()) << text.toStdString();
}

TEST(BankPdfReaderShared, MoneyAndRowMoneyReadTheRegionsAmount)
{
    // A page of 100 by 100 makes the region fractions equal to hundredths of a point position: the
    // left half holds "1.234,56" twice and the label "Iznos", the right half only "7,00". The
    // lower right quarter is empty.
    const BankPdfPage page(100, 100, {word(QStringLiteral("1.234,56"), 10, 10), word(QStringLiteral("Iznos"), 10, 30),
                                      word(QStringLiteral("1.234,56"), 10, 20), word(QStringLiteral("7,00"), 60, 10)});
    // The label is skipped since it has no amount shape, and the two equal amounts count as one
    // value, 123456 in minor units.
    EXPECT_EQ(BankPdfReader::money(page, QStringLiteral("iznos"), 0, 0, 0.5, 1), 123456);
    EXPECT_EQ(test::bankFormatError([&] { BankPdfReader::money(page, QStringLiteral("iznos"), 0, 0.5, 1, 1); }),
              QStringLiteral("PDF: iznos nije jednoznačno očitan."));
    // The same empty region as above now gives 0. The flag concerns only a region without an
    // amount.
    EXPECT_EQ(BankPdfReader::rowMoney(page, QStringLiteral("iznos"), true, 0, 0.5, 1, 1), 0);
    EXPECT_EQ(test::bankFormatError([&] { BankPdfReader::rowMoney(page, QStringLiteral("iznos"), false, 0, 0.5, 1, 1); }),
              QStringLiteral("PDF: iznos nije jednoznačno očitan."));
    // The top fifth of the page holds both 1.234,56 and 7,00. emptyIsZero does not soften this:
    // two different amounts still fail, so the flag can't hide a region drawn too wide.
    EXPECT_EQ(test::bankFormatError([&] { BankPdfReader::rowMoney(page, QStringLiteral("odobrenje stavke"), true, 0, 0, 1, 0.2); }),
              QStringLiteral("PDF: odobrenje stavke nije jednoznačno očitan."));
}

// Every synthetic statement reads to exactly its document, through the PDF writer and the engine.
TEST(BankPdfRaiffeisen, ReadsTheSampleToItsDocument)
{
    // 0 covers a statement with balances but no items, 1 and 5 the plain cases, and 45 a long item
    // list. The second argument of the sample statement is the bank code that its accounts start
    // with.
    for (int count : {0, 1, 5, 45}) {
        const test::BankSamplePdfStatement sample = test::bankSampleRaiffeisen(test::bankSampleStatement(count, 265));
        const BankStatement statement = BankPdfReader::read(loaded(sample));
        // The whole serialised document is compared, not chosen fields, so a field that the reader
        // adds, drops or renames also has to change in the sample's expected document.
        EXPECT_EQ(QString::fromUtf8(bankJson(statement.document())), QString::fromUtf8(bankJson(sample.expected)))
            << count;
    }
}

// Keeps the synthetic PDF honest: a file that only this program's own engine could open would
// prove little. An outside tool checks its structure, and a rendered first page is kept for a look
// by eye.
TEST(BankPdfRaiffeisen, SamplesPassQpdfAndFirstPagesAreSaved)
{
    QTemporaryDir dir;
    const test::BankSamplePdfStatement sample = test::bankSampleRaiffeisen(test::bankSampleStatement(30, 265));
    const QByteArray pdf = test::bankSamplePdf(sample.pages);
    const QString path = dir.filePath(QStringLiteral("raiffeisen.pdf"));
    QFile file(path);
    // ASSERT stops the test here, because without the file the qpdf run below would report a
    // missing input and not a broken PDF.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(pdf);
    // Closing flushes the buffered bytes to disk. Without it the separate qpdf process could see a
    // truncated file and report damage that the writer did not cause.
    file.close();
    // qpdf gives 0 only when it finds neither errors nor warnings, so a PDF that it could merely
    // repair fails as well. Its output is printed with the failure.
    const test::BankToolRun check = test::runBankTool(QStringLiteral("qpdf"), {QStringLiteral("--check"), path});
    EXPECT_EQ(check.exitCode, 0) << check.out.constData();
    const std::unique_ptr<ZuvPdfEngine> engine = ZuvPdfEngine::open(pdf, path);
    const QString shots = test::buildDir() + QStringLiteral("/screenshots");
    // QImage::save does not create folders, so a fresh build directory needs this step before the
    // image is written.
    QDir().mkpath(shots);
    // 1190 by 1684 pixels is twice the A4 size of 595 by 842 points. Only the success of rendering
    // and saving is asserted; what the picture shows is not compared with anything.
    EXPECT_TRUE(engine->render(0, 1190, 1684, Qt::white).save(shots + QStringLiteral("/bank_pdf_raiffeisen.png")));
}

// Each sample carries one defect, and the exact text of the error is compared. A check that "some
// error" occurs would also pass if an earlier, unrelated check refused the statement.
TEST(BankPdfRaiffeisen, BrokenStatementsFailWithTheirMessage)
{
    // When a check is added to the reader, its place among the others matters: if it fires earlier
    // on one of these samples, the message changes and the case fails here. The last two messages
    // have no "PDF:" prefix; the one about turnover appears again in the tables of the other
    // layouts below.
    const QList<std::pair<BankRaiffeisenBreak, QString>> cases = {
        {BankRaiffeisenBreak::TwoAccounts, QStringLiteral("PDF: račun nije jednoznačno očitan.")},
        {BankRaiffeisenBreak::NoNumber, QStringLiteral("PDF: broj izvoda nije jednoznačno očitan.")},
        {BankRaiffeisenBreak::NoDate, QStringLiteral("PDF: datum nije jednoznačno očitan.")},
        {BankRaiffeisenBreak::TwoOpenings, QStringLiteral("PDF: prethodno stanje nije jednoznačno očitan.")},
        {BankRaiffeisenBreak::TwoClosings, QStringLiteral("PDF: novo stanje nije jednoznačno očitan.")},
        {BankRaiffeisenBreak::TwoDebitTurnovers, QStringLiteral("PDF: dugovni promet nije jednoznačno očitan.")},
        {BankRaiffeisenBreak::TwoCreditTurnovers, QStringLiteral("PDF: potražni promet nije jednoznačno očitan.")},
        {BankRaiffeisenBreak::SkippedRow, QStringLiteral("PDF: Raiffeisen redosled stavki nije usaglašen.")},
        {BankRaiffeisenBreak::TwoPartnerAccounts, QStringLiteral("PDF: Raiffeisen račun partnera nije jednoznačan.")},
        {BankRaiffeisenBreak::TwoItemDebits, QStringLiteral("PDF: zaduženje stavke nije jednoznačno očitan.")},
        {BankRaiffeisenBreak::TwoItemCredits, QStringLiteral("PDF: odobrenje stavke nije jednoznačno očitan.")},
        {BankRaiffeisenBreak::NoClosing, QStringLiteral("PDF: nedostaju stanja/promet Raiffeisen izvoda.")},
        {BankRaiffeisenBreak::WrongTurnover, QStringLiteral("Zbir stavki nije jednak prometu izvoda.")},
        {BankRaiffeisenBreak::ForeignCurrency,
         QStringLiteral("Devizni izvod zahteva poseban obračun kursa; podržani su dinarski izvodi.")},
    };
    // One statement serves all the cases, so the samples differ only in the defect that is built
    // in.
    const test::BankSampleStatement statement = test::bankSampleStatement(6, 265);
    for (const auto& [broken, message] : cases) {
        // Loading happens outside the lambda, so an error of the writer or the loader can't be
        // mistaken for the one expected from the reader.
        const QList<BankPdfPage> pages = loaded(test::bankSampleRaiffeisen(statement, broken));
        EXPECT_EQ(test::bankFormatError([&] { BankPdfReader::read(pages); }), message) << int(broken);
    }
}

// The layout's edge cases on pages made word by word (A4, 842 points high).
class RaiffeisenPage
{
public:
    // Gives each page the header that the reader needs before it looks at rows: both markers, the
    // account, the date and the statement number. The header is repeated on every page of a test
    // with several pages, which is no conflict, since the values are equal.
    RaiffeisenPage()
    {
        // The marker is placed as two words on one line, 30 points apart, so recognising "CUSTOMER
        // STATEMENT" depends on the words of a line being joined.
        at(QStringLiteral("CUSTOMER"), 30, 40);
        at(QStringLiteral("STATEMENT"), 90, 40);
        at(QStringLiteral("Raiffeisen"), 30, 20);
        at(test::bankSampleAccount(265, 123456), 120, 90, 100);
        at(QStringLiteral("05.03.2024"), 400, 60, 50);
        at(QStringLiteral("15"), 160, 187, 10);
    }
    // Words are kept in the order in which they are added, which need not be the order on the
    // page.
    void at(const QString& text, double left, double top, double width = 30)
    {
        m_words.append(word(text, left, top, width));
    }
    // A row at `top`: its number, partner, description lines, and amounts.
    void row(int number, double top, const QString& description, const QString& debit, const QString& credit)
    {
        // The columns are fixed by their left edges: number at 20, partner at 160, description at
        // 270, debit at 440 and credit at 510. Moving one of them can put the word into a
        // neighbouring column of the reader.
        at(QString::number(number), 20, top, 5);
        at(QStringLiteral("Partner"), 160, top);
        const QStringList lines = description.split(u'\n');
        // Each line of the description becomes a single word, 10 points below the one before: for
        // top 320 the lines stand at 320, 330 and so on.
        for (qsizetype i = 0; i < lines.size(); ++i)
            at(lines[i], 270, top + 10 * i, 60);
        // An empty amount places no word at all, not "0,00", so rows with one empty cell also test
        // how the reader treats a blank column.
        if (!debit.isEmpty())
            at(debit, 440, top, 40);
        if (!credit.isEmpty())
            at(credit, 510, top, 40);
    }
    // Builds a new page from the words gathered so far, so the same object can give its page to
    // more than one reading.
    BankPdfPage page() const { return BankPdfPage(595, 842, m_words); }

private:
    QList<BankPdfWord> m_words;
};

// The opening balance stands above the rows of the first page; turnover and closing at `top`.
void opening(RaiffeisenPage& page, const QString& amount)
{
    // 230 points is about 27 % of the height of 842, well above the 36 % line (303 points) where
    // the rows of a first page begin.
    page.at(QStringLiteral("Opening"), 300, 230);
    page.at(amount, 450, 230, 60);
}

// The closing line stands 40 points below the turnover line, and an empty `debit` leaves that cell
// blank. The credit is always placed, so callers pass "0,00" for none. The figures have to agree
// with the opening and the rows, or the reader fails on the sums before the asserted detail is
// reached.
void balances(RaiffeisenPage& page, double top, const QString& closing, const QString& debit, const QString& credit)
{
    page.at(QStringLiteral("Promet:"), 300, top);
    if (!debit.isEmpty())
        page.at(debit, 440, top, 40);
    page.at(credit, 510, top, 40);
    page.at(QStringLiteral("Closing"), 300, top + 40);
    page.at(closing, 450, top + 40, 60);
}

// Reads one page that holds several borderline cases at once. All amounts are credits and add up
// (10,00 + 1,00 + 2,00 + 3,00 = 16,00), so the statement passes validation and the single fields
// can be looked at.
TEST(BankPdfRaiffeisen, EdgeCasesOfTheLayout)
{
    // A payment code line of three digits; two or four digits stay in the description; a debit
    // turnover that is empty reads as 0.
    RaiffeisenPage page;
    // 320 points is just under the 303 points where rows start to count, so this is the first row
    // number that the reader accepts.
    page.row(1, 320, QStringLiteral("221\nUplata"), QString(), QStringLiteral("1,00"));
    page.row(2, 360, QStringLiteral("2210\nZakup"), QString(), QStringLiteral("2,00"));
    page.row(3, 400, QStringLiteral("22"), QString(), QStringLiteral("3,00"));
    // Row numbers above 36 % of the first page's height do not count.
    page.at(QStringLiteral("9"), 20, 250, 5);
    // The "9" above stands at 250 points, about 30 % of the height. Were it taken as a row, the
    // numbering would start with 9 and the reading would fail on the order of rows.
    opening(page, QStringLiteral("10,00"));
    balances(page, 600, QStringLiteral("16,00"), QString(), QStringLiteral("6,00"));
    const BankStatement statement = BankPdfReader::read({page.page()});
    const BankList& items = statement.items();
    ASSERT_EQ(items.size(), 3u);
    // Shortens access to the text of one field of one item; the size assertion above makes the
    // three indexes valid.
    const auto text = [&](int i, const char* key) { return items[size_t(i)].map().find(QString::fromLatin1(key))->text(); };
    EXPECT_EQ(text(0, "payment_code"), QStringLiteral("221"));
    EXPECT_EQ(text(0, "description"), QStringLiteral("Uplata"));
    EXPECT_EQ(text(1, "payment_code"), QString());
    // The four-digit line is not taken as a code, so both lines stay and are joined with a space.
    // In the first row the three-digit line was removed from the description instead of being
    // repeated there.
    EXPECT_EQ(text(1, "description"), QStringLiteral("2210 Zakup"));
    EXPECT_EQ(text(2, "description"), QStringLiteral("22"));
    // The row itself prints no date, so the value date comes from the header: 05.03.2024 becomes
    // 2024-03-05.
    EXPECT_EQ(text(2, "value_date"), QStringLiteral("2024-03-05"));
    // The blank debit cell beside "Promet:" reads as 0, and the opening 10,00 reads as 1000,
    // because document amounts are whole minor units.
    EXPECT_EQ(statement.document().find(QStringLiteral("debit_minor"))->toInteger(), 0);
    EXPECT_EQ(statement.document().find(QStringLiteral("opening_minor"))->toInteger(), 1000);
}

// A statement may carry balance labels on several pages. The first "Opening" that has an amount
// and the last "Closing" count; the ones between are ignored instead of being reported as
// conflicting.
TEST(BankPdfRaiffeisen, FirstOpeningAndLastClosingWinAndBareLabelsArePassedOver)
{
    // The figures are chosen so that only the right pair adds up: 5,00 with no turnover closes at
    // 5,00. Taking the 9,00 of the second page or the 1,00 of the first would break the sum.
    RaiffeisenPage first;
    first.at(QStringLiteral("Opening"), 300, 260);  // without an amount: passed over
    first.at(QStringLiteral("Opening"), 300, 280);
    first.at(QStringLiteral("5,00"), 450, 280, 60);
    first.at(QStringLiteral("Closing"), 300, 700);
    first.at(QStringLiteral("1,00"), 450, 700, 60);
    RaiffeisenPage second;
    second.at(QStringLiteral("Opening"), 300, 100);
    second.at(QStringLiteral("9,00"), 450, 100, 60);
    // The turnover line stands only on the second page and has no debit amount, so the reader has
    // to search all pages for it and read the blank cell as 0.
    second.at(QStringLiteral("Promet:"), 300, 200);
    second.at(QStringLiteral("0,00"), 510, 200, 40);
    second.at(QStringLiteral("Closing"), 300, 300);
    second.at(QStringLiteral("5,00"), 450, 300, 60);
    const BankStatement statement = BankPdfReader::read({first.page(), second.page()});
    EXPECT_EQ(statement.document().find(QStringLiteral("opening_minor"))->toInteger(), 500);
    EXPECT_EQ(statement.document().find(QStringLiteral("closing_minor"))->toInteger(), 500);

    // Here the opening and turnover labels have no amounts on any page. Passing over bare labels
    // must not end in a silent zero balance: the reader reports the missing figures.
    RaiffeisenPage bare;
    bare.at(QStringLiteral("Opening"), 300, 260);
    bare.at(QStringLiteral("Promet:"), 300, 600);
    bare.at(QStringLiteral("Closing"), 300, 700);
    bare.at(QStringLiteral("1,00"), 450, 700, 60);
    EXPECT_EQ(test::bankFormatError([&] { BankPdfReader::read({bare.page()}); }),
              QStringLiteral("PDF: nedostaju stanja/promet Raiffeisen izvoda."));
}

// Row numbering continues over page breaks: 1, 2 and 3 stand on three pages, with the opening on
// the first and the closing on the last. The debits add up to 6,00, and 10,00 - 6,00 = 4,00.
TEST(BankPdfRaiffeisen, RowsRunAcrossPagesAndTheLastRowReachesNinetyPercent)
{
    RaiffeisenPage first;
    opening(first, QStringLiteral("10,00"));
    first.row(1, 320, QStringLiteral("Prva"), QStringLiteral("1,00"), QString());
    // Below 90 % of the page: not a row.
    first.at(QStringLiteral("7"), 20, 760, 5);
    // Row 2 stands at 40 points, far above 36 % of the height. That limit holds for the first page
    // only; applied here, it would lose the row.
    RaiffeisenPage second;
    second.row(2, 40, QStringLiteral("Druga"), QStringLiteral("2,00"), QString());
    // Without "Promet:" or "Novo" below, the last row of the page takes everything down to 90 %.
    second.at(QStringLiteral("nastavak"), 270, 700, 60);
    RaiffeisenPage last;
    last.row(3, 40, QStringLiteral("Treća"), QStringLiteral("3,00"), QString());
    balances(last, 300, QStringLiteral("4,00"), QStringLiteral("6,00"), QStringLiteral("0,00"));
    const BankStatement statement = BankPdfReader::read({first.page(), second.page(), last.page()});
    const BankList& items = statement.items();
    ASSERT_EQ(items.size(), 3u);
    // "nastavak" stands 660 points below its row, at about 83 % of the height, and still belongs
    // to it.
    EXPECT_EQ(items[1].map().find(QStringLiteral("description"))->text(), QStringLiteral("Druga nastavak"));
    // Page numbers in source_fields count from 1, so the third page of the list gives 3.
    EXPECT_EQ(items[2].map().find(QStringLiteral("source_fields"))->map().find(QStringLiteral("pdf_page"))->toInteger(), 3);

    // A second page that starts again with 1, where 2 is due, is refused. These two pages have no
    // turnover or closing either, so the message also shows that the order of rows is checked
    // before the missing totals.
    RaiffeisenPage restart;
    restart.row(1, 40, QStringLiteral("Opet"), QStringLiteral("2,00"), QString());
    EXPECT_EQ(test::bankFormatError([&] { BankPdfReader::read({first.page(), restart.page()}); }),
              QStringLiteral("PDF: Raiffeisen redosled stavki nije usaglašen."));
}

// The pages here hold marker texts and little else, so a chosen layout soon fails on its missing
// account. The name in that message tells which reader was picked, without a full sample for each
// layout.
TEST(BankPdfDispatch, RoutesByMarkersAndRefusesWhatItCannotRead)
{
    EXPECT_EQ(test::bankFormatError([] { BankPdfReader::read({}); }),
              QStringLiteral("PDF nema čitljiv tekst. Potreban je OCR ili prateći TXT/XML."));
    // Pages without a single word, such as scans, get the same answer as an empty list.
    EXPECT_EQ(test::bankFormatError([] { BankPdfReader::read({BankPdfPage(595, 842, {}), BankPdfPage(595, 842, {})}); }),
              QStringLiteral("PDF nema čitljiv tekst. Potreban je OCR ili prateći TXT/XML."));
    // Puts each text on its own line, 20 points apart, as one wide word. Markers are therefore
    // found by content, whatever line they stand on.
    const auto single = [](const QStringList& texts) {
        QList<BankPdfWord> words;
        double top = 20;
        for (const QString& text : texts) {
            words.append(word(text, 30, top, 200));
            top += 20;
        }
        return QList<BankPdfPage>{BankPdfPage(595, 842, words)};
    };
    const QString unknown = QStringLiteral("PDF format banke još nije pouzdano prepoznat. Dodajte istoimeni TXT/XML.");
    const QString foreign = QStringLiteral("Devizni izvod zahteva poseban obračun kursa; podržani su dinarski izvodi.");
    // The currency mark is matched as a whole and in capitals: "USD" is refused as foreign, while
    // "EURO usd" goes on to the layout and fails only on the account. The last case shows that one
    // marker without the bank's name is not enough to choose a layout.
    const QList<std::pair<QStringList, QString>> cases = {
        {{QStringLiteral("Neka banka")}, unknown},
        {{QStringLiteral("CUSTOMER STATEMENT"), QStringLiteral("Raiffeisen"), QStringLiteral("USD")}, foreign},
        {{QStringLiteral("CUSTOMER STATEMENT"), QStringLiteral("Raiffeisen"), QStringLiteral("EURO usd")},
         QStringLiteral("PDF: račun nije jednoznačno očitan.")},
        // An earlier row of the table takes the page, even when a later one would match too.
        {{QStringLiteral("STANJE I PROMENE SREDSTAVA NA DAN"), QStringLiteral("UniCredit"), QStringLiteral("CUSTOMER STATEMENT"),
          QStringLiteral("Raiffeisen")},
         QStringLiteral("PDF: račun UniCredit nije jednoznačno očitan.")},
        {{QStringLiteral("IZVOD TEKUĆEG RAČUNA"), QStringLiteral("IB PDV:"), QStringLiteral("340-")},
         QStringLiteral("PDF: račun Halcom Erste nije jednoznačno očitan.")},
        // Without "UKUPNO ZA IZVOD" on any page the Asseco row passes the page on.
        {{QStringLiteral("AikBank"), QStringLiteral("IZVOD BROJ"), QStringLiteral("Izvod banke za komitenta")},
         QStringLiteral("PDF: račun OTP nije jednoznačno očitan.")},
        {{QStringLiteral("CUSTOMER STATEMENT")}, unknown},
    };
    // The lambda captures `texts`, a structured binding, which the language allows from C++20 on;
    // an older standard would need a copy in a plain variable.
    for (const auto& [texts, message] : cases)
        EXPECT_EQ(test::bankFormatError([&] { BankPdfReader::read(single(texts)); }), message) << texts.join(u'|').toStdString();
}

} // namespace
} // namespace zuv

namespace zuv {
namespace {

using test::BankInformationBank;
using test::BankInformationBreak;

// One reader serves several banks that print the same kind of statement, so the test runs each
// bank's variant with 0, 3 and 40 items, 15 documents in all.
TEST(BankPdfInformation, ReadsEachBanksSampleToItsDocument)
{
    for (BankInformationBank bank : {BankInformationBank::ProCredit, BankInformationBank::ProCreditStanje,
                                     BankInformationBank::Eurobank, BankInformationBank::Nlb, BankInformationBank::Adriatic}) {
        // The bank code has to fit the sample's variant, because the accounts are built from it.
        // Both ProCredit variants fall through to 220, and a new bank added to the loop without
        // its own line here would silently get 220 too.
        const int bankCode = bank == BankInformationBank::Adriatic ? 145
            : bank == BankInformationBank::Eurobank                ? 150
            : bank == BankInformationBank::Nlb                     ? 310
                                                                   : 220;
        for (int count : {0, 3, 40}) {
            const test::BankSamplePdfStatement sample =
                test::bankSampleInformation(test::bankSampleStatement(count, bankCode), bank);
            const BankStatement statement = BankPdfReader::read(loaded(sample));
            EXPECT_EQ(QString::fromUtf8(bankJson(statement.document())), QString::fromUtf8(bankJson(sample.expected)))
                << int(bank) << " " << count;
        }
    }
    QTemporaryDir dir;
    // A single variant is enough for the structural check and the picture, as the writer is the
    // same for all of them.
    const QByteArray pdf = test::bankSamplePdf(
        test::bankSampleInformation(test::bankSampleStatement(20, 220), BankInformationBank::ProCredit).pages);
    const QString path = dir.filePath(QStringLiteral("procredit.pdf"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(pdf);
    file.close();
    EXPECT_EQ(test::runBankTool(QStringLiteral("qpdf"), {QStringLiteral("--check"), path}).exitCode, 0);
    const QString shots = test::buildDir() + QStringLiteral("/screenshots");
    QDir().mkpath(shots);
    // The engine returned by open is a temporary. It lives to the end of the full expression, so
    // it outlasts both the rendering and the saving.
    EXPECT_TRUE(ZuvPdfEngine::open(pdf, path)->render(0, 1190, 1684, Qt::white)
                    .save(shots + QStringLiteral("/bank_pdf_information.png")));
}

TEST(BankPdfInformation, BrokenStatementsFailWithTheirMessage)
{
    // Besides the sums, this layout prints how many items there are. A missing control count and a
    // count that disagrees with the rows are separate errors with separate messages.
    const QList<std::pair<BankInformationBreak, QString>> cases = {
        {BankInformationBreak::TwoTotalsLines, QStringLiteral("PDF: zbirna stanja informacionog izvoda nisu jednoznačna.")},
        {BankInformationBreak::TwoAccounts, QStringLiteral("PDF: račun informacionog izvoda nije jednoznačno očitan.")},
        {BankInformationBreak::NoNumber, QStringLiteral("PDF: nedostaje broj/datum informacionog izvoda.")},
        {BankInformationBreak::NoControlCounts,
         QStringLiteral("PDF: nedostaje kontrolni broj stavki informacionog izvoda.")},
        {BankInformationBreak::SkippedRow, QStringLiteral("PDF: redosled informacionog izvoda nije usaglašen.")},
        {BankInformationBreak::TwoPartnerAccounts,
         QStringLiteral("PDF: račun partnera informacionog izvoda nije jednoznačan.")},
        {BankInformationBreak::TwoPaymentCodes, QStringLiteral("PDF: šifra plaćanja informacionog izvoda nije jednoznačna.")},
        {BankInformationBreak::WrongControlCount,
         QStringLiteral("PDF: ukupan broj stavki informacionog izvoda nije usaglašen.")},
        {BankInformationBreak::WrongTotal, QStringLiteral("Zbir stavki nije jednak prometu izvoda.")},
    };
    // The defects are tried on one bank's variant only, so the bank code is fixed at 310 to fit
    // it.
    const test::BankSampleStatement statement = test::bankSampleStatement(5, 310);
    for (const auto& [broken, message] : cases) {
        const QList<BankPdfPage> pages = loaded(test::bankSampleInformation(statement, BankInformationBank::Nlb, broken));
        EXPECT_EQ(test::bankFormatError([&] { BankPdfReader::read(pages); }), message) << int(broken);
    }
}

// Pages made word by word: a header, totals at 200 points, control counts beside them.
QList<BankPdfWord> informationHeader()
{
    // The smallest header that reads as a complete statement: 1,00 with no turnover stays 1,00,
    // and both control counts are 0. Tests add their own words to this list. The amounts all stand
    // at 200 points so that they form one line of totals.
    return {word(QStringLiteral("INFORMACIJE O PLATNIM TRANSAKCIJAMA"), 30, 20, 300),
            word(QStringLiteral("IZVOD BR. 7 NA DAN 05.03.2024"), 30, 40, 200),
            word(test::bankSampleHyphenated(test::bankSampleAccount(310, 9)), 30, 60, 120),
            word(QStringLiteral("1,00"), 30, 200), word(QStringLiteral("0,00"), 80, 200),
            word(QStringLiteral("0,00"), 130, 200), word(QStringLiteral("1,00"), 180, 200),
            word(QStringLiteral("0"), 320, 200, 5), word(QStringLiteral("0"), 370, 200, 5)};
}

TEST(BankPdfInformation, AWordThatFitsTwoTotalsLinesIsAmbiguous)
{
    // Two line starts 5.8 points apart, then a word within 3 points of both.
    QList<BankPdfWord> words = {word(QStringLiteral("5,00"), 30, 117.1), word(QStringLiteral("6,00"), 80, 122.9),
                                word(QStringLiteral("7,00"), 130, 120)};
    // 120 is 2.9 points from 117.1 and 2.9 from 122.9, so "7,00" would fit either line. The reader
    // refuses to choose, although the totals at 200 points are complete.
    words += informationHeader();
    EXPECT_EQ(test::bankFormatError([&] { BankPdfFormats::information({BankPdfPage(595, 842, words)}); }),
              QStringLiteral("PDF: iznos nije jednoznačno očitan."));
    // The same header without the three extra words reads well, which shows that they caused the
    // failure. No bank is named in it; the account that starts with 310 is all there is to tell
    // the bank by.
    EXPECT_EQ(BankPdfFormats::information({BankPdfPage(595, 842, informationHeader())}).document()
                  .find(QStringLiteral("parser_id"))->text(),
              QStringLiteral("pdf-nlb-information-1"));
}

TEST(BankPdfInformation, ReferenceDropsItsBracketedPrefixAndEmptyRowsCountNowhere)
{
    QList<BankPdfWord> words = informationHeader();
    const double y = 300;
    // Two rows 30 points apart with number, partner, code, description and reference at fixed left
    // edges. Neither has an amount, and the second also lacks a partner, so only number, code and
    // reference are left to read there.
    words += {word(QStringLiteral("1"), 15, y, 5), word(QStringLiteral("Kupac"), 45, y, 60), word(QStringLiteral("221"), 310, y, 15),
              word(QStringLiteral("Opis"), 330, y, 40), word(QStringLiteral("Poziv"), 450, y, 40),
              word(QStringLiteral("[07] 97-123"), 450, y + 10, 40), word(QStringLiteral("2"), 15, y + 30, 5),
              word(QStringLiteral("289"), 310, y + 30, 15), word(QStringLiteral("97-5"), 450, y + 30, 40)};
    // The header announces 0 debits and 0 credits, yet two rows follow. The reading succeeds
    // because a row without amounts counts for neither side, although it still becomes an item.
    const BankStatement statement = BankPdfFormats::information({BankPdfPage(595, 842, words)});
    const BankList& items = statement.items();
    ASSERT_EQ(items.size(), 2u);
    // The cleaned reference loses the "Poziv" line and the "[07]" prefix, while source_fields
    // keeps the printed text with its line break, so the original can still be compared.
    EXPECT_EQ(items[0].map().find(QStringLiteral("reference"))->text(), QStringLiteral("97-123"));
    EXPECT_EQ(items[0].map().find(QStringLiteral("source_fields"))->map().find(QStringLiteral("pdf_reference"))->text(),
              QStringLiteral("Poziv\n[07] 97-123"));
    EXPECT_EQ(items[1].map().find(QStringLiteral("reference"))->text(), QStringLiteral("97-5"));
    EXPECT_EQ(items[1].map().find(QStringLiteral("debit_minor"))->toInteger(), 0);
    EXPECT_EQ(items[1].map().find(QStringLiteral("credit_minor"))->toInteger(), 0);
}

// The two trailing flags of this helper: the first takes the topmost amount where several stand,
// the second turns an empty region into 0. Without them the helper is strict, like the shared
// reader.
TEST(BankPdfFormatsMoney, FirstAndZeroFlags)
{
    // The lower word comes first in the list, so picking by list order and picking by position
    // would give different answers.
    const BankPdfPage page(100, 100, {word(QStringLiteral("=2,00"), 10, 40), word(QStringLiteral("1,00"), 10, 10)});
    EXPECT_EQ(BankPdfFormats::money(page, 0, 0.9, 1, 1, false, true), 0);
    EXPECT_EQ(test::bankFormatError([&] { BankPdfFormats::money(page, 0, 0.9, 1, 1); }),
              QStringLiteral("PDF: iznos nije jednoznačno očitan."));
    EXPECT_EQ(test::bankFormatError([&] { BankPdfFormats::money(page, 0, 0, 1, 1); }),
              QStringLiteral("PDF: iznos nije jednoznačno očitan."));
    // 1,00 at 10 points is chosen over 2,00 at 40, although it is the later word in the list.
    EXPECT_EQ(BankPdfFormats::money(page, 0, 0, 1, 1, true), 100);
    // Starting at 30 % of the height leaves only "=2,00". This helper accepts the leading "=",
    // which the shared amountShape refuses.
    EXPECT_EQ(BankPdfFormats::money(page, 0, 0.3, 1, 1), 200);
}

} // namespace
} // namespace zuv

namespace zuv {
namespace {

using test::BankMt940Break;
using test::BankPostaBreak;

// Covers an empty statement, a short one and one of 30 items, with accounts built from bank code
// 200.
TEST(BankPdfPosta, ReadsTheSampleToItsDocument)
{
    for (int count : {0, 4, 30}) {
        const test::BankSamplePdfStatement sample = test::bankSamplePosta(test::bankSampleStatement(count, 200));
        const BankStatement statement = BankPdfReader::read(loaded(sample));
        EXPECT_EQ(QString::fromUtf8(bankJson(statement.document())), QString::fromUtf8(bankJson(sample.expected))) << count;
    }
}

TEST(BankPdfPosta, BrokenStatementsFailWithTheirMessage)
{
    // BlankCredit and NoOpening end in the same general amount message. These two cases prove that
    // the statement is refused, but not which of the two fields caused it. A blank credit cell is
    // an error in this layout, unlike in the first one, where a blank amount cell of a row is
    // accepted.
    const QList<std::pair<BankPostaBreak, QString>> cases = {
        {BankPostaBreak::TwoAccounts, QStringLiteral("PDF: račun Poštanske nije jednoznačno očitan.")},
        {BankPostaBreak::NoNumber, QStringLiteral("PDF: nedostaje broj/datum Poštanske štedionice.")},
        {BankPostaBreak::SkippedRow, QStringLiteral("PDF: redosled Poštanske stavke nije usaglašen.")},
        {BankPostaBreak::TwoPartnerAccounts, QStringLiteral("PDF: račun partnera Poštanske nije jednoznačan.")},
        {BankPostaBreak::NoPaymentCode, QStringLiteral("PDF: šifra plaćanja nije jednoznačno očitan.")},
        {BankPostaBreak::BlankCredit, QStringLiteral("PDF: iznos nije jednoznačno očitan.")},
        {BankPostaBreak::NoOpening, QStringLiteral("PDF: iznos nije jednoznačno očitan.")},
        {BankPostaBreak::WrongTotal, QStringLiteral("Zbir stavki nije jednak prometu izvoda.")},
    };
    const test::BankSampleStatement statement = test::bankSampleStatement(5, 200);
    for (const auto& [broken, message] : cases) {
        const QList<BankPdfPage> pages = loaded(test::bankSamplePosta(statement, broken));
        EXPECT_EQ(test::bankFormatError([&] { BankPdfReader::read(pages); }), message) << int(broken);
    }
}

// Runs 0, 3 and 40 items; the longest case makes items and totals fall on different pages.
TEST(BankPdfMt940, ReadsTheSampleToItsDocumentAcrossPageBreaks)
{
    for (int count : {0, 3, 40}) {
        const test::BankSamplePdfStatement sample = test::bankSampleMt940(test::bankSampleStatement(count, 170));
        const BankStatement statement = BankPdfReader::read(loaded(sample));
        EXPECT_EQ(QString::fromUtf8(bankJson(statement.document())), QString::fromUtf8(bankJson(sample.expected))) << count;
        if (count == 40) {
            // Guards the purpose of the test: if the sample ever fitted on fewer pages, the
            // comparison would still pass but would no longer cross several page breaks.
            EXPECT_GE(sample.pages.size(), 3);
            const QString shots = test::buildDir() + QStringLiteral("/screenshots");
            QDir().mkpath(shots);
            EXPECT_TRUE(ZuvPdfEngine::open(test::bankSamplePdf(sample.pages), QStringLiteral("mt940.pdf"))
                            ->render(0, 1190, 1684, Qt::white)
                            .save(shots + QStringLiteral("/bank_pdf_mt940.png")));
            const QString shotsPosta = shots + QStringLiteral("/bank_pdf_posta.png");
            // The picture of the previous layout is made here as well, from its own sample of 12
            // items, so both images depend on the 40-item pass of this loop.
            EXPECT_TRUE(ZuvPdfEngine::open(test::bankSamplePdf(test::bankSamplePosta(test::bankSampleStatement(12, 200)).pages),
                                            QStringLiteral("posta.pdf"))
                            ->render(0, 1190, 1684, Qt::white)
                            .save(shotsPosta));
        }
    }
    // Without "UniCredit Bank" on any page the MT940 row does not take the statement.
    test::BankSamplePdfStatement other = test::bankSampleMt940(test::bankSampleStatement(2, 170));
    // Removes the marker by its position: index 1 has to be the "UniCredit Bank" text of the first
    // page. If the sample's order of texts changes, another text disappears and this expectation
    // fails for the wrong reason.
    other.pages[0].texts.removeAt(1);
    EXPECT_EQ(test::bankFormatError([&] { BankPdfReader::read(loaded(other)); }),
              QStringLiteral("PDF format banke još nije pouzdano prepoznat. Dodajte istoimeni TXT/XML."));
}

TEST(BankPdfMt940, BrokenStatementsFailWithTheirMessage)
{
    // WrongCount and WrongTotal are two independent controls: the number of rows against the
    // printed count, and the sum of the rows against the printed turnover.
    const QList<std::pair<BankMt940Break, QString>> cases = {
        {BankMt940Break::TwoAccounts, QStringLiteral("PDF: račun MT940 nije jednoznačno očitan.")},
        {BankMt940Break::NoNumber, QStringLiteral("PDF: nepotpuno zaglavlje MT940.")},
        {BankMt940Break::WrongCount, QStringLiteral("PDF: broj MT940 stavki nije usaglašen.")},
        {BankMt940Break::TwoRowAmounts, QStringLiteral("PDF: iznos nije jednoznačno očitan.")},
        {BankMt940Break::WrongTotal, QStringLiteral("Zbir stavki nije jednak prometu izvoda.")},
    };
    const test::BankSampleStatement statement = test::bankSampleStatement(5, 170);
    for (const auto& [broken, message] : cases) {
        const QList<BankPdfPage> pages = loaded(test::bankSampleMt940(statement, broken));
        EXPECT_EQ(test::bankFormatError([&] { BankPdfReader::read(pages); }), message) << int(broken);
    }
}

// A debit total whose centre lies just below a quarter of the page height belongs to the debit band
// only: the credit band ends there. Read once, it reaches the validation (a debit total without
// items), instead of making the credit total ambiguous.
TEST(BankPdfMt940, CreditAndDebitTotalBandsDoNotOverlap)
{
    const double h = 842;
    // Puts a hyphen after the three digits of the bank code and keeps the rest of the account as
    // it is.
    const QString account = QStringLiteral("170-") + test::bankSampleAccount(170, 5).mid(3);
    // The debit total's position is a parameter, given as the fraction of the page height where
    // its centre should lie; the other words stay where they are.
    const auto words = [&](double debitCentre) {
        // Every `- 4` is half the word height, so the fractions are centres. The amounts from top
        // to bottom are opening 1,00, credit 0,00, debit 2,00 and closing -1,00. They agree with
        // each other, 1,00 - 2,00 = -1,00, which leaves the missing item as the only thing to
        // complain about.
        return QList<BankPdfWord>{
            word(QStringLiteral("Izvodi MT940"), 30, 20, 100), word(QStringLiteral("UniCredit Bank"), 30, 40, 100),
            word(account, 30, 0.13 * h, 120), word(QStringLiteral("Broj izvoda 1"), 200, 0.14 * h, 80),
            word(QStringLiteral("Datum izvoda 05.03.2024"), 300, 0.14 * h, 100),
            word(QStringLiteral("Ukupno odobrenje (0)"), 30, 0.24 * h - 4, 100),
            word(QStringLiteral("Ukupno zaduženje (0)"), 30, 0.26 * h - 4, 100),
            word(QStringLiteral("1,00"), 340, 0.2225 * h - 4), word(QStringLiteral("0,00"), 340, 0.2425 * h - 4),
            word(QStringLiteral("2,00"), 340, debitCentre * h - 4), word(QStringLiteral("-1,00"), 340, 0.28 * h - 4)};
    };
    // 0.252 of 842 is 212.2 points, 1.7 below the quarter line at 210.5. If the credit band
    // reached that far, it would hold both 0,00 and 2,00, and the message would be the one about
    // an ambiguous amount.
    EXPECT_EQ(test::bankFormatError([&] { BankPdfReader::read({BankPdfPage(595, h, words(0.252))}); }),
              QStringLiteral("Zbir stavki nije jednak prometu izvoda."));
}

} // namespace
} // namespace zuv

namespace zuv {
namespace {

using test::BankAddikoBreak;

// NegativeClosing belongs to the same enum as the defects but is a valid variant: a closing
// balance below zero must read with its sign. Both variants run with 0, 5 and 40 items.
TEST(BankPdfAddiko, ReadsTheSampleToItsDocument)
{
    for (int count : {0, 5, 40}) {
        for (BankAddikoBreak variant : {BankAddikoBreak::None, BankAddikoBreak::NegativeClosing}) {
            const test::BankSamplePdfStatement sample = test::bankSampleAddiko(test::bankSampleStatement(count, 165), variant);
            const BankStatement statement = BankPdfReader::read(loaded(sample));
            EXPECT_EQ(QString::fromUtf8(bankJson(statement.document())), QString::fromUtf8(bankJson(sample.expected)))
                << count << " " << int(variant);
        }
    }
    // The picture is taken once, after the loops, from a separate sample of 8 items.
    const QString shots = test::buildDir() + QStringLiteral("/screenshots");
    QDir().mkpath(shots);
    EXPECT_TRUE(ZuvPdfEngine::open(test::bankSamplePdf(test::bankSampleAddiko(test::bankSampleStatement(8, 165)).pages),
                                    QStringLiteral("addiko.pdf"))
                    ->render(0, 1190, 1684, Qt::white)
                    .save(shots + QStringLiteral("/bank_pdf_addiko.png")));
}

TEST(BankPdfAddiko, BrokenStatementsFailWithTheirMessage)
{
    // NoClosing and TwoClosingBlocks mark both sides of one rule: exactly one closing block per
    // statement. BothZero is refused because an order without an amount has no direction, unlike
    // the rows without amounts that the information layout above accepts.
    const QList<std::pair<BankAddikoBreak, QString>> cases = {
        {BankAddikoBreak::TwoAccounts, QStringLiteral("PDF: račun Addiko nije jednoznačno očitan.")},
        {BankAddikoBreak::NoNumber, QStringLiteral("PDF: nedostaje broj ili datum Addiko izvoda.")},
        {BankAddikoBreak::TwoClosingBlocks, QStringLiteral("PDF: više Addiko završnih stanja.")},
        {BankAddikoBreak::UnknownKind, QStringLiteral("PDF: nepoznat Addiko zbir naloga.")},
        {BankAddikoBreak::TwoPartnerAccounts, QStringLiteral("PDF: više računa Addiko partnera.")},
        {BankAddikoBreak::NoRef, QStringLiteral("PDF: nedostaje jedinstvena Addiko referenca naloga.")},
        {BankAddikoBreak::TwoValueDates, QStringLiteral("PDF: nejednoznačan datum valute Addiko naloga.")},
        {BankAddikoBreak::BothZero, QStringLiteral("PDF: neispravan smer Addiko naloga.")},
        {BankAddikoBreak::BadNumbering, QStringLiteral("PDF: redosled Addiko naloga nije usaglašen.")},
        {BankAddikoBreak::NoClosing, QStringLiteral("PDF: nedostaju Addiko završni zbirovi.")},
        {BankAddikoBreak::WrongCount, QStringLiteral("PDF: broj Addiko naloga nije usaglašen.")},
        {BankAddikoBreak::BlankCredit, QStringLiteral("PDF: Addiko odobrenje stavke nije jednoznačno očitan.")},
        {BankAddikoBreak::WrongTotal, QStringLiteral("Zbir stavki nije jednak prometu izvoda.")},
    };
    const test::BankSampleStatement statement = test::bankSampleStatement(6, 165);
    for (const auto& [broken, message] : cases) {
        const QList<BankPdfPage> pages = loaded(test::bankSampleAddiko(statement, broken));
        EXPECT_EQ(test::bankFormatError([&] { BankPdfReader::read(pages); }), message) << int(broken);
    }
}

} // namespace
} // namespace zuv

namespace zuv {
namespace {

using test::BankErsteBreak;

// Two different layouts share this bank code, so each count is read three times: once per layout,
// and once more for the second layout with its other form of reference.
TEST(BankPdfErste, ReadsBothLayoutsSamplesToTheirDocuments)
{
    for (int count : {0, 4, 40}) {
        const test::BankSampleStatement statement = test::bankSampleStatement(count, 340);
        for (const test::BankSamplePdfStatement& sample :
             {test::bankSampleHalcomErste(statement), test::bankSampleErste(statement),
              test::bankSampleErste(statement, BankErsteBreak::FtReference)}) {
            // Nothing tells the reader which layout a sample uses. It has to find out from the
            // markers on the pages, so a wrong choice shows up here as an error or a different
            // document.
            const BankStatement read = BankPdfReader::read(loaded(sample));
            EXPECT_EQ(QString::fromUtf8(bankJson(read.document())), QString::fromUtf8(bankJson(sample.expected))) << count;
        }
    }
    const QString shots = test::buildDir() + QStringLiteral("/screenshots");
    QDir().mkpath(shots);
    const test::BankSampleStatement statement = test::bankSampleStatement(10, 340);
    EXPECT_TRUE(ZuvPdfEngine::open(test::bankSamplePdf(test::bankSampleHalcomErste(statement).pages), QStringLiteral("h.pdf"))
                    ->render(0, 1190, 1684, Qt::white)
                    .save(shots + QStringLiteral("/bank_pdf_erste_halcom.png")));
    EXPECT_TRUE(ZuvPdfEngine::open(test::bankSamplePdf(test::bankSampleErste(statement).pages), QStringLiteral("e.pdf"))
                    ->render(0, 1190, 1684, Qt::white)
                    .save(shots + QStringLiteral("/bank_pdf_erste.png")));
}

TEST(BankPdfErste, BrokenStatementsFailWithTheirMessage)
{
    using Reader = test::BankSamplePdfStatement (*)(const test::BankSampleStatement&, BankErsteBreak);
    // Holds the sample function beside the defect, since the two layouts have their own messages
    // and not every defect is tried on both. The function type takes both arguments: default
    // arguments do not carry over to a function pointer, so the call below always passes the
    // defect. NoPib and NoNumber share one header message in the first layout, but have separate
    // ones in the second.
    const QList<std::tuple<Reader, BankErsteBreak, QString>> cases = {
        {&test::bankSampleHalcomErste, BankErsteBreak::TwoAccounts, QStringLiteral("PDF: račun Halcom Erste nije jednoznačno očitan.")},
        {&test::bankSampleHalcomErste, BankErsteBreak::NoPib, QStringLiteral("PDF: nepotpuno zaglavlje Halcom Erste.")},
        {&test::bankSampleHalcomErste, BankErsteBreak::NoNumber, QStringLiteral("PDF: nepotpuno zaglavlje Halcom Erste.")},
        {&test::bankSampleHalcomErste, BankErsteBreak::SkippedRow, QStringLiteral("PDF: redosled Halcom Erste nije usaglašen.")},
        {&test::bankSampleHalcomErste, BankErsteBreak::NoPartnerAccount, QStringLiteral("PDF: račun Halcom partnera nije jednoznačan.")},
        {&test::bankSampleHalcomErste, BankErsteBreak::TwoPartnerAccounts, QStringLiteral("PDF: račun Halcom partnera nije jednoznačan.")},
        {&test::bankSampleHalcomErste, BankErsteBreak::NoCode, QStringLiteral("PDF: nedostaje šifra ili referenca Halcom stavke.")},
        {&test::bankSampleHalcomErste, BankErsteBreak::WrongTotal, QStringLiteral("Zbir stavki nije jednak prometu izvoda.")},
        {&test::bankSampleErste, BankErsteBreak::TwoAccounts, QStringLiteral("PDF: račun Erste nije jednoznačno očitan.")},
        {&test::bankSampleErste, BankErsteBreak::NoNumber, QStringLiteral("PDF: nedostaje broj/datum Erste.")},
        {&test::bankSampleErste, BankErsteBreak::TwoPibs, QStringLiteral("PDF: PIB Erste nije jednoznačno očitan.")},
        {&test::bankSampleErste, BankErsteBreak::NoPib, QStringLiteral("PDF: PIB Erste nije jednoznačno očitan.")},
        {&test::bankSampleErste, BankErsteBreak::SkippedRow, QStringLiteral("PDF: redosled Erste nije usaglašen.")},
        {&test::bankSampleErste, BankErsteBreak::TwoPartnerAccounts, QStringLiteral("PDF: račun partnera Erste nije jednoznačan.")},
        {&test::bankSampleErste, BankErsteBreak::WrongTotal, QStringLiteral("Zbir stavki nije jednak prometu izvoda.")},
    };
    const test::BankSampleStatement statement = test::bankSampleStatement(6, 340);
    for (const auto& [sample, broken, message] : cases) {
        const QList<BankPdfPage> pages = loaded(sample(statement, broken));
        EXPECT_EQ(test::bankFormatError([&] { BankPdfReader::read(pages); }), message) << int(broken);
    }
}

} // namespace
} // namespace zuv

namespace zuv {
namespace {

using test::BankUnicreditBreak;

// SplitNumbers and SplitCodes are valid variants in which a row number or a payment code arrives
// in pieces. The reader has to put the pieces together and still give the expected document.
TEST(BankPdfUnicredit, ReadsTheSampleToItsDocumentWithSplitNumbersAndCodes)
{
    for (int count : {0, 5, 30}) {
        for (BankUnicreditBreak variant : {BankUnicreditBreak::None, BankUnicreditBreak::SplitNumbers,
                                           BankUnicreditBreak::SplitCodes}) {
            const test::BankSamplePdfStatement sample = test::bankSampleUnicredit(test::bankSampleStatement(count, 170), variant);
            const BankStatement statement = BankPdfReader::read(loaded(sample));
            EXPECT_EQ(QString::fromUtf8(bankJson(statement.document())), QString::fromUtf8(bankJson(sample.expected)))
                << count << " " << int(variant);
        }
    }
    const QString shots = test::buildDir() + QStringLiteral("/screenshots");
    QDir().mkpath(shots);
    // The layout is landscape, so width and height are swapped against the other pictures: 1684 by
    // 1190.
    EXPECT_TRUE(ZuvPdfEngine::open(test::bankSamplePdf(test::bankSampleUnicredit(test::bankSampleStatement(8, 170)).pages),
                                    QStringLiteral("u.pdf"))
                    ->render(0, 1684, 1190, Qt::white)
                    .save(shots + QStringLiteral("/bank_pdf_unicredit.png")));
}

TEST(BankPdfUnicredit, BrokenStatementsFailWithTheirMessage)
{
    // BadSplit is the counterpart of the valid SplitNumbers variant: pieces that do not make the
    // number due in the sequence are refused with their own message, apart from the one for a
    // skipped row.
    const QList<std::pair<BankUnicreditBreak, QString>> cases = {
        {BankUnicreditBreak::TwoAccounts, QStringLiteral("PDF: račun UniCredit nije jednoznačno očitan.")},
        {BankUnicreditBreak::NoNumber, QStringLiteral("PDF: nedostaje broj ili datum UniCredit izvoda.")},
        {BankUnicreditBreak::SkippedRow, QStringLiteral("PDF: UniCredit redosled stavki nije usaglašen.")},
        {BankUnicreditBreak::BadSplit, QStringLiteral("PDF: podeljen redni broj UniCredit nije usaglašen.")},
        {BankUnicreditBreak::TwoPartnerAccounts, QStringLiteral("PDF: UniCredit račun partnera nije jednoznačan.")},
        {BankUnicreditBreak::TwoOpenings, QStringLiteral("PDF: staro stanje nije jednoznačno očitan.")},
        {BankUnicreditBreak::TwoRowDebits, QStringLiteral("PDF: zaduženje UniCredit stavke nije jednoznačno očitan.")},
        {BankUnicreditBreak::WrongTotal, QStringLiteral("Zbir stavki nije jednak prometu izvoda.")},
    };
    const test::BankSampleStatement statement = test::bankSampleStatement(6, 170);
    for (const auto& [broken, message] : cases) {
        const QList<BankPdfPage> pages = loaded(test::bankSampleUnicredit(statement, broken));
        EXPECT_EQ(test::bankFormatError([&] { BankPdfReader::read(pages); }), message) << int(broken);
    }
}

} // namespace
} // namespace zuv

namespace zuv {
namespace {

using test::BankOtpBreak;

// Covers both variants of the layout with 0, 4 and 30 items, each plain and with two payment
// codes, 12 documents in all. TwoCodes is valid input here.
TEST(BankPdfOtp, ReadsBothVariantsSamplesToTheirDocuments)
{
    for (bool classic : {true, false}) {
        for (int count : {0, 4, 30}) {
            for (BankOtpBreak variant : {BankOtpBreak::None, BankOtpBreak::TwoCodes}) {
                const test::BankSamplePdfStatement sample =
                    test::bankSampleOtp(test::bankSampleStatement(count, 325), classic, variant);
                const BankStatement statement = BankPdfReader::read(loaded(sample));
                EXPECT_EQ(QString::fromUtf8(bankJson(statement.document())), QString::fromUtf8(bankJson(sample.expected)))
                    << classic << " " << count << " " << int(variant);
            }
        }
        const QString shots = test::buildDir() + QStringLiteral("/screenshots");
        QDir().mkpath(shots);
        // The picture is saved inside the outer loop, once per variant. The two file names differ,
        // otherwise the second would overwrite the first.
        EXPECT_TRUE(ZuvPdfEngine::open(test::bankSamplePdf(test::bankSampleOtp(test::bankSampleStatement(8, 325), classic).pages),
                                        QStringLiteral("otp.pdf"))
                        ->render(0, 1190, 1684, Qt::white)
                        .save(shots + (classic ? QStringLiteral("/bank_pdf_otp_classic.png")
                                               : QStringLiteral("/bank_pdf_otp_biznis.png"))));
    }
}

TEST(BankPdfOtp, BrokenStatementsFailWithTheirMessage)
{
    // The same messages are expected from both variants, so the table runs twice. EmptyDebit shows
    // that a blank cell is not read as 0 in this layout: the zero has to be printed.
    const QList<std::pair<BankOtpBreak, QString>> cases = {
        {BankOtpBreak::TwoAccountForms, QStringLiteral("PDF: račun OTP nije jednoznačno očitan.")},
        {BankOtpBreak::NoNumber, QStringLiteral("PDF: nedostaje broj ili datum OTP izvoda.")},
        {BankOtpBreak::NoOpening, QStringLiteral("PDF: prethodno stanje nije jednoznačno očitan.")},
        {BankOtpBreak::SkippedRow, QStringLiteral("PDF: redosled OTP stavki nije usaglašen.")},
        {BankOtpBreak::TwoPartnerAccounts, QStringLiteral("PDF: OTP račun partnera nije jednoznačan.")},
        {BankOtpBreak::EmptyDebit, QStringLiteral("PDF: zaduženje OTP stavke nije jednoznačno očitan.")},
        {BankOtpBreak::WrongTotal, QStringLiteral("Zbir stavki nije jednak prometu izvoda.")},
    };
    const test::BankSampleStatement statement = test::bankSampleStatement(6, 325);
    for (bool classic : {true, false}) {
        for (const auto& [broken, message] : cases) {
            const QList<BankPdfPage> pages = loaded(test::bankSampleOtp(statement, classic, broken));
            EXPECT_EQ(test::bankFormatError([&] { BankPdfReader::read(pages); }), message) << classic << " " << int(broken);
        }
    }
}

// Pins the accepted spellings of the number line: upper or lower case, "broj" with a colon or left
// out, and with or without a space before the digits. The inflected "IZVODA br." must not match,
// and the heading "Izvod banke za komitenta", which has no digits, must not get in the way.
TEST(BankPdfOtp, StatementNumberForms)
{
    const QList<std::pair<QString, QString>> cases = {
        {QStringLiteral("IZVOD BROJ: 12"), QStringLiteral("12")}, {QStringLiteral("Izvod 12"), QStringLiteral("12")},
        {QStringLiteral("izvod broj:12"), QStringLiteral("12")},
        {QStringLiteral("IZVODA br. 12"), QStringLiteral("PDF: nedostaje broj ili datum OTP izvoda.")},
    };
    for (const auto& [line, expected] : cases) {
        // Everything but the number line is valid: account, date and four amounts on one line,
        // 1,00 with no turnover staying 1,00. The amounts are centred at 29 % of the height, so
        // the outcome depends on `line` alone.
        const QList<BankPdfWord> words = {word(QStringLiteral("Izvod banke za komitenta"), 30, 20, 200),
                                          word(line, 30, 40, 150), word(QStringLiteral("05.03.2024"), 300, 40, 50),
                                          word(test::bankSampleAccount(325, 1), 30, 60, 100),
                                          word(QStringLiteral("1,00"), 60, 0.29 * 842 - 4),
                                          word(QStringLiteral("0,00"), 140, 0.29 * 842 - 4),
                                          word(QStringLiteral("0,00"), 220, 0.29 * 842 - 4),
                                          word(QStringLiteral("1,00"), 285, 0.29 * 842 - 4)};
        QString got;
        // Either the number or the error message ends up in `got`, so one column of the table can
        // hold both outcomes. Any other exception type is not caught and fails the test.
        try {
            got = BankPdfReader::otp({BankPdfPage(595, 842, words)}).number();
        } catch (const BankFormatError& error) {
            got = error.message();
        }
        EXPECT_EQ(got, expected) << line.toStdString();
    }
}

} // namespace
} // namespace zuv

namespace zuv {
namespace {

using test::BankAikBreak;

// Letter pages are 612 by 792 points, wider and lower than A4. Reading both to their expected
// documents guards against positions written as fixed points for one paper size.
TEST(BankPdfAik, ReadsTheSampleToItsDocumentOnA4AndLetterPages)
{
    for (int count : {0, 4, 30}) {
        for (BankAikBreak variant : {BankAikBreak::None, BankAikBreak::Letter, BankAikBreak::TwoCodes}) {
            const test::BankSamplePdfStatement sample = test::bankSampleAik(test::bankSampleStatement(count, 105), variant);
            const BankStatement statement = BankPdfReader::read(loaded(sample));
            EXPECT_EQ(QString::fromUtf8(bankJson(statement.document())), QString::fromUtf8(bankJson(sample.expected)))
                << count << " " << int(variant);
        }
    }
    const QString shots = test::buildDir() + QStringLiteral("/screenshots");
    QDir().mkpath(shots);
    EXPECT_TRUE(ZuvPdfEngine::open(test::bankSamplePdf(test::bankSampleAik(test::bankSampleStatement(8, 105)).pages),
                                    QStringLiteral("aik.pdf"))
                    ->render(0, 1190, 1684, Qt::white)
                    .save(shots + QStringLiteral("/bank_pdf_aik.png")));
}

TEST(BankPdfAik, BrokenStatementsFailWithTheirMessage)
{
    // NoEquals removes the sign that this layout prints before its amounts. The opening is then
    // refused, so an amount without "=" is not quietly accepted in that place.
    const QList<std::pair<BankAikBreak, QString>> cases = {
        {BankAikBreak::TwoAccountForms, QStringLiteral("PDF: račun nije jednoznačno očitan.")},
        {BankAikBreak::NoPib, QStringLiteral("PDF: PIB nije jednoznačno očitan.")},
        {BankAikBreak::NoNumber, QStringLiteral("PDF: nedostaje broj ili datum AIK izvoda.")},
        {BankAikBreak::NoEquals, QStringLiteral("PDF: prethodno stanje nije jednoznačno očitan.")},
        {BankAikBreak::SkippedRow, QStringLiteral("PDF: AIK redosled stavki nije usaglašen.")},
        {BankAikBreak::TwoPartnerAccounts, QStringLiteral("PDF: AIK račun partnera nije jednoznačan.")},
        {BankAikBreak::TwoRowCredits, QStringLiteral("PDF: odobrenje stavke nije jednoznačno očitan.")},
        {BankAikBreak::WrongTotal, QStringLiteral("Zbir stavki nije jednak prometu izvoda.")},
    };
    const test::BankSampleStatement statement = test::bankSampleStatement(6, 105);
    for (const auto& [broken, message] : cases) {
        const QList<BankPdfPage> pages = loaded(test::bankSampleAik(statement, broken));
        EXPECT_EQ(test::bankFormatError([&] { BankPdfReader::read(pages); }), message) << int(broken);
    }
}

} // namespace
} // namespace zuv

namespace zuv {
namespace {

using test::BankAssecoBreak;

// ContinuedClosing spreads the summary over a page break, and BothReferences gives an item a
// reference of each kind. Both are valid and have a counterpart among the defects below.
TEST(BankPdfAikAsseco, ReadsTheSampleToItsDocument)
{
    for (int count : {0, 3, 25}) {
        for (BankAssecoBreak variant : {BankAssecoBreak::None, BankAssecoBreak::ContinuedClosing, BankAssecoBreak::BothReferences}) {
            const test::BankSamplePdfStatement sample = test::bankSampleAikAsseco(test::bankSampleStatement(count, 105), variant);
            const BankStatement statement = BankPdfReader::read(loaded(sample));
            EXPECT_EQ(QString::fromUtf8(bankJson(statement.document())), QString::fromUtf8(bankJson(sample.expected)))
                << count << " " << int(variant);
        }
    }
    const QString shots = test::buildDir() + QStringLiteral("/screenshots");
    QDir().mkpath(shots);
    EXPECT_TRUE(ZuvPdfEngine::open(test::bankSamplePdf(test::bankSampleAikAsseco(test::bankSampleStatement(6, 105)).pages),
                                    QStringLiteral("asseco.pdf"))
                    ->render(0, 1190, 1684, Qt::white)
                    .save(shots + QStringLiteral("/bank_pdf_aik_asseco.png")));
}

TEST(BankPdfAikAsseco, BrokenStatementsFailWithTheirMessage)
{
    // Several cases mark the limits of valid variants. Two references of one kind fail, while one
    // of each kind is fine. A continued summary has to repeat the same account. Two payment codes
    // are an error here, although the previous layout reads them.
    const QList<std::pair<BankAssecoBreak, QString>> cases = {
        {BankAssecoBreak::NoAccount, QStringLiteral("PDF: račun AIK nije jednoznačno očitan.")},
        {BankAssecoBreak::NoNumber, QStringLiteral("PDF: nedostaje broj ili datum AIK izvoda.")},
        {BankAssecoBreak::TwoSummaries, QStringLiteral("PDF: više završnih pregleda AIK izvoda.")},
        {BankAssecoBreak::SkippedRow, QStringLiteral("PDF: AIK redosled stavki nije usaglašen.")},
        {BankAssecoBreak::TwoPartnerAccounts, QStringLiteral("PDF: AIK račun partnera nije jednoznačan.")},
        {BankAssecoBreak::NoNalog, QStringLiteral("PDF: nedostaje granica stavke AIK izvoda.")},
        {BankAssecoBreak::TwoCreditReferences, QStringLiteral("PDF: više poziva na broj iste vrste AIK stavke.")},
        {BankAssecoBreak::NoDatum, QStringLiteral("PDF: nedostaje datum AIK stavke.")},
        {BankAssecoBreak::TwoCodes, QStringLiteral("PDF: više šifara plaćanja AIK stavke.")},
        {BankAssecoBreak::TwoValueDates, QStringLiteral("PDF: datum AIK stavke nije jednoznačan.")},
        {BankAssecoBreak::NoSummary, QStringLiteral("PDF: nedostaje završni pregled AIK izvoda.")},
        {BankAssecoBreak::ContinuationOtherAccount, QStringLiteral("PDF: nastavak pregleda pripada drugom AIK računu.")},
        {BankAssecoBreak::WrongCount, QStringLiteral("PDF: broj stavki AIK izvoda nije usaglašen.")},
        {BankAssecoBreak::WrongTotal, QStringLiteral("Zbir stavki nije jednak prometu izvoda.")},
    };
    const test::BankSampleStatement statement = test::bankSampleStatement(6, 105);
    for (const auto& [broken, message] : cases) {
        const QList<BankPdfPage> pages = loaded(test::bankSampleAikAsseco(statement, broken));
        EXPECT_EQ(test::bankFormatError([&] { BankPdfReader::read(pages); }), message) << int(broken);
    }
}

} // namespace
} // namespace zuv

namespace zuv {
namespace {

using test::BankIntesaBreak;

// Both layouts, 0, 4 and 30 items, each with whole and with split accounts, 12 documents in all.
// SplitAccounts makes the reader join the pieces of an account before it can use them.
TEST(BankPdfIntesa, ReadsBothLayoutsSamplesToTheirDocuments)
{
    for (bool old : {true, false}) {
        for (int count : {0, 4, 30}) {
            for (BankIntesaBreak variant : {BankIntesaBreak::None, BankIntesaBreak::SplitAccounts}) {
                const test::BankSamplePdfStatement sample =
                    test::bankSampleIntesa(test::bankSampleStatement(count, 160), old, variant);
                const BankStatement statement = BankPdfReader::read(loaded(sample));
                EXPECT_EQ(QString::fromUtf8(bankJson(statement.document())), QString::fromUtf8(bankJson(sample.expected)))
                    << old << " " << count << " " << int(variant);
            }
        }
        const QString shots = test::buildDir() + QStringLiteral("/screenshots");
        QDir().mkpath(shots);
        // The old layout is portrait and the other landscape; each size is twice the page in
        // points.
        const QSize pixels = old ? QSize(1190, 1684) : QSize(1684, 1190);
        EXPECT_TRUE(ZuvPdfEngine::open(test::bankSamplePdf(test::bankSampleIntesa(test::bankSampleStatement(8, 160), old).pages),
                                        QStringLiteral("intesa.pdf"))
                        ->render(0, pixels.width(), pixels.height(), Qt::white)
                        .save(shots + (old ? QStringLiteral("/bank_pdf_intesa_old.png")
                                           : QStringLiteral("/bank_pdf_intesa_landscape.png"))));
    }
}

TEST(BankPdfIntesa, BrokenStatementsFailWithTheirMessage)
{
    // The first member selects the layout, true for the old one. Not every defect is tried on
    // both. The message for two partner accounts includes the number of the item, so it also
    // depends on which item the sample spoils.
    const QList<std::tuple<bool, BankIntesaBreak, QString>> cases = {
        {true, BankIntesaBreak::TwoAccounts, QStringLiteral("PDF: račun nije jednoznačno očitan.")},
        {false, BankIntesaBreak::NoNumber, QStringLiteral("PDF: nedostaje broj ili datum izvoda.")},
        {true, BankIntesaBreak::NoNumber, QStringLiteral("PDF: nedostaje broj ili datum izvoda.")},
        {true, BankIntesaBreak::NoPib, QStringLiteral("PDF: PIB nije jednoznačno očitan.")},
        {false, BankIntesaBreak::NoPib, QStringLiteral("PDF: PIB nije jednoznačno očitan.")},
        {false, BankIntesaBreak::SkippedRow, QStringLiteral("PDF: redosled ili broj stavki izvoda nije usaglašen.")},
        {true, BankIntesaBreak::TwoPartnerAccounts, QStringLiteral("PDF: više računa u stavci 1.")},
        {false, BankIntesaBreak::TwoCodes, QStringLiteral("PDF: šifra plaćanja nije jednoznačno očitan.")},
        {false, BankIntesaBreak::EmptyCredit, QStringLiteral("PDF: odobrenje stavke nije jednoznačno očitan.")},
        {true, BankIntesaBreak::WrongTotal, QStringLiteral("Zbir stavki nije jednak prometu izvoda.")},
    };
    const test::BankSampleStatement statement = test::bankSampleStatement(6, 160);
    for (const auto& [old, broken, message] : cases) {
        const QList<BankPdfPage> pages = loaded(test::bankSampleIntesa(statement, old, broken));
        EXPECT_EQ(test::bankFormatError([&] { BankPdfReader::read(pages); }), message) << old << " " << int(broken);
    }
}

// Old layout: the last item of a page continues above the first row of the next one.
TEST(BankPdfIntesa, AnItemContinuesOnTheNextPage)
{
    const double h = 842;
    const QString own = test::bankSampleHyphenated(test::bankSampleAccount(160, 11));
    const QString partner = test::bankSampleHyphenated(test::bankSampleAccount(205, 12));
    // The header balances: 10,00 less the 1,00 debit gives 9,00. Row 1 has the name "Kupac" but no
    // account, so that account can come only from the next page.
    const QList<BankPdfWord> first = {
        word(QStringLiteral("STANJE I PROMENE SREDSTAVA NA DAN 05.03.2024"), 30, 20, 250),
        word(QStringLiteral("IZVOD BR. 3"), 30, 40, 60), word(own, 30, 60, 100),
        word(QStringLiteral("101234567"), 470, 0.15 * h - 4, 50), word(QStringLiteral("Firma"), 30, 0.22 * h - 4),
        word(QStringLiteral("10,00"), 30, 0.27 * h - 4), word(QStringLiteral("1,00"), 100, 0.27 * h - 4),
        word(QStringLiteral("0,00"), 160, 0.27 * h - 4), word(QStringLiteral("9,00"), 230, 0.27 * h - 4),
        word(QStringLiteral("1"), 25, 0.5 * h, 5), word(QStringLiteral("Kupac"), 60, 0.5 * h),
        word(QStringLiteral("1,00"), 250, 0.5 * h), word(QStringLiteral("221"), 343, 0.5 * h, 15)};
    // The page header repeats the statement's own account; the partner's account follows the name.
    const QList<BankPdfWord> second = {word(own, 60, 20, 100), word(QStringLiteral("Beograd"), 60, 40),
                                       word(partner.left(8), 60, 60, 30), word(partner.mid(8), 91.5, 60, 50),
                                       word(QStringLiteral("2"), 25, 200, 5), word(QStringLiteral("Drugi"), 60, 200),
                                       word(QStringLiteral("0,00"), 250, 200), word(QStringLiteral("222"), 343, 200, 15)};
    // Row 2 of the second page starts at 200 points, so the words above it at 40 and 60 belong to
    // item 1. The layout is called directly, without the choice by markers.
    const BankStatement statement = BankPdfReader::intesa({BankPdfPage(595, h, first), BankPdfPage(595, h, second)});
    const BankMap& continued = statement.items()[0].map();
    // The partner's account is printed in two pieces with a gap of 1.5 points and has to be
    // joined. The own account higher on the page is also above row 2; it must be neither taken as
    // the partner's nor reported as a second one.
    EXPECT_EQ(continued.find(QStringLiteral("partner_account"))->text(), partner);
    // "Beograd" is added to the name with a space, while the pieces of the account are kept out of
    // it.
    EXPECT_EQ(continued.find(QStringLiteral("partner_name"))->text(), QStringLiteral("Kupac Beograd"));
    EXPECT_EQ(continued.find(QStringLiteral("source_fields"))->map().find(QStringLiteral("continuation_pdf_page"))->toInteger(), 2);
}

TEST(BankPdfIntesa, AccountPiecesFartherThanThreePointsApartAreNoAccount)
{
    // The first pair ends at 40 and goes on at 43, a gap of exactly 3 points, which still counts.
    // The second goes on at 43.5, so its pieces stay apart, and neither piece is an account by
    // itself.
    const QList<BankPdfWord> pieces = {word(QStringLiteral("160-0000"), 10, 10, 30), word(QStringLiteral("000001-83"), 43, 10, 30),
                                       word(QStringLiteral("205-00001"), 10, 30, 30), word(QStringLiteral("2-34"), 43.5, 30, 20)};
    const QList<BankPdfReader::SplitAccount> accounts = BankPdfReader::intesaAccounts(pieces);
    ASSERT_EQ(accounts.size(), 1);
    EXPECT_EQ(accounts[0].value, QStringLiteral("160-0000000001-83"));
    // The result keeps the words it was joined from, not only the value, so both pieces can be
    // traced back to the page.
    EXPECT_EQ(accounts[0].words.size(), 2);
}

} // namespace
} // namespace zuv
