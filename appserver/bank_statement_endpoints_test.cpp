// The bank statement family of zuv_server against its demo firm: the stored statements, one import
// per account, year and number, the checks made again on what a workstation sends, the
// compare-and-swap of a refresh and the financial right.

#include "app/server/http_client.h"
#include "appserver/zuv_server_test_call.h"
#include "bank/readers/bank_statement.h"
#include "testing/zuv_server_process.h"

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QFuture>
#include <QJsonArray>
#include <QSet>

using namespace zuv;
using zuv::test::ServerAnswer;
using zuv::test::ZuvServerProcess;

namespace {

// Drives the running server over HTTP as a workstation would and checks status, message and stored
// state. The fixture logs in before each test, builds a valid two-item statement with its PDF
// bytes, and sends it; a test then breaks one thing or repeats the call. Tests that import use
// statement numbers of their own, 41 to 46, so that none meets a statement stored by another. The
// last tests use the auto-posting calls, which also rely on the demo firm's rules and partners.
const QString kDemoPib = QStringLiteral("101234569");
// 18 digits that leave 1 modulo 97.
const QString kAccount = QStringLiteral("160-0000000100000-97");
// This account keeps the same rule as the one above: 205000000550000079 leaves 1 modulo 97.
const QString kPartner = QStringLiteral("205-0000005500000-79");

// Gives 64 lowercase hex characters, the form in which the tests compare PDF digests with the
// server's.
QString sha256(const QByteArray& bytes)
{
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

// The raw bytes are kept beside the parsed answer because QJsonObject sorts its keys, while a
// statement's digest depends on their order. A digest check has to parse raw instead.
struct Sent
{
    ServerAnswer answer;
    QByteArray raw;
};

class BankStatementEndpoints : public zuv::test::ZuvServerSuite
{
protected:
    void SetUp() override { m_token = login(); }

    // An empty token means the fixture's own login. A test for another operator must therefore
    // make sure its token is not empty, or it would run with full rights.
    Sent post(const QString& operation, ZuvJsonMap body, const QString& token = {})
    {
        // The map is taken by value, so the firm, year and device added here do not reach the
        // caller's copy.
        body.set("firm_id", ZuvServerProcess::demoFirmId()).set("pos_god", "2026").set("device_id", "t");
        server::HttpRequest r;
        r.method = "POST";
        r.url = QUrl(s_server->url() + QStringLiteral("/bank-statements/") + operation);
        r.timeoutMs = 60000;
        r.headers.append(qMakePair(QByteArray("Authorization"), QByteArray("Bearer ") + (token.isEmpty() ? m_token : token).toUtf8()));
        r.headers.append(qMakePair(QByteArray("Content-Type"), QByteArray("application/json")));
        r.body = zuvCompactJson(body);
        const server::HttpResponse response = server::HttpClient::perform(r);
        // A body that is not a JSON object parses to an empty one; the failure messages print raw,
        // which still shows what came.
        return {{response.status, QJsonDocument::fromJson(response.body).object()}, response.body};
    }

    // The marker makes the bytes, and so the digest, differ from test to test. The %PDF- start is
    // what the import looks for; a body of plain text is refused below.
    static QByteArray pdf(const QString& marker) { return "%PDF-1.4\n% " + marker.toUtf8() + "\n%%EOF\n"; }

    // A statement of two items that passes every check for the demo firm in 2026.
    static BankMap document(const QString& number, const QByteArray& pdfBytes, qint64 credit = 150000)
    {
        // The credit is in the first item and the debit in the second, so each total of the
        // statement equals one item's amount.
        BankList items;
        BankMap first;
        first.set("sequence", 1).set("partner_name", "Agro Bačka d.o.o.").set("partner_account", kPartner);
        first.set("description", "Uplata").set("payment_code", "189").set("reference", "97 12");
        first.set("value_date", "2026-04-02").set("debit_minor", qint64(0)).set("credit_minor", credit);
        BankMap second;
        // The bank's own fee has no partner account, and the statement passes its checks without
        // one.
        second.set("sequence", 2).set("partner_name", "Banka").set("partner_account", "");
        second.set("description", "Provizija").set("payment_code", "221").set("reference", "");
        second.set("value_date", "2026-04-02").set("debit_minor", qint64(100)).set("credit_minor", qint64(0));
        items.push_back(first);
        items.push_back(second);
        BankMap d;
        d.set("schema_version", 1).set("parser_id", "xml-generic-1").set("account", kAccount).set("number", number);
        d.set("date", "2026-04-02").set("pib", kDemoPib).set("company_name", "Demo");
        // Closing is opening plus credit less debit: 1000000 + 150000 - 100 = 1149900. Another
        // credit moves the item, the total and this balance together, so the statement stays
        // valid.
        d.set("opening_minor", qint64(1000000)).set("closing_minor", qint64(1000000) + credit - 100);
        d.set("debit_minor", qint64(100)).set("credit_minor", credit).set("items", items);
        // Ties the reading to its PDF. The bytes given here must be the ones sent with the import,
        // or the server reports a changed PDF.
        d.set("pib_source", "COMPANION").set("pdf_sha256", sha256(pdfBytes));
        return d;
    }

    Sent import(const BankMap& doc, const QByteArray& pdfBytes)
    {
        return post("import", ZuvJsonMap().set("source", "DROP").set("document", doc).set("pdf_base64", QString::fromLatin1(pdfBytes.toBase64())));
    }

    QString m_token;
};

} // namespace

TEST_F(BankStatementEndpoints, TheDemoFirmHasStoredStatementsWithTheirPdfs)
{
    // B1 is the demo statement that is already posted, which the posted flag below confirms.
    const Sent read = post("read", ZuvJsonMap().set("id", "B1"));
    ASSERT_EQ(read.answer.status, 200) << read.raw.toStdString();
    const QJsonObject& body = read.answer.body;
    EXPECT_EQ(body.value("id").toString(), "B1");
    EXPECT_TRUE(body.value("posted").toBool());
    EXPECT_EQ(body.value("cache_file").toString(), body.value("file").toString() + ".PDF");
    // The document comes back in its own key order: its digest is the stored content digest.
    const ZuvJsonValue parsed = parseBankJson(read.raw);
    const BankStatement statement(parsed.map().find("document")->map());
    EXPECT_EQ(statement.digest(), body.value("content_sha256").toString());
    EXPECT_EQ(statement.basename(), body.value("file").toString());
    // The stored demo statement has to pass the same validation for year and tax number that the
    // shared reader code offers.
    EXPECT_NO_THROW(statement.validate("2026", kDemoPib));

    server::HttpRequest r;
    r.method = "POST";
    r.url = QUrl(s_server->url() + QStringLiteral("/bank-statements/pdf"));
    r.headers.append(qMakePair(QByteArray("Authorization"), QByteArray("Bearer ") + m_token.toUtf8()));
    r.headers.append(qMakePair(QByteArray("Content-Type"), QByteArray("application/json")));
    // This request carries no device_id, and the PDF is served all the same.
    r.body = QJsonDocument(QJsonObject{{"firm_id", ZuvServerProcess::demoFirmId()}, {"pos_god", "2026"}, {"id", "B2"}}).toJson();
    const server::HttpResponse pdfReply = server::HttpClient::perform(r);
    ASSERT_EQ(pdfReply.status, 200);
    EXPECT_TRUE(pdfReply.body.startsWith("%PDF-"));
    // The delivered bytes must hash to the digest the read call reports, so the PDF and the
    // statement's record belong together.
    EXPECT_EQ(sha256(pdfReply.body), post("read", ZuvJsonMap().set("id", "B2")).answer.body.value("pdf_sha256").toString());

    // A well-formed id without a statement is 404. An id with text after its digits is 400 and is
    // not cut down to B1.
    EXPECT_EQ(post("read", ZuvJsonMap().set("id", "B999")).answer.status, 404);
    EXPECT_EQ(post("read", ZuvJsonMap().set("id", "B1 OR 1")).answer.status, 400);
}

TEST_F(BankStatementEndpoints, AStatementIsStoredOnceAndTheSameContentAgainIsADuplicate)
{
    const QByteArray bytes = pdf("once");
    const Sent first = import(document("41", bytes), bytes);
    ASSERT_EQ(first.answer.status, 200) << first.raw.toStdString();
    EXPECT_FALSE(first.answer.body.value("duplicate").toBool());
    const QString id = first.answer.body.value("id").toString();
    EXPECT_TRUE(id.startsWith('B'));

    // Sending the same import again is not an error: it answers 200, marks the duplicate and names
    // the id of the first one.
    const Sent again = import(document("41", bytes), bytes);
    ASSERT_EQ(again.answer.status, 200) << again.raw.toStdString();
    EXPECT_TRUE(again.answer.body.value("duplicate").toBool());
    EXPECT_EQ(again.answer.body.value("id").toString(), id);

    // The same account, year and number with other content is refused, and the stored one stays.
    const QByteArray other = pdf("other");
    // With a credit of 160000 the closing balance becomes 1159900, so the statement is valid in
    // itself and only the clash with the stored one can refuse it.
    const Sent different = import(document("41", other, 160000), other);
    EXPECT_EQ(different.answer.status, 409);
    EXPECT_EQ(different.answer.detail(), "Izvod 41 računa " + kAccount + " već postoji sa drugačijim sadržajem.");
    // The PDF digest is still that of the first import, so the refused one replaced nothing.
    EXPECT_EQ(post("read", ZuvJsonMap().set("id", id)).answer.body.value("pdf_sha256").toString(), sha256(bytes));
}

TEST_F(BankStatementEndpoints, AForgedStatementIsRefusedWithItsReason)
{
    const QByteArray bytes = pdf("forged");
    struct Case
    {
        const char* name;
        // Alters a valid statement in place. What the function changes is the only difference from
        // a statement that would be accepted.
        std::function<void(BankMap&)> change;
        QString detail;
    };
    // The expected texts also fix the order of the checks. A credit total of 1 disagrees with the
    // items' 150000 and upsets the balance as well, yet the message must be the one about totals.
    // Control digits 98 in place of 97 leave 2 modulo 97.
    const std::vector<Case> cases{
        {"control digits", [](BankMap& d) { d.set("account", "160-0000000100000-98"); }, "Kontrolni broj računa izvoda nije ispravan."},
        {"totals", [](BankMap& d) { d.set("credit_minor", qint64(1)); }, "Zbir stavki nije jednak prometu izvoda."},
        {"balance", [](BankMap& d) { d.set("closing_minor", qint64(5)); }, "Početno stanje i promet nisu jednaki završnom stanju."},
        {"another firm", [](BankMap& d) { d.set("pib", "108200006"); }, "Izvod ne pripada izabranoj firmi (PIB: 108200006)."},
        {"no owner", [](BankMap& d) { d.set("pib", ""); }, "PIB vlasnika računa nije potvrđen."},
        {"another year", [](BankMap& d) { d.set("date", "2025-12-31"); }, "Izvod pripada poslovnoj godini 2025."},
        {"pdf changed", [](BankMap& d) { d.set("pdf_sha256", sha256("%PDF-1.4 else")); },
         "PDF izvoda je promenjen posle očitavanja. Ponovite uvoz."},
    };
    for (const Case& c : cases) {
        // Each case starts from a fresh statement, so the changes do not add up. All use number
        // 42, which is possible because none of them is stored.
        BankMap d = document("42", bytes);
        c.change(d);
        const Sent sent = import(d, bytes);
        EXPECT_EQ(sent.answer.status, 400) << c.name;
        EXPECT_EQ(sent.answer.detail(), c.detail) << c.name;
    }
    // The digest in this document matches the bytes sent, so the content not being a PDF is the
    // only ground for refusal.
    const Sent notPdf = import(document("42", "plain text"), "plain text");
    EXPECT_EQ(notPdf.answer.status, 400);
    EXPECT_EQ(notPdf.answer.detail(), "Izvod nema ispravan PDF.");
    // Nothing of the refused imports was stored: the number is still free.
    const Sent good = import(document("42", bytes), bytes);
    // Had a refused import left a row behind, this one would come back as a duplicate or a
    // conflict.
    EXPECT_EQ(good.answer.status, 200) << good.raw.toStdString();
    EXPECT_FALSE(good.answer.body.value("duplicate").toBool());
}

TEST_F(BankStatementEndpoints, ARefreshReplacesTheReadingOnlyForTheCallerWhoSawTheCurrentOne)
{
    const QByteArray bytes = pdf("refresh");
    const Sent imported = import(document("43", bytes), bytes);
    ASSERT_EQ(imported.answer.status, 200) << imported.raw.toStdString();
    const QString id = imported.answer.body.value("id").toString();
    const QString before = imported.answer.body.value("content_sha256").toString();

    BankMap reread = document("43", bytes);
    // An added empty list changes the digest but not the account, number, amounts or PDF, so this
    // counts as a new reading of the same statement.
    reread.set("companion_checks", BankList());
    // Sends the stored PDF's digest in the request each time, so the cases below differ only in
    // the expected content digest and the document.
    const auto refresh = [&](const QString& expected, const BankMap& doc) {
        return post("refresh", ZuvJsonMap().set("id", id).set("expected_content_sha256", expected).set("pdf_sha256", sha256(bytes)).set("document", doc));
    };
    // A digest of the right length that is not the current one stands for a caller whose view is
    // out of date.
    const Sent stale = refresh(QString(64, '0'), reread);
    EXPECT_EQ(stale.answer.status, 409);
    EXPECT_EQ(stale.answer.detail(), "Izvod 43 je u međuvremenu promenjen. Osvežite pregled i pokušajte ponovo.");

    const Sent done = refresh(before, reread);
    ASSERT_EQ(done.answer.status, 200) << done.raw.toStdString();
    EXPECT_FALSE(done.answer.body.value("unchanged").toBool());
    const QString after = done.answer.body.value("content_sha256").toString();
    // The server must arrive at the same digest as the shared class does here, or a workstation
    // could not compare its reading with the stored one.
    EXPECT_EQ(after, BankStatement(reread).digest());
    EXPECT_NE(after, before);
    // The same reading again changes nothing, whatever digest the caller last saw.
    EXPECT_TRUE(refresh(before, reread).answer.body.value("unchanged").toBool());

    // A reading of another statement or of another PDF is not taken.
    EXPECT_EQ(refresh(after, document("44", bytes)).answer.status, 400);
    // The request still names the stored PDF; only the digest inside the document points to
    // another one, and that alone must stop the refresh.
    const QByteArray otherPdf = pdf("not stored");
    EXPECT_EQ(refresh(after, document("43", otherPdf)).answer.detail(), "Novo očitavanje nije napravljeno iz sačuvanog PDF-a izvoda.");
}

TEST_F(BankStatementEndpoints, APostedStatementKeepsItsContent)
{
    const Sent read = post("read", ZuvJsonMap().set("id", "B1"));
    ASSERT_EQ(read.answer.status, 200);
    // Taken from the raw bytes to keep the key order, so the new company name is the one
    // difference from the stored document.
    BankMap doc = parseBankJson(read.raw).map().find("document")->map();
    doc.set("company_name", "Drugi naziv");
    // Both digests sent are the current ones, so the 409 can come only from the statement being
    // posted, not from a stale view.
    const Sent refused = post("refresh", ZuvJsonMap()
                                             .set("id", "B1")
                                             .set("expected_content_sha256", read.answer.body.value("content_sha256").toString())
                                             .set("pdf_sha256", read.answer.body.value("pdf_sha256").toString())
                                             .set("document", doc));
    EXPECT_EQ(refused.answer.status, 409);
    EXPECT_EQ(refused.answer.detail(), "Izvod 1 je proknjižen; njegov sadržaj se ne menja.");
}

TEST_F(BankStatementEndpoints, AnOperatorWithoutTheFinancialApplicationIsRefused)
{
    const QString goodsOnly = login(QStringLiteral("01"));
    // An empty token would make post fall back to the fixture's login, and the calls below would
    // then test the wrong operator.
    ASSERT_FALSE(goodsOnly.isEmpty());
    const Sent read = post("read", ZuvJsonMap().set("id", "B1"), goodsOnly);
    EXPECT_EQ(read.answer.status, 403);
    EXPECT_EQ(read.answer.detail(), "Nemate pravo na finansijsko knjigovodstvo.");
    const QByteArray bytes = pdf("goods");
    // The statement and its PDF are valid, so the refusal rests on the missing right and not on
    // the content.
    const Sent imported = post("import",
                               ZuvJsonMap().set("source", "DROP").set("document", document("45", bytes)).set("pdf_base64", QString::fromLatin1(bytes.toBase64())),
                               goodsOnly);
    EXPECT_EQ(imported.answer.status, 403);
}

TEST_F(BankStatementEndpoints, TwoImportsOfOneStatementAtOnceStoreIt)
{
    const QByteArray bytes = pdf("at once");
    const BankMap doc = document("46", bytes);
    // The futures are collected first and awaited later, so all four requests are under way
    // together. The post helper waits for its reply and could not do this.
    std::vector<QFuture<server::HttpResponse>> replies;
    for (int i = 0; i < 4; ++i) {
        server::HttpRequest r;
        r.method = "POST";
        r.url = QUrl(s_server->url() + QStringLiteral("/bank-statements/import"));
        r.timeoutMs = 60000;
        r.headers.append(qMakePair(QByteArray("Authorization"), QByteArray("Bearer ") + m_token.toUtf8()));
        r.headers.append(qMakePair(QByteArray("Content-Type"), QByteArray("application/json")));
        r.body = zuvCompactJson(ZuvJsonMap()
                                    .set("source", "EMAIL")
                                    .set("document", doc)
                                    .set("pdf_base64", QString::fromLatin1(bytes.toBase64()))
                                    .set("firm_id", ZuvServerProcess::demoFirmId())
                                    .set("pos_god", "2026"));
        // Does not wait for the answer; the loop goes straight on to the next request.
        replies.push_back(server::HttpClient::send(r));
    }
    int stored = 0;
    QSet<QString> ids;
    for (QFuture<server::HttpResponse>& reply : replies) {
        const server::HttpResponse response = reply.result();
        // The requests that lose the race must also get 200, as duplicates, and not a conflict or
        // a server error.
        ASSERT_EQ(response.status, 200) << response.body.toStdString();
        const QJsonObject body = QJsonDocument::fromJson(response.body).object();
        // Counts the replies that report a new statement: one of the four, with the other three
        // naming the same id.
        stored += body.value("duplicate").toBool() ? 0 : 1;
        ids.insert(body.value("id").toString());
    }
    EXPECT_EQ(stored, 1);
    EXPECT_EQ(ids.size(), 1);
}

namespace {

// QJsonObject::insert replaces a key that is already there, so source, firm and year are the same
// for every call whatever the test passes.
ServerAnswer autoPosting(const QString& url, const QString& operation, QJsonObject body, const QString& token)
{
    body.insert("source", "BANK");
    body.insert("firm_id", ZuvServerProcess::demoFirmId());
    body.insert("pos_god", "2026");
    return zuv::test::call(url, "POST", "/auto-posting/" + operation, body, token);
}

} // namespace

TEST_F(BankStatementEndpoints, BankSettingsAreSavedOverTheRevisionTheCallerRead)
{
    const ServerAnswer read = autoPosting(s_server->url(), "settings/read", {}, m_token);
    ASSERT_EQ(read.status, 200) << read.detail().toStdString();
    EXPECT_TRUE(read.body.value("can_save_user").toBool());
    EXPECT_TRUE(read.body.value("can_save_firm").toBool());
    // The counts here, 3 accounts, 2 firm rules and 1 user rule, are those of the demo settings
    // and have to follow any change to them.
    EXPECT_EQ(read.body.value("effective").toObject().value("BANK").toObject().value("accounts").toArray().size(), 3);
    const QJsonArray firmRules = read.body.value("bank_recognition").toObject().value("FIRM").toArray();
    EXPECT_EQ(firmRules.size(), 2);
    EXPECT_EQ(read.body.value("bank_recognition").toObject().value("USER").toArray().size(), 1);
    const qint64 revision = read.body.value("firm").toObject().value("revision").toInteger();

    // The new rule is added to a copy of the firm's list, because the save replaces the list: 2 +
    // 1 = 3 rules are expected afterwards.
    QJsonArray changed = firmRules;
    // A key the server does not know stays with the rule.
    changed.append(QJsonObject{{"account", "160-0000000000007-40"}, {"ledger", "2020"}, {"partner", ""}, {"extra", "ostaje"}});
    // The accounts are sent back along with the rules, since a section is stored as a whole and
    // would lose them otherwise.
    const QJsonObject values{{"accounts", read.body.value("effective").toObject().value("BANK").toObject().value("accounts")},
                             {"recognition", changed}};
    const ServerAnswer saved = autoPosting(s_server->url(), "settings/save", {{"scope", "FIRM"}, {"section", "BANK"}, {"values", values}, {"revision", revision}}, m_token);
    ASSERT_EQ(saved.status, 200) << saved.detail().toStdString();
    EXPECT_EQ(saved.body.value("document").toObject().value("revision").toInteger(), revision + 1);
    // Read anew from the server, so the check covers what was stored and not just what the save
    // reply echoed.
    const QJsonArray stored = autoPosting(s_server->url(), "settings/read", {}, m_token).body.value("bank_recognition").toObject().value("FIRM").toArray();
    ASSERT_EQ(stored.size(), 3);
    EXPECT_EQ(stored[2].toObject().value("extra").toString(), "ostaje");

    // The revision read before that write is stale now.
    const ServerAnswer stale = autoPosting(s_server->url(), "settings/save", {{"scope", "FIRM"}, {"section", "BANK"}, {"values", values}, {"revision", revision}}, m_token);
    EXPECT_EQ(stale.status, 409);
    EXPECT_EQ(stale.detail(), "Podešavanja su u međuvremenu promenjena na drugom mestu. Osvežite ih i pokušajte ponovo.");

    // The number 1 is not a rule object. The values are checked before the revision is compared,
    // so this gives 400 whatever revision the user's document has.
    const ServerAnswer notAMap =
        autoPosting(s_server->url(), "settings/save", {{"scope", "USER"}, {"section", "BANK"}, {"values", QJsonObject{{"recognition", QJsonArray{1}}}}, {"revision", 1}}, m_token);
    EXPECT_EQ(notAMap.status, 400);
}

TEST_F(BankStatementEndpoints, BankSettingsNeedTheFinancialApplication)
{
    // The operator has access to the firm but not the financial letter, so the refusal comes from
    // the settings handler's own check.
    const ServerAnswer refused = autoPosting(s_server->url(), "settings/read", {}, login(QStringLiteral("01")));
    EXPECT_EQ(refused.status, 403);
    EXPECT_EQ(refused.detail(), "Nemate pravo na finansijsko knjigovodstvo.");
}

TEST_F(BankStatementEndpoints, APreparedStatementAsksWhatTheRulesAndPartnerCardsLeaveOpen)
{
    // Without choices the answer shows what the rules and partner cards settle by themselves;
    // choices are keyed by an item's sequence number written as text.
    const auto prepare = [&](const QString& id, const QJsonObject& choices = {}, bool inspect = false) {
        return autoPosting(s_server->url(), "prepare", {{"invoice_id", id}, {"bank_choices", choices}, {"inspect_prerequisites", inspect}}, m_token);
    };
    // Statement 2: a partner known by its card, an unknown payer, and the bank's fee by a rule.
    const ServerAnswer open = prepare("B2");
    ASSERT_EQ(open.status, 200) << open.detail().toStdString();
    EXPECT_FALSE(open.body.value("can_post").toBool());
    const QJsonArray questions = open.body.value("bank_resolutions").toArray();
    ASSERT_EQ(questions.size(), 1);
    // Of the statement's items only the second is left open; the others must be settled without a
    // question.
    EXPECT_EQ(questions[0].toObject().value("sequence").toInt(), 2);
    EXPECT_EQ(questions[0].toObject().value("credit").toString(), "123.45");
    // Partner codes are padded on the left to five characters, here four spaces and a digit, and
    // the answer below has to use the same form.
    EXPECT_EQ(open.body.value("rows").toArray()[0].toObject().value("partner_code").toString(), "    3");
    EXPECT_EQ(open.body.value("vnal").toString(), "10");
    EXPECT_EQ(open.body.value("source").toString(), "BANK");

    // The user's answer closes the question; the proposal then balances and may be posted.
    const ServerAnswer answered = prepare("B2", {{"2", QJsonObject{{"partner_code", "    5"}, {"posting_document", "UPL-7"}}}});
    ASSERT_EQ(answered.status, 200);
    EXPECT_TRUE(answered.body.value("can_post").toBool());
    // The amounts are converted by BankStatement::money and added as integers, so debit and credit
    // can be compared exactly.
    qint64 debit = 0, credit = 0;
    for (const QJsonValue& row : answered.body.value("rows").toArray()) {
        debit += BankStatement::money(row.toObject().value("debit").toString());
        credit += BankStatement::money(row.toObject().value("credit").toString());
    }
    EXPECT_EQ(debit, credit);
    // The second row belongs to the answered item and must carry the document number the user
    // typed.
    EXPECT_EQ(answered.body.value("rows").toArray()[1].toObject().value("posting_document").toString(), "UPL-7");

    // A prerequisites answer is for review only: it carries nothing to post with.
    EXPECT_FALSE(prepare("B2", {}, true).body.contains("source"));
    // Statement 7: the user's rule for the supplier's account recognises it.
    EXPECT_TRUE(prepare("B3").body.value("can_post").toBool());
    EXPECT_EQ(prepare("B999").status, 404);
}
