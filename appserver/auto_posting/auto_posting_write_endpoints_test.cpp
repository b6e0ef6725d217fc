// The write side of automatic posting against the real zuv_server: schemas and settings saved over
// their revision, the rights the server holds, legacy schema files converted, and a deletion group
// kept for the undo.

#include "appserver/demo/demo_data.h"
#include "auto_posting/engine/auto_posting_local_engine.h"
#include "legacy/interpreter/zuv_xbase_binary.h"
#include "testing/zuv_server_process.h"
#include "testing/zuv_server_test_call.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QStandardPaths>

#include <gtest/gtest.h>

using namespace zuv;
using zuv::test::ServerAnswer;

namespace {

// The suite's one server, s_server, answers each test here that does not start a process of its
// own, so what a test stores stays for the tests after it. A test that changes the demo firm's
// settings or documents therefore has to leave them as it found them.
class AutoPostingWriteEndpoints : public zuv::test::ZuvServerSuite
{
protected:
    // The source is filled in only when the body has no such key. A test can thus send an empty
    // source on purpose: a body with source "" goes out as it is, while a body without the key
    // goes out as SEF. The body is taken by value, so the caller's object stays unchanged and can
    // be sent again.
    static ServerAnswer post(const QString& path, QJsonObject body, const QString& token, const QString& source = QStringLiteral("SEF"))
    {
        if (!body.contains(QStringLiteral("source")))
            body.insert(QStringLiteral("source"), source);
        return test::firmPost(s_server->url(), QStringLiteral("/auto-posting/") + path, body, token);
    }
    // The encoded file is held as text and must become bytes before Base64. toLatin1() gives one
    // byte for each character up to U+00FF and loses anything above, so the encoder's text has to
    // stay within that range.
    static QString legacyBase64(const ZuvValue& root)
    {
        return QString::fromLatin1(ZuvXbaseBinary().encode(root).toLatin1().toBase64());
    }
    static ZuvValue arr(ZuvList items) { return apList(std::move(items)); }
    // The literals hold letters such as č and ž, so they are read as UTF-8. Reading them as
    // Latin-1 would turn each such letter into two wrong characters.
    static ZuvValue t(const char* text) { return ZuvValue(QString::fromUtf8(text)); }
};

// Builds a schema as a client would send it, with one entry. It has neither id nor scope: the save
// test expects the server to supply both. Partner and document type are parameters because the
// duplicate check works on that pair.
QJsonObject rule(const QString& partner, const char* type, const char* vnal)
{
    return QJsonObject{{"partner", partner},
                       {"document_type", type},
                       {"destination", "F"},
                       {"vnal", vnal},
                       {"entries", QJsonArray{QJsonObject{{"account", "5400"}, {"side", "D"}, {"mode", "L"}, {"amount", "nOsn"}}}}};
}

} // namespace

// The order matters: read, save over the revision read, read again, then try the old revision once
// more. The last part needs the revision from the first save, because the old one would be refused
// before the schemas are looked at.
TEST_F(AutoPostingWriteEndpoints, SchemasSaveOverTheirRevisionAndTheReplyHoldsWhatWasStored)
{
    const QString token = login();
    const ServerAnswer read = post(QStringLiteral("rules/read"), {}, token);
    ASSERT_EQ(read.status, 200) << read.detail().toStdString();
    const QString revision = read.body["firm"]["revision"].toString();
    QJsonArray rules = read.body["firm"]["rules"].toArray();
    // A save replaces the firm's whole list, so the new schema is added to those just read and all
    // of them are sent back. Sending the new one alone would drop the demo firm's schemas.
    rules.append(rule(QStringLiteral("RS109876543"), "380", "20"));

    const ServerAnswer saved = post(QStringLiteral("rules/save"), {{"scope", "FIRM"}, {"revision", revision}, {"rules", rules}}, token);
    ASSERT_EQ(saved.status, 200) << saved.detail().toStdString();
    const QJsonArray stored = saved.body["document"]["rules"].toArray();
    // Stops the test on a mismatch, since the checks below take the last stored schema to be the
    // one just appended.
    ASSERT_EQ(stored.size(), rules.size());
    EXPECT_EQ(stored.last()["partner"].toString(), QStringLiteral("RS109876543"));
    EXPECT_EQ(stored.last()["scope"].toString(), QStringLiteral("FIRM"));
    EXPECT_FALSE(stored.last()["id"].toString().isEmpty());
    EXPECT_NE(saved.body["document"]["revision"].toString(), revision);

    // A fresh read holds the same; the old revision is refused and changes nothing.
    const ServerAnswer again = post(QStringLiteral("rules/read"), {}, token);
    // Whole arrays are compared, so the ids given at the save, the order and each field must
    // survive the way to storage and back.
    EXPECT_EQ(again.body["firm"]["rules"].toArray(), stored);
    EXPECT_EQ(again.body["firm"]["revision"], saved.body["document"]["revision"]);
    // The stale save sends an empty list on purpose. Had it been accepted in spite of its old
    // revision, the schema count read afterwards would be 0 instead of stored.size(), which is at
    // least 1.
    const ServerAnswer stale = post(QStringLiteral("rules/save"), {{"scope", "FIRM"}, {"revision", revision}, {"rules", QJsonArray{}}}, token);
    EXPECT_EQ(stale.status, 409);
    EXPECT_EQ(stale.detail(), QStringLiteral("Šeme su u međuvremenu promenjene na drugom mestu. Osvežite ih i pokušajte ponovo."));
    const ServerAnswer unchanged = post(QStringLiteral("rules/read"), {}, token);
    EXPECT_EQ(unchanged.body["firm"]["rules"].toArray().size(), stored.size());

    // Two schemas of one partner and document type, counted through the partner key.
    const QJsonArray twice{rule(QStringLiteral("RS109876543"), "381", "20"), rule(QStringLiteral("109876543"), "381", "21")};
    // This save uses the current revision, so the refusal must come from the schemas themselves:
    // 400 and not 409. RS109876543 and 109876543 are different texts but the same partner once the
    // RS prefix is left out, and both schemas are for type 381.
    const ServerAnswer doubled = post(QStringLiteral("rules/save"),
                                      {{"scope", "FIRM"}, {"revision", saved.body["document"]["revision"]}, {"rules", twice}}, token);
    EXPECT_EQ(doubled.status, 400);
    EXPECT_TRUE(doubled.detail().contains(QStringLiteral("više šema"))) << doubled.detail().toStdString();
}

// Sends the requests directly as operator 01, with no window in between that could hold them back.
// The refusals must therefore come from the server's own check of the rights.
TEST_F(AutoPostingWriteEndpoints, TheServerHoldsTheRightsTheWindowOnlyChecks)
{
    const QString warehouse = login(QStringLiteral("01"));
    // The revision is a fixed "1" that was not read first. The answer must be 403 whether or not
    // it is the current one, so a missing right is not reported as a conflict.
    const ServerAnswer rules = post(QStringLiteral("rules/save"), {{"scope", "FIRM"}, {"revision", "1"}, {"rules", QJsonArray{}}}, warehouse);
    EXPECT_EQ(rules.status, 403);
    const ServerAnswer exceptions = post(QStringLiteral("settings/save"),
                                         {{"scope", "FIRM"}, {"section", "OTHER"}, {"revision", "1"},
                                          {"values", QJsonObject{{"separate_partners", QJsonArray{}}}}},
                                         warehouse, QStringLiteral("RIZUZ"));
    EXPECT_EQ(exceptions.status, 403);
    EXPECT_EQ(exceptions.detail(), QStringLiteral("Nema prava za izmenu izuzetaka firme."));
    // The request is confirmed and so complete in that respect; what is missing is the operator's
    // right to bank documents.
    const ServerAnswer statement = post(QStringLiteral("documents/delete"), {{"invoice_id", "1"}, {"confirmed", true}}, warehouse,
                                        QStringLiteral("BANK"));
    EXPECT_EQ(statement.status, 403);
    // Nothing of it was stored.
    const QString token = login();
    // Read with the main login, because it is the firm's stored state that counts here. The check
    // relies on the demo firm having no exceptions, which is why the test that saves some takes
    // them out again.
    const ServerAnswer settings = post(QStringLiteral("settings/read"), {}, token);
    EXPECT_EQ(settings.body["effective"]["OTHER"]["separate_partners"].toArray().size(), 0);
}

// Walks one section through a good save, a stale one and a malformed one, then empties it. Each
// step takes its revision from the answer before it, except the stale one, which reuses the first
// revision deliberately.
TEST_F(AutoPostingWriteEndpoints, ExceptionsAreSavedAsTheirSectionOverTheSettingsRevision)
{
    const QString token = login();
    const ServerAnswer read = post(QStringLiteral("settings/read"), {{"refresh", true}}, token);
    ASSERT_EQ(read.status, 200) << read.detail().toStdString();
    // The firm's revision travels as a JSON string in this reading, so toString() is right. On a
    // JSON number toString() would give an empty string, and the save would then carry no usable
    // revision.
    const QString revision = read.body["firm"]["revision"].toString();
    bool hasOther = false;
    // The firm's rules are a list with one object per section, so OTHER has to be searched for by
    // its section field instead of being looked up by key.
    for (const QJsonValue& section : read.body["firm"]["rules"].toArray())
        hasOther = hasOther || section["section"].toString() == u"OTHER";
    EXPECT_TRUE(hasOther);

    const QJsonArray partners{QJsonObject{{"pib", "109876543"}, {"name", "Kupac bez knjiženja"}, {"note", "zadržava se"}}};
    const ServerAnswer saved = post(QStringLiteral("settings/save"),
                                    {{"scope", "FIRM"}, {"section", "OTHER"}, {"revision", revision},
                                     {"values", QJsonObject{{"separate_partners", partners}}}},
                                    token);
    ASSERT_EQ(saved.status, 200) << saved.detail().toStdString();
    // The answer to the save, and the separate read after it, must both hold the partner with its
    // pib, name and note exactly as sent.
    EXPECT_EQ(saved.body["document"]["OTHER"]["separate_partners"].toArray(), partners);
    const ServerAnswer fresh = post(QStringLiteral("settings/read"), {}, token);
    EXPECT_EQ(fresh.body["effective"]["OTHER"]["separate_partners"].toArray(), partners);
    EXPECT_EQ(fresh.body["firm"]["revision"], saved.body["document"]["revision"]);

    // An empty list is valid content, so only the old revision can cause the 409. The put-back
    // save at the end sends the same values over the current revision and expects 200.
    const ServerAnswer stale = post(QStringLiteral("settings/save"),
                                    {{"scope", "FIRM"}, {"section", "OTHER"}, {"revision", revision},
                                     {"values", QJsonObject{{"separate_partners", QJsonArray{}}}}},
                                    token);
    EXPECT_EQ(stale.status, 409);
    // Here the revision is current and the content is wrong: the exception is the bare text
    // 109876543 instead of an object with a pib field. That gives 400, where an old revision would
    // have given 409.
    const ServerAnswer bad = post(QStringLiteral("settings/save"),
                                  {{"scope", "FIRM"}, {"section", "OTHER"}, {"revision", fresh.body["firm"]["revision"]},
                                   {"values", QJsonObject{{"separate_partners", QJsonArray{"109876543"}}}}},
                                  token);
    EXPECT_EQ(bad.status, 400);
    EXPECT_EQ(bad.detail(), QStringLiteral("Svaki izuzetak mora imati PIB partnera."));

    // Put back what the demo firm had, for the other tests of the suite.
    EXPECT_EQ(post(QStringLiteral("settings/save"),
                   {{"scope", "FIRM"}, {"section", "OTHER"}, {"revision", fresh.body["firm"]["revision"]},
                    {"values", QJsonObject{{"separate_partners", QJsonArray{}}}}},
                   token)
                  .status,
              200);
}

// The user's standard values of a section hold in every firm of the user where the firm stores
// none of its own; they are saved over their own revision.
TEST_F(AutoPostingWriteEndpoints, StandardValuesAreTheUsersOwnAndTheFirmsValuesWinOverThem)
{
    const QString token = login();
    const ServerAnswer read = post(QStringLiteral("settings/read"), {{"refresh", true}}, token);
    ASSERT_EQ(read.status, 200) << read.detail().toStdString();
    EXPECT_TRUE(read.body["can_save_user"].toBool());
    // Kept as a QJsonValue so that it goes back in the type it came in. The user's revision is a
    // JSON number, unlike the firm's in the same answer, which other tests here read as a string.
    const QJsonValue revision = read.body["user"]["revision"];
    ASSERT_TRUE(revision.isDouble());
    // A key the firm stores takes the firm's value; one it does not store, the user's.
    const QJsonObject firmFisk = read.body["firm"]["FISK"].toObject();
    // Looks for a key the firm does not store, so that the user's value can show through. The loop
    // does not stop at the first hit, so the last match wins: for a firm that stores only
    // goods_20, own becomes goods_0. If the firm stores all three, the test stops, as it could
    // show nothing.
    QString own;
    for (const char* key : {"goods_20", "goods_10", "goods_0"})
        if (!firmFisk.contains(QLatin1String(key)))
            own = QLatin1String(key);
    ASSERT_FALSE(own.isEmpty());
    // If own is itself goods_20, the object holds that key once, with the later value "U". The
    // check of effective[own] after the save then still holds.
    const QJsonObject values{{"goods_20", "U20"}, {own, "U"}};
    const ServerAnswer saved =
        post(QStringLiteral("settings/save"), {{"scope", "USER"}, {"section", "FISK"}, {"revision", revision}, {"values", values}}, token);
    ASSERT_EQ(saved.status, 200) << saved.detail().toStdString();
    // One accepted save moves the user's revision by exactly one, for instance from 4 to 5.
    EXPECT_EQ(saved.body["document"]["revision"].toInteger(), revision.toInteger() + 1);

    const ServerAnswer fresh = post(QStringLiteral("settings/read"), {}, token);
    EXPECT_EQ(fresh.body["effective"]["FISK"][own], QJsonValue("U"));
    EXPECT_EQ(fresh.body["user"]["rules"].toArray().isEmpty(), false);
    // The user's and the firm's values have separate revisions. A save in the USER scope must not
    // move the firm's, or a client about to save firm settings would get a conflict for nothing.
    EXPECT_EQ(fresh.body["firm"]["revision"], read.body["firm"]["revision"]) << "the firm's values were not touched";

    // The firm's own value wins.
    const ServerAnswer firm = post(QStringLiteral("settings/save"),
                                   {{"scope", "FIRM"}, {"section", "FISK"}, {"revision", fresh.body["firm"]["revision"]},
                                    {"values", QJsonObject{{"goods_20", "F20"}}}},
                                   token);
    ASSERT_EQ(firm.status, 200) << firm.detail().toStdString();
    const ServerAnswer both = post(QStringLiteral("settings/read"), {}, token);
    EXPECT_EQ(both.body["effective"]["FISK"]["goods_20"], QJsonValue("F20"));
    // When own is goods_20, the firm has just stored a value for it, so the user's "U" can no
    // longer be the effective one and the check does not apply.
    if (own != u"goods_20")
        EXPECT_EQ(both.body["effective"]["FISK"][own], QJsonValue("U"));

    // One refused save. An empty detail means that only the status is checked, so rows whose
    // message does not matter can leave it out.
    struct Refusal
    {
        const char* name;
        QJsonObject body;
        QString token;
        int status;
        QString detail = {};
    };
    // One revision serves all the firm rows, because a refused save must not move it. It is the
    // current one, so those rows fail on their values and not with 409.
    const QJsonValue firmRevision = both.body["firm"]["revision"];
    // Lengths are chosen one over the limit: 14 characters in goods_20 where 13 are allowed, and
    // 23 in an entry's description where 22 are. Apart from the row for the stale revision, the
    // USER rows carry the revision of the last accepted USER save, so each fails for the reason in
    // its name.
    const Refusal refusals[] = {
        {"over its limit", {{"scope", "FIRM"}, {"section", "FISK"}, {"revision", firmRevision}, {"values", QJsonObject{{"goods_20", "12345678901234"}}}},
         token, 400, QStringLiteral("Zamenska šifra robe — opšta stopa: najviše 13 znakova.")},
        {"outside its choices", {{"scope", "USER"}, {"section", "FISK"}, {"revision", saved.body["document"]["revision"]},
                                 {"values", QJsonObject{{"F_method", "first"}}}},
         token, 400, QStringLiteral("Finansijsko — izbor naloga: nepoznata vrednost first.")},
        {"a check box as text", {{"scope", "FIRM"}, {"section", "FISK"}, {"revision", firmRevision}, {"values", QJsonObject{{"auto_add_goods", "da"}}}},
         token, 400, QStringLiteral("Ako šifra ne postoji dodaj automatski sledeću u nizu: vrednost mora biti da ili ne.")},
        {"a cell over its limit",
         {{"scope", "FIRM"}, {"section", "OUT"}, {"revision", firmRevision},
          {"values", QJsonObject{{"entries_380", QJsonArray{QJsonObject{{"description", QString(23, u'x')}}}}}}},
         token, 400, QStringLiteral("Kontiranje 380 — Račun, red 1, Opis: najviše 22 znakova.")},
        {"stale revision", {{"scope", "USER"}, {"section", "FISK"}, {"revision", revision}, {"values", values}}, token, 409},
        {"unknown section", {{"scope", "USER"}, {"section", "XYZ"}, {"revision", saved.body["document"]["revision"]}, {"values", values}},
         token, 400},
        {"unknown scope", {{"scope", "ALL"}, {"section", "FISK"}, {"revision", 0}, {"values", values}}, token, 400},
        {"not the main operator",
         {{"scope", "USER"}, {"section", "FISK"}, {"revision", saved.body["document"]["revision"]}, {"values", values}},
         login(QStringLiteral("01")), 403},
    };
    // The answers alone are checked here. That nothing was stored shows in the two saves after the
    // loop: they use revisions taken before it and would get 409 if a refused save had moved one.
    for (const Refusal& r : refusals) {
        const ServerAnswer refused = post(QStringLiteral("settings/save"), r.body, r.token);
        EXPECT_EQ(refused.status, r.status) << r.name;
        if (!r.detail.isEmpty())
            EXPECT_EQ(refused.detail(), r.detail) << r.name;
    }

    // Put back what the demo firm had.
    EXPECT_EQ(post(QStringLiteral("settings/save"),
                   {{"scope", "FIRM"}, {"section", "FISK"}, {"revision", both.body["firm"]["revision"]}, {"values", firmFisk}}, token)
                  .status,
              200);
    // The revision from the first USER save still fits, since neither the firm's save nor the
    // refusals touched the user's document. The empty object is sent so that the test's standard
    // values do not stay behind for other tests.
    EXPECT_EQ(post(QStringLiteral("settings/save"),
                   {{"scope", "USER"}, {"section", "FISK"}, {"revision", saved.body["document"]["revision"]}, {"values", QJsonObject{}}},
                   token)
                  .status,
              200);
}

// Separates two kinds of bad input. A file that can be read but has wrong content is answered with
// 200 and a list of findings, while one that cannot be read or is too large is an error of the
// request.
TEST_F(AutoPostingWriteEndpoints, LegacySchemaFilesAreConvertedForReviewAndTheirFaultsListed)
{
    const QString token = login();
    // Every node of a legacy value is written once: each schema gets an entry of its own.
    const auto entry = [] { return arr({t("5400"), t("D"), t("L"), t("nOsn"), t(""), t("Nabavka")}); };
    // The nesting is partners, then schemas, then entries. A partner is key, name and schemas; a
    // schema is document type, destination, vnal and entries. The first partner has two schemas
    // and the second has one without entries, which makes 2 partners and 3 rules.
    const ZuvValue file = arr({arr({t("RS101234567"), t("Dobavljač"),
                                    arr({arr({t("380"), t("F"), t("20"), arr({entry()})}), arr({t("381"), t("F"), t("20"), arr({entry()})})})}),
                               arr({t("102222222:12345"), t("Budžetski korisnik"), arr({arr({t("380"), t("R"), t("KAL"), arr({})})})})});
    const ServerAnswer preview = post(QStringLiteral("legacy/preview"), {{"content_base64", legacyBase64(file)}}, token);
    ASSERT_EQ(preview.status, 200) << preview.detail().toStdString();
    EXPECT_EQ(preview.body["partners"].toInt(), 2);
    EXPECT_TRUE(preview.body["can_save"].toBool());
    const QJsonArray rules = preview.body["rules"].toArray();
    ASSERT_EQ(rules.size(), 3);
    // The result is a flat list in file order, with partner key and name repeated on each rule.
    // The prefix of RS101234567 is dropped, while 102222222:12345 keeps the part after the colon.
    EXPECT_EQ(rules[0]["partner"].toString(), QStringLiteral("101234567"));
    EXPECT_EQ(rules[0]["name"].toString(), QStringLiteral("Dobavljač"));
    // The destination decides which field takes the schema's vnal: F puts 20 into financial_vnal,
    // and R puts KAL into stock_vnal.
    EXPECT_EQ(rules[0]["financial_vnal"].toString(), QStringLiteral("20"));
    EXPECT_EQ(rules[0]["entries"][0]["description"].toString(), QStringLiteral("Nabavka"));
    EXPECT_EQ(rules[2]["partner"].toString(), QStringLiteral("102222222:12345"));
    EXPECT_EQ(rules[2]["stock_vnal"].toString(), QStringLiteral("KAL"));

    // A bad side and an unknown document type: listed, nothing may be saved.
    const ZuvValue faulty = arr({arr({t("101234567"), t("Dobavljač"),
                                      arr({arr({t("380"), t("F"), t("20"), arr({arr({t("5400"), t("X"), t("L"), t("nOsn")})})}),
                                           arr({t("999"), t("F"), t("20"), arr({})})})})});
    const ServerAnswer refused = post(QStringLiteral("legacy/preview"), {{"content_base64", legacyBase64(faulty)}}, token);
    ASSERT_EQ(refused.status, 200) << refused.detail().toStdString();
    EXPECT_FALSE(refused.body["can_save"].toBool());
    // The two findings are the side X and the type 999. The faulty entry also has just four items,
    // without the last two of the entries above, and this adds no finding of its own.
    EXPECT_EQ(refused.body["findings"].toArray().size(), 2);
    // No rules are handed out once something is wrong, not even for a part of the file that could
    // be converted, so a client cannot save half a file by mistake.
    EXPECT_TRUE(refused.body["rules"].toArray().isEmpty());

    const ServerAnswer broken = post(QStringLiteral("legacy/preview"), {{"content_base64", QString::fromLatin1(QByteArray("not a var").toBase64())}}, token);
    EXPECT_EQ(broken.status, 400);
    // Only the start of the message is compared. What follows describes the particular fault in
    // the file and is not fixed by this test.
    EXPECT_TRUE(broken.detail().startsWith(QStringLiteral("VAR fajl nije ispravan: "))) << broken.detail().toStdString();
    // The content is 2 * 1024 * 1024 + 1 = 2097153 bytes, one more than 2 MB. It is nothing but
    // the letter x, yet the answer must be about the size (413) and not about the content (400).
    const ServerAnswer large = post(QStringLiteral("legacy/preview"),
                                    {{"content_base64", QString::fromLatin1(QByteArray(2 * 1024 * 1024 + 1, 'x').toBase64())}}, token);
    EXPECT_EQ(large.status, 413);
    EXPECT_EQ(large.detail(), QStringLiteral("VAR je veći od dozvoljena 2 MB."));
}

// One group takes deletions from two sources, is closed, and is then undone as a whole. The group
// is opened under the default source SEF, while the deletions in it are made under BANK and RIZUZ.
TEST_F(AutoPostingWriteEndpoints, ADeletionGroupIsKeptForTheUndoAndARepeatChangesNothing)
{
    const QString token = login();
    const QJsonArray statements = post(QStringLiteral("documents"), {}, token, QStringLiteral("BANK")).body["items"].toArray();
    ASSERT_GE(statements.size(), 2);
    const QJsonArray sales = post(QStringLiteral("fiscal-sales/documents"), {}, token, QStringLiteral("RIZUZ")).body["documents"].toArray();
    // With at least two entries the first and the last are different documents, which the
    // deletions below depend on.
    ASSERT_GE(sales.size(), 2);
    const QString statement = statements[0]["id"].toString();
    // A staged export and an imported document.
    const QString sale = sales[0]["id"].toString();
    const QString imported = sales.last()["id"].toString();
    // Comparing the two booleans with != demands that exactly one of the ids starts with staged-.
    // Both kinds of sales document are then covered, whichever comes first in the list.
    ASSERT_TRUE(sale.startsWith(QStringLiteral("staged-")) != imported.startsWith(QStringLiteral("staged-")));

    // A group left open is closed by the next one; with nothing deleted it leaves no trace.
    const ServerAnswer left = post(QStringLiteral("delete/begin"), {}, token);
    ASSERT_EQ(left.status, 200) << left.detail().toStdString();
    const ServerAnswer begun = post(QStringLiteral("delete/begin"), {}, token);
    const QString group = begun.body["delete_batch"].toString();
    ASSERT_FALSE(group.isEmpty());
    // The first group was closed when the second was opened, so deleting into it gives 409. The
    // statement must survive this attempt: the same one is deleted into the open group next.
    EXPECT_EQ(post(QStringLiteral("documents/delete"),
                   {{"invoice_id", statement}, {"confirmed", true}, {"delete_batch", left.body["delete_batch"]}}, token,
                   QStringLiteral("BANK"))
                  .status,
              409);

    // Kept in a variable because the very same request is sent twice. Account and document number
    // come from the listed row, so they describe the statement as the client saw it.
    const QJsonObject del{{"invoice_id", statement},
                          {"confirmed", true},
                          {"bank_account", statements[0]["row"]["ID_PARENT"]},
                          {"document_number", statements[0]["row"]["BRDOK"]},
                          {"delete_batch", group}};
    const ServerAnswer deleted = post(QStringLiteral("documents/delete"), del, token, QStringLiteral("BANK"));
    ASSERT_EQ(deleted.status, 200) << deleted.detail().toStdString();
    EXPECT_TRUE(deleted.body["deleted"].toBool());
    // A client that lost the first answer may send the request again. It gets 200 with the
    // repeated mark instead of an error about a document that is gone.
    const ServerAnswer repeated = post(QStringLiteral("documents/delete"), del, token, QStringLiteral("BANK"));
    EXPECT_EQ(repeated.status, 200);
    EXPECT_TRUE(repeated.body["repeated"].toBool());
    const ServerAnswer soldGone = post(QStringLiteral("fiscal-sales/delete"), {{"id", sale}, {"confirmed", true}, {"delete_batch", group}},
                                       token, QStringLiteral("RIZUZ"));
    ASSERT_EQ(soldGone.status, 200) << soldGone.detail().toStdString();
    EXPECT_EQ(post(QStringLiteral("fiscal-sales/delete"), {{"id", sale}, {"confirmed", true}, {"delete_batch", group}}, token,
                   QStringLiteral("RIZUZ"))
                  .status,
              200);

    EXPECT_EQ(post(QStringLiteral("fiscal-sales/delete"), {{"id", imported}, {"confirmed", true}, {"delete_batch", group}}, token,
                   QStringLiteral("RIZUZ"))
                  .status,
              200);

    // Still open: the undo does not offer it yet.
    EXPECT_NE(post(QStringLiteral("undo/preview"), {}, token).body["action"].toString(), QStringLiteral("delete"));
    const ServerAnswer finished = post(QStringLiteral("delete/finish"), {{"delete_batch", group}}, token);
    ASSERT_EQ(finished.status, 200) << finished.detail().toStdString();
    // Three documents: the statement, the staged sale and the imported one. Five delete requests
    // were accepted, so the two repeats must not be counted.
    EXPECT_EQ(finished.body["documents"].toInt(), 3);
    // Closing a group that its owner has already closed succeeds as well, so a client may repeat
    // this call too.
    EXPECT_EQ(post(QStringLiteral("delete/finish"), {{"delete_batch", group}}, token).status, 200);
    EXPECT_EQ(post(QStringLiteral("documents"), {}, token, QStringLiteral("BANK")).body["items"].toArray().size(), statements.size() - 1);

    const ServerAnswer undo = post(QStringLiteral("undo/preview"), {}, token);
    ASSERT_EQ(undo.status, 200) << undo.detail().toStdString();
    EXPECT_EQ(undo.body["action"].toString(), QStringLiteral("delete"));
    ASSERT_EQ(undo.body["results"].toArray().size(), 3);
    // The statement was deleted first and is listed first.
    EXPECT_EQ(undo.body["results"][0]["invoice_id"].toString(), statement);
    // The undo is applied to exactly what the preview showed: batch id and revision are handed
    // back from it, together with the confirmation.
    const ServerAnswer applied = post(QStringLiteral("undo/apply"),
                                      {{"batch_id", undo.body["batch_id"]}, {"revision", undo.body["revision"]}, {"confirmed", true}}, token);
    ASSERT_EQ(applied.status, 200) << applied.detail().toStdString();
    EXPECT_EQ(applied.body["action"].toString(), QStringLiteral("delete"));

    // Both documents are back as they were.
    const QJsonArray back = post(QStringLiteral("documents"), {}, token, QStringLiteral("BANK")).body["items"].toArray();
    // The complete lists are compared, so the restored documents must have their old ids, fields
    // and places. This also leaves the demo data as other tests expect it.
    EXPECT_EQ(back, statements);
    const QJsonArray salesBack = post(QStringLiteral("fiscal-sales/documents"), {}, token, QStringLiteral("RIZUZ")).body["documents"].toArray();
    EXPECT_EQ(salesBack, sales);
}

TEST_F(AutoPostingWriteEndpoints, APostedStatementIsNotDeleted)
{
    const QString token = login();
    // The demo's posted statement is not listed; its id is the one the list skips.
    QSet<QString> listed;
    // The loop runs over the array that toArray() returns, which stays alive until the loop ends
    // even though the answer it was taken from does not.
    for (const QJsonValue& item : post(QStringLiteral("documents"), {}, token, QStringLiteral("BANK")).body["items"].toArray())
        listed.insert(item["id"].toString());
    QString posted;
    // Takes the lowest number from 1 to 10 that is not listed. If the list holds 1, 2 and 4,
    // posted becomes 3. Should all ten be listed, posted stays empty and the checks below fail.
    for (int id = 1; id <= 10 && posted.isEmpty(); ++id) {
        if (!listed.contains(QString::number(id)))
            posted = QString::number(id);
    }
    const ServerAnswer refused = post(QStringLiteral("documents/delete"), {{"invoice_id", posted}, {"confirmed", true}}, token,
                                      QStringLiteral("BANK"));
    EXPECT_EQ(refused.status, 409) << refused.detail().toStdString();
    // Only the end of the message is compared, because the text before it names the statement.
    EXPECT_TRUE(refused.detail().endsWith(QStringLiteral(" je proknjižen i ne može se obrisati."))) << refused.detail().toStdString();
    // Without the confirmation the same request gives 400 instead of 409, so confirmation is asked
    // for before the state of the statement matters.
    EXPECT_EQ(post(QStringLiteral("documents/delete"), {{"invoice_id", posted}}, token, QStringLiteral("BANK")).status, 400);
}

namespace {

// A query run by the sqlite3 program, as an administrator would look at the stored data.
QString sqlite3(const QString& db, const QString& query)
{
    // The server has the same database open, so sqlite3 waits up to 5 seconds for a lock instead
    // of failing at once. A failure comes back as text starting with "<sqlite3 failed", which
    // cannot equal an expected result. A successful change prints nothing, which is why such calls
    // are compared with QString().
    QProcess p;
    p.start(QStringLiteral("sqlite3"), {QStringLiteral("-cmd"), QStringLiteral(".timeout 5000"), db, query});
    if (!p.waitForFinished(30000) || p.exitCode() != 0)
        return QStringLiteral("<sqlite3 failed: ") + QString::fromUtf8(p.readAllStandardError()) + u'>';
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

// Turns the stored list of section and values pairs into an object keyed by section, so that tests
// need not depend on the order. Text that is not a JSON array gives an empty object, and a
// repeated section keeps its last values.
QJsonObject sectionsOf(const QString& rulesJson)
{
    QJsonObject out;
    for (const QJsonValue& entry : QJsonDocument::fromJson(rulesJson.toUtf8()).array())
        out.insert(entry["section"].toString(), entry["values"]);
    return out;
}

} // namespace

// A firm whose settings an older server kept in the year's database: they move into the firm's
// central document once, read the same before and after, and a later change of the old rows is
// never taken again.
TEST_F(AutoPostingWriteEndpoints, AYearsFirmSettingsMoveIntoTheFirmsDocumentOnceAndReadTheSame)
{
    if (QStandardPaths::findExecutable(QStringLiteral("sqlite3")).isEmpty())
        GTEST_SKIP() << "the sqlite3 program is not installed";
    // A server process of its own, because the test rewrites the databases underneath it. On the
    // shared server this would spoil the settings for the other tests.
    zuv::test::ZuvServerProcess server;
    ASSERT_TRUE(server.isRunning()) << server.error().toStdString();
    const QString firm = zuv::test::ZuvServerProcess::demoFirmId();
    const QString central = server.centralDatabase();
    const QString year = server.dataDir() + QStringLiteral("/firms/") + firm + QStringLiteral("/2026.db");
    // As an older server left it: the firm's document holds BANK only, the year holds the rest.
    const QString bankOnly = QStringLiteral("UPDATE ap_settings SET rules_json = (SELECT json_group_array(json(value)) FROM "
                                            "json_each(rules_json) WHERE json_extract(value, '$.section') = 'BANK') "
                                            "WHERE scope = 'FIRM' AND owner = '%1'")
                                 .arg(firm);
    // The databases are prepared before the first request of this test, since it is the settings
    // reading further down that is expected to show the sections as moved.
    ASSERT_EQ(sqlite3(central, bankOnly), QString());
    // Removing the settings_moved row makes the year count as not yet moved; with the row in place
    // the old sections would be left alone. Two sections are written so that a move that takes
    // only one of them is noticed.
    ASSERT_EQ(sqlite3(year, QStringLiteral("DELETE FROM ap_revisions WHERE name = 'settings_moved';"
                                           "INSERT OR REPLACE INTO ap_settings(section, settings_json) VALUES"
                                           "('SEF', '{\"client_no_vat\":true,\"match_goods_barcode\":false}'),"
                                           "('OUT', '{\"380_vnal\":\"30\",\"warehouse\":\"****\",\"entries_380\":[{\"ledger\":\"2020\",\"side\":\"D\"}]}')")),
              QString());
    const QJsonObject before{{"SEF", QJsonDocument::fromJson(R"({"client_no_vat":true,"match_goods_barcode":false})").object()},
                             {"OUT", QJsonDocument::fromJson(R"({"380_vnal":"30","warehouse":"****","entries_380":[{"ledger":"2020","side":"D"}]})").object()}};
    // Taken after the direct change above and before the first reading, so the difference seen
    // later comes from the move alone.
    const QString revisionBefore = sqlite3(central, QStringLiteral("SELECT revision FROM ap_settings WHERE scope = 'FIRM' AND owner = '%1'").arg(firm));

    const QString token = zuv::server::test::login(server);
    // The fixture's post() goes to the shared server, so requests to this one need their own
    // helper.
    const auto call = [&](const QString& path, QJsonObject body) {
        body.insert(QStringLiteral("source"), QStringLiteral("SEF"));
        return test::firmPost(server.url(), QStringLiteral("/auto-posting/") + path, body, token);
    };
    const ServerAnswer read = call(QStringLiteral("settings/read"), {{"refresh", true}});
    ASSERT_EQ(read.status, 200) << read.detail().toStdString();
    EXPECT_EQ(read.body["firm"]["SEF"].toObject(), before["SEF"].toObject());
    EXPECT_EQ(read.body["firm"]["OUT"].toObject(), before["OUT"].toObject());
    EXPECT_EQ(read.body["effective"]["OUT"]["380_vnal"], QJsonValue("30"));
    // Both sections move in one step, so the revision grows by one and not by two: 7 would become
    // 8.
    EXPECT_EQ(read.body["firm"]["revision"].toString(), QString::number(revisionBefore.toLongLong() + 1));

    // Stored: the document holds both sections as they were, beside BANK; the year's rows stay.
    const QJsonObject stored =
        sectionsOf(sqlite3(central, QStringLiteral("SELECT rules_json FROM ap_settings WHERE scope = 'FIRM' AND owner = '%1'").arg(firm)));
    EXPECT_TRUE(stored.contains(QStringLiteral("BANK")));
    EXPECT_EQ(stored["SEF"].toObject(), before["SEF"].toObject());
    EXPECT_EQ(stored["OUT"].toObject(), before["OUT"].toObject());
    EXPECT_EQ(sqlite3(year, QStringLiteral("SELECT count(*) FROM ap_settings")), QStringLiteral("2"));
    // The row is back with revision 1 after the reading. It is this mark, and not the absence of
    // old rows, that shows the move is done, as the two old rows are still there.
    EXPECT_EQ(sqlite3(year, QStringLiteral("SELECT revision FROM ap_revisions WHERE name = 'settings_moved'")), QStringLiteral("1"));

    // A save goes to the document; the old rows, changed afterwards, are not moved again.
    const ServerAnswer saved = call(QStringLiteral("settings/save"), {{"scope", "FIRM"}, {"section", "SEF"}, {"revision", read.body["firm"]["revision"]},
                                                                      {"values", QJsonObject{{"client_no_vat", false}}}});
    ASSERT_EQ(saved.status, 200) << saved.detail().toStdString();
    // The old row gets 99 where the document holds 30. If the move ran a second time, the next
    // reading would show 99 for 380_vnal.
    ASSERT_EQ(sqlite3(year, QStringLiteral("UPDATE ap_settings SET settings_json = '{\"380_vnal\":\"99\"}' WHERE section = 'OUT'")), QString());
    const ServerAnswer again = call(QStringLiteral("settings/read"), {{"refresh", true}});
    EXPECT_EQ(again.body["firm"]["SEF"]["client_no_vat"], QJsonValue(false));
    EXPECT_EQ(again.body["firm"]["OUT"]["380_vnal"], QJsonValue("30"));
    // The revision is still the one from the save, so the repeated reading wrote nothing to the
    // document.
    EXPECT_EQ(again.body["firm"]["revision"], saved.body["document"]["revision"]);
    // The bank's reading sees the same document and revision.
    const ServerAnswer bank = test::firmPost(server.url(), QStringLiteral("/auto-posting/settings/read"), {{"source", "BANK"}}, token);
    ASSERT_EQ(bank.status, 200) << bank.detail().toStdString();
    // Here the revision is a JSON number under BANK and a string under SEF, so both are brought to
    // text before they are compared. Comparing the JSON values directly would fail even for equal
    // revisions.
    EXPECT_EQ(QString::number(bank.body["firm"]["revision"].toInteger()), again.body["firm"]["revision"].toString());
}

// The main operator whose link to a firm is read-only keeps the user's own standard values and
// template library, which hold in all his firms; the firm's values stay closed to him.
TEST(AutoPostingUserOnlyRight, AReadOnlyLinkOfTheMainOperatorSavesOnlyTheUsersValues)
{
    if (QStandardPaths::findExecutable(QStringLiteral("sqlite3")).isEmpty())
        GTEST_SKIP() << "the sqlite3 program is not installed";
    // Uses its own server because the link to the demo firm becomes read-only, which would close
    // that firm to the main operator in the tests on the shared server.
    zuv::test::ZuvServerProcess server;
    ASSERT_TRUE(server.isRunning()) << server.error().toStdString();
    // The link is changed before the login, so the session starts with the right that is being
    // tested.
    ASSERT_EQ(sqlite3(server.centralDatabase(),
                      QStringLiteral("UPDATE firm_access SET readonly = 1 WHERE oper_id = '00' AND firm_id = '%1' AND user_id = '%2'")
                          .arg(zuv::test::ZuvServerProcess::demoFirmId(), zuv::test::ZuvServerProcess::demoUserId())),
              QString());
    const QString token = server::test::login(server);
    ASSERT_FALSE(token.isEmpty());
    const auto post = [&](const char* path, QJsonObject body, const char* source = "SEF") {
        body.insert(QStringLiteral("source"), QString::fromLatin1(source));
        return test::firmPost(server.url(), QStringLiteral("/auto-posting/") + QLatin1String(path), body, token);
    };
    // Both sources are tried, as the bank's settings and the others are read and saved under
    // different sources and must follow the same rule.
    for (const char* source : {"SEF", "BANK"}) {
        SCOPED_TRACE(source);
        const ServerAnswer read = post("settings/read", {{"refresh", true}}, source);
        ASSERT_EQ(read.status, 200) << read.detail().toStdString();
        EXPECT_FALSE(read.body["can_save_firm"].toBool());
        EXPECT_TRUE(read.body["can_save_user"].toBool());
        const QString section = QString::fromLatin1(source);
        // The values differ by section because each save sends a key that belongs to its section:
        // recognition for BANK and goods_20 for SEF.
        const ServerAnswer user = post("settings/save",
                                       {{"scope", "USER"}, {"section", section}, {"revision", read.body["user"]["revision"]},
                                        {"values", section == u"BANK" ? QJsonObject{{"recognition", QJsonArray{}}} : QJsonObject{{"goods_20", "20"}}}},
                                       source);
        EXPECT_EQ(user.status, 200) << user.detail().toStdString();
        // The revision is the one just read and the values are empty, so neither a conflict nor a
        // bad value stands in the way. The 403 can come only from the read-only link.
        const ServerAnswer firm = post("settings/save",
                                       {{"scope", "FIRM"}, {"section", section}, {"revision", read.body["firm"]["revision"]},
                                        {"values", QJsonObject{}}},
                                       source);
        EXPECT_EQ(firm.status, 403);
        EXPECT_EQ(firm.detail(), QStringLiteral("Firma je otvorena samo za pregled."));
    }
    const ServerAnswer library = post("templates/read", {});
    ASSERT_EQ(library.status, 200) << library.detail().toStdString();
    EXPECT_TRUE(library.body["can_save"].toBool());
    // The library is sent back just as it was read, over its own revision. What is tested is the
    // right to save it, and the contents stay the same.
    const ServerAnswer saved = post("templates/save", {{"templates", library.body["templates"]}, {"revision", library.body["revision"]}});
    EXPECT_EQ(saved.status, 200) << saved.detail().toStdString();
}

// Each operator's deletion is his own: opening a group closes only the one he left open, nobody
// else adds to it or closes it, and the group's source is one the operator's letters reach.
TEST_F(AutoPostingWriteEndpoints, ADeletionGroupBelongsToTheOperatorWhoOpenedItAndNamesAKnownSource)
{
    const QString owner = login();
    const QString goods = login(QStringLiteral("01")); // the goods application alone
    ASSERT_FALSE(goods.isEmpty());
    const ServerAnswer his = post(QStringLiteral("delete/begin"), {}, goods, QStringLiteral("RIZUZ"));
    ASSERT_EQ(his.status, 200) << his.detail().toStdString();
    const QString hisGroup = his.body["delete_batch"].toString();

    // The owner opens his group while the other operator's is still open. If opening a group
    // closed everybody's, the other operator's finish further down would get 409.
    const ServerAnswer mine = post(QStringLiteral("delete/begin"), {}, owner, QStringLiteral("BANK"));
    ASSERT_EQ(mine.status, 200) << mine.detail().toStdString();
    const QString notOpen = QStringLiteral("Grupa brisanja ") + hisGroup + QStringLiteral(" nije otvorena.");
    // No document has the id none, but the expected answer speaks of the group. The group is thus
    // checked before the document is looked up.
    const ServerAnswer intoHis = post(QStringLiteral("fiscal-sales/delete"), {{"id", "none"}, {"confirmed", true}, {"delete_batch", hisGroup}},
                                      owner, QStringLiteral("RIZUZ"));
    EXPECT_EQ(intoHis.status, 409);
    EXPECT_EQ(intoHis.detail(), notOpen);
    // Another operator's group gets the same answer as one that is not open, so the reply does not
    // tell that it exists.
    const ServerAnswer closingHis = post(QStringLiteral("delete/finish"), {{"delete_batch", hisGroup}}, owner);
    EXPECT_EQ(closingHis.status, 409);
    EXPECT_EQ(closingHis.detail(), notOpen);
    // His group stayed open through the owner's begin: he closes it himself.
    const ServerAnswer closed = post(QStringLiteral("delete/finish"), {{"delete_batch", hisGroup}}, goods, QStringLiteral("RIZUZ"));
    EXPECT_EQ(closed.status, 200) << closed.detail().toStdString();
    // Opened under BANK and closed under the default source SEF: closing depends on the operator
    // and not on the source. It also leaves no open group behind for later tests.
    EXPECT_EQ(post(QStringLiteral("delete/finish"), {{"delete_batch", mine.body["delete_batch"]}}, owner).status, 200);

    struct Case
    {
        const char* name;
        QString source;
        QString token;
        int status;
        QString detail;
    };
    // The empty source is refused as unknown instead of being replaced by a default. The last row
    // has a known source and differs in the operator, which turns 400 into 403.
    const std::vector<Case> cases{
        {"unknown source", QStringLiteral("XYZ"), owner, 400, QStringLiteral("Nepoznat izvor knjiženja: XYZ")},
        {"no source", QString(), owner, 400, QStringLiteral("Nepoznat izvor knjiženja: ")},
        {"a source beyond his letters", QStringLiteral("BANK"), goods, 403, QStringLiteral("Nemate pravo na knjiženje dokumenata izvora BANK.")},
    };
    for (const Case& c : cases) {
        // The source is put into the body here and not passed to post() as an argument. For the
        // row without a source the key is then present with an empty text, and post() does not
        // fill in SEF.
        QJsonObject body;
        body.insert(QStringLiteral("source"), c.source);
        const ServerAnswer refused = post(QStringLiteral("delete/begin"), body, c.token);
        EXPECT_EQ(refused.status, c.status) << c.name;
        EXPECT_EQ(refused.detail(), c.detail) << c.name;
    }
}
