// The VAT client against the running zuv_server: the firm's VAT settings (a participation code
// with blanks, a code 2 refused), and the snapshot stream as the server sends it and as broken
// streams (an error event, data after the end, an unknown event, an HTTP failure, another firm's
// end, a stream over its limit) fail with their texts; the month's tables hold what the full
// calculation program reads, and it runs through over them.

#include "app/server/api_client.h"
#include "app/server/http_client.h"
#include "app/server/zuv_global_variables.h"
#include "platform/sql/sqlite_db.h"
#include "testing/zuv_server_process.h"
#include "testing/zuv_server_test_call.h"
#include "legacy/interpreter/zuv_error.h"
#include "testing/zuv_test_support.h"
#include "vat/engine/pdv_calculation.h"
#include "vat/engine/pdv_calculation_test_support.h"
#include "vat/engine/pdv_calculation_result.h"
#include "vat/engine/pdv_input.h"
#include "vat/engine/pdv_legacy_reports.h"
#include "legacy/layout/zuv_pdf_test_tools.h"
#include "vat/pdv_api.h"

#include <QDir>
#include <QFile>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace zuv;
using zuv::test::ZuvServerProcess;

namespace {

// Reads the literal as UTF-8, so that texts with letters such as š and ž compare equal to the
// messages the client throws.
QString s(const char* text)
{
    return QString::fromUtf8(text);
}

// The tests share one server process and its database through the base class's static members.
// TearDown takes back the faults alone, so a test that changes database fields puts them back
// itself.
class PdvApiTest : public zuv::test::ZuvServerOperatorsSuite
{
protected:
    // A fault left set would go on answering for its endpoint, and the next test would read a
    // made-up reply in place of the server's own.
    void TearDown() override { test::call(s_server->url(), "POST", s("/__faults/clear"), {}); }
    PdvApi::Scope scope() const { return {ZuvServerProcess::demoFirmId(), s("2026"), s_server->url(), s_token}; }
    // The callback holds its own copy of the scope and returns the same values at each call, so
    // the client's comparison before and after a request finds no changed session here.
    PdvApi api() const
    {
        const PdvApi::Scope sc = scope();
        return PdvApi([sc] { return sc; });
    }
    // Writes straight into the firm's database file while the server runs. The connection closes
    // when the function returns, so the value is stored before the next request reads the
    // settings.
    static void setParticipation(const char* code)
    {
        sql::Database db(s_server->dataDir() + s("/firms/00123/2026.db"));
        db.execute(s("UPDATE fglobal SET gz_br_ppp = ? WHERE id = '*'"), {s(code)});
    }
    // Makes the server answer the snapshot stream with the given status and body, after the delay
    // in milliseconds. A failed ASSERT returns from this helper alone; the calling test runs on.
    // The body is taken as a C string, so it ends at its first zero byte.
    static void fault(const char* body, int status = 200, int delay = 0)
    {
        ASSERT_EQ(test::call(s_server->url(), "POST", s("/__faults/set"),
                             {{"method", "POST"}, {"path", "/fin/pdv/snapshot-stream"}, {"status", status}, {"body", body}, {"delay_ms", delay},
                              {"content_type", "application/x-ndjson"}})
                      .status,
                  200);
    }
    // The request for January 2026. Its firm differs on purpose from the session's: a snapshot
    // that names 00123 shows that the session's firm was the one used.
    static ZuvJsonMap month()
    {
        ZuvJsonMap body;
        body.set(s("date_from"), s("2026-01-01"));
        body.set(s("date_to"), s("2026-01-31"));
        body.set(s("firm_id"), s("99999")); // replaced by the session's
        return body;
    }
};

TEST_F(PdvApiTest, SettingsReadTheParticipationCode)
{
    // The blanks belong to the case: " 3 " must be accepted as 3 and give a period of 3 months.
    setParticipation(" 3 ");
    const QString cacheKey = ZuvGlobalVariables::key(s_token, s_server->url(), ZuvServerProcess::demoFirmId(), s("2026"));
    ZuvGlobalVariables::clear();
    api().request(s("settings"));
    EXPECT_FALSE(ZuvGlobalVariables::read(cacheKey)) << "the settings alone make no cached firm row";
    // The cache now has a row with ID alone, so the GZ_BR_PPP read further down can only have come
    // from the second settings reply.
    ZuvGlobalVariables::replace(cacheKey, {{s("ID"), s("*")}});
    const ZuvJsonMap reply = api().request(s("settings"));
    EXPECT_EQ(reply.find(s("period_months"))->toInteger(), 3);
    const std::optional<QVariantMap> cached = ZuvGlobalVariables::read(cacheKey);
    ASSERT_TRUE(cached);
    EXPECT_EQ(cached->value(s("GZ_BR_PPP")).toString().trimmed(), s("3"));
    // An empty code is refused with the same text as 2; it does not fall back to a default.
    for (const char* refused : {"2", ""}) {
        setParticipation(refused);
        try {
            api().request(s("settings"));
            ADD_FAILURE() << refused;
        } catch (const server::ApiRequestError& e) {
            EXPECT_EQ(e.message(), s("U podešavanjima firme izaberite Učesnik PDV-a: 0, 1 ili 3.")) << refused;
        }
    }
    // The loop leaves an empty code in the shared database, with which the settings of every later
    // test would be refused.
    setParticipation("1");
}

// The real month is downloaded first, while no fault is set; after that each stream is a prepared
// body that replaces the server's answer.
TEST_F(PdvApiTest, TheStreamOfAMonthAndItsBrokenForms)
{
    PdvCancellation token;
    int progress = 0;
    const PdvSnapshot snapshot = api().downloadSnapshot(month(), token, [&](const ZuvJsonMap&) { ++progress; });
    EXPECT_EQ(snapshot.find(s("firm_id"))->text(), s("00123"));
    ASSERT_TRUE(snapshot.find(s("ledger"))->isList());
    EXPECT_FALSE(snapshot.ledger.empty());
    // One fingerprint belongs to each ledger row. The client holds the stream to the same rule, as
    // the "fingerprints short by one" case shows.
    EXPECT_EQ(snapshot.fingerprints().size(), snapshot.ledger.size());
    EXPECT_GT(progress, 3);

    // An end that is valid only for a stream without rows, since its fingerprint list is empty.
    // Put after one ledger row, the same text makes 0 fingerprints for 1 row and is refused.
    const QByteArray complete = R"({"event":"complete","data":{"ok":true,"firm_id":"00123","pos_god":"2026","row_fingerprints":[]}})";
    // Each case is a whole reply body with its HTTP status. A null message means that the download
    // must succeed; otherwise it is the exact text of the error.
    const struct
    {
        const char* what;
        QByteArray body;
        int status;
        const char* message;
    } cases[] = {
        {"blank lines and CR LF", "\r\n" + complete + "\r\n\r\n", 200, nullptr},
        {"error after rows", R"({"event":"rows","table":"ledger","rows":[{"VNAL":"1"}]})" "\n" R"({"event":"error","detail":"Baza je zauzeta."})", 200,
         "Baza je zauzeta."},
        {"data after the end", complete + "\n{\"event\":\"progress\",\"stage\":\"x\"}\n", 200, "Podaci primljeni posle kraja PDV prenosa."},
        {"unknown event", "{\"event\":\"what\"}\n", 200, "Nepoznat odgovor PDV prenosa."},
        {"unknown table", R"({"event":"rows","table":"other","rows":[]})", 200, "Nepoznata PDV tabela."},
        {"no end", "{\"event\":\"progress\",\"stage\":\"connecting\"}\n", 200, "PDV prenos nije završen ili pripada drugoj firmi."},
        {"fingerprints short by one", R"({"event":"rows","table":"ledger","rows":[{"VNAL":"1"}]})" "\n" + complete, 200,
         "PDV prenos nije završen ili pripada drugoj firmi."},
        {"another firm", R"({"event":"complete","data":{"ok":true,"firm_id":"00124","pos_god":"2026","row_fingerprints":[]}})", 200,
         "PDV prenos nije završen ili pripada drugoj firmi."},
        {"year as a number", R"({"event":"complete","data":{"ok":true,"firm_id":"00123","pos_god":2026,"row_fingerprints":[]}})", 200,
         "PDV prenos nije završen ili pripada drugoj firmi."},
        {"server failure", "Baza nije dostupna", 500, "Preuzimanje PDV podataka: HTTP 500: Baza nije dostupna"},
    };
    for (const auto& c : cases) {
        fault(c.body.constData(), c.status);
        try {
            PdvCancellation t;
            api().downloadSnapshot(month(), t, {});
            // Reached only when nothing was thrown, so a case that expects a message fails here.
            EXPECT_EQ(c.message, nullptr) << c.what;
        } catch (const server::ApiRequestError& e) {
            // A case meant to succeed has no message; comparing with "" instead of a null pointer
            // lets the failure print the error that came.
            EXPECT_EQ(e.message(), s(c.message ? c.message : "")) << c.what;
        }
    }
    // A stream still running at its limit.
    fault("{\"event\":\"progress\",\"stage\":\"connecting\"}\n", 200, 3000);
    // The server holds its answer back for 3000 ms against a limit of 500 ms, so the limit ends
    // the download. The short limit is set on a client of its own, and the failure comes as
    // HttpError, not as the ApiRequestError of the broken streams.
    PdvApi limited = api();
    limited.setStreamLimit(std::chrono::milliseconds(500));
    try {
        PdvCancellation t;
        limited.downloadSnapshot(month(), t, {});
        ADD_FAILURE() << "no time-out";
    } catch (const server::HttpError& e) {
        EXPECT_EQ(e.message(), s("Isteklo je vreme za preuzimanje PDV podataka."));
    }
}

// Each ledger row is kept as the compact text its parsed value writes, whatever form it came in:
// escapes the writer gives otherwise, letters beyond ASCII, a key given twice, blanks, a row that
// is no object; a line that does not read is refused.
TEST_F(PdvApiTest, TheRowsAreKeptAsTheCompactTextOfTheirValues)
{
    // "rows" is the text placed between the brackets of the event's array, and may hold several
    // rows; "kept" lists the bytes expected for each of them, in order.
    const struct
    {
        const char* what;
        QByteArray rows;
        std::vector<QByteArray> kept;
    } cases[] = {
        {"plain rows", R"({"VNAL":"30","RBR":7,"DUG":"-1.00","N":null,"T":true,"F":false,"M":-12},{})",
         {R"({"VNAL":"30","RBR":7,"DUG":"-1.00","N":null,"T":true,"F":false,"M":-12})", "{}"}},
        {"escapes", R"({"A":"q\"b\\s\/\u0041\u001f\u0008\n\t\r\f\b\u00e9"})", {R"({"A":"q\"b\\s/A\u001f\b\n\t\r\f\bé"})"}},
        {"letters beyond ASCII", "{\"OPIS\":\"Đurđević € 😀\",\"ŠIFRA\":\"\xEF\xBB\xBFx\"}", {"{\"OPIS\":\"Đurđević € 😀\",\"ŠIFRA\":\"\xEF\xBB\xBFx\"}"}},
        {"numbers", R"({"A":-0,"B":1234567890123456789,"C":0})", {R"({"A":0,"B":1234567890123456789,"C":0})"}},
        {"a key twice", R"({"A":"1","B":2,"A":"3"},{"A":"1","B":2})", {R"({"A":"3","B":2})", R"({"A":"1","B":2})"}},
        {"blanks", R"({ "A" : 1 } , {"B":[1, 2]})", {R"({"A":1})", R"({"B":[1,2]})"}},
        {"no object", R"(1,"x",{"A":1})", {"1", R"("x")", R"({"A":1})"}},
    };
    for (const auto& c : cases) {
        // Builds as many fingerprints as rows are expected, because the end of the stream is
        // refused when the counts differ. Three rows give ["0","1","2"]; the values themselves are
        // not compared here.
        QByteArray prints = "[";
        for (size_t i = 0; i < c.kept.size(); ++i)
            prints += (i ? ",\"" : "\"") + QByteArray::number(qulonglong(i)) + '"';
        prints += ']';
        const QByteArray body = R"({"event":"rows","table":"ledger","rows":[)" + c.rows + "]}\n"
                                + R"({"event":"complete","data":{"ok":true,"firm_id":"00123","pos_god":"2026","row_fingerprints":)" + prints
                                + "}}\n";
        fault(body.constData());
        PdvCancellation t;
        const PdvSnapshot snapshot = api().downloadSnapshot(month(), t, {});
        EXPECT_EQ(snapshot.ledger, c.kept) << c.what;
        // The kept text must also be stable: parsed and written once more, it gives the same
        // bytes.
        for (const QByteArray& row : snapshot.ledger)
            EXPECT_EQ(row, PdvSnapshot::rowText(zuvParseJson(row))) << c.what;
    }
    // In turn: a leading zero, a fraction, a raw control character inside a string, a missing
    // comma between rows and a comma after the last row. The control character stands in an
    // ordinary literal between two raw ones, since a raw literal would keep \x01 as four
    // characters.
    for (const char* broken : {R"({"A":01})", R"({"A":1.5})", R"({"A":"a)" "\x01" R"("})", R"({"A":1}{"B":2})", R"({"A":1},)"}) {
        // No "complete" event follows, yet the expected text is that of an unreadable reply and
        // not that of a missing end: the line is refused when it is read.
        fault((R"({"event":"rows","table":"ledger","rows":[)" + QByteArray(broken) + "]}\n").constData());
        try {
            PdvCancellation t;
            api().downloadSnapshot(month(), t, {});
            ADD_FAILURE() << broken;
        } catch (const server::ApiRequestError& e) {
            EXPECT_EQ(e.message(), s("Nepoznat odgovor PDV prenosa.")) << broken;
        }
    }
}

TEST_F(PdvApiTest, AWriteIsSentOnceAndAFailedReplyShowsItsDetail)
{
    ZuvJsonMap body;
    // An archive the server does not hold: asking for its status is no error and answers "absent".
    body.set(s("archive_id"), s("0123456789abcdef0123456789abcdef"));
    const ZuvJsonMap status = api().request(s("status"), body);
    EXPECT_EQ(status.find(s("status"))->text(), s("absent"));
    try {
        // The body names the archive but carries no confirmation, so the server's own detail must
        // reach the caller unchanged.
        api().request(s("approve"), body);
        ADD_FAILURE();
    } catch (const server::ApiRequestError& e) {
        EXPECT_EQ(e.message(), s("Odobrenje PDV obračuna nije potvrđeno."));
    }
    // An HTML page with status 502 has no JSON detail to show, so the client words the error
    // itself from the status.
    ASSERT_EQ(test::call(s_server->url(), "POST", s("/__faults/set"),
                         {{"method", "POST"}, {"path", "/fin/pdv/archives"}, {"status", 502}, {"body", "<html>bad gateway</html>"},
                          {"content_type", "text/html"}})
                  .status,
              200);
    try {
        api().request(s("archives"));
        ADD_FAILURE();
    } catch (const server::ReplyFormatError& e) {
        EXPECT_EQ(e.message(), s("PDV server je vratio grešku HTTP 502. Obrada nije završena."));
    }
}

} // namespace

namespace {

// The calculation's programs as the tree holds them, in memory.
std::shared_ptr<pdv_test::MemorySources> legacySources()
{
    auto sources = std::make_shared<pdv_test::MemorySources>();
    for (const char* name : {"PDV_OBR.IO", "PDV_GET.IO", "PDV_STSG.CMD", "PDV_USRC.CMD", "PDV_UTOT.CMD", "PDV_UBAL.CMD", "PDV_PPST.CMD",
                             "PDV_SPOP.CMD", "PDV_ZBIR.CMD"}) {
        // A program file that does not open is reported by name and the loop goes on, so one run
        // names all that are absent.
        QFile file(test::sourceDir() + s("/vat/legacy/") + s(name));
        EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << name;
        sources->files.insert(s(name), QString::fromUtf8(file.readAll()));
    }
    return sources;
}

QString field(const ZuvRecord& row, const char* name)
{
    const ZuvValue* v = row->find(s(name));
    return v ? zuvDisplayText(*v).trimmed() : s("<none>");
}

// The full program over a month's tables, its parameters at their defaults.
PdvCalculationResult calculate(const PdvInput& input)
{
    PdvCalculationInput in;
    in.tables = input.tables;
    in.emptyRecords = input.emptyRecords;
    in.sources = std::make_shared<PdvSources>(legacySources());
    // The two dates are the limits that month() requests, so the calculation covers the period
    // that was downloaded.
    in.variables = {{s("I_DOD"), ZuvValue(QDate(2026, 1, 1))}, {s("I_DDO"), ZuvValue(QDate(2026, 1, 31))},
                    {s("POS_GOD"), ZuvValue(s("2026"))},       {s("A_FNAL"), ZuvValue(s("F_NALOG"))},
                    {s("G_BRPPP"), ZuvValue(s("1"))},          {s("GLK_PSNAL"), ZuvValue(s("PS"))}};
    in.configFile = s("PDV.INI");
    // 35 empty strings joined by 34 line breaks, plus the last one, make a configuration of 35
    // blank lines.
    in.configText = QStringList(35).join(u'\n') + u'\n';
    in.popdvIni = s("= {'3.2', 'Promet', 'PP', {{NIL, 'OSN18'}}}\n");
    in.systemFiles.insert(s("PPPDV.INI"), s("={'001', '[3.2:1]'}\n"));
    // Declared before the calculation, so the folder is there for the whole run and is deleted
    // with its contents on return.
    QTemporaryDir temp;
    in.tempFolder = temp.path();
    in.onQuestion = [](const QString&, bool yes) { return yes; };
    PdvCalculation calculation(std::move(in));
    try {
        return calculation.run();
    } catch (const ZuvError& e) {
        // The diagnostics live in the calculation object and would be lost with it, so they are
        // reported here. The error is then thrown on, as there is no result to return.
        ADD_FAILURE() << e.message().toStdString() << "\n" << calculation.diagnostics().join(u'\n').toStdString();
        throw;
    }
}

} // namespace

// The month as the server sends it fills the calculation's tables with what the full program
// reads: the orders' status, the lines' posting text, date of receipt and unit, the partners'
// address, place, tax number and VAT mark, the accounts' names. Over them the program runs through
// (its parameters at their defaults) and its books name each partner with the date of receipt; an
// order not official leaves them.
TEST_F(PdvApiTest, TheServedMonthFillsWhatTheFullProgramReads)
{
    // Sets the date of receipt on all lines dated in January 2026: the first 7 characters of
    // "2026-01-15" are "2026-01".
    const auto setReceipt = [](const char* day) {
        sql::Database db(s_server->dataDir() + s("/firms/00123/2026.db"));
        db.execute(s("UPDATE fin_glk SET datprij = ? WHERE substr(datum, 1, 7) = '2026-01'"), {s(day)});
    };
    setReceipt("2026-01-29");
    PdvCancellation token;
    const PdvSnapshot snapshot = api().downloadSnapshot(month(), token, {});
    // The downloaded snapshot already holds 29 January, so the shared database can be blanked
    // again before the checks.
    setReceipt("");
    const PdvInput input(snapshot);

    const std::vector<ZuvRecord>& orders = input.tables.value(s("F_NALOG"));
    // all_of is true for an empty list, so without this line a month with no orders would pass the
    // next check.
    ASSERT_FALSE(orders.empty());
    EXPECT_TRUE(std::all_of(orders.begin(), orders.end(), [](const ZuvRecord& o) { return o->find(u"STATUS") && o->find(u"STATUS")->isText(); }));
    const std::vector<ZuvRecord>& lines = input.tables.value(s("GLK"));
    ASSERT_FALSE(lines.empty());
    EXPECT_TRUE(lines.front()->find(u"VK") && lines.front()->find(u"VK")->isText());
    EXPECT_TRUE(lines.front()->find(u"SIFOJ") && lines.front()->find(u"SIFOJ")->isText());
    EXPECT_EQ(lines.front()->find(u"DATPRIJ")->date(), QDate(2026, 1, 29));
    // The empty record must still carry the field as a date without a value, not lack it.
    EXPECT_TRUE(input.emptyRecords.value(s("GLK"))->find(u"DATPRIJ")->isEmptyDate());
    const std::vector<ZuvRecord>& partners = input.tables.value(s("S_PP"));
    ASSERT_FALSE(partners.empty());
    for (const ZuvRecord& p : partners)
        ASSERT_TRUE(p->find(u"PDV") && p->find(u"PDV")->isLogical()) << field(p, "SIFRA").toStdString();
    EXPECT_TRUE(std::any_of(partners.begin(), partners.end(), [](const ZuvRecord& p) { return p->find(u"PDV")->logical(); }));
    for (const char* name : {"ADRESA", "POSTA", "PIB"})
        EXPECT_NE(field(partners.front(), name), s("<none>")) << name;
    EXPECT_NE(field(input.tables.value(s("S_KP")).front(), "NAZIV"), s("<none>"));
    EXPECT_FALSE(input.emptyRecords.value(s("S_SUB"))->find(u"PDV")->logical());

    const PdvCalculationResult result = calculate(input);
    int named = 0;
    QString order;
    for (const ZuvRecord& row : result.rows()) {
        const QString book = field(row, "TIP");
        if (book != u"IZ" && book != u"UV")
            continue;
        ++named;
        // Keeps the order of the last such row; the end of the test takes this order out of the
        // books.
        order = field(row, "NALOG");
        EXPECT_FALSE(field(row, "NAZIV").isEmpty()) << field(row, "BRDOK").toStdString();
        EXPECT_FALSE(field(row, "PIB").isEmpty()) << field(row, "BRDOK").toStdString();
        EXPECT_EQ(row->find(u"DAT_PRIJ")->date(), QDate(2026, 1, 29)) << field(row, "BRDOK").toStdString();
    }
    EXPECT_GT(named, 0);

    // The demo's book prints take this result too: each book it holds prints with its tax.
    auto forms = std::make_shared<pdv_test::MemorySources>();
    for (const QFileInfo& file : QDir(test::sourceDir() + s("/appserver/resources/demo_vat/APL")).entryInfoList({s("*.FRP")})) {
        QFile f(file.filePath());
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        forms->files.insert(file.fileName().toUpper(), QString::fromUtf8(f.readAll()));
    }
    PdvLegacyReports reports({forms, [](const QString& name) -> QString { throw ZuvError(s("Nema SYS fajla ") + name); },
                              {{s("I_DOD"), ZuvValue(QDate(2026, 1, 1))}, {s("I_DDO"), ZuvValue(QDate(2026, 1, 31))},
                               {s("G_FNAME"), ZuvValue(s("Demo firma"))}},
                              [](const QStringList&) { return 0; }, [] { return false; }});
    // The expected tax of each book, PDV18 and PDV8 added over all its rows. It is computed apart
    // from the print, so the two can be compared.
    QMap<QString, ZuvNumber> tax;
    for (const ZuvRecord& row : result.rows())
        tax[field(row, "TIP")] = tax.value(field(row, "TIP"), ZuvNumber::fromInt(0)) + row->find(u"PDV18")->number() + row->find(u"PDV8")->number();
    int printed = 0;
    // A book without rows in the result has no entry in the sums and is passed over; the count
    // after the loop makes sure that at least one was printed.
    for (const char* book : {"IR", "PA", "MP", "UR", "DA", "UV", "IO", "U0", "SD", "SK", "PO", "IZ", "TT"}) {
        if (!tax.contains(s(book)))
            continue;
        try {
            const test::PdfFile pdf(reports.render(result, s(book)));
            const QString shown = pdf.text();
            EXPECT_TRUE(shown.contains(s("PDV ukupno"))) << book;
            // As the footer writes money: a decimal comma and thousands by a point.
            QString total = tax.value(s(book)).round(2).fixed(2).replace(u'.', u',');
            // Points go in from the right, so positions further left stay valid. "1234567,80" has
            // its comma at 7: a point at 4, then at 1, gives "1.234.567,80". For a negative amount
            // the loop stops at 1: "-123456,00" becomes "-123.456,00", with no point after the
            // sign.
            for (qsizetype at = total.indexOf(u',') - 3; at > (total.startsWith(u'-') ? 1 : 0); at -= 3)
                total.insert(at, u'.');
            EXPECT_TRUE(shown.contains(total)) << book << " " << total.toStdString() << "\n" << shown.toStdString();
            ++printed;
        } catch (const ZuvError& e) {
            // A book that fails to print is reported by its name and the remaining books are still
            // tried.
            ADD_FAILURE() << book << ": " << e.message().toStdString();
        }
    }
    EXPECT_GT(printed, 0);

    // An order made not official again ("VNAL-NALOG" in the books) leaves the books.
    const QStringList key = order.split(u'-');
    // Both parts are used as indexes below. If no row was found, the order is empty and splits
    // into a single part, so the test stops here.
    ASSERT_EQ(key.size(), 2);
    const auto setStatus = [&](const char* status) {
        sql::Database db(s_server->dataDir() + s("/firms/00123/2026.db"));
        // The columns are trimmed because the order's text came through field(), which cuts the
        // blanks at its ends.
        db.execute(s("UPDATE f_nalog SET status = ? WHERE TRIM(vnal) = ? AND TRIM(brnal) = ?"), {s(status), key[0], key[1]});
    };
    setStatus("");
    PdvCancellation again;
    const PdvSnapshot draft = api().downloadSnapshot(month(), again, {});
    // The status goes back as soon as the draft is downloaded; the calculation below works from
    // the snapshot, not from the database.
    setStatus("*");
    const PdvCalculationResult without = calculate(PdvInput(draft));
    int left = 0;
    for (const ZuvRecord& row : without.rows()) {
        EXPECT_NE(field(row, "NALOG"), order);
        // Adds 1 for a row of either book and 0 otherwise, the same choice of rows that "named"
        // counted.
        left += field(row, "TIP") == u"IZ" || field(row, "TIP") == u"UV";
    }
    // At least one of the rows counted before belonged to the order, so the number must fall.
    EXPECT_LT(left, named);
}
