// The gateway against the real zuv_server; its failure paths through the server's test faults.

#include "auto_posting/engine/auto_posting_local_preparation.h"
#include "auto_posting/gateway/auto_posting_repository.h"
#include "testing/auto_posting_test_support.h"

#include "app/server/http_client.h"
#include "platform/sql/sqlite_db.h"
#include "testing/zuv_server_process.h"
#include "testing/zuv_server_test_call.h"
#include "testing/zuv_wait.h"

#include <QCoro/QCoroTask>
#include <QDate>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

using namespace zuv;
using namespace zuv::test;

namespace {

// The tests drive the real gateway, while post and fault reach the server directly to arrange what
// it will answer. The usual order is to set a fault, make one gateway call and check the reply or
// the error text.
class AutoPostingGateway : public ZuvServerSuite
{
protected:
    // Faults live in the server process, which outlasts a single test. A leftover such as the
    // documents fault registered with times -1 would otherwise answer requests of the next test.
    void SetUp() override { post(QStringLiteral("/__faults/clear"), {}); }

    // Sends one JSON request past the gateway. The HTTP status is not looked at, and a body that
    // is not a JSON object comes back as an empty object, so a caller that needs the outcome must
    // check the reply's fields.
    static QJsonObject post(const QString& path, const QJsonObject& body, const QString& token = {})
    {
        server::HttpRequest r;
        r.method = "POST";
        r.url = QUrl(s_server->url() + path);
        r.headers.append(qMakePair(QByteArray("Content-Type"), QByteArray("application/json")));
        // The fault endpoints are called without a token, so the header is added only when one is
        // given.
        if (!token.isEmpty())
            r.headers.append(qMakePair(QByteArray("Authorization"), QByteArray("Bearer ") + token.toUtf8()));
        r.body = QJsonDocument(body).toJson(QJsonDocument::Compact);
        return QJsonDocument::fromJson(server::HttpClient::perform(r).body).object();
    }
    // Registers a canned answer for one operation. The body travels as a string inside the
    // request, so it may be broken JSON or HTML. With times at 1 the next request to the same
    // operation gets the server's own answer again, which the cache test relies on.
    static void fault(const QString& operation, int status, const QByteArray& body, int times = 1)
    {
        post(QStringLiteral("/__faults/set"), {{"method", "POST"}, {"path", QStringLiteral("/auto-posting/") + operation},
                                               {"status", status}, {"body", QString::fromUtf8(body)}, {"times", times}});
    }
    // The login runs once per process and its token is reused. Since the gateway's context is made
    // of token hash, server URL, firm and year, the tests here share one context, and with it the
    // process-wide caches and the reload mark.
    static AppSession session()
    {
        static const QString token = login();
        AppSession s;
        s.userId = ZuvServerProcess::demoUserId();
        s.operId = QStringLiteral("00");
        s.token = token;
        // The address ends in two extra slashes, unlike the plain one used by post, so the gateway
        // calls of this suite all run with that form.
        s.workServerUrl = s_server->url() + QStringLiteral("//");
        s.storedFirmId = ZuvServerProcess::demoFirmId();
        s.posGod = QStringLiteral("2026");
        s.operApl = QStringLiteral("RFKZrfeox");
        return s;
    }
    // The failure is caught inside the coroutine: an exception never crosses waitFor's event loop.
    static QCoro::Task<std::string> attempt(const AutoPostingRepository& repo, QString operation, ZuvRecord args)
    {
        // The repository is held by reference across the suspension, which works because failure
        // waits for the task before it returns. The operation and arguments are taken by value and
        // live in the coroutine frame. Only AppError becomes text.
        try {
            co_await repo.call(operation, args);
            co_return std::string("OK");
        } catch (const AppError& e) {
            co_return e.message().toStdString();
        }
    }
    // Gives the error text the user would see, or "OK" when the call succeeded, so an expected
    // failure that did not happen shows up as a readable mismatch.
    static std::string failure(const AutoPostingRepository& repo, const QString& operation, ZuvRecord args = apMap())
    {
        return ZUV_WAIT(attempt(repo, operation, args));
    }
};

} // namespace

// The two answers are told apart by shape: the faulted one has its revision at the top level, the
// server's own has it under "firm".
TEST_F(AutoPostingGateway, TwoCachedReadsMakeOneServerCall)
{
    const AutoPostingRepository repo(session(), QStringLiteral("SEF"));
    // Reads cached by an earlier test under the shared context would answer the first call here,
    // and the fault would stay unused.
    repo.refreshMetadata();
    // One faulted answer; a second call that reached the server would get the demo firm's own.
    fault(QStringLiteral("settings/read"), 200,
          R"({"ok":true,"revision":"3","effective":{"OTHER":{"separate_partners":[{"pib":"RS101234567"},7]}}})");
    ZuvRecord first = ZUV_WAIT(repo.call(QStringLiteral("settings/read")));
    EXPECT_EQ(textAt(first, "revision"), "3");
    // Changes the record the caller got. If the cache handed out its own record instead of a
    // separate one, the second read would show "changed".
    first->set(QStringLiteral("revision"), QStringLiteral("changed"));
    const ZuvRecord second = ZUV_WAIT(repo.call(QStringLiteral("settings/read")));
    EXPECT_EQ(textAt(second, "revision"), "3");
    // The list holds two elements but one row is expected: the object with a pib counts, the bare
    // number 7 is skipped.
    EXPECT_EQ(AutoPostingRepository::excludedPartners(repo.context()).size(), 1u);
    // A refresh reaches the server and replaces the entry under the same key.
    const ZuvRecord refreshed = ZUV_WAIT(repo.call(QStringLiteral("settings/read"), apMap({{"refresh", true}})));
    EXPECT_EQ(textAt(refreshed, "firm/revision"), "1"); // the demo firm's own
    // A plain read after the refresh must give the refreshed answer, not the revision 3 cached
    // before it.
    EXPECT_EQ(textAt(ZUV_WAIT(repo.call(QStringLiteral("settings/read"))), "firm/revision"), "1");
    // The token is never part of a key.
    EXPECT_FALSE(repo.context().contains(session().token));
}

// Each fault answers a single request, so each one must be followed directly by the call that uses
// it up. The status and the body's shape together decide the text.
TEST_F(AutoPostingGateway, ServerFailuresHaveTheirTexts)
{
    const AutoPostingRepository repo(session(), QStringLiteral("SEF"));
    fault(QStringLiteral("post/preview"), 200, "<html>ok</html>");
    EXPECT_EQ(failure(repo, QStringLiteral("post/preview")), "Server je vratio neispravan odgovor.");
    fault(QStringLiteral("post/preview"), 500, "<html>error</html>");
    EXPECT_EQ(failure(repo, QStringLiteral("post/preview")),
              "Greška servera (HTTP 500) pri zahtevu. Pokušajte ponovo; ako se greška ponavlja, obratite se podršci.");
    // This body is valid JSON but an array, not an object, and has a text of its own, apart from
    // the one for a body that cannot be parsed.
    fault(QStringLiteral("post/preview"), 200, "[1,2]");
    EXPECT_EQ(failure(repo, QStringLiteral("post/preview")), "Neispravan odgovor.");
    // An error object without a detail gets the general text; the 409 below carries a detail,
    // which is shown word for word.
    fault(QStringLiteral("post/preview"), 400, "{}");
    EXPECT_EQ(failure(repo, QStringLiteral("post/preview")), "Zahtev nije uspeo.");

    // A 409 fails with its detail and makes the next preparation reload the code lists.
    EXPECT_FALSE(AutoPostingRepository::forcedRefresh(repo.context()));
    fault(QStringLiteral("post/batch"), 409, R"({"ok":false,"detail":"Podešavanja su promenjena."})");
    EXPECT_EQ(failure(repo, QStringLiteral("post/batch")), "Podešavanja su promenjena.");
    // The mark belongs to the context, not to this repository object. The false check above needs
    // an unmarked context, so a test that leaves the mark set must not run before this one.
    EXPECT_TRUE(AutoPostingRepository::forcedRefresh(repo.context()));
}

// The server has already written the batch when the headers are synchronised, so a failure at that
// stage must not look like a failed posting, which a user might repeat.
TEST_F(AutoPostingGateway, AStaleLocalCopyWarnsButThePostingStands)
{
    const AutoPostingRepository repo(session(), QStringLiteral("SEF"));
    fault(QStringLiteral("post/batch"), 200, R"({"ok":true,"results":[],"batch_id":4})");
    // No local database is open here: the header sync fails, the reply carries the warning.
    const ZuvRecord reply = ZUV_WAIT(repo.call(QStringLiteral("post/batch"), apMap({{"items", apList()}})));
    EXPECT_EQ(textAt(reply, "batch_id"), "4");
    // Finding the text at position 0 is a starts-with test. The cause that follows the prefix is
    // left open, as it depends on the local database.
    EXPECT_EQ(textAt(reply, "local_sync_warning").rfind("Zaglavlja naloga nisu osvežena: ", 0), 0u)
        << textAt(reply, "local_sync_warning");
}

TEST_F(AutoPostingGateway, FiscalPagesStopAtASameOffset)
{
    const AutoPostingRepository repo(session(), QStringLiteral("FISK"));
    // The request asks for offset 50 and gets an empty page pointing to 50 again. Following it
    // would ask for the same page over and over, so the walk must end with an error. The fault
    // stands for any number of requests.
    fault(QStringLiteral("documents"), 200, R"({"ok":true,"items":[],"has_more":true,"next_offset":50})", -1);
    EXPECT_EQ(failure(repo, QStringLiteral("documents"), apMap({{"offset", 50}})),
              "Server nije vratio sledeću stranicu fiskalnih računa.");
    // The newer fault has to win over the standing one. Its page holds an item, so it is returned
    // at once and no further page is requested, although has_more is true.
    fault(QStringLiteral("documents"), 200, R"({"ok":true,"items":[{"id":1}],"has_more":true,"next_offset":50})");
    EXPECT_EQ(textAt(ZUV_WAIT(repo.call(QStringLiteral("documents"))), "items/0/id"), "1");
}

TEST_F(AutoPostingGateway, FiscalPagesWalkPastPostedReceipts)
{
    const AutoPostingRepository repo(session(), QStringLiteral("FISK"));
    ZUV_WAIT(repo.call(QStringLiteral("documents"), apMap({{"limit", 1}})));
    // The rows go straight into the server's own database file; the firm and the year 2026 must
    // agree with those in session, or the gateway would read other data.
    sql::Database db(s_server->dataDir() + QStringLiteral("/firms/") + ZuvServerProcess::demoFirmId() + QStringLiteral("/2026.db"));
    // The number of receipts already present is the offset of the first one inserted below, so the
    // expected offsets do not depend on how many the demo firm has.
    const qint64 before = db.scalar(QStringLiteral("SELECT COUNT(*) FROM fisk")).toLongLong();
    // Receipts after the demo's own, all posted but the fourth of the first batch.
    for (int i = 1; i <= 10; ++i) {
        // Padding to two digits gives 01 to 10, which keeps text order equal to insertion order.
        const QString pfr = QStringLiteral("ZZZZZZZZ-ZZZZZZZZ-%1").arg(i, 2, 10, QChar(u'0'));
        db.execute(QStringLiteral("INSERT INTO fisk(firm_id, pfr, brojac) VALUES(?, ?, ?)"), {ZuvServerProcess::demoFirmId(), pfr, QString::number(i)});
        if (i != 4)
            db.execute(QStringLiteral("INSERT INTO ap_posted(source, invoice_id, batch_id, vnal, nalog, document, partner) "
                                      "VALUES('FISK', ?, 0, '', '', '', '')"),
                       {pfr});
    }
    // Three empty pages, then the fourth request finds the receipt.
    ZuvRecord reply = ZUV_WAIT(repo.call(QStringLiteral("documents"), apMap({{"offset", before}, {"limit", 1}})));
    // With N receipts before, offsets N, N+1 and N+2 give empty pages and N+3 gives receipt 4, so
    // the next offset is N+4.
    EXPECT_EQ(textAt(reply, "items/0/number"), "4");
    EXPECT_EQ(textAt(reply, "next_offset"), std::to_string(before + 4));
    // Past it every page is empty: five requests, the fifth reply as it is.
    reply = ZUV_WAIT(repo.call(QStringLiteral("documents"), apMap({{"offset", before + 4}, {"limit", 1}})));
    EXPECT_EQ(textAt(reply, "items/0"), "<none>");
    EXPECT_EQ(textAt(reply, "has_more"), "true");
    // Five requests from N+4 to N+8 pass receipts 5 to 9, and the walk stops at its limit of
    // kFiscalPageRequests. Receipt 10 is still ahead, which is why has_more stays true; the caller
    // can go on from N+9.
    EXPECT_EQ(textAt(reply, "next_offset"), std::to_string(before + 9));
}

// No fault is set, so the replies come from the server's real handlers.
TEST_F(AutoPostingGateway, RealOperationsReachTheServer)
{
    const AutoPostingRepository repo(session(), QStringLiteral("SEF"));
    const ZuvRecord preview = ZUV_WAIT(repo.call(QStringLiteral("undo/preview")));
    EXPECT_EQ(textAt(preview, "ok"), "true");
    // firm_id of the caller is replaced by the session's.
    const ZuvRecord wrongFirm = ZUV_WAIT(repo.call(QStringLiteral("undo/preview"), apMap({{"firm_id", "99999"}})));
    EXPECT_EQ(textAt(wrongFirm, "ok"), "true");
}

// Runs the whole path: stored invoice, local proposal, posting, ledger rows, undo. Later steps use
// values from earlier ones, hence the ASSERT checks between them.
TEST_F(AutoPostingGateway, AGoodsProposalPreparedHereIsWrittenAsAGoodsDocumentAndUndone)
{
    const AutoPostingRepository repo(session(), QStringLiteral("SEF"));
    const QString id = QStringLiteral("90030002");
    const QByteArray xml = storedInvoiceXml(s_server->url(), session().token, ZuvServerProcess::demoFirmId(), QStringLiteral("2026"), id);
    ASSERT_FALSE(xml.isEmpty());
    // The supplier's number is read from the invoice itself, so the partner row and the rule below
    // match it whatever the demo invoice contains.
    const QString supplier = AutoPostingLocalEngine::s(apGet(AutoPostingLocalEngine::parse(xmlInput(xml)), u"partner"));

    // The firm's code lists as the workstation has them: the supplier, three of the demo articles
    // under the invoice's names and the calculation of warehouse 1. Each article is one whose
    // tariff in the firm's own lists has the invoice line's rate (20 %, 10 %, exempt), as the
    // server checks.
    const auto row = [](std::initializer_list<std::pair<const char*, ZuvValue>> fields) { return ZuvValue(apMap(fields)); };
    // Codes keep their leading spaces, which are part of the key. The S_MAG_D code "   1KAL" is
    // warehouse "   1" followed by the document kind "KAL", the same pair the rule names; dropping
    // a space would break the match.
    const ZuvRecord tables = apMap({
        {"S_PP", apList({row({{"SIFRA", "    1"}, {"PIB", supplier}, {"JBKJS", ""}})})},
        {"S_ROBA", apList({row({{"SIFRA", "1001"}, {"NAZIV", "Brašno T-400"}, {"MATBR", ""}, {"FAX", "T20"}, {"TEL", "KG"}}),
                           row({{"SIFRA", "1003"}, {"NAZIV", "Hleb beli 500 g"}, {"MATBR", ""}, {"FAX", "T10"}, {"TEL", "KOM"}}),
                           row({{"SIFRA", "1007"}, {"NAZIV", "Knjiga: Kuvar"}, {"MATBR", ""}, {"FAX", "T0"}, {"TEL", "KOM"}})})},
        {"S_ROBA_PP", apList()},
        {"S_MAG", apList({row({{"SIFRA", "   1"}, {"RVG", ""}})})},
        {"S_MAG_D", apList({row({{"TIP", "D"}, {"SIFRA", "   1KAL"}, {"FAX", "U  P     N"}, {"TEL", "            1"}})})},
        {"S_TBR", apList({row({{"TIP", "*"}, {"SIFRA", "T20"}, {"SIFOJ", ""}, {"DATUM", QDate(2024, 1, 1)}}),
                          row({{"TIP", "*"}, {"SIFRA", "T10"}, {"SIFOJ", ""}, {"DATUM", QDate(2024, 1, 1)}}),
                          row({{"TIP", "P"}, {"SIFRA", "T20"}, {"SIFOJ", ""}, {"DATUM", QDate(2024, 1, 1)}, {"STOPA", 20}}),
                          row({{"TIP", "P"}, {"SIFRA", "T10"}, {"SIFOJ", ""}, {"DATUM", QDate(2024, 1, 1)}, {"STOPA", 10}}),
                          row({{"TIP", "*"}, {"SIFRA", "T0"}, {"SIFOJ", ""}, {"DATUM", QDate(2024, 1, 1)}}),
                          row({{"TIP", "P"}, {"SIFRA", "T0"}, {"SIFOJ", ""}, {"DATUM", QDate(2024, 1, 1)}, {"STOPA", 0}})})},
        {"S_PO", apList({row({{"TIP", "P"}, {"STATUS", ""}, {"DATUM", QDate(2024, 1, 1)}}),
                         row({{"TIP", "P"}, {"STATUS", "*"}, {"DATUM", QDate(2024, 1, 1)}, {"RBR", 1}, {"NAZIV", ""},
                              {"ADRESA", "I_CENA1"}, {"POSTA", ""}})})},
        {"FGLOBAL", apList({row({{"ID", "*"}, {"GSW_BARKOD", "T"}, {"GSW_NUM_RO", "F"}})})},
    });
    ZuvRecord input = xmlInput(xml);
    input->set(QStringLiteral("invoice_id"), id);
    input->set(QStringLiteral("eserv"), QStringLiteral("M"));
    input->set(QStringLiteral("apl"), QStringLiteral("eFR"));
    input->set(QStringLiteral("readonly"), false);
    // The articles have an empty MATBR and S_ROBA_PP has no rows, so the invoice lines find their
    // articles by name.
    input->set(QStringLiteral("stock_settings"), ZuvValue(apMap({{"match_goods_name", true}})));
    // The rule sends this supplier's document to destination R and sets its kind and warehouse.
    // The same values are expected back in the posting result.
    input->set(QStringLiteral("rules"), apList({row({{"id", "1"}, {"partner", supplier}, {"document_type", "380"}, {"destination", "R"},
                                                     {"vnal", "KAL"}, {"warehouse", "   1"}, {"document_kind", "KAL"},
                                                     {"stock_sign", "1"}})}));
    input->set(QStringLiteral("tables"), ZuvValue(tables));
    const ZuvRecord proposal = prepareAutoPostingLocally(input, apMap(), [] { return qint64(11); });
    // A proposal that cannot be posted would make the rest meaningless; the findings are printed
    // to show what blocked it.
    ASSERT_TRUE(apGet(proposal, u"can_post").logical()) << autoPostingCompactJson(apGet(proposal, u"findings")).toStdString();
    ASSERT_EQ(textAt(proposal, "destination"), "R");

    // The batch item as the window sends it.
    const ZuvRecord item = apMap({{"source", "SEF"}, {"invoice_id", id}, {"eserv", "M"},
                                  {"proposal_revision", apGet(proposal, u"proposal_revision")}, {"local_proposal", ZuvValue(proposal)},
                                  {"mode", "auto"}, {"datum", "2026-03-05"}, {"order_method", "date"}});
    const ZuvRecord written = ZUV_WAIT(repo.call(QStringLiteral("post/batch"), apMap({{"documents", apList({ZuvValue(item)})}})));
    ASSERT_EQ(textAt(written, "results/0/ok"), "true") << textAt(written, "results/0/error");
    EXPECT_EQ(textAt(written, "results/0/destination"), "R");
    EXPECT_EQ(textAt(written, "results/0/vnal"), "KAL");
    EXPECT_EQ(textAt(written, "results/0/operation"), "new");
    EXPECT_EQ(textAt(written, "results/0/vrsta"), "KAL");
    EXPECT_EQ(textAt(written, "results/0/sifoj"), "   1");
    EXPECT_EQ(textAt(written, "results/0/datum"), "2026-03-05");
    // The document number is taken from the reply, not assumed; with kind and warehouse it selects
    // the document in the ledger queries below.
    const std::string broj = textAt(written, "results/0/broj");

    // The goods ledger holds the document with the engine's items.
    sql::Database db(s_server->dataDir() + QStringLiteral("/firms/") + ZuvServerProcess::demoFirmId() + QStringLiteral("/2026.db"));
    // Ordering by rbr makes the positions checked below follow the document's line order.
    const QList<QStringList> items = db.query(QStringLiteral("SELECT sifra, kolicina FROM rob_stavke WHERE vrsta = 'KAL' AND sifoj = '   1' "
                                                             "AND broj = ? ORDER BY rbr"),
                                              {QString::fromStdString(broj)});
    ASSERT_EQ(items.size(), 3);
    // The quantity is compared as text, so the ledger must give the same digits as the proposal.
    EXPECT_EQ(items[0], (QStringList{"1001", textAt(proposal, "rows/0/quantity").c_str()}));
    EXPECT_EQ(items[1][0], QStringLiteral("1003"));
    EXPECT_EQ(items[2][0], QStringLiteral("1007"));

    // The undo group takes it back.
    const ZuvRecord undo = ZUV_WAIT(repo.call(QStringLiteral("undo/preview")));
    // Confirms that the group offered for undo is the goods posting before anything is taken back.
    ASSERT_EQ(textAt(undo, "results/0/destination"), "R");
    // Batch and revision are passed on as the preview gave them, so the undo applies to the group
    // just checked.
    const ZuvRecord applied = ZUV_WAIT(repo.call(
        QStringLiteral("undo/apply"),
        apMap({{"batch_id", apGet(undo, u"batch_id")}, {"revision", apGet(undo, u"revision")}, {"confirmed", true}})));
    EXPECT_EQ(textAt(applied, "results/0/destination"), "R");
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT COUNT(*) FROM rob_dokumenti WHERE vrsta = 'KAL' AND sifoj = '   1' AND broj = ?"),
                        {QString::fromStdString(broj)}),
              QStringLiteral("0"));
}
