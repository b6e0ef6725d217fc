// What an approval would seal, checked apart from the server: the sent table against the one the
// server's run made (only the date of writing may differ) and the PDF test of the archive's prints.

#include "appserver/http/endpoint_support.h"
#include "appserver/vat/fin_pdv_sealed_files.h"
#include "legacy/data/dbf.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

using namespace zuv;

namespace {

// Decodes as UTF-8, so expected texts with letters such as "č" and "ž" compare as characters and
// not as bytes.
QString s(const char* text)
{
    return QString::fromUtf8(text);
}

// The column order and the widths matter to the expected texts: the "other columns" case changes
// only the width of SA_PDV, from 12 to 14, and the refusal must print both layouts.
const QList<ZuvField> kFields{ZuvField::from(s("TIP"), s("C"), 2, 0), ZuvField::from(s("SA_PDV"), s("N"), 12, 2)};

// Each row is filed under the names TIP and SA_PDV whatever `fields` says, so a caller may vary a
// field's width but must keep these two names.
QByteArray table(const QList<ZuvField>& fields, const std::vector<std::pair<const char*, const char*>>& rows)
{
    std::vector<ZuvRecord> records;
    for (const auto& [tip, amount] : rows)
        records.push_back(zuvNewRecord({{s("TIP"), ZuvValue(s(tip))}, {s("SA_PDV"), ZuvValue(ZuvNumber::parse(s(amount)))}}));
    return ZuvDbfFile::encode(fields, records);
}

} // namespace

TEST(FinPdvSealedFiles, ASentTableIsTheServersOrItsFirstDifferenceIsNamed)
{
    const QByteArray made = table(kFields, {{"IR", "120.10"}, {"UR", "50.00"}});
    QByteArray otherDay = made;
    // Bytes 1 to 3 of a DBF header are the year counted from 1900, the month and the day, so this
    // reads 31 December 1999. Byte 0, the table's version, is left alone.
    otherDay[1] = char(99); // written in another year, month and day
    otherDay[2] = char(12);
    otherDay[3] = char(31);
    QByteArray otherMark = made;
    // The last byte lies behind the records, so columns, record count and every field still agree.
    // The difference must then be reported as the header's, the one reason left.
    otherMark[made.size() - 1] = 'X';
    const struct
    {
        const char* what;
        QByteArray sent;
        // No value means the sent table is accepted.
        std::optional<QString> difference;
    } cases[] = {
        {"the same table", made, std::nullopt},
        {"the same table written on another day", otherDay, std::nullopt},
        {"another amount in the second record", table(kFields, {{"IR", "120.10"}, {"UR", "55.00"}}),
         s("DBF obračuna se ne slaže sa obračunom servera: zapis 2 SA_PDV: poslato 55.00, obračun servera 50.00")},
        {"a record less", table(kFields, {{"IR", "120.10"}}), s("DBF obračuna se ne slaže sa obračunom servera: broj zapisa: poslato 1, obračun servera 2")},
        {"other columns", table({kFields[0], ZuvField::from(s("SA_PDV"), s("N"), 14, 2)}, {{"IR", "120.10"}, {"UR", "50.00"}}),
         s("DBF obračuna se ne slaže sa obračunom servera: polja TIP C(2,0), SA_PDV N(14,2) umesto TIP C(2,0), SA_PDV N(12,2)")},
        {"another end of file", otherMark, s("DBF obračuna se ne slaže sa obračunom servera: zaglavlje tabele")},
    };
    for (const auto& c : cases) {
        // dbfDifference expects a table that dbfProblem has accepted, hence the assertion first: a
        // case that is no table ends the test before the comparison.
        ASSERT_EQ(appserver::pdv::dbfProblem(c.sent), std::nullopt) << c.what;
        EXPECT_EQ(appserver::pdv::dbfDifference(made, c.sent), c.difference) << c.what;
    }
    // 3 + 29 = 32 bytes, the length of a DBF's fixed header, so the input is long enough to be
    // read as one and has to be refused for its content.
    const std::optional<QString> junk = appserver::pdv::dbfProblem(QByteArray("DBF") + QByteArray(29, ' '));
    ASSERT_TRUE(junk.has_value());
    // Only the start is compared; what follows is the reader's own wording.
    EXPECT_TRUE(junk->startsWith(s("DBF obračuna nije ispravan: DBF: "))) << junk->toStdString();
}

TEST(FinPdvSealedFiles, OnlyAWholePdfIsAPdfAndAPreparedReportBelongsToItsCalculation)
{
    const QByteArray pdf = appserver::support::onePageTextPdf({s("REKAPITULACIJA")});
    QByteArray elsewhere = pdf;
    // A PDF is read from its end, so the last "startxref" is the one that counts. All before it
    // stays intact and the new tail is well formed, but it points to byte 9, where no
    // cross-reference stands: isPdf has to follow the offset, not just find the word.
    const qsizetype at = elsewhere.lastIndexOf("startxref");
    elsewhere.replace(at, elsewhere.size() - at, "startxref\n9\n%%EOF\n");
    const struct
    {
        const char* what;
        QByteArray bytes;
        bool pdf;
    } files[] = {
        {"a PDF", pdf, true},
        {"a header and a word", QByteArray("%PDF-1.4 rekapitulacija"), false},
        {"a PDF cut short", pdf.left(pdf.size() / 2), false},
        {"a cross-reference named where there is none", elsewhere, false},
        {"no header", pdf.mid(1), false},
    };
    // Dropping the first byte in the "no header" case removes the "%" and also shifts each offset
    // by one.
    for (const auto& f : files)
        EXPECT_EQ(appserver::pdv::isPdf(f.bytes), f.pdf) << f.what;

    const QString calculation = pdvSha256("the calculation");
    // The calculation and the report's bytes are given separately, so a case can break one tie and
    // keep the other.
    const auto side = [&](const QString& of, const QByteArray& bytes) {
        return QJsonDocument(QJsonObject{{"calculation_sha256", of}, {"sha256", pdvSha256(bytes)}}).toJson(QJsonDocument::Compact);
    };
    const struct
    {
        const char* what;
        PdvBundleEntries entries;
        std::optional<QString> problem;
    } archives[] = {
        {"prints and a prepared report of this calculation",
         {{s("POPDV.pdf"), pdf}, {s("pripremljeni/Rekapitulacija.pdf"), pdf}, {s("pripremljeni/Rekapitulacija.pdf.json"), side(calculation, pdf)}},
         std::nullopt},
        {"a print that is no PDF", {{s("knjige/IR.pdf"), QByteArray("%PDF-1.4 IR")}}, s("knjige/IR.pdf u arhivi obračuna nije PDF.")},
        {"a prepared report without its side file", {{s("pripremljeni/TUP.pdf"), pdf}},
         s("pripremljeni/TUP.pdf u arhivi nije pripremljen iz ovog obračuna.")},
        {"a prepared report of another calculation",
         {{s("pripremljeni/TUP.pdf"), pdf}, {s("pripremljeni/TUP.pdf.json"), side(pdvSha256("another"), pdf)}},
         s("pripremljeni/TUP.pdf u arhivi nije pripremljen iz ovog obračuna.")},
        {"a prepared report changed since it was filed",
         {{s("pripremljeni/TUP.pdf"), pdf}, {s("pripremljeni/TUP.pdf.json"), side(calculation, elsewhere)}},
         s("pripremljeni/TUP.pdf u arhivi nije pripremljen iz ovog obračuna.")},
    };
    // Each refused archive has a single fault, so the result does not depend on the order of the
    // checks. A missing side file, a foreign calculation and a digest of other bytes all give the
    // same text.
    for (const auto& a : archives)
        EXPECT_EQ(appserver::pdv::archiveProblem(a.entries, calculation), a.problem) << a.what;
}

// The recapitulation is read back from its PDF: its book lines must be those the sealed table
// gives, each kind once with its count and base; anything else is named with the figure.
TEST(FinPdvSealedFiles, ARecapitulationShowsTheSealedTablesBooks)
{
    const QList<ZuvField> fields{ZuvField::from(s("TIP"), s("C"), 2, 0), ZuvField::from(s("OSN18"), s("N"), 15, 2)};
    std::vector<ZuvRecord> records;
    // The IR rows are kept apart by a UR row, so adding up neighbours alone would fail: IR is
    // 1000.00 + 500.00 = 1500.00 over 2 records, and stays first because its kind appeared first.
    for (const auto& [tip, base] : std::vector<std::pair<const char*, const char*>>{{"IR", "1000.00"}, {"UR", "200.10"}, {"IR", "500.00"}})
        records.push_back(zuvNewRecord({{s("TIP"), ZuvValue(s(tip))}, {s("OSN18"), ZuvValue(ZuvNumber::parse(s(base)))}}));
    const QByteArray dbf = ZuvDbfFile::encode(fields, records);
    EXPECT_EQ(appserver::pdv::recapBookLines(dbf), QStringList({s("IR: 2 stavki, osnovica 1500.00"), s("UR: 1 stavki, osnovica 200.10")}));

    const QString name = s("pripremljeni/Rekapitulacija.pdf");
    const QString prefix = name + s(" ne prikazuje obračun koji se zaključava: ");
    const auto pdf = [](const QStringList& lines) { return appserver::support::onePageTextPdf(lines); };
    const QString heading = s("REKAPITULACIJA PDV");
    // Some cases have several faults and so fix the order of the checks: the heading comes before
    // the books, the first missing book (IR) is named though UR is missing too, and a second IR
    // line is refused as a repeat, not for its base of 0.00. In the accepted case the line with "3
    // stavki, problema 0" resembles a book line but has no base, and must be passed over.
    const struct
    {
        const char* what;
        QByteArray pdf;
        std::optional<QString> problem;
    } cases[] = {
        {"the books as printed, with the program's other lines",
         pdf({heading, s("IR: 2 stavki, osnovica 1500.00"), s("UR: 1 stavki, osnovica 200.10"), s("Primenjeno pravila: 3"),
              s("STAVKE PO STANJU USAGLASENOSTI: 3 stavki, problema 0")}),
         std::nullopt},
        {"a page reading LAZNO 0,00", pdf({s("LAZNO 0,00")}), prefix + s("nema naslova REKAPITULACIJA PDV.")},
        {"the heading and LAZNO 0,00", pdf({heading, s("LAZNO 0,00")}), prefix + s("nedostaje red \"IR: 2 stavki, osnovica 1500.00\".")},
        {"a base of its own", pdf({heading, s("IR: 2 stavki, osnovica 0.00"), s("UR: 1 stavki, osnovica 200.10")}),
         prefix + s("IR osnovica: u PDF-u 0.00, obračun servera 1500.00.")},
        {"a record less", pdf({heading, s("IR: 1 stavki, osnovica 1500.00"), s("UR: 1 stavki, osnovica 200.10")}),
         prefix + s("IR broj stavki: u PDF-u 1, obračun servera 2.")},
        {"a book the table does not have",
         pdf({heading, s("IR: 2 stavki, osnovica 1500.00"), s("UR: 1 stavki, osnovica 200.10"), s("IO: 1 stavki, osnovica 9.00")}),
         prefix + s("knjiga IO nije u obračunu servera (\"IO: 1 stavki, osnovica 9.00\").")},
        {"a book shown twice",
         pdf({heading, s("IR: 2 stavki, osnovica 1500.00"), s("IR: 2 stavki, osnovica 0.00"), s("UR: 1 stavki, osnovica 200.10")}),
         prefix + s("knjiga IR je prikazana dva puta.")},
    };
    for (const auto& c : cases)
        EXPECT_EQ(appserver::pdv::recapProblem(name, c.pdf, dbf), c.problem) << c.what;
    // The header alone does not make a readable PDF. The failure to read must come back as a
    // reason, with its own wording instead of `prefix`, and not escape as an exception.
    const std::optional<QString> unread = appserver::pdv::recapProblem(name, QByteArray("%PDF-1.4 nothing"), dbf);
    ASSERT_TRUE(unread.has_value());
    EXPECT_TRUE(unread->startsWith(name + s(" se ne može pročitati: "))) << unread->toStdString();
}
