// An Access MDB file read by the local transfer program: testdata/access/firma.mdb (written by
// make_mdb.py beside it) holds goods and orders in the server's field names, in mixed letter case,
// with fields missing, a null, letters čćšžđ, currency, decimal, double, date and boolean columns,
// long texts in the row and on pages of their own, a deleted row not yet compacted away, and one
// table the definition lacks. Read straight through the program and through the service
// into the real server.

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
#include <QProcess>
#include <QTemporaryDir>

namespace zuv::admin {
namespace {

using zuv::test::runTask;

QString fixture()
{
    return zuv::test::sourceDir() + QStringLiteral("/testdata/access/firma.mdb");
}

QString transferProgram()
{
    return zuv::test::buildDir() + QStringLiteral("/host/zuv_transfer");
}

// The program's answer to one request: its lines, the last one the final line.
struct Answer
{
    QList<QJsonObject> lines;
    int exitCode = -1;
    QJsonObject last() const { return lines.isEmpty() ? QJsonObject{} : lines.last(); }
    QString error() const { return last().value(QStringLiteral("error")).toString(); }
    QJsonObject result() const { return last().value(QStringLiteral("result")).toObject(); }
};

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
        schema.write(QJsonDocument(portableDefinition(BaseSqlParser::parse(QString::fromUtf8(ini.readAll())))).toJson());
    }

    QString path(const QString& name) const { return m_dir.filePath(name); }

    Answer ask(const QString& action, const QString& file, const QString& kind = QStringLiteral("Access"))
    {
        const QJsonObject request{{QStringLiteral("action"), action},
                                  {QStringLiteral("kind"), kind},
                                  {QStringLiteral("config"), QJsonObject{{QStringLiteral("file"), file}}},
                                  {QStringLiteral("schema_file"), path(QStringLiteral("schema.json"))},
                                  {QStringLiteral("cancel_file"), path(QStringLiteral("cancel"))},
                                  {QStringLiteral("output"), path(QStringLiteral("out.zip"))},
                                  {QStringLiteral("input"), path(QStringLiteral("out.zip"))}};
        QProcess process;
        process.setStandardErrorFile(QProcess::nullDevice());
        process.start(transferProgram());
        EXPECT_TRUE(process.waitForStarted()) << transferProgram().toStdString();
        process.write(QJsonDocument(request).toJson(QJsonDocument::Compact) + '\n');
        process.closeWriteChannel();
        EXPECT_TRUE(process.waitForFinished(60000));
        Answer answer;
        answer.exitCode = process.exitCode();
        for (const QByteArray& line : process.readAllStandardOutput().split('\n'))
            if (!line.isEmpty())
                answer.lines.append(QJsonDocument::fromJson(line).object());
        EXPECT_TRUE(answer.last().value(QStringLiteral("done")).toBool()) << "no final line";
        return answer;
    }

    QList<QStringList> archiveRows(const QString& table)
    {
        PortableArchiveReader reader(path(QStringLiteral("out.zip")));
        QList<QStringList> rows;
        reader.readRows(table, [&](const QStringList& values) {
            rows.append(values);
            return true;
        });
        return rows;
    }

    QTemporaryDir m_dir;
};

// The value of `field` in a row of `table` as the archive's definition orders it.
QString valueOf(const PortableArchiveReader& reader, const QString& table, const QStringList& row, const QString& field)
{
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
    EXPECT_EQ(result.value(QStringLiteral("rows")).toInteger(), 1204);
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
    for (const Expected& e : expected)
        EXPECT_EQ(goodsValue(e.row, e.field), e.value) << e.row << ' ' << e.field;
    EXPECT_TRUE(goodsValue(1, "jm").isNull()) << "a null stays null";
    EXPECT_TRUE(goodsValue(2, "datum").isNull());
    EXPECT_FALSE(goodsValue(0, "matbr").isNull()) << "a missing field is an empty text";

    const QList<QStringList> orders = archiveRows(QStringLiteral("f_nalog"));
    ASSERT_EQ(orders.size(), 1200) << "every data page of the table";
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
    EXPECT_EQ(valueOf(reader, QStringLiteral("f_nalog"), orders[1199], QStringLiteral("brnal")), QStringLiteral("01200"));
    EXPECT_EQ(valueOf(reader, QStringLiteral("f_nalog"), orders[1199], QStringLiteral("datum")), QStringLiteral("2026-04-16"));
}

TEST_F(AccessTransfer, ReportsProgressAsThePostgresReadingDoes)
{
    const Answer answer = ask(QStringLiteral("export"), fixture());
    ASSERT_EQ(answer.exitCode, 0) << answer.error().toStdString();
    QStringList lines;
    for (const QJsonObject& line : answer.lines)
        if (line.value(QStringLiteral("phase")).toString() == u"export")
            lines.append(line.value(QStringLiteral("message")).toString() + u'|' + QString::number(line.value(QStringLiteral("done")).toInteger())
                           + u'/' + QString::number(line.value(QStringLiteral("total")).toInteger())
                           + (line.contains(QStringLiteral("can_cancel")) ? QStringLiteral("|fixed") : QString()));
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
    file.write(QByteArray("Ovo nije baza.\n").repeated(1000));
    file.close();
    answer = ask(QStringLiteral("export"), text);
    EXPECT_EQ(answer.exitCode, 1);
    EXPECT_TRUE(answer.error().startsWith(QStringLiteral("Access MDB fajl nije moguće otvoriti: ") + text)) << answer.error().toStdString();
    EXPECT_FALSE(QFile::exists(path(QStringLiteral("out.zip"))));

    answer = ask(QStringLiteral("import"), fixture());
    EXPECT_EQ(answer.error(), QStringLiteral("Upis u Access MDB fajl nije moguć na ovom sistemu; izaberite PostgreSQL kao odredište."));
    answer = ask(QStringLiteral("databases"), fixture());
    EXPECT_EQ(answer.exitCode, 1);
    EXPECT_FALSE(answer.error().isEmpty());
}

// Damaged files (testdata/access/make_damaged.py): libmdb passes over a row it cannot place, hands
// over a field past its row, follows a memo chain that loops for ever and crashes on a catalog that
// points past its page's rows; each is refused instead, and no archive is left.
TEST_F(AccessTransfer, ADamagedFileIsRefusedAndNothingOfItIsTaken)
{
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
    };
    for (const auto& c : cases) {
        const Answer answer = ask(QStringLiteral("export"), zuv::test::sourceDir() + QStringLiteral("/testdata/access/damaged/") + c.file);
        EXPECT_EQ(answer.exitCode, 1) << c.file;
        EXPECT_EQ(answer.error(), QString::fromUtf8(c.error)) << c.file;
        EXPECT_FALSE(QFile::exists(path(QStringLiteral("out.zip")))) << c.file;
    }
    // A catalog whose own definition points past its usage maps' page crashes libmdb while it reads
    // the catalog: the program still ends with the file's message.
    const QString crashing = zuv::test::sourceDir() + QStringLiteral("/testdata/access/damaged/catalog_map.mdb");
    for (const char* action : {"export", "probe"}) {
        const Answer answer = ask(QString::fromLatin1(action), crashing);
        EXPECT_EQ(answer.exitCode, 1) << action;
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
    EXPECT_EQ(answer.result().value(QStringLiteral("table_count")).toInt(), 4);
}

TEST_F(AccessTransfer, StopsWhenTheCancelFileIsThere)
{
    QFile cancel(path(QStringLiteral("cancel")));
    ASSERT_TRUE(cancel.open(QIODevice::WriteOnly));
    cancel.write("cancel");
    cancel.close();
    const Answer answer = ask(QStringLiteral("export"), fixture());
    EXPECT_EQ(answer.exitCode, 0);
    EXPECT_TRUE(answer.last().value(QStringLiteral("cancelled")).toBool());
    EXPECT_FALSE(QFile::exists(path(QStringLiteral("out.zip")))) << "no archive from a stopped reading";
}

TEST(AccessToServer, TheMdbTablesReplaceTheServersYear)
{
    qputenv("ZUV_TRANSFER_PROGRAM", transferProgram().toUtf8());
    struct Unset
    {
        ~Unset() { qunsetenv("ZUV_TRANSFER_PROGRAM"); }
    } unset;
    zuv::test::ZuvServerProcess server;
    ASSERT_TRUE(server.isRunning()) << server.error().toStdString();
    const QString token = server::test::login(server);
    QTemporaryDir work;
    ZuvDatabaseService service(server.url(), token, zuv::test::ZuvServerProcess::demoFirmId(), QStringLiteral("2026"));
    ZuvDatabaseProgress progress;
    const QJsonObject result = runTask(service.transfer(work.filePath(QStringLiteral("transfer.zip")), &progress, QStringLiteral("Access"),
                                                        QJsonObject{{QStringLiteral("file"), fixture()}}, QStringLiteral("MySQL"), QJsonObject{},
                                                        work.path()));
    EXPECT_FALSE(result.value(QStringLiteral("backup")).toString().isEmpty());

    sql::Database db(server.dataDir() + QStringLiteral("/firms/00123/2026.db"), sql::Database::Mode::ReadOnly);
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

} // namespace
} // namespace zuv::admin
