// The financial code lists' service against a real zuv_server: the forms list, the AOP snapshot
// of the demo firm, a calculation over the demo ledger committed, checked and exported, the
// refusals of the commit, the notes, and an older firm year's AOP list upgraded.

#include "appserver/http/code_list_tables.h"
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
        // The units of the firm's organisational wholes, for a calculation narrowed to one.
        QStringList units;
        for (const QJsonValue& c : snapshot.body.value("centers").toArray())
            if (c["tip"].toString() == "*")
                units << c["sifra"].toString() + u':' + c["sifoj"].toString();
        EXPECT_EQ(units, (QStringList{"1:   1", "2:   2", "2:   3"}));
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

TEST_F(FinancialCodeLists, ATariffKeepsItsWarehousesDatesAndRatesBesideTheGoodsRow)
{
    auto write = [&](const QJsonObject& body) { return financial("write", body); };
    const ServerAnswer tariff = write({{"entity", "tarife"}, {"action", "add"}, {"parent", QJsonObject()},
                                       {"row", QJsonObject{{"sifra", "9"}, {"naziv", "Probna tarifa"}}}});
    ASSERT_EQ(tariff.status, 200) << tariff.detail().toStdString();
    const QJsonObject nine = tariff.body.value("row").toObject();
    const ServerAnswer all = write({{"entity", "tarife_magacini"}, {"action", "add"}, {"parent", nine}, {"row", QJsonObject{{"sifoj", ""}}}});
    ASSERT_EQ(all.status, 200) << all.detail().toStdString();
    const QJsonObject warehouses = all.body.value("row").toObject();
    EXPECT_EQ(warehouses.value("tip").toString(), "O");
    const ServerAnswer date = write({{"entity", "tarife_datumi"}, {"action", "add"}, {"parent", warehouses},
                                     {"row", QJsonObject{{"datum", "2026-01-01"}, {"naziv", "Od početka godine"}, {"stopa", "99"}}}});
    ASSERT_EQ(date.status, 200) << date.detail().toStdString();
    const QJsonObject from = date.body.value("row").toObject();
    // Two rate items: numbered by the server, and the date's total is their sum.
    for (const char* rate : {"15.50", "4.50"}) {
        const ServerAnswer item = write({{"entity", "tarife_stope"}, {"action", "add"}, {"parent", from},
                                         {"row", QJsonObject{{"rbr", "7"}, {"stopa", rate}, {"konto_u1", "2020"}}}});
        ASSERT_EQ(item.status, 200) << item.detail().toStdString();
    }
    const ServerAnswer items = financial("list", {{"entity", "tarife_stope"}, {"parent", from}});
    QStringList numbers;
    for (const QJsonValue& r : items.body.value("data").toArray())
        numbers.append(r["rbr"].toString());
    EXPECT_EQ(numbers, (QStringList{"1", "2"}));
    const ServerAnswer dates = financial("list", {{"entity", "tarife_datumi"}, {"parent", warehouses}});
    ASSERT_EQ(dates.body.value("data").toArray().size(), 1);
    EXPECT_EQ(dates.body["data"][0]["stopa"].toString(), "20.00") << "the total, not what was sent";
    EXPECT_TRUE(dates.body["data"][0]["__locked"].toBool());
    const QJsonObject first = items.body["data"][0].toObject();
    ASSERT_EQ(write({{"entity", "tarife_stope"}, {"action", "delete"}, {"parent", from}, {"key", first}}).status, 200);
    EXPECT_EQ(financial("list", {{"entity", "tarife_datumi"}, {"parent", warehouses}}).body["data"][0]["stopa"].toString(), "4.50");

    const Refusal refusals[] = {
        {"a negative rate", {{"entity", "tarife_stope"}, {"action", "add"}, {"parent", from}, {"row", QJsonObject{{"stopa", "-1"}}}},
         s_token, 400, "Vrednost je manja od dozvoljene: Stopa %"},
        // A rate item without its rate would pass as 0 % into the date's total.
        {"a rate left empty", {{"entity", "tarife_stope"}, {"action", "add"}, {"parent", from}, {"row", QJsonObject{{"konto_u1", "2020"}}}},
         s_token, 400, "Obavezan unos: Stopa %"},
        {"an account not in the chart", {{"entity", "tarife_stope"}, {"action", "add"}, {"parent", from},
                                         {"row", QJsonObject{{"stopa", "1"}, {"konto_u1", "9999"}}}}, s_token, 400,
         "Šifra ne postoji. Izbor: F2. (Konto 1 (U))"},
        // Without the warehouse row it belongs to, a date would belong to no tariff at all.
        {"a date without its warehouse row", {{"entity", "tarife_datumi"}, {"action", "add"}, {"parent", QJsonObject()},
                                              {"row", QJsonObject{{"sifra", "9"}, {"datum", "2026-03-01"}, {"naziv", "x"}}}}, s_token, 400,
         "Prvo unesite i izaberite red u „Magacini tarife (prazno = svi)“: ovaj red pripada njemu."},
        {"the same date twice", {{"entity", "tarife_datumi"}, {"action", "add"}, {"parent", warehouses},
                                 {"row", QJsonObject{{"datum", "2026-01-01"}, {"naziv", "x"}}}}, s_token, 409, "Šifra već postoji"},
        {"a reader", {{"entity", "tarife_datumi"}, {"action", "add"}, {"parent", warehouses},
                      {"row", QJsonObject{{"datum", "2026-02-01"}, {"naziv", "x"}}}}, s_token01, 403, nullptr},
        {"a tariff the goods use", {{"entity", "tarife"}, {"action", "delete"}, {"key", QJsonObject{{"tip", " "}, {"sifra", "1"}}},
                                    {"cascade", true}}, s_token, 409, "Tarifni broj koriste artikli i ne može da se obriše."},
        {"a tariff with dates without the cascade", {{"entity", "tarife"}, {"action", "delete"}, {"key", nine}}, s_token, 409,
         "Red ima povezane podređene redove"},
    };
    for (const auto& r : refusals) {
        const ServerAnswer a = financial("write", r.body, r.token);
        EXPECT_EQ(a.status, r.status) << r.what << " " << a.detail().toStdString();
        if (r.detail)
            EXPECT_EQ(a.detail(), QString::fromUtf8(r.detail)) << r.what;
    }
    ASSERT_EQ(write({{"entity", "tarife"}, {"action", "delete"}, {"key", nine}, {"cascade", true}}).status, 200);
    sql::Database db = test::demoYearDb(*s_server);
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT COUNT(*) FROM s_tbr_d WHERE TRIM(sifra) = '9'")).toInt(), 0);
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT COUNT(*) FROM s_tbr WHERE TRIM(sifra) = '9'")).toInt(), 0);
    // The goods still read one row per tariff number.
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT COUNT(*) FROM s_tbr WHERE TRIM(sifra) = '1'")).toInt(), 1);
}

TEST_F(FinancialCodeLists, AWorkOrderTakesItsFinishedProductsNumberedAndChecked)
{
    auto write = [&](const QJsonObject& body) { return financial("write", body); };
    const ServerAnswer order = write({{"entity", "radni_nalozi"}, {"action", "add"}, {"parent", QJsonObject()},
                                      {"row", QJsonObject{{"sifra", "RN-2026-9"}, {"naziv", "Probni nalog"}, {"konto_k", "2020"}}}});
    ASSERT_EQ(order.status, 200) << order.detail().toStdString();
    const QJsonObject rn = order.body.value("row").toObject();
    EXPECT_FALSE(rn.value("auto").toString().isEmpty());
    for (const char* product : {"1001", "1002"}) {
        const ServerAnswer item = write({{"entity", "radni_nalozi_stavke"}, {"action", "add"}, {"parent", rn},
                                         {"row", QJsonObject{{"naziv", product}, {"porez", "2.500"}}}});
        ASSERT_EQ(item.status, 200) << item.detail().toStdString();
    }
    const ServerAnswer items = financial("list", {{"entity", "radni_nalozi_stavke"}, {"parent", rn}});
    ASSERT_EQ(items.body.value("data").toArray().size(), 2);
    EXPECT_EQ(items.body["data"][1]["rbr"].toString(), "2");
    EXPECT_EQ(items.body["data"][1]["sifra"].toString().trimmed(), "RN-2026-9");
    EXPECT_EQ(write({{"entity", "radni_nalozi_stavke"}, {"action", "add"}, {"parent", rn},
                     {"row", QJsonObject{{"naziv", "nema-artikla"}, {"porez", "1"}}}})
                  .status,
              400);
    EXPECT_EQ(write({{"entity", "radni_nalozi_stavke"}, {"action", "add"}, {"parent", rn},
                     {"row", QJsonObject{{"naziv", "1001"}, {"porez", "-1"}}}})
                  .status,
              400);
    EXPECT_EQ(write({{"entity", "radni_nalozi"}, {"action", "add"}, {"parent", QJsonObject()},
                     {"row", QJsonObject{{"sifra", "RN-2026-9"}, {"naziv", "Dupli"}}}})
                  .detail(),
              "Šifra već postoji");
    // The goods documents' look-up of work orders names the order once.
    const ServerAnswer orders = financial("list", {{"entity", "radni_nalog"}});
    int named = 0;
    for (const QJsonValue& r : orders.body.value("data").toArray())
        named += r["sifra"].toString() == u"RN-2026-9";
    EXPECT_EQ(named, 1);
    ASSERT_EQ(write({{"entity", "radni_nalozi"}, {"action", "delete"}, {"key", rn}, {"cascade", true}}).status, 200);
    sql::Database db = test::demoYearDb(*s_server);
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT COUNT(*) FROM s_rn WHERE TRIM(sifra) = 'RN-2026-9'")).toInt(), 0);
}

TEST_F(FinancialCodeLists, AnInventoryDateGoesWithItsWarehousesAndCountedItems)
{
    auto write = [&](const QJsonObject& body) { return financial("write", body); };
    const ServerAnswer date = write({{"entity", "popis"}, {"action", "add"}, {"parent", QJsonObject()},
                                     {"row", QJsonObject{{"datum", "2026-06-30"}}}});
    ASSERT_EQ(date.status, 200) << date.detail().toStdString();
    const QJsonObject june = date.body.value("row").toObject();
    EXPECT_EQ(june.value("status").toString(), "D");
    const ServerAnswer warehouse = write({{"entity", "popis_magacini"}, {"action", "add"}, {"parent", june},
                                          {"row", QJsonObject{{"mag", "1"}, {"naziv", "Glavni magacin"}}}});
    ASSERT_EQ(warehouse.status, 200) << warehouse.detail().toStdString();
    const QJsonObject one = warehouse.body.value("row").toObject();
    EXPECT_EQ(write({{"entity", "popis_magacini"}, {"action", "add"}, {"parent", june}, {"row", QJsonObject{{"mag", "nema"}}}}).status, 400);
    const ServerAnswer item = write({{"entity", "popis_stavke"}, {"action", "add"}, {"parent", one},
                                     {"row", QJsonObject{{"sifra", "1001"}, {"kol", "12.000"}, {"cena", "150.00"}, {"tip_cen", " "}}}});
    ASSERT_EQ(item.status, 200) << item.detail().toStdString();
    EXPECT_EQ(item.body["row"]["rbr"].toString(), "1");
    EXPECT_EQ(item.body["row"]["datum"].toString(), "2026-06-30");
    const ServerAnswer listed = financial("list", {{"entity", "popis"}});
    bool locked = false;
    for (const QJsonValue& r : listed.body.value("data").toArray())
        locked = locked || (r["datum"].toString() == u"2026-06-30" && r["__locked"].toBool());
    EXPECT_TRUE(locked);
    EXPECT_TRUE(financial("list", {{"entity", "popis_stavke"}, {"parent", one}}).body.value("display")["barkod"].toBool());
    ASSERT_EQ(write({{"entity", "popis"}, {"action", "delete"}, {"key", june}, {"cascade", true}}).status, 200);
    sql::Database db = test::demoYearDb(*s_server);
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT COUNT(*) FROM popis WHERE datum = '2026-06-30'")).toInt(), 0);
}

TEST(AopCodeListUpgrade, AnOlderYearsWorkOrdersTakeNumbersAndTheirProducts)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("2024.db");
    {
        sql::Database db(path);
        db.execute(QStringLiteral("CREATE TABLE s_rn (sifra TEXT NOT NULL DEFAULT '', naziv TEXT NOT NULL DEFAULT '', "
                                  "dt_last TEXT NOT NULL DEFAULT '', _rev INTEGER NOT NULL DEFAULT 0, PRIMARY KEY (sifra));"
                                  "INSERT INTO s_rn(sifra, naziv) VALUES('RN-1', 'Police'), ('RN-2', 'Stolovi');"));
        for (const char* column : {"auto", "tip", "rbr", "porez", "konto_k", "konto_d"})
            db.execute(QStringLiteral("ALTER TABLE s_rn ADD COLUMN %1 TEXT NOT NULL DEFAULT ''").arg(QLatin1String(column)));
        appserver::ensureNumberedCodeListTable(db, QStringLiteral("s_rn"));
        db.execute(QStringLiteral("INSERT INTO s_rn(tip, sifra, rbr, naziv, porez) VALUES('*', 'RN-1', '1', '1001', '2.000')"));
    }
    QProcess sqlite;
    sqlite.start("sqlite3", {path, "SELECT auto || '|' || TRIM(tip) || '|' || sifra || '|' || rbr || '|' || naziv || '|' || porez "
                                   "FROM s_rn ORDER BY CAST(auto AS INTEGER)"});
    ASSERT_TRUE(sqlite.waitForFinished(30000));
    EXPECT_EQ(QString::fromUtf8(sqlite.readAllStandardOutput()).trimmed().split('\n'),
              (QStringList{"1||RN-1||Police|", "2||RN-2||Stolovi|", "3|*|RN-1|1|1001|2.000"}));
}
