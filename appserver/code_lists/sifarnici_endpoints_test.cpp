// The code-list saves and deletes of zuv_server: a row still used by documents, receipts,
// e-invoices or ledger lines stays, and a save repeated under its request id writes once.

#include "appserver/erac/erac_register.h"
#include "appserver/goods/rob_operations_test_fixture.h"
#include "appserver/goods/rob_schema.h"
#include "appserver/goods_posting/rob_kontiranje_schema.h"
#include "appserver/http/server_state.h"
#include "appserver/pos/pos_schema.h"
#include "platform/sql/sqlite_db.h"
#include "testing/zuv_server_test_call.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QJsonArray>
#include <QTemporaryDir>
#include <QUuid>

using namespace zuv;
using zuv::test::ServerAnswer;

namespace {

// Fixture over one running test server and its demo year, both shared by the whole suite. The
// tests therefore use codes of their own and delete the code-list rows they save, so that one test
// does not see another's.
class CodeListWrites : public zuv::test::ZuvServerOperatorsSuite
{
protected:
    // Hides the base class's static method of the same name, so the base must be called here by
    // hand, and first: it provides the s_server that the table setup below uses.
    static void SetUpTestSuite()
    {
        ZuvServerOperatorsSuite::SetUpTestSuite();
        // An ASSERT that fails in the base setup only returns from that function. Without this
        // check the lines below would go on to use a server that may not have started.
        if (HasFatalFailure())
            return;
        // Every table a reference may sit in, as a year that holds documents, receipts and
        // e-invoices has them.
        sql::Database db = test::demoYearDb(*s_server);
        // The in-use test inserts its referencing rows with plain SQL, which fails on a table that
        // has not been created yet.
        appserver::ensureRobTables(db);
        appserver::ensureRobPostingTables(db);
        appserver::ensurePosTables(db);
        appserver::ensureEracTables(db);
    }

    // Posts a row with an empty key, so a code that is already there comes back as a duplicate.
    // Undefined leaves request_id out of the body altogether, while any other value, also one of
    // the wrong type, is sent as it is.
    static ServerAnswer save(const QString& entity, const QJsonObject& row, const QJsonValue& requestId = QJsonValue::Undefined)
    {
        QJsonObject body{{"entity", entity}, {"row", row}, {"key", QJsonObject()}};
        if (!requestId.isUndefined())
            body.insert(QStringLiteral("request_id"), requestId);
        return test::call(s_server->url(), "POST", QStringLiteral("/sifarnici/save?") + test::demoFirmQuery(), body, s_token);
    }
    // The entity travels in the query string and the key in the body of the DELETE request.
    static ServerAnswer remove(const QString& entity, const QString& code)
    {
        return test::call(s_server->url(), "DELETE", QStringLiteral("/sifarnici/delete?") + test::demoFirmQuery({{"entity", entity}}),
                          {{"key", QJsonObject{{"sifra", code}}}}, s_token);
    }
    // Asks the server, not the table, so the answer follows the server's own way of comparing
    // codes. An answer without the field reads as false.
    static bool exists(const QString& entity, const QString& code)
    {
        return get(QStringLiteral("/sifarnici/check-code"), {{"entity", entity}, {"sifra", code}}).body.value(QStringLiteral("exists")).toBool();
    }
    // Returns the rows the server's own search finds. An answer without data reads as an empty
    // array.
    static QJsonArray listed(const QString& entity, const QString& search)
    {
        return get(QStringLiteral("/sifarnici/list"), {{"entity", entity}, {"search", search}}).body.value(QStringLiteral("data")).toArray();
    }
    // Runs one statement straight on the year's database, past the server's checks. Every {} in it
    // becomes the quoted value, and a statement without {} runs unchanged, which is how the
    // release statements are passed.
    static void execute(const QString& sql, const QString& value)
    {
        sql::Database db = test::demoYearDb(*s_server);
        // replace() changes the string it is called on, hence the copy of the const parameter.
        db.execute(QString(sql).replace(QStringLiteral("{}"), sql::quoteLiteral(value)));
    }
};

// Each case saves a row, adds one reference to it by SQL and tries the delete. Where a refusal is
// expected, the row must survive it and then delete once the reference is gone, which shows that
// this reference alone held it.
TEST_F(CodeListWrites, ArticlesAndPartnersInUseAreRefusedAndStayUntilNothingUsesThem)
{
    const struct
    {
        const char* entity;
        const char* code;
        const char* use;     // the referencing row; {} stands for the code (the PIB for e-invoices)
        const char* release; // removes that row again
        const char* refusal; // empty: the use does not hold the row
        bool byPib = false;  // the use names the partner by its PIB
    } cases[] = {
        {"partneri", "9101", "INSERT INTO rob_dokumenti(vrsta, sifoj, broj, vnal, nalog, sifpp) VALUES('FAK', '  91', '9101', 'FAK', '9101', {})",
         "DELETE FROM rob_dokumenti WHERE broj = '9101'", "Partnera koriste robni dokumenti i ne može da se obriše."},
        {"partneri", "9102", "INSERT INTO erac(auto, eserv, box, id, pib) VALUES('99102', 'T', 'I', 'test-9102', {})",
         "DELETE FROM erac WHERE auto = '99102'", "Partnera koriste eFakture i ne može da se obriše.", true},
        {"partneri", "9103",
         "INSERT INTO pos_receipts(pos_id, day_auto, cash_auto, broj, datum, status, sifpp) VALUES('test-9103', 1, 9103, 1, '2026-01-02', 'OPEN', {})",
         "DELETE FROM pos_receipts WHERE pos_id = 'test-9103'", "Partnera koriste računi kase i ne može da se obriše."},
        {"partneri", "9104", "INSERT INTO fin_glk(priprema, vnal, nalog, rbr, konto, subanal) VALUES('t', '10', '9104', 1, '2020', {})",
         "DELETE FROM fin_glk WHERE nalog = '9104'", "Partnera koriste finansijski nalozi i ne može da se obriše."},
        // On an account whose subanalytics are employees the same code is no partner.
        {"partneri", "9105", "INSERT INTO fin_glk(priprema, vnal, nalog, rbr, konto, subanal) VALUES('t', '10', '9105', 1, '2291', {})",
         "DELETE FROM fin_glk WHERE nalog = '9105'", ""},
        {"roba", "T-9106", "INSERT INTO rob_stavke(vrsta, sifoj, broj, rbr, sifra) VALUES('FAK', '  91', '9106', 1, {})",
         "DELETE FROM rob_stavke WHERE broj = '9106'", "Artikal koriste robni dokumenti i ne može da se obriše."},
        {"roba", "T-9107", "INSERT INTO pos_lines(pos_id, rbr, sifra, naziv, kolicina, cena) VALUES('test-9107', 1, {}, 'x', '1', '1')",
         "DELETE FROM pos_lines WHERE pos_id = 'test-9107'", "Artikal koriste računi kase i ne može da se obriše."},
        {"roba", "T-9108", "INSERT INTO _zuv_erac_links(pib, article, zuv_sifra) VALUES('100000001', 'A-9108', {})",
         "DELETE FROM _zuv_erac_links WHERE article = 'A-9108'", "Artikal je povezan sa artiklima eFaktura i ne može da se obriše."},
    };
    // Puts the account of case 9105 in the chart with employee subanalytics before the loop
    // starts. Here {} is the account's name, not a code.
    execute(QStringLiteral("INSERT OR REPLACE INTO s_kp(sifra, naziv, amg) VALUES('2291', {}, 'RAD')"), QStringLiteral("Zarade"));
    for (const auto& c : cases) {
        // Prints the case's SQL with any failure inside the loop, since the assertions are the
        // same for all cases.
        SCOPED_TRACE(c.use);
        const QString entity = QString::fromLatin1(c.entity);
        const bool partner = entity == u"partneri";
        // Gives each partner its own nine-digit number from the last four characters of its code:
        // 9101 is padded to 0009101 and becomes 100009101.
        const QString pib = QStringLiteral("10%1").arg(QString::fromLatin1(c.code).right(4), 7, u'0');
        QJsonObject row{{"sifra", c.code}, {"naziv", QStringLiteral("Korišćen ") + QString::fromLatin1(c.code)}};
        if (partner)
            row.insert(QStringLiteral("pib"), pib);
        const ServerAnswer saved = save(entity, row);
        ASSERT_EQ(saved.status, 200) << saved.detail().toStdString();
        // The reference must carry the code as the server stored it, so it is taken from the
        // answer and not from the case.
        const QString code = saved.body["row"].toObject()["sifra"].toString();
        execute(QString::fromLatin1(c.use), c.byPib ? pib : code);

        const ServerAnswer refused = remove(entity, code);
        // A case with a refusal text expects 409 with exactly that text. The other kind expects
        // the delete to pass although the referencing row is still there.
        if (*c.refusal) {
            EXPECT_EQ(refused.status, 409);
            EXPECT_EQ(refused.detail(), QString::fromUtf8(c.refusal));
            EXPECT_TRUE(exists(entity, code)) << "a refused row stays";
            // Release statements find their row by a fixed document number or id, so they need no
            // value.
            execute(QString::fromLatin1(c.release), {});
            const ServerAnswer deleted = remove(entity, code);
            EXPECT_EQ(deleted.status, 200) << deleted.detail().toStdString();
        } else {
            EXPECT_EQ(refused.status, 200) << refused.detail().toStdString();
            // The row is deleted by now, but the ledger line that named its code is still there
            // and would stay in the shared year.
            execute(QString::fromLatin1(c.release), {});
        }
        // Both branches end here with the row gone, either at the second attempt or at the first.
        EXPECT_FALSE(exists(entity, code)) << "an unused row deletes";
    }
}

TEST_F(CodeListWrites, AnUnusedArticleAndPartnerDelete)
{
    // Articles and partners are separate lists, so the same typed code can be used in both.
    for (const char* entity : {"roba", "partneri"}) {
        const ServerAnswer saved = save(QString::fromLatin1(entity), {{"sifra", "9190"}, {"naziv", "Nekorišćen"}});
        ASSERT_EQ(saved.status, 200) << saved.detail().toStdString();
        const QString code = saved.body["row"].toObject()["sifra"].toString();
        EXPECT_EQ(remove(QString::fromLatin1(entity), code).status, 200);
        EXPECT_FALSE(exists(QString::fromLatin1(entity), code));
    }
}

// Sends the same insert twice under one request id, then once under a new id, and counts partners
// by name after each step.
TEST_F(CodeListWrites, ARetriedInsertAddsOneRowAndAnswersTheFirstResult)
{
    // The server gives the partner its code, so a second write would be a second partner.
    const QString requestId = QUuid::createUuid().toString(QUuid::WithoutBraces);
    // No code is sent, so the rows can be told apart only by the code the server assigns.
    const QJsonObject row{{"naziv", "Ponovljeni partner d.o.o."}};
    const ServerAnswer first = save(QStringLiteral("partneri"), row, requestId);
    ASSERT_EQ(first.status, 200) << first.detail().toStdString();
    const ServerAnswer retry = save(QStringLiteral("partneri"), row, requestId);
    ASSERT_EQ(retry.status, 200) << retry.detail().toStdString();
    // The whole body must match, the assigned code included: the retry reports the first partner
    // and not a newly made one.
    EXPECT_EQ(retry.body, first.body);
    EXPECT_EQ(listed(QStringLiteral("partneri"), QStringLiteral("Ponovljeni partner")).size(), 1);

    // Another request is another save.
    const ServerAnswer other = save(QStringLiteral("partneri"), row, QUuid::createUuid().toString(QUuid::WithoutBraces));
    ASSERT_EQ(other.status, 200) << other.detail().toStdString();
    // The name is the same but the code is new, so equal content alone does not make a save a
    // repeat. Only the request id does.
    EXPECT_NE(other.body["row"].toObject()["sifra"], first.body["row"].toObject()["sifra"]);
    EXPECT_EQ(listed(QStringLiteral("partneri"), QStringLiteral("Ponovljeni partner")).size(), 2);
    // The retry needs no delete of its own, as it named the same row as the first save.
    for (const ServerAnswer& a : {first, other})
        EXPECT_EQ(remove(QStringLiteral("partneri"), a.body["row"].toObject()["sifra"].toString()).status, 200);
}

TEST_F(CodeListWrites, ASaveWithoutARequestIdStillWritesAndABadOneIsRefused)
{
    const QJsonObject row{{"sifra", "9191"}, {"naziv", "Bez identifikatora"}};
    // One value is text that is no identifier and the other is a number. Both must be refused with
    // the same message, whatever their JSON type.
    for (const QJsonValue& bad : {QJsonValue(QStringLiteral("ponovo")), QJsonValue(7)}) {
        const ServerAnswer refused = save(QStringLiteral("roba"), row, bad);
        EXPECT_EQ(refused.status, 400);
        EXPECT_EQ(refused.detail(), QStringLiteral("Neispravan identifikator zahteva."));
    }
    // The refusal has to come before the write, so the code is still free for the save below.
    EXPECT_FALSE(exists(QStringLiteral("roba"), QStringLiteral("9191")));
    // The default argument leaves request_id out, and such a save must still be accepted.
    const ServerAnswer older = save(QStringLiteral("roba"), row);
    ASSERT_EQ(older.status, 200) << older.detail().toStdString();
    EXPECT_EQ(remove(QStringLiteral("roba"), QStringLiteral("9191")).status, 200);
}

// A typed code is kept as goods codes are: no invisible marks or foreign digits, and "09194" is
// the code 9194 already there, not a second one beside it.
TEST_F(CodeListWrites, ATypedCodeIsCleanedAndComparedByValue)
{
    const QString refusal = QStringLiteral("Šifra sadrži nedozvoljen znak (kontrolni ili nevidljivi znak, ili cifru koja nije 0–9).");
    // Each code looks like or reads as 9194 but holds a character that is not allowed. QString
    // carries its length, so the NUL in the middle does not cut the text short.
    const struct
    {
        const char* what;
        QString code;
    } unclean[] = {
        {"a NUL", QStringLiteral("91") + QChar(0) + QStringLiteral("94")},
        {"a zero-width space", QStringLiteral("91") + QChar(0x200B) + QStringLiteral("94")},
        {"Arabic-Indic digits", QString(QChar(0x0669)) + QChar(0x0661) + QChar(0x0669) + QChar(0x0664)},
    };
    for (const auto& c : unclean) {
        const ServerAnswer refused = save(QStringLiteral("roba"), {{"sifra", c.code}, {"naziv", "Nečista šifra"}});
        EXPECT_EQ(refused.status, 400) << c.what;
        EXPECT_EQ(refused.detail().toStdString(), refusal.toStdString()) << c.what;
    }
    // Searched by name, because a code stored with an invisible mark could be missed when searched
    // by code.
    EXPECT_TRUE(listed(QStringLiteral("roba"), QStringLiteral("Nečista šifra")).isEmpty());

    for (const char* entity : {"roba", "partneri"}) {
        const ServerAnswer first = save(QString::fromLatin1(entity), {{"sifra", "9194"}, {"naziv", "Šifra po vrednosti"}});
        ASSERT_EQ(first.status, 200) << entity << first.detail().toStdString();
        // Leading zeros and a leading space do not change the value 9194, so each spelling must
        // meet the row that is already there.
        for (const char* same : {"09194", " 9194", "009194"}) {
            const ServerAnswer twice = save(QString::fromLatin1(entity), {{"sifra", same}, {"naziv", "Druga ista šifra"}});
            EXPECT_EQ(twice.status, 409) << entity << " " << same;
            // The message repeats the code as typed, only trimmed: 09194 keeps its zero, while the
            // one with the leading space is shown as 9194.
            EXPECT_EQ(twice.detail().toStdString(),
                      (QStringLiteral("Zapis sa šifrom ") + QString::fromLatin1(same).trimmed() + QStringLiteral(" već postoji.")).toStdString())
                << entity << " " << same;
        }
        EXPECT_TRUE(listed(QString::fromLatin1(entity), QStringLiteral("Druga ista")).isEmpty()) << entity;
        EXPECT_EQ(remove(QString::fromLatin1(entity), first.body["row"].toObject()["sifra"].toString()).status, 200) << entity;
    }
}

// A branch keeps its internal routing number under both of its names; an older caller that sends
// only intbrr still saves.
TEST_F(CodeListWrites, ABranchKeepsItsRoutingNumberUnderBothNames)
{
    // extra holds the fields as the caller sends them, intbrr and intbr what each column must hold
    // afterwards.
    struct Case
    {
        const char* code;
        QJsonObject extra;
        const char* intbrr;
        const char* intbr;
    };
    // A number sent under one name stays under that name: B2 fills only intbrr and B3 only intbr,
    // with no copying between them.
    const Case cases[] = {{"B1", {{"intbrr", "R-77"}, {"intbr", "R-77"}}, "R-77", "R-77"},
                          {"B2", {{"intbrr", "R-8"}}, "R-8", ""},
                          {"B3", {{"intbr", "R-9"}}, "", "R-9"}};
    sql::Database db = test::demoYearDb(*s_server);
    for (const Case& c : cases) {
        QJsonObject row{{"sifpp", "    1"}, {"sifra", c.code}, {"naziv", "Poslovnica"}};
        for (auto it = c.extra.begin(); it != c.extra.end(); ++it)
            row.insert(it.key(), it.value());
        const ServerAnswer saved = save(QStringLiteral("poslovnice"), row);
        ASSERT_EQ(saved.status, 200) << c.code << ": " << saved.detail().toStdString();
        // The bar shows which column a value sits in: B2 gives "R-8|" and B3 gives "|R-9". The
        // partner code is trimmed because it was sent with leading blanks.
        EXPECT_EQ(db.scalar(QStringLiteral("SELECT intbrr || '|' || intbr FROM s_pp_posl WHERE trim(sifpp) = '1' AND sifra = ?"),
                            {QString::fromLatin1(c.code)}),
                  QString::fromLatin1(c.intbrr) + u'|' + QString::fromLatin1(c.intbr))
            << c.code;
        db.execute(QStringLiteral("DELETE FROM s_pp_posl WHERE trim(sifpp) = '1' AND sifra = ?"), {QString::fromLatin1(c.code)});
    }
}

// A firm year made before branches had intbr gets the column and keeps its branches.
TEST(CodeListUpgrade, AnOlderYearsBranchesGetTheSecondRoutingNumber)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // The server looks for a year's database at firms/<firm>/<year>.db under its data folder, so
    // the old file is laid out the same way.
    QDir().mkpath(dir.filePath(QStringLiteral("firms/00123")));
    {
        // The inner block closes this connection before the server opens the same file.
        sql::Database old(dir.filePath(QStringLiteral("firms/00123/2026.db")));
        old.execute(QStringLiteral("CREATE TABLE s_pp_posl(auto TEXT NOT NULL DEFAULT '', sifpp TEXT NOT NULL DEFAULT '',"
                                   " sifra TEXT NOT NULL DEFAULT '', intbrr TEXT NOT NULL DEFAULT '', _rev INTEGER NOT NULL DEFAULT 0, PRIMARY KEY (auto))"));
        old.execute(QStringLiteral("INSERT INTO s_pp_posl(auto, sifpp, sifra, intbrr) VALUES('1', '    7', '1', 'R-1')"));
    }
    appserver::ServerState state(appserver::ServerConfig{dir.path(), QStringLiteral("t"), {}, false});
    sql::Database& db = state.firmDb(QStringLiteral("00123"), QStringLiteral("2026"));
    // Opening the year through firmDb is what brings its tables up to date. Nothing else in this
    // test asks for the new column.
    EXPECT_TRUE(db.columns(QStringLiteral("s_pp_posl")).contains(QStringLiteral("intbr")));
    // The old number stays in intbrr and the new column is empty text. A NULL there would turn the
    // whole joined value into NULL.
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT intbrr || '|' || intbr FROM s_pp_posl WHERE sifra = '1'")), QStringLiteral("R-1|"));
}

} // namespace

// The server's own lists are searched as the operator types: without diacritics, đ as "dj" or "d".
TEST_F(CodeListWrites, SearchOfAServerListIgnoresDiacritics)
{
    for (const char* typed : {"petrovic", "PETROVIĆ", "Petrović"})
        EXPECT_EQ(listed(QStringLiteral("komercijalisti"), QString::fromUtf8(typed)).size(), 1) << typed;
    // The exact spelling sets the expected count, so the test does not depend on how many such
    // partners the demo data has. It must be above zero, or the comparisons below would pass with
    // nothing found.
    const qsizetype exact = listed(QStringLiteral("partneri"), QStringLiteral("Đorđević")).size();
    ASSERT_GT(exact, 0);
    for (const char* typed : {"dordevic", "djordjevic", "đorđević", "ĐORĐEVIĆ"})
        EXPECT_EQ(listed(QStringLiteral("partneri"), QString::fromUtf8(typed)).size(), exact) << typed;
    // The percent sign has to be matched as typed. As a LIKE wildcard it would stand for any text
    // after 100.
    EXPECT_EQ(listed(QStringLiteral("partneri"), QStringLiteral("100%")).size(), 0);
}

// A number a screen sends is stored as its digits: the price 1000000 is no "1e+06", a long code of
// digits keeps every one, and a component quantity of 1000000 passes the quantity check.
TEST_F(CodeListWrites, NumbersAreStoredAsTheirDigits)
{
    // The bar code is above 9007199254740992, the limit up to which a double holds every whole
    // number, so a detour through double could change its last digits.
    const ServerAnswer saved =
        save(QStringLiteral("roba"), {{"sifra", "9193"}, {"naziv", "Brojevi"}, {"cena", 1000000}, {"barkod", qint64(12345678901234567)}});
    ASSERT_EQ(saved.status, 200) << saved.detail().toStdString();
    const QJsonArray found = listed(QStringLiteral("roba"), QStringLiteral("Brojevi"));
    ASSERT_EQ(found.size(), 1);
    EXPECT_EQ(found[0].toObject()["cena"].toVariant().toString(), QStringLiteral("1000000"));
    EXPECT_EQ(found[0].toObject()["barkod"].toVariant().toString(), QStringLiteral("12345678901234567"));
    EXPECT_EQ(remove(QStringLiteral("roba"), QStringLiteral("9193")).status, 200);

    const QString path = QStringLiteral("/sifarnici/roba/details?") + test::demoFirmQuery({{"code", "1300"}});
    // Read first for its revision, which the save below sends back with the changed components.
    const ServerAnswer before = test::call(s_server->url(), "GET", path, {}, s_token);
    ASSERT_EQ(before.status, 200) << before.detail().toStdString();
    const QJsonArray components{QJsonObject{{"rbr", 1}, {"naziv", "1001"}, {"kolicina", 1000000}, {"tip_kol", ""}, {"mark", ""}}};
    const ServerAnswer kept = test::call(s_server->url(), "POST", path,
                                         {{"code", "1300"}, {"revision", before.body["revision"]}, {"normativ", components}}, s_token);
    ASSERT_EQ(kept.status, 200) << kept.detail().toStdString();
    // Fetched again, so the quantity checked is the stored one and not an echo of the request.
    const QJsonArray normativ = test::call(s_server->url(), "GET", path, {}, s_token).body["normativ"].toArray();
    ASSERT_EQ(normativ.size(), 1);
    EXPECT_EQ(normativ[0].toObject()["kolicina"].toString(), QStringLiteral("1000000"));
}
