// The VAT records as the stand-in plays SEF and the tax administration, against the running server:
// the lists of two periods with every status, a record and its analytics (ZIP and UTF-16 CSV), the
// templates, a send once per request id entering the register, a stale correction, the return
// sent to the administration once, the refusals of a sealed period and a read-only firm, and the
// PPPDV 2027 data with its errors by path and its XML.

#include "appserver/vat/fin_pdv_return_rules.h"
#include "platform/sql/sqlite_db.h"
#include "testing/zuv_server_process.h"
#include "testing/zuv_server_test_call.h"
#include "vat/workflow/pdv_record_totals.h"
#include "vat/workflow/pdv_record_totals_test_support.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace zuv;

namespace {

// Decodes as UTF-8 because the expected messages hold letters such as č and ž; read as Latin-1,
// each of those would become two wrong characters and the exact comparisons of the refusals would
// fail.
QString s(const char* text)
{
    return QString::fromUtf8(text);
}

QString newRequestId()
{
    // Four random 32-bit values written as hexadecimal and joined give the 32 lower-case digits
    // the server asks of a request id; the same id in upper case is refused with 400 further down.
    QString id;
    // The width of 8 with a zero fill keeps the length fixed: 255 becomes 000000ff. Without the
    // fill, a small number would shorten the id and the server would refuse it now and then.
    for (int i = 0; i < 4; ++i)
        id += QStringLiteral("%1").arg(QRandomGenerator::global()->generate(), 8, 16, QChar(u'0'));
    return id;
}

// The suite's helpers over one running server and its databases. What a test sends stays there, so
// the tests that save use months apart from the counted ones, compare a list with its own size
// beforehand, or put the demo's data back when they are done.
class FinPdvSef : public zuv::test::ZuvServerOperatorsSuite
{
protected:
    // Builds the request that the pdv endpoints share: the period, the kind and whatever else the
    // call needs. The extra fields come by value, so the caller's object is left as it was.
    static QJsonObject body(const char* from, const char* to, const char* kind, QJsonObject more = {})
    {
        // The three common keys are inserted after the extras, so they replace any date_from,
        // date_to or kind that the extras carry.
        more.insert(s("date_from"), from);
        more.insert(s("date_to"), to);
        more.insert(s("kind"), kind);
        return more;
    }
    // Returns the rows of one kind in one period. Without refresh the server answers from its
    // saved list; with it the list is downloaded first.
    static QJsonArray list(const char* from, const char* to, const char* kind, bool refresh = false)
    {
        const auto a = post(s("/fin/pdv/sef-list"), body(from, to, kind, {{"refresh", refresh}}));
        // EXPECT and not ASSERT, because a fatal assertion can stand only in a function that
        // returns void. After a failed call the missing rows read as an empty array, so the
        // caller's own count fails too.
        EXPECT_EQ(a.status, 200) << a.detail().toStdString();
        return a.body.value(s("rows")).toArray();
    }
    // The firm's own database for 2026, opened directly by the tests that check a register row or
    // plant an archive, beside the server that works on the same file.
    static QString firmDbPath() { return s_server->dataDir() + s("/firms/00123/2026.db"); }
};

TEST_F(FinPdvSef, TheListsOfTwoPeriodsWithTheirStatuses)
{
    // One list request and the number of rows it must bring.
    struct Case
    {
        const char* from;
        const char* to;
        const char* kind;
        int count;
    };
    // The quarter has two returns and January has one of its own: the quarter's are 1009 and 1017,
    // January's is 1003, as the tests below read them. A return therefore belongs to its exact
    // period, and the quarter's list does not take in the month's.
    const Case cases[] = {{"2026-01-01", "2026-03-31", "PE", 5},  {"2026-02-01", "2026-02-28", "PE", 2},
                          {"2026-01-01", "2026-03-31", "ZE", 2},  {"2026-01-01", "2026-03-31", "EPP", 2},
                          {"2026-01-01", "2026-03-31", "PPP", 2}, {"2026-01-01", "2026-01-31", "PPP", 1}, {"2026-07-01", "2026-09-30", "PPP", 0},
                          {"2026-03-01", "2026-03-31", "ZE", 0}};
    for (const Case& c : cases)
        EXPECT_EQ(list(c.from, c.to, c.kind).size(), c.count) << c.kind << " " << c.from;

    // Gathers the distinct statuses over four kinds and two quarters, since the comparison below
    // needs the whole set and no one list has to hold it.
    QSet<QString> statuses;
    // The end of the quarter follows from its start: January gives 31 March, the other start gives
    // 30 June. A third quarter added to this loop would need its own end date.
    for (const char* kind : {"PE", "ZE", "EPP", "PPP"})
        for (const char* from : {"2026-01-01", "2026-04-01"})
            for (const QJsonValue& r : list(from, QString::fromLatin1(from).startsWith(u"2026-01") ? "2026-03-31" : "2026-06-30", kind)) {
                // The kinds spell the status key in different ways, so the two longer spellings
                // are tried before the plain Status. A row with none of them would put an empty
                // string into the set, and the comparison after the loops would fail.
                const QJsonObject o = r.toObject();
                statuses.insert(o.contains(s("VatRecordingStatus"))   ? o.value(s("VatRecordingStatus")).toString()
                                : o.contains(s("vatRecordingStatus")) ? o.value(s("vatRecordingStatus")).toString()
                                                                       : o.value(s("Status")).toString());
                EXPECT_EQ(o.value(s("TaxId")).toString().isEmpty(), false) << kind;
            }
    // Compared as a whole set: a status that no row shows fails as much as one that is not
    // expected.
    EXPECT_EQ(statuses, (QSet<QString>{s("Draft"), s("Recorded"), s("Replaced"), s("Corrected"), s("Cancelled")}));

    // A saved list before and after a download, highest id first.
    const auto before = post(s("/fin/pdv/sef-list"), body("2026-01-01", "2026-01-31", "PE", {{"refresh", false}}));
    // Without refresh nothing is asked of SEF, so the answer says the list was not checked.
    EXPECT_FALSE(before.body.value(s("checked")).toBool());
    // The same month with refresh: now the list is downloaded, marked as checked and given the
    // time it was saved.
    const auto fresh = post(s("/fin/pdv/sef-list"), body("2026-01-01", "2026-01-31", "PE", {{"refresh", true}}));
    EXPECT_TRUE(fresh.body.value(s("checked")).toBool());
    EXPECT_FALSE(fresh.body.value(s("saved_at")).toString().isEmpty());
    const auto after = post(s("/fin/pdv/sef-list"), body("2026-01-01", "2026-01-31", "PE", {{"refresh", false}}));
    // After the download the plain request is answered from the register, which the source names
    // as ERAC.
    EXPECT_EQ(after.body.value(s("source")).toString(), s("ERAC"));
    const QJsonArray quarter = list("2026-01-01", "2026-03-31", "PE");
    // Compares the two ends of the list, which is enough to tell descending from ascending order;
    // it needs at least two rows, and the quarter has five.
    EXPECT_GT(quarter.first().toObject().value(s("IndividualVatId")).toInt(), quarter.last().toObject().value(s("IndividualVatId")).toInt());

    // From 1 January to 15 February is neither a month nor a quarter, so the period is refused
    // before any list is made.
    EXPECT_EQ(post(s("/fin/pdv/sef-list"), body("2026-01-01", "2026-02-15", "PE")).status, 400);
    // The period is good here, so the 400 can come only from the unknown kind.
    EXPECT_EQ(post(s("/fin/pdv/sef-list"), body("2026-01-01", "2026-03-31", "XX")).status, 400);
}

TEST_F(FinPdvSef, ARecordAndItsAnalytics)
{
    // The part chooses what comes back: record gives the JSON document, analytics gives a file.
    // The id is text in the request and in the answer, while inside the document GroupVatId is a
    // number.
    const auto record = post(s("/fin/pdv/sef-detail"), body("2026-01-01", "2026-03-31", "ZE", {{"id", "501"}, {"part", "record"}}));
    ASSERT_EQ(record.status, 200) << record.detail().toStdString();
    EXPECT_EQ(record.body.value(s("id")).toString(), s("501"));
    EXPECT_EQ(record.body.value(s("document")).toObject().value(s("GroupVatId")).toInt(), 501);

    struct Case
    {
        // A return, the format its analytics must report and the bytes the file must begin with.
        const char* id;
        const char* format;
        // PK opens a ZIP archive, and ff fe is the byte-order mark of little-endian UTF-16. The
        // check thus looks at the file itself and not just at the format the answer claims.
        QByteArray start;
    };
    for (const Case& c : {Case{"1017", "zip", "PK"}, Case{"1009", "csv", "\xff\xfe"}}) {
        const auto a = post(s("/fin/pdv/sef-detail"), body("2026-01-01", "2026-03-31", "PPP", {{"id", c.id}, {"part", "analytics"}, {"refresh", true}}));
        ASSERT_EQ(a.status, 200) << a.detail().toStdString();
        const QJsonObject document = a.body.value(s("document")).toObject();
        EXPECT_EQ(document.value(s("format")).toString(), QString::fromLatin1(c.format));
        // The file travels as base64 because raw bytes cannot stand in a JSON string; it has to be
        // decoded before its first bytes mean anything.
        const QByteArray bytes = QByteArray::fromBase64(document.value(s("content")).toString().toLatin1());
        EXPECT_TRUE(bytes.startsWith(c.start)) << c.id;
        // A CSV has no members to list, so its checks end here.
        if (QLatin1String(c.format) != QLatin1String("zip"))
            continue;
        // The archive as any unzip lists it: its CSV members and the note beside them.
        QTemporaryDir dir;
        QFile zip(dir.filePath(s("a.zip")));
        ASSERT_TRUE(zip.open(QIODevice::WriteOnly));
        zip.write(bytes);
        // Closing writes out what is still buffered; unzip opens the file by name and would
        // otherwise find it cut short.
        zip.close();
        QProcess unzip;
        // The test needs the unzip program on the path. The option -l lists the members without
        // extracting them.
        unzip.start(s("unzip"), {s("-l"), zip.fileName()});
        // False both when the program does not finish within 30 seconds and when it could not be
        // started, so the exit code below is read only after a real run.
        ASSERT_TRUE(unzip.waitForFinished(30000));
        const QString listing = QString::fromUtf8(unzip.readAllStandardOutput());
        EXPECT_EQ(unzip.exitCode(), 0);
        // A member in a folder and one with its ending in capitals must both keep their names as
        // they are.
        for (const char* member : {"analitika/prilog1_deo1.csv", "prilog1_deo2.CSV", "napomena.txt"})
            EXPECT_TRUE(listing.contains(s(member))) << listing.toStdString();
    }
    // Another period's record, an unknown one, analytics of another kind.
    EXPECT_EQ(post(s("/fin/pdv/sef-detail"), body("2026-04-01", "2026-06-30", "ZE", {{"id", "501"}, {"part", "record"}})).status, 404);
    // An id that does not exist gets the same 404 as one that belongs to another period.
    EXPECT_EQ(post(s("/fin/pdv/sef-detail"), body("2026-01-01", "2026-03-31", "ZE", {{"id", "9"}, {"part", "record"}})).status, 404);
    // Record 501 exists in this quarter, but a ZE has no analytics. The request itself is wrong,
    // hence 400 and not 404.
    EXPECT_EQ(post(s("/fin/pdv/sef-detail"), body("2026-01-01", "2026-03-31", "ZE", {{"id", "501"}, {"part", "analytics"}})).status, 400);
}

// The demo firm pays VAT monthly: January's return is the one SEF made from the firm's own
// e-invoice data, that month's VAT order. Its Appendix 1 holds the sales at both rates on 1.2 (not
// 1.1, the new buildings), the cancelled sale on 1.6, the advance received on 1.8, the purchases on
// 6a.2, their cancellation on 6a.4 and the advance given on 6a.6; the return adds up and its
// analytics list the documents.
TEST_F(FinPdvSef, TheDemoFirmsMonthlyReturnIsMadeFromItsBooks)
{
    const QJsonArray january = list("2026-01-01", "2026-01-31", "PPP");
    // Fatal, because the next line takes element 0 of the array.
    ASSERT_EQ(january.size(), 1);
    const QJsonObject record = january[0].toObject();
    EXPECT_EQ(record.value(s("Id")).toInt(), 1003);
    // The rules run here in the test on the record the server returned, so the return is checked
    // apart from the server's own answer about it.
    EXPECT_TRUE(pdvRecordProblems(s("PPP"), pdvRecordAmounts(record)).isEmpty());
    const QJsonObject appendix = record.value(s("Appendix1")).toObject();
    // Each VAT follows from the base beside it: 10000.00 at 20 % gives 2000.00, 5500.00 at 20 %
    // gives 1100.00, and 2000.00 at 10 % gives 200.00.
    const std::pair<const char*, const char*> amounts[] = {
        {"_1_2_TaxableAmount20", "10000.00"}, {"_1_2_Vat20", "2000.00"},   {"_1_2_TaxableAmount10", "10000.00"}, {"_1_2_Vat10", "1000.00"},
        {"_1_6_TaxableAmount20", "500.00"},   {"_1_6_Vat20", "100.00"},    {"_1_8_TaxableAmount20", "2000.00"},  {"_1_8_Vat20", "400.00"},
        {"_6a_2_TaxableAmount20", "5500.00"}, {"_6a_2_Vat20", "1100.00"},  {"_6a_2_TaxableAmount10", "2000.00"}, {"_6a_2_Vat10", "200.00"},
        {"_6a_4_TaxableAmount20", "500.00"},  {"_6a_4_Vat20", "100.00"},   {"_6a_6_TaxableAmount20", "1000.00"}, {"_6a_6_Vat20", "200.00"}};
    for (const auto& [field, amount] : amounts)
        EXPECT_EQ(appendix.value(s(field)).toString(), s(amount)) << field;
    // A position with nothing in it must be absent, not present as 0.00.
    EXPECT_FALSE(appendix.contains(s("_1_1_TaxableAmount20")));
    // The return's own totals: 1.7 the sales less their decrease, 1.10 with the advance, the tax owed.
    EXPECT_EQ(record.value(s("_1_7_TaxableAmount20")).toString(), s("9500.00"));
    // VAT at 20 %: 2000.00 on sales less 100.00 for the cancelled one leaves 1900.00, and the
    // advance's 400.00 brings it to 2300.00.
    EXPECT_EQ(record.value(s("_1_10_Vat20")).toString(), s("2300.00"));
    // Tax charged is 2300.00 at 20 % and 1000.00 at 10 %, together 3300.00. Tax deducted is
    // 1100.00 + 200.00 − 100.00 + 200.00 = 1400.00. The difference owed is 1900.00.
    EXPECT_EQ(record.value(s("_11_1_Amount")).toString(), s("1900.00"));
    // The expected name is read from the central database and not written here, trimmed because
    // the stored value may carry blanks.
    const QString firmName = sql::Database(s_server->centralDatabase()).scalar(s("SELECT TRIM(naziv) FROM firms WHERE firm_id = '00123'"));
    EXPECT_EQ(record.value(s("CompanyDetails")).toString(), firmName);

    const auto a = post(s("/fin/pdv/sef-detail"), body("2026-01-01", "2026-01-31", "PPP", {{"id", "1003"}, {"part", "analytics"}}));
    ASSERT_EQ(a.status, 200) << a.detail().toStdString();
    // This return's analytics are a CSV in UTF-8, so they are decoded as such below, unlike those
    // of 1009, which start with a UTF-16 mark.
    EXPECT_EQ(a.body.value(s("document")).toObject().value(s("format")).toString(), s("csv"));
    const QString csv = QString::fromUtf8(QByteArray::fromBase64(a.body.value(s("document")).toObject().value(s("content")).toString().toLatin1()));
    // In SEF's columns: the register's id of an e-invoice, the partner's PIB, each rate's base and tax.
    EXPECT_TRUE(csv.startsWith(s("Pozicija u Prilogu 1;Broj dokumenta;SEF ID;"))) << csv.toStdString();
    // The line break in front ties the match to the start of a row, so 1.2 cannot be found inside
    // another position or amount.
    EXPECT_TRUE(csv.contains(s("\r\n1.2;IF-301/2026;70010301;Elektronska faktura;Izdati racun;"))) << csv.toStdString();
    // Nothing at 20 % and 10000.00 with its 1000.00 at 10 %; the closing line break shows that
    // these amounts end the row.
    EXPECT_TRUE(csv.contains(s(";06.01.2026;;0.00;0.00;10000.00;1000.00;\r\n"))) << csv.toStdString();
    // The third column, the SEF ID, is empty for this document: two semicolons stand together, and
    // the row keeps its number of columns.
    EXPECT_TRUE(csv.contains(s("\r\n6a.4;OD-01/2026;;Elektronska faktura;Umanjenje - Primljeni racun;"))) << csv.toStdString();
}

// The calculation archive's SEF part of a period: every kind's saved list, each record and each
// return's analytics by name; a return whose analytics SEF has not made is missing; a period that
// is no whole month or quarter has none.
TEST_F(FinPdvSef, TheArchiveDataOfAPeriodNamesWhatIsMissing)
{
    // Builds its request by hand because the archive covers the kinds together and takes no kind.
    // A period with gaps still answers 200, and the gaps are named in missing.
    const auto archiveData = [](const char* from, const char* to) {
        QJsonObject b{{"date_from", from}, {"date_to", to}};
        const auto a = post(s("/fin/pdv/archive-data"), b);
        EXPECT_EQ(a.status, 200) << a.detail().toStdString();
        return a.body;
    };
    // Downloads the ZE list so that its saved_at has a value below. The EPP list of this quarter
    // must not be refreshed by an earlier test, for it is expected here as never downloaded.
    list("2026-01-01", "2026-03-31", "ZE", true);
    const QJsonObject q1 = archiveData("2026-01-01", "2026-03-31");
    EXPECT_EQ(q1.value(s("missing")).toArray(), QJsonArray());
    const QJsonObject documents = q1.value(s("documents")).toObject();
    // The names have the form kind, id and part. There are thirteen: five PE, two ZE and two EPP
    // records, and for each of the two returns a record and its analytics.
    QStringList names = documents.keys();
    // Sorted so that the comparison rests on the names alone and not on the order in which the
    // server wrote them.
    names.sort();
    EXPECT_EQ(names, (QStringList{s("EPP-695-record.json"), s("EPP-701-record.json"), s("PE-3001-record.json"), s("PE-3002-record.json"),
                                  s("PE-3003-record.json"), s("PE-3004-record.json"), s("PE-3005-record.json"), s("PPP-1009-analytics.json"),
                                  s("PPP-1009-record.json"), s("PPP-1017-analytics.json"), s("PPP-1017-record.json"), s("ZE-498-record.json"),
                                  s("ZE-501-record.json")}))
        << names.join(u' ').toStdString();
    EXPECT_EQ(documents.value(s("ZE-501-record.json")).toObject().value(s("GroupVatId")).toInt(), 501);
    EXPECT_TRUE(documents.value(s("PPP-1017-record.json")).toObject().value(s("Appendix1")).isObject());
    // A saved return names the firm it is kept for.
    const QString firmName = sql::Database(s_server->centralDatabase())
                                 .scalar(s("SELECT TRIM(naziv) FROM firms WHERE firm_id = '00123'"));
    // Without this check an empty name in the database would equal a missing CompanyDetails, and
    // the comparison below would pass without proving anything.
    ASSERT_FALSE(firmName.isEmpty());
    EXPECT_EQ(documents.value(s("PPP-1017-record.json")).toObject().value(s("CompanyDetails")).toString(), firmName);
    EXPECT_TRUE(QByteArray::fromBase64(documents.value(s("PPP-1017-analytics.json")).toObject().value(s("content")).toString().toLatin1())
                    .startsWith("PK"));
    const QJsonObject lists = q1.value(s("lists")).toObject();
    // The ids of a saved list are text and stand in ascending order.
    EXPECT_EQ(lists.value(s("ZE")).toObject().value(s("ids")).toArray(), (QJsonArray{s("498"), s("501")}));
    EXPECT_FALSE(lists.value(s("ZE")).toObject().value(s("saved_at")).toString().isEmpty()) << "downloaded above";
    EXPECT_TRUE(lists.value(s("EPP")).toObject().value(s("saved_at")).isNull()) << "never downloaded";

    // The second quarter's return has no analytics at SEF yet.
    const QJsonObject q2 = archiveData("2026-04-01", "2026-06-30");
    // A missing document is named exactly as it would be among the documents, so a caller can
    // match the two lists by name.
    EXPECT_EQ(q2.value(s("missing")).toArray(), QJsonArray{s("PPP-1021-analytics.json")});
    // The record itself is still delivered: one gap does not hold back the rest of the period.
    EXPECT_TRUE(q2.value(s("documents")).toObject().contains(s("PPP-1021-record.json")));

    // Sixteen days inside January: the call succeeds but brings no documents, and nothing counts
    // as missing.
    const QJsonObject free = archiveData("2026-01-05", "2026-01-20");
    EXPECT_TRUE(free.value(s("documents")).toObject().isEmpty());
    EXPECT_TRUE(free.value(s("missing")).toArray().isEmpty());
    // January 2025 is a whole month and still gets 400, while the free range above gets 200 with
    // nothing in it.
    EXPECT_EQ(post(s("/fin/pdv/archive-data"), QJsonObject{{"date_from", "2025-01-01"}, {"date_to", "2025-01-31"}}).status, 400);
}

TEST_F(FinPdvSef, ATemplateForEveryKind)
{
    for (const char* kind : {"PE", "ZE", "EPP", "PPP"}) {
        const auto a = post(s("/fin/pdv/sef-template"), body("2026-04-01", "2026-06-30", kind));
        ASSERT_EQ(a.status, 200) << a.detail().toStdString();
        const QJsonArray fields = a.body.value(s("fields")).toArray();
        // Fatal, because the loop below would pass over an empty list without checking anything.
        ASSERT_FALSE(fields.isEmpty()) << kind;
        // Here a field's path is an array of steps into a nested document; the 2027 data below
        // name their fields by a single text instead.
        for (const QJsonValue& f : fields)
            EXPECT_TRUE(f.toObject().value(s("path")).isArray()) << kind;
        EXPECT_FALSE(a.body.value(s("pib")).toString().isEmpty());
        EXPECT_FALSE(a.body.value(s("readonly")).toBool());
        // The template carries Appendix 1 for a return and for no other kind in the loop, so the
        // check works in both directions.
        EXPECT_EQ(a.body.contains(s("appendix1")), QLatin1String(kind) == QLatin1String("PPP")) << kind;
    }
}

TEST_F(FinPdvSef, ARecordIsSentOnceEntersTheRegisterAndIsCorrectedOnlyAtItsRevision)
{
    // Amounts go both as text and as a whole number: 1500.50 at 20 % is 300.10, and the record is
    // still accepted with 300 as its VAT.
    const QJsonObject document{{"VatDeductionRecordNumber", "EPP-5/26"},
                               {"TurnoverAsSupplier", QJsonObject{{"TurnoverExceptForTransferOfTheRight",
                                                                   QJsonObject{{"TurnoverAtRateOf20Percent",
                                                                                QJsonObject{{"Invoice_Base", "1500.50"}, {"Invoice_Vat", 300}}}}}}}};
    // One id is kept for the whole test: refused first for want of a confirmation, then sent in
    // earnest, then sent again.
    const QString rid = newRequestId();
    const auto send = [&](QJsonObject more) {
        // The usual document is used unless the call brings its own. Testing for undefined tells a
        // key that was not given from one that was given with an empty value.
        more.insert(s("document"), more.value(s("document")).isUndefined() ? QJsonValue(document) : more.value(s("document")));
        return post(s("/fin/pdv/sef-save"), body("2026-05-01", "2026-05-31", "EPP", more));
    };
    // The size beforehand is the base for both later checks: unchanged after the refusals, one
    // more after two equal sends.
    const int listed = list("2026-05-01", "2026-05-31", "EPP").size();
    // Refusals that send nothing.
    struct Refusal
    {
        QJsonObject more;
        int status;
        const char* detail;
    };
    // Faults of the request itself, a missing confirmation or a malformed id, answer 400; faults
    // of the document answer 422. The last case sends 1.5 as a JSON number, while the good
    // document has 300 as a number and 1500.50 as text.
    const Refusal refusals[] = {
        {{{"request_id", rid}}, 400, "Slanje na SEF nije potvrđeno."},
        {{{"request_id", "ABC"}, {"confirmed", true}}, 400, "Identifikator zahteva mora imati 32 heksadecimalne cifre."},
        {{{"request_id", rid.toUpper()}, {"confirmed", true}}, 400, "Identifikator zahteva mora imati 32 heksadecimalne cifre."},
        {{{"request_id", newRequestId()}, {"confirmed", true}, {"document", QJsonObject{{"Unknown", "1"}}}}, 422,
         "Polje Unknown nije deo obrasca evidencije."},
        {{{"request_id", newRequestId()}, {"confirmed", true}, {"document", QJsonObject{{"VatForImport", QJsonObject{{"TotalPaidVat", 1.5}}}}}},
         422, "Neispravna vrednost polja Ukupno plaćeni PDV pri uvozu."},
    };
    for (const Refusal& r : refusals) {
        const auto a = send(r.more);
        EXPECT_EQ(a.status, r.status) << r.detail;
        EXPECT_EQ(a.detail(), s(r.detail));
    }
    EXPECT_EQ(list("2026-05-01", "2026-05-31", "EPP").size(), listed);

    // The id that was refused above without a confirmation works now, so a refused request does
    // not use it up.
    const auto first = send({{"request_id", rid}, {"confirmed", true}});
    ASSERT_EQ(first.status, 200) << first.detail().toStdString();
    const QString id = first.body.value(s("id")).toString();
    const auto again = send({{"request_id", rid}, {"confirmed", true}});
    EXPECT_EQ(again.body, first.body) << "the same request answers its first result";
    const QJsonArray rows = list("2026-05-01", "2026-05-31", "EPP");
    // Two sends with one request id have added one row. The check is fatal because the first row
    // is read next.
    ASSERT_EQ(rows.size(), listed + 1);
    // The new record has the highest id and so stands first in the list.
    EXPECT_EQ(rows.first().toObject().value(s("Status")).toString(), s("Recorded"));
    // Compared as text: had the amount passed through a floating-point number, it could have come
    // back as 1500.5.
    EXPECT_EQ(rows.first().toObject().value(s("TurnoverAsSupplier")).toObject().value(s("TurnoverExceptForTransferOfTheRight")).toObject()
                  .value(s("TurnoverAtRateOf20Percent")).toObject().value(s("Invoice_Base")).toString(),
              s("1500.50")) << "an amount stays its digits";

    // The register's row of the record: box T, its JSON as the file.
    const QJsonObject erac = first.body.value(s("erac")).toObject();
    EXPECT_EQ(erac.value(s("box")).toString(), s("T"));
    sql::Database db(firmDbPath());
    const auto stored = db.query(s("SELECT eserv, box, id, status, path, file, brdok FROM erac WHERE box = 'T' AND id = ?"), {id});
    // Fatal, since the columns are read by position below: 3 is the status, 4 the path, 5 the file
    // and 6 the document number.
    ASSERT_EQ(stored.size(), 1);
    EXPECT_EQ(stored[0][3], s("Recorded"));
    EXPECT_EQ(stored[0][4], s("/pdv/sef/epp/"));
    EXPECT_EQ(stored[0][5], id + s(".json"));
    EXPECT_EQ(stored[0][6], s("EPP-5/26"));

    // A correction at its revision; a stale one refused.
    const auto prepared = post(s("/fin/pdv/sef-update-prepare"), body("2026-05-01", "2026-05-31", "EPP", {{"id", id}}));
    // Preparing a correction hands out the revision that the update must bring back.
    ASSERT_EQ(prepared.status, 200) << prepared.detail().toStdString();
    const QString revision = prepared.body.value(s("revision")).toString();
    // A correction carries just the fields that change; the others of the record are not repeated.
    const QJsonObject change{{"VatDeductionRecordNumber", "EPP-5a/26"}};
    // Each call makes a new request id. With the old one the server would repeat its first answer,
    // and the check of the revision would never be reached.
    const auto update = [&](const QString& previous) {
        return post(s("/fin/pdv/sef-update"), body("2026-05-01", "2026-05-31", "EPP",
                                                  {{"id", id}, {"document", change}, {"confirmed", true}, {"request_id", newRequestId()},
                                                   {"previous_revision", previous}}));
    };
    const auto corrected = update(revision);
    ASSERT_EQ(corrected.status, 200) << corrected.detail().toStdString();
    // A correction that succeeds raises the revision by one, and that is what makes the number
    // held here stale for the next call.
    EXPECT_EQ(corrected.body.value(s("revision")).toString(), QString::number(revision.toInt() + 1));
    // The same change at the revision already used: a 409 tells the caller to read the record
    // again, so one user's correction does not silently cover another's.
    const auto stale = update(revision);
    EXPECT_EQ(stale.status, 409);
    EXPECT_EQ(stale.detail(), s("Evidencija ID %1 je u međuvremenu izmenjena. Osvežite listu na SEF-u.").arg(id));
    // The correction changes the number in the existing register row, found by the same box and
    // id; the connection opened earlier sees what the server wrote since.
    EXPECT_EQ(db.scalar(s("SELECT brdok FROM erac WHERE box = 'T' AND id = ?"), {id}), s("EPP-5a/26"));
}

// The figures of a record are added up before it is recorded, as the record form adds them (the
// shared table of vat/workflow/pdv_record_totals_cases.json): every amount in dinars and paras,
// each VAT beside its base, each total of its parts, an EPP's deduction within its VAT; what is
// recorded enters the register with each rate's base and VAT.
TEST_F(FinPdvSef, ARecordThatDoesNotAddUpIsRefusedAndEachRateIsRegistered)
{
    // What the register keeps of each record the table accepts: osn_20, pdv_20, osn_10, pdv_10.
    const QHash<QString, QStringList> registered{
        {s("PE at both rates"), {s("1000.00"), s("200.00"), s("500.00"), s("50.00")}},
        {s("ZE with its 10 %"), {s("3932126.05"), s("786425.21"), s("300.00"), s("30.00")}},
        {s("EPP of 1000.00 VAT on 5000.00, all deducted"), {s("5000.00"), s("1000.00"), s(""), s("")}}};
    // The cases come from the table that other tests read as well, so a change there changes what
    // this test sends and expects.
    const QJsonArray records = pdv_totals_test::cases().value(s("records")).toArray();
    ASSERT_FALSE(records.isEmpty());
    sql::Database db(firmDbPath());
    int accepted = 0;
    for (const QJsonValue& v : records) {
        const QJsonObject c = v.toObject();
        const std::string name = c.value(s("name")).toString().toStdString();
        // Kept in a variable because the calls below take a pointer into it, which is valid only
        // while this array lives.
        const QByteArray kind = c.value(s("kind")).toString().toLatin1();
        // Counted anew for each case, since the accepted ones add rows as the loop goes on.
        const int listed = list("2026-07-01", "2026-09-30", kind.constData()).size();
        QJsonObject more{{"document", c.value(s("document"))}, {"confirmed", true}, {"request_id", newRequestId()}};
        // A return also has to state that its Appendix 1 was reviewed, so that the answer under
        // test is the one about its sums.
        if (kind == "PPP")
            more.insert(s("appendix1_reviewed"), true);
        const auto sent = post(s("/fin/pdv/sef-save"), body("2026-07-01", "2026-09-30", kind.constData(), more));
        // A text in refused means the case must fail with exactly that message and leave the list
        // as long as it was; an empty one means the record must be accepted.
        if (!c.value(s("refused")).toString().isEmpty()) {
            EXPECT_EQ(sent.status, 422) << name;
            EXPECT_EQ(sent.detail(), c.value(s("refused")).toString()) << name;
            EXPECT_EQ(list("2026-07-01", "2026-09-30", kind.constData()).size(), listed) << name << ": nothing recorded";
            continue;
        }
        ASSERT_EQ(sent.status, 200) << name << ": " << sent.detail().toStdString();
        ++accepted;
        const QJsonObject erac = sent.body.value(s("erac")).toObject();
        // The box is taken from the answer because it differs by kind: a PE goes to S and an EPP
        // to T.
        const auto row = db.query(s("SELECT osn_20, pdv_20, osn_10, pdv_10 FROM erac WHERE box = ? AND id = ?"),
                                  {erac.value(s("box")).toString(), sent.body.value(s("id")).toString()});
        ASSERT_EQ(row.size(), 1) << name;
        // A case accepted but not named in the map gives an empty list here and fails. An EPP has
        // no 10 % part, so its last two columns must be empty text and not 0.00.
        EXPECT_EQ(row[0], registered.value(c.value(s("name")).toString())) << name;
    }
    // Catches the opposite gap: a record named in the map that the table no longer has, or no
    // longer accepts.
    EXPECT_EQ(accepted, registered.size());
}

// One calculation, one individual VAT record: a second PE with the calculation number of one that
// stands is refused; a number whose record SEF cancelled or replaced may be used again.
TEST_F(FinPdvSef, ASecondIndividualRecordOfOneCalculationIsRefused)
{
    const auto send = [&](const char* number, const char* from = "2026-08-01", const char* to = "2026-08-31") {
        // The figures add up, 100.00 at 20 % being 20.00, so a refusal can come only from the
        // calculation number.
        const QJsonObject document{{"CalculationNumber", number}, {"BaseAmount20", "100.00"}, {"Vat20", "20.00"}, {"TotalCalculatedVat", "20.00"}};
        return post(s("/fin/pdv/sef-save"), body(from, to, "PE", {{"document", document}, {"confirmed", true}, {"request_id", newRequestId()}}));
    };
    // Counted before the first send, so the sum at the end includes that one too.
    const int listed = list("2026-08-01", "2026-08-31", "PE").size();
    const auto first = send("IR-800/26");
    ASSERT_EQ(first.status, 200) << first.detail().toStdString();
    const QString id = first.body.value(s("id")).toString();
    // Declared after the first send because two of the expected messages name the id it was given.
    const struct
    {
        // A number to send, the answer it must get and, for a refusal, its text. The number with
        // blanks around it counts as the same calculation, so blanks do not make a second one.
        const char* number;
        int status;
        QString detail;
    } cases[] = {
        {"IR-800/26", 409, s("Pojedinačna evidencija za broj obračuna IR-800/26 već postoji (ID %1).").arg(id)},
        {"  IR-800/26 ", 409, s("Pojedinačna evidencija za broj obračuna IR-800/26 već postoji (ID %1).").arg(id)},
        // January's record of the demo, in another month: still the same calculation.
        {"13-2026", 409, s("Pojedinačna evidencija za broj obračuna 13-2026 već postoji (ID 3001).")},
        {"UR-3/26", 200, s("")},  // cancelled at SEF (3004)
        {"IR-12/26", 200, s("")}, // replaced at SEF (3005)
        {"IR-801/26", 200, s("")},
    };
    for (const auto& c : cases) {
        const auto a = send(c.number);
        EXPECT_EQ(a.status, c.status) << c.number << ": " << a.detail().toStdString();
        // The text is compared for refusals alone; an accepted record has no message to check.
        if (c.status != 200)
            EXPECT_EQ(a.detail(), c.detail) << c.number;
    }
    // Four more: IR-800/26 from the first send, then UR-3/26, IR-12/26 and IR-801/26. The three
    // refused sends have added nothing.
    EXPECT_EQ(list("2026-08-01", "2026-08-31", "PE").size(), listed + 4);
    // A correction keeps its own number, and takes no other record's.
    const auto prepared = post(s("/fin/pdv/sef-update-prepare"), body("2026-08-01", "2026-08-31", "PE", {{"id", id}}));
    ASSERT_EQ(prepared.status, 200) << prepared.detail().toStdString();
    // Both calls use the one revision prepared above. That works because the first is refused and
    // leaves the revision as it is.
    const auto update = [&](const char* number) {
        return post(s("/fin/pdv/sef-update"),
                    body("2026-08-01", "2026-08-31", "PE",
                         {{"id", id}, {"document", QJsonObject{{"CalculationNumber", number}}}, {"confirmed", true}, {"request_id", newRequestId()},
                          {"previous_revision", prepared.body.value(s("revision")).toString()}}));
    };
    // IR-801/26 was recorded in the loop above and stands under another id, so this record may not
    // take its number.
    EXPECT_EQ(update("IR-801/26").status, 409);
    // Its own number must not count as a duplicate of itself. Success at the same revision also
    // shows that the 409 before it was about the number and not about a stale revision.
    const auto kept = update("IR-800/26");
    EXPECT_EQ(kept.status, 200) << kept.detail().toStdString();
}

TEST_F(FinPdvSef, AReturnGoesToTheAdministrationOnce)
{
    // The kind ADMIN sends on a return that SEF already holds: the id names it, and the document
    // stays empty.
    const auto send = [&](const char* id, const char* from, const char* to) {
        return post(s("/fin/pdv/sef-save"),
                    body(from, to, "ADMIN", {{"id", id}, {"document", QJsonObject()}, {"confirmed", true}, {"request_id", newRequestId()}}));
    };
    const auto first = send("1017", "2026-01-01", "2026-03-31");
    ASSERT_EQ(first.status, 200) << first.detail().toStdString();
    EXPECT_EQ(first.body.value(s("result")).toObject().value(s("Status")).toString(), s("Poslato"));
    const QJsonArray rows = list("2026-01-01", "2026-03-31", "PPP");
    // The state of the sending is kept with the return and shows in its ordinary PPP list, where
    // 1017 stands first as the higher id.
    EXPECT_TRUE(rows.first().toObject().value(s("NvxAdministrationStatus")).toString().startsWith(s("Poslato 2")));
    // A new request id again, so this is a second attempt and not the repeat of an answered
    // request, which would bring 200 once more.
    const auto second = send("1017", "2026-01-01", "2026-03-31");
    EXPECT_EQ(second.status, 409);
    EXPECT_EQ(second.detail(), s("Prijava ID 1017 je već poslata poreskoj administraciji."));
    // This return is not sent anywhere above in the test; the demo data already hold it as sent.
    EXPECT_EQ(send("1021", "2026-04-01", "2026-06-30").status, 409) << "sent before";
    // 1009 is in the same quarter but not in the status Snimljen, and that alone stops it.
    EXPECT_EQ(send("1009", "2026-01-01", "2026-03-31").detail(), s("Poreskoj administraciji se šalje samo sačuvana prijava (status Snimljen)."));
}

TEST_F(FinPdvSef, NothingGoesForASealedPeriodOrAReadOnlyFirm)
{
    // A document that adds up, 1000 at 20 % being 200, so that neither refusal below can come from
    // its figures.
    const QJsonObject document{{"CalculationNumber", "IR-99/26"}, {"BaseAmount20", 1000}, {"Vat20", 200}, {"TotalCalculatedVat", "200.00"}};
    // Takes the token as an argument, because one send must go in the session opened while the
    // firm is read-only.
    const auto send = [&](const char* from, const char* to, const QString& token) {
        return test::firmPost(s_server->url(), s("/fin/pdv/sef-save"),
                              body(from, to, "PE", {{"document", document}, {"confirmed", true}, {"request_id", newRequestId()}}), token);
    };
    {
        // The inner block closes this connection before the server is asked to work with the same
        // database.
        sql::Database db(firmDbPath());
        // The test may run before the server has made this table, hence IF NOT EXISTS. The INSERT
        // below gives no column names, so its seventeen values depend on this order of columns.
        db.execute(s("CREATE TABLE IF NOT EXISTS _zuv_pdv_archives(id TEXT PRIMARY KEY, date_from TEXT NOT NULL, "
                     "date_to TEXT NOT NULL, created_at TEXT NOT NULL, sealed_at TEXT NOT NULL DEFAULT '', "
                     "operator TEXT NOT NULL, operator_name TEXT NOT NULL DEFAULT '', revision INTEGER NOT NULL, "
                     "status TEXT NOT NULL, supersedes TEXT NOT NULL DEFAULT '', changes INTEGER NOT NULL, "
                     "dbf TEXT NOT NULL, dbf_sha256 TEXT NOT NULL, bundle TEXT NOT NULL, companions TEXT NOT NULL, "
                     "source_hashes TEXT NOT NULL, fingerprint TEXT NOT NULL)"));
        // The period and the status approved are enough to close June: sealed_at is left empty,
        // and the refusal still comes.
        db.execute(s("INSERT INTO _zuv_pdv_archives VALUES('sealed-june', '2026-06-01', '2026-06-30', '', '', '00', '', 1, 'approved', '', 0, "
                     "'', '', '', '', '', '')"));
    }
    const auto sealed = send("2026-06-01", "2026-06-30", s_token);
    EXPECT_EQ(sealed.status, 409);
    EXPECT_EQ(sealed.detail(), s("PDV obračun ovog perioda je odobren: slanje na SEF nije dozvoljeno."));
    // The refusal comes before anything is sent or recorded, so June stays empty.
    EXPECT_EQ(list("2026-06-01", "2026-06-30", "PE").size(), 0);

    {
        sql::Database central(s_server->centralDatabase());
        central.execute(s("UPDATE firm_access SET readonly = 1 WHERE oper_id = '00'"), {});
    }
    // Logs in after the change, so the new session starts with the reduced right.
    const QString token = login();
    const auto readOnly = send("2026-04-01", "2026-04-30", token);
    {
        // The right is given back before the answer is looked at, so a failed check cannot leave
        // the firm read-only for the tests that follow.
        sql::Database central(s_server->centralDatabase());
        central.execute(s("UPDATE firm_access SET readonly = 0 WHERE oper_id = '00'"), {});
    }
    EXPECT_EQ(readOnly.status, 403);
    EXPECT_EQ(readOnly.detail(), s("Firma je otvorena samo za pregled."));
    // The same document, month and operator now pass, which shows that the read-only flag was the
    // reason for the 403.
    const auto sent = send("2026-04-01", "2026-04-30", s_token);
    ASSERT_EQ(sent.status, 200) << sent.detail().toStdString();
    EXPECT_EQ(sent.body.value(s("erac")).toObject().value(s("box")).toString(), s("S"));
}

TEST_F(FinPdvSef, ThePppdv2027DataWithItsErrorsAndItsXml)
{
    // One endpoint serves the profile, its saving, the preparation of a return and its validation;
    // the operation in the request chooses the step.
    const auto xml = [&](QJsonObject more) { return post(s("/fin/pdv/xml2027"), body("2026-01-01", "2026-03-31", "PPP", more)); };
    // The profile: an invalid one is not kept and brings no revision.
    const auto profile = xml({{"operation", "profile"}});
    ASSERT_EQ(profile.status, 200) << profile.detail().toStdString();
    const QString profileRevision = profile.body.value(s("revision")).toString();
    // Two values are wrong on purpose, an e-mail that is no address and a JMBG of three digits;
    // the others are good.
    QJsonObject values{{"Naziv", "Demo firma"}, {"Mesto", "Beograd"}, {"Adresa", "Glavna 1"}, {"Email", "nije-adresa"},
                       {"OdgovornoLice", "Petar Petrović"}, {"JMBG", "123"}, {"Uloga", "1"}};
    const auto invalid = xml({{"operation", "save-profile"}, {"values", values}, {"revision", profileRevision},
                              {"source_hash", profile.body.value(s("source_hash"))}, {"attachments", QJsonObject()}});
    // Bad values are a result and not a failed call: the status is 200, and valid and errors tell
    // the rest.
    ASSERT_EQ(invalid.status, 200) << invalid.detail().toStdString();
    EXPECT_FALSE(invalid.body.value(s("valid")).toBool());
    EXPECT_FALSE(invalid.body.contains(s("revision")));
    QStringList paths;
    for (const QJsonValue& e : invalid.body.value(s("errors")).toArray())
        paths.append(e.toObject().value(s("path")).toString());
    // Exactly these two paths in this order, so a good field reported by mistake fails the test as
    // well.
    EXPECT_EQ(paths, (QStringList{s("Email"), s("JMBG")}));
    // Read again to see that the refused save has not moved the revision; the next save depends on
    // that, as it brings the same number.
    EXPECT_EQ(xml({{"operation", "profile"}}).body.value(s("revision")).toString(), profileRevision);
    values.insert(s("Email"), "pdv@demo.rs");
    values.insert(s("JMBG"), "0101990710011");
    const auto saved = xml({{"operation", "save-profile"}, {"values", values}, {"revision", profileRevision},
                            {"source_hash", profile.body.value(s("source_hash"))}, {"attachments", QJsonObject()}});
    EXPECT_TRUE(saved.body.value(s("valid")).toBool());
    // The accepted save raises the revision by one.
    EXPECT_EQ(saved.body.value(s("revision")).toString(), QString::number(profileRevision.toInt() + 1));

    // The return: the submission date missing is named by its path; then a valid XML.
    const auto prepared = xml({{"operation", "prepare"}, {"id", "1017"}});
    ASSERT_EQ(prepared.status, 200) << prepared.detail().toStdString();
    // The values to send back, keyed by path, as a user would leave them after opening the form.
    QJsonObject entries;
    int editable = 0;
    for (const QJsonValue& f : prepared.body.value(s("fields")).toArray()) {
        const QJsonObject d = f.toObject();
        // A value that is not text, such as null, goes back as an empty string, so a field without
        // a value is still present in the request.
        entries.insert(d.value(s("path")).toString(), d.value(s("value")).isString() ? d.value(s("value")).toString() : QString());
        editable += d.value(s("editable")).toBool() ? 1 : 0;
    }
    EXPECT_GT(editable, 24) << "three pages of twelve";
    QJsonObject request{{"operation", "validate"}, {"id", "1017"}, {"values", entries}, {"revision", prepared.body.value(s("revision"))},
                        {"source_hash", prepared.body.value(s("source_hash"))}, {"attachments", QJsonObject()}};
    // The values are sent back untouched, and the date of submission is the first thing found
    // wanting.
    const auto missing = xml(request);
    ASSERT_EQ(missing.status, 200) << missing.detail().toStdString();
    EXPECT_FALSE(missing.body.value(s("valid")).toBool());
    EXPECT_EQ(missing.body.value(s("errors")).toArray().first().toObject().value(s("path")).toString(), s("DatumPodnosenja"));
    entries.insert(s("DatumPodnosenja"), "2026-04-20");
    // Characters that mean something in XML are put where an amount belongs; they must be reported
    // at their field and not reach the file.
    entries.insert(s("Pozicija._1_1_Vat20"), "<&>");
    // The request holds its own copy of the values, so each change to entries has to be inserted
    // again before the next call.
    request.insert(s("values"), entries);
    EXPECT_EQ(xml(request).body.value(s("errors")).toArray().first().toObject().value(s("path")).toString(), s("Pozicija._1_1_Vat20"));
    // 1.2 changed alone: its VAT and 1.7 no longer follow from it.
    entries.insert(s("Pozicija._1_1_Vat20"), "0.00");
    entries.insert(s("Pozicija._1_2_TaxableAmount20"), "4000000.00");
    request.insert(s("values"), entries);
    const auto unbalanced = xml(request);
    // Two errors and no more. The totals after 1.7 are added up from the 1.7 that was given, which
    // has not changed, so they still agree with it.
    EXPECT_FALSE(unbalanced.body.value(s("valid")).toBool());
    QStringList wrong;
    for (const QJsonValue& e : unbalanced.body.value(s("errors")).toArray())
        wrong.append(e.toObject().value(s("path")).toString() + u' ' + e.toObject().value(s("message")).toString());
    EXPECT_EQ(wrong, (QStringList{s("Pozicija._1_2_Vat20 Polje _1_2_Vat20 iznosi 786425.21, a Polje _1_2_TaxableAmount20 4000000.00 × 20 % daje 800000.00."),
                         s("Pozicija._1_7_TaxableAmount20 Polje _1_7_TaxableAmount20 iznosi 3932126.05, a Polje _1_1_TaxableAmount20 + "
                           "Polje _1_2_TaxableAmount20 + Polje _1_3_TaxableAmount20 + Polje _1_4_TaxableAmount20 + Polje _1_5_TaxableAmount20 − "
                           "Polje _1_6_TaxableAmount20 daje 4000000.00.")}));
    // A sale of 1005.00 with its 201.00 added to 1.1 and to every total after it (1.7, 1.10, 9.1,
    // 9.2, 9.5, 9.6, 9.7 and the tax owed of 11.1): the return adds up.
    entries.insert(s("Pozicija._1_2_TaxableAmount20"), "3932126.05");
    // 1005.00 at 20 % is 201.00. Each base total rises by the first and each VAT total by the
    // second: 3932126.05 becomes 3933131.05, and 786425.21 becomes 786626.21.
    entries.insert(s("Pozicija._1_1_TaxableAmount20"), "1005.00");
    entries.insert(s("Pozicija._1_1_Vat20"), "201.00");
    entries.insert(s("Pozicija._1_7_TaxableAmount20"), "3933131.05");
    entries.insert(s("Pozicija._1_7_Vat20"), "786626.21");
    entries.insert(s("Pozicija._1_10_Vat20"), "786626.21");
    entries.insert(s("Pozicija._9_1_Amount"), "3933131.05");
    entries.insert(s("Pozicija._9_2_Amount"), "786626.21");
    entries.insert(s("Pozicija._9_7_Amount"), "786626.21");
    // 9.5 was 3917126.05 and 9.6 was 3933626.05; both take the new 1005.00 although they differ
    // from 9.1 and from each other.
    entries.insert(s("Pozicija._9_5_Amount"), "3918131.05");
    entries.insert(s("Pozicija._9_6_Amount"), "3934631.05");
    entries.insert(s("Pozicija._11_1_Amount"), "777219.29");
    // A name may hold these characters, unlike an amount. They have to be escaped in the file, and
    // the parser below would stop at them if they were not.
    entries.insert(s("OdgovornoLice"), "Petar <Petrović> & sin");
    request.insert(s("values"), entries);
    // The calls refused above have not moved the revision, so the one handed out by prepare still
    // holds here.
    const auto valid = xml(request);
    ASSERT_TRUE(valid.body.value(s("valid")).toBool()) << QJsonDocument(valid.body).toJson().toStdString();
    const QString filename = valid.body.value(s("filename")).toString();
    EXPECT_TRUE(filename.endsWith(s(".xml")));
    // The server's name is joined to a folder below; without separators and double dots the file
    // stays inside it.
    EXPECT_FALSE(filename.contains(u'/') || filename.contains(u'\\') || filename.contains(s("..")));
    QTemporaryDir dir;
    QFile file(dir.filePath(filename));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray::fromBase64(valid.body.value(s("xml")).toString().toLatin1()));
    // Closed first so that the whole text is on disk when the parser opens it.
    file.close();
    QProcess lint;
    // Needs xmllint on the path. With --noout it parses without printing and reports whether the
    // XML is well formed; no schema is given.
    lint.start(s("xmllint"), {s("--noout"), file.fileName()});
    ASSERT_TRUE(lint.waitForFinished(30000));
    EXPECT_EQ(lint.exitCode(), 0) << lint.readAllStandardError().toStdString();
    // The same data again, at the old revision: refused.
    const auto stale = xml(request);
    // The valid call saved its data and so used up the revision; sending exactly the same again is
    // therefore out of date.
    EXPECT_EQ(stale.status, 409);
    EXPECT_EQ(stale.detail(), s("Podaci prijave su u međuvremenu izmenjeni. Otvorite izvoz ponovo."));
}

// A return's 2027 data add up as its form says, as the rules themselves do (the shared table of
// vat/workflow/pdv_record_totals_cases.json): every total of sections 1, 2, 6a, 6b, 7, 9, 10 and
// 11, each VAT beside its base, every amount in dinars and paras; the first position refused is
// the first error, and data that add up give their XML.
TEST_F(FinPdvSef, AReturnsDataAddUpAsItsFormSays)
{
    const auto xml = [&](QJsonObject more) { return post(s("/fin/pdv/xml2027"), body("2026-01-01", "2026-03-31", "PPP", more)); };
    const QJsonArray returns = pdv_totals_test::cases().value(s("returns")).toArray();
    // An empty table would let the loop pass without a single check.
    ASSERT_FALSE(returns.isEmpty());
    for (const QJsonValue& v : returns) {
        const QJsonObject c = v.toObject();
        const std::string name = c.value(s("name")).toString().toStdString();
        const QString id = c.value(s("id")).toString();
        // The positions as the return has them at SEF (earlier data saved here aside), then the
        // case's changes.
        const QJsonObject record =
            post(s("/fin/pdv/sef-detail"), body("2026-01-01", "2026-03-31", "PPP", {{"id", id}, {"part", "record"}})).body.value(s("document")).toObject();
        // The changes of the case name their positions without the prefix that the form's paths
        // have.
        const QJsonObject edits = c.value(s("positions")).toObject();
        const auto prepared = xml({{"operation", "prepare"}, {"id", id}});
        ASSERT_EQ(prepared.status, 200) << name << ": " << prepared.detail().toStdString();
        // The fields outside the positions get good values, with a date after the quarter's end,
        // so that the first error can only be about the figures.
        QJsonObject entries{{"DatumPodnosenja", "2026-04-20"}, {"OdgovornoLice", "Petar Petrović"}, {"VrstaPrijave", "1"}};
        for (const QJsonValue& f : prepared.body.value(s("fields")).toArray()) {
            const QString path = f.toObject().value(s("path")).toString();
            if (!path.startsWith(s("Pozicija.")))
                continue;
            // Nine is the length of the prefix Pozicija. with its dot: Pozicija._1_7_Vat20 becomes
            // _1_7_Vat20, the key used by both the record and the table.
            const QString key = path.mid(9);
            // The case's value goes first, then the record's. A position in neither is sent as an
            // empty string.
            entries.insert(path, edits.contains(key) ? edits.value(key).toString() : record.value(key).toString());
        }
        const auto checked = xml({{"operation", "validate"}, {"id", id}, {"values", entries}, {"revision", prepared.body.value(s("revision"))},
                                  {"source_hash", prepared.body.value(s("source_hash"))}, {"attachments", QJsonObject()}});
        ASSERT_EQ(checked.status, 200) << name << ": " << checked.detail().toStdString();
        const QJsonArray errors = checked.body.value(s("errors")).toArray();
        if (c.value(s("refused")).toString().isEmpty()) {
            EXPECT_TRUE(checked.body.value(s("valid")).toBool()) << name << ": " << QJsonDocument(errors).toJson().toStdString();
            continue;
        }
        EXPECT_FALSE(checked.body.value(s("valid")).toBool()) << name;
        ASSERT_FALSE(errors.isEmpty()) << name;
        // Only the first error is compared; one wrong figure may upset further totals, and the
        // table names the one that must lead.
        EXPECT_EQ(errors.first().toObject().value(s("path")).toString(), s("Pozicija.") + c.value(s("path")).toString()) << name;
        EXPECT_EQ(errors.first().toObject().value(s("message")).toString().toStdString(), c.value(s("refused")).toString().toStdString()) << name;
    }
}

// The demo's returns hold every total of their form (9.5 and 9.6 among them, 1017's 9.5 less its
// Appendix 2) and pass their own server's checks: read back, added up, and their 2027 data valid.
TEST_F(FinPdvSef, TheDemoReturnsHoldEveryTotalAndPassTheirOwnChecks)
{
    const struct
    {
        // A return with its period, the values expected in 9.5 and 9.6 and a submission date that
        // lies after the period's end.
        const char* id;
        const char* from;
        const char* to;
        const char* line95;
        const char* line96;
        const char* submitted;
    } returns[] = {{"1017", "2026-01-01", "2026-03-31", "3917126.05", "3933626.05", "2026-04-20"},
                   {"1021", "2026-04-01", "2026-06-30", "11620867.50", "11622367.50", "2026-07-10"}};
    for (const auto& r : returns) {
        const auto detail = post(s("/fin/pdv/sef-detail"), body(r.from, r.to, "PPP", {{"id", r.id}, {"part", "record"}}));
        ASSERT_EQ(detail.status, 200) << r.id << ": " << detail.detail().toStdString();
        const QJsonObject record = detail.body.value(s("document")).toObject();
        // Goes through the form's own rules, so a total added to the form is looked for here
        // without a change to the test. A missing key fails even where its value would be zero.
        for (const PdvFormRule& rule : pdvFormRules(s("PPP")))
            if (rule.kind == PdvFormRule::Kind::Total)
                EXPECT_TRUE(record.contains(pdvReturnKey(rule.cell))) << r.id << " lacks " << pdvReturnKey(rule.cell).toStdString();
        // For 1017 this is 3932126.05 less the 15000.00 of its Appendix 2, which gives 3917126.05.
        EXPECT_EQ(record.value(s("_9_5_Amount")).toString(), s(r.line95)) << r.id;
        EXPECT_EQ(record.value(s("_9_6_Amount")).toString(), s(r.line96)) << r.id;
        const QList<PdvRecordProblem> problems = pdvRecordProblems(s("PPP"), pdvRecordAmounts(record));
        EXPECT_TRUE(problems.isEmpty()) << r.id << ": " << (problems.isEmpty() ? std::string() : problems.first().message.toStdString());
        // Appendix 2 has its own check beside the sums; no value means that no problem was found.
        EXPECT_EQ(appserver::pdv::appendixTwoProblem(record), std::nullopt) << r.id;

        const auto xml = [&](QJsonObject more) { return post(s("/fin/pdv/xml2027"), body(r.from, r.to, "PPP", more)); };
        const auto prepared = xml({{"operation", "prepare"}, {"id", r.id}});
        ASSERT_EQ(prepared.status, 200) << r.id << ": " << prepared.detail().toStdString();
        // Apart from the date, which each return brings for its own period, the fields outside the
        // positions are the same for both.
        QJsonObject entries{{"DatumPodnosenja", r.submitted}, {"OdgovornoLice", "Petar Petrović"}, {"VrstaPrijave", "1"}};
        QStringList positions;
        for (const QJsonValue& f : prepared.body.value(s("fields")).toArray()) {
            const QString path = f.toObject().value(s("path")).toString();
            if (path.startsWith(s("Pozicija."))) {
                entries.insert(path, f.toObject().value(s("value")).toString());
                positions.append(path.mid(9));
            }
        }
        // The prepared form must offer both lines; otherwise they would be neither sent nor
        // checked.
        EXPECT_TRUE(positions.contains(s("_9_5_Amount")) && positions.contains(s("_9_6_Amount"))) << r.id;
        const auto valid = xml({{"operation", "validate"}, {"id", r.id}, {"values", entries}, {"revision", prepared.body.value(s("revision"))},
                                {"source_hash", prepared.body.value(s("source_hash"))}, {"attachments", QJsonObject()}});
        ASSERT_EQ(valid.status, 200) << r.id << ": " << valid.detail().toStdString();
        EXPECT_TRUE(valid.body.value(s("valid")).toBool()) << r.id << ": " << QJsonDocument(valid.body).toJson().toStdString();
        const QByteArray written = QByteArray::fromBase64(valid.body.value(s("xml")).toString().toLatin1());
        // Looks for the finished element in the raw bytes, so the position's code and its amount
        // must stand together as written.
        EXPECT_TRUE(written.contains(QByteArray("<Polje oznaka=\"_9_6_Amount\">") + r.line96 + "</Polje>")) << r.id;
    }
}

// What the sums alone let through is refused, naming its field: a total that no longer follows
// from the positions given, a submission before the period is over, an Appendix 2 below zero,
// without its total, beyond its digits or above the turnover 9.5 takes it from; a PE without a
// calculation number or with a control character in it. The right document is accepted.
TEST_F(FinPdvSef, WhatTheFormsRulesRefuseIsNamed)
{
    const auto xml = [&](QJsonObject more) { return post(s("/fin/pdv/xml2027"), body("2026-01-01", "2026-03-31", "PPP", more)); };
    const auto prepared = xml({{"operation", "prepare"}, {"id", "1017"}});
    ASSERT_EQ(prepared.status, 200) << prepared.detail().toStdString();
    // The good starting values; the cases below change them one at a time.
    QJsonObject entries{{"DatumPodnosenja", "2026-04-20"}, {"OdgovornoLice", "Petar Petrović"}, {"VrstaPrijave", "1"}};
    for (const QJsonValue& f : prepared.body.value(s("fields")).toArray())
        if (const QString path = f.toObject().value(s("path")).toString(); path.startsWith(s("Pozicija.")))
            entries.insert(path, f.toObject().value(s("value")).toString());
    // Each case gives the values to replace, then the path and the message of the error that must
    // come first.
    const struct
    {
        const char* what;
        QJsonObject values;
        const char* path;
        const char* message;
    } data[] = {
        {"4.1 changed to 999,999.00", {{"Pozicija._4_1_Amount", "999999.00"}}, "Pozicija._9_6_Amount",
         "Polje _9_6_Amount iznosi 3933626.05, a Polje _3_1_Amount + Polje _4_1_Amount + Polje _9_1_Amount + Polje _9_3_Amount daje 4932125.05."},
        {"submitted before the period ends", {{"DatumPodnosenja", "2026-02-15"}}, "DatumPodnosenja",
         "Datum podnošenja 2026-02-15 nije posle kraja poreskog perioda (2026-03-31): prijava se podnosi kad period istekne."},
        {"submitted on its last day", {{"DatumPodnosenja", "2026-03-31"}}, "DatumPodnosenja",
         "Datum podnošenja 2026-03-31 nije posle kraja poreskog perioda (2026-03-31): prijava se podnosi kad period istekne."},
    };
    for (const auto& c : data) {
        // A fresh copy for each case, so the change of one does not carry over into the next.
        QJsonObject values = entries;
        for (auto it = c.values.begin(); it != c.values.end(); ++it)
            values.insert(it.key(), it.value());
        // The three cases share one revision, which stays good because data that are refused are
        // not saved.
        const auto checked = xml({{"operation", "validate"}, {"id", "1017"}, {"values", values}, {"revision", prepared.body.value(s("revision"))},
                                  {"source_hash", prepared.body.value(s("source_hash"))}, {"attachments", QJsonObject()}});
        ASSERT_EQ(checked.status, 200) << c.what << ": " << checked.detail().toStdString();
        EXPECT_FALSE(checked.body.value(s("valid")).toBool()) << c.what;
        const QJsonObject first = checked.body.value(s("errors")).toArray().first().toObject();
        EXPECT_EQ(first.value(s("path")).toString(), s(c.path)) << c.what;
        // With 4.1 at 999999.00 the parts give 999999.00 + 3932126.05 = 4932125.05, while 9.6
        // still holds 3933626.05. As for the date, even the period's last day is too early: it
        // must lie after 31 March.
        EXPECT_EQ(first.value(s("message")).toString().toStdString(), c.message) << c.what;
    }

    // Appendix 2 of 1017 corrected at SEF: 9.5 follows it, within what it may be.
    const auto update = [&](const QJsonObject& appendix) {
        const QString revision =
            post(s("/fin/pdv/sef-update-prepare"), body("2026-01-01", "2026-03-31", "PPP", {{"id", "1017"}})).body.value(s("revision")).toString();
        return post(s("/fin/pdv/sef-update"), body("2026-01-01", "2026-03-31", "PPP",
                                                   {{"id", "1017"}, {"document", QJsonObject{{"Appendix2", appendix}}}, {"confirmed", true},
                                                    {"request_id", newRequestId()}, {"previous_revision", revision}, {"appendix1_reviewed", true}}));
    };
    // Takes JSON values and not text so that a case can pass null for the total. The buildings are
    // 0.00 throughout, and the total is given by hand, not added up here.
    const auto appendix = [](const QJsonValue& equipment, const QJsonValue& investment, const QJsonValue& total) {
        return QJsonObject{{"EquipmentAmount", equipment}, {"BuildingsAmount", "0.00"}, {"InvestmentInBuildingsAmount", investment}, {"TotalAmount", total}};
    };
    // The highest total allowed is the turnover that 9.5 takes it from, 3932126.05 for this
    // return; a larger one would make 9.5 negative.
    const char* bound = "Prilog 2: Ukupno iznosi %1, a sme biti najviše 3932126.05: promet iz polja 3.1, 9.1 i 9.3 od kojeg ga polje 9.5 oduzima.";
    // The figures of a case add up wherever a total is given, as in −1000.00 + 3000.00 = 2000.00,
    // so the sum is not what gets refused. 10000000000000.00 has fourteen digits before the point
    // and is stopped by its length, not by the bound.
    const struct
    {
        const char* what;
        QJsonObject appendix;
        QString refused;
    } appendices[] = {
        {"5,000,000.00", appendix("5000000.00", "0.00", "5000000.00"), s(bound).arg(s("5000000.00"))},
        {"99,999,999.00", appendix("99999999.00", "0.00", "99999999.00"), s(bound).arg(s("99999999.00"))},
        {"below zero", appendix("-1000.00", "3000.00", "2000.00"), s("Prilog 2: Oprema iznosi -1000.00, a ne sme biti manje od nule.")},
        {"without its total", appendix("12000.00", "3000.00", QJsonValue::Null),
         s("Prilog 2: nedostaje Ukupno (Oprema + Objekti + Ulaganja u objekte).")},
        {"beyond the field's digits", appendix("10000000000000.00", "0.00", "10000000000000.00"),
         s("Prilog 2: Oprema iznosi 10000000000000.00, a polje prima najviše 13 cifara pre decimala.")},
    };
    for (const auto& c : appendices) {
        const auto answer = update(c.appendix);
        EXPECT_EQ(answer.status, 422) << c.what << ": " << answer.detail().toStdString();
        EXPECT_EQ(answer.detail().toStdString(), c.refused.toStdString()) << c.what;
    }
    // Reads the return again at each call, so the checks see what is stored now and not an earlier
    // answer.
    const auto record = [&] {
        return post(s("/fin/pdv/sef-detail"), body("2026-01-01", "2026-03-31", "PPP", {{"id", "1017"}, {"part", "record"}})).body.value(s("document")).toObject();
    };
    // The first check after five refusals: the demo's 12000.00 + 3000.00 still stands.
    EXPECT_EQ(record().value(s("Appendix2")).toObject().value(s("TotalAmount")).toString(), s("15000.00")) << "nothing refused was kept";
    const auto corrected = update(appendix("10000.00", "3000.00", "13000.00"));
    ASSERT_EQ(corrected.status, 200) << corrected.detail().toStdString();
    // Just Appendix 2 was sent, and 9.5 has followed it: 3932126.05 less 13000.00 is 3919126.05.
    EXPECT_EQ(record().value(s("_9_5_Amount")).toString(), s("3919126.05"));
    // And back as the demo has it, for the tests that read it so.
    ASSERT_EQ(update(appendix("12000.00", "3000.00", "15000.00")).status, 200);
    EXPECT_EQ(record().value(s("_9_5_Amount")).toString(), s("3917126.05"));

    // A PE names its calculation.
    const auto pe = [&](const QString& number) {
        return post(s("/fin/pdv/sef-save"), body("2026-07-01", "2026-09-30", "PE",
                                                 {{"document", QJsonObject{{"CalculationNumber", number}, {"BaseAmount20", "1000.00"}, {"Vat20", "200.00"},
                                                                           {"TotalCalculatedVat", "200.00"}}},
                                                  {"confirmed", true}, {"request_id", newRequestId()}}));
    };
    // Blanks alone count as no number at all. A line break at the end is refused as a control
    // character and not trimmed away, and the message gives its code.
    const struct
    {
        const char* what;
        QString number;
        const char* refused;
    } numbers[] = {
        {"an empty number", s(""), "Broj obračuna je obavezan podatak pojedinačne evidencije."},
        {"blanks only", s("   "), "Broj obračuna je obavezan podatak pojedinačne evidencije."},
        {"a tab inside", s("IR-7\t/26"), "Broj obračuna sadrži kontrolni znak (U+0009)."},
        {"a line break at its end", s("IR-7/26\n"), "Broj obračuna sadrži kontrolni znak (U+000A)."},
    };
    for (const auto& c : numbers) {
        const auto answer = pe(c.number);
        EXPECT_EQ(answer.status, 422) << c.what << ": " << answer.detail().toStdString();
        EXPECT_EQ(answer.detail().toStdString(), c.refused) << c.what;
    }
    // The same document with a printable number passes, which shows that the four refusals were
    // about the number.
    const auto good = pe(s("IR-777/26"));
    EXPECT_EQ(good.status, 200) << good.detail().toStdString();
}

} // namespace
