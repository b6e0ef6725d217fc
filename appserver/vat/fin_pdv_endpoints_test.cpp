// The VAT report context and the SEF input list against the running server: the period's ledger
// lines with their headers (goods, automatic and bank postings among them), the register's rows
// and documents, the checks of right and period, and a snapshot the workstation reads as it is.

#include "platform/sql/sqlite_db.h"
#include "platform/zuv_ordered_json.h"
#include "testing/zuv_server_process.h"
#include "testing/zuv_server_test_call.h"
#include "vat/workflow/pdv_report_snapshot.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QMap>

#include <gtest/gtest.h>

using namespace zuv;
using zuv::test::ZuvServerProcess;

namespace {

// Posts date periods to the server's report-context, sef-input-csv and sef-list routes and
// compares the answers with the records and error texts expected for 2026. A test builds its body
// with the fixture's period helper, adds switches such as optional, refresh or kind, and sends it
// through the inherited post. The expected keys, numbers and counts are tied to the data the
// server starts with, so a change there must be matched here. Only the input list test depends on
// the order of its calls, because its refresh changes what later reads find.
class FinPdv : public zuv::test::ZuvServerOperatorsSuite
{
protected:
    // The dates go into the body exactly as given, with no parsing, so a test can also send a
    // reversed or badly written period.
    static QJsonObject period(const char* from, const char* to) { return {{"date_from", from}, {"date_to", to}}; }
};

TEST_F(FinPdv, ReportContextOfTheYear)
{
    const auto answer = post(QStringLiteral("/fin/pdv/report-context"), period("2026-01-01", "2026-12-31"));
    ASSERT_EQ(answer.status, 200) << answer.detail().toStdString();
    const QJsonObject input = answer.body.value(QStringLiteral("input")).toObject();
    const QJsonArray ledger = input.value(QStringLiteral("ledger")).toArray();
    // Fatal, because the first line is read by index below.
    ASSERT_FALSE(ledger.isEmpty());
    QSet<QString> postings;
    // Keeps the part of PRIPREMA before the first colon, so "fin:7" would count as "fin"; a value
    // without a colon is kept whole.
    for (const QJsonValue& line : ledger)
        postings.insert(line.toObject().value(QStringLiteral("PRIPREMA")).toString().section(u':', 0, 0));
    EXPECT_FALSE(input.value(QStringLiteral("headers")).toArray().isEmpty());
    // A SHA-256 digest has 32 bytes, hence 64 hexadecimal characters.
    EXPECT_EQ(answer.body.value(QStringLiteral("source_sha256")).toString().size(), 64);
    EXPECT_TRUE(answer.body.value(QStringLiteral("service")).toString() == u"M"
                || answer.body.value(QStringLiteral("service")).toString() == u"D");
    // Amounts as text.
    EXPECT_TRUE(ledger[0].toObject().value(QStringLiteral("DUG")).isString());

    // The workstation takes it as its snapshot.
    const QByteArray bytes = QJsonDocument(answer.body).toJson(QJsonDocument::Compact);
    // The answer is written out and parsed again, so the snapshot is built from JSON text as a
    // client would receive it, not from the Qt objects held here.
    PdvReportSnapshot snapshot(zuvParseJson(bytes).map(), QStringLiteral("2026-01-01"), QStringLiteral("2026-12-31"));
    snapshot.data->initialize();
    // The inner join ties headers to lines: a line without its F_NALOG header would drop out and a
    // doubled header would repeat its lines, and either moves the row count away from the ledger's
    // size.
    const ZuvSqlResult joined = snapshot.data->executeSql(
        QStringLiteral("SELECT G.KONTO, N.DATUM AS TPDATE FROM GLK AS G INNER JOIN F_NALOG AS N ON G.VNAL = N.VNAL AND "
                       "G.NALOG = N.NALOG WHERE G.KONTO LIKE '%'"));
    EXPECT_EQ(joined.rows.size(), size_t(ledger.size()));
    // Typed orders beside the goods documents' postings.
    EXPECT_TRUE(postings.contains(QStringLiteral("fin")));
    // The "fin" prefix and at least two others.
    EXPECT_GE(postings.size(), 3);
    // The register's rows of the year and their stored documents.
    const QJsonArray erac = input.value(QStringLiteral("dictionaries")).toObject().value(QStringLiteral("ERAC")).toArray();
    EXPECT_FALSE(erac.isEmpty());
    const QJsonObject documents = answer.body.value(QStringLiteral("documents")).toObject();
    ASSERT_FALSE(documents.isEmpty());
    QJsonObject first;
    // Stops at the first non-empty document whose key starts with "UBL:". If there is none, first
    // stays empty and the two checks after the loop fail on empty text.
    for (auto it = documents.begin(); it != documents.end() && first.isEmpty(); ++it)
        if (it.key().startsWith(QStringLiteral("UBL:")))
            first = it->toObject();
    EXPECT_TRUE(first.value(QStringLiteral("path")).toString().startsWith(QStringLiteral("/erac/")));
    EXPECT_TRUE(first.value(QStringLiteral("xml")).toString().contains(QStringLiteral("Invoice")));
}

// The quarter's kept SEF records reach the recapitulation as the register's rows of boxes S (PE),
// T (EPP) and Z (ZE), status 10 once recorded, with their documents at the rows' paths; a month
// holds only the records of its own period.
TEST_F(FinPdv, ReportContextCarriesTheKeptSefRecords)
{
    // Captures nothing, which works because post and period are static. It returns a map, so its
    // checks must be EXPECT: a fatal ASSERT can only return from a void function.
    auto rowsOf = [](const char* from, const char* to) {
        const auto answer = post(QStringLiteral("/fin/pdv/report-context"), period(from, to));
        EXPECT_EQ(answer.status, 200) << answer.detail().toStdString();
        QMap<QString, QJsonObject> byKey;
        const QJsonObject documents = answer.body.value(QStringLiteral("documents")).toObject();
        for (const QJsonValue& v : answer.body.value(QStringLiteral("input")).toObject().value(QStringLiteral("dictionaries"))
                                       .toObject().value(QStringLiteral("ERAC")).toArray()) {
            QJsonObject row = v.toObject();
            const QString box = row.value(QStringLiteral("BOX")).toString();
            if (box != u"S" && box != u"T" && box != u"Z")
                continue;
            // The filter above leaves only S, T and Z, so the last branch can only be Z. A row of
            // box S with ID 3001 looks up the document "PE:3001".
            const QString kind = box == u"S" ? QStringLiteral("PE") : box == u"T" ? QStringLiteral("EPP") : QStringLiteral("ZE");
            const QJsonObject document = documents.value(kind + u':' + row.value(QStringLiteral("ID")).toString()).toObject();
            EXPECT_EQ(document.value(QStringLiteral("path")).toString(),
                      row.value(QStringLiteral("PATH")).toString() + row.value(QStringLiteral("FILE")).toString());
            // The document is put into this copy of the row, so the later checks need only the
            // map.
            row.insert(QStringLiteral("document"), document.value(QStringLiteral("document")));
            byKey.insert(kind + u':' + row.value(QStringLiteral("ID")).toString(), row);
        }
        return byKey;
    };
    const QMap<QString, QJsonObject> quarter = rowsOf("2026-01-01", "2026-03-31");
    // QMap returns its keys sorted as text, so the expected list must be in that order too: EPP,
    // then PE, then ZE, whatever the order of the rows in the answer.
    EXPECT_EQ(quarter.keys(), (QStringList{QStringLiteral("EPP:695"), QStringLiteral("EPP:701"), QStringLiteral("PE:3001"),
                                            QStringLiteral("PE:3002"), QStringLiteral("PE:3003"), QStringLiteral("PE:3004"),
                                            QStringLiteral("PE:3005"), QStringLiteral("ZE:498"), QStringLiteral("ZE:501")}));
    const struct
    {
        const char* key;
        const char* number;
        const char* status;
    } cases[] = {{"EPP:701", "EPP-1/26", "10"}, {"EPP:695", "EPP-0/26", ""}, {"ZE:501", "ZE-1/26", "10"},
                 {"ZE:498", "ZE-0/26", ""},      {"PE:3001", "13-2026", "10"},  {"PE:3003", "IR-9/26", ""}};
    // A missing key gives an empty row, whose STATUS also reads as "". The BRDOK comparison is
    // what proves that the rows with an empty status are really there.
    for (const auto& c : cases) {
        const QJsonObject row = quarter.value(QString::fromLatin1(c.key));
        EXPECT_EQ(row.value(QStringLiteral("BRDOK")).toString(), QString::fromLatin1(c.number)) << c.key;
        EXPECT_EQ(row.value(QStringLiteral("STATUS")).toString(), QString::fromLatin1(c.status)) << c.key;
        EXPECT_FALSE(row.value(QStringLiteral("document")).toObject().isEmpty()) << c.key;
    }
    EXPECT_EQ(quarter.value(QStringLiteral("PE:3001")).value(QStringLiteral("PIB")).toString(), QStringLiteral("110015548"));
    // Of the quarter's nine records, March alone holds two.
    EXPECT_EQ(rowsOf("2026-03-01", "2026-03-31").keys(), (QStringList{QStringLiteral("PE:3004"), QStringLiteral("PE:3005")}));
}

TEST_F(FinPdv, ChecksRightAndPeriod)
{
    // The first period ends before it starts, the second has a month and day without leading
    // zeros, and the third is well formed but begins in the year before.
    const std::pair<QJsonObject, const char*> cases[] = {
        {period("2026-03-31", "2026-03-01"), "Neispravan period PDV obračuna."},
        {period("2026-3-1", "2026-03-31"), "Neispravan period PDV obračuna."},
        {period("2025-12-01", "2026-01-31"), "Period mora pripadati izabranoj poslovnoj godini."},
    };
    for (const auto& [body, expected] : cases) {
        const auto answer = post(QStringLiteral("/fin/pdv/report-context"), body);
        EXPECT_EQ(answer.status, 400);
        EXPECT_EQ(answer.detail().toStdString(), expected);
    }
    // Ordered and within the year, so it passes the general period checks, but it starts on the
    // 2nd and is neither a whole month nor a whole quarter.
    const auto broken = post(QStringLiteral("/fin/pdv/sef-input-csv"), period("2026-03-02", "2026-03-31"));
    EXPECT_EQ(broken.status, 400);
    EXPECT_EQ(broken.detail(), QStringLiteral("SEF kartice zahtevaju ceo mesec ili ceo kvartal. Izaberite redovan poreski period."));
}

TEST_F(FinPdv, InputListOfAQuarterIsKeptOnceDownloaded)
{
    QJsonObject body = period("2026-01-01", "2026-03-31");
    body.insert(QStringLiteral("optional"), true);
    // Must come before the refresh below: with optional set and nothing kept yet, the answer is
    // still 200, only with available false.
    const auto none = post(QStringLiteral("/fin/pdv/sef-input-csv"), body);
    ASSERT_EQ(none.status, 200);
    // The default of true makes a missing field fail the check instead of passing as false.
    EXPECT_FALSE(none.body.value(QStringLiteral("available")).toBool(true));
    body.remove(QStringLiteral("optional"));
    body.insert(QStringLiteral("refresh"), true);
    ASSERT_EQ(post(QStringLiteral("/fin/pdv/sef-input-csv"), body).status, 200);
    body.remove(QStringLiteral("refresh"));
    body.insert(QStringLiteral("optional"), true);
    // Sent without refresh, so it reads what the previous call kept.
    const auto answer = post(QStringLiteral("/fin/pdv/sef-input-csv"), body);
    ASSERT_EQ(answer.status, 200) << answer.detail().toStdString();
    EXPECT_TRUE(answer.body.value(QStringLiteral("available")).toBool());
    EXPECT_EQ(answer.body.value(QStringLiteral("period")).toObject().value(QStringLiteral("date_to")).toString(),
              QStringLiteral("2026-03-31"));
    // Checks only that the list is an array; an empty one passes.
    EXPECT_TRUE(answer.body.value(QStringLiteral("rows")).isArray());
}

TEST_F(FinPdv, SavedRecordsOfTheQuarter)
{
    // The counts for ZE, EPP and PE match the keys expected for the same quarter in the report
    // context test, so the two must change together.
    const std::pair<const char*, int> kinds[] = {{"PPP", 2}, {"ZE", 2}, {"EPP", 2}, {"PE", 5}};
    for (const auto& [kind, count] : kinds) {
        QJsonObject body = period("2026-01-01", "2026-03-31");
        body.insert(QStringLiteral("kind"), kind);
        const auto answer = post(QStringLiteral("/fin/pdv/sef-list"), body);
        ASSERT_EQ(answer.status, 200) << answer.detail().toStdString();
        EXPECT_EQ(answer.body.value(QStringLiteral("rows")).toArray().size(), count) << kind;
    }
    QJsonObject march = period("2026-03-01", "2026-03-31");
    march.insert(QStringLiteral("kind"), "PPP");
    // Neither of the quarter's two PPP records belongs to March, and a kind without records gives
    // an empty list.
    EXPECT_TRUE(post(QStringLiteral("/fin/pdv/sef-list"), march).body.value(QStringLiteral("rows")).toArray().isEmpty());
    // Replaces the kind already in the body; an unknown one is refused with 400 rather than
    // answered with an empty list.
    march.insert(QStringLiteral("kind"), "X");
    EXPECT_EQ(post(QStringLiteral("/fin/pdv/sef-list"), march).status, 400);
}

} // namespace
