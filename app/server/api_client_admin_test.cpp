/*
 * Runs the client's administration operations against the suite's test server and compares their
 * results and exact failure texts. A test sends a request through a fresh client, then either
 * waits for the future's value or has failureText turn the rethrown failure into text. Where the
 * real server would not give the wanted reply, setFault plants a status and body for one method
 * and path. The server, its databases and both operators' tokens are shared by the suite, so rows
 * saved by one test are there for the next, and the tests that count rows or name years depend on
 * that state.
 */
#include "platform/sql/sqlite_db.h"
#include "app/server/api_client.h"
#include "app/server/server_test_support.h"
#include "legacy/data/dbf.h"

#include <QJsonDocument>
#include <QTest>
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QTemporaryDir>

#include <functional>

using namespace zuv::server;
using zuv::server::test::failureText;

namespace {

// A second firm of the demo user, so that rights can be copied from one firm to another.
constexpr char kSecondFirm[] = "00124";

// Fixture for the administration tests. Beyond the base suite it gives the demo user a second
// firm, open to operators 00 and 01, which the rights copy needs as a target. Its members are
// static, so lambdas in the case tables can call api() and firm() without capturing the test
// object.
class AdminApiTest : public test::ServerSuite
{
protected:
    // Hides the base class's function of the same name. GoogleTest calls just the one found in the
    // fixture, so the base set-up has to be called from here.
    static void SetUpTestSuite()
    {
        // Must come first: it provides s_server, whose central database is opened on the next
        // line.
        test::ServerSuite::SetUpTestSuite();
        zuv::sql::Database central(s_server->centralDatabase());
        const QString user = zuv::test::ZuvServerProcess::demoUserId();
        central.execute(QStringLiteral("INSERT INTO firms(firm_id, naziv, pib) VALUES(?, 'Druga firma d.o.o.', '')"), {kSecondFirm});
        // 2026 is the one year this firm gets. FirmDatabaseRefusalsCarryTheServersDetail relies on
        // it: deleting 2026 here is refused with 409 as the firm's last business year. A second
        // year would let that deletion through.
        central.execute(QStringLiteral("INSERT INTO firm_years(firm_id, year) VALUES(?, '2026')"), {kSecondFirm});
        // Both operators start with empty rights ({}) in this firm. The rights copy for operator
        // 01 therefore has something to change, and its result can be compared with exactly the
        // rights that were sent.
        for (const char* oper : {"00", "01"})
            central.execute(QStringLiteral("INSERT INTO firm_access(user_id, oper_id, firm_id, apl, readonly, rights) "
                                           "VALUES(?, ?, ?, 'RFKZrfeox', 0, '{}')"),
                            {user, QString::fromLatin1(oper), kSecondFirm});
    }

    // A new client per call carries nothing over but the server's address, so what one call leaves
    // for the next is on the server alone.
    static ApiClient api() { return ApiClient(s_server->url()); }
    static QString user() { return zuv::test::ZuvServerProcess::demoUserId(); }
};

} // namespace

// Each table is paired with one column its rows must have, spelled in lower case. The list is
// asked for without a firm but with the user's id, and the ASSERT guards rows[0], which must not
// be read from an empty list.
TEST_F(AdminApiTest, EveryAdminTableListsRowsWithLowerCaseKeys)
{
    const struct
    {
        const char* table;
        const char* key;
    } cases[] = {{"nvx_user", "user_name"}, {"nvx_oper", "fullname"}, {"nvx_firme", "naziv"},
                 {"nvx_ulink", "firm_id"},  {"nvx_olink", "apl"}};
    for (const auto& c : cases) {
        const QList<QJsonObject> rows = api().adminTableList(QString::fromLatin1(c.table), s_token, {}, user()).result();
        ASSERT_FALSE(rows.isEmpty()) << c.table;
        EXPECT_TRUE(rows[0].contains(QString::fromLatin1(c.key))) << c.table;
    }
}

TEST_F(AdminApiTest, ListRowsAreObjectsWithLowerCaseKeysWhateverTheServerSends)
{
    // The rules the planted replies pin down: 5 and "y" are dropped because they are not objects;
    // "data" is read when "rows" is null; of "Apl" and "apl" in one object the value "F" of the
    // lower-case key remains; absent rows, or an object in place of the list, give an empty list
    // and not a failure.
    const struct
    {
        const char* body;
        QList<QJsonObject> rows;
    } cases[] = {
        {R"({"ok":true,"rows":[{"USER_ID":1,"Naziv":"x"},5,"y"]})", {QJsonObject{{"user_id", 1}, {"naziv", "x"}}}},
        {R"({"ok":true,"rows":null,"data":[{"FIRM_ID":"00123"}]})", {QJsonObject{{"firm_id", "00123"}}}},
        {R"({"ok":true,"rows":[{"user_id":2,"naziv":"ž"},{"Apl":"R","apl":"F"}]})",
         {QJsonObject{{"user_id", 2}, {"naziv", "ž"}}, QJsonObject{{"apl", "F"}}}},
        {R"({"ok":true})", {}},
        {R"({"ok":true,"rows":{"a":1}})", {}},
    };
    for (const auto& c : cases) {
        // Planted again on each pass, immediately before the request that is to receive it.
        test::setFault(s_server->url(), QStringLiteral("GET"), QStringLiteral("/admin/table/list"), 200, c.body);
        EXPECT_EQ(api().adminTableList(QStringLiteral("nvx_user"), s_token).result(), c.rows) << c.body;
    }
}

TEST_F(AdminApiTest, UnknownTableIsSentTrimmedAndNamedUntrimmedInTheFailure)
{
    // The two blanks before HTTP are intended: the label keeps the caller's "nvx_bad " with its
    // trailing blank, and statusText adds " HTTP 400: " after it. The server's own text ends in
    // "nvx_bad" without the blank, which shows that the name was trimmed before it was sent.
    EXPECT_EQ(failureText(api().adminTableList(QStringLiteral("nvx_bad "), s_token)),
              QStringLiteral("/admin/table/list nvx_bad  HTTP 400: Tabela nije dozvoljena: nvx_bad"));
}

TEST_F(AdminApiTest, OperatorSavesHisOwnProfileAndNotAnotherOperators)
{
    // Signed in as operator 01, whose own row the key names. waitForFinished rethrows a failure
    // stored in the future, so a refused save ends the test here and not at the later comparison.
    api().adminTableSave({{"user_id", user()}, {"oper_id", "01"}}, {{"fullname", "Magacioner Šarić Petar"}},
                         QStringLiteral("nvx_oper"), s_token01)
        .waitForFinished();
    const QList<QJsonObject> own = api().adminTableList(QStringLiteral("nvx_oper"), s_token01, {}, user()).result();
    // The list asked for by operator 01 holds one row, his own, although the user has operator 00
    // as well. The size is asserted before own[0] is read.
    ASSERT_EQ(own.size(), 1);
    EXPECT_EQ(own[0].value(QStringLiteral("fullname")).toString(), QStringLiteral("Magacioner Šarić Petar"));

    // The same token and the same column; just oper_id in the key differs, so the 403 comes from
    // whose profile it is.
    EXPECT_EQ(failureText(api().adminTableSave({{"user_id", user()}, {"oper_id", "00"}}, {{"fullname", "x"}},
                                               QStringLiteral("nvx_oper"), s_token01)),
              QStringLiteral("/admin/table/save nvx_oper HTTP 403: Samo glavni operater (00) sme ovu radnju."));
}

TEST_F(AdminApiTest, AdminSaveRefusalsCarryTheServersDetail)
{
    // Each row breaks one rule. The two 403 replies have different causes: the second case is
    // refused for the operator, the third for a firm the user has no access to, even with the main
    // operator's token. nvx_ulink can be listed but not saved.
    const struct
    {
        const char* table;
        QJsonObject key;
        QJsonObject row;
        bool mainOperator;
        const char* expected;
    } cases[] = {
        {"nvx_firme", {{"firm_id", "00123"}}, {{"pib", "101234567"}}, true, "HTTP 400: PIB firme se ne menja."},
        {"nvx_firme", {{"firm_id", "00123"}}, {{"tel", "1"}}, false, "HTTP 403: Samo glavni operater (00) sme ovu radnju."},
        {"nvx_firme", {{"firm_id", "99999"}}, {{"tel", "1"}}, true, "HTTP 403: Nemate pristup firmi 99999."},
        {"nvx_olink", {{"user_id", "10001"}, {"oper_id", "77"}, {"firm_id", "00123"}}, {{"apl", "R"}}, true,
         "HTTP 404: Operater 77 ne postoji."},
        {"nvx_ulink", {}, {{"firm_id", "00123"}}, true, "HTTP 400: Tabela se ne menja ovde: nvx_ulink"},
    };
    for (const auto& c : cases) {
        const QString table = QString::fromLatin1(c.table);
        // The expected text is put together from label, table and the case's ending: for the first
        // case "/admin/table/save nvx_firme HTTP 400: PIB firme se ne menja."
        EXPECT_EQ(failureText(api().adminTableSave(c.key, c.row, table, c.mainOperator ? s_token : s_token01)),
                  QStringLiteral("/admin/table/save ") + table + u' ' + QString::fromUtf8(c.expected));
    }
}

TEST_F(AdminApiTest, FirmDataSavedByTheMainOperatorIsListed)
{
    // A save carries the revision the row was read at.
    const QJsonValue rev = api().adminTableList(QStringLiteral("nvx_firme"), s_token, firm()).result().value(0).value(QStringLiteral("_rev"));
    // If the list above came back empty, value(0) would give an empty object and rev would be
    // undefined. A QJsonObject does not store an undefined value, so the save would then go out
    // without "_rev".
    api().adminTableSave({{"firm_id", firm()}}, {{"tel", "021 555 666"}, {"_rev", rev}}, QStringLiteral("nvx_firme"), s_token).waitForFinished();
    const QList<QJsonObject> rows = api().adminTableList(QStringLiteral("nvx_firme"), s_token, firm()).result();
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0].value(QStringLiteral("tel")).toString(), QStringLiteral("021 555 666"));
}

TEST_F(AdminApiTest, NewOperatorIsLinkedToTheFirmAndTheLinkDeleted)
{
    // The empty key makes this a new operator. He has to exist before he can be linked: a link for
    // an unknown operator is refused with 404, as the refusal table above shows for operator 77.
    api().adminTableSave({}, {{"oper_id", "02"}, {"user_name", "kasa"}, {"fullname", "Kasir"}}, QStringLiteral("nvx_oper"), s_token)
        .waitForFinished();
    // Identifies the link by user, operator and firm. The same object serves both deletions below,
    // so the second one asks for exactly what the first removed.
    const QJsonObject link{{"user_id", user()}, {"oper_id", "02"}, {"firm_id", firm()}};
    api().adminTableSave({}, QJsonObject{{"user_id", user()}, {"oper_id", "02"}, {"firm_id", firm()}, {"apl", "R"}},
                         QStringLiteral("nvx_olink"), s_token)
        .waitForFinished();
    QList<QJsonObject> links = api().adminTableList(QStringLiteral("nvx_olink"), s_token, firm(), user()).result();
    EXPECT_TRUE(std::any_of(links.begin(), links.end(), [](const QJsonObject& l) { return l.value("oper_id") == "02"; }));
    // An operator can be given no application that the person granting it lacks in the firm. "R"
    // was accepted above; "W" is refused, and the existing link is still there to be deleted.
    EXPECT_EQ(failureText(api().adminTableSave({}, QJsonObject{{"oper_id", "02"}, {"firm_id", firm()}, {"apl", "W"}},
                                               QStringLiteral("nvx_olink"), s_token)),
              QStringLiteral("/admin/table/save nvx_olink HTTP 403: Operater ne može dobiti aplikaciju W koju nemate u firmi."));

    // One link is removed. Deleting it again is a 404 and not a silent success, so a caller that
    // repeats a deletion must expect a failure.
    EXPECT_EQ(api().adminTableDelete(link, s_token).result().value(QStringLiteral("removed")).toInt(), 1);
    EXPECT_EQ(failureText(api().adminTableDelete(link, s_token)),
              QStringLiteral("/admin/table/delete nvx_olink HTTP 404: Veza operatera sa firmom ne postoji."));
    // Operator 00's link cannot be removed, not even by operator 00 himself, which keeps the firm
    // reachable for the main operator.
    EXPECT_EQ(failureText(api().adminTableDelete({{"user_id", user()}, {"oper_id", "00"}, {"firm_id", firm()}}, s_token)),
              QStringLiteral("/admin/table/delete nvx_olink HTTP 400: Glavnom operateru se ne može ukloniti pristup firmi."));
}

TEST_F(AdminApiTest, NewYearTakesThePreviousYearsCodeListsAndIsDeletedAgain)
{
    // The year must not exist yet, as "created" is expected to be true below. The refused attempt
    // with operator 01's token comes first and must leave nothing behind for the same reason.
    const QString year = QStringLiteral("2027");
    EXPECT_EQ(failureText(api().adminCreateFirmDatabase(year, firm(), s_token01)),
              QStringLiteral("/admin/firm-databases/create HTTP 403: Samo glavni operater (00) sme ovu radnju."));
    EXPECT_TRUE(api().adminCreateFirmDatabase(year, firm(), s_token).result().value(QStringLiteral("created")).toBool());

    // With the last argument true the call just checks: it names the year that would be copied
    // from, here 2026 for 2027. The same call without it does the copying.
    const QJsonObject check = api().adminCopyPreviousYearDictionaries(firm(), year, s_token, true).result();
    EXPECT_EQ(check.value(QStringLiteral("source_year")).toString(), QStringLiteral("2026"));
    const QJsonObject copied = api().adminCopyPreviousYearDictionaries(firm(), year, s_token).result();
    EXPECT_GE(copied.value(QStringLiteral("rows")).toInteger(), 600);

    BusinessYearDeletion codeLists;
    codeLists.dictionaries = true;
    const QJsonObject cleared = api().adminDeleteBusinessYearData(codeLists, firm(), year, s_token).result();
    // The counts can be equal because the new year held no code lists before the copy: what is
    // cleared is exactly what was copied. The database itself stays, so the year can still be used
    // below.
    EXPECT_EQ(cleared.value(QStringLiteral("rows")).toInteger(), copied.value(QStringLiteral("rows")).toInteger());
    EXPECT_FALSE(cleared.value(QStringLiteral("database_deleted")).toBool());

    // Leaves a trace in the year before it is deleted. Without it, the null setting read after
    // reopening would prove nothing, since a year that never had the setting gives null too.
    api().setSetting(firm(), year, s_token, QJsonObject{{"kolone", 1}}).waitForFinished();
    BusinessYearDeletion wholeYear;
    wholeYear.deleteBusinessYear = true;
    EXPECT_TRUE(api().adminDeleteBusinessYearData(wholeYear, firm(), year, s_token).result().value("database_deleted").toBool());
    const QJsonArray years = api().firmDatabaseInfo(firm(), s_token).result().value(QStringLiteral("years")).toArray();
    EXPECT_EQ(years, (QJsonArray{"2025", "2026"}));
    EXPECT_EQ(failureText(api().adminDeleteBusinessYearData(codeLists, firm(), year, s_token)),
              QStringLiteral("/admin/delete-business-year-data HTTP 404: Poslovna godina 2027 ne postoji za firmu 00123."));
    // The year opened again starts empty: nothing of the deleted year comes back.
    api().adminCreateFirmDatabase(year, firm(), s_token).waitForFinished();
    EXPECT_TRUE(api().getSetting(firm(), year, s_token).result().value(QStringLiteral("vrednost")).isNull());
    // Removes the reopened year, so the demo firm is left with 2025 and 2026 for the tests that
    // follow.
    api().adminDeleteBusinessYearData(wholeYear, firm(), year, s_token).waitForFinished();
}

TEST_F(AdminApiTest, FirmDatabaseRefusalsCarryTheServersDetail)
{
    BusinessYearDeletion nothing;
    BusinessYearDeletion wholeYear;
    wholeYear.deleteBusinessYear = true;
    const struct
    {
        // The calls are kept as functions so that each request is sent in its turn, inside
        // failureText. Those that use the local deletion options capture them by reference; the
        // others need no capture.
        std::function<QString()> call;
        const char* expected;
    } cases[] = {
        {[] { return failureText(api().adminCopyPreviousYearDictionaries(firm(), "2025", s_token, true)); },
         "/admin/copy-previous-year-dictionaries HTTP 404: Firma nema poslovnu godinu pre 2025."},
        {[&] { return failureText(api().adminDeleteBusinessYearData(nothing, firm(), "2026", s_token)); },
         "/admin/delete-business-year-data HTTP 400: Izaberite podatke za brisanje."},
        {[&] { return failureText(api().adminDeleteBusinessYearData(wholeYear, kSecondFirm, "2026", s_token)); },
         "/admin/delete-business-year-data HTTP 409: Poslednja poslovna godina firme se ne može obrisati."},
        {[] { return failureText(api().adminCreateFirmDatabase("26", firm(), s_token)); },
         "/admin/firm-databases/create HTTP 400: Neispravna poslovna godina."},
        {[] { return failureText(api().zuvImportStart(false, false, firm(), "2026", s_token)); },
         "Prenos tabela HTTP 400: Izaberite eFakture ili eOtpremnice za prenos."},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.call(), QString::fromUtf8(c.expected));
}

TEST_F(AdminApiTest, WebDataDeletionIsTheMainOperatorsAndNamesWhatWentAway)
{
    // Only the chosen parts may appear in the reply: erac with its "rows", fisk with its "files",
    // and no key for zeva, which was not chosen. A caller must therefore check that a key is there
    // before reading it.
    FirmWebDataDeletion what;
    what.erac = true;
    what.fisk = true;
    const QJsonObject reply = api().adminDeleteFirmWebData(what, firm(), QStringLiteral("2025"), s_token).result();
    EXPECT_TRUE(reply.value(QStringLiteral("erac")).toObject().contains(QStringLiteral("rows")));
    EXPECT_TRUE(reply.value(QStringLiteral("fisk")).toObject().contains(QStringLiteral("files")));
    EXPECT_FALSE(reply.contains(QStringLiteral("zeva")));
    EXPECT_EQ(failureText(api().adminDeleteFirmWebData(what, firm(), QStringLiteral("2025"), s_token01)),
              QStringLiteral("/admin/delete-firm-web-data HTTP 403: Samo glavni operater (00) sme ovu radnju."));
}

TEST_F(AdminApiTest, OpeningBalanceOptionsAndTransfer)
{
    const QJsonObject options = api().psOpcije(firm(), QStringLiteral("2025"), QStringLiteral("2026"), true, s_token).result();
    // The demo firm's goods order kinds KAL, OTP, PRI, RNV, TRE and VPF.
    const QJsonArray kinds = options.value(QStringLiteral("vrste_naloga")).toArray();
    EXPECT_EQ(kinds.size(), 6);
    EXPECT_FALSE(kinds[0].toObject().value(QStringLiteral("sifra")).toString().isEmpty());
    EXPECT_EQ(options.value(QStringLiteral("organizacione_jedinice")).toArray().size(), 4);
    EXPECT_TRUE(options.value(QStringLiteral("glk_oj")).isBool());

    // The order KAL/PS1 must not yet exist in 2026. The first transfer creates it, which is why
    // sending the same object again is refused.
    const QJsonObject transfer{{"firm_id", firm()}, {"godina_iz", "2025"}, {"godina_u", "2026"}, {"vnal", "KAL"},
                               {"nalog", "PS1"},    {"magacin_od", "1"},   {"magacin_do", "4"}};
    const QJsonObject done = api().prenesiPocetnoStanje(transfer, true, s_token).result();
    EXPECT_GE(done.value(QStringLiteral("dokumenti")).toArray().size(), 1);
    EXPECT_EQ(failureText(api().prenesiPocetnoStanje(transfer, true, s_token)), QStringLiteral("Nalog KAL/PS1 već postoji u godini 2026."));
    // Swaps source and target year and keeps the rest. The refusal is about the years, not about
    // the existing order, so the direction is judged before that or in spite of it.
    QJsonObject backwards = transfer;
    backwards.insert(QStringLiteral("godina_iz"), QStringLiteral("2026"));
    backwards.insert(QStringLiteral("godina_u"), QStringLiteral("2025"));
    EXPECT_EQ(failureText(api().prenesiPocetnoStanje(backwards, true, s_token)),
              QStringLiteral("Početno stanje se prenosi u kasniju poslovnu godinu od izvorne."));
    // The false passed below selects the finance ledger. As with the other refusals of this
    // operation, the failure is the server's bare text, without path or status in front.
    QJsonObject finance = transfer;
    finance.insert(QStringLiteral("vnal"), QStringLiteral("90"));
    EXPECT_EQ(failureText(api().prenesiPocetnoStanje(finance, false, s_token01)),
              QStringLiteral("Samo glavni operater (00) sme ovu radnju."));
}

TEST_F(AdminApiTest, OpeningBalanceFailuresReadDetailMessageOrBodyAsEachOperationDoes)
{
    // The two operations read a refusal differently. For {"message":"m"} the transfer shows "m"
    // while the options show the whole body; "detail" is understood by both. A 200 with "ok" false
    // and no text gives each its own fixed sentence, and a body that is not an object is shown as
    // it is.
    const QJsonObject transfer{{"firm_id", firm()}};
    const struct
    {
        const char* path;
        int status;
        const char* body;
        const char* transferText;
        const char* optionsText;
    } cases[] = {
        {"", 500, R"({"message":"m"})", "m", R"({"message":"m"})"},
        {"", 500, R"({"detail":"d"})", "d", "d"},
        {"", 200, R"({"ok":false})", "Server nije potvrdio zavrsetak prenosa pocetnog stanja.",
         "Nije moguce ucitati vrste naloga i organizacione jedinice."},
        {"", 500, R"([1])", "[1]", "[1]"},
        // An error page that is no JSON shows as it came, not as a decoder's complaint.
        {"", 502, "<html>Bad gateway</html>", "<html>Bad gateway</html>", "<html>Bad gateway</html>"},
    };
    for (const auto& c : cases) {
        // The transfer and the options call get the same reply, so a difference between the two
        // texts comes from the client's reading of it.
        test::setFault(s_server->url(), QStringLiteral("POST"), QStringLiteral("/ps/robno/prenos"), c.status, c.body);
        test::setFault(s_server->url(), QStringLiteral("GET"), QStringLiteral("/ps/opcije"), c.status, c.body);
        EXPECT_EQ(failureText(api().prenesiPocetnoStanje(transfer, true, s_token)), QString::fromUtf8(c.transferText)) << c.body;
        EXPECT_EQ(failureText(api().psOpcije(firm(), "2025", "2026", true, s_token)), QString::fromUtf8(c.optionsText)) << c.body;
    }
}

TEST_F(AdminApiTest, DocumentRightsArePreviewedThenCopiedWhileUnchanged)
{
    const QJsonObject rights{{"r_kal", "D"}, {"r_otp", "N"}};
    // Called without a snapshot, so nothing is changed yet. The one target is the second firm; the
    // source firm is not listed as a target of its own rights.
    const QJsonObject preview = api().copyDocumentRights(QStringLiteral("01"), rights, firm(), s_token, user()).result();
    const QJsonArray targets = preview.value(QStringLiteral("targets")).toArray();
    ASSERT_EQ(targets.size(), 1);
    EXPECT_EQ(targets[0].toObject().value(QStringLiteral("firm_id")).toString(), QString::fromLatin1(kSecondFirm));
    const QString snapshot = preview.value(QStringLiteral("snapshot")).toString();

    // The refused copy must change nothing: the next call still succeeds with the snapshot taken
    // before it.
    EXPECT_EQ(failureText(api().copyDocumentRights(QStringLiteral("01"), rights, firm(), s_token, user(), QStringLiteral("stale"))),
              QStringLiteral("Prava su se u međuvremenu promenila. Ponovite pregled."));
    const QJsonObject applied = api().copyDocumentRights(QStringLiteral("01"), rights, firm(), s_token, user(), snapshot).result();
    EXPECT_EQ(applied.value(QStringLiteral("applied")).toInt(), 1);
    EXPECT_EQ(applied.value(QStringLiteral("targets")).toArray()[0].toObject().value("current").toObject(), rights);
    // The copy changed the targets: the old preview no longer applies.
    EXPECT_EQ(failureText(api().copyDocumentRights(QStringLiteral("01"), rights, firm(), s_token, user(), snapshot)),
              QStringLiteral("Prava su se u međuvremenu promenila. Ponovite pregled."));
    EXPECT_EQ(failureText(api().copyDocumentRights(QStringLiteral("01"), rights, firm(), s_token01, user())),
              QStringLiteral("Samo glavni operater (00) sme ovu radnju."));
}

TEST_F(AdminApiTest, DocumentRightsCopyJudgesStatusBelow400AndOk)
{
    // A reply passes when its status is below 400 and "ok" is true, so 302 succeeds here although
    // isSuccess would reject it. With 400 the true "ok" does not help, and as the body names no
    // reason the failure text is empty. failureText gives "<no failure>" for a future that
    // succeeded.
    const struct
    {
        int status;
        const char* body;
        const char* expected;
    } cases[] = {{302, R"({"ok":true})", "<no failure>"},
                 {400, R"({"ok":true})", ""},
                 {200, R"({"ok":false,"detail":"d"})", "d"},
                 {200, R"([])", "Neispravan odgovor servera."}};
    for (const auto& c : cases) {
        test::setFault(s_server->url(), QStringLiteral("POST"), QStringLiteral("/admin/document-rights/copy"), c.status, c.body);
        EXPECT_EQ(failureText(api().copyDocumentRights("01", {}, firm(), s_token, user())), QString::fromUtf8(c.expected)) << c.body;
    }
}

TEST_F(AdminApiTest, LegacyTransferImportsTheUploadedTablesAndXmlFiles)
{
    QTemporaryDir dir;
    const auto field = [](const char* name, int length) {
        return zuv::ZuvField::from(QString::fromLatin1(name), QStringLiteral("C"), length, 0);
    };
    // Three character columns make up the table. SEF_ID is the value that ties a row to its XML:
    // the file name SEF-1.xml corresponds to the row SEF-1.
    const QList<zuv::ZuvField> fields{field("SEF_ID", 40), field("BROJ", 40), field("PARTNER", 60)};
    std::vector<zuv::ZuvRecord> records;
    for (int i = 1; i <= 3; ++i)
        records.push_back(zuv::zuvNewRecord({{QStringLiteral("SEF_ID"), QStringLiteral("SEF-%1").arg(i)},
                                             {QStringLiteral("BROJ"), QStringLiteral("F-%1").arg(i)},
                                             {QStringLiteral("PARTNER"), QStringLiteral("Kupac %1").arg(i)}}));
    // Returns the full path for the upload. The file is closed when f goes out of scope, so its
    // bytes are on disk before a request reads them.
    const auto write = [&](const QString& name, const QByteArray& bytes) {
        QFile f(dir.filePath(name));
        f.open(QIODevice::WriteOnly);
        f.write(bytes);
        return f.fileName();
    };
    const QString table = write(QStringLiteral("ERAC.DBF"), zuv::ZuvDbfFile::encode(fields, records));
    const QString xml = write(QStringLiteral("SEF-1.xml"), "<Invoice/>");
    const QString stray = write(QStringLiteral("OTHER.xml"), "<Invoice/>");
    // The folders must exist first, as QFile creates a file but not the directories above it.
    QDir().mkpath(dir.filePath(QStringLiteral("2026/01")));
    const QString dispatch = write(QStringLiteral("2026/01/OTP-1.xml"), "<Despatch/>");

    const QString year = QStringLiteral("2026");
    api().zuvImportFile(table, firm(), QStringLiteral("ERAC"), year, s_token).waitForFinished();
    // Sending the same table a second time is answered with "skipped", so an interrupted upload
    // can be repeated from the start.
    EXPECT_TRUE(api().zuvImportFile(table, firm(), QStringLiteral("ERAC"), year, s_token).result().value("skipped").toBool());
    api().zuvImportFile(xml, firm(), QStringLiteral("ERAC"), year, s_token).waitForFinished();
    // The relative path keeps the year and month folders, which the local file name alone would
    // lose. The ERAC uploads leave it empty.
    api().zuvImportFile(dispatch, firm(), QStringLiteral("ZEVA"), year, s_token, QStringLiteral("2026/01/OTP-1.xml"))
        .waitForFinished();
    EXPECT_EQ(failureText(api().zuvImportFile(xml, firm(), QStringLiteral("FAKE"), year, s_token)),
              QStringLiteral("Prenos fajla HTTP 400: Nepoznat modul prenosa: FAKE"));
    EXPECT_EQ(failureText(api().zuvImportFile(xml, firm(), QStringLiteral("ERAC"), year, s_token01)),
              QStringLiteral("Prenos fajla HTTP 403: Samo glavni operater (00) sme ovu radnju."));

    const QString jobId = api().zuvImportStart(true, true, firm(), year, s_token).result().value("job_id").toString();
    ASSERT_FALSE(jobId.isEmpty());
    // The transfer runs as a job: followed until it is done.
    QJsonObject progress;
    // Asks for progress until "done" is true, for 60 seconds at most. The last reply is kept
    // outside the lambda, both for the message on a time-out and for the counts read below.
    EXPECT_TRUE(QTest::qWaitFor([&] {
        progress = api().zuvImportProgress(jobId, s_token).result();
        return progress.value(QStringLiteral("done")).toBool();
    }, 60000)) << QJsonDocument(progress).toJson().toStdString();
    const QJsonObject erac = progress.value(QStringLiteral("result")).toObject().value(QStringLiteral("erac")).toObject();
    EXPECT_EQ(erac.value(QStringLiteral("read_rows")).toInt(), 3);
    // The three transferred rows, the demo year's seven received invoices (the goods supplier's
    // 90030005 among them) and its five sent ones, which have no legacy XML.
    EXPECT_EQ(erac.value(QStringLiteral("xml2_checked")).toInt(), 15);
    // Of the 3 + 7 + 5 = 15 invoices checked, just SEF-1 has an uploaded XML, so one is updated
    // and 15 - 1 = 14 are missing.
    EXPECT_EQ(erac.value(QStringLiteral("xml2_updated")).toInt(), 1);
    EXPECT_EQ(erac.value(QStringLiteral("xml2_missing")).toInt(), 14);
    const QJsonObject zeva = progress.value(QStringLiteral("result")).toObject().value(QStringLiteral("zeva")).toObject();
    EXPECT_EQ(zeva.value(QStringLiteral("xml2_checked")).toInt(), 1);

    // Now that the e-invoices are known, an XML of none of them is named as such.
    EXPECT_TRUE(api().zuvImportFile(stray, firm(), QStringLiteral("ERAC"), year, s_token).result().value("not_in_erac").toBool());
    EXPECT_FALSE(api().zuvImportFile(xml, firm(), QStringLiteral("ERAC"), year, s_token).result().value("not_in_erac").toBool());
    const QJsonObject status = api().zuvImportStatus(firm(), year, s_token).result();
    EXPECT_TRUE(status.value(QStringLiteral("transferred")).toBool());
    // The three files are ERAC.DBF, SEF-1.xml and OTHER.xml. Repeated uploads add nothing and the
    // refused ones do not count, but the stray XML does, although it belongs to no invoice.
    EXPECT_EQ(status.value(QStringLiteral("files")).toObject().value(QStringLiteral("erac")).toInt(), 3);
    EXPECT_EQ(failureText(api().zuvImportProgress(QStringLiteral("no-such-job"), s_token)),
              QStringLiteral("Praćenje prenosa HTTP 404: Proces prenosa ne postoji."));
}

TEST_F(AdminApiTest, LegacyTransferAcceptsAnyObjectAndRefusesOthersWithItsText)
{
    const struct
    {
        const char* method;
        const char* path;
        // Returns a new future each time, because every case is called twice: once against an
        // object and once against a list.
        std::function<QFuture<QJsonObject>()> call;
        const char* notObject;
    } cases[] = {
        {"GET", "/firm/zuv-import/status", [] { return api().zuvImportStatus(firm(), "2026", s_token); },
         "Provera prenosa nije vratila JSON objekat."},
        {"POST", "/firm/zuv-import/start", [] { return api().zuvImportStart(true, false, firm(), "2026", s_token); },
         "Prenos tabela nije vratio JSON objekat."},
        {"GET", "/firm/zuv-import/progress", [] { return api().zuvImportProgress("j", s_token); },
         "Praćenje prenosa nije vratilo JSON objekat."},
    };
    for (const auto& c : cases) {
        // An object is handed over even with "ok" false, so callers of these three operations must
        // look at the content themselves. Only a reply that is no object, here "[]", becomes a
        // failure.
        test::setFault(s_server->url(), QString::fromLatin1(c.method), QString::fromLatin1(c.path), 200, R"({"ok":false,"x":1})");
        EXPECT_EQ(c.call().result().value(QStringLiteral("x")).toInt(), 1) << c.path;
        test::setFault(s_server->url(), QString::fromLatin1(c.method), QString::fromLatin1(c.path), 200, "[]");
        EXPECT_EQ(failureText(c.call()), QString::fromUtf8(c.notObject)) << c.path;
    }
}

TEST_F(AdminApiTest, AnotherUsersNamesAreGivenOnlyForAUserOfASharedFirm)
{
    zuv::sql::Database central(s_server->centralDatabase());
    // Both users are set up alike, so the firm access given to 20001 below is what separates them.
    // OR IGNORE keeps rows that are already there.
    for (const char* id : {"20001", "20002"}) {
        central.execute(QStringLiteral("INSERT OR IGNORE INTO users(user_id, user_name, naziv, pib, email) VALUES(?, ?, ?, '102030405', ?)"),
                        {QString::fromLatin1(id), QStringLiteral("u") + QString::fromLatin1(id), QStringLiteral("Korisnik ") + QString::fromLatin1(id),
                         QStringLiteral("u") + QString::fromLatin1(id) + QStringLiteral("@example.invalid")});
        central.execute(QStringLiteral("INSERT OR IGNORE INTO operators(user_id, oper_id, user_name, fullname, email, apl, password_hash) "
                                       "VALUES(?, '00', ?, 'Knjigovođa', '', 'x', '')"),
                        {QString::fromLatin1(id), QStringLiteral("o") + QString::fromLatin1(id)});
    }
    // 20001 works in the demo firm as well; 20002 in none of the demo user's firms.
    central.execute(QStringLiteral("INSERT OR IGNORE INTO firm_access(user_id, oper_id, firm_id, apl, readonly, rights) VALUES('20001', '00', ?, 'x', 0, '{}')"),
                    {firm()});
    const QList<QJsonObject> user = api().adminTableList(QStringLiteral("nvx_user"), s_token, {}, QStringLiteral("20001")).result();
    ASSERT_EQ(user.size(), 1);
    // The whole object is compared, not single keys: the user_name and email stored above must not
    // be given out about another user.
    EXPECT_EQ(user[0], (QJsonObject{{"pib", "102030405"}, {"naziv", "Korisnik 20001"}}));
    const QList<QJsonObject> opers = api().adminTableList(QStringLiteral("nvx_oper"), s_token, {}, QStringLiteral("20001")).result();
    ASSERT_EQ(opers.size(), 1);
    // For an operator too, the stored email and apl are left out; the number, full name and user
    // name are given.
    EXPECT_EQ(opers[0], (QJsonObject{{"oper_id", "00"}, {"fullname", "Knjigovođa"}, {"user_name", "o20001"}}));
    // Sharing a firm opens the user and operator names but not the other user's list of firms.
    EXPECT_EQ(failureText(api().adminTableList(QStringLiteral("nvx_firme"), s_token, {}, QStringLiteral("20001"))),
              QStringLiteral("/admin/table/list nvx_firme HTTP 403: Podaci drugog korisnika nisu dostupni."));
    EXPECT_EQ(failureText(api().adminTableList(QStringLiteral("nvx_user"), s_token, {}, QStringLiteral("20002"))),
              QStringLiteral("/admin/table/list nvx_user HTTP 403: Podaci drugog korisnika nisu dostupni."));
}
