// The financial code lists' service against a real zuv_server: the forms list, the AOP snapshot
// of the demo firm, a calculation over the demo ledger committed, checked and exported, the
// refusals of the commit, the notes, and an older firm year's AOP list upgraded.

#include "appserver/code_lists/aop_schema.h"
#include "appserver/goods/rob_operations_test_fixture.h"
#include "finance/aop/zuv_aop_calculation.h"
#include "finance/aop/zuv_aop_formats.h"
#include "platform/sql/sqlite_db.h"
#include "testing/zuv_server_test_call.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QJsonArray>
#include <QProcess>
#include <QTemporaryDir>

using namespace zuv;
using zuv::test::ServerAnswer;

namespace {

// A request the server refuses, with the status and (when given) the text it refuses it with.
struct Refusal
{
    const char* what;
    QJsonObject body;
    QString token;
    int status;
    const char* detail;
};

class FinancialCodeLists : public zuv::test::ZuvServerOperatorsSuite
{
protected:
    static ServerAnswer financial(const QString& operation, const QJsonObject& body, const QString& token = s_token)
    {
        return post(QStringLiteral("/sifarnici/financial/") + operation, body, token);
    }
    static QJsonObject parameters()
    {
        return {{"datum_od", "2026-01-01"}, {"datum_do", "2026-12-31"}, {"digits", 0}, {"decimals", 0}};
    }
    static ServerAnswer calculationSnapshot(const QString& form)
    {
        return financial("aop/snapshot", {{"form", form}, {"calculate", true}, {"parameters", parameters()}});
    }
    // The form calculated as a workstation does it.
    static QJsonArray calculated(const QJsonObject& snapshot)
    {
        aop::ZuvAopCalculation calculation(snapshot);
        return calculation.run();
    }
    static QString stored(const QString& code)
    {
        sql::Database db = test::demoYearDb(*s_server);
        return db.scalar(QStringLiteral("SELECT cena1 FROM s_aop WHERE TRIM(tip) = '*' AND TRIM(sifra) = ?"), {code});
    }
    static QString ledgerBalance(const QString& prefix)
    {
        sql::Database db = test::demoYearDb(*s_server);
        return db.scalar(QStringLiteral("SELECT printf('%.0f', SUM(CAST(dug AS REAL) - CAST(pot AS REAL))) FROM fin_glk "
                                        "WHERE konto LIKE ? AND datum BETWEEN '2026-01-01' AND '2026-12-31'"),
                         {prefix + u'%'});
    }
};

} // namespace

TEST_F(FinancialCodeLists, TheFormsListStaysOnItsRoute)
{
    const ServerAnswer a = financial("list", {{"entity", "aop"}});
    ASSERT_EQ(a.status, 200) << a.detail().toStdString();
    QStringList codes;
    for (const QJsonValue& r : a.body.value("data").toArray())
        codes.append(r["sifra"].toString() + "=" + r["naziv"].toString());
    EXPECT_EQ(codes, (QStringList{"BS=Bilans stanja", "BU=Bilans uspeha"}));
    EXPECT_EQ(financial("list", {{"entity", "konto"}, {"parent", "20"}}).status, 200);
    EXPECT_EQ(financial("list", {{"entity", "fglobal"}}).status, 400);
}

TEST_F(FinancialCodeLists, SnapshotCarriesTheFormsFilesAndRights)
{
    const ServerAnswer a = financial("aop/snapshot", {{"form", "BS"}});
    ASSERT_EQ(a.status, 200) << a.detail().toStdString();
    EXPECT_TRUE(a.body.value("can_edit").toBool());
    EXPECT_FALSE(a.body.value("snapshot").toString().isEmpty());
    EXPECT_FALSE(a.body.contains("journal"));
    EXPECT_TRUE(a.body["configs"]["mapping"].toString().contains("BS:0001-0999"));
    EXPECT_TRUE(a.body["configs"]["control"].toString().contains("Br.pravila: 2"));
    EXPECT_EQ(a.body["globals"]["*"]["gsw_psnal"].toString(), "90");
    int positions = 0;
    for (const QJsonValue& r : a.body.value("rows").toArray())
        positions += r["tip"].toString() == "*";
    EXPECT_EQ(positions, 12);

    const ServerAnswer reader = financial("aop/snapshot", {{"form", "BS"}}, s_token01);
    ASSERT_EQ(reader.status, 200) << reader.detail().toStdString();
    EXPECT_FALSE(reader.body.value("can_edit").toBool());
    for (const char* bad : {"../", "B", "bs", "BS0"})
        EXPECT_EQ(financial("aop/snapshot", {{"form", bad}}).status, 400) << bad;
    const ServerAnswer badDate =
        financial("aop/snapshot", {{"form", "BS"}, {"calculate", true}, {"parameters", QJsonObject{{"datum_od", "1.1.2026"}}}});
    EXPECT_EQ(badDate.status, 400);
    EXPECT_EQ(badDate.detail(), "Neispravan datum perioda: 1.1.2026");
}

TEST_F(FinancialCodeLists, AFormCalculatedOverTheLedgerIsCommittedOnce)
{
    // The income statement first: the balance sheet reads nothing of it, but it is calculated too.
    for (const char* form : {"BU", "BS"}) {
        const ServerAnswer snapshot = calculationSnapshot(form);
        ASSERT_EQ(snapshot.status, 200) << snapshot.detail().toStdString();
        QSet<QString> kinds;
        for (const QJsonValue& line : snapshot.body.value("journal").toArray())
            kinds.insert(line["vnal"].toString().trimmed());
        // Finance orders, goods postings and bank statements all reach the calculation.
        EXPECT_TRUE(kinds.contains("30") && kinds.contains("20") && kinds.contains("10")) << QStringList(kinds.values()).join(',').toStdString();
        const QJsonArray changes = calculated(snapshot.body);
        const QJsonObject commit{{"snapshot", snapshot.body.value("snapshot")}, {"changes", changes}};
        const ServerAnswer first = financial("aop/commit", commit);
        ASSERT_EQ(first.status, 200) << first.detail().toStdString();
        EXPECT_EQ(first.body.value("written").toInt(), changes.size());
        const ServerAnswer again = financial("aop/commit", commit);
        ASSERT_EQ(again.status, 200) << again.detail().toStdString();
        EXPECT_EQ(again.body.value("revision"), first.body.value("revision"));
    }
    EXPECT_EQ(stored("BS0002-"), ledgerBalance("202"));
    EXPECT_EQ(stored("BS0001-"), ledgerBalance("241"));
    const qint64 total = stored("BS0001-").toLongLong() + stored("BS0002-").toLongLong() + stored("BS0003-").toLongLong()
                         + stored("BS0004-").toLongLong();
    EXPECT_EQ(stored("BS0010-").toLongLong(), total);
    sql::Database db = test::demoYearDb(*s_server);
    EXPECT_GT(db.scalar(QStringLiteral("SELECT COUNT(*) FROM _zuv_aop_backup")).toInt(), 0);

    // The control of the stored values: the demo's assets and liabilities differ by the result.
    const ServerAnswer checked = financial("aop/snapshot", {{"form", "BS"}});
    ASSERT_EQ(checked.status, 200);
    aop::ZuvAopFormats formats(checked.body.value("rows").toArray(), checked.body["configs"]["mapping"].toString());
    formats.initialize();
    const QList<aop::AopRuleResult> failed = formats.check(checked.body["configs"]["control"].toString());
    ASSERT_EQ(failed.size(), 1);
    EXPECT_EQ(failed[0].pravilo, "2");
    EXPECT_EQ(failed[0].status, "Stop");
    const auto documents = formats.exportXml("2026");
    ASSERT_EQ(documents.size(), 2u);
    EXPECT_TRUE(documents[0].second.contains("<a:Naziv>aop-0002-1</a:Naziv><a:Vrednosti>" + stored("BS0002-") + "</a:Vrednosti>"));
}

TEST_F(FinancialCodeLists, CommitRefusals)
{
    const ServerAnswer a = calculationSnapshot("BS");
    ASSERT_EQ(a.status, 200) << a.detail().toStdString();
    const QJsonArray changes = calculated(a.body);
    const QJsonValue id = a.body.value("snapshot");

    auto changed = [&](int index, const QJsonValue& value, const char* field = "cena1") {
        QJsonArray c = changes;
        QJsonObject row = c[index].toObject();
        row.insert(QLatin1String(field), value);
        c[index] = row;
        return c;
    };
    const Refusal cases[] = {
        {"a reader", {{"snapshot", id}, {"changes", changes}}, s_token01, 403, "Nemate pravo obračuna u ovoj bazi"},
        {"a foreign snapshot", {{"snapshot", "0123456789abcdef"}, {"changes", changes}}, s_token, 409, nullptr},
        {"a figure of its own", {{"snapshot", id}, {"changes", changed(3, "123456")}}, s_token, 409, nullptr},
        {"a value that is no decimal", {{"snapshot", id}, {"changes", changed(3, "1,5")}}, s_token, 400, nullptr},
        {"a number as a value", {{"snapshot", id}, {"changes", changed(3, 15)}}, s_token, 400, nullptr},
        {"a row of another form", {{"snapshot", id}, {"changes", changed(3, 1, "auto")}}, s_token, 400, nullptr},
        {"rows left out", {{"snapshot", id}, {"changes", QJsonArray{changes[0]}}}, s_token, 409, nullptr},
    };
    for (const auto& c : cases) {
        const ServerAnswer r = financial("aop/commit", c.body, c.token);
        EXPECT_EQ(r.status, c.status) << c.what << " " << r.detail().toStdString();
        if (c.detail)
            EXPECT_EQ(r.detail(), QString::fromUtf8(c.detail)) << c.what;
    }
    // Another calculation committed meanwhile makes this snapshot stale.
    const ServerAnswer b = calculationSnapshot("BS");
    ASSERT_EQ(financial("aop/commit", {{"snapshot", b.body.value("snapshot")}, {"changes", calculated(b.body)}}).status, 200);
    const ServerAnswer stale = financial("aop/commit", {{"snapshot", id}, {"changes", changes}});
    EXPECT_EQ(stale.status, 409);
    EXPECT_EQ(stale.detail(), "AOP podaci su promenjeni posle pripreme obračuna; ponovite obračun.");
}

TEST_F(FinancialCodeLists, NotesRefuseAStaleRevision)
{
    const ServerAnswer read = financial("aop/notes", {});
    ASSERT_EQ(read.status, 200) << read.detail().toStdString();
    const qint64 revision = read.body.value("revision").toInteger();
    const ServerAnswer written =
        financial("aop/notes", {{"action", "write"}, {"revision", revision}, {"text", "Napomena uz AOP {BS:0001}"}});
    ASSERT_EQ(written.status, 200) << written.detail().toStdString();
    EXPECT_EQ(written.body.value("revision").toInteger(), revision + 1);
    EXPECT_EQ(financial("aop/notes", {{"action", "write"}, {"revision", revision}, {"text", "x"}}).status, 409);
    EXPECT_EQ(financial("aop/notes", {{"action", "write"}, {"revision", revision + 1}, {"text", "x"}}, s_token01).status, 403);
    EXPECT_EQ(financial("aop/notes", {}).body.value("text").toString(), "Napomena uz AOP {BS:0001}");
}

TEST(AopCodeListUpgrade, AnOlderYearKeepsItsFormsAndTakesPositions)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("2024.db");
    {
        sql::Database db(path);
        db.execute(QStringLiteral("CREATE TABLE s_aop (sifra TEXT NOT NULL DEFAULT '', naziv TEXT NOT NULL DEFAULT '', "
                                  "dt_last TEXT NOT NULL DEFAULT '', _rev INTEGER NOT NULL DEFAULT 0, PRIMARY KEY (sifra));"
                                  "INSERT INTO s_aop(sifra, naziv) VALUES('BS    ', 'Bilans stanja'), ('BU    ', 'Bilans uspeha');"));
        // What the server adds to an older year's table from its definitions.
        for (const char* column : {"auto", "tip", "cena1", "lkp_1"})
            db.execute(QStringLiteral("ALTER TABLE s_aop ADD COLUMN %1 TEXT NOT NULL DEFAULT ''").arg(QLatin1String(column)));
        appserver::ensureAopCodeListTable(db);
        appserver::ensureAopCodeListTable(db);
        db.execute(QStringLiteral("INSERT INTO s_aop(tip, sifra, cena1) VALUES('*', 'BS0001- ', '10'), ('Z', 'BS0001- ', '0')"));
    }
    QProcess sqlite;
    sqlite.start("sqlite3", {path, "SELECT auto || '|' || TRIM(tip) || '|' || TRIM(sifra) || '|' || cena1 FROM s_aop ORDER BY CAST(auto AS INTEGER)"});
    ASSERT_TRUE(sqlite.waitForFinished(30000));
    EXPECT_EQ(QString::fromUtf8(sqlite.readAllStandardOutput()).trimmed().split('\n'),
              (QStringList{"1||BS|", "2||BU|", "3|*|BS0001-|10", "4|Z|BS0001-|0"}));
}

TEST_F(FinancialCodeLists, EveryArrangementOpens)
{
    // Each entity with a parent row as its panel chain gives it.
    const QJsonObject bs{{"tip", " "}, {"sifra", "BS"}};
    const QJsonObject eur{{"tip", " "}, {"sifra", "EUR"}};
    const struct
    {
        const char* entity;
        QJsonObject parent;
        int rows; // -1: any number
    } cases[] = {
        {"kurs", {}, 2},
        {"kursevi", eur, 3},
        {"kamata", {}, 1},
        {"kamate", QJsonObject{{"sifra", "ZK"}}, 5},
        {"racuni", {}, 1},
        {"racuni_stavke", QJsonObject{{"sifra", "01"}}, 1},
        {"racuni_konta", QJsonObject{{"sifra", "01"}, {"zirorac", "160-0000000123456-78"}, {"partija", ""}, {"sifpl", ""}}, 1},
        {"aop", {}, 2},
        {"aop_pozicije", bs, 9},
        {"aop_definicije", QJsonObject{{"sifra", "BS0010- "}}, 4},
        {"subanalitika", {}, 2},
        {"subanalitike", QJsonObject{{"sifra", "1"}}, -1},
        {"standardna", {}, 2},
        {"grupe", {}, -1},
        {"tarife", {}, -1},
        {"tarife_magacini", QJsonObject{{"sifra", "1"}}, -1},
        {"tarife_datumi", QJsonObject{{"sifra", "1"}, {"sifoj", ""}}, -1},
        {"tarife_stope", QJsonObject{{"sifra", "1"}, {"sifoj", ""}, {"datum", "2026-01-01"}}, -1},
        {"radni_nalozi", {}, -1},
        {"radni_nalozi_stavke", QJsonObject{{"sifra", "1"}}, -1},
        {"sif_1", {}, 1},
        {"sif_2", {}, -1},
        {"sif_3", {}, 1},
        {"objekti", {}, -1},
        {"porez_usluge", {}, -1},
        {"amortizacione_grupe", {}, -1},
        {"poreske_grupe", {}, -1},
        {"popis", {}, -1},
        {"popis_magacini", QJsonObject{{"datum", "2026-12-31"}}, -1},
        {"popis_stavke", QJsonObject{{"datum", "2026-12-31"}, {"mag", "1"}}, -1},
    };
    for (const auto& c : cases) {
        const ServerAnswer a = financial("list", {{"entity", c.entity}, {"parent", c.parent}, {"offset", 0}, {"limit", 500}});
        ASSERT_EQ(a.status, 200) << c.entity << " " << a.detail().toStdString();
        EXPECT_TRUE(a.body.value("permissions").isObject()) << c.entity;
        EXPECT_TRUE(a.body.value("defaults").isObject()) << c.entity;
        if (c.rows >= 0)
            EXPECT_EQ(a.body.value("data").toArray().size(), c.rows) << c.entity;
    }
    // The list with children is locked; its rates are not.
    const ServerAnswer lists = financial("list", {{"entity", "kurs"}, {"parent", QJsonObject()}});
    EXPECT_TRUE(lists.body["data"][0]["__locked"].toBool());
    const ServerAnswer rates = financial("list", {{"entity", "kursevi"}, {"parent", eur}});
    EXPECT_EQ(rates.body.value("defaults")["sifra"].toString(), "EUR");
    EXPECT_EQ(financial("list", {{"entity", "kursevi"}, {"parent", QJsonObject()}}).status, 400);
    const ServerAnswer reader = financial("list", {{"entity", "kurs"}}, s_token01);
    EXPECT_FALSE(reader.body.value("permissions")["add"].toBool());
}

TEST_F(FinancialCodeLists, ARateListAddedEditedAndDeletedWithItsRates)
{
    auto write = [&](const QJsonObject& body, const QString& token = s_token) { return financial("write", body, token); };
    const ServerAnswer list = write({{"entity", "kurs"}, {"action", "add"}, {"parent", QJsonObject()},
                                     {"key", QJsonObject()}, {"before", QJsonObject()},
                                     {"row", QJsonObject{{"sifra", "CHF"}, {"naziv", "Švajcarski franak"}, {"__locked", false}}}});
    ASSERT_EQ(list.status, 200) << list.detail().toStdString();
    const QJsonObject chf = list.body.value("row").toObject();
    EXPECT_FALSE(chf.value("auto").toString().isEmpty());
    EXPECT_EQ(chf.value("tip").toString(), " ");
    const QJsonObject parent{{"tip", " "}, {"sifra", "CHF"}};
    const ServerAnswer rate = write({{"entity", "kursevi"}, {"action", "add"}, {"parent", parent},
                                     {"row", QJsonObject{{"datum", "2026-02-02"}, {"porez", "125.5000"}}}});
    ASSERT_EQ(rate.status, 200) << rate.detail().toStdString();
    EXPECT_EQ(rate.body["row"]["sifra"].toString(), "CHF");
    const QJsonObject stored = rate.body.value("row").toObject();
    const ServerAnswer edited = write({{"entity", "kursevi"}, {"action", "edit"}, {"parent", parent}, {"key", stored},
                                       {"before", stored}, {"row", QJsonObject{{"datum", "2026-02-02"}, {"porez", "125.7500"}}}});
    ASSERT_EQ(edited.status, 200) << edited.detail().toStdString();
    EXPECT_EQ(edited.body["row"]["porez"].toString(), "125.7500");

    const Refusal refusals[] = {
        {"a required field", {{"entity", "kursevi"}, {"action", "add"}, {"parent", parent}, {"row", QJsonObject{{"porez", "1"}}}}, s_token, 400,
         "Obavezan unos: Datum"},
        {"the same date twice", {{"entity", "kursevi"}, {"action", "add"}, {"parent", parent}, {"row", QJsonObject{{"datum", "2026-02-02"}}}},
         s_token, 409, "Šifra već postoji"},
        {"a rate of another list", {{"entity", "kursevi"}, {"action", "add"}, {"parent", parent},
                                    {"row", QJsonObject{{"datum", "2026-02-03"}, {"sifra", "EUR"}}}}, s_token, 400, nullptr},
        {"a code that is not a number", {{"entity", "kursevi"}, {"action", "add"}, {"parent", parent},
                                         {"row", QJsonObject{{"datum", "2026-02-04"}, {"porez", "1,5"}}}}, s_token, 400, nullptr},
        {"an account that does not exist", {{"entity", "racuni_konta"}, {"action", "add"},
                                            {"parent", QJsonObject{{"sifra", "01"}, {"zirorac", "160-0000000123456-78"}, {"partija", ""}, {"sifpl", ""}}},
                                            {"row", QJsonObject{{"konto", "9999"}}}}, s_token, 400, "Šifra ne postoji. Izbor: F2. (Konto)"},
        {"an operator without the right", {{"entity", "kursevi"}, {"action", "add"}, {"parent", parent},
                                           {"row", QJsonObject{{"datum", "2026-02-05"}}}}, s_token01, 403, nullptr},
        {"the list's code changed under its rates", {{"entity", "kurs"}, {"action", "edit"}, {"key", chf}, {"before", chf},
                                                     {"row", QJsonObject{{"sifra", "CHX"}, {"naziv", "x"}}}}, s_token, 409, nullptr},
        {"a list with rates without the cascade", {{"entity", "kurs"}, {"action", "delete"}, {"key", chf}}, s_token, 409,
         "Red ima povezane podređene redove"},
    };
    for (const auto& r : refusals) {
        const ServerAnswer a = write(r.body, r.token);
        EXPECT_EQ(a.status, r.status) << r.what << " " << a.detail().toStdString();
        if (r.detail)
            EXPECT_EQ(a.detail(), QString::fromUtf8(r.detail)) << r.what;
    }
    const ServerAnswer deleted = write({{"entity", "kurs"}, {"action", "delete"}, {"key", chf}, {"cascade", true}});
    ASSERT_EQ(deleted.status, 200) << deleted.detail().toStdString();
    sql::Database db = test::demoYearDb(*s_server);
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT COUNT(*) FROM s_kl WHERE TRIM(sifra) = 'CHF'")).toInt(), 0);
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT COUNT(*) FROM _zuv_deleted WHERE tab = 's_kl'")).toInt(), 2);
}

TEST_F(FinancialCodeLists, AFormsPositionsAndDefinitionsAreWrittenUnderTheirParents)
{
    auto write = [&](const QJsonObject& body) { return financial("write", body); };
    const ServerAnswer form = write({{"entity", "aop"}, {"action", "add"}, {"parent", QJsonObject()},
                                     {"row", QJsonObject{{"sifra", "NT"}, {"naziv", "Tokovi gotovine"}}}});
    ASSERT_EQ(form.status, 200) << form.detail().toStdString();
    const QJsonObject nt{{"tip", " "}, {"sifra", "NT"}};
    EXPECT_EQ(write({{"entity", "aop_pozicije"}, {"action", "add"}, {"parent", nt}, {"row", QJsonObject{{"sifra", "BS3001- "}}}}).status, 400);
    const ServerAnswer position =
        write({{"entity", "aop_pozicije"}, {"action", "add"}, {"parent", nt}, {"row", QJsonObject{{"sifra", "NT3001- "}, {"cena1", "0"}}}});
    ASSERT_EQ(position.status, 200) << position.detail().toStdString();
    const QJsonObject stored = position.body.value("row").toObject();
    EXPECT_EQ(stored.value("tip").toString(), "*");
    const ServerAnswer line = write({{"entity", "aop_definicije"}, {"action", "add"}, {"parent", stored},
                                     {"row", QJsonObject{{"rbr", "1"}, {"tel", "+"}, {"fax", "1-241"}}}});
    ASSERT_EQ(line.status, 200) << line.detail().toStdString();
    EXPECT_EQ(line.body["row"]["sifra"].toString(), "NT3001- ");
    EXPECT_EQ(write({{"entity", "aop_definicije"}, {"action", "add"}, {"parent", stored},
                     {"row", QJsonObject{{"rbr", "2"}, {"tel", "*"}, {"fax", "1-241"}}}})
                  .status,
              400);
    const ServerAnswer listed = financial("list", {{"entity", "aop_pozicije"}, {"parent", nt}});
    ASSERT_EQ(listed.body.value("data").toArray().size(), 1);
    EXPECT_TRUE(listed.body.value("data").toArray().at(0)["__locked"].toBool());
    // The form goes with its position and the position's line.
    EXPECT_EQ(write({{"entity", "aop"}, {"action", "delete"}, {"key", form.body.value("row")}}).status, 409);
    ASSERT_EQ(write({{"entity", "aop"}, {"action", "delete"}, {"key", form.body.value("row")}, {"cascade", true}}).status, 200);
    sql::Database db = test::demoYearDb(*s_server);
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT COUNT(*) FROM s_aop WHERE sifra LIKE 'NT%'")).toInt(), 0);
}
