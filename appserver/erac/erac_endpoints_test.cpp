// The e-invoice register against the real zuv_server: its fixture invoices and every document it
// serves are UBL 2.1, the PDFs are sound, delta pages follow each other, and the rights, the
// commercialist code and the status rules are enforced by the server.
#include "testing/erac_test_support.h"
#include "testing/zuv_server_test_call.h"
#include "testing/zuv_server_tool_checks.h"
#include "testing/zuv_test_support.h"

#include <QDir>
#include <QJsonArray>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>

using namespace zuv;
using test::call;
using test::ZuvServerProcess;
using namespace zuv::test::tools;

namespace {

// The tests share the one server behind s_server, so a setting or a draft changed in one test
// stays changed for those that run later. A test therefore logs in for its own token and either
// puts its changes back or leaves values no other test here reads.
class EracEndpointsTest : public test::ZuvServerSuite
{
protected:
    // This static function hides the one of the base class, so the base has to be called by hand.
    // It goes first because the next step dereferences s_server to add the operators.
    static void SetUpTestSuite()
    {
        ZuvServerSuite::SetUpTestSuite();
        test::addEracTestOperators(*s_server);
    }
    // Returns the session token, or an empty string when the reply carries none, so a failed login
    // shows only where the caller checks for it. Operator 01 has a demo password of its own; the
    // others, 02 and 03 included, log in with the password of 00.
    static QString login(const QString& oper = QStringLiteral("00"))
    {
        return call(s_server->url(), "POST", QStringLiteral("/login"),
                    {{"user_name", test::eracOperatorUserName(oper)},
                     {"password", s_server->demoPassword(oper == u"01" ? oper : QStringLiteral("00"))}, {"oper_id", oper},
                     {"device_id", "t"}})
            .body.value(QStringLiteral("token"))
            .toString();
    }
    // Builds the query part that the e-invoice routes share, with rest placed after the firm and
    // the year. Both values go in through a single arg call, which does not scan inserted text
    // again, so a percent escape inside rest is not mistaken for a place marker. With q({}) the
    // query simply ends in an ampersand.
    static QString q(const QString& rest)
    {
        return QStringLiteral("firm_id=%1&pos_god=2025&%2").arg(ZuvServerProcess::demoFirmId(), rest);
    }
    // For replies that are XML, PDF or PNG: it hands back the bytes and headers as received, where
    // call() gives a JSON object. The status is left for the caller to check.
    static server::HttpResponse raw(const QString& path, const QString& token) { return test::send(s_server->url(), "GET", path, {}, token); }
    // Keeps the server's order, which the paging test relies on. A reply without items gives an
    // empty list, so a caller that loops over the result should first assert that it is not empty.
    static QStringList ids(const QJsonObject& reply)
    {
        QStringList out;
        for (const QJsonValue& v : reply.value(QStringLiteral("items")).toArray())
            out.append(v.toObject().value(QStringLiteral("id")).toString());
        return out;
    }
};

} // namespace

TEST_F(EracEndpointsTest, EveryFixtureAndEveryServedDocumentIsUbl21)
{
    ASSERT_FALSE(schemaDir().isEmpty()) << "UBL 2.1 schemas not found";
    const QDir fixtures(test::sourceDir() + QStringLiteral("/appserver/resources/sef"));
    const QStringList names = fixtures.entryList({QStringLiteral("*.xml")}, QDir::Files);
    // A missing folder also gives an empty list, and the loop below would then pass without
    // checking a single file.
    ASSERT_GE(names.size(), 7);
    for (const QString& name : names) {
        QFile f(fixtures.filePath(name));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        // The checker returns its findings as text, and an empty text means valid. A null QString
        // equals an empty one, so either form passes.
        EXPECT_EQ(ublProblems(f.readAll()), QString()) << name.toStdString();
    }
    const QString token = login();
    for (const char* direction : {"IN", "OUT"}) {
        const auto manifest = call(s_server->url(), "GET", QStringLiteral("/erac/xml2/manifest?") + q(QStringLiteral("direction=%1").arg(QLatin1String(direction))), {}, token);
        ASSERT_EQ(manifest.status, 200) << manifest.detail().toStdString();
        const QStringList listed = ids(manifest.body);
        // Guards the loop below in the same way: with no ids there would be nothing to validate in
        // this direction.
        ASSERT_FALSE(listed.isEmpty());
        for (const QString& id : listed) {
            const auto file = raw(QStringLiteral("/erac/xml2/file?") + q(QStringLiteral("direction=%1&invoice_id=%2").arg(QLatin1String(direction), id)), token);
            ASSERT_EQ(file.status, 200) << id.toStdString();
            // This route leaves the attachments out of the XML; the attachment test further down
            // shows that the file refers to them by URI instead.
            EXPECT_FALSE(file.body.contains("EmbeddedDocumentBinaryObject")) << id.toStdString();
            EXPECT_EQ(ublProblems(file.body), QString()) << id.toStdString();
            // The same invoice by the second route, which must stand up to the schemas as well.
            // Its status is not asserted, so an error reply shows here as a schema problem under
            // the invoice's id.
            const auto full = raw(QStringLiteral("/erac/document?") + q(QStringLiteral("direction=%1&invoice_id=%2&kind=xml&original=true").arg(QLatin1String(direction), id)), token);
            EXPECT_EQ(ublProblems(full.body), QString()) << id.toStdString();
        }
    }
}

// Beyond the schemas, the EN 16931 business rules (Saxon over the compiled rules, one run for all)
// hold for every fixture and every document served, but for the departures of the SEF profile
// that tools::sefDepartures names with their reasons.
TEST_F(EracEndpointsTest, EveryFixtureAndEveryServedDocumentMeetsTheEn16931Rules)
{
    // The first of the pair is the key under which the results are looked up later, so it must be
    // unique over fixtures and served documents alike.
    QList<QPair<QString, QByteArray>> documents;
    const QDir fixtures(test::sourceDir() + QStringLiteral("/appserver/resources/sef"));
    for (const QString& name : fixtures.entryList({QStringLiteral("*.xml")}, QDir::Files)) {
        QFile f(fixtures.filePath(name));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        documents.append({name, f.readAll()});
    }
    const QString token = login();
    for (const char* direction : {"IN", "OUT"}) {
        const auto manifest = call(s_server->url(), "GET", QStringLiteral("/erac/xml2/manifest?") + q(QStringLiteral("direction=%1").arg(QLatin1String(direction))), {}, token);
        ASSERT_EQ(manifest.status, 200) << manifest.detail().toStdString();
        for (const QString& id : ids(manifest.body)) {
            const QString which = QStringLiteral("direction=%1&invoice_id=%2").arg(QLatin1String(direction), id);
            // One invoice is added twice, by both routes. The prefixes "xml2 " and "xml " keep the
            // two entries apart, as the rest of the name is the same.
            documents.append({QStringLiteral("xml2 ") + which, raw(QStringLiteral("/erac/xml2/file?") + q(which), token).body});
            documents.append({QStringLiteral("xml ") + which,
                raw(QStringLiteral("/erac/document?") + q(which + QStringLiteral("&kind=xml&original=true")), token).body});
        }
    }
    // With seven fixtures, one served invoice in its two forms is enough to reach nine.
    ASSERT_GE(documents.size(), 9);
    QString problem;
    const auto failures = en16931Failures(documents, &problem);
    // Trouble reported for the run as a whole ends the test here, before the results are read
    // document by document.
    ASSERT_EQ(problem.toStdString(), "");
    for (const auto& [name, xml] : documents) {
        // A document absent from the results was not evaluated. Without this check value() would
        // return an empty default for it, which reads just like a document without failures.
        ASSERT_TRUE(failures.contains(name)) << name.toStdString();
        // The known departures are filtered out first, and what remains is joined into one text so
        // that a failure prints the broken rules line by line.
        EXPECT_EQ(unexpectedEn16931Failures(failures.value(name)).join(QLatin1Char('\n')).toStdString(), "") << name.toStdString();
    }
}

TEST_F(EracEndpointsTest, ThePdfAndTheAttachmentsComeFromTheDocument)
{
    const QString token = login();
    // Invoice 80020003 has two attachments, a PDF at index 0 and a PNG at index 1. Its own drawn
    // PDF is a third document, recognised here by the invoice number in its text.
    const auto pdf = raw(QStringLiteral("/erac/document?") + q(QStringLiteral("direction=IN&invoice_id=80020003&kind=pdf")), token);
    ASSERT_EQ(pdf.status, 200);
    EXPECT_EQ(qpdfProblems(pdf.body), QString());
    EXPECT_TRUE(pdfText(pdf.body).contains(QStringLiteral("UF-503/2025")));
    const auto first = raw(QStringLiteral("/erac/attachment?") + q(QStringLiteral("direction=IN&invoice_id=80020003&index=0")), token);
    EXPECT_EQ(first.contentType(), "application/pdf");
    EXPECT_EQ(qpdfProblems(first.body), QString());
    const auto second = raw(QStringLiteral("/erac/attachment?") + q(QStringLiteral("direction=IN&invoice_id=80020003&index=1")), token);
    EXPECT_EQ(second.contentType(), "image/png");
    // The first four bytes of the PNG signature. The hex escape ends at 89 because P is not a
    // hexadecimal digit.
    EXPECT_TRUE(second.body.startsWith("\x89PNG"));
    // Indexes count from 0, so with two attachments 2 is the first one past the end.
    EXPECT_EQ(raw(QStringLiteral("/erac/attachment?") + q(QStringLiteral("direction=IN&invoice_id=80020003&index=2")), token).status, 404);
    const auto xml2 = raw(QStringLiteral("/erac/xml2/file?") + q(QStringLiteral("direction=IN&invoice_id=80020003")), token);
    // The 1 in this path is the index under which the PNG was fetched above.
    EXPECT_TRUE(xml2.body.contains("/1/otpremnica.png</cbc:URI>"));
}

// The drawn invoice names its seller as the UBL does, Serbian letters included.
TEST_F(EracEndpointsTest, ThePdfOfAReceivedInvoiceKeepsTheSellersSerbianLetters)
{
    const QString token = login();
    // Captures the first party name after the seller's opening tag. The lazy match has to run over
    // line breaks, hence the option; without it a pretty-printed document would give no match.
    static const QRegularExpression seller(QStringLiteral("<cac:AccountingSupplierParty>.*?<cac:PartyName>\\s*<cbc:Name>([^<]+)</cbc:Name>"),
                                           QRegularExpression::DotMatchesEverythingOption);
    int serbian = 0;
    // The received invoices SEF has before the first synchronisation.
    for (int n = 1; n <= 6; ++n) {
        // Gives the ids 80020001 to 80020006. The pattern leaves room for one digit, so n must
        // stay below 10 for the id to keep its length.
        const QString which = QStringLiteral("direction=IN&invoice_id=8002000%1").arg(n);
        SCOPED_TRACE(which.toStdString());
        // The bytes are decoded as UTF-8 before matching, so that the name holds real letters and
        // can be compared with the text taken from the PDF.
        const QString xml = QString::fromUtf8(raw(QStringLiteral("/erac/document?") + q(which + QStringLiteral("&kind=xml")), token).body);
        const QString name = seller.match(xml).captured(1).trimmed();
        ASSERT_FALSE(name.isEmpty()) << xml.left(400).toStdString();
        const QString text = pdfText(raw(QStringLiteral("/erac/document?") + q(which + QStringLiteral("&kind=pdf")), token).body);
        // The label and the name are looked for as one string, so the drawing must keep them
        // together on one line, with one space between them.
        EXPECT_TRUE(text.contains(QStringLiteral("Prodavac: ") + name)) << name.toStdString() << "\n" << text.toStdString();
        // Counts a name once if it has at least one character beyond ASCII, Latin with diacritics
        // or Cyrillic alike. The check after the loop keeps the test from passing on plain ASCII
        // names alone.
        if (std::any_of(name.begin(), name.end(), [](QChar c) { return c.unicode() > 127; }))
            ++serbian;
    }
    EXPECT_GT(serbian, 0) << "no seller's name carries a Serbian letter";
}

TEST_F(EracEndpointsTest, DeltaPagesFollowEachOtherAndRefuseAnotherEnvironment)
{
    const QString token = login();
    const auto whole = call(s_server->url(), "GET", QStringLiteral("/erac/delta?") + q(QStringLiteral("direction=OUT")), {}, token);
    ASSERT_EQ(whole.status, 200);
    EXPECT_EQ(whole.body.value("eserv").toString(), QStringLiteral("M"));
    const QStringList all = ids(whole.body);
    // Ten entries at four to a page need at least three pages, 4 + 4 + 2, so the loop below
    // crosses more than one page border.
    ASSERT_GE(all.size(), 10);
    QStringList paged;
    int offset = 0;
    // Reads pages until has_more is false; a reply without that field ends the loop too.
    for (;;) {
        const auto page = call(s_server->url(), "GET", QStringLiteral("/erac/delta?") + q(QStringLiteral("direction=OUT&limit=4&offset=%1").arg(offset)), {}, token);
        paged += ids(page.body);
        if (!page.body.value("has_more").toBool())
            break;
        // The offset must grow from page to page. If the server returned the same one again, the
        // loop would ask for the same page forever.
        ASSERT_GT(page.body.value("next_offset").toInt(), offset);
        offset = page.body.value("next_offset").toInt();
    }
    // Compares order as well as content, so an entry repeated, skipped or moved at a page border
    // fails.
    EXPECT_EQ(paged, all);
    // Asking again from the last entry's dt_last must give nothing. This holds only if the list
    // ends with the latest value and the bound itself is excluded. The value is percent-encoded so
    // that a character such as a plus sign reaches the server unchanged.
    const QString last = whole.body.value("items").toArray().last().toObject().value("dt_last").toString();
    const auto after = call(s_server->url(), "GET", QStringLiteral("/erac/delta?") + q(QStringLiteral("direction=OUT&dt_last=") + QString::fromLatin1(QUrl::toPercentEncoding(last))), {}, token);
    EXPECT_TRUE(ids(after.body).isEmpty());
    // The server reported environment M above, so a client that says D is refused as a conflict,
    // while an unknown direction is simply a bad request.
    EXPECT_EQ(call(s_server->url(), "GET", QStringLiteral("/erac/delta?") + q(QStringLiteral("direction=OUT&eserv=D")), {}, token).status, 409);
    EXPECT_EQ(call(s_server->url(), "GET", QStringLiteral("/erac/delta?") + q(QStringLiteral("direction=X")), {}, token).status, 400);
}

TEST_F(EracEndpointsTest, RightsAndTheCommercialistCodeAreTheServers)
{
    const QString main = login();
    // Four operators with different rights: 00 sees the whole register, 02 reads but may not act
    // on invoices, 03 is bound to a commercialist code, and 01 has no access to the register.
    const QString clerk = login(QStringLiteral("02"));
    const QString komer = login(QStringLiteral("03"));
    const QString goods = login(QStringLiteral("01"));
    // An empty token would make the refusals below happen for want of a login and not for want of
    // a right.
    ASSERT_FALSE(clerk.isEmpty());
    ASSERT_FALSE(komer.isEmpty());
    const auto perms = call(s_server->url(), "GET", QStringLiteral("/erac/permissions?") + q({}), {}, clerk);
    EXPECT_FALSE(perms.body.value("erac_accept_reject").toBool());
    EXPECT_EQ(call(s_server->url(), "GET", QStringLiteral("/erac/permissions?") + q({}), {}, komer).body.value("komer").toString(),
              QStringLiteral("1"));
    EXPECT_EQ(call(s_server->url(), "GET", QStringLiteral("/erac/delta?") + q(QStringLiteral("direction=IN")), {}, goods).status, 403);

    struct Case
    {
        const char* path;
        QJsonObject body;
        const char* detail;
    };
    // The invoices are chosen so that their status does not stand in the way: storno gets the
    // approved 70010004, cancel gets 70010002, which is not approved. The refusal then comes from
    // the missing right. The workflow test swaps these two invoices to provoke the status error.
    const Case refused[] = {
        {"/erac/accept-reject", {{"invoice_id", "80020002"}, {"accepted", true}}, "Operater nema pravo prihvatanja i odbijanja eRačuna."},
        {"/erac/storno", {{"invoice_id", "70010004"}, {"storno_number", "S-1"}, {"comment", "x"}},
            "Operater nema pravo storniranja i otkazivanja eRačuna."},
        {"/erac/cancel", {{"invoice_id", "70010002"}, {"comment", "x"}}, "Operater nema pravo storniranja i otkazivanja eRačuna."},
    };
    for (const Case& c : refused) {
        const auto answer = call(s_server->url(), "POST", QLatin1String(c.path) + QStringLiteral("?") + q({}), c.body, clerk);
        EXPECT_EQ(answer.status, 403) << c.path;
        // The text is compared too, since a 403 alone would not tell which right was missing. The
        // expected texts are UTF-8 literals and are decoded as such.
        EXPECT_EQ(answer.detail(), QString::fromUtf8(c.detail)) << c.path;
    }
    const auto rebuild = call(s_server->url(), "POST",
        QStringLiteral("/erac/rebuild-period?") + q(QStringLiteral("direction=ALL&date_from=2026-03-02&date_to=2026-03-02&sync_working=true")), {}, clerk);
    EXPECT_EQ(rebuild.status, 403);
    EXPECT_EQ(rebuild.detail(), QStringLiteral("Rekonstrukciju statusa može da pokrene samo glavni operater (00)."));

    // The commercialist sees only the documents of its partners, also one by one.
    const QStringList all = ids(call(s_server->url(), "GET", QStringLiteral("/erac/delta?") + q(QStringLiteral("direction=OUT")), {}, main).body);
    const QStringList own = ids(call(s_server->url(), "GET", QStringLiteral("/erac/delta?") + q(QStringLiteral("direction=OUT")), {}, komer).body);
    EXPECT_FALSE(own.isEmpty());
    // Not empty and yet shorter than the main operator's list: the filter lets something through
    // and holds something back.
    EXPECT_LT(own.size(), all.size());
    EXPECT_TRUE(own.contains(QStringLiteral("70010001")));
    EXPECT_FALSE(own.contains(QStringLiteral("70010002")));
    // The id left out of the list is asked for directly, as the list's filter alone would not
    // protect a single document.
    EXPECT_EQ(call(s_server->url(), "GET", QStringLiteral("/erac/detail?") + q(QStringLiteral("direction=OUT&invoice_id=70010002")), {}, komer).status, 403);
}

TEST_F(EracEndpointsTest, WorkflowFollowsSefsStatusRules)
{
    // Logs in as the main operator, so that a refusal comes from the invoice's status or the
    // request itself and not from a missing right. Every case expects an error, which leaves the
    // invoices as they were for the other tests on the same server.
    const QString token = login();
    struct Case
    {
        const char* path;
        QJsonObject body;
        int status;
    };
    // A status that does not allow the step gives 409, an incomplete request 400, and an id not
    // found among the received invoices 404.
    const Case cases[] = {
        {"/erac/accept-reject", {{"invoice_id", "80020004"}, {"accepted", true}}, 409}, // already approved
        {"/erac/accept-reject", {{"invoice_id", "80020002"}, {"accepted", false}}, 400}, // a rejection needs its reason
        {"/erac/cancel", {{"invoice_id", "70010004"}, {"comment", "x"}}, 409},          // approved: storno, not cancel
        {"/erac/storno", {{"invoice_id", "70010002"}, {"storno_number", "S"}, {"comment", "x"}}, 409},
        {"/erac/storno", {{"invoice_id", "70010005"}, {"storno_number", "S"}, {"comment", "x"}}, 409}, // already storno
        {"/erac/accept-reject", {{"invoice_id", "70010001"}, {"accepted", true}}, 404}, // a sent invoice is not received
    };
    // The invoice id is printed with the path because the paths repeat. EXPECT lets the remaining
    // cases run after a failure.
    for (const Case& c : cases)
        EXPECT_EQ(call(s_server->url(), "POST", QLatin1String(c.path) + QStringLiteral("?") + q({}), c.body, token).status, c.status)
            << c.path << " " << c.body.value("invoice_id").toString().toStdString();
}

// The demo mark travels in the firm list, and the key status names the company the firm's API key
// belongs to; both come from the firm's e-invoice settings.
TEST_F(EracEndpointsTest, TheFirmListCarriesTheDemoMarkAndTheKeyStatusNamesAMismatch)
{
    const QString token = login();
    const QString firm = ZuvServerProcess::demoFirmId();
    // Writes one e-invoice setting of the firm through the server, as a workstation would. A
    // refusal is reported but does not stop the test.
    const auto set = [&](const char* key, const QString& value) {
        const auto answer = call(s_server->url(), "POST", QStringLiteral("/settings/set?firm_id=%1&pos_god=2025").arg(firm),
                                 {{"apl", "erac"}, {"kljuc", key}, {"vrednost", value}}, token);
        EXPECT_EQ(answer.status, 200) << answer.detail().toStdString();
    };
    const auto demoMark = [&] {
        const QJsonArray rows =
            call(s_server->url(), "GET", QStringLiteral("/admin/table/list?table=nvx_firme&firm_id=") + firm, {}, token).body.value("rows").toArray();
        return rows.at(0).toObject().value(QStringLiteral("erac_demo")).toString(QStringLiteral("<none>"));
    };
    const auto keyStatus = [&](const QString& service, const QString& who) {
        return call(s_server->url(), "GET", QStringLiteral("/firm/service-key-status?firm_id=%1&service=%2").arg(firm, service), {}, who);
    };
    // Needs a firm whose mark has not been set yet, so this check has to come before the first
    // write.
    EXPECT_EQ(demoMark(), QString());
    set("erac_demo", QStringLiteral("1"));
    EXPECT_EQ(demoMark(), QStringLiteral("1"));
    set("erac_demo", QStringLiteral("0"));
    // A mark of 0 is listed as it was stored and does not turn back into the empty value of an
    // unset one.
    EXPECT_EQ(demoMark(), QStringLiteral("0"));

    // The firm's own number is read from the server, so the matching case and the expected message
    // follow the demo data.
    const QString pib = call(s_server->url(), "GET", QStringLiteral("/admin/table/list?table=nvx_firme&firm_id=") + firm, {}, token)
                            .body.value("rows").toArray().at(0).toObject().value("pib").toString();
    // With no company recorded for the key, the request still succeeds but nothing is confirmed
    // and no message is sent.
    test::ServerAnswer unknown = keyStatus(QStringLiteral("ERAC"), token);
    EXPECT_EQ(unknown.status, 200);
    EXPECT_EQ(unknown.body.value("confirmed"), QJsonValue(false));
    EXPECT_FALSE(unknown.body.contains("message"));
    set("api_key_company_pib", pib);
    EXPECT_EQ(keyStatus(QStringLiteral("ERAC"), token).body.value("code").toString(), QStringLiteral("OK"));
    set("api_key_company_pib", QStringLiteral("109999999"));
    const test::ServerAnswer mismatch = keyStatus(QStringLiteral("ERAC"), token);
    // Confirmed means that the key's company is known, not that it is the right one; the code
    // tells a match from a mismatch.
    EXPECT_EQ(mismatch.body.value("confirmed"), QJsonValue(true));
    EXPECT_EQ(mismatch.body.value("code").toString(), QStringLiteral("API_KEY_COMPANY_MISMATCH"));
    EXPECT_EQ(mismatch.body.value("message").toString(),
              QStringLiteral("API ključ za eRačune pripada drugoj firmi (PIB 109999999), a ne firmi PIB %1. Proverite API ključ u osnovnim podacima firme.").arg(pib));
    set("api_key_company_pib", QString());

    EXPECT_EQ(keyStatus(QStringLiteral("ABC"), token).detail(), QStringLiteral("Nepoznat servis: ABC"));
    // Each of the two known services is asked for by name, and the dispatch service has a right of
    // its own, which operator 02 lacks.
    const test::ServerAnswer noDispatch = keyStatus(QStringLiteral("ZEVA"), login(QStringLiteral("02")));
    EXPECT_EQ(noDispatch.status, 403);
    EXPECT_EQ(noDispatch.detail(), QStringLiteral("Operater nema pravo pristupa eOtpremnicama."));
}

// A draft's CRF choice names the draft by its record's number; an older workstation's file name
// still does, and a number the server does not have is refused.
TEST_F(EracEndpointsTest, ADraftsCrfChoiceNamesItByItsRecordOrItsFileName)
{
    const QString token = login();
    const QString path = QStringLiteral("/erac/prepared/crf?") + q({});
    const auto listedCrf = [&](const QString& file) {
        for (const QJsonValue& v : call(s_server->url(), "GET", QStringLiteral("/erac/drafts?") + q({}), {}, token).body.value("drafts").toArray())
            if (v.toObject().value("filename").toString() == file)
                return v.toObject().value("erac").toObject().value("crf").toString(QStringLiteral("<none>"));
        return QStringLiteral("<not listed>");
    };
    // Zero stands for not found, and toInt() also gives 0 for a missing number, so the assertion
    // after the loop covers both.
    int record = 0;
    for (const QJsonValue& v : call(s_server->url(), "GET", QStringLiteral("/erac/drafts?") + q({}), {}, token).body.value("drafts").toArray())
        if (v.toObject().value("filename").toString() == u"K-203_2025.xml")
            record = v.toObject().value("erac").toObject().value("auto").toInt();
    ASSERT_GT(record, 0);
    // Sent in lower case on purpose of the check below: the list must show D for d.
    const auto byRecord = call(s_server->url(), "POST", path, {{"auto", record}, {"crf", "d"}}, token);
    ASSERT_EQ(byRecord.status, 200) << byRecord.detail().toStdString();
    // The reply names the draft that was changed, which shows that the number led to the intended
    // file.
    EXPECT_EQ(byRecord.body.value("item").toObject().value("filename").toString(), QStringLiteral("K-203_2025.xml"));
    EXPECT_EQ(listedCrf(QStringLiteral("K-203_2025.xml")), QStringLiteral("D"));
    // The same draft by its file name, this time with an empty choice. It must be stored as empty
    // and replace the D set before, which also clears the draft's choice again.
    const auto byName = call(s_server->url(), "POST", path, {{"filename", "K-203_2025.xml"}, {"crf", ""}}, token);
    ASSERT_EQ(byName.status, 200) << byName.detail().toStdString();
    EXPECT_EQ(listedCrf(QStringLiteral("K-203_2025.xml")), QString());
    // A number far above those of the demo drafts. The choice N is sent along so that only the
    // unknown number is left to refuse, and the message repeats that number.
    const auto unknown = call(s_server->url(), "POST", path, {{"auto", 99999}, {"crf", "N"}}, token);
    EXPECT_EQ(unknown.status, 404);
    EXPECT_EQ(unknown.detail(), QStringLiteral("Pripremljeni XML broj 99999 ne postoji."));
}
