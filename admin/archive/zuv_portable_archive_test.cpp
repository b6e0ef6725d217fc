// The portable archive written and read back: values kept exactly (null apart from empty, long
// decimals as their text, any letters), the tools' view of the ZIP, and the limits of unpacking.

#include "admin/archive/zuv_portable_archive.h"

#include "testing/zuv_test_support.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <zip.h>

namespace zuv::admin {
namespace {

TableDef table(const QString& name, const QList<FieldDef>& fields)
{
    TableDef t;
    t.name = name;
    t.fields = fields;
    return t;
}

// Text fields and a number with decimals, so that both the definition and the rows have something
// to lose on the way.
const TableDef kPartners = table(QStringLiteral("s_pp"), {{QStringLiteral("sifra"), QStringLiteral("C"), 5, 0},
                                                          {QStringLiteral("naziv"), QStringLiteral("C"), 60, 0},
                                                          {QStringLiteral("rabat"), QStringLiteral("N"), 15, 4}});

// Each row holds something that could be damaged: quotes and letters outside ASCII, a null beside
// an empty text, and a line break within a value, which must not split the row in a format of one
// row a line.
QList<QStringList> kRows{
    {QStringLiteral("00001"), QStringLiteral("Đurđevak d.o.o. \"Čačak\""), QStringLiteral("12345678901.1234")},
    {QStringLiteral("00002"), QString(), QStringLiteral("")},
    {QStringLiteral("00003"), QStringLiteral("line\nbreak"), QStringLiteral("-0.0001")},
};

// Writes kRows and a second table without rows. The writer is gone when the path is returned, so
// the tests work on a finished archive.
QString writeSample(const QString& path)
{
    PortableArchiveWriter writer(path);
    writer.beginTable(kPartners);
    for (const QStringList& row : kRows)
        writer.addRow(row);
    // Starting the second table closes the first; endTable is not called here on purpose of
    // covering that path.
    writer.beginTable(table(QStringLiteral("s_mag"), {{QStringLiteral("sifra"), QStringLiteral("C"), 3, 0}}));
    writer.finish({{"firm_id", "00123"}});
    return path;
}

// The entry `name` of the archive replaced by `bytes`, as a damaged or hostile archive has it.
void replaceEntry(const QString& path, const char* name, const QByteArray& bytes)
{
    int code = 0;
    zip_t* zip = zip_open(QFile::encodeName(path).constData(), 0, &code);
    ASSERT_NE(zip, nullptr);
    zip_source_t* source = zip_source_buffer(zip, bytes.constData(), zip_uint64_t(bytes.size()), 0);
    // An entry that is not there gives -1, which as an unsigned index is out of range, so the
    // replacement fails and the assertion reports it. `bytes` has to live until zip_close, which
    // is when it is read.
    ASSERT_EQ(zip_file_replace(zip, zip_uint64_t(zip_name_locate(zip, name, 0)), source, 0), 0);
    ASSERT_EQ(zip_close(zip), 0);
}

// Turns opening and reading into one text to compare: the message of the refusal, or "(read)" when
// all went through. Refusals by the constructor and by readRows look alike here.
QString refusalOf(const QString& path)
{
    try {
        PortableArchiveReader reader(path);
        reader.readRows(QStringLiteral("s_pp"), [](const QStringList&) { return true; });
    } catch (const AppError& e) {
        return e.message();
    }
    return QStringLiteral("(read)");
}

TEST(PortableArchive, RowsComeBackExactlyAsTheyWentIn)
{
    QTemporaryDir dir;
    const QString path = writeSample(dir.filePath(QStringLiteral("a.zip")));
    // finish() renames its temporary file, so none may be left beside the archive.
    EXPECT_FALSE(QFile::exists(path + QStringLiteral(".tmp")));
    PortableArchiveReader reader(path);
    // The names come back in the order the tables were begun, not sorted.
    EXPECT_EQ(reader.tables().names(), (QStringList{QStringLiteral("s_pp"), QStringLiteral("s_mag")}));
    EXPECT_EQ(reader.tables().find(QStringLiteral("s_pp"))->fields, kPartners.fields);
    EXPECT_EQ(reader.manifest().value(QStringLiteral("firm_id")).toString(), QStringLiteral("00123"));
    EXPECT_EQ(reader.manifest().value(QStringLiteral("rows")).toObject().value(QStringLiteral("s_pp")).toInt(), 3);
    QList<QStringList> back;
    reader.readRows(QStringLiteral("s_pp"), [&](const QStringList& row) {
        back.append(row);
        return true;
    });
    ASSERT_EQ(back, kRows);
    // QString compares null and empty as equal, so the comparison of the lists above cannot tell
    // them apart; these two lines do.
    EXPECT_TRUE(back[1][1].isNull()) << "null stays null";
    EXPECT_FALSE(back[1][2].isNull()) << "an empty text stays a text";
    int magacini = 0;
    // The callback must not run at all for a table without rows; the comma lets it count and still
    // return true.
    reader.readRows(QStringLiteral("s_mag"), [&](const QStringList&) { return ++magacini, true; });
    EXPECT_EQ(magacini, 0);
}

TEST(PortableArchive, TheToolsReadTheZip)
{
    QTemporaryDir dir;
    const QString path = writeSample(dir.filePath(QStringLiteral("a.zip")));
    // Tests the archive's integrity with a program that shares no code with the writer; skipped
    // quietly where it is not installed.
    if (!QStandardPaths::findExecutable(QStringLiteral("unzip")).isEmpty())
        EXPECT_EQ(QProcess::execute(QStringLiteral("unzip"), {QStringLiteral("-tq"), path}), 0);
    if (QStandardPaths::findExecutable(QStringLiteral("python3")).isEmpty())
        GTEST_SKIP() << "python3 is not installed";
    QProcess python;
    // Reads the rows with Python's own ZIP and JSON modules. The long decimal must print digit for
    // digit, which shows it travels as text, and the null must arrive as None.
    python.start(QStringLiteral("python3"),
                 {QStringLiteral("-c"), QStringLiteral("import json,sys,zipfile\n"
                                                       "z=zipfile.ZipFile(sys.argv[1]); assert z.testzip() is None\n"
                                                       "rows=[json.loads(l) for l in z.read('tables/s_pp.jsonl').decode().splitlines()]\n"
                                                       "print(rows[0][2], rows[1][1])"),
                  path});
    ASSERT_TRUE(python.waitForFinished(30000));
    EXPECT_EQ(python.exitCode(), 0) << python.readAllStandardError().toStdString();
    // Trimmed because print ends its output with a line break.
    EXPECT_EQ(python.readAllStandardOutput().trimmed(), QByteArray("12345678901.1234 None"));
}

TEST(PortableArchive, UnpackingCountsTheBytesReallyReadAndBadContentIsRefused)
{
    QTemporaryDir dir;
    const QString path = writeSample(dir.filePath(QStringLiteral("a.zip")));
    // Limits that the small sample stays under, so this reader shows that limits alone do not
    // refuse good content.
    PortableArchiveReader reader(path, {.maxEntryBytes = 100000, .maxTotalBytes = 100000, .maxLineBytes = 100000});
    const auto rowsOf = [&](PortableArchiveReader& r) {
        r.readRows(QStringLiteral("s_pp"), [](const QStringList&) { return true; });
    };
    EXPECT_NO_THROW(rowsOf(reader));
    try {
        // The line limit holds for table rows, not for the manifest or the definition, so the
        // constructor passes and the refusal comes from readRows. The first sample row takes more
        // than 50 bytes as JSON, over the 40 allowed.
        PortableArchiveReader small(path, {.maxEntryBytes = 100000, .maxTotalBytes = 100000, .maxLineBytes = 40});
        rowsOf(small);
        FAIL() << "a row longer than the limit was read";
    } catch (const AppError& e) {
        EXPECT_EQ(e.message(), QStringLiteral("Prenosna arhiva: red u tabeli s_pp je prevelik."));
    }

    struct Case
    {
        const char* what;
        QString definitionName;
        QString error;
    };
    const QList<Case> names{
        {"a quote", QStringLiteral("s\"pp"), QStringLiteral("Prenosna arhiva: neispravan naziv tabele \"s\"pp\".")},
        {"a blank", QStringLiteral("s pp"), QStringLiteral("Prenosna arhiva: neispravan naziv tabele \"s pp\".")},
    };
    for (const Case& c : names) {
        // Goes straight to portableTables, without an archive, since the name check is made there.
        QJsonObject def{{"tables", QJsonArray{QJsonObject{{"name", c.definitionName},
                                                          {"fields", QJsonArray{QJsonObject{{"name", "a"}, {"type", "C"}}}}}}}};
        try {
            portableTables(def);
            // Does not leave the test, so the remaining names are still tried.
            ADD_FAILURE() << c.what;
        } catch (const AppError& e) {
            EXPECT_EQ(e.message(), c.error) << c.what;
        }
    }
    const QString junk = dir.filePath(QStringLiteral("junk.zip"));
    {
        QFile f(junk);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("not a zip at all");
    }
    // Braces are needed: with parentheses the statement would declare a new variable called junk
    // instead of opening the file.
    EXPECT_THROW(PortableArchiveReader{junk}, AppError);
}

// The manifest's count of a table's rows is held against its entry, and a table of nothing but
// blank lines (64 MB of them pack into a few kilobytes) is refused at its first thousand instead of
// read through line by line to no row at all.
TEST(PortableArchive, ATableHoldsTheRowsItsManifestCountsAndNoRunOfBlankLines)
{
    const QByteArray threeRows = QByteArray("[\"00001\",\"a\",\"1\"]\n[\"00002\",\"b\",\"2\"]\n[\"00003\",\"c\",\"3\"]\n");
    // Gives a complete manifest, because the reader checks the format and version before any row
    // is counted.
    const auto manifestCounting = [](int rows) {
        return QJsonDocument(QJsonObject{{"format", "zuv-portable"}, {"version", 1}, {"rows", QJsonObject{{"s_pp", rows}, {"s_mag", 0}}}})
            .toJson();
    };
    struct Case
    {
        const char* what;
        QByteArray rows;
        int counted;
        QString error;
    };
    // With 5 counted, the three rows are read and the shortfall shows at the end; with 2 counted,
    // the third row is refused as it comes. Two extra line breaks make three blank lines with the
    // empty rest after the last break, far below the limit of 1000. The 64 MB stay within the
    // default entry limit, so it is the blank line rule that answers.
    const QList<Case> cases{
        {"as counted", threeRows, 3, QStringLiteral("(read)")},
        {"a last blank line or two", threeRows + "\n\n", 3, QStringLiteral("(read)")},
        {"fewer than counted", threeRows, 5, QStringLiteral("Prenosna arhiva: broj redova tabele s_pp ne odgovara manifestu (5).")},
        {"more than counted", threeRows, 2, QStringLiteral("Prenosna arhiva: broj redova tabele s_pp ne odgovara manifestu (2).")},
        {"64 MB of blank lines", threeRows + QByteArray(64 << 20, '\n'), 3, QStringLiteral("Prenosna arhiva: tabela s_pp ima prazne redove.")},
    };
    for (const Case& c : cases) {
        QTemporaryDir dir;
        const QString path = writeSample(dir.filePath(QStringLiteral("a.zip")));
        // Rows and manifest are replaced together, so each case controls both sides of the
        // comparison.
        replaceEntry(path, "tables/s_pp.jsonl", c.rows);
        replaceEntry(path, "manifest.json", manifestCounting(c.counted));
        EXPECT_EQ(refusalOf(path), c.error) << c.what;
    }
}

// A refused row closes the table's entry: a thousand refusals leave no inflater behind each.
TEST(PortableArchive, ARefusedRowLeavesTheEntryClosed)
{
    QTemporaryDir dir;
    const QString path = writeSample(dir.filePath(QStringLiteral("a.zip")));
    // The second row has the right width but holds numbers, so it fails on the kind of value. The
    // manifest still counts three rows, which two do not exceed, so the count does not answer
    // first.
    replaceEntry(path, "tables/s_pp.jsonl", "[\"00001\",\"a\",\"1\"]\n[1,2,3]\n");
    // One refusal runs before the probe is made, so memory taken once on first use is not measured
    // as growth.
    ASSERT_EQ(refusalOf(path), QStringLiteral("Prenosna arhiva: neispravan red u tabeli s_pp."));
    const test::CostProbe probe;
    for (int i = 0; i < 2000; ++i)
        ASSERT_EQ(refusalOf(path), QStringLiteral("Prenosna arhiva: neispravan red u tabeli s_pp."));
    // Spread over 2000 refusals, 16 MB leaves about 8 KB for each, so even a small remainder kept
    // per refusal would add up past it.
    EXPECT_LT(probe.peakGrowthBytes(), 16 << 20);
}

} // namespace
} // namespace zuv::admin
