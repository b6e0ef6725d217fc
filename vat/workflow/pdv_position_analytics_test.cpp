// The Appendix 1 analytics as SEF gives them: the CSV dialect, UTF-8 and UTF-16 texts, ZIP members
// and every refusal of the reader, the position filter and the CSV export read back by Python.

#include "vat/workflow/pdv_position_analytics.h"

#include "platform/app_error.h"
#include "testing/zuv_test_support.h"

#include <QProcess>
#include <QTemporaryDir>

#include <zip.h>

#include <gtest/gtest.h>

using namespace zuv;

namespace {

QString s(const char* text)
{
    return QString::fromUtf8(text);
}

// Builds an archive in memory. The member data is not copied when added, so the list must live
// until zip_close, which reads and compresses it.
QByteArray zipOf(const QList<std::pair<QByteArray, QByteArray>>& members)
{
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* buffer = zip_source_buffer_create(nullptr, 0, 0, &error);
    // Takes an extra reference, because zip_close gives up the archive's own one; without it the
    // buffer would be gone before the finished bytes are read back below.
    zip_source_keep(buffer);
    zip_t* archive = zip_open_from_source(buffer, ZIP_TRUNCATE, &error);
    for (const auto& [name, bytes] : members) {
        zip_source_t* data = zip_source_buffer(archive, bytes.constData(), zip_uint64_t(bytes.size()), 0);
        zip_file_add(archive, name.constData(), data, ZIP_FL_ENC_UTF_8);
    }
    zip_close(archive);
    QByteArray out;
    zip_source_open(buffer);
    zip_source_seek(buffer, 0, SEEK_END);
    out.resize(qsizetype(zip_source_tell(buffer)));
    zip_source_seek(buffer, 0, SEEK_SET);
    zip_source_read(buffer, out.data(), zip_uint64_t(out.size()));
    zip_source_close(buffer);
    zip_source_free(buffer);
    zip_error_fini(&error);
    return out;
}

// Returns the refusal's message, or "(read)" when the input was accepted. That text equals no
// expected message, so a refusal that fails to happen shows up as a mismatch.
QString failure(const QByteArray& bytes)
{
    try {
        PdvPositionAnalytics::decode(s("7"), bytes);
    } catch (const AppError& e) {
        return e.message();
    }
    return s("(read)");
}

// Writes the mark and then each code unit low byte first, so the letter A becomes 41 00.
QByteArray utf16le(const QString& text)
{
    QByteArray out("\xff\xfe");
    for (const QChar c : text) {
        out.append(char(c.unicode() & 0xff));
        out.append(char(c.unicode() >> 8));
    }
    return out;
}

TEST(PdvAnalyticsCsv, TheDialect)
{
    // The second case is a tie between comma and semicolon, and its short second row shows that
    // this reader leaves width checks to decode. ",\n" keeps its two empty cells, since only a row
    // of one unquoted empty cell is dropped.
    const std::pair<const char*, QList<QStringList>> cases[] = {
        {"a;b\n1;2", {{s("a"), s("b")}, {s("1"), s("2")}}},
        {"a,b;c,d;e\n1", {{s("a"), s("b;c"), s("d;e")}, {s("1")}}},
        {"a\tb\r\n1\t2\r\n", {{s("a"), s("b")}, {s("1"), s("2")}}},
        {"\"x, \"\"y\"\"\nz\",b\n\n\n1,2\n", {{s("x, \"y\"\nz"), s("b")}, {s("1"), s("2")}}},
        {",\n", {{s(""), s("")}}},
        {"a\r\rb", {{s("a")}, {s("b")}}},
        {"\"\"", {{s("")}}},
        {"a,\"b\"", {{s("a"), s("b")}}},
        {" a , b ", {{s(" a "), s(" b ")}}},
    };
    for (const auto& [text, rows] : cases)
        EXPECT_EQ(pdvAnalyticsCsv(s(text)), rows) << text;
    // In the second text the four quotes are two literal ones, so the field closes after b and the
    // x is refused. In the third the last two quotes make one literal quote, and the field is
    // still open at the end.
    const std::pair<const char*, const char*> refused[] = {
        {"a\"b,c", "Neispravni navodnici CSV analitike."},
        {"\"a\"\"\"\"b\"x", "Neočekivan tekst posle CSV polja."},
        {"\"a\"\"", "Nepotpuna CSV analitika."},
        {"\"a\" ,b", "Neočekivan tekst posle CSV polja."},
    };
    for (const auto& [text, message] : refused) {
        try {
            pdvAnalyticsCsv(s(text));
            ADD_FAILURE() << text;
        } catch (const AppError& e) {
            EXPECT_EQ(e.message(), s(message)) << text;
        }
    }
}

TEST(PdvPositionAnalytics, OneTextInEitherEncodingAndThePositionFilter)
{
    // The third row has a leading space before its position and an empty last cell; it still has
    // three cells and is therefore accepted.
    const QString text = s("Pozicija u Prilogu 1;Broj;Osnovica\r\n1.1;F-1;1234.5\r\n1.10;F-2;10\r\n 1.1;F-3;\r\n");
    const PdvPositionAnalytics utf8 = PdvPositionAnalytics::decode(s("17"), "\xef\xbb\xbf" + text.toUtf8());
    // The helper already writes a mark, so this input starts with two. The rows match the UTF-8
    // ones only if the second is removed as well.
    const PdvPositionAnalytics utf16 = PdvPositionAnalytics::decode(s("17"), utf16le(QChar(0xFEFF) + text));
    EXPECT_EQ(utf8.header(), (QStringList{s("Pozicija u Prilogu 1"), s("Broj"), s("Osnovica")}));
    EXPECT_EQ(utf8.rows(), utf16.rows());
    // An assertion that stops the test, because the next line indexes the first row.
    ASSERT_EQ(utf8.rows().size(), 3);
    EXPECT_EQ(utf8.rows()[0].find(s("C2"))->text(), s("1234.5"));
    EXPECT_EQ(utf8.forPosition(s("1.1")).size(), 1) << "exact: not 1.10, not \" 1.1\"";
    EXPECT_EQ(utf8.forPosition(std::nullopt).size(), 3);
    EXPECT_EQ(utf8.sourceExtension(), s("csv"));
    EXPECT_TRUE(PdvPositionAnalytics::decode(s("1"), "Position;X").rows().isEmpty()) << "a header without rows is valid";
}

TEST(PdvPositionAnalytics, TheMembersOfAZip)
{
    const QByteArray head = "Pozicija;Broj\n";
    // Covers a skipped text file, an upper-case extension in a subfolder, and a UTF-16 member
    // among UTF-8 ones. Each member brings its own header, and the rows must follow the archive's
    // order.
    const QByteArray zip = zipOf({{"a.csv", head + "1.1;A\n"}, {"notes.txt", "x"}, {"sub/REPORT.CSV", head + "2.1;B\n"}, {"c.csv", utf16le(s("Pozicija;Broj\n3.1;C"))}});
    const PdvPositionAnalytics a = PdvPositionAnalytics::decode(s("5"), zip);
    QStringList positions;
    for (const ZuvJsonMap& r : a.rows())
        positions.append(r.find(s("_POS"))->text());
    EXPECT_EQ(positions, (QStringList{s("1.1"), s("2.1"), s("3.1")}));
    EXPECT_EQ(a.sourceExtension(), s("zip"));
    EXPECT_EQ(a.source(), zip);
}

TEST(PdvPositionAnalytics, EveryRefusal)
{
    const QByteArray head = "Pozicija;Broj\n";
    // One such member fits the limit but two exceed it: 2 * (15728640 + 1) is already 2 over
    // 31457280. Repeated letters compress well, so the archive itself stays under the limit on
    // received bytes and the inflated total is what gets refused.
    const QByteArray bomb(PdvPositionAnalytics::kLimit / 2 + 1, 'a');
    // Some inputs give their length explicitly; the one with a zero byte would otherwise end
    // there. The literal before "a" is split because the letter would be read as part of the hex
    // escape.
    const std::pair<QByteArray, const char*> cases[] = {
        {QByteArray(PdvPositionAnalytics::kLimit + 1, 'x'), "Analitika prelazi dozvoljenu veličinu."},
        {zipOf({{"a.csv", head + bomb}, {"b.csv", head + bomb}}), "Raspakovana analitika je prevelika."},
        {zipOf({{"a.txt", head}}), "Paket nema CSV analitiku."},
        {QByteArray("\xff\xfe" "a", 3), "Nepotpuna UTF-16 analitika."},
        {QByteArray("\xfe\xff\0P", 4), "Analitika je zapisana kao UTF-16 big-endian; podržani su UTF-8 i UTF-16 little-endian."},
        {"", "CSV analitika nema zaglavlje."},
        {"Broj;Iznos\n1;2", "Analitika nema kolonu Pozicija. Izvor nije tretiran kao prazan rezultat."},
        {"Broj\n", "Analitika nema kolonu Pozicija. Izvor nije tretiran kao prazan rezultat."},
        {zipOf({{"a.csv", head}, {"b.csv", "Broj;Pozicija\n"}}), "CSV datoteke nemaju isti raspored kolona."},
        {head + "1.1", "Nepotpun red CSV analitike."},
        {head + "1.1;a;b", "Nepotpun red CSV analitike."},
        {"Pozicija\n\"a\"b", "Neočekivan tekst posle CSV polja."},
        {"Pozicija\n\xc3\x28", "Analitika nije ispravan UTF-8 tekst."},
        {"PK\x03\x04 broken", "Analitika nije ispravna ZIP arhiva."},
    };
    for (const auto& [bytes, message] : cases)
        EXPECT_EQ(failure(bytes), s(message)) << message;
}

TEST(PdvPositionAnalytics, TheExportReadsBackInPython)
{
    const PdvPositionAnalytics a = PdvPositionAnalytics::decode(s("5"), "Pozicija,Opis,Osnovica\n1.1,\"Reč \"\"x\"\", y\",1234.5\n");
    const QByteArray csv = pdvAnalyticsCsvExport(a.header(), a.rows());
    EXPECT_TRUE(csv.startsWith("\xef\xbb\xbf\"Pozicija\",\"Opis\""));
    EXPECT_FALSE(csv.endsWith("\r\n"));
    QTemporaryDir dir;
    QFile file(dir.filePath(s("a.csv")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(csv);
    // Closing flushes the data to disk before the Python process opens the file.
    file.close();
    QProcess python;
    python.start(s("python3"), {s("-c"), s("import csv,sys,json; print(json.dumps(list(csv.reader(open(sys.argv[1], encoding='utf-8-sig', newline='')))))"),
                                file.fileName()});
    ASSERT_TRUE(python.waitForFinished(30000));
    EXPECT_EQ(python.readAllStandardOutput().trimmed(),
              QByteArray(R"([["Pozicija", "Opis", "Osnovica"], ["1.1", "Re\u010d \"x\", y", "1234.5"]])"));
    EXPECT_TRUE(pdvAnalyticsAmountColumn(s("Osnovica")));
    EXPECT_TRUE(pdvAnalyticsAmountColumn(s("Iznos PDV 20 %")));
    EXPECT_FALSE(pdvAnalyticsAmountColumn(s("PDV 8")));
    EXPECT_FALSE(pdvAnalyticsAmountColumn(s("Broj")));
}

} // namespace

// Millions of short rows fit the size limit: they are kept as their cells' letters and ends, not as
// a map and a text of their own per cell, and not held a second time as the CSV reader's lists.
TEST(PdvPositionAnalytics, MillionsOfShortRowsStayWithinTheirMemory)
{
    QByteArray csv = "Pozicija\n";
    csv.reserve(PdvPositionAnalytics::kLimit);
    // Each pass adds 5 bytes while the size is below the limit minus 6, so the text cannot pass
    // the limit and decode accepts it.
    while (csv.size() < PdvPositionAnalytics::kLimit - 6)
        csv += "1.1\r\n";
    // The header line takes 9 bytes and each row 5, which makes 6291453 rows.
    const qsizetype rows = (csv.size() - 9) / 5;
    // Created after the input text is built, so that the text's own memory is not part of the
    // growth being measured.
    const test::CostProbe probe;
    {
        const PdvPositionAnalytics a = PdvPositionAnalytics::decode(s("9"), csv);
        ASSERT_EQ(a.rowCount(), rows);
        // No row matches, so this walks all the rows without building a single map.
        EXPECT_TRUE(a.forPosition(s("2.2")).isEmpty());
    }
    // 400 << 20 is 419430400 bytes, about 66 per row. The stored form needs 14 of them: three
    // 2-byte characters and one 8-byte end offset.
    EXPECT_LT(probe.peakGrowthBytes(), qint64(400) << 20) << rows << " rows";
}

