// Every route of the route table that can change a firm's data refuses an operator who has the
// firm only for reading, and so does the maker's support in a session such an operator granted.
// The maker's support works in a firm only through an active session: outside one, or once it has
// ended, every route of a firm refuses it; in one, it has the granting operator's rights in that
// firm alone, and of the routes outside a firm only those reachableInSupportSession names. The
// table is read from the registered families, so a new route is met here the day it is added:
// either it calls ctx.requireWritable() or it joins kNotWriting below.

#include "app/server/http_client.h"
#include "appserver/demo/demo_support_test_support.h"
#include "appserver/http/request_context.h"
#include "appserver/http/zuv_server_routes.h"
#include "platform/sql/sqlite_db.h"
#include "testing/zuv_server_process.h"
#include "testing/zuv_server_test_call.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <QRegularExpression>

#include <map>

using namespace zuv;
using zuv::appserver::Access;
using zuv::test::ZuvServerProcess;

namespace {

// POST and DELETE routes of a firm that write nothing of the firm's, each with the reason.
const std::map<QString, const char*> kNotWriting{
    {"/auto-posting/fiscal-sales/documents", "lists the container's fiscal sales documents"},
    {"/auto-posting/fiscal-sales/read", "reads one staged export or imported document"},
    {"/auto-posting/fiscal-sales/options", "reads the options; saving them (with settings) calls requireWritable"},
    {"/auto-posting/fiscal-sales/overlap", "compares an export with earlier imports and writes nothing"},
    {"/fin/pdv/report-context", "reads the period's ledger, register and documents for the recapitulation"},
    {"/fin/pdv/sef-input-csv", "reads the period's input invoices (the stand-in keeps its SEF copy)"},
    {"/fin/pdv/sef-list", "reads the period's saved SEF records"},
    {"/fin/pdv/sef-detail", "reads one SEF record or its analytics"},
    {"/fin/pdv/sef-template", "reads the fields of a new SEF record"},
    {"/fin/pdv/sef-update-prepare", "reads a SEF record and its revision before a correction"},
    {"/fin/pdv/archive-data", "reads the period's saved SEF records and analytics for its calculation archive"},
    {"/fin/pdv/snapshot-stream", "streams the period's ledger for the local VAT calculation"},
    {"/fin/pdv/archives", "lists the sealed VAT calculations"},
    {"/fin/pdv/config", "reads the firm's VAT parameter file; its save and delete call requireWritable"},
    {"/fin/pdv/status", "reads the state of one approval"},
    {"/fin/pdv/download", "reads one sealed VAT calculation"},
    {"/auto-posting/fiscal-sales/order", "reads the documents posted into one goods order"},
    {"/auto-posting/fiscal-sales/dependencies", "reads what one document is prepared over"},
    {"/auto-posting/fiscal-sales/destinations", "tells where prepared documents would land and writes nothing"},
    {"/auto-posting/documents", "lists the documents still to post"},
    {"/auto-posting/out-numbering/read", "reads the outgoing numbering command"},
    {"/auto-posting/stock/options", "reads the warehouses and document kinds the setup may offer"},
    {"/auto-posting/templates/read", "reads the user's template library"},
    {"/auto-posting/templates/save", "writes the user's own template library, not the firm's data: the main operator only"},
    {"/auto-posting/rules/read", "reads the posting schemas"},
    {"/auto-posting/stock/tables", "reads the warehouse definitions and tax formulas a goods proposal is prepared over"},
    {"/auto-posting/settings/read", "reads the posting settings"},
    {"/auto-posting/pos/workspace", "reads the day orders, registers and receipts"},
    {"/auto-posting/pos/receipt/read", "reads one receipt"},
    {"/auto-posting/pos/article", "looks an article up by code or barcode"},
    {"/auto-posting/pos/shortcuts/items", "reads one page of a shortcut group"},
    {"/auto-posting/pos/payment/read", "reads a receipt's payments"},
    {"/auto-posting/pos/settings/read", "reads the POS settings"},
    {"/__faults/pos-device", "test-fault mode only: the next answer of a register's fixture device"},
    {"/__faults/pos-device-pin", "test-fault mode only: whether a register's fixture device asks for a PIN"},
    {"/__faults/pos-channel-block", "test-fault mode only: a register's fiscal channel held for review"},
    {"/auto-posting/pos/shortcuts/catalog", "reads the articles behind shortcut codes"},
    {"/auto-posting/pos/shortcuts/catalog/image", "reads an article's picture"},
    {"/auto-posting/pos/shortcuts/image", "reads the picture of a card in a receipt's shortcut group"},
    {"/auto-posting/pos/article/picture/prepare", "decodes and scales an uploaded picture and stores nothing"},
    {"/auto-posting/pos/operator/read", "reads an operator's barcode rights"},
    {"/auto-posting/pos/article/resolve", "looks a goods item's code up"},
    {"/auto-posting/pos/fiscal/cash/read", "reads a register's fiscal communication"},
    {"/auto-posting/pos/fiscal/cash/parameters", "reads the register's device parameters"},
    {"/auto-posting/pos/fiscal/cash/pin/reveal", "shows the kept PIN to the main operator"},
    {"/bank-statements/read", "reads one stored bank statement"},
    {"/bank-statements/pdf", "sends a stored statement's PDF"},
    {"/auto-posting/prepare", "proposes a posting and writes nothing"},
    {"/admin/firm-access/unlink", "removes the caller's own link to the firm, not the firm's data"},
    {"/customer-server/ticket", "a sign-in ticket for the firm's work server"},
    {"/database-schema/ready", "a readiness question sent as POST"},
    {"/rob/document-links/init", "confirms firm and year only"},
    {"/rob/dokument/stavke/info", "reads the item defaults of a document and finds an item by its bar code"},
    {"/fin/partner/stanje-dokumenta", "reads the ledger balance of a goods document's partner"},
    {"/rob/document-links/read", "reads the document-link rules"},
    {"/auto-posting/pos/from-rob/options", "reads a goods document's registers, journals and earlier preparation"},
    {"/rob/reports/local/data", "reads tables and runs read-only SQL"},
    {"/rob/reports/local/cmd-document/start", "a print run kept in memory"},
    {"/rob/reports/local/cmd-document/state", "a print run kept in memory"},
    {"/rob/reports/local/cmd-document/answer", "a print run kept in memory"},
    {"/cenovnik/read", "reads the price list"},
    {"/fisk/erac-state", "reads which receipts have e-invoices"},
    {"/erac/zuv-map/resolve", "looks up the goods codes linked to a supplier's articles"},
    // Running a report reads; what a run writes goes through the file, stored-array and
    // document-variable routes, which check the flag themselves.
    {"/fin/nalozi/reports/jobs", "starts a report run"},
    {"/fin/periodic/preview", "reads the ledger for a closing's preview"},
    {"/fin/nalozi/stavka/saldo-kartice", "reads an account card's balance"},
    {"/fin/nalozi/stavka/otvorene-stavke", "reads the open items of an account and partner"},
    {"/rob/reports/order-jobs", "starts a report run"},
    {"/rob/reports/document-jobs", "starts a report run"},
    {"/rob/reports/document-jobs/[^/]+/signal", "answers or stops a report run"},
    {"/rob/reports/editor/check", "checks a program's syntax"},
    {"/rob/reports/editor/authorize", "confirms the MASTER password and writes nothing"},
    {"/rob/reports/editor/open", "opens a program for the editor"},
    {"/rob/reports/local/context", "reads a report run's context"},
    {"/rob/reports/local/menu-context", "reads a reports menu's context"},
    {"/rob/reports/local/document-totals", "reads a document's totals"},
    {"/rob/reports/local/local-data", "reads the e-invoice register for a run"},
    {"/rob/reports/local/source", "reads a program file"},
    {"/rob/reports/local/source-resolve", "names program files"},
    {"/rob/reports/local/editor-access", "says whether the caller may edit programs"},
    {"/rob/reports/parameter-lookup", "looks up a report parameter"},
    {"/sifarnici/financial/list", "reads a financial code list"},
    {"/sifarnici/financial/aop/snapshot", "reads the AOP rows, files and ledger; keeps only the server's own note of the snapshot"},
    {"/sifarnici/financial/aop/notes", "reads the notes; a write (action \"write\") calls requireWritable first"},
    {"/rob/izvestaj", "reads the stock card or stock list"},
    {"/rob/amortization/preview", "reads an order's fixed assets for the depreciation's preview; the apply calls requireWritable"},
    {"/rob/inventory/preview", "reads a count's items for the documents' preview; the apply calls requireWritable"},
    {"/fin/izvestaj", "reads the trial balance or a card of the ledger"},
    {"/fin/ios", "reads the open-item statements of a partner account from the ledger"},
    {"/fin/kamate/obracun", "calculates a stored interest calculation and writes nothing"},
    {"/rob/operativni", "reads the KEP book"},
    {"/fin/glavna", "reads the closing sheet or a synthetic card of the ledger"},
    {"/rob/komercijalni", "reads the sales or purchases analysis"},
    {"/rob/pretraga", "searches the goods documents"},
    {"/rob/pretraga/sadrzaj", "reads a found document's items"},
    {"/fin/pretraga", "searches the ledger's lines"},
    {"/fin/pretraga/sadrzaj", "reads a found order's lines"},
    {"/admin/database-backup/start", "copies the year's database into a backup archive; the restore calls requireWritable"},
    {"/admin/database-transfer/export", "copies the year's tables into a portable archive"},
    {"/sifarnici/transfer/catalog", "lists what a data package may carry"},
    {"/sifarnici/transfer/export", "reads the chosen AOP forms for a package; preview and commit call requireWritable"},
    {"/admin/database-transfer/schema", "reads the table definitions"},
    {"/rob/reports/editor/design", "rewrites the text it is sent and stores nothing; refuses anyone but a main operator"},
};

// Routes that read and write through one path: the body that asks for a write.
const std::map<QString, QJsonObject> kWritingBody{
    {"/fin/pdv/xml2027", {{"operation", "save-profile"}}},
    {"/rob/reports/local/file", {{"operation", "write"}, {"name", "ro.txt"}, {"bytes", ""}}},
    {"/rob/reports/local/farr", {{"operation", "save"}, {"name", "RO"}, {"mode", "FIRM"}, {"value", QJsonValue::Null}}},
    {"/rob/reports/local/document-vars",
     {{"operation", "save"}, {"document", QJsonObject{{"vrsta", "1"}, {"sifoj", "1"}, {"broj", "1"}}}, {"rows", QJsonArray{}}}},
    {"/admin/firm-databases/create", {{"business_year", "2031"}}},
    {"/cenovnik/definition", {{"data", QJsonObject{}}}},
    {"/cenovnik/price", {{"code", "M"}}},
};

// Runs each registrar over a fresh table, the same loop the ZuvServer constructor uses, so the
// tests below walk the registered routes and need no list of their own. No request is involved;
// the calls themselves go to the server each test starts.
appserver::RouteTable allRoutes()
{
    appserver::RouteTable table;
    for (const auto& [name, registrar] : appserver::routeFamilies())
        registrar(table);
    // The callers keep the returned table in a local variable because their loops hold references
    // to its routes.
    return table;
}

// Decides two things for the tests: whether callRoute sends a firm and year, and which refusal is
// expected. It looks at the access kind alone, so a route that names a firm elsewhere in its body
// does not count here; /admin/table/save is therefore called separately at the end of the support
// test.
bool ofAFirm(const appserver::Route& route)
{
    return route.access == Access::Firm || route.access == Access::FirmAnyYear;
}

// A path a route's pattern matches.
QString concretePath(QString path)
{
    // These expressions look for pieces of regular expression text inside a route's path, hence
    // the double escaping. For example, /rob/reports/document-jobs/[^/]+/signal becomes
    // /rob/reports/document-jobs/x/signal, and [0-9]{5} becomes 00123. The second one also
    // swallows an optional /pdf tail, so the shorter form of such a path is called. A route with
    // another kind of pattern needs a new entry, since a piece that is not listed stays in the
    // path as it is.
    static const std::pair<QRegularExpression, QString> pieces[] = {
        {QRegularExpression(QStringLiteral("\\[0-9\\]\\{5\\}")), QStringLiteral("00123")},
        {QRegularExpression(QStringLiteral("\\[\\^/\\]\\+(\\(\\?:/pdf\\)\\?)?")), QStringLiteral("x")},
        {QRegularExpression(QStringLiteral("\\[A-Za-z0-9_-\\]\\+")), QStringLiteral("x")},
        {QRegularExpression(QStringLiteral("\\(accept\\|reject\\)")), QStringLiteral("accept")},
    };
    // Replaces each occurrence, so a path with several variable parts is filled throughout. The
    // path is a copy, and the route in the table keeps its pattern.
    for (const auto& [pattern, text] : pieces)
        path.replace(pattern, text);
    return path;
}

// One call of a route as the caller: a firm's route in the firm and year, in the query of a GET
// and in the body otherwise.
test::ServerAnswer callRoute(const QString& url, const appserver::Route& route, const QString& token,
                             const QString& firmId = ZuvServerProcess::demoFirmId(), const QJsonObject& extra = {})
{
    // The pattern is filled in first, so that the query added below follows a finished path.
    QString path = concretePath(route.path);
    QJsonObject body = extra;
    if (ofAFirm(route)) {
        // With firm 00125, /rob/ui/zuv-ini becomes /rob/ui/zuv-ini?firm_id=00125&pos_god=2026.
        if (route.method == "GET")
            path += QStringLiteral("?firm_id=%1&pos_god=2026").arg(firmId);
        // These two inserts run for a GET as well, which then carries the firm in both places.
        // They replace fields of the same name in extra, so the firmId argument decides.
        body.insert(QStringLiteral("firm_id"), firmId);
        body.insert(QStringLiteral("pos_god"), QStringLiteral("2026"));
    }
    // A route outside a firm sends only what extra holds, by default an empty JSON object.
    return test::answerOf(test::send(url, route.method, path, QJsonDocument(body).toJson(QJsonDocument::Compact), token));
}

// The tests compare these texts word for word with the detail of an answer. Status 403 is shared
// by several refusals, so the text is what shows which check refused; a reworded message on the
// server has to be changed here too. kEnded is the one that comes with 401.
const QString kReadOnly = QStringLiteral("Firma je otvorena samo za pregled.");
const QString kOutsideSession = QStringLiteral("Podrška proizvođača radi u firmi samo kroz aktivnu sesiju podrške.");
const QString kEnded = QStringLiteral("Sesija podrške je završena.");
const QString kNotInSession = QStringLiteral("U sesiji podrške ova radnja nije dostupna; obavlja je korisnik sa svojom prijavom.");

} // namespace

// Calls each POST, DELETE or other non-GET route of a firm twice, as the read-only operator and as
// the support he let in, and expects the same refusal both times. Routes in kNotWriting are not
// called, only ticked off, and the end of the test checks that the list holds no entry without
// such a route.
TEST(ZuvServerRights, AReadOnlyOperatorIsRefusedOnEveryRouteThatWrites)
{
    ZuvServerProcess server;
    ASSERT_TRUE(server.isRunning()) << server.error().toStdString();
    {
        // The block ends the database object before the first request is sent. The flag is set
        // before the login and the grant, so both callers start from a read-only link.
        sql::Database central(server.centralDatabase());
        // The condition names no user and no firm: each link of an operator 00 becomes read-only,
        // whichever firm a route is called for.
        central.execute(QStringLiteral("UPDATE firm_access SET readonly = 1 WHERE oper_id = '00'"), {});
    }
    const QString token = zuv::server::test::login(server);
    // Without a token the refusals below would be about the sign-in and not about the flag, so the
    // test stops here.
    ASSERT_FALSE(token.isEmpty());
    // The maker's support in a session the read-only operator granted has his rights, no more.
    const QString support = test::grantSupport(server.url(), token, ZuvServerProcess::demoFirmId()).businessToken;
    ASSERT_FALSE(support.isEmpty());
    const std::pair<const char*, QString> callers[] = {{"the read-only operator", token},
                                                       {"the support in a session he granted", support}};

    // Must outlive the loop, which takes its routes by reference.
    const appserver::RouteTable table = allRoutes();
    int checked = 0;
    // Paths of kNotWriting that the loop met, for the check after it.
    std::map<QString, bool> allowedSeen;
    for (const appserver::Route& route : table.routes()) {
        // Only a firm's routes know the firm's read-only flag; the others write no firm's data.
        if (route.method == "GET" || !ofAFirm(route))
            continue;
        // The list is keyed by the path alone, so an entry excuses each non-GET method registered
        // under that path. Add one only when none of them writes the firm's data.
        if (kNotWriting.count(route.path)) {
            allowedSeen[route.path] = true;
            continue;
        }
        // A route that both reads and writes is sent the body that asks for the write:
        // /rob/reports/local/file, for instance, gets operation "write". Without it the route
        // could take its reading branch and answer without a refusal. The others start from an
        // empty object. The count comes first because at() throws for a missing key.
        const QJsonObject body = test::demoFirmBody(kWritingBody.count(route.path) ? kWritingBody.at(route.path) : QJsonObject{});
        for (const auto& [who, caller] : callers) {
            // Names the route and the caller in a failure message, since one loop covers them all.
            const std::string name = route.method.toStdString() + ' ' + route.path.toStdString() + " as " + who;
            // The path goes out as the table has it, without concretePath: ZuvServer registers a
            // pattern route under its own text too, and its find tries that key before the
            // patterns.
            const server::HttpResponse answer =
                test::send(server.url(), route.method, route.path, QJsonDocument(body).toJson(QJsonDocument::Compact), caller);
            // An answer that is not a JSON object leaves the detail empty, which then fails the
            // text comparison below instead of stopping the test.
            const QString detail = QJsonDocument::fromJson(answer.body).object().value(QStringLiteral("detail")).toString();
            // EXPECT and not ASSERT, so that one run names each route that lets a write through.
            EXPECT_EQ(answer.status, 403) << name << " answered: " << answer.body.toStdString()
                                          << "\n(call ctx.requireWritable() first, or list the route in kNotWriting with the reason)";
            // A 403 for another reason does not pass. A handler therefore has to check the
            // read-only flag before its other refusals and before it complains about missing
            // fields, since most bodies sent here carry little more than the firm.
            EXPECT_EQ(detail, kReadOnly) << name;
        }
        // Counts routes, not calls: the two callers add one together.
        ++checked;
    }
    // A table that came out empty would pass the loop without a single check; this makes it fail.
    EXPECT_GT(checked, 10);
    // An entry goes stale when its route is removed or renamed, and also when it becomes a GET or
    // stops being a firm's route, because the loop skips those before it looks at the list.
    for (const auto& [path, reason] : kNotWriting)
        EXPECT_TRUE(allowedSeen.count(path)) << path.toStdString() << " is listed as not writing but is no route (" << reason << ")";
}

// Sends up to five kinds of call to each route that is not public: with an ended session's token,
// with the live session's token outside a firm, with the support's own sign-in, with the live
// token in another firm, and, for a GET, as the grantor and the support side by side. The ended
// token comes first, ahead of the split between firm and other routes, so both kinds are covered
// by it.
TEST(ZuvServerRights, TheMakersSupportWorksInAFirmOnlyThroughAnActiveSessionWithTheGrantorsRights)
{
    ZuvServerProcess server;
    ASSERT_TRUE(server.isRunning()) << server.error().toStdString();
    {
        // The plain link the demo's support once had: it opens nothing.
        sql::Database central(server.centralDatabase());
        // Copies the owner's own row for operator 00 to user 00000 with the read-only flag off.
        // With this link in place, the refusals outside a session below cannot be put down to a
        // missing link. The two placeholders are the user and the firm of the row copied; if no
        // such row existed, nothing would be inserted.
        central.execute(QStringLiteral("INSERT INTO firm_access(user_id, oper_id, firm_id, apl, readonly, rights) "
                                       "SELECT '00000', '00', firm_id, apl, 0, rights FROM firm_access WHERE user_id = ? AND oper_id = '00' AND firm_id = ?"),
                        {ZuvServerProcess::demoUserId(), ZuvServerProcess::demoFirmId()});
    }
    // Four tokens are used below: the owner's, the support's own sign-in, and one each from a live
    // and an ended session.
    const QString owner = zuv::server::test::login(server);
    const QString ownSignIn = test::makerSupportLogin(server);
    // The session the demo's owner granted for his main operator's work.
    const test::SupportSession granted = test::demoSupportSession(server, ZuvServerProcess::demoFirmId());
    // A second session, so that ending it leaves the granted one active for the rest of the test.
    const test::SupportSession ended = test::grantSupport(server.url(), owner, ZuvServerProcess::demoFirmId());
    ASSERT_FALSE(owner.isEmpty());
    ASSERT_FALSE(ownSignIn.isEmpty());
    ASSERT_FALSE(granted.businessToken.isEmpty());
    ASSERT_FALSE(ended.businessToken.isEmpty());
    // The session has to be over before the loop starts, because the first call for each route
    // relies on it.
    ASSERT_TRUE(test::endSupport(server.url(), ended));

    // Count what the loop really compared; the lower bounds at the end keep a short or wrongly
    // sorted table from passing unnoticed.
    int firmRoutes = 0;
    int readsCompared = 0;
    int refusedOutside = 0;
    const appserver::RouteTable table = allRoutes();
    for (const appserver::Route& route : table.routes()) {
        // Public routes take no part in the checks or in the counts.
        if (route.access == Access::Public)
            continue;
        const std::string name = route.method.toStdString() + ' ' + route.path.toStdString();
        // An ended session ends every token of it, wherever it is used.
        const test::ServerAnswer afterEnd = callRoute(server.url(), route, ended.businessToken);
        // The status is 401, not 403: the token itself has stopped counting, whatever the route
        // would allow. The text separates this from a token that was never known.
        EXPECT_EQ(afterEnd.status, 401) << name << " after the session ended: " << afterEnd.detail().toStdString();
        EXPECT_EQ(afterEnd.detail(), kEnded) << name;
        if (!ofAFirm(route)) {
            // The routes let through here have only been tried with the ended token; what they
            // answer in a live session is not checked in this test.
            if (appserver::reachableInSupportSession(route))
                continue;
            // The customer's account stays with the customer's own sign-in.
            const test::ServerAnswer a = callRoute(server.url(), route, granted.businessToken);
            // The token is live, so the refusal concerns the route and not the sign-in, hence 403.
            EXPECT_EQ(a.status, 403) << name << " in a support session: " << a.detail().toStdString();
            EXPECT_EQ(a.detail(), kNotInSession) << name;
            ++refusedOutside;
            continue;
        }
        // From here on the route belongs to a firm, and the three rules below are tried in turn.
        ++firmRoutes;
        // Its own sign-in works in no firm, whatever links its user has.
        const test::ServerAnswer outside = callRoute(server.url(), route, ownSignIn);
        // This holds in spite of the row inserted above for user 00000.
        EXPECT_EQ(outside.status, 403) << name << " outside a session: " << outside.detail().toStdString();
        EXPECT_EQ(outside.detail(), kOutsideSession) << name;
        // A session's token works in its own firm only, even one the grantor has.
        const test::ServerAnswer elsewhere = callRoute(server.url(), route, granted.businessToken, QStringLiteral("00125"));
        // The firm number passed in the call overrides the default demo firm in both the query and
        // the body.
        EXPECT_EQ(elsewhere.status, 403) << name << " in another firm: " << elsewhere.detail().toStdString();
        // The message contains the firm's number, so it has to change together with the argument
        // of the call above.
        EXPECT_EQ(elsewhere.detail(), QStringLiteral("Nemate pristup firmi 00125.")) << name;
        // In its firm it reads what the granting operator reads, and is told what he is told.
        if (route.method == "GET") {
            // Only GET routes are compared, so this step sends no write in the live session.
            const test::ServerAnswer mine = callRoute(server.url(), route, owner);
            const test::ServerAnswer theirs = callRoute(server.url(), route, granted.businessToken);
            // The two answers need not be 200. The call gives just a firm and a year, and a route
            // that wants more may refuse; what counts is that both callers get the same status and
            // the same detail. The bodies are not compared.
            EXPECT_EQ(theirs.status, mine.status) << name << ": " << theirs.detail().toStdString() << " / " << mine.detail().toStdString();
            EXPECT_EQ(theirs.detail(), mine.detail()) << name;
            ++readsCompared;
        }
    }
    // A route that names the firm inside its key keeps the same rule.
    const test::ServerAnswer link = test::call(server.url(), "POST", QStringLiteral("/admin/table/save"),
                                               {{"table", "nvx_olink"},
                                                {"key", QJsonObject{{"oper_id", "00"}, {"firm_id", ZuvServerProcess::demoFirmId()}}},
                                                {"row", QJsonObject{{"apl", "RF"}}}},
                                               ownSignIn);
    // Here the firm stands in key.firm_id and not at the top level of the body, where callRoute
    // would put it. The call uses the support's own sign-in, so the refusal must be the one for
    // work outside a session.
    EXPECT_EQ(link.status, 403);
    EXPECT_EQ(link.detail(), kOutsideSession);
    // Lower bounds, not exact counts, so that new routes can be added without touching the test.
    EXPECT_GT(firmRoutes, 100);
    EXPECT_GT(readsCompared, 20);
    EXPECT_GT(refusedOutside, 10);
}

// Runs five callers through one read and one write of the order kinds. The read must succeed for
// each of them and tell in "supervisor" whether the caller is the main operator; the write must
// then agree with that flag. Two of the callers are support sessions, which differ only in who
// granted them.
TEST(ZuvServerRights, TheMainOperatorOfAFirmIsItsOwnersOwnOperator00)
{
    ZuvServerProcess server;
    ASSERT_TRUE(server.isRunning()) << server.error().toStdString();
    const QString owner = zuv::server::test::login(server);
    ASSERT_FALSE(owner.isEmpty());
    // Another user's "00" with a plain link to the firm (as the demo's support once had) is nobody's
    // main operator there; in a support session, the grantor's rights decide.
    {
        // The links are changed before the logins and grants that follow, apart from the owner's
        // login above.
        sql::Database central(server.centralDatabase());
        // The copied row keeps the owner's apl and rights and has the read-only flag off, so the
        // refusal expected for this user rests on whose operator 00 he is.
        central.execute(QStringLiteral("INSERT INTO firm_access(user_id, oper_id, firm_id, apl, readonly, rights) "
                                       "SELECT '10002', '00', firm_id, apl, 0, rights FROM firm_access WHERE user_id = ? AND oper_id = '00' AND firm_id = ?"),
                        {ZuvServerProcess::demoUserId(), ZuvServerProcess::demoFirmId()});
        // The goods clerk keeps the finance too, so that only being the main operator is in question.
        central.execute(QStringLiteral("UPDATE firm_access SET apl = apl || 'F' WHERE user_id = ? AND oper_id = '01' AND firm_id = ?"),
                        {ZuvServerProcess::demoUserId(), ZuvServerProcess::demoFirmId()});
    }
    // The partner's password is read from the text file in the server's data directory, so the
    // server must be running before this point.
    QFile demo(server.dataDir() + QStringLiteral("/DEMO.txt"));
    ASSERT_TRUE(demo.open(QIODevice::ReadOnly));
    const QRegularExpressionMatch partner =
        QRegularExpression(QStringLiteral("spoljni 00: korisničko ime partner, lozinka (\\S+)")).match(QString::fromUtf8(demo.readAll()));
    // If the wording of that line changes, the test stops here instead of signing in with an empty
    // password.
    ASSERT_TRUE(partner.hasMatch());
    // Operator 00 of his own user, so that the number matches the owner's and only the user
    // differs.
    const QString stranger = zuv::server::test::login(server.url(), QStringLiteral("partner"), partner.captured(1), QStringLiteral("00"));
    // The list is built before the loop runs, so these logins and grants have been made by the
    // time the first case is tried. The clerk signs in twice, once for himself and once to grant a
    // session.
    const struct
    {
        const char* who;
        QString token;
        // Whether the caller is expected to count as the main operator.
        bool main;
    } cases[] = {
        {"the owner's 00", owner, true},
        {"another user's 00 linked to the firm", stranger, false},
        {"the clerk 01", zuv::server::test::login(server, QStringLiteral("01")), false},
        {"the support in a session the owner's 00 granted", test::grantSupport(server.url(), owner, ZuvServerProcess::demoFirmId()).businessToken, true},
        {"the support in a session the clerk 01 granted",
         test::grantSupport(server.url(), zuv::server::test::login(server, QStringLiteral("01")), ZuvServerProcess::demoFirmId()).businessToken, false},
    };
    for (const auto& c : cases) {
        // Adds the caller's name to each failure inside this pass.
        SCOPED_TRACE(c.who);
        // The tokens were not checked when the list was built. An empty one ends the whole test,
        // including the cases after it.
        ASSERT_FALSE(c.token.isEmpty());
        const test::ServerAnswer kinds = test::firmGet(server.url(), QStringLiteral("/fin/nalozi/vrste"), {}, c.token);
        // The order kinds are readable for each caller, so the flag below comes from a real answer
        // and not from a refusal.
        ASSERT_EQ(kinds.status, 200) << kinds.detail().toStdString();
        // A missing field reads as false, so it is the two cases expecting true that prove the
        // server sends it.
        EXPECT_EQ(kinds.body.value(QStringLiteral("supervisor")).toBool(), c.main);
        // The flag becomes a digit in the code of the new kind: "Z1" for those who may add it and
        // "Z0" for the others. A refused caller thus never asks for a code that an allowed one has
        // added.
        const test::ServerAnswer added = test::firmPost(
            server.url(), QStringLiteral("/fin/nalozi/vrste/save"), {{"mode", "add"}, {"vnal", "Z" + QString::number(c.main)}, {"naziv", "Proba"}}, c.token);
        if (c.main) {
            // Both allowed callers send "Z1" to the same server. The owner's case runs first, so
            // the support's may find the code taken and get 409; either answer shows that the
            // rights check was passed.
            EXPECT_TRUE(added.status == 200 || added.status == 409) << added.detail().toStdString();
        } else {
            EXPECT_EQ(added.status, 403);
            // The text rules out a refusal for a missing link, a read-only firm or a missing
            // module, which would also be 403.
            EXPECT_EQ(added.detail(), QStringLiteral("Vrste naloga menja samo glavni operater.")) << added.detail().toStdString();
        }
    }
}
