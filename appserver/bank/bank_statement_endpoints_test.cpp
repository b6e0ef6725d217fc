// The bank statement family of zuv_server against its demo firm: the stored statements, one import
// per account, year and number, the checks made again on what a workstation sends (the server reads
// the statement PDF itself), the compare-and-swap of a refresh and the financial right. Statements
// are synthetic PDFs in a bank's layout, read as the workstation reads them.

#include "app/server/http_client.h"
#include "appserver/auto_posting/bank_source.h"
#include "appserver/goods_posting/rob_kontiranje_schema.h"
#include "bank/readers/bank_pdf_loader.h"
#include "bank/readers/bank_pdf_reader.h"
#include "bank/readers/bank_statement.h"
#include "platform/sql/sqlite_db.h"
#include "testing/bank/bank_pdf_layouts.h"
#include "testing/zuv_server_process.h"
#include "testing/zuv_server_test_call.h"

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFuture>
#include <QJsonArray>
#include <QSet>

#include <future>

using namespace zuv;
using zuv::test::ServerAnswer;
using zuv::test::ZuvServerProcess;
using zuv::appserver::DemoBankStatementFiles;
using zuv::appserver::demoBankStatementFiles;

namespace {

// The server takes a statement only when its PIB is the selected firm's, so this must be the demo
// firm's own number. The demo's statement files are also generated again from it further down, and
// their content has to match what is stored.
const QString kDemoPib = QStringLiteral("101234569");
// 18 digits that leave 1 modulo 97.
const QString kAccount = QStringLiteral("160-0000000100000-97");
// The account that the demo user's recognition rule names as a supplier's, so a payment to it
// raises no question when a statement is prepared. Its control digits hold too: 205000000550000079
// leaves 1 modulo 97.
const QString kPartner = QStringLiteral("205-0000005500000-79");

// Gives lower-case hex, 64 characters, the form in which digests are compared as text with the
// server's answers.
QString sha256(const QByteArray& bytes)
{
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

// An answer in two forms. The parsed body is handy for single fields, but QJsonObject does not
// keep the order in which keys arrived. A content digest depends on that order, so a test that
// recomputes one must parse the raw bytes with parseBankJson instead.
struct Sent
{
    ServerAnswer answer;
    QByteArray raw;
};

// The server is reached through a static member, so tests that share it also share its data.
// Within a fixture each test therefore imports statement numbers that no other test imports. A new
// test that reuses one would meet a duplicate or a conflict instead of a fresh import.
class BankStatementEndpoints : public zuv::test::ZuvServerSuite
{
protected:
    void SetUp() override { m_token = login(); }

    // Adds the firm, the year and the device to the body, then sends it as the given operator. An
    // empty token stands for the default operator of SetUp, so this helper cannot send a request
    // without a login.
    Sent post(const QString& operation, ZuvJsonMap body, const QString& token = {})
    {
        body.set("firm_id", ZuvServerProcess::demoFirmId()).set("pos_god", "2026").set("device_id", "t");
        const server::HttpResponse response = test::send(s_server->url(), "POST", QStringLiteral("/bank-statements/") + operation,
                                                         zuvCompactJson(body), token.isEmpty() ? m_token : token);
        return {test::answerOf(response), response.body};
    }

    // Amounts are in minor units: 150000 is 1500.00. Debit is money that leaves the account and
    // credit is money that comes in. The hyphens are taken out of the account, so
    // 160-0000000100000-97 becomes 160000000010000097; an empty account stays empty, as for the
    // bank's own fee.
    static test::BankSampleItem item(const QString& name, const QString& account, const QString& description, const QString& code,
                                     const QString& reference, qint64 debit, qint64 credit)
    {
        return {name, QString(account).remove(u'-'), description, code, reference, QString(), debit, credit};
    }

    // A statement of the demo firm on its date, its items valued that day.
    static test::BankSampleStatement sample(const QString& number, const QString& account, const QString& date,
                                            QList<test::BankSampleItem> items)
    {
        // Opens with 10000.00. With the two default items, 1500.00 in and 1.00 out, the closing
        // balance that satisfies the server's arithmetic is 1000000 + 150000 - 100 = 1149900.
        test::BankSampleStatement s;
        s.account = QString(account).remove(u'-');
        s.number = number;
        s.date = date;
        s.pib = kDemoPib;
        s.companyName = QStringLiteral("Demo");
        s.openingMinor = 1000000;
        // Overwrites any value date an item came with. It has to run before the list is moved into
        // the statement below.
        for (test::BankSampleItem& i : items)
            i.valueDate = date;
        s.items = std::move(items);
        return s;
    }

    // Two items that pass every check for the demo firm in 2026.
    static test::BankSampleStatement sample(const QString& number, qint64 credit = 150000)
    {
        // The credit is a parameter so that a test can make the same account, year and number with
        // other content, for example 160000 in place of 150000.
        return sample(number, kAccount, QStringLiteral("2026-04-02"),
                      {item(QStringLiteral("Agro Bačka d.o.o."), kPartner, QStringLiteral("Uplata"), QStringLiteral("189"),
                            QStringLiteral("97 12"), 0, credit),
                       item(QStringLiteral("Banka"), QString(), QStringLiteral("Provizija"), QStringLiteral("221"), QString(), 100, 0)});
    }

    // The PDF of a statement in the ProCredit information layout.
    static QByteArray pdf(const test::BankSampleStatement& s)
    {
        return test::bankSamplePdf(test::bankSampleInformation(s, test::BankInformationBank::ProCredit).pages);
    }

    // The document the workstation sends for that PDF: the reader's, with its checks of exports
    // beside the file, the PIB's source and the file's digest.
    static BankMap document(const QByteArray& pdfBytes, const BankList& checks = {})
    {
        // The document comes from the real PDF reader and is not written by hand, so it agrees
        // with what the server reads from the same bytes. The three fields set afterwards are the
        // ones the reader cannot know by itself. The digest must be that of the very bytes sent
        // along, or the import is refused.
        BankMap d = BankPdfReader::read(loadBankPdfBytes(pdfBytes, QStringLiteral("izvod.pdf"))).document();
        d.set("companion_checks", checks).set("pib_source", "PDF").set("pdf_sha256", sha256(pdfBytes));
        return d;
    }

    Sent import(const BankMap& doc, const QByteArray& pdfBytes, const QString& token = {})
    {
        // The document and the PDF are separate arguments so that a test can send a pair that does
        // not belong together. The PDF travels inside the JSON body as base64.
        return post("import", ZuvJsonMap().set("source", "DROP").set("document", doc).set("pdf_base64", QString::fromLatin1(pdfBytes.toBase64())),
                    token);
    }

    Sent import(const test::BankSampleStatement& s)
    {
        // The bytes are kept in a variable because the document and the upload must come from one
        // writing of the PDF. Two calls of pdf() may give different bytes, and then the digest in
        // the document would not match the file.
        const QByteArray bytes = pdf(s);
        return import(document(bytes), bytes);
    }

    QString m_token;
};

} // namespace

// Checks that the stored document, its digest, its name and its PDF agree with each other, by
// recomputing each from what the server returns. B1 is the demo statement that is already posted,
// which later tests rely on as well.
TEST_F(BankStatementEndpoints, TheDemoFirmHasStoredStatementsWithTheirPdfs)
{
    const Sent read = post("read", ZuvJsonMap().set("id", "B1"));
    ASSERT_EQ(read.answer.status, 200) << read.raw.toStdString();
    const QJsonObject& body = read.answer.body;
    EXPECT_EQ(body.value("id").toString(), "B1");
    EXPECT_TRUE(body.value("posted").toBool());
    EXPECT_EQ(body.value("cache_file").toString(), body.value("file").toString() + ".PDF");
    // The document comes back in its own key order: its digest is the stored content digest.
    const ZuvJsonValue parsed = parseBankJson(read.raw);
    // The value parsed above stays in a named variable because find() points into it. The
    // statement is then rebuilt with the same class the reader uses, so digest, file name and
    // validation are computed here and not taken from the answer.
    const BankStatement statement(parsed.map().find("document")->map());
    EXPECT_EQ(statement.digest(), body.value("content_sha256").toString());
    EXPECT_EQ(statement.basename(), body.value("file").toString());
    EXPECT_NO_THROW(statement.validate("2026", kDemoPib));

    // This route answers with the bytes of the PDF and not with JSON, so the call goes directly to
    // test::send and the body is examined as it came.
    const server::HttpResponse pdfReply = test::send(s_server->url(), "POST", QStringLiteral("/bank-statements/pdf"),
                                                     QJsonDocument(test::demoFirmBody({{"id", "B2"}})).toJson(), m_token);
    ASSERT_EQ(pdfReply.status, 200);
    EXPECT_TRUE(pdfReply.body.startsWith("%PDF-"));
    EXPECT_EQ(sha256(pdfReply.body), post("read", ZuvJsonMap().set("id", "B2")).answer.body.value("pdf_sha256").toString());

    // The two refusals differ: B999 has the right form but names no statement, so it is 404, while
    // an id that is not "B" and digits is malformed and gets 400.
    EXPECT_EQ(post("read", ZuvJsonMap().set("id", "B999")).answer.status, 404);
    EXPECT_EQ(post("read", ZuvJsonMap().set("id", "B1 OR 1")).answer.status, 400);
}

TEST_F(BankStatementEndpoints, AStatementIsStoredOnceAndTheSameContentAgainIsADuplicate)
{
    // One file, sent twice: a PDF written again carries the second it was written in, and on a
    // loaded machine the two writings can fall in different seconds.
    const QByteArray bytes = pdf(sample("41"));
    const Sent first = import(document(bytes), bytes);
    ASSERT_EQ(first.answer.status, 200) << first.raw.toStdString();
    EXPECT_FALSE(first.answer.body.value("duplicate").toBool());
    const QString id = first.answer.body.value("id").toString();
    EXPECT_TRUE(id.startsWith('B'));

    // Sending the same content again succeeds and names the statement stored the first time, so a
    // workstation that lost the first answer can repeat its import without storing a second copy.
    const Sent again = import(document(bytes), bytes);
    ASSERT_EQ(again.answer.status, 200) << again.raw.toStdString();
    EXPECT_TRUE(again.answer.body.value("duplicate").toBool());
    EXPECT_EQ(again.answer.body.value("id").toString(), id);

    // The same account, year and number with other content is refused, and the stored one stays.
    const Sent different = import(sample("41", 160000));
    // Here the credit is 160000 and not 150000, under the same account, year and number. That is a
    // conflict, not a duplicate, and the digest read back at the end shows that the first PDF was
    // not replaced.
    EXPECT_EQ(different.answer.status, 409);
    EXPECT_EQ(different.answer.detail(), "Izvod 41 računa " + kAccount + " već postoji sa drugačijim sadržajem.");
    EXPECT_EQ(post("read", ZuvJsonMap().set("id", id)).answer.body.value("pdf_sha256").toString(), sha256(bytes));
}

// Each case starts from a good document and changes it in one way. The status tells which stage
// refused it: 400 for a document that fails its own checks or does not belong to the PDF, 422 for
// a PDF the server finds no statement in, 409 for a document that disagrees with the server's
// reading of that PDF.
TEST_F(BankStatementEndpoints, AForgedStatementIsRefusedWithItsReason)
{
    const QByteArray bytes = pdf(sample("42"));
    // A "PDF" of thirty bytes that holds no statement, sent with a reading that hashes it.
    const QByteArray junk = "%PDF-1.4\n% nema izvoda\n%%EOF\n";
    // The change gets both the document and the file, since one case replaces the PDF itself. The
    // detail is compared as a beginning, because the 422 text goes on with a reason after the
    // colon.
    struct Case
    {
        const char* name;
        std::function<void(BankMap&, QByteArray&)> change;
        int status;
        QString detail;
    };
    // Adapts a change of the document alone to the two-argument form. The change is captured by
    // value because the returned function outlives the argument it was made from.
    const auto onDocument = [](const std::function<void(BankMap&)>& change) {
        return [change](BankMap& d, QByteArray&) { change(d); };
    };
    // Lists and maps are copied out when read, so the changed item has to be put back into the
    // list and the list back into the document. Without the last two steps the document would stay
    // as it was.
    const auto firstItem = [](BankMap& d, const char* key, const BankValue& value) {
        BankList items = d.find("items")->list();
        BankMap first = items[0].map();
        first.set(key, value);
        items[0] = first;
        d.set("items", items);
    };
    // The expected texts also fix the order of the checks. The account ending in 98 leaves 2
    // modulo 97 where 1 is required. A credit total of 1 spoils the closing balance as well, yet
    // the answer speaks of the totals, so these are checked before the balance.
    const std::vector<Case> cases{
        {"control digits", onDocument([](BankMap& d) { d.set("account", "160-0000000100000-98"); }), 400, "Kontrolni broj računa izvoda nije ispravan."},
        {"totals", onDocument([](BankMap& d) { d.set("credit_minor", qint64(1)); }), 400, "Zbir stavki nije jednak prometu izvoda."},
        {"balance", onDocument([](BankMap& d) { d.set("closing_minor", qint64(5)); }), 400, "Početno stanje i promet nisu jednaki završnom stanju."},
        {"another firm", onDocument([](BankMap& d) { d.set("pib", "108200006"); }), 400, "Izvod ne pripada izabranoj firmi (PIB: 108200006)."},
        {"no owner", onDocument([](BankMap& d) { d.set("pib", ""); }), 400, "PIB vlasnika računa nije potvrđen."},
        {"another year", onDocument([](BankMap& d) { d.set("date", "2025-12-31"); }), 400, "Izvod pripada poslovnoj godini 2025."},
        {"pdf changed", onDocument([](BankMap& d) { d.set("pdf_sha256", sha256("%PDF-1.4 else")); }), 400,
         "PDF izvoda je promenjen posle očitavanja. Ponovite uvoz."},
        {"a file without a statement",
         [&](BankMap& d, QByteArray& file) {
             // The digest is replaced together with the file. Otherwise the answer would be the
             // 400 for a changed PDF, and the attempt to read a statement from it would never be
             // reached.
             file = junk;
             d.set("pdf_sha256", sha256(junk));
         },
         422, "U PDF-u izvoda nema izvoda koji server može da pročita: "},
        {"an item's text the file does not say", onDocument([&](BankMap& d) { firstItem(d, "description", "Povraćaj"); }), 409,
         "Poslati izvod se ne slaže sa svojim PDF-om (stavka 1, polje description). Ponovite očitavanje i uvoz."},
        {"amounts moved together, as the arithmetic holds",
         onDocument([&](BankMap& d) {
             // The item, the total and the closing balance move together: 1000000 + 1650000 - 100
             // = 2649900, so the sums hold and only the comparison with the PDF can find the
             // change. The answer names the statement's credit_minor and no item, which shows that
             // the statement's own fields are compared before its items.
             firstItem(d, "credit_minor", qint64(1650000));
             d.set("credit_minor", qint64(1650000)).set("closing_minor", qint64(1000000 + 1650000 - 100));
         }),
         409, "Poslati izvod se ne slaže sa svojim PDF-om (polje credit_minor). Ponovite očitavanje i uvoz."},
        {"a reading from an export although the PDF is read",
         onDocument([](BankMap& d) { d.set("parser_id", "paired-xml-generic-1").set("source_companion", "XML"); }), 409,
         "Poslati izvod se ne slaže sa svojim PDF-om (polje parser_id). Ponovite očitavanje i uvoz."},
        {"a PIB the file names, said to come from the register", onDocument([](BankMap& d) { d.set("pib_source", "NBS"); }), 409,
         "Poslati izvod se ne slaže sa svojim PDF-om (polje pib_source). Ponovite očitavanje i uvoz."},
    };
    for (const Case& c : cases) {
        // Each case gets a fresh document and a fresh copy of the file, so that no change carries
        // over into the next one. The checks in the loop are EXPECT, which lets the remaining
        // cases run after one fails.
        BankMap d = document(bytes);
        QByteArray file = bytes;
        c.change(d, file);
        const Sent sent = import(d, file);
        EXPECT_EQ(sent.answer.status, c.status) << c.name << ' ' << sent.raw.toStdString();
        EXPECT_TRUE(sent.answer.detail().startsWith(c.detail)) << c.name << ' ' << sent.answer.detail().toStdString();
    }
    // The digest does not match these bytes either, but the answer is about the format, so the
    // check that the upload is a PDF comes before the comparison of digests.
    const Sent notPdf = import(document(bytes), "plain text");
    EXPECT_EQ(notPdf.answer.status, 400);
    EXPECT_EQ(notPdf.answer.detail(), "Izvod nema ispravan PDF.");
    // Nothing of the refused imports was stored: the number is still free.
    const Sent good = import(document(bytes), bytes);
    EXPECT_EQ(good.answer.status, 200) << good.raw.toStdString();
    EXPECT_FALSE(good.answer.body.value("duplicate").toBool());
}

// Follows one statement through refused and accepted refreshes. The caller sends the digest of the
// content it last saw, and the server replaces the reading only if that is still the stored
// content; the new reading must also agree with the stored PDF.
TEST_F(BankStatementEndpoints, ARefreshReplacesTheReadingOnlyForTheCallerWhoSawTheCurrentOne)
{
    const QByteArray bytes = pdf(sample("43"));
    // Imported with the export that lay beside the PDF; read again from the stored PDF alone.
    BankMap match;
    // This check entry is what the imported document has and the later reading lacks. It is part
    // of the content digest, so the two digests differ although both documents come from the same
    // PDF.
    match.set("file", "izvod.xml").set("status", "MATCH").set("differences", BankList());
    const Sent imported = import(document(bytes, {match}), bytes);
    ASSERT_EQ(imported.answer.status, 200) << imported.raw.toStdString();
    const QString id = imported.answer.body.value("id").toString();
    const QString before = imported.answer.body.value("content_sha256").toString();

    const BankMap reread = document(bytes);
    // A refresh sends no PDF, just the digest of the one the reading was made from. The server
    // compares the reading with the PDF it has stored.
    const auto refresh = [&](const QString& expected, const BankMap& doc) {
        return post("refresh", ZuvJsonMap().set("id", id).set("expected_content_sha256", expected).set("pdf_sha256", sha256(bytes)).set("document", doc));
    };
    // Sixty-four zeros have the form of a SHA-256 digest but are not the stored one, so this
    // request stands for a caller whose view is out of date.
    const Sent stale = refresh(QString(64, '0'), reread);
    EXPECT_EQ(stale.answer.status, 409);
    EXPECT_EQ(stale.answer.detail(), "Izvod 43 je u međuvremenu promenjen. Osvežite pregled i pokušajte ponovo.");

    // A reading the stored PDF does not say is not taken, whoever saw what.
    BankMap forged = reread;
    // The expected digest is the current one here, which leaves the changed company name as the
    // reason for the refusal.
    forged.set("company_name", "Drugi naziv");
    const Sent notTheFile = refresh(before, forged);
    EXPECT_EQ(notTheFile.answer.status, 409);
    EXPECT_EQ(notTheFile.answer.detail(), "Poslati izvod se ne slaže sa svojim PDF-om (polje company_name). Ponovite očitavanje i uvoz.");

    const Sent done = refresh(before, reread);
    ASSERT_EQ(done.answer.status, 200) << done.raw.toStdString();
    // The first accepted refresh reports a change. The repeated call further down reports none
    // although it still passes the old digest, so a reading equal to the stored one is recognised
    // before the caller's digest is judged.
    EXPECT_FALSE(done.answer.body.value("unchanged").toBool());
    const QString after = done.answer.body.value("content_sha256").toString();
    EXPECT_EQ(after, BankStatement(reread).digest());
    EXPECT_NE(after, before);
    // The same reading again changes nothing, whatever digest the caller last saw.
    EXPECT_TRUE(refresh(before, reread).answer.body.value("unchanged").toBool());

    // A reading of another statement or of another PDF is not taken.
    EXPECT_EQ(refresh(after, document(pdf(sample("44")))).answer.status, 400);
    // The number is 43 again but the credit differs, so this reading was made from another PDF.
    // The request's own pdf_sha256 is still that of the stored file; the digest inside the
    // document is what gives it away.
    EXPECT_EQ(refresh(after, document(pdf(sample("43", 160000)))).answer.detail(), "Novo očitavanje nije napravljeno iz sačuvanog PDF-a izvoda.");
}

// Both digests in the request are the current ones, so the refusal is not about a stale view. The
// changed name would not agree with the PDF either, yet the answer says that the statement is
// posted, so that check comes first.
TEST_F(BankStatementEndpoints, APostedStatementKeepsItsContent)
{
    const Sent read = post("read", ZuvJsonMap().set("id", "B1"));
    ASSERT_EQ(read.answer.status, 200);
    const BankMap reply = parseBankJson(read.raw).map();
    BankMap doc = reply.find("document")->map();
    doc.set("company_name", "Drugi naziv");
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
    // An empty token would make post() fall back to the default operator, who has the financial
    // right, and the refusals below would then be tested with the wrong login.
    ASSERT_FALSE(goodsOnly.isEmpty());
    const Sent read = post("read", ZuvJsonMap().set("id", "B1"), goodsOnly);
    EXPECT_EQ(read.answer.status, 403);
    EXPECT_EQ(read.answer.detail(), "Nemate pravo na finansijsko knjigovodstvo.");
    const QByteArray bytes = pdf(sample("45"));
    // The document and its PDF are good, so the right of the operator is the reason for the
    // refusal. An import needs it just as a read does.
    const Sent imported = import(document(bytes), bytes, goodsOnly);
    EXPECT_EQ(imported.answer.status, 403);
}

// Four equal imports run at the same time. Whichever of them is stored first, the other three must
// be answered as duplicates with the same id, and none may fail with a conflict or a server error.
TEST_F(BankStatementEndpoints, TwoImportsOfOneStatementAtOnceStoreIt)
{
    const QByteArray bytes = pdf(sample("46"));
    const BankMap doc = document(bytes);
    std::vector<QFuture<server::HttpResponse>> replies;
    // The requests are built by hand and handed to HttpClient::send, which returns a future. All
    // four are under way before the first result is waited for; a helper that waits for its answer
    // would send them one after another.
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
        replies.push_back(server::HttpClient::send(r));
    }
    int stored = 0;
    QSet<QString> ids;
    for (QFuture<server::HttpResponse>& reply : replies) {
        const server::HttpResponse response = reply.result();
        ASSERT_EQ(response.status, 200) << response.body.toStdString();
        const QJsonObject body = QJsonDocument::fromJson(response.body).object();
        // Counts the replies that are not duplicates. Four replies must give one stored statement,
        // three duplicates and a single id.
        stored += body.value("duplicate").toBool() ? 0 : 1;
        ids.insert(body.value("id").toString());
    }
    EXPECT_EQ(stored, 1);
    EXPECT_EQ(ids.size(), 1);
}

// A statement route takes what a statement with its PDF needs: a larger body is refused from its
// length, unread, and a body of many small objects before anything parses it; both with 413 and
// a text the workstation shows.
TEST_F(BankStatementEndpoints, ABodyBeyondWhatAStatementNeedsIsRefusedBeforeItIsParsed)
{
    // The bodies are put together as text because one is far over the allowed length and the other
    // must be small in bytes but rich in elements. This piece is the firm and the year without the
    // outer braces.
    const QByteArray firm = R"("firm_id":")" + ZuvServerProcess::demoFirmId().toUtf8() + R"(","pos_god":"2026")";
    // Builds an items list of count tiny objects. Each takes at most 10 bytes with its comma, so
    // 60000 of them come to about 600 kB, far below the length limit, and only the limit on the
    // number of elements can refuse the body.
    const auto objects = [&](int count) {
        QByteArray body = "{" + firm + R"(,"source":"DROP","document":{"items":[)";
        body.reserve(count * 12 + 200);
        for (int i = 0; i < count; ++i)
            body += i ? R"(,{"a":"1"})" : R"({"a":"1"})";
        return body + "]}}";
    };
    struct Case
    {
        const char* name;
        QByteArray body;
        QString detail;
    };
    // Each body is over just one limit: 43 MiB of base64 against 42 MiB, and 60000 objects against
    // 50000. The texts differ, so the test can tell which limit answered.
    const std::vector<Case> cases{
        {"longer than a statement with its PDF", "{" + firm + R"(,"pdf_base64":")" + QByteArray(43 * 1024 * 1024, 'A') + R"("})",
         QStringLiteral("Zahtev je prevelik (najviše 42 MiB).")},
        {"many small objects", objects(60'000), QStringLiteral("Zahtev ima previše elemenata (najviše 50000).")},
    };
    for (const Case& c : cases) {
        const ServerAnswer refused = test::answerOf(test::send(s_server->url(), "POST", QStringLiteral("/bank-statements/import"), c.body, m_token));
        EXPECT_EQ(refused.status, 413) << c.name;
        EXPECT_EQ(refused.detail(), c.detail) << c.name;
    }
    // The route still takes a statement that fits.
    EXPECT_EQ(import(sample("47")).answer.status, 200);
}

namespace {

// Sets the source to BANK and would overwrite another one given in the body. A test that needs a
// different source has to call firmPost itself, as the undo test does.
ServerAnswer autoPosting(const QString& url, const QString& operation, QJsonObject body, const QString& token)
{
    body.insert("source", "BANK");
    return zuv::test::firmPost(url, "/auto-posting/" + operation, body, token);
}

} // namespace

// Settings carry a revision that a save must repeat. The save succeeds if nobody has written since
// and raises the revision by one; otherwise it is refused with 409. The counts expected first,
// three accounts, two firm rules and one user rule, are what the demo firm starts with.
TEST_F(BankStatementEndpoints, BankSettingsAreSavedOverTheRevisionTheCallerRead)
{
    const ServerAnswer read = autoPosting(s_server->url(), "settings/read", {}, m_token);
    ASSERT_EQ(read.status, 200) << read.detail().toStdString();
    EXPECT_TRUE(read.body.value("can_save_user").toBool());
    EXPECT_TRUE(read.body.value("can_save_firm").toBool());
    EXPECT_EQ(read.body.value("effective").toObject().value("BANK").toObject().value("accounts").toArray().size(), 3);
    const QJsonArray firmRules = read.body.value("bank_recognition").toObject().value("FIRM").toArray();
    EXPECT_EQ(firmRules.size(), 2);
    EXPECT_EQ(read.body.value("bank_recognition").toObject().value("USER").toArray().size(), 1);
    const qint64 revision = read.body.value("firm").toObject().value("revision").toInteger();

    // A save replaces the whole list of rules, so the new rule is added to those just read. The
    // list then holds 3 rules; had the save added to the stored list, it would hold 5.
    QJsonArray changed = firmRules;
    // A key the server does not know stays with the rule.
    changed.append(QJsonObject{{"account", "160-0000000000007-40"}, {"ledger", "2020"}, {"partner", ""}, {"extra", "ostaje"}});
    const QJsonObject values{{"accounts", read.body.value("effective").toObject().value("BANK").toObject().value("accounts")},
                             {"recognition", changed}};
    const ServerAnswer saved = autoPosting(s_server->url(), "settings/save", {{"scope", "FIRM"}, {"section", "BANK"}, {"values", values}, {"revision", revision}}, m_token);
    ASSERT_EQ(saved.status, 200) << saved.detail().toStdString();
    EXPECT_EQ(saved.body.value("document").toObject().value("revision").toInteger(), revision + 1);
    const QJsonArray stored = autoPosting(s_server->url(), "settings/read", {}, m_token).body.value("bank_recognition").toObject().value("FIRM").toArray();
    ASSERT_EQ(stored.size(), 3);
    EXPECT_EQ(stored[2].toObject().value("extra").toString(), "ostaje");

    // The revision read before that write is stale now.
    const ServerAnswer stale = autoPosting(s_server->url(), "settings/save", {{"scope", "FIRM"}, {"section", "BANK"}, {"values", values}, {"revision", revision}}, m_token);
    // The values are the same as in the save that succeeded, so the old revision is the only cause
    // of this refusal.
    EXPECT_EQ(stale.status, 409);
    EXPECT_EQ(stale.detail(), "Podešavanja su u međuvremenu promenjena na drugom mestu. Osvežite ih i pokušajte ponovo.");

    // A write of the rules alone keeps the firm's bank accounts.
    const qint64 current = autoPosting(s_server->url(), "settings/read", {}, m_token).body.value("firm").toObject().value("revision").toInteger();
    // Sends the recognition key without accounts. A key that is absent from the values leaves the
    // stored setting alone, which is why the three accounts are still there afterwards.
    const ServerAnswer rulesOnly = autoPosting(s_server->url(), "settings/save",
                                               {{"scope", "FIRM"}, {"section", "BANK"}, {"values", QJsonObject{{"recognition", changed}}}, {"revision", current}}, m_token);
    ASSERT_EQ(rulesOnly.status, 200) << rulesOnly.detail().toStdString();
    EXPECT_EQ(autoPosting(s_server->url(), "settings/read", {}, m_token).body.value("effective").toObject().value("BANK").toObject().value("accounts").toArray().size(), 3);

    const ServerAnswer notAMap =
        autoPosting(s_server->url(), "settings/save", {{"scope", "USER"}, {"section", "BANK"}, {"values", QJsonObject{{"recognition", QJsonArray{1}}}}, {"revision", 1}}, m_token);
    // The list of rules holds the number 1 where a rule has to be an object. That is a malformed
    // request, answered with 400 and not with the conflict of a stale revision.
    EXPECT_EQ(notAMap.status, 400);
}

TEST_F(BankStatementEndpoints, BankSettingsNeedTheFinancialApplication)
{
    const ServerAnswer refused = autoPosting(s_server->url(), "settings/read", {}, login(QStringLiteral("01")));
    EXPECT_EQ(refused.status, 403);
    EXPECT_EQ(refused.detail(), "Nemate pravo na finansijsko knjigovodstvo.");
}

TEST_F(BankStatementEndpoints, APreparedStatementAsksWhatTheRulesAndPartnerCardsLeaveOpen)
{
    // The choices are keyed by the number of the item, counted from 1 and written as text. The
    // last flag asks for a review of what is still needed and not for a proposal to post.
    const auto prepare = [&](const QString& id, const QJsonObject& choices = {}, bool inspect = false) {
        return autoPosting(s_server->url(), "prepare", {{"invoice_id", id}, {"bank_choices", choices}, {"inspect_prerequisites", inspect}}, m_token);
    };
    // Statement 2: a partner known by its card, an unknown payer, and the bank's fee by a rule.
    const ServerAnswer open = prepare("B2");
    ASSERT_EQ(open.status, 200) << open.detail().toStdString();
    EXPECT_FALSE(open.body.value("can_post").toBool());
    const QJsonArray questions = open.body.value("bank_resolutions").toArray();
    // Of the statement's three items only the second, 123.45 in from an unknown payer, needs an
    // answer. The other two are settled by the partner's card and by a rule, so they raise no
    // question.
    ASSERT_EQ(questions.size(), 1);
    EXPECT_EQ(questions[0].toObject().value("sequence").toInt(), 2);
    EXPECT_EQ(questions[0].toObject().value("credit").toString(), "123.45");
    // Partner codes are right-aligned in five characters, so partner 3 is four spaces and the
    // digit. A comparison without the spaces would fail.
    EXPECT_EQ(open.body.value("rows").toArray()[0].toObject().value("partner_code").toString(), "    3");
    EXPECT_EQ(open.body.value("vnal").toString(), "10");
    EXPECT_EQ(open.body.value("source").toString(), "BANK");

    // The user's answer closes the question; the proposal then balances and may be posted.
    const ServerAnswer answered = prepare("B2", {{"2", QJsonObject{{"partner_code", "    5"}, {"posting_document", "UPL-7"}}}});
    ASSERT_EQ(answered.status, 200);
    EXPECT_TRUE(answered.body.value("can_post").toBool());
    // The amounts are summed as whole minor units and not as floating-point numbers, so the two
    // sides can be compared for exact equality.
    qint64 debit = 0, credit = 0;
    for (const QJsonValue& row : answered.body.value("rows").toArray()) {
        debit += BankStatement::money(row.toObject().value("debit").toString());
        credit += BankStatement::money(row.toObject().value("credit").toString());
    }
    EXPECT_EQ(debit, credit);
    EXPECT_EQ(answered.body.value("rows").toArray()[1].toObject().value("posting_document").toString(), "UPL-7");

    // A prerequisites answer is for review only: it carries nothing to post with.
    EXPECT_FALSE(prepare("B2", {}, true).body.contains("source"));
    // Statement 7: the user's rule for the supplier's account recognises it.
    EXPECT_TRUE(prepare("B3").body.value("can_post").toBool());
    EXPECT_EQ(prepare("B999").status, 404);
}

namespace {

// Posting a statement of the demo firm's first bank: money in from the customer of the firm's
// rule, and a payment to the supplier of the user's rule.
class BankStatementPosting : public BankStatementEndpoints
{
protected:
    // The customer's account as the demo firm's rule names it.
    static constexpr const char* kDemoCustomer = "160-0000000100000-00";

    // The account is read from the firm's settings because posting depends on how the bank account
    // is set up there. The order kind 10 and the ledger account 2410 that the posting tests expect
    // belong to this first account.
    QString bankAccount()
    {
        const ServerAnswer read = autoPosting(s_server->url(), "settings/read", {}, m_token);
        return read.body.value("effective").toObject().value("BANK").toObject().value("accounts").toArray()[0].toObject().value("account").toString();
    }

    // The stored statement's id ("B" and digits) of a new statement of that number.
    QString importStatement(const QString& number, const QString& date = QStringLiteral("2026-05-06"))
    {
        // The firm's rule settles the first item and the user's rule the second, so the proposal
        // has no open question and can be posted without choices. The customer's account ends in
        // 00 where kAccount ends in 97; the two numbers differ by 97, so both leave 1 modulo 97
        // and pass the control check.
        const Sent imported = import(sample(number, bankAccount(), date,
                                            {item(QStringLiteral("Agro Bačka d.o.o."), QString::fromLatin1(kDemoCustomer), QStringLiteral("Uplata po računu"),
                                                  QStringLiteral("189"), QStringLiteral("97 12-2026"), 0, 150000),
                                             item(QStringLiteral("Mlekara Zlatibor d.o.o."), kPartner, QStringLiteral("Plaćanje fakture"),
                                                  QStringLiteral("221"), QStringLiteral("3/2026"), 100, 0)}));
        // EXPECT and not ASSERT: an ASSERT returns from the function without a value, which does
        // not compile in one that returns a string.
        EXPECT_EQ(imported.answer.status, 200) << imported.raw.toStdString();
        return imported.answer.body.value("id").toString();
    }

    ServerAnswer prepare(const QString& id, const QJsonObject& choices = {})
    {
        return autoPosting(s_server->url(), "prepare", {{"invoice_id", id}, {"bank_choices", choices}}, m_token);
    }

    // The write request of one reviewed statement, as the window sends it.
    static QJsonObject writeItem(const QJsonObject& proposal)
    {
        // The date, the number, the choices and the revision are all taken from the proposal
        // itself. The server refuses a request in which these no longer belong together, so a test
        // that wants a mismatch changes one of them after this call.
        const QJsonObject document = proposal.value("document").toObject();
        return {{"source", "BANK"},
                {"invoice_id", proposal.value("invoice_id")},
                {"eserv", ""},
                {"bank_choices", proposal.value("bank_choices")},
                {"proposal_revision", proposal.value("proposal_revision")},
                {"local_proposal", proposal},
                {"mode", "auto"},
                {"datum", document.value("date")},
                {"statement_number", document.value("number")}};
    }

    // Answers with status 200 even when a single document was refused; the reason is then in that
    // document's entry of the results. A test must therefore look at "ok" there and not at the
    // status alone.
    ServerAnswer postBatch(const QJsonArray& documents, const QString& token = {})
    {
        return autoPosting(s_server->url(), "post/batch", {{"settings_revision", QJsonObject{}}, {"documents", documents}},
                           token.isEmpty() ? m_token : token);
    }

    // The ledger lines of one financial order: account, partner, debit and credit.
    static QList<QStringList> ledgerLines(const QString& vnal, const QString& nalog)
    {
        // Opens the firm's database for the year directly, next to the running server. The tests
        // thereby check what was written and not what the answer claims. The rows are ordered by
        // their number in the order, so a line can be addressed by its index.
        sql::Database year(QDir(s_server->dataDir()).filePath(QStringLiteral("firms/%1/2026.db").arg(ZuvServerProcess::demoFirmId())));
        return year.query(QStringLiteral("SELECT konto, subanal, dug, pot FROM fin_glk WHERE vnal = ? AND nalog = ? ORDER BY rbr"),
                          {vnal, nalog});
    }

    static QList<QStringList> orderHeaders(const QString& vnal, const QString& nalog)
    {
        sql::Database year(QDir(s_server->dataDir()).filePath(QStringLiteral("firms/%1/2026.db").arg(ZuvServerProcess::demoFirmId())));
        // TRIM lets "41" match a number stored with leading spaces, like the "   41" that the
        // posting preview names as its target.
        return year.query(QStringLiteral("SELECT nalog, datum, opis FROM f_nalog WHERE vnal = ? AND TRIM(nalog) = ?"), {vnal, nalog});
    }
};

} // namespace

// Takes one statement through import, proposal, preview and posting, then reads the ledger. The
// number and the date of the order are those of the statement.
TEST_F(BankStatementPosting, AStatementIsPostedAsOneBalancedOrderOfItsNumberOnItsDate)
{
    const QString id = importStatement(QStringLiteral("41"));
    const ServerAnswer proposal = prepare(id);
    ASSERT_EQ(proposal.status, 200) << proposal.detail().toStdString();
    ASSERT_TRUE(proposal.body.value("can_post").toBool());

    // The server's check of the target: a new order numbered as the statement, on its date.
    const ServerAnswer preview = autoPosting(
        s_server->url(), "post/preview",
        {{"documents", QJsonArray{QJsonObject{{"destination", "F"}, {"vnal", "10"}, {"document_date", "2026-05-06"},
                                              {"source", "BANK"}, {"statement_number", "41"}}}}},
        m_token);
    ASSERT_EQ(preview.status, 200) << preview.detail().toStdString();
    const QJsonObject target = preview.body.value("results").toArray()[0].toObject().value("target").toObject();
    EXPECT_EQ(target.value("nalog").toString(), "   41");
    EXPECT_EQ(target.value("operation").toString(), "new");
    EXPECT_EQ(target.value("datum").toString(), "2026-05-06");

    const ServerAnswer posted = postBatch({writeItem(proposal.body)});
    ASSERT_EQ(posted.status, 200) << posted.detail().toStdString();
    const QJsonObject result = posted.body.value("results").toArray()[0].toObject();
    // The status of the batch says nothing about a single document, so the test stops here, with
    // the server's reason, if this one was not written.
    ASSERT_TRUE(result.value("ok").toBool()) << result.value("error").toString().toStdString();
    EXPECT_EQ(result.value("vnal").toString(), "10");
    EXPECT_EQ(result.value("nalog").toString(), "41");
    EXPECT_EQ(result.value("destination").toString(), "F");

    const QList<QStringList> headers = orderHeaders("10", "41");
    ASSERT_EQ(headers.size(), 1);
    EXPECT_EQ(headers[0][1], "2026-05-06");
    EXPECT_EQ(headers[0][2], "Izvod 41");
    // The customer's payment on its account by the firm's rule, the supplier's by the user's, and
    // the bank's account on the other side of both: debit and credit equal to the para.
    const QList<QStringList> lines = ledgerLines("10", "41");
    // One line for each of the two items and one for the bank. The 1500.00 received is a credit of
    // the customer and a debit of the bank, the 1.00 paid is a debit of the supplier and a credit
    // of the bank, so both sides come to 1501.00.
    ASSERT_EQ(lines.size(), 3);
    EXPECT_EQ(lines[0], (QStringList{"2020", "    1", "0.00", "1500.00"}));
    EXPECT_EQ(lines[1], (QStringList{"4350", "    2", "1.00", "0.00"}));
    EXPECT_EQ(lines[2], (QStringList{"2410", "", "1500.00", "1.00"}));
    qint64 debit = 0, credit = 0;
    for (const QStringList& line : lines) {
        debit += BankStatement::money(line[2]);
        credit += BankStatement::money(line[3]);
    }
    EXPECT_EQ(debit, credit);

    // Posted statements leave the list of documents to post.
    const ServerAnswer listed = autoPosting(s_server->url(), "documents", {{"offset", 0}, {"limit", 500}}, m_token);
    ASSERT_EQ(listed.status, 200);
    for (const QJsonValue& item : listed.body.value("items").toArray())
        EXPECT_NE(item.toObject().value("id").toString(), id);
}

TEST_F(BankStatementPosting, ARepeatedPostAnswersTheFirstResultAndWritesNothing)
{
    const QString id = importStatement(QStringLiteral("42"));
    const ServerAnswer proposal = prepare(id);
    ASSERT_TRUE(proposal.body.value("can_post").toBool());
    // The request is kept and sent again unchanged, with the revision of the same proposal. A new
    // proposal would test something else.
    const QJsonObject item = writeItem(proposal.body);
    const ServerAnswer first = postBatch({item});
    ASSERT_EQ(first.status, 200) << first.detail().toStdString();
    ASSERT_TRUE(first.body.value("results").toArray()[0].toObject().value("ok").toBool());

    // A double click, a retry and another workstation's post of the same statement.
    std::vector<std::future<ServerAnswer>> again;
    // The three posts run on their own threads and may reach the server together. The threads
    // refer to the request by reference, which holds because their futures are finished before it
    // goes out of scope.
    for (int i = 0; i < 3; ++i)
        again.push_back(std::async(std::launch::async, [&] { return postBatch({item}); }));
    for (std::future<ServerAnswer>& reply : again) {
        const ServerAnswer answer = reply.get();
        ASSERT_EQ(answer.status, 200) << answer.detail().toStdString();
        const QJsonObject result = answer.body.value("results").toArray()[0].toObject();
        EXPECT_TRUE(result.value("ok").toBool());
        // A repeated post is a success marked as repeated and names the order of the first one.
        // The counts after the loop show that four posts left one order with three lines.
        EXPECT_TRUE(result.value("repeated").toBool());
        EXPECT_EQ(result.value("nalog").toString(), "42");
    }
    EXPECT_EQ(orderHeaders("10", "42").size(), 1);
    EXPECT_EQ(ledgerLines("10", "42").size(), 3);
}

// The request carries a proposal and the choices it was made with. When the choices are changed
// and the proposal's revision is not, the whole request is refused with 409, and neither an order
// nor a line is written.
TEST_F(BankStatementPosting, AProposalMadeWithOtherAnswersIsStaleAndNothingIsWritten)
{
    const QString id = importStatement(QStringLiteral("43"));
    const ServerAnswer proposal = prepare(id);
    ASSERT_TRUE(proposal.body.value("can_post").toBool());
    QJsonObject item = writeItem(proposal.body);
    // The user answered item 1 otherwise since this proposal was made.
    item.insert("bank_choices", QJsonObject{{"1", QJsonObject{{"partner_code", "    4"}}}});
    const ServerAnswer stale = postBatch({item});
    EXPECT_EQ(stale.status, 409);
    EXPECT_EQ(stale.detail(), "Predlog knjiženja izvoda 43 je zastareo. Ponovite predlog knjiženja.");
    EXPECT_TRUE(orderHeaders("10", "43").isEmpty());
    EXPECT_TRUE(ledgerLines("10", "43").isEmpty());
}

TEST_F(BankStatementPosting, RowsThatAreNotTheStatementsOwnAreRefused)
{
    const QString id = importStatement(QStringLiteral("44"));
    const ServerAnswer proposal = prepare(id);
    ASSERT_TRUE(proposal.body.value("can_post").toBool());
    // A proposal whose bank row no longer balances the items, sent under the right revision.
    QJsonObject forged = proposal.body;
    QJsonArray rows = forged.value("rows").toArray();
    QJsonObject bankRow = rows.last().toObject();
    // The bank's debit was 1500.00. With 1600.00 the debits come to 1601.00 against credits of
    // 1501.00, while the revision still fits, so only a comparison with the statement's own rows
    // can refuse it.
    bankRow.insert("debit", "1600.00");
    rows.replace(rows.size() - 1, bankRow);
    forged.insert("rows", rows);
    const ServerAnswer posted = postBatch({writeItem(forged)});
    // The batch as a whole is accepted and the refusal stands in the document's result, unlike a
    // stale proposal, which refuses the request with 409.
    ASSERT_EQ(posted.status, 200) << posted.detail().toStdString();
    const QJsonObject result = posted.body.value("results").toArray()[0].toObject();
    EXPECT_FALSE(result.value("ok").toBool());
    EXPECT_EQ(result.value("error").toString(), "Predlog knjiženja ne odgovara izvodu. Ponovite predlog knjiženja.");
    EXPECT_TRUE(ledgerLines("10", "44").isEmpty());

    // A statement with an open question cannot be posted, whatever the request says.
    const ServerAnswer open = prepare("B2");
    ASSERT_FALSE(open.body.value("can_post").toBool());
    const QJsonObject refused = postBatch({writeItem(open.body)}).body.value("results").toArray()[0].toObject();
    EXPECT_FALSE(refused.value("ok").toBool());
    EXPECT_TRUE(refused.value("error").toString().startsWith("Kontrola: Izvod ima otvorena pitanja."))
        << refused.value("error").toString().toStdString();
}

TEST_F(BankStatementPosting, PostingNeedsAWritableFirmWithTheFinancialApplication)
{
    const QString id = importStatement(QStringLiteral("45"));
    const ServerAnswer proposal = prepare(id);
    // Operator 01 has no financial application.
    const ServerAnswer refused = postBatch({writeItem(proposal.body)}, login(QStringLiteral("01")));
    // The proposal was made by an operator who has the right, so holding a good proposal is not
    // enough: the right of the one who posts is checked.
    EXPECT_EQ(refused.status, 403);
    EXPECT_TRUE(ledgerLines("10", "45").isEmpty());
}

// Two statements posted in one request form one undo group. The test undoes them together, checks
// that the ledger, the orders and the list of documents are as before, and then posts one of them
// again.
TEST_F(BankStatementPosting, APostedBatchOfStatementsIsUndoneAsOneGroupByAnOperatorWithTheFinancialApplication)
{
    const QString first = importStatement(QStringLiteral("51"));
    const QString second = importStatement(QStringLiteral("52"));
    // The items of a braced list are evaluated from left to right, so the results come back with
    // statement 51 first and 52 second, as the indexes below assume.
    const ServerAnswer posted = postBatch({writeItem(prepare(first).body), writeItem(prepare(second).body)});
    ASSERT_EQ(posted.status, 200) << posted.detail().toStdString();
    const QJsonValue batch = posted.body.value("batch_id");
    // The group's id has to be a JSON number. It is kept as the value it came as, to be sent back
    // unchanged when the undo is applied.
    ASSERT_TRUE(batch.isDouble()) << "the write names its undo group";
    EXPECT_EQ(posted.body.value("results").toArray()[1].toObject().value("batch_id"), batch);
    ASSERT_EQ(ledgerLines("10", "51").size(), 3);
    ASSERT_EQ(ledgerLines("10", "52").size(), 3);

    // The request names no group; the answer is the group just posted. Its revision must be sent
    // with the undo, which ties the undo to what was shown.
    const ServerAnswer preview = autoPosting(s_server->url(), "undo/preview", {}, m_token);
    ASSERT_EQ(preview.status, 200) << preview.detail().toStdString();
    EXPECT_TRUE(preview.body.value("available").toBool());
    EXPECT_EQ(preview.body.value("action").toString(), "post");
    EXPECT_EQ(preview.body.value("batch_id"), batch);
    const QJsonArray listed = preview.body.value("results").toArray();
    ASSERT_EQ(listed.size(), 2);
    EXPECT_EQ(listed[0].toObject().value("document").toString(), "IZVOD 51");
    EXPECT_EQ(listed[0].toObject().value("invoice_id").toString(), first);
    EXPECT_EQ(listed[1].toObject().value("nalog").toString(), "52");
    EXPECT_EQ(listed[1].toObject().value("destination").toString(), "F");

    const QJsonObject apply{{"batch_id", batch}, {"revision", preview.body.value("revision")}, {"confirmed", true}};
    // Operator 01 posts e-invoices but has no financial application: the statements are not theirs.
    QJsonObject foreignApply = apply;
    foreignApply.insert("source", "SEF");
    // Calls firmPost directly, because autoPosting would set the source back to BANK. The request
    // then comes from an operator who may use the SEF source, and the refusal rests on what the
    // group contains.
    const ServerAnswer foreign = zuv::test::firmPost(s_server->url(), "/auto-posting/undo/apply", foreignApply, login(QStringLiteral("01")));
    EXPECT_EQ(foreign.status, 403);
    EXPECT_EQ(ledgerLines("10", "51").size(), 3) << "a refused undo changes nothing";

    const ServerAnswer undone = autoPosting(s_server->url(), "undo/apply", apply, m_token);
    ASSERT_EQ(undone.status, 200) << undone.detail().toStdString();
    EXPECT_EQ(undone.body.value("results").toArray().size(), 2) << "both orders are announced";
    EXPECT_TRUE(ledgerLines("10", "51").isEmpty());
    EXPECT_TRUE(ledgerLines("10", "52").isEmpty());
    EXPECT_TRUE(orderHeaders("10", "51").isEmpty()) << "the orders the posting opened went with it";
    EXPECT_TRUE(orderHeaders("10", "52").isEmpty());
    const ServerAnswer documents = autoPosting(s_server->url(), "documents", {{"offset", 0}, {"limit", 500}}, m_token);
    QStringList ids;
    for (const QJsonValue& item : documents.body.value("items").toArray())
        ids.append(item.toObject().value("id").toString());
    EXPECT_TRUE(ids.contains(first) && ids.contains(second)) << "both are offered for posting again";
    // The same undo sent a second time is refused with its own message, so a repeated click cannot
    // undo an older posting.
    EXPECT_EQ(autoPosting(s_server->url(), "undo/apply", apply, m_token).detail(), "Ovo knjiženje je već poništeno.");

    // Posted again, the statement is written as the first time.
    const ServerAnswer again = postBatch({writeItem(prepare(first).body)});
    ASSERT_EQ(again.status, 200) << again.detail().toStdString();
    const QJsonObject result = again.body.value("results").toArray()[0].toObject();
    EXPECT_TRUE(result.value("ok").toBool()) << result.value("error").toString().toStdString();
    EXPECT_FALSE(result.value("repeated").toBool());
    EXPECT_EQ(ledgerLines("10", "51").size(), 3);
}

TEST_F(BankStatementPosting, AStatementWhoseOrderWasEditedInFinanceSinceIsNotUndone)
{
    const QString id = importStatement(QStringLiteral("53"));
    ASSERT_EQ(postBatch({writeItem(prepare(id).body)}).status, 200);
    {
        // The braces end this connection before the server is asked again, so the test does not
        // hold the database open during the undo.
        sql::Database year(QDir(s_server->dataDir()).filePath(QStringLiteral("firms/%1/2026.db").arg(ZuvServerProcess::demoFirmId())));
        // Changes only the document number of one line and no amount. Even that counts as work
        // done in finance since the posting.
        year.execute(QStringLiteral("UPDATE fin_glk SET brdok = 'ISPRAVKA' WHERE vnal = '10' AND nalog = '53' AND rbr = 1"));
    }
    const ServerAnswer preview = autoPosting(s_server->url(), "undo/preview", {}, m_token);
    ASSERT_EQ(preview.status, 200) << preview.detail().toStdString();
    const ServerAnswer refused = autoPosting(
        s_server->url(), "undo/apply",
        {{"batch_id", preview.body.value("batch_id")}, {"revision", preview.body.value("revision")}, {"confirmed", true}}, m_token);
    // The preview still answers 200; the refusal comes when the undo is applied. Nothing is taken
    // back in part: the three lines stay and the statement is not offered for posting again.
    EXPECT_EQ(refused.status, 409);
    EXPECT_EQ(refused.detail(), "Nalog 10/53 je menjan u finansijskom knjigovodstvu posle knjiženja; knjiženje se ne može poništiti.");
    EXPECT_EQ(ledgerLines("10", "53").size(), 3) << "the operator's work stays";
    const ServerAnswer documents = autoPosting(s_server->url(), "documents", {{"offset", 0}, {"limit", 500}}, m_token);
    for (const QJsonValue& item : documents.body.value("items").toArray())
        EXPECT_NE(item.toObject().value("id").toString(), id) << "the statement stays posted";
}

TEST_F(BankStatementPosting, TheStatementsToPostAreListedWithTheirNumberAccountAndDate)
{
    // The date is chosen so that day and month differ: 2026-06-01 must be listed as 01.06.2026,
    // and an exchange of the two would show.
    const QString id = importStatement(QStringLiteral("46"), QStringLiteral("2026-06-01"));
    const ServerAnswer listed = autoPosting(s_server->url(), "documents", {{"offset", 0}, {"limit", 500}}, m_token);
    ASSERT_EQ(listed.status, 200) << listed.detail().toStdString();
    QJsonObject found;
    QStringList ids;
    for (const QJsonValue& item : listed.body.value("items").toArray()) {
        ids.append(item.toObject().value("id").toString());
        if (item.toObject().value("id").toString() == id)
            found = item.toObject();
    }
    // The object stays empty if the statement is not in the list, so this check must come before
    // its fields are read.
    ASSERT_FALSE(found.isEmpty());
    const QJsonObject row = found.value("row").toObject();
    EXPECT_EQ(row.value("BRDOK").toString(), "46");
    EXPECT_EQ(row.value("ID_PARENT").toString(), bankAccount());
    EXPECT_EQ(row.value("DATIZD").toString(), "01.06.2026");
    // The demo firm's posted statement is not among them.
    EXPECT_FALSE(ids.contains("B1"));
}

TEST_F(BankStatementPosting, APayerOnTwoPartnersCardsIsAskedWithTheirOpenDocumentsAndTheMatchingOneSuggested)
{
    // Two partners' cards name the payer's account; partner 7 owes 150.00 on invoice F-77 and
    // 99.00 on F-78, partner 8 owes nothing.
    const QString payer = QStringLiteral("170-0000000100037-21");
    {
        sql::Database year(QDir(s_server->dataDir()).filePath(QStringLiteral("firms/%1/2026.db").arg(ZuvServerProcess::demoFirmId())));
        appserver::ensureRobPostingTables(year);
        // Putting the same account on both cards makes the payer ambiguous. The server then has to
        // ask and offer both partners.
        year.execute(QStringLiteral("UPDATE s_pp SET zirorac = ? WHERE sifra IN ('    7', '    8')"), {payer});
        // Invoice F-80 of partner 8 is booked with 40.00 on the debit side and again with 40.00 on
        // the credit side, so its balance is zero. F-77 and F-78 have a debit alone and stay open.
        year.execute(QStringLiteral("INSERT INTO fin_glk(priprema, vnal, nalog, rbr, konto, subanal, brdok, datum, dug, pot) VALUES"
                                    " ('t', '20', '1', 1, '2020', '    7', 'F-77', '2026-04-01', '150.00', '0.00'),"
                                    " ('t', '20', '1', 2, '2020', '    7', 'F-78', '2026-04-02', '99.00', '0.00'),"
                                    " ('t', '20', '1', 3, '2020', '    8', 'F-80', '2026-04-03', '40.00', '0.00'),"
                                    " ('t', '20', '2', 1, '2020', '    8', 'F-80', '2026-04-20', '0.00', '40.00')"));
    }
    // The first item is 15000 minor units, 150.00, which equals the balance of F-77 and not that
    // of F-78. It carries no reference, so the amount is what points to the invoice.
    const Sent imported = import(sample(QStringLiteral("47"), bankAccount(), QStringLiteral("2026-04-02"),
                                        {item(QStringLiteral("Agro"), payer, QStringLiteral("Uplata"), QStringLiteral("189"), QString(), 0, 15000),
                                         item(QStringLiteral("Mlekara Zlatibor d.o.o."), kPartner, QStringLiteral("Plaćanje"),
                                              QStringLiteral("221"), QString(), 100, 0)}));
    ASSERT_EQ(imported.answer.status, 200) << imported.raw.toStdString();
    const QString id = imported.answer.body.value("id").toString();

    const ServerAnswer open = prepare(id);
    ASSERT_EQ(open.status, 200) << open.detail().toStdString();
    const QJsonArray questions = open.body.value("bank_resolutions").toArray();
    ASSERT_EQ(questions.size(), 1);
    const QJsonObject question = questions[0].toObject();
    EXPECT_EQ(question.value("partners").toArray().size(), 2);
    // The settled invoice of partner 8 is not open; F-77 is the item's amount.
    QStringList documents;
    // Writes each open document as partner/document with a star if it is suggested. One comparison
    // then covers which documents are offered, their order and the suggestion.
    for (const QJsonValue& v : question.value("documents").toArray())
        documents.append(v.toObject().value("partner_code").toString() + u'/' + v.toObject().value("posting_document").toString()
                         + (v.toObject().value("suggested").toBool() ? QStringLiteral("*") : QString()));
    EXPECT_EQ(documents, (QStringList{"    7/F-77*", "    7/F-78"}));
    EXPECT_EQ(question.value("suggested_partner").toString(), "    7");
    EXPECT_EQ(question.value("suggested_document").toString(), "F-77");
    EXPECT_EQ(question.value("documents").toArray()[0].toObject().value("balance").toString(), "150.00");

    // The suggestion as the answer: the item goes to the customer's account against F-77.
    const ServerAnswer answered = prepare(id, {{"1", QJsonObject{{"partner_code", "    7"}, {"posting_document", "F-77"}, {"keep_reference", false}}}});
    ASSERT_TRUE(answered.body.value("can_post").toBool()) << QJsonDocument(answered.body).toJson().toStdString();
    const QJsonObject row = answered.body.value("rows").toArray()[0].toObject();
    EXPECT_EQ(row.value("account").toString(), "2020");
    EXPECT_EQ(row.value("partner_code").toString(), "    7");
    EXPECT_EQ(row.value("posting_document").toString(), "F-77");
}

namespace {

QString validAccount(const QString& bank, qint64 party)
{
    // An import checks the control digits of an account, so invented payers need correct ones. The
    // digits are computed here, and a test picks just the bank and the party.
    return appserver::bankAccountWithControl(bank, party);
}

// Works with statements of a single payment in, so the item's row is the first and the bank's line
// is the only other one.
class BankStatementLedgerFields : public BankStatementPosting
{
protected:
    // A statement of one payment in from the payer, with the given reference.
    QString importPayment(const QString& number, const QString& payer, const QString& reference)
    {
        const Sent imported = import(sample(number, bankAccount(), QStringLiteral("2026-04-02"),
                                            {item(QStringLiteral("Uplatilac"), payer, QStringLiteral("Uplata"), QStringLiteral("189"), reference, 0, 15000)}));
        EXPECT_EQ(imported.answer.status, 200) << imported.raw.toStdString();
        return imported.answer.body.value("id").toString();
    }

    void addFirmRule(const QJsonObject& rule)
    {
        // The settings are read right before the save for two reasons: the list is replaced as a
        // whole, so the existing rules have to be sent back with the new one, and the save needs
        // the current revision.
        const ServerAnswer read = autoPosting(s_server->url(), "settings/read", {}, m_token);
        QJsonArray rules = read.body.value("bank_recognition").toObject().value("FIRM").toArray();
        rules.append(rule);
        const ServerAnswer saved = autoPosting(s_server->url(), "settings/save",
                                               {{"scope", "FIRM"}, {"section", "BANK"}, {"values", QJsonObject{{"recognition", rules}}},
                                                {"revision", read.body.value("firm").toObject().value("revision")}},
                                               m_token);
        // The ASSERT leaves only this helper. A test whose rule was not saved goes on and fails
        // again at its own checks.
        ASSERT_EQ(saved.status, 200) << saved.detail().toStdString();
    }

    // This name hides the route call post(operation, body) of the base fixture, so a test on this
    // fixture that needs that call has to qualify it.
    QJsonObject post(const ServerAnswer& proposal)
    {
        return postBatch({writeItem(proposal.body)}).body.value("results").toArray()[0].toObject();
    }
};

} // namespace

// The text a user types may be longer than the ledger takes. The proposal keeps it whole next to
// the shortened form and a warning, and the cut text is what reaches the ledger.
TEST_F(BankStatementLedgerFields, AnUnknownPayersQuestionNamesTheCustomersAccountAndALongBrdokIsCutOnlyInTheLedger)
{
    const QString id = importPayment(QStringLiteral("61"), validAccount(QStringLiteral("170"), 6100061), QStringLiteral("97 61"));
    const ServerAnswer open = prepare(id);
    ASSERT_EQ(open.status, 200) << open.detail().toStdString();
    const QJsonArray questions = open.body.value("bank_resolutions").toArray();
    ASSERT_EQ(questions.size(), 1);
    // Money in goes to the customers' account of the bank account once the partner is known.
    EXPECT_EQ(questions[0].toObject().value("account").toString(), "2020");
    EXPECT_EQ(questions[0].toObject().value("document_limit").toInt(), 30);

    const QString typed = QStringLiteral("UPLATA-PO-UGOVORU-2026-0000000000017");
    // Guards the example: the warning expected below speaks of 36 characters cut to 30, so another
    // text would need other numbers there.
    ASSERT_EQ(typed.size(), 36);
    const ServerAnswer answered =
        prepare(id, {{"1", QJsonObject{{"partner_code", "    1"}, {"posting_document", typed}, {"manual_document", true}}}});
    ASSERT_TRUE(answered.body.value("can_post").toBool()) << QJsonDocument(answered.body).toJson().toStdString();
    const QJsonObject row = answered.body.value("rows").toArray()[0].toObject();
    EXPECT_EQ(row.value("posting_document").toString(), typed);
    // The first 30 characters are UPLATA-PO-UGOVORU-2026-0000000, so the distinguishing 17 at the
    // end is lost in the ledger; the row's posting_document still has it.
    EXPECT_EQ(row.value("glk_document").toString(), typed.left(30));
    EXPECT_EQ(row.value("control_warning").toString(), "BRDOK skraćen sa 36 na 30 znakova.");

    const QJsonObject result = post(answered);
    ASSERT_TRUE(result.value("ok").toBool()) << result.value("error").toString().toStdString();
    sql::Database year(QDir(s_server->dataDir()).filePath(QStringLiteral("firms/%1/2026.db").arg(ZuvServerProcess::demoFirmId())));
    EXPECT_EQ(year.scalar(QStringLiteral("SELECT brdok FROM fin_glk WHERE vnal = '10' AND TRIM(nalog) = '61' AND rbr = 1")),
              typed.left(30));
}

TEST_F(BankStatementLedgerFields, AnAccountWithAnAmgGroupTakesASubanalyticOfThatGroupAndNoPartner)
{
    // Advances to employees: the account's subanalytics are the employees of group RAD.
    const QString employee = validAccount(QStringLiteral("265"), 6200062);
    const QString stranger = validAccount(QStringLiteral("265"), 6300063);
    // The code 001 is a subanalytic of the account's group and has three characters, unlike the
    // five-character partner codes. It goes into the ledger line in the place where a partner
    // would stand.
    addFirmRule({{"account", employee}, {"ledger", "2290"}, {"partner", "001"}, {"payment_code", ""}, {"reference", ""},
                 {"description", ""}, {"collective", ""}, {"comment", "Zaposleni"}});
    // The rule is saved without complaint although partner 1 is not in the group. The mismatch
    // comes up only when a statement that uses the rule is posted.
    addFirmRule({{"account", stranger}, {"ledger", "2290"}, {"partner", "    1"}, {"payment_code", ""}, {"reference", ""},
                 {"description", ""}, {"collective", ""}, {"comment", "Partner nije zaposleni"}});

    const ServerAnswer own = prepare(importPayment(QStringLiteral("62"), employee, QStringLiteral("62")));
    ASSERT_TRUE(own.body.value("can_post").toBool()) << QJsonDocument(own.body).toJson().toStdString();
    const QJsonObject posted = post(own);
    ASSERT_TRUE(posted.value("ok").toBool()) << posted.value("error").toString().toStdString();
    const QList<QStringList> lines = ledgerLines(QStringLiteral("10"), QStringLiteral("62"));
    // One line for the payment and one for the bank, since the statement has a single item.
    ASSERT_EQ(lines.size(), 2);
    EXPECT_EQ(lines[0][0], "2290");
    EXPECT_EQ(lines[0][1], "001");

    // A partner's code is no subanalytic of the group.
    const QJsonObject refused = post(prepare(importPayment(QStringLiteral("63"), stranger, QStringLiteral("63"))));
    EXPECT_FALSE(refused.value("ok").toBool());
    // The message names the code without its padding, 1 and not "    1".
    EXPECT_EQ(refused.value("error").toString(), "Subanalitika ne postoji u grupi konta 2290: 1");
    EXPECT_TRUE(ledgerLines(QStringLiteral("10"), QStringLiteral("63")).isEmpty());
}

namespace {

// A demo statement sent again as a workstation imports it: its PDF and the bank's export beside it.
ZuvJsonMap companionImport(const DemoBankStatementFiles& files, const BankMap& document, const QByteArray& companion)
{
    // With an empty export both of its fields are left out of the body, which is how a test sends
    // the PDF alone.
    ZuvJsonMap body;
    body.set("source", "DROP").set("document", document).set("pdf_base64", QString::fromLatin1(files.pdf.toBase64()));
    if (!companion.isEmpty())
        body.set("companion_file", "izvod.xml").set("companion_base64", QString::fromLatin1(companion.toBase64()));
    return body;
}

// The demo's statements as its firm's name made them.
QList<DemoBankStatementFiles> demoFiles(const ServerAnswer& firstStored)
{
    // The firm's name is part of the statements' content, so it is taken from a stored statement.
    // With another name the files made again would differ from the stored ones, and an import
    // would not be a duplicate.
    const QString name = firstStored.body.value("document").toObject().value("company_name").toString();
    return demoBankStatementFiles(QStringLiteral("2026"), kDemoPib, name);
}

} // namespace

// Generates the four demo statements again and imports them with their exports. Each has to pass
// the server's own reading and then meet its stored copy, so a duplicate here means that the
// content is equal, not just the number.
TEST_F(BankStatementEndpoints, TheDemoStatementsPassTheServersOwnReadingOfTheirPdfAndExport)
{
    const QList<DemoBankStatementFiles> files = demoFiles(post(QStringLiteral("read"), ZuvJsonMap().set("id", "B1")).answer);
    ASSERT_EQ(files.size(), 4);
    for (const DemoBankStatementFiles& f : files) {
        const Sent sent = post(QStringLiteral("import"), companionImport(f, f.document, f.companionXml));
        ASSERT_EQ(sent.answer.status, 200) << sent.answer.detail().toStdString();
        EXPECT_TRUE(sent.answer.body.value("duplicate").toBool()) << "the demo stored this very reading";
    }
}

TEST_F(BankStatementEndpoints, AReadingFromTheBanksExportIsReadAgainFromItAndEveryItemConfirmed)
{
    const DemoBankStatementFiles f = demoFiles(post(QStringLiteral("read"), ZuvJsonMap().set("id", "B1")).answer).at(1); // three items: 3.000,00 and 123,45 in, 1,00 out
    // Totals kept, the two payments in told otherwise.
    const auto shifted = [](QByteArray xml) { return xml.replace(">3000.00</IznosPot>", ">2999.99</IznosPot>").replace(">123.45</IznosPot>", ">123.46</IznosPot>"); };
    // A document that says the same as the changed export: 2999.99 and 123.46 in place of 3000.00
    // and 123.45. The sum stays 3123.45, so the totals and the balance still hold and cannot
    // reveal the change.
    BankMap forged = f.document;
    BankList items = forged.find(QStringLiteral("items"))->list();
    for (const auto& [at, credit] : {std::pair{0, qint64(299999)}, std::pair{1, qint64(12346)}}) {
        BankMap item = items[size_t(at)].map();
        item.set("credit_minor", credit);
        items[size_t(at)] = BankValue(std::move(item));
    }
    forged.set("items", std::move(items));
    // The partners' accounts as the reading holds them, and as the export writes them.
    const auto account = [&f](size_t at, const char* key) {
        return f.document.find(QStringLiteral("items"))->list()[at].map().find(QString::fromLatin1(key))->text();
    };
    const QString first = account(0, "partner_account"), second = account(1, "partner_account");
    // The n-th partner account element of the export.
    const auto written = [](const QByteArray& xml, int n) {
        // The search begins at -1 so that the first round looks from position 0. Each round then
        // steps one past the last hit, so n = 0 gives the first element and n = 1 the second.
        qsizetype from = -1;
        for (int i = 0; i <= n; ++i)
            from = xml.indexOf("<RacunNal>", from + 1);
        // The 11 is the length of the closing tag </RacunNal>, so the piece returned includes it
        // and can be replaced as a whole.
        return xml.mid(from, xml.indexOf("</RacunNal>", from) + 11 - from);
    };
    // The first two payments in, each under the other's partner; then both as one of the first partner.
    const QByteArray firstElement = written(f.companionXml, 0), secondElement = written(f.companionXml, 1);
    QByteArray swapped = f.companionXml;
    // The placeholder is needed because replace() changes every occurrence. If the first element
    // were directly replaced by the second, both would be the same and the next step would turn
    // both back together.
    swapped.replace(firstElement, "@FIRST@").replace(secondElement, firstElement).replace("@FIRST@", secondElement);
    QByteArray merged = f.companionXml;
    // Finds the second item by searching again one past the first. The whole element is removed,
    // with 7 as the length of </Prom>, and its 123.45 is added to the first: 3000.00 + 123.45 =
    // 3123.45, so the total received does not change.
    const qsizetype secondItem = merged.indexOf("<Prom>", merged.indexOf("<Prom>") + 1);
    merged.remove(secondItem, merged.indexOf("</Prom>", secondItem) + 7 - secondItem);
    merged.replace(">3000.00</IznosPot>", ">3123.45</IznosPot>");
    // The server reads the export again and looks for each of its items in the PDF by amount and
    // account. Only when all are confirmed is the sent document compared with that reading. The
    // case with the genuine export therefore fails on the document, and the changed exports fail
    // on their first item.
    const struct
    {
        const char* name;
        BankMap document;
        QByteArray companion;
        int status;
        QString detail;
    } cases[] = {
        {"two partners' payments swapped", f.document, swapped, 409,
            QStringLiteral("Prateći fajl izvod.xml: Stavka 1 pratećeg fajla (potražuje 3000.0, račun %1) nije potvrđena u PDF-u.").arg(second)},
        {"two payments told as one", f.document, merged, 409,
            QStringLiteral("Prateći fajl izvod.xml: Stavka 1 pratećeg fajla (potražuje 3123.45, račun %1) nije potvrđena u PDF-u.").arg(first)},
        {"the export not sent", f.document, {}, 422,
            QStringLiteral("Izvod je očitan iz pratećeg fajla (XML), a prateći fajl nije poslat uz PDF. Ponovite uvoz.")},
        {"an export whose items the PDF does not print", forged, shifted(f.companionXml), 409,
            QStringLiteral("Prateći fajl izvod.xml: Stavka 1 pratećeg fajla (potražuje 2999.99, račun %1) nije potvrđena u PDF-u.").arg(first)},
        {"a document other than its export", forged, f.companionXml, 409,
            QStringLiteral("Poslati izvod se ne slaže sa svojim PDF-om (stavka 1, polje credit_minor). Ponovite očitavanje i uvoz.")},
        {"an export that is no XML", f.document, QByteArray("<Izvod><Zaglavlje>"), 409, {}},
    };
    for (const auto& c : cases) {
        const Sent sent = post(QStringLiteral("import"), companionImport(f, c.document, c.companion));
        EXPECT_EQ(sent.answer.status, c.status) << c.name << ": " << sent.answer.detail().toStdString();
        // An empty detail marks the case of the broken XML. Its message continues with the
        // parser's own reason, so only the beginning is compared.
        if (!c.detail.isEmpty())
            EXPECT_EQ(sent.answer.detail(), c.detail) << c.name;
        else
            EXPECT_TRUE(sent.answer.detail().startsWith(QStringLiteral("Prateći fajl izvod.xml: XML izvoda nije ispravan"))) << c.name << ": "
                                                                                                                            << sent.answer.detail().toStdString();
    }
}
