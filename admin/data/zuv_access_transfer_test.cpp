// An Access MDB file read by the local transfer program: testdata/access/firma.mdb (written by
// make_mdb.py beside it) holds goods and orders in the server's field names, in mixed letter case,
// with fields missing, a null, letters čćšžđ, currency, decimal, double, date and boolean columns,
// long texts in the row and on pages of their own, a deleted row not yet compacted away, and one
// table the definition lacks. Read straight through the program and through the service
// into the real server; written back into new MDB files (the fixture's archive, a wide and a long
// table, the demo year from the server) and read again by the program and by mdb-export.

#include "admin/archive/zuv_portable_archive.h"
#include "admin/data/zuv_database_transfer.h"

#include "app/server/server_test_support.h"
#include "platform/sql/base_sql_parser.h"
#include "platform/sql/sqlite_db.h"
#include "testing/zuv_server_test_call.h"
#include "testing/zuv_test_support.h"
#include "ui/desktop/desktop_test_support.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QMap>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

namespace zuv::admin {
namespace {

using zuv::test::runTask;

QString fixture()
{
    return zuv::test::sourceDir() + QStringLiteral("/testdata/access/firma.mdb");
}

// Started as a process of its own, so the tests see what a caller sees: lines on standard output
// and an exit code.
QString transferProgram()
{
    return zuv::test::buildDir() + QStringLiteral("/host/zuv_transfer");
}

// The program's answer to one request: its lines, the last one the final line.
struct Answer
{
    // All the objects the program printed, progress first. With no lines at all last() gives an
    // empty object, and error() and result() are then empty too.
    QList<QJsonObject> lines;
    // Stays -1 until a process has ended, so an answer never filled in can't pass for success.
    int exitCode = -1;
    QJsonObject last() const { return lines.isEmpty() ? QJsonObject{} : lines.last(); }
    QString error() const { return last().value(QStringLiteral("error")).toString(); }
    QJsonObject result() const { return last().value(QStringLiteral("result")).toObject(); }
};

// Each test gets its own temporary folder with schema.json, the archives and, where a test puts
// one there, the cancel file. ask() runs the program once on those files; archiveRows() and
// expectSameArchives() then read what it left.
class AccessTransfer : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        QFile ini(zuv::test::sourceDir() + QStringLiteral("/appserver/resources/BASE_SQL.INI"));
        ASSERT_TRUE(ini.open(QIODevice::ReadOnly));
        QFile schema(path(QStringLiteral("schema.json")));
        ASSERT_TRUE(schema.open(QIODevice::WriteOnly));
        // The definition goes to the program as JSON made from the server's own BASE_SQL.INI. The
        // file is closed, and so fully written, when SetUp ends. Tests with tables of their own
        // write over it.
        schema.write(QJsonDocument(portableDefinition(BaseSqlParser::parse(QString::fromUtf8(ini.readAll())))).toJson());
    }

    QString path(const QString& name) const { return m_dir.filePath(name); }

    // One request, one run. The archive is given both as output and as input: an export writes it
    // and an import reads it. The defaults let an import follow an export without naming the file
    // again.
    Answer ask(const QString& action, const QString& file, const QString& kind = QStringLiteral("Access"),
               const QString& archive = QStringLiteral("out.zip"))
    {
        const QJsonObject request{{QStringLiteral("action"), action},
                                  {QStringLiteral("kind"), kind},
                                  {QStringLiteral("config"), QJsonObject{{QStringLiteral("file"), file}}},
                                  {QStringLiteral("schema_file"), path(QStringLiteral("schema.json"))},
                                  {QStringLiteral("cancel_file"), path(QStringLiteral("cancel"))},
                                  {QStringLiteral("output"), path(archive)},
                                  {QStringLiteral("input"), path(archive)}};
        QProcess process;
        // Standard error is thrown away, since the answer is read from standard output alone.
        process.setStandardErrorFile(QProcess::nullDevice());
        process.start(transferProgram());
        EXPECT_TRUE(process.waitForStarted()) << transferProgram().toStdString();
        // The request is a single line, hence the compact JSON with a line end; closing the
        // channel after it tells the program that no more input comes.
        process.write(QJsonDocument(request).toJson(QJsonDocument::Compact) + '\n');
        process.closeWriteChannel();
        EXPECT_TRUE(process.waitForFinished(60000));
        Answer answer;
        answer.exitCode = process.exitCode();
        for (const QByteArray& line : process.readAllStandardOutput().split('\n'))
            if (!line.isEmpty())
                answer.lines.append(QJsonDocument::fromJson(line).object());
        // Progress lines have a "done" as well, but theirs is a number, and toBool() reads a
        // number as false. So this holds for a final line and fails when the output stops after
        // progress.
        EXPECT_TRUE(answer.last().value(QStringLiteral("done")).toBool()) << "no final line";
        return answer;
    }

    // The callback returns true to be given the next row, so the whole table is collected. The
    // values stand in the order of the archive's definition; valueOf() finds one by its field
    // name.
    QList<QStringList> archiveRows(const QString& table, const QString& archive = QStringLiteral("out.zip"))
    {
        PortableArchiveReader reader(path(archive));
        QList<QStringList> rows;
        reader.readRows(table, [&](const QStringList& values) {
            rows.append(values);
            return true;
        });
        return rows;
    }

    // Removed with all its files when the test ends, so no test finds another's archive or cancel
    // file.
    QTemporaryDir m_dir;
};

// The value of `field` in a row of `table` as the archive's definition orders it.
QString valueOf(const PortableArchiveReader& reader, const QString& table, const QStringList& row, const QString& field)
{
    // Names are compared exactly, in the lower case of the definition. An unknown table or field
    // is reported as a failure, because an empty text returned quietly would pass wherever an
    // empty value is expected.
    for (const TableDef& def : reader.tables())
        if (def.name == table)
            for (int i = 0; i < def.fields.size(); ++i)
                if (def.fields[i].name == field)
                    return row.value(i);
    ADD_FAILURE() << "no field " << table.toStdString() << '.' << field.toStdString();
    return {};
}

TEST_F(AccessTransfer, ReadsTheDefinitionsTablesWithExactValues)
{
    const Answer answer = ask(QStringLiteral("export"), fixture());
    ASSERT_EQ(answer.exitCode, 0) << answer.error().toStdString();
    const QJsonObject result = answer.result();
    EXPECT_EQ(result.value(QStringLiteral("table_count")).toInt(), 3) << "the table the definition lacks stays out";
    // 3 goods, 1200 orders and 1 firm row.
    EXPECT_EQ(result.value(QStringLiteral("rows")).toInteger(), 1204);
    // The fields of the definition that the file has no column for; the export fills them with
    // empty texts and names them here as table.field.
    const QJsonArray filled = result.value(QStringLiteral("filled_fields")).toArray();
    EXPECT_TRUE(filled.contains(QStringLiteral("s_roba.matbr")));
    EXPECT_TRUE(filled.contains(QStringLiteral("f_nalog.nalog")));
    EXPECT_FALSE(filled.contains(QStringLiteral("s_roba.sifra"))) << "names compare without letter case";

    PortableArchiveReader reader(path(QStringLiteral("out.zip")));
    EXPECT_EQ(reader.manifest().value(QStringLiteral("source")).toString(), QStringLiteral("Access"));
    EXPECT_EQ(reader.manifest().value(QStringLiteral("rows")).toObject().value(QStringLiteral("f_nalog")).toInt(), 1200);
    const QList<QStringList> goods = archiveRows(QStringLiteral("s_roba"));
    ASSERT_EQ(goods.size(), 3) << "the deleted row stays out";
    const auto goodsValue = [&](int row, const char* field) { return valueOf(reader, QStringLiteral("s_roba"), goods[row], QLatin1String(field)); };
    struct Expected
    {
        int row;
        const char* field;
        QString value;
    };
    // Row, field and the exact text. The price 922337203685477.5807 is the largest value of the
    // currency type, 2^63-1 divided by 10000; its 19 digits don't fit a double, so a reading
    // through one would change it. 1900-01-01 06:00:00 lies two and a quarter days after Access's
    // day zero, 1899-12-30.
    const Expected expected[] = {
        {0, "auto", QStringLiteral("1")},
        {0, "naziv", QStringLiteral("Čokolada šećerna")},
        {1, "naziv", QStringLiteral("Žičani ćup")},
        {2, "naziv", QStringLiteral("Džem od šljiva")},
        {0, "cena", QStringLiteral("1234.5678")},
        {1, "cena", QStringLiteral("-0.0100")},
        {2, "cena", QStringLiteral("922337203685477.5807")},
        {0, "porez", QStringLiteral("20.00")},
        {2, "porez", QStringLiteral("-99.99")},
        {0, "os_rezi", QStringLiteral("0.1")},
        {1, "os_rezi", QStringLiteral("1234567.125")},
        {0, "fax", QStringLiteral("1.1")},
        {2, "fax", QStringLiteral("-0.5")},
        {0, "marka", QStringLiteral("-12")},
        {1, "marka", QStringLiteral("32767")},
        {1, "grupa", QStringLiteral("255")},
        {0, "datum", QStringLiteral("2026-03-15")},
        {1, "datum", QStringLiteral("2025-12-31")},
        {0, "dt_last", QStringLiteral("2026-01-05 08:30:15")},
        {1, "dt_last", QStringLiteral("1900-01-01 06:00:00")},
        {0, "barkod", QStringLiteral("8600001234567")},
        {1, "barkod", QStringLiteral("Dug opis: ") + QStringLiteral("ćevap ").repeated(200)},
        {2, "barkod", QStringLiteral("Bulevar ").repeated(300)},
        {0, "adresa", QStringLiteral("Ulica ") + QString(20000, u'ž')},
        {2, "adresa", QStringLiteral("")},
        {0, "matbr", QStringLiteral("")},
    };
    // These are EXPECTs, so one run shows all the fields that differ; row and field are printed
    // because the values alone don't tell which case failed.
    for (const Expected& e : expected)
        EXPECT_EQ(goodsValue(e.row, e.field), e.value) << e.row << ' ' << e.field;
    // isNull() is needed since a null QString equals an empty one, so the comparisons above can't
    // tell them apart.
    EXPECT_TRUE(goodsValue(1, "jm").isNull()) << "a null stays null";
    EXPECT_TRUE(goodsValue(2, "datum").isNull());
    EXPECT_FALSE(goodsValue(0, "matbr").isNull()) << "a missing field is an empty text";

    const QList<QStringList> orders = archiveRows(QStringLiteral("f_nalog"));
    ASSERT_EQ(orders.size(), 1200) << "every data page of the table";
    // A yes/no column becomes T or F where the definition has a logical field.
    EXPECT_EQ(valueOf(reader, QStringLiteral("f_nalog"), orders[0], QStringLiteral("has_items")), QStringLiteral("T"));
    EXPECT_EQ(valueOf(reader, QStringLiteral("f_nalog"), orders[1], QStringLiteral("has_items")), QStringLiteral("F"));
    const QList<QStringList> firm = archiveRows(QStringLiteral("fglobal"));
    ASSERT_EQ(firm.size(), 1);
    EXPECT_EQ(valueOf(reader, QStringLiteral("fglobal"), firm[0], QStringLiteral("gnaziv")), QStringLiteral("Firma Đurđević i sinovi d.o.o."));
    EXPECT_EQ(valueOf(reader, QStringLiteral("fglobal"), firm[0], QStringLiteral("gsw_num_oj")), QStringLiteral("T"));
    EXPECT_EQ(valueOf(reader, QStringLiteral("fglobal"), firm[0], QStringLiteral("gsw_num_pp")), QStringLiteral("F"));
    EXPECT_EQ(valueOf(reader, QStringLiteral("fglobal"), firm[0], QStringLiteral("gsw_psnal")), QStringLiteral("true"))
        << "a boolean in a text field as PostgreSQL writes one";
    EXPECT_EQ(valueOf(reader, QStringLiteral("f_nalog"), orders[2], QStringLiteral("status")), QString());
    // The last of the 1200 rows, index 1199, has number 01200, so nothing was lost or shifted over
    // the pages.
    EXPECT_EQ(valueOf(reader, QStringLiteral("f_nalog"), orders[1199], QStringLiteral("brnal")), QStringLiteral("01200"));
    EXPECT_EQ(valueOf(reader, QStringLiteral("f_nalog"), orders[1199], QStringLiteral("datum")), QStringLiteral("2026-04-16"));
}

TEST_F(AccessTransfer, ReportsProgressAsThePostgresReadingDoes)
{
    const Answer answer = ask(QStringLiteral("export"), fixture());
    ASSERT_EQ(answer.exitCode, 0) << answer.error().toStdString();
    QStringList lines;
    // Each progress line becomes one text such as "message|500/1204", with "|fixed" added when the
    // line carries can_cancel. Lines of other phases and the final line are left out.
    for (const QJsonObject& line : answer.lines)
        if (line.value(QStringLiteral("phase")).toString() == u"export")
            lines.append(line.value(QStringLiteral("message")).toString() + u'|' + QString::number(line.value(QStringLiteral("done")).toInteger())
                           + u'/' + QString::number(line.value(QStringLiteral("total")).toInteger())
                           + (line.contains(QStringLiteral("can_cancel")) ? QStringLiteral("|fixed") : QString()));
    // A line comes at every 500 rows: 500 and 1000 of 1204. The tables of 3 rows and of 1 row are
    // too short for lines of their own.
    EXPECT_EQ(lines, (QStringList{QStringLiteral("Čitanje Access MDB fajla…|0/1204"), QStringLiteral("Čitanje tabele f_nalog|500/1204"),
                                    QStringLiteral("Čitanje tabele f_nalog|1000/1204"), QStringLiteral("Pakovanje arhive…|1204/1204|fixed")}));
}

TEST_F(AccessTransfer, FailsWithAClearMessage)
{
    const QString missing = path(QStringLiteral("nema.mdb"));
    Answer answer = ask(QStringLiteral("export"), missing);
    EXPECT_EQ(answer.exitCode, 1);
    EXPECT_EQ(answer.error(), QStringLiteral("Access MDB fajl nije moguće otvoriti: ") + missing);

    const QString text = path(QStringLiteral("tekst.mdb"));
    QFile file(text);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // 15 bytes a thousand times over, 15,000 in all, so the file is refused for what it holds and
    // not for being shorter than a page.
    file.write(QByteArray("Ovo nije baza.\n").repeated(1000));
    file.close();
    answer = ask(QStringLiteral("export"), text);
    EXPECT_EQ(answer.exitCode, 1);
    // Just the beginning is compared, as the message may go on with a reason after the path.
    EXPECT_TRUE(answer.error().startsWith(QStringLiteral("Access MDB fajl nije moguće otvoriti: ") + text)) << answer.error().toStdString();
    EXPECT_FALSE(QFile::exists(path(QStringLiteral("out.zip"))));

    // A list of databases makes no sense for a single file: the action must fail with some
    // message, whose wording is left open here.
    answer = ask(QStringLiteral("databases"), fixture());
    EXPECT_EQ(answer.exitCode, 1);
    EXPECT_FALSE(answer.error().isEmpty());
}

// Damaged files (testdata/access/make_damaged.py): libmdb passes over a row it cannot place, hands
// over a field past its row, follows a memo chain that loops for ever and crashes on a catalog or a
// table that points past its page's rows; each is refused instead, and no archive is left.
TEST_F(AccessTransfer, ADamagedFileIsRefusedAndNothingOfItIsTaken)
{
    // Where a row can't be reached, the message gives the number of rows the table claims and the
    // number read: of 3, one is reached in past_page.mdb and two in moved_row.mdb. A row that is
    // reached but broken inside has a message without numbers.
    const struct
    {
        const char* file;
        const char* error;
    } cases[] = {
        {"past_page.mdb", "Tabela s_roba u Access MDB fajlu je oštećena: od 3 redova pročitano je 1."},
        {"moved_row.mdb", "Tabela s_roba u Access MDB fajlu je oštećena: od 3 redova pročitano je 2."},
        {"negative.mdb", "Tabela s_roba u Access MDB fajlu je oštećena: od 3 redova pročitano je 2."},
        {"far_field.mdb", "Red tabele s_roba u Access MDB fajlu je oštećen."},
        {"memo_loop.mdb", "Red tabele s_roba u Access MDB fajlu je oštećen."},
        {"table_map.mdb", "Tabela s_roba u Access MDB fajlu je oštećena."},
    };
    for (const auto& c : cases) {
        const Answer answer = ask(QStringLiteral("export"), zuv::test::sourceDir() + QStringLiteral("/testdata/access/damaged/") + c.file);
        EXPECT_EQ(answer.exitCode, 1) << c.file;
        EXPECT_EQ(answer.error(), QString::fromUtf8(c.error)) << c.file;
        // Checked after each file, as all of them would write the same out.zip.
        EXPECT_FALSE(QFile::exists(path(QStringLiteral("out.zip")))) << c.file;
    }
    // A catalog whose own definition points past its usage maps' page crashes libmdb while it reads
    // the catalog: the program still ends with the file's message.
    const QString crashing = zuv::test::sourceDir() + QStringLiteral("/testdata/access/damaged/catalog_map.mdb");
    for (const char* action : {"export", "probe"}) {
        const Answer answer = ask(QString::fromLatin1(action), crashing);
        EXPECT_EQ(answer.exitCode, 1) << action;
        // ask() also requires a final line here, so the program has to survive the crash in the
        // library and report it as an ordinary error with exit code 1.
        EXPECT_EQ(answer.error(), QStringLiteral("Access MDB fajl nije moguće otvoriti: ") + crashing
                                      + QStringLiteral(" (nije Access MDB fajl ili je oštećen)")) << action;
    }
    EXPECT_FALSE(QFile::exists(path(QStringLiteral("out.zip"))));
}

TEST_F(AccessTransfer, ProbeOpensTheFile)
{
    const Answer answer = ask(QStringLiteral("probe"), fixture());
    ASSERT_EQ(answer.exitCode, 0) << answer.error().toStdString();
    EXPECT_TRUE(answer.result().value(QStringLiteral("connected")).toBool());
    // All the tables of the file, with the one the definition lacks; the export of the same file
    // counts 3.
    EXPECT_EQ(answer.result().value(QStringLiteral("table_count")).toInt(), 4);
}

TEST_F(AccessTransfer, StopsWhenTheCancelFileIsThere)
{
    // The file has to be there before ask(), which returns when the program has already ended.
    QFile cancel(path(QStringLiteral("cancel")));
    ASSERT_TRUE(cancel.open(QIODevice::WriteOnly));
    cancel.write("cancel");
    cancel.close();
    const Answer answer = ask(QStringLiteral("export"), fixture());
    // A stopped run is not an error: it ends with 0, and the final line says that it was
    // cancelled.
    EXPECT_EQ(answer.exitCode, 0);
    EXPECT_TRUE(answer.last().value(QStringLiteral("cancelled")).toBool());
    EXPECT_FALSE(QFile::exists(path(QStringLiteral("out.zip")))) << "no archive from a stopped reading";
}

QByteArray bytesOf(const QString& file)
{
    // A file that can't be opened gives an empty array, so two missing files would compare equal;
    // the tests make sure that the files exist first.
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A number kept as its value: the same digits whatever zeros end the fraction.
QString numberValue(const QString& text)
{
    // Works on the text, so long numbers lose no digits: "20.00" becomes "20", "10.50" becomes
    // "10.5" and "-0.00" becomes "0". Zeros of a whole number such as "100" stay, because without
    // a point nothing is cut.
    QString t = text.trimmed();
    if (t.contains(u'.')) {
        while (t.endsWith(u'0'))
            t.chop(1);
        if (t.endsWith(u'.'))
            t.chop(1);
    }
    return t == u"-0" ? QStringLiteral("0") : t;
}

// Every table of two archives, row for row; numbers compared by value. An Access date or logical
// has no empty form: an empty date comes back as none, an empty logical as false.
void expectSameArchives(const QString& first, const QString& second)
{
    PortableArchiveReader a(first);
    PortableArchiveReader b(second);
    // A failed ASSERT leaves this function and not the test. Without equal numbers of tables, and
    // of rows further down, the comparison by index would read past the end of the shorter list.
    ASSERT_EQ(a.tables().size(), b.tables().size());
    for (const TableDef& def : a.tables()) {
        // Reads one table of either archive and brings its values to a common form, so both sides
        // go through the same rules. The callback takes the row by value because it changes it.
        const auto rows = [&](PortableArchiveReader& reader) {
            QList<QStringList> out;
            reader.readRows(def.name, [&](QStringList values) {
                for (int i = 0; i < values.size(); ++i) {
                    const QString& type = def.fields[i].type;
                    // A null number is left alone: numberValue() is for real digits, and the check
                    // for null below must still see it.
                    if (type == u"N" && !values[i].isNull())
                        values[i] = numberValue(values[i]);
                    else if (type == u"D" && values[i].isEmpty())
                        values[i] = QString();
                    else if (type == u"L" && values[i].isEmpty())
                        values[i] = QStringLiteral("F");
                }
                out.append(values);
                return true;
            });
            return out;
        };
        const QList<QStringList> before = rows(a);
        const QList<QStringList> after = rows(b);
        ASSERT_EQ(before.size(), after.size()) << def.name.toStdString();
        for (int r = 0; r < before.size(); ++r)
            for (int i = 0; i < def.fields.size(); ++i) {
                EXPECT_EQ(before[r][i], after[r][i]) << def.name.toStdString() << " row " << r << ' ' << def.fields[i].name.toStdString();
                // Equal texts are not enough, since null and empty compare equal; this finds a
                // null that came back as an empty text, or the reverse.
                EXPECT_EQ(before[r][i].isNull(), after[r][i].isNull())
                    << def.name.toStdString() << " row " << r << ' ' << def.fields[i].name.toStdString() << " null";
            }
    }
}

// What mdb-export (of the Access tools) prints for a table: its lines, the header first.
QStringList mdbExport(const QString& file, const QString& table)
{
    // A second reader, independent of the transfer program, so an error made alike in its writing
    // and its reading would still show.
    QProcess process;
    process.start(QStringLiteral("mdb-export"), {file, table});
    // A failed run comes back as a single line with the tool's message, so the tests' line counts
    // fail and those that print the lines show the reason.
    if (!process.waitForFinished(60000) || process.exitCode() != 0)
        return {QStringLiteral("mdb-export failed: ") + QString::fromUtf8(process.readAllStandardError())};
    return QString::fromUtf8(process.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
}

TEST_F(AccessTransfer, AnArchiveWrittenToMdbReadsBackEqualThroughOurReaderAndTheAccessTools)
{
    ASSERT_EQ(ask(QStringLiteral("export"), fixture()).exitCode, 0);
    const QString written = path(QStringLiteral("godina.mdb"));
    const Answer answer = ask(QStringLiteral("import"), written);
    ASSERT_EQ(answer.exitCode, 0) << answer.error().toStdString();
    EXPECT_EQ(answer.result().value(QStringLiteral("table_count")).toInt(), 3);
    // The tables are written in upper case, in the order of the archive.
    EXPECT_EQ(answer.result().value(QStringLiteral("tables")).toArray(), (QJsonArray{"S_ROBA", "F_NALOG", "FGLOBAL"}));
    EXPECT_EQ(answer.result().value(QStringLiteral("rows")).toInteger(), 1204);
    EXPECT_FALSE(answer.result().contains(QStringLiteral("backup"))) << "nothing was there to keep";
    EXPECT_TRUE(QDir(m_dir.path()).entryList({QStringLiteral("*.part")}, QDir::Files).isEmpty());

    // Read into an archive of its own, because out.zip is still needed for the comparison.
    const Answer back = ask(QStringLiteral("export"), written, QStringLiteral("Access"), QStringLiteral("back.zip"));
    ASSERT_EQ(back.exitCode, 0) << back.error().toStdString();
    EXPECT_FALSE(back.result().contains(QStringLiteral("filled_fields"))) << "every field of the definition is in the file";
    expectSameArchives(path(QStringLiteral("out.zip")), path(QStringLiteral("back.zip")));

    const QStringList goods = mdbExport(written, QStringLiteral("S_ROBA"));
    // The header and three rows; the indexes below are therefore the row numbers counted from 1.
    ASSERT_EQ(goods.size(), 4) << goods.join(u'\n').left(400).toStdString();
    EXPECT_TRUE(goods[0].startsWith(QStringLiteral("AUTO,SIFRA,NAZIV,"))) << goods[0].toStdString();
    EXPECT_TRUE(goods[1].contains(QStringLiteral("\"Čokolada šećerna\""))) << goods[1].toStdString();
    EXPECT_TRUE(goods[1].contains(QStringLiteral("Ulica ") + QString(20000, u'ž'))) << "a long text over pages of its own";
    // The searched text ends without the last space, so it is found whether or not the tool prints
    // that space.
    EXPECT_TRUE(goods[3].contains(QStringLiteral("Bulevar ").repeated(300).trimmed()));
    EXPECT_EQ(mdbExport(written, QStringLiteral("F_NALOG")).size(), 1201);
    EXPECT_TRUE(mdbExport(written, QStringLiteral("FGLOBAL")).value(1).contains(QStringLiteral("Firma Đurđević i sinovi d.o.o.")));
}

// A table of 200 fields (its definition over several pages, its texts turned memos that leave the
// row when it is full) and one of 30,000 rows.
TEST_F(AccessTransfer, AWideTableAndALongOneReadBackEqual)
{
    TableDef wide;
    wide.name = QStringLiteral("siroka");
    // Every tenth field, 9, 19, 29 and so on, is a number with three decimals; the other 180 are
    // texts of 40.
    for (int i = 0; i < 200; ++i)
        wide.fields.append({QStringLiteral("polje_broj_%1").arg(i), i % 10 == 9 ? QStringLiteral("N") : QStringLiteral("C"), 40, 3});
    TableDef tall;
    tall.name = QStringLiteral("duga");
    tall.fields = {{QStringLiteral("auto"), QStringLiteral("N"), 10, 0}, {QStringLiteral("opis"), QStringLiteral("C"), 30, 0},
                   {QStringLiteral("datum"), QStringLiteral("D"), 8, 0}, {QStringLiteral("ok"), QStringLiteral("L"), 1, 0}};
    {
        // Replaces the definition that SetUp wrote. The program reads both this file and the
        // archive, so the block has to close them before ask().
        QFile schema(path(QStringLiteral("schema.json")));
        ASSERT_TRUE(schema.open(QIODevice::WriteOnly));
        TableDefs defs;
        defs.insert(wide);
        defs.insert(tall);
        schema.write(QJsonDocument(portableDefinition(defs)).toJson());
        // Made with the writer directly, which wants the steps in order: each table begun, filled
        // and ended, and finish() after the last one.
        PortableArchiveWriter archive(path(QStringLiteral("out.zip")));
        archive.beginTable(wide);
        for (int r = 0; r < 40; ++r) {
            QStringList values;
            // In row 0 field 9 is "9.2", field 1 is "Šifra 1 reda 0 " twice, and field 0 is null,
            // as is every text whose row and field numbers add up to a multiple of 13. The texts
            // of one row come to about 5,000 characters, more than a page of the file holds.
            for (int i = 0; i < 200; ++i)
                values.append(i % 10 == 9 ? QStringLiteral("%1.%2").arg(r * 1000 + i).arg(i % 7)
                                          : (r + i) % 13 == 0 ? QString() : QStringLiteral("Šifra %1 reda %2 ").arg(i).arg(r).repeated(2));
            archive.addRow(values);
        }
        archive.endTable();
        archive.beginTable(tall);
        // The dates run through all of 2026 and start again at row 365; odd rows are T and even
        // ones F.
        for (int r = 0; r < 30000; ++r)
            archive.addRow({QString::number(r), QStringLiteral("Stavka %1").arg(r), QDate(2026, 1, 1).addDays(r % 365).toString(u"yyyy-MM-dd"),
                            r % 2 ? QStringLiteral("T") : QStringLiteral("F")});
        archive.endTable();
        archive.finish();
    }
    const QString written = path(QStringLiteral("siroka.mdb"));
    const Answer answer = ask(QStringLiteral("import"), written);
    ASSERT_EQ(answer.exitCode, 0) << answer.error().toStdString();
    EXPECT_EQ(answer.result().value(QStringLiteral("rows")).toInteger(), 30040);
    const Answer back = ask(QStringLiteral("export"), written, QStringLiteral("Access"), QStringLiteral("back.zip"));
    ASSERT_EQ(back.exitCode, 0) << back.error().toStdString();
    expectSameArchives(path(QStringLiteral("out.zip")), path(QStringLiteral("back.zip")));
    EXPECT_EQ(mdbExport(written, QStringLiteral("DUGA")).size(), 30001);
    const QStringList wideLines = mdbExport(written, QStringLiteral("SIROKA"));
    ASSERT_EQ(wideLines.size(), 41) << wideLines.value(0).left(300).toStdString();
    // Field 1, since field 0 of this row is null. The space before the closing quote must survive
    // as well.
    EXPECT_TRUE(wideLines[1].contains(QStringLiteral("\"Šifra 1 reda 0 Šifra 1 reda 0 \""))) << wideLines[1].left(300).toStdString();
}

// A long memo keeps the table's short texts as texts (only the memo leaves the row), and a time the
// clock change skips in Belgrade is written as the wall-clock time it says.
TEST_F(AccessTransfer, ALongMemoLeavesTheOtherTextsAloneAndATimeInTheClockChangeIsWritten)
{
    TableDef notes;
    notes.name = QStringLiteral("napomene");
    notes.fields = {{QStringLiteral("sifra"), QStringLiteral("C"), 5, 0},
                    {QStringLiteral("napomena"), QStringLiteral("M"), 10, 0},
                    {QStringLiteral("vreme"), QStringLiteral("D"), 8, 0}};
    {
        QFile schema(path(QStringLiteral("schema.json")));
        ASSERT_TRUE(schema.open(QIODevice::WriteOnly));
        TableDefs defs;
        defs.insert(notes);
        schema.write(QJsonDocument(portableDefinition(defs)).toJson());
        PortableArchiveWriter archive(path(QStringLiteral("out.zip")));
        archive.beginTable(notes);
        // In Belgrade the clock jumps from 02:00 to 03:00 on this night, so 02:30 doesn't exist
        // there; in the second row's night it comes twice. A conversion through local time could
        // move either.
        archive.addRow({QStringLiteral("A1"), QString(5000, u'n'), QStringLiteral("2026-03-29 02:30:00")});
        archive.addRow({QStringLiteral("B2"), QString(5000, u'm'), QStringLiteral("2026-10-25 02:30:00")});
        archive.endTable();
        archive.finish();
    }
    const QByteArray zone = qgetenv("TZ");
    // Set before the program starts, because a process takes over the environment of the one that
    // starts it.
    qputenv("TZ", "Europe/Belgrade");
    const QString written = path(QStringLiteral("napomene.mdb"));
    const Answer answer = ask(QStringLiteral("import"), written);
    // Put back ahead of the ASSERT, which would leave the test at once and keep Belgrade's zone
    // for the tests after it.
    qputenv("TZ", zone);
    ASSERT_EQ(answer.exitCode, 0) << answer.error().toStdString();
    QProcess schema;
    schema.start(QStringLiteral("mdb-schema"), {written});
    ASSERT_TRUE(schema.waitForFinished(60000));
    const QString tables = QString::fromUtf8(schema.readAllStandardOutput());
    // The short field must still be declared as Text with some length; if it had been turned into
    // a memo together with the long one, this would not match.
    static const QRegularExpression sifra(QStringLiteral("\\[SIFRA\\]\\s+Text \\(\\d+\\)"));
    EXPECT_TRUE(sifra.match(tables).hasMatch()) << tables.toStdString();
    const QStringList rows = mdbExport(written, QStringLiteral("NAPOMENE"));
    ASSERT_EQ(rows.size(), 3) << rows.join(u'\n').left(300).toStdString();
    EXPECT_TRUE(rows[1].contains(QStringLiteral("02:30:00"))) << rows[1].right(60).toStdString();
    EXPECT_TRUE(rows[1].contains(QString(5000, u'n'))) << "the memo whole";
}

TEST_F(AccessTransfer, AWrittenFileKeepsTheOneItReplacesAndARefusedArchiveLeavesItAsItWas)
{
    ASSERT_EQ(ask(QStringLiteral("export"), fixture()).exitCode, 0);
    const QString target = path(QStringLiteral("godina.mdb"));
    // A copy, so the fixture itself is never written to and can serve below as the expected
    // content of the backup.
    ASSERT_TRUE(QFile::copy(fixture(), target));
    const Answer answer = ask(QStringLiteral("import"), target);
    ASSERT_EQ(answer.exitCode, 0) << answer.error().toStdString();
    const QString backup = answer.result().value(QStringLiteral("backup")).toString();
    // The backup stands beside the file under the same name, with something of its own between the
    // name and ".bak".
    ASSERT_TRUE(backup.startsWith(target + u'.') && backup.endsWith(QStringLiteral(".bak"))) << backup.toStdString();
    EXPECT_EQ(bytesOf(backup), bytesOf(fixture())) << "the replaced file, whole";

    // An archive whose number is none: refused with its place, the file as it was, no part left.
    const QByteArray before = bytesOf(target);
    {
        TableDef def;
        def.name = QStringLiteral("s_roba");
        def.fields = {{QStringLiteral("sifra"), QStringLiteral("C"), 13, 0}, {QStringLiteral("cena"), QStringLiteral("N"), 15, 2}};
        PortableArchiveWriter bad(path(QStringLiteral("bad.zip")));
        bad.beginTable(def);
        // A decimal comma; the numbers of an archive are written with a point.
        bad.addRow({QStringLiteral("1"), QStringLiteral("12,50")});
        bad.endTable();
        bad.finish();
    }
    const Answer refused = ask(QStringLiteral("import"), target, QStringLiteral("Access"), QStringLiteral("bad.zip"));
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_EQ(refused.error(), QStringLiteral("Vrednost \"12,50\" polja s_roba.cena nije broj i ne može u Access MDB fajl."));
    EXPECT_EQ(bytesOf(target), before);
    EXPECT_TRUE(QDir(m_dir.path()).entryList({QStringLiteral("*.part")}, QDir::Files).isEmpty());

    // Not an archive at all, and a cancel: the same.
    QFile junk(path(QStringLiteral("junk.zip")));
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    junk.write("nije arhiva");
    junk.close();
    EXPECT_EQ(ask(QStringLiteral("import"), target, QStringLiteral("Access"), QStringLiteral("junk.zip")).exitCode, 1);
    // This comes last because the file stays in the folder and would stop any later run of this
    // test too.
    QFile cancel(path(QStringLiteral("cancel")));
    ASSERT_TRUE(cancel.open(QIODevice::WriteOnly));
    cancel.write("cancel");
    cancel.close();
    // Uses out.zip again, which was imported without trouble above, so the cancel file is the one
    // reason for stopping.
    EXPECT_TRUE(ask(QStringLiteral("import"), target).last().value(QStringLiteral("cancelled")).toBool());
    EXPECT_EQ(bytesOf(target), before);
    EXPECT_TRUE(QDir(m_dir.path()).entryList({QStringLiteral("*.part")}, QDir::Files).isEmpty());
}

// The service against the real server, with this build's transfer program as its local step.
class AccessToServer : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Tells the service which program to start for the step on this machine; it has to be set
        // before a transfer begins, and TearDown removes it again.
        qputenv("ZUV_TRANSFER_PROGRAM", transferProgram().toUtf8());
        ASSERT_TRUE(server.isRunning()) << server.error().toStdString();
    }
    void TearDown() override { qunsetenv("ZUV_TRANSFER_PROGRAM"); }

    // A server for each test, because both tests replace the data of its year.
    zuv::test::ZuvServerProcess server;
};

TEST_F(AccessToServer, TheMdbTablesReplaceTheServersYear)
{
    const QString token = server::test::login(server);
    QTemporaryDir work;
    ZuvDatabaseService service(server.url(), token, zuv::test::ZuvServerProcess::demoFirmId(), QStringLiteral("2026"));
    ZuvDatabaseProgress progress;
    // From the file into the server: the side called MySQL has an empty configuration and stands
    // for the firm and year given to the service, as the rows read from 2026.db below show.
    const QJsonObject result = runTask(service.transfer(work.filePath(QStringLiteral("transfer.zip")), &progress, QStringLiteral("Access"),
                                                        QJsonObject{{QStringLiteral("file"), fixture()}}, QStringLiteral("MySQL"), QJsonObject{},
                                                        work.path()));
    // The year that was replaced is kept, and the result names where.
    EXPECT_FALSE(result.value(QStringLiteral("backup")).toString().isEmpty());

    // Looks into the server's own file, so the rows are checked as stored and not as the server
    // would send them; read-only, as the server is still running.
    sql::Database db(server.dataDir() + QStringLiteral("/firms/00123/2026.db"), sql::Database::Mode::ReadOnly);
    // ORDER BY makes the order of the rows certain. The empty values are checked as having no
    // content; the comparison doesn't tell a null from an empty text.
    EXPECT_EQ(db.query(QStringLiteral("SELECT sifra, naziv, cena, porez, datum, matbr FROM s_roba ORDER BY sifra")),
              (QList<QStringList>{
                  {QStringLiteral("001"), QStringLiteral("Čokolada šećerna"), QStringLiteral("1234.5678"), QStringLiteral("20.00"), QStringLiteral("2026-03-15"), QString()},
                  {QStringLiteral("002"), QStringLiteral("Žičani ćup"), QStringLiteral("-0.0100"), QStringLiteral("10.50"), QStringLiteral("2025-12-31"), QString()},
                  {QStringLiteral("003"), QStringLiteral("Džem od šljiva"), QStringLiteral("922337203685477.5807"), QStringLiteral("-99.99"), QString(), QString()},
              }));
    EXPECT_EQ(db.query(QStringLiteral("SELECT count(*) FROM f_nalog")), (QList<QStringList>{{QStringLiteral("1200")}}));
    EXPECT_EQ(db.query(QStringLiteral("SELECT gnaziv, gsw_num_oj, gsw_num_pp FROM fglobal")),
              (QList<QStringList>{{QStringLiteral("Firma Đurđević i sinovi d.o.o."), QStringLiteral("T"), QStringLiteral("F")}}));
}

// The demo year's tables as the server holds them, each sorted; numbers by value.
QMap<QString, QList<QStringList>> serverYear(const QString& dbPath)
{
    QFile ini(zuv::test::sourceDir() + QStringLiteral("/appserver/resources/BASE_SQL.INI"));
    EXPECT_TRUE(ini.open(QIODevice::ReadOnly));
    sql::Database db(dbPath, sql::Database::Mode::ReadOnly);
    QMap<QString, QList<QStringList>> out;
    for (const TableDef& def : BaseSqlParser::parse(QString::fromUtf8(ini.readAll()))) {
        // Tables the year doesn't have are left out, so the size of the map is the number of
        // tables a transfer should report.
        if (!db.tableExists(def.name))
            continue;
        const QStringList present = db.columns(def.name);
        QStringList columns;
        // A column missing from the database is read as NULL, which keeps each value at the
        // position of its field in the definition; the loop over the types below depends on that.
        for (const FieldDef& f : def.fields)
            columns.append(present.contains(f.name) ? f.name : QStringLiteral("NULL"));
        QList<QStringList> rows = db.query(QStringLiteral("SELECT ") + columns.join(u',') + QStringLiteral(" FROM ") + def.name);
        for (QStringList& row : rows)
            for (int i = 0; i < def.fields.size(); ++i)
                if (def.fields[i].type == u"N")
                    row[i] = numberValue(row[i]);
        // The query has no order and a table may come back with its rows placed differently.
        // Sorting follows the change to plain number values, else "1.0" and "1" could put equal
        // rows in different places.
        std::sort(rows.begin(), rows.end());
        out.insert(def.name, rows);
    }
    return out;
}

TEST_F(AccessToServer, TheDemoYearGoesIntoAnMdbFileAndBackRowForRow)
{
    const QString year = server.dataDir() + QStringLiteral("/firms/00123/2026.db");
    const auto before = serverYear(year);
    // The test empties this table later, so it must hold something for its return to prove
    // anything.
    ASSERT_FALSE(before.value(QStringLiteral("s_pp")).isEmpty());
    QTemporaryDir work;
    const QString mdb = work.filePath(QStringLiteral("00123_2026.mdb"));
    ZuvDatabaseService service(server.url(), server::test::login(server), zuv::test::ZuvServerProcess::demoFirmId(), QStringLiteral("2026"));
    ZuvDatabaseProgress progress;
    // The other direction: the server's year is the source and the MDB file the target.
    const QJsonObject written = runTask(service.transfer(work.filePath(QStringLiteral("out.zip")), &progress, QStringLiteral("MySQL"), {},
                                                         QStringLiteral("Access"), QJsonObject{{QStringLiteral("file"), mdb}}, work.path()));
    qint64 rows = 0;
    for (const auto& table : before)
        rows += table.size();
    EXPECT_EQ(written.value(QStringLiteral("rows")).toInteger(), rows);
    // Tables without rows count too: each table found in the year has to be in the file.
    EXPECT_EQ(written.value(QStringLiteral("table_count")).toInt(), before.size());
    EXPECT_EQ(mdbExport(mdb, QStringLiteral("S_PP")).size(), before.value(QStringLiteral("s_pp")).size() + 1);

    // The server's year changed meanwhile; the file brings it back as it was.
    {
        // Without this change the way back could do nothing at all and the comparison at the end
        // would still hold. The block closes the connection before the transfer writes to the
        // year.
        sql::Database db(year);
        db.execute(QStringLiteral("DELETE FROM s_pp"));
    }
    ZuvDatabaseProgress back;
    runTask(service.transfer(work.filePath(QStringLiteral("back.zip")), &back, QStringLiteral("Access"), QJsonObject{{QStringLiteral("file"), mdb}},
                             QStringLiteral("MySQL"), {}, work.path()));
    const auto after = serverYear(year);
    // The same tables first, since the loop goes through those of the first reading and would not
    // notice one added.
    ASSERT_EQ(after.keys(), before.keys());
    for (auto it = before.begin(); it != before.end(); ++it)
        EXPECT_EQ(after.value(it.key()), it.value()) << it.key().toStdString();
}

} // namespace
} // namespace zuv::admin
