// The goods posting family of zuv_server against its demo firm: what a preparation hands out, the
// one-time acceptance of its lines (those the server's own run makes), and the refusals.

#include "appserver/goods_posting/workstation_posting_test_support.h"
#include "goods/posting/posting_dictionary_cache.h"
#include "platform/sql/sqlite_db.h"
#include "testing/zuv_server_process.h"
#include "testing/zuv_server_test_call.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>

using namespace zuv;
using zuv::test::ServerAnswer;
using zuv::test::ZuvServerProcess;

namespace {

class RobKontiranjeEndpoints : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_server = std::make_unique<ZuvServerProcess>();
        ASSERT_TRUE(m_server->isRunning()) << m_server->error().toStdString();
        m_token = zuv::server::test::login(*m_server);
    }

    ServerAnswer post(const QString& path, QJsonObject body, const QString& year = QStringLiteral("2025"))
    {
        return test::firmPost(m_server->url(), path, body, m_token, year);
    }
    ServerAnswer state(const QString& preparation)
    {
        return test::firmGet(m_server->url(), QStringLiteral("/rob/kontiranje/stanje"), {{"preparation", preparation}}, m_token,
                             QStringLiteral("2025"));
    }
    ServerAnswer prepare(QJsonArray local = {})
    {
        return post(QStringLiteral("/rob/kontiranje/priprema"),
                    {{"vnal", "KAL"}, {"nalog_od", "7"}, {"nalog_do", "7"}, {"local_tables", local}});
    }
    // The definitions of warehouse 1 in the current year, and one write against a revision.
    ServerAnswer definitions()
    {
        return test::firmGet(m_server->url(), QStringLiteral("/sifarnici/warehouse-documents"), {{"sifra", "1"}}, m_token);
    }
    ServerAnswer changeDefinitions(QJsonObject body, qint64 revision)
    {
        body.insert("sifra", "1");
        body.insert("revision", revision);
        return post(QStringLiteral("/sifarnici/warehouse-documents"), body, QStringLiteral("2026"));
    }
    ServerAnswer accept(const QString& preparation, const QJsonArray& lines, const QJsonArray& updates = {}, bool official = false)
    {
        return post(QStringLiteral("/rob/kontiranje/prihvati"),
                    {{"preparation", preparation}, {"official", official}, {"lines", lines}, {"document_updates", updates}});
    }
    sql::Database year() const
    {
        return sql::Database(QDir(m_server->dataDir()).filePath(QStringLiteral("firms/%1/2025.db").arg(ZuvServerProcess::demoFirmId())));
    }
    static QJsonObject line(const char* konto, const char* dug, const char* pot, int rbr)
    {
        return {{"VNAL", "20"}, {"NALOG", "7"}, {"KONTO", konto}, {"DUG", dug}, {"POT", pot}, {"VDUG", "0"},
                {"VPOT", "0"},  {"RBR", rbr},   {"DATUM", "2025-11-20"}};
    }

    std::unique_ptr<ZuvServerProcess> m_server;
    QString m_token;
};

} // namespace

TEST_F(RobKontiranjeEndpoints, APreparationHandsOutTheOpenOrdersWithTheirDefinitionsAndPrograms)
{
    const ServerAnswer a = prepare({"S_KP", "S_MAG_D"});
    ASSERT_EQ(a.status, 200) << a.detail().toStdString();
    const QJsonObject tables = a.body["tables"].toObject();
    const QJsonArray unos = tables["UNOS"].toArray();
    ASSERT_EQ(unos.size(), 1);
    EXPECT_EQ(unos[0]["VRSTA"].toString(), "PRI");
    EXPECT_EQ(unos[0]["DATUM"].toObject()["$date"].toString(), "2025-11-20");
    EXPECT_EQ(tables["UNOS_S"].toArray().size(), 3);
    EXPECT_TRUE(tables["UNOS_S"].toArray()[0].toObject()["CENA"].toObject().contains("$number"));
    EXPECT_EQ(tables["R_VNAL"].toArray()[0].toObject()["VNAL_GLK"].toString(), "20");
    EXPECT_EQ(tables["R_NALOG"].toArray().size(), 1);
    EXPECT_FALSE(tables["S_MAG_D"].toArray().isEmpty());
    EXPECT_EQ(tables["SOURCES"].toArray()[0].toObject()["NAME"].toString(), "SYS/R_VRDOK.MAC");
    // The client keeps the chart of accounts it offered; the posting definitions come from here.
    EXPECT_EQ(a.body["local_tables"].toArray(), QJsonArray({"S_KP"}));
    EXPECT_FALSE(tables.contains("S_KP"));
    EXPECT_TRUE(tables.contains("S_ROBA"));
    EXPECT_FALSE(a.body["preparation"].toString().isEmpty());
}

TEST_F(RobKontiranjeEndpoints, APreparationIsWrittenOnceAndARepeatGetsTheFirstResult)
{
    const ServerAnswer prepared = prepare();
    const QString id = prepared.body["preparation"].toString();
    const QJsonArray lines = test::workstationPosting(prepared.body, true).lines;
    ASSERT_EQ(lines.size(), 3); // goods, input tax, supplier
    const ServerAnswer first = accept(id, lines, {}, true);
    ASSERT_EQ(first.status, 200) << first.detail().toStdString();
    EXPECT_EQ(first.body["lines"].toInt(), 3);
    EXPECT_EQ(first.body["orders"].toArray()[0].toObject()["nalog"].toString(), "7");
    EXPECT_EQ(first.body["orders"].toArray()[0].toObject()["vnal"].toString(), "20");

    const ServerAnswer again = post(QStringLiteral("/rob/kontiranje/prihvati"),
                                    {{"preparation", id}, {"official", true}, {"lines", lines}});
    ASSERT_EQ(again.status, 200) << again.detail().toStdString();
    EXPECT_TRUE(again.body["repeated"].toBool());
    EXPECT_EQ(again.body["posted_at"], first.body["posted_at"]);

    const ServerAnswer s = state(id);
    EXPECT_TRUE(s.body["accepted"].toBool());
    EXPECT_EQ(s.body["lines"].toArray().size(), 3); // written once
    EXPECT_EQ(s.body["dug"].toString(), "2443.01");
    EXPECT_EQ(s.body["pot"].toString(), "2443.01");
    EXPECT_EQ(s.body["lines"].toArray()[0].toObject()["status"].toString(), "*");

    // The order is closed: the same range cannot be prepared again.
    const ServerAnswer closed = prepare();
    EXPECT_EQ(closed.status, 409);
    EXPECT_EQ(closed.body["detail"].toString(), "U opsegu 7–7 nema neproknjiženih naloga vrste KAL.");
}

TEST_F(RobKontiranjeEndpoints, LinesThatDoNotBalanceOrBelongElsewhereAreRefused)
{
    const QString id = prepare().body["preparation"].toString();
    struct Case
    {
        QJsonArray lines;
        int status;
        QString detail;
    } cases[] = {
        {{line("1320", "100", "0", 1), line("4350", "0", "99.99", 2)}, 409,
         "Stavke knjiženja se ne slažu sa obračunom servera: stav 1 naloga 7 (konto 1320): duguje 100, a server 2060.43."},
        {{QJsonObject{{"NALOG", "3"}, {"KONTO", "1320"}, {"DUG", "1"}}}, 400, "Stav naloga 3 ne pripada pripremi."},
        {{line("1320", "1; DROP", "0", 1)}, 400, "Neispravan iznos u polju DUG: 1; DROP"},
        {{line("1320", "1.23456", "0", 1)}, 400, "Iznos u polju DUG ima više decimala nego što polje prima (najviše 4): 1.23456"},
        // A JSON number is read by its shortest text, never rounded to cents on its way in.
        {{QJsonObject{{"VNAL", "20"}, {"NALOG", "7"}, {"KONTO", "1320"}, {"DUG", 1e21}, {"POT", "0"}, {"RBR", 1}}}, 400,
         "Neispravan iznos u polju DUG: 1e+21"},
        {{QJsonObject{{"VNAL", "20"}, {"NALOG", "7"}, {"KONTO", "1320"}, {"DUG", 2060.12345}, {"POT", "0"}, {"RBR", 1}}}, 400,
         "Iznos u polju DUG ima više decimala nego što polje prima (najviše 4): 2060.12345"},
        {{}, 400, "Kontiranje nema stavova."},
    };
    for (const Case& c : cases) {
        const ServerAnswer a = post(QStringLiteral("/rob/kontiranje/prihvati"), {{"preparation", id}, {"lines", c.lines}});
        EXPECT_EQ(a.status, c.status) << c.detail.toStdString();
        EXPECT_EQ(a.body["detail"].toString(), c.detail);
    }
    EXPECT_FALSE(state(id).body["accepted"].toBool());

    const ServerAnswer unknown = post(QStringLiteral("/rob/kontiranje/prihvati"), {{"preparation", "x"}, {"lines", QJsonArray{}}});
    EXPECT_EQ(unknown.status, 404);
    EXPECT_EQ(unknown.body["detail"].toString(), "Priprema kontiranja nije pronađena. Ponovite pripremu.");

    const ServerAnswer pathLike = post(QStringLiteral("/rob/kontiranje/priprema"),
                                       {{"vnal", "KAL"}, {"nalog_od", "7"}, {"nalog_do", "7"},
                                        {"macro_dependencies", QJsonArray{"../APL/X.MAC"}}});
    EXPECT_EQ(pathLike.status, 400);
    EXPECT_EQ(pathLike.body["detail"].toString(), "Neispravan naziv makroa: ../APL/X.MAC");
}

namespace {

// A copy of the lines with one field of one line set.
QJsonArray withField(QJsonArray lines, int index, const char* field, const QJsonValue& value)
{
    QJsonObject line = lines[index].toObject();
    line.insert(QLatin1String(field), value);
    lines[index] = line;
    return lines;
}

} // namespace

// The lines are booked only when they are those of the server's own run: a VAT line moved to
// another account, an amount a cent off (its counterpart too, so that the order still balances),
// a line dropped or added, another partner or POPDV position refuse the whole acceptance, and the
// ledger and the goods documents stay as they were.
TEST_F(RobKontiranjeEndpoints, LinesThatAreNotTheServersOwnRunAreRefusedAndWriteNothing)
{
    const ServerAnswer prepared = prepare();
    ASSERT_EQ(prepared.status, 200) << prepared.detail().toStdString();
    const QString id = prepared.body["preparation"].toString();
    const QJsonArray own = test::workstationPosting(prepared.body, false).lines;
    ASSERT_EQ(own.size(), 3);
    ASSERT_EQ(own[1].toObject()["KONTO"].toString(), "2700"); // the input tax
    ASSERT_EQ(own[1].toObject()["DUG"].toString(), "382.58");
    ASSERT_EQ(own[2].toObject()["POT"].toString(), "2443.01");

    QJsonArray dropped = own;
    dropped.removeLast();
    QJsonArray added = own;
    added.append(QJsonObject{{"VNAL", "20"}, {"NALOG", "7"}, {"KONTO", "1320"}, {"DUG", "0"}, {"POT", "0"}, {"RBR", 4}});
    const QString refusal = QStringLiteral("Stavke knjiženja se ne slažu sa obračunom servera: ");
    const struct
    {
        const char* what;
        QJsonArray lines;
        QString detail;
    } cases[] = {
        {"the input tax on another account", withField(own, 1, "KONTO", "1320"), "stav 2 naloga 7 (konto 2700): konto 1320, a server 2700."},
        {"the tax a cent more, the supplier too", withField(withField(own, 1, "DUG", "382.59"), 2, "POT", "2443.02"),
         "stav 2 naloga 7 (konto 2700): duguje 382.59, a server 382.58."},
        {"a line dropped", dropped, "nedostaje stav 3 naloga 7 (konto 4350)."},
        {"a line added", added, "stav 4 naloga 7 (konto 1320) nije u obračunu servera."},
        {"another partner", withField(own, 2, "SUBANAL", "   16"), "stav 3 naloga 7 (konto 4350): partner 16, a server 15."},
        {"the tax as a JSON number, not exact text", withField(own, 1, "DUG", 382.58),
         "stav 2 naloga 7 (konto 2700): duguje 382.58 (broj umesto tačnog iznosa), a server 382.58."},
        {"a POPDV position", withField(own, 1, "POPDV_STAV", "8a.2"),
         "stav 2 naloga 7 (konto 2700): POPDV pozicija 8a.2, a server (prazno)."},
    };
    const auto ledger = [this] { return year().query(QStringLiteral("SELECT * FROM fin_glk ORDER BY id")); };
    const auto documents = [this] { return year().query(QStringLiteral("SELECT * FROM rob_dokumenti ORDER BY vrsta, sifoj, broj")); };
    const auto before = ledger();
    const auto documentsBefore = documents();
    for (const auto& c : cases) {
        const ServerAnswer a = accept(id, c.lines);
        EXPECT_EQ(a.status, 409) << c.what;
        EXPECT_EQ(a.detail(), refusal + c.detail) << c.what;
        EXPECT_EQ(ledger(), before) << c.what;
        EXPECT_EQ(documents(), documentsBefore) << c.what;
    }
    EXPECT_FALSE(state(id).body["accepted"].toBool());
    EXPECT_TRUE(year().scalar(QStringLiteral("SELECT COALESCE(MAX(status), '') FROM rob_nalog_stat WHERE vnal = 'KAL' AND nalog = '7'"))
                    .trimmed()
                    .isEmpty())
        << "the order stays open";

    // The server's own lines are the ones written.
    const ServerAnswer accepted = accept(id, own);
    ASSERT_EQ(accepted.status, 200) << accepted.detail().toStdString();
    QStringList written;
    for (const QStringList& r : year().query(QStringLiteral("SELECT konto, dug, pot, TRIM(subanal) FROM fin_glk WHERE priprema = ? ORDER BY rbr"), {id}))
        written << r.join(u' ');
    EXPECT_EQ(written, (QStringList{"1320 2060.43 0.00 ", "2700 382.58 0.00 ", "4350 0.00 2443.01 15"}));
}

// A run the server cannot make itself refuses the acceptance with the run's failure, whatever
// lines come with it.
TEST_F(RobKontiranjeEndpoints, AnAcceptanceWhoseRunFailsOnTheServerWritesNothing)
{
    const ServerAnswer earlier = prepare();
    ASSERT_EQ(earlier.status, 200) << earlier.detail().toStdString();
    const QJsonArray lines = test::workstationPosting(earlier.body, false).lines;
    year().execute(QStringLiteral("INSERT OR REPLACE INTO rob_kont_sources(name, source) VALUES('SYS/POPDV_RD.INI', ?)"),
                   {QStringLiteral("={1, '.T.'}\n")});
    const ServerAnswer prepared = prepare();
    ASSERT_EQ(prepared.status, 200) << prepared.detail().toStdString();
    const QString id = prepared.body["preparation"].toString();

    const ServerAnswer refused = accept(id, lines);
    EXPECT_EQ(refused.status, 409);
    EXPECT_EQ(refused.detail(), "Obračun kontiranja na serveru nije uspeo: POPDV_RD.INI: neispravna definicija pravila.");
    EXPECT_FALSE(state(id).body["accepted"].toBool());
    EXPECT_EQ(year().scalar(QStringLiteral("SELECT COUNT(*) FROM fin_glk WHERE priprema = ?"), {id}).toInt(), 0);
}

// A workstation that supplies the code lists from its own copy runs over them as that copy gives
// them (dates typed by the tables' definitions); the server reads them the same way, so that its
// run makes the same lines and the posting lands.
TEST_F(RobKontiranjeEndpoints, APostingOverTheWorkstationsOwnCodeListsIsAccepted)
{
    PostingDictionaryCache::Snapshot snapshot;
    for (const char* table : {"s_mag", "s_kp", "s_pp", "s_roba", "s_tbr", "s_ss"}) {
        const ServerAnswer rows = test::firmGet(m_server->url(), QStringLiteral("/sifarnici"), {{"table", table}}, m_token,
                                                QStringLiteral("2025"));
        ASSERT_EQ(rows.status, 200) << table << rows.detail().toStdString();
        QList<QVariantMap>& copy = snapshot[QLatin1String(table)];
        for (const QJsonValue& r : rows.body["data"].toArray())
            copy.append({{"raw_json", QString::fromUtf8(QJsonDocument(r.toObject()).toJson(QJsonDocument::Compact))}});
    }
    const PostingDictionaryCache cache =
        PostingDictionaryCache::decode(snapshot, {{"s_roba", {"DATUM", "DATUM2"}}, {"s_tbr", {"DATUM"}}, {"s_ss", {"DATUM"}}});
    // The tariffs' dates are kept on the server only: the tariffs come from there.
    ASSERT_EQ(cache.localPostingTables(), (QStringList{"S_KP", "S_MAG", "S_PP", "S_ROBA", "S_SS"}));

    const ServerAnswer prepared = prepare(QJsonArray::fromStringList(cache.localPostingTables()));
    ASSERT_EQ(prepared.status, 200) << prepared.detail().toStdString();
    EXPECT_EQ(prepared.body["local_tables"].toArray().size(), 5);
    const QJsonObject tables = cache.merge(prepared.body);
    ASSERT_TRUE(tables["S_SS"].toArray().first().toObject()["DATUM"].isObject()) << "the copy's dates are typed";
    ASSERT_TRUE(tables["S_TBR"].toArray().first().toObject()["DATUM"].isObject()) << "the server's dates are typed";
    const test::WorkstationPosting run = test::workstationPosting({{"tables", tables}}, false);
    ASSERT_EQ(run.lines.size(), 3);

    const ServerAnswer accepted = accept(prepared.body["preparation"].toString(), run.lines, run.updates);
    ASSERT_EQ(accepted.status, 200) << accepted.detail().toStdString();
    EXPECT_EQ(accepted.body["lines"].toInt(), 3);
}

TEST_F(RobKontiranjeEndpoints, ThePopdvPositionsTheRunChoseAreWrittenOntoTheirDocuments)
{
    // The firm's rule gives every document without a position 8a.2.
    year().execute(QStringLiteral("INSERT OR REPLACE INTO rob_kont_sources(name, source) VALUES('SYS/POPDV_RD.INI', ?)"),
                   {QStringLiteral("={'8a.2', '.T.'}\n")});
    const ServerAnswer prepared = prepare();
    ASSERT_EQ(prepared.status, 200) << prepared.detail().toStdString();
    const QString id = prepared.body["preparation"].toString();
    const QJsonObject doc = prepared.body["tables"].toObject()["UNOS"].toArray()[0].toObject();
    EXPECT_EQ(doc["POPDV_STAV"].toString(), ""); // the posting reads the position the document has
    const test::WorkstationPosting run = test::workstationPosting(prepared.body, false);
    const QJsonObject update{{"VRSTA", doc["VRSTA"]}, {"SIFOJ", doc["SIFOJ"]}, {"BROJ", doc["BROJ"]}, {"POPDV_STAV", "8a.2"}};
    ASSERT_EQ(run.updates, QJsonArray{update});
    const QString key = QStringLiteral("%1-%2/%3").arg(doc["VRSTA"].toString(), doc["SIFOJ"].toString().trimmed(), doc["BROJ"].toString());

    // A document outside the preparation, an update without a key, or a position the server's run
    // did not choose refuses the whole write.
    struct Case
    {
        QJsonArray updates;
        int status;
        QString detail;
    } refused[] = {
        {{QJsonObject{{"VRSTA", doc["VRSTA"]}, {"SIFOJ", doc["SIFOJ"]}, {"BROJ", "99999"}, {"POPDV_STAV", "3.2"}}}, 400,
         QStringLiteral("Dokument %1-%2/99999 ne pripada pripremi.").arg(doc["VRSTA"].toString(), doc["SIFOJ"].toString().trimmed())},
        {{QJsonObject{{"VRSTA", doc["VRSTA"]}, {"POPDV_STAV", "3.2"}}}, 400, "Neispravna izmena dokumenta u kontiranju."},
        {{QJsonObject{{"VRSTA", doc["VRSTA"]}, {"SIFOJ", doc["SIFOJ"]}, {"BROJ", doc["BROJ"]}, {"POPDV_STAV", "3.2'; --xxxxx"}}}, 400,
         "Neispravna POPDV pozicija: 3.2'; --xxxxx"},
        {{QJsonObject{{"VRSTA", doc["VRSTA"]}, {"SIFOJ", doc["SIFOJ"]}, {"BROJ", doc["BROJ"]}, {"POPDV_STAV", "3.2"}}}, 409,
         QStringLiteral("Izmene dokumenata se ne slažu sa obračunom servera: dokument %1 ima POPDV poziciju 3.2, a server 8a.2.").arg(key)},
        {{}, 409, QStringLiteral("Izmene dokumenata se ne slažu sa obračunom servera: nedostaje POPDV pozicija 8a.2 dokumenta %1.").arg(key)},
    };
    for (const Case& c : refused) {
        const ServerAnswer a = accept(id, run.lines, c.updates);
        EXPECT_EQ(a.status, c.status) << c.detail.toStdString();
        EXPECT_EQ(a.body["detail"].toString(), c.detail);
    }
    EXPECT_FALSE(state(id).body["accepted"].toBool());
    EXPECT_EQ(year().scalar(QStringLiteral("SELECT COUNT(*) FROM rob_dokumenti WHERE popdv_stav <> ''")).toInt(), 0);

    const ServerAnswer accepted = accept(id, run.lines, run.updates);
    ASSERT_EQ(accepted.status, 200) << accepted.detail().toStdString();
    EXPECT_EQ(accepted.body["document_updates"].toInt(), 1);

    EXPECT_EQ(year().scalar(QStringLiteral("SELECT popdv_stav FROM rob_dokumenti WHERE vrsta = ? AND sifoj = ? AND broj = ?"),
                            {doc["VRSTA"].toString(), doc["SIFOJ"].toString(), doc["BROJ"].toString()}),
              "8a.2");
    EXPECT_EQ(year().scalar(QStringLiteral("SELECT COUNT(*) FROM rob_dokumenti WHERE popdv_stav <> ''")).toInt(), 1);
    EXPECT_EQ(year().scalar(QStringLiteral("SELECT COUNT(*) FROM fin_glk WHERE priprema = ? AND popdv_stav = '8a.2'"), {id}).toInt(),
              run.lines.size());
}

TEST_F(RobKontiranjeEndpoints, AnotherOperatorCannotAcceptSomeoneElsesPreparation)
{
    const QString id = prepare().body["preparation"].toString();
    const QString other = zuv::server::test::login(*m_server, QStringLiteral("01"));
    const ServerAnswer a = test::call(m_server->url(), "POST", QStringLiteral("/rob/kontiranje/prihvati"),
                                      {{"firm_id", ZuvServerProcess::demoFirmId()}, {"pos_god", "2025"}, {"preparation", id},
                                       {"lines", QJsonArray{line("1320", "1", "0", 1), line("4350", "0", "1", 2)}}},
                                      other);
    EXPECT_EQ(a.status, 403);
    EXPECT_FALSE(state(id).body["accepted"].toBool());
}

namespace {

QJsonArray rowsOfType(const ServerAnswer& a, const char* type)
{
    QJsonArray out;
    for (const QJsonValue& r : a.body["rows"].toArray()) {
        if (r.toObject()["tip"].toString() == QLatin1String(type))
            out.append(r);
    }
    return out;
}

} // namespace

TEST_F(RobKontiranjeEndpoints, WarehouseDefinitionsAreEditedWithRevisionsAndStatementsInUseStay)
{
    auto read = [&] { return definitions(); };
    auto change = [&](QJsonObject body, qint64 revision) { return changeDefinitions(body, revision); };
    const ServerAnswer first = read();
    ASSERT_EQ(first.status, 200) << first.detail().toStdString();
    EXPECT_TRUE(first.body["rights"].toObject()["edit"].toBool());
    // Warehouse 1's statements: receipts' goods, input tax and supplier, sales' customer, revenue and output tax.
    const QJsonArray statements = rowsOfType(first, "K");
    ASSERT_EQ(statements.size(), 6);
    const qint64 revision = first.body["revision"].toInteger();

    // A new posting line, then an edit of it.
    const QJsonObject line{{"tip", "G"}, {"sifra", "   1PRI  1"}, {"rbr", 6}, {"tel", "1"}, {"fax", "D"}, {"porez", 4}, {"adresa", "PP1"}};
    const ServerAnswer added = change({{"action", "rule_save"}, {"type", "G"}, {"row", line}}, revision);
    ASSERT_EQ(added.status, 200) << added.detail().toStdString();
    EXPECT_EQ(added.body["revision"].toInteger(), revision + 1);
    const QJsonArray lines = rowsOfType(added, "G");
    const QJsonObject stored = lines.last().toObject();
    EXPECT_EQ(stored["adresa"].toString(), "PP1");
    QJsonObject edited = stored;
    edited["adresa"] = "PP1 + PP2";
    const ServerAnswer saved = change({{"action", "rule_save"}, {"type", "G"}, {"auto", stored["auto"]}, {"row", edited}}, revision + 1);
    ASSERT_EQ(saved.status, 200) << saved.detail().toStdString();
    EXPECT_EQ(rowsOfType(saved, "G").last().toObject()["adresa"].toString(), "PP1 + PP2");

    // A stale revision and a side the engine does not post are refused.
    const ServerAnswer stale = change({{"action", "rule_save"}, {"type", "G"}, {"row", line}}, revision);
    EXPECT_EQ(stale.status, 409);
    QJsonObject sideS = line;
    sideS["fax"] = "S";
    const ServerAnswer side = change({{"action", "rule_save"}, {"type", "G"}, {"row", sideS}}, revision + 2);
    EXPECT_EQ(side.status, 400);
    EXPECT_EQ(side.detail(), "Strana knjiženja mora biti D (duguje) ili P (potražuje).");

    // Statement 1 (goods) is used by the receipts' lines; a new, unused one goes.
    const ServerAnswer inUse = change({{"action", "rule_delete"}, {"type", "K"}, {"auto", statements[0].toObject()["auto"]}}, revision + 2);
    EXPECT_EQ(inUse.status, 409);
    EXPECT_TRUE(inUse.detail().startsWith("Stav 1 koriste stavovi kontiranja")) << inUse.detail().toStdString();
    const ServerAnswer account = change({{"action", "rule_save"}, {"type", "K"},
                                         {"row", QJsonObject{{"tip", "K"}, {"sifra", "   1"}, {"rbr", 9}, {"konto_k", "KN_T1 "}}}},
                                        revision + 2);
    ASSERT_EQ(account.status, 200) << account.detail().toStdString();
    const QJsonObject nine = rowsOfType(account, "K").last().toObject();
    EXPECT_EQ(nine["konto_k"].toString(), "KN_T1"); // marks kept without their padding
    const ServerAnswer gone = change({{"action", "rule_delete"}, {"type", "K"}, {"auto", nine["auto"]}}, revision + 3);
    ASSERT_EQ(gone.status, 200) << gone.detail().toStdString();
    EXPECT_EQ(rowsOfType(gone, "K").size(), 6);

    // The receipt's schema pasted over the calculation of the same warehouse, re-keyed.
    QJsonArray schema;
    for (const QJsonValue& r : gone.body["rows"].toArray()) {
        if (r.toObject()["sifra"].toString().startsWith("   1PRI"))
            schema.append(r);
    }
    const ServerAnswer pasted = change({{"action", "paste_schema"}, {"document", "KAL"}, {"source_key", "   1PRI"}, {"rows", schema}},
                                       revision + 4);
    ASSERT_EQ(pasted.status, 200) << pasted.detail().toStdString();
    int kal = 0;
    for (const QJsonValue& r : pasted.body["rows"].toArray())
        kal += r.toObject()["sifra"].toString().startsWith("   1KAL") ? 1 : 0;
    EXPECT_EQ(kal, schema.size());
}

TEST_F(RobKontiranjeEndpoints, RelationFilesAreSavedAndLoadedUnderPlainNamesOnly)
{
    auto files = [&](QJsonObject body) {
        body.insert("kind", "REL");
        body.insert("sifra", "1");
        return post(QStringLiteral("/sifarnici/warehouse-relations"), body, QStringLiteral("2026"));
    };
    for (const char* name : {"../X.REL", "A/B.REL", "TOOLONGNAME.REL", "X.TXT"}) {
        const ServerAnswer refused = files({{"action", "save"}, {"scope", "user"}, {"name", name}, {"description", ""}});
        EXPECT_EQ(refused.status, 400) << name;
        EXPECT_EQ(refused.detail(), "Naziv: 1–8 slova/cifara, _ ili -.") << name;
    }
    const ServerAnswer saved = files({{"action", "save"}, {"scope", "user"}, {"name", "prijem.rel"}, {"description", "Prijem robe"}});
    ASSERT_EQ(saved.status, 200) << saved.detail().toStdString();
    const ServerAnswer listed = files({{"action", "list"}});
    ASSERT_EQ(listed.body["files"].toArray().size(), 1);
    EXPECT_EQ(listed.body["files"].toArray()[0].toObject()["name"].toString(), "PRIJEM.REL");

    // The warehouse's definitions change; loading the file brings the saved ones back.
    const ServerAnswer preview = files({{"action", "preview"}, {"scope", "user"}, {"name", "PRIJEM.REL"}});
    ASSERT_EQ(preview.status, 200) << preview.detail().toStdString();
    EXPECT_EQ(preview.body["description"].toString(), "Prijem robe");
    const ServerAnswer before = post(QStringLiteral("/sifarnici/warehouse-documents"),
                                     {{"sifra", "1"}, {"action", "rule_save"}, {"type", "K"}, {"revision", preview.body["revision"]},
                                      {"row", QJsonObject{{"tip", "K"}, {"sifra", "   1"}, {"rbr", 9}, {"konto_k", "9999"}}}},
                                     QStringLiteral("2026"));
    ASSERT_EQ(before.status, 200) << before.detail().toStdString();
    const int withExtra = before.body["rows"].toArray().size();
    const ServerAnswer stale = files({{"action", "load"}, {"scope", "user"}, {"name", "PRIJEM.REL"},
                                      {"expected", preview.body["sha256"]}, {"revision", preview.body["revision"]}});
    EXPECT_EQ(stale.status, 409);
    const ServerAnswer again = files({{"action", "preview"}, {"scope", "user"}, {"name", "PRIJEM.REL"}});
    const ServerAnswer loaded = files({{"action", "load"}, {"scope", "user"}, {"name", "PRIJEM.REL"},
                                       {"expected", again.body["sha256"]}, {"revision", again.body["revision"]}});
    ASSERT_EQ(loaded.status, 200) << loaded.detail().toStdString();
    const ServerAnswer after = definitions();
    EXPECT_EQ(after.body["rows"].toArray().size(), withExtra - 1);
}

TEST_F(RobKontiranjeEndpoints, DocumentOptionsActivitySignsAndSchemasAreWrittenPerWarehouse)
{
    auto read = [&] { return definitions(); };
    qint64 revision = 0;
    auto change = [&](QJsonObject body) {
        const ServerAnswer a = changeDefinitions(body, revision);
        if (a.status == 200)
            revision = a.body["revision"].toInteger();
        return a;
    };
    auto definitionOf = [](const ServerAnswer& a, const QString& key) {
        for (const QJsonValue& r : a.body["rows"].toArray()) {
            if (r["tip"].toString() == "D" && r["sifra"].toString() == key)
                return r.toObject();
        }
        return QJsonObject();
    };
    const ServerAnswer first = read();
    ASSERT_EQ(first.status, 200) << first.detail().toStdString();
    revision = first.body["revision"].toInteger();
    const QJsonArray catalog = first.body["catalog"].toArray();
    ASSERT_FALSE(catalog.isEmpty());
    int pri = 0, pre = 0;
    for (const QJsonValue& c : catalog) {
        pri = c["code"].toString() == "PRI" ? c["position"].toInt() : pri;
        pre = c["code"].toString() == "PRE" ? c["position"].toInt() : pre;
    }
    ASSERT_GT(pri, 0);
    ASSERT_GT(pre, 0);
    const QString flags = first.body["warehouse"].toObject()["zirorac"].toString();
    EXPECT_EQ(flags.at(pri - 1), u'*');
    EXPECT_EQ(flags.at(pre - 1), u' ');
    EXPECT_EQ(first.body["mag_fields"].toArray().size(), 25);
    EXPECT_EQ(first.body["item_fields"].toArray().size(), 30);
    EXPECT_EQ(first.body["header_labels"].toArray().size(), 15);

    // Options: only the changed positions travel; a document without a definition gets the default.
    ASSERT_EQ(change({{"action", "definition"}, {"document", "PRE"}, {"fax", QJsonObject{{"4", "M"}, {"1", "I"}}},
                      {"tel", QJsonObject{{"3", "T"}}}, {"posta", QJsonObject{{"2", "*"}}}})
                  .status,
              200);
    const ServerAnswer defined = read();
    const QJsonObject preDefinition = definitionOf(defined, "   1PRE");
    EXPECT_EQ(preDefinition["fax"].toString(), "I+NM   N ND");
    EXPECT_EQ(preDefinition["tel"].toString(), "  T");
    EXPECT_EQ(preDefinition["posta"].toString(), " *");
    const ServerAnswer foreign = change({{"action", "definition"}, {"document", "PRE"}, {"fax", QJsonObject{{"4", "X"}}}});
    EXPECT_EQ(foreign.status, 400);
    EXPECT_EQ(foreign.detail(), "Opcija fax 4 ne dozvoljava oznaku „X”.");
    EXPECT_EQ(change({{"action", "definition"}, {"document", "NEMA"}, {"fax", QJsonObject{}}}).status, 400);

    // Activity follows the document code.
    ASSERT_EQ(change({{"action", "active"}, {"document", "PRE"}, {"active", true}}).status, 200);
    EXPECT_EQ(read().body["warehouse"].toObject()["zirorac"].toString().at(pre - 1), u'*');
    ASSERT_EQ(change({{"action", "active"}, {"document", "PRE"}, {"active", false}}).status, 200);
    EXPECT_EQ(read().body["warehouse"].toObject()["zirorac"].toString().at(pre - 1), u' ');

    // The opposite amounts of two lines.
    const QJsonArray lines = rowsOfType(read(), "G");
    const ServerAnswer signs = change({{"action", "amount_sign"},
                                       {"changes", QJsonArray{QJsonObject{{"auto", lines[0]["auto"]}, {"expression", "- ( I_NCENA - I_RABAT )"}}}}});
    ASSERT_EQ(signs.status, 200) << signs.detail().toStdString();
    EXPECT_EQ(rowsOfType(signs, "G")[0].toObject()["adresa"].toString(), "- ( I_NCENA - I_RABAT )");

    // A line put between others moves the following ones down.
    const ServerAnswer inserted = change({{"action", "rule_save"}, {"type", "G"}, {"insert", true},
                                          {"row", QJsonObject{{"tip", "G"}, {"sifra", "   1PRI  1"}, {"rbr", 2}, {"tel", "X"}, {"fax", "D"}}}});
    ASSERT_EQ(inserted.status, 200) << inserted.detail().toStdString();
    QList<int> numbers;
    for (const QJsonValue& g : rowsOfType(inserted, "G")) {
        if (g["sifra"].toString() == "   1PRI  1")
            numbers << g["rbr"].toInt();
    }
    std::sort(numbers.begin(), numbers.end());
    EXPECT_EQ(numbers, QList<int>({1, 2, 3, 4, 5, 6}));

    // The receipt's first position pasted over the calculation's first position, then the whole
    // receipt over the transfer; the warehouse's statements stay, a copied one is added only under
    // a free number.
    QJsonArray position;
    for (const QJsonValue& r : inserted.body["rows"].toArray()) {
        if ((r["tip"] == "F" && r["sifra"] == "   1PRI") || (r["tip"] == "G" && r["sifra"] == "   1PRI  1"))
            position.append(r);
    }
    const QJsonObject positionSchema{{"format", "zuv-warehouse-schema"}, {"version", 1}, {"scope", "position"}, {"key", "   1PRI"},
                                     {"rows", position}};
    const ServerAnswer pastedPosition
        = change({{"action", "paste_schema"}, {"document", "KAL"}, {"position", 1}, {"payload", positionSchema}});
    ASSERT_EQ(pastedPosition.status, 200) << pastedPosition.detail().toStdString();
    int kalLines = 0;
    for (const QJsonValue& g : rowsOfType(pastedPosition, "G"))
        kalLines += g["sifra"].toString() == "   1KAL  1" ? 1 : 0;
    EXPECT_EQ(kalLines, 6);

    QJsonArray document = position;
    document.append(QJsonObject{{"tip", "K"}, {"sifra", "   9"}, {"rbr", 1}, {"konto_k", "9999"}});
    document.append(QJsonObject{{"tip", "K"}, {"sifra", "   9"}, {"rbr", 7}, {"konto_k", "POR_TU"}});
    const QJsonObject documentSchema{{"format", "zuv-warehouse-schema"}, {"version", 1}, {"scope", "document"}, {"key", "   1PRI"},
                                     {"rows", document}};
    const ServerAnswer pastedDocument = change({{"action", "paste_schema"}, {"document", "PRE"}, {"position", QJsonValue()},
                                                {"payload", documentSchema}});
    ASSERT_EQ(pastedDocument.status, 200) << pastedDocument.detail().toStdString();
    const QJsonArray statements = rowsOfType(pastedDocument, "K");
    // Warehouse 1's six statements and the one copied under the free number 7.
    ASSERT_EQ(statements.size(), 7);
    EXPECT_EQ(statements[0]["konto_k"].toString(), "1320");
    EXPECT_EQ(statements[6]["rbr"].toInt(), 7);
    EXPECT_TRUE(definitionOf(pastedDocument, "   1PRE").isEmpty()); // the copied document had its definition elsewhere

    QJsonObject wrong = documentSchema;
    wrong["scope"] = "other";
    const ServerAnswer refused = change({{"action", "paste_schema"}, {"document", "PRE"}, {"payload", wrong}});
    EXPECT_EQ(refused.status, 400);
    EXPECT_EQ(refused.detail(), "Clipboard sadrži drugu vrstu šeme.");
}

TEST_F(RobKontiranjeEndpoints, TaxFormulasAreKeptByDateAndTravelInFiles)
{
    qint64 revision = 0;
    auto tax = [&](QJsonObject body) {
        body.insert("revision", revision);
        const ServerAnswer a = post(QStringLiteral("/sifarnici/warehouse-tax-formulas"), body, QStringLiteral("2025"));
        const ServerAnswer l = post(QStringLiteral("/sifarnici/warehouse-tax-formulas"), {{"action", "list"}}, QStringLiteral("2025"));
        revision = l.body["revision"].toInteger();
        return std::pair{a, l};
    };
    const ServerAnswer empty = post(QStringLiteral("/sifarnici/warehouse-tax-formulas"), {{"action", "list"}}, QStringLiteral("2025"));
    ASSERT_EQ(empty.status, 200) << empty.detail().toStdString();
    EXPECT_TRUE(empty.body["rights"].toObject()["add"].toBool());
    revision = empty.body["revision"].toInteger();

    auto [date, afterDate] = tax({{"action", "save"}, {"group", "P"}, {"status", " "}, {"date", "2025-03-01"}, {"row", QJsonObject{}}});
    ASSERT_EQ(date.status, 200) << date.detail().toStdString();
    auto [line, afterLine] = tax({{"action", "save"}, {"group", "P"}, {"status", "*"}, {"date", "2025-03-01"},
                                  {"row", QJsonObject{{"rbr", 1}, {"naziv", ".T."}, {"adresa", "I_NCENA"}, {"posta", "J_POREZ / 100"}}}});
    ASSERT_EQ(line.status, 200) << line.detail().toStdString();
    ASSERT_EQ(afterLine.body["rows"].toArray().size(), 2);

    // A second row of the same date, a line without its date, a bad date and a stale revision.
    EXPECT_EQ(tax({{"action", "save"}, {"group", "P"}, {"status", " "}, {"date", "2025-03-01"}}).first.detail(),
              "Datum važenja 01.03.2025 već postoji.");
    EXPECT_EQ(tax({{"action", "save"}, {"group", "2"}, {"status", "*"}, {"date", "2025-03-01"}}).first.detail(),
              "Datum važenja 01.03.2025 ne postoji.");
    EXPECT_EQ(tax({{"action", "save"}, {"group", "P"}, {"status", " "}, {"date", "2025-02-30"}}).first.detail(),
              "Neispravan datum važenja");
    const ServerAnswer stale = post(QStringLiteral("/sifarnici/warehouse-tax-formulas"),
                                    {{"action", "save"}, {"group", "P"}, {"status", " "}, {"date", "2025-04-01"}, {"revision", 0}},
                                    QStringLiteral("2025"));
    EXPECT_EQ(stale.status, 409);

    // The posting reads them as dated rows.
    const QJsonArray po = prepare().body["tables"].toObject()["S_PO"].toArray();
    ASSERT_EQ(po.size(), 2);
    EXPECT_EQ(po[1].toObject()["DATUM"].toObject()["$date"].toString(), "2025-03-01");
    EXPECT_EQ(po[1].toObject()["POSTA"].toString(), "J_POREZ / 100");

    // Saved in a file, deleted with its date, loaded back.
    auto files = [&](QJsonObject body) {
        body.insert("kind", "POR");
        body.insert("sifra", "1");
        return post(QStringLiteral("/sifarnici/warehouse-relations"), body, QStringLiteral("2025"));
    };
    ASSERT_EQ(files({{"action", "save"}, {"scope", "user"}, {"name", "PDV25.POR"}, {"description", "Formule 2025"}}).status, 200);
    EXPECT_EQ(files({{"action", "save"}, {"scope", "user"}, {"name", "PDV25.REL"}}).status, 400);
    QJsonObject dateRow;
    for (const QJsonValue& r : afterLine.body["rows"].toArray())
        dateRow = r.toObject()["status"].toString().trimmed().isEmpty() ? r.toObject() : dateRow;
    auto [removed, afterDelete] = tax({{"action", "delete"}, {"group", "P"}, {"status", " "}, {"date", "2025-03-01"}, {"auto", dateRow["auto"]}});
    ASSERT_EQ(removed.status, 200) << removed.detail().toStdString();
    EXPECT_TRUE(afterDelete.body["rows"].toArray().isEmpty()); // its formulas went with it
    const ServerAnswer preview = files({{"action", "preview"}, {"scope", "user"}, {"name", "PDV25.POR"}});
    ASSERT_EQ(preview.status, 200) << preview.detail().toStdString();
    const ServerAnswer loaded = files({{"action", "load"}, {"scope", "user"}, {"name", "PDV25.POR"}, {"expected", preview.body["sha256"]},
                                       {"revision", preview.body["revision"]}});
    ASSERT_EQ(loaded.status, 200) << loaded.detail().toStdString();
    const ServerAnswer back = post(QStringLiteral("/sifarnici/warehouse-tax-formulas"), {{"action", "list"}}, QStringLiteral("2025"));
    EXPECT_EQ(back.body["rows"].toArray().size(), 2);
}

// A tariff kept by dates in the tariff code list reaches the posting as dated headers with their
// rate items, dates typed and rates as numbers, also when a workstation offers its own tariff
// rows; a date changed after the preparation stops the acceptance.
TEST_F(RobKontiranjeEndpoints, APreparationHandsOutTheTariffsDatesWithTheirRates)
{
    const ServerAnswer prepared = prepare({"S_TBR"});
    ASSERT_EQ(prepared.status, 200) << prepared.detail().toStdString();
    EXPECT_EQ(prepared.body["local_tables"].toArray(), QJsonArray());
    QStringList dated;
    for (const QJsonValue& v : prepared.body["tables"].toObject()["S_TBR"].toArray()) {
        const QJsonObject r = v.toObject();
        if (r["TIP"].toString() == u"*" || r["TIP"].toString() == u"P")
            dated << QStringLiteral("%1 %2 %3 %4 %5 %6")
                         .arg(r["TIP"].toString(), r["SIFRA"].toString(), r["DATUM"].toObject()["$date"].toString(),
                              r["STOPA"].toObject()["$number"].toString(), r["KONTO_U1"].toString(), r["KONTO_I1"].toString());
        EXPECT_NE(r["TIP"].toString(), "O") << "the warehouse rows only group the dates";
    }
    dated.sort();
    EXPECT_EQ(dated, (QStringList{"* 1 2025-01-01 20 2700 4700", "* 2 2025-01-01 10 2706 4706",
                                  "P 1 2025-01-01 20 2700 4700", "P 2 2025-01-01 10 2706 4706"}));

    const QString id = prepared.body["preparation"].toString();
    const test::WorkstationPosting run = test::workstationPosting(prepared.body, false);
    year().execute(QStringLiteral("UPDATE s_tbr_d SET konto_u1 = '2701' WHERE TRIM(tip) = '*' AND TRIM(sifra) = '1'"));
    const ServerAnswer refused = accept(id, run.lines, run.updates);
    EXPECT_EQ(refused.status, 409);
    EXPECT_EQ(refused.detail(), "Robni podaci su promenjeni posle pripreme kontiranja. Ponovite pripremu.");
}
