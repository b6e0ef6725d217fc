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

#include <gtest/gtest.h>

using namespace zuv;
using zuv::test::ZuvServerProcess;

namespace {

class FinPdv : public zuv::test::ZuvServerOperatorsSuite
{
protected:
    static QJsonObject period(const char* from, const char* to) { return {{"date_from", from}, {"date_to", to}}; }
};

TEST_F(FinPdv, ReportContextOfTheYear)
{
    const auto answer = post(QStringLiteral("/fin/pdv/report-context"), period("2026-01-01", "2026-12-31"));
    ASSERT_EQ(answer.status, 200) << answer.detail().toStdString();
    const QJsonObject input = answer.body.value(QStringLiteral("input")).toObject();
    const QJsonArray ledger = input.value(QStringLiteral("ledger")).toArray();
    ASSERT_FALSE(ledger.isEmpty());
    QSet<QString> postings;
    for (const QJsonValue& line : ledger)
        postings.insert(line.toObject().value(QStringLiteral("PRIPREMA")).toString().section(u':', 0, 0));
    EXPECT_FALSE(input.value(QStringLiteral("headers")).toArray().isEmpty());
    EXPECT_EQ(answer.body.value(QStringLiteral("source_sha256")).toString().size(), 64);
    EXPECT_TRUE(answer.body.value(QStringLiteral("service")).toString() == u"M"
                || answer.body.value(QStringLiteral("service")).toString() == u"D");
    // Amounts as text.
    EXPECT_TRUE(ledger[0].toObject().value(QStringLiteral("DUG")).isString());

    // The workstation takes it as its snapshot.
    const QByteArray bytes = QJsonDocument(answer.body).toJson(QJsonDocument::Compact);
    PdvReportSnapshot snapshot(zuvParseJson(bytes).map(), QStringLiteral("2026-01-01"), QStringLiteral("2026-12-31"));
    snapshot.data->initialize();
    const ZuvSqlResult joined = snapshot.data->executeSql(
        QStringLiteral("SELECT G.KONTO, N.DATUM AS TPDATE FROM GLK AS G INNER JOIN F_NALOG AS N ON G.VNAL = N.VNAL AND "
                       "G.NALOG = N.NALOG WHERE G.KONTO LIKE '%'"));
    EXPECT_EQ(joined.rows.size(), size_t(ledger.size()));
    // Typed orders beside the goods documents' postings.
    EXPECT_TRUE(postings.contains(QStringLiteral("fin")));
    EXPECT_GE(postings.size(), 3);
    // The register's rows of the year and their stored documents.
    const QJsonArray erac = input.value(QStringLiteral("dictionaries")).toObject().value(QStringLiteral("ERAC")).toArray();
    EXPECT_FALSE(erac.isEmpty());
    const QJsonObject documents = answer.body.value(QStringLiteral("documents")).toObject();
    ASSERT_FALSE(documents.isEmpty());
    const QJsonObject first = documents.begin()->toObject();
    EXPECT_TRUE(first.value(QStringLiteral("path")).toString().startsWith(QStringLiteral("/erac/")));
    EXPECT_TRUE(first.value(QStringLiteral("xml")).toString().contains(QStringLiteral("Invoice")));
}

TEST_F(FinPdv, ChecksRightAndPeriod)
{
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
    const auto broken = post(QStringLiteral("/fin/pdv/sef-input-csv"), period("2026-03-02", "2026-03-31"));
    EXPECT_EQ(broken.status, 400);
    EXPECT_EQ(broken.detail(), QStringLiteral("SEF kartice zahtevaju ceo mesec ili ceo kvartal. Izaberite redovan poreski period."));
}

TEST_F(FinPdv, InputListOfAQuarterIsKeptOnceDownloaded)
{
    QJsonObject body = period("2026-01-01", "2026-03-31");
    body.insert(QStringLiteral("optional"), true);
    const auto none = post(QStringLiteral("/fin/pdv/sef-input-csv"), body);
    ASSERT_EQ(none.status, 200);
    EXPECT_FALSE(none.body.value(QStringLiteral("available")).toBool(true));
    body.remove(QStringLiteral("optional"));
    body.insert(QStringLiteral("refresh"), true);
    ASSERT_EQ(post(QStringLiteral("/fin/pdv/sef-input-csv"), body).status, 200);
    body.remove(QStringLiteral("refresh"));
    body.insert(QStringLiteral("optional"), true);
    const auto answer = post(QStringLiteral("/fin/pdv/sef-input-csv"), body);
    ASSERT_EQ(answer.status, 200) << answer.detail().toStdString();
    EXPECT_TRUE(answer.body.value(QStringLiteral("available")).toBool());
    EXPECT_EQ(answer.body.value(QStringLiteral("period")).toObject().value(QStringLiteral("date_to")).toString(),
              QStringLiteral("2026-03-31"));
    EXPECT_TRUE(answer.body.value(QStringLiteral("rows")).isArray());
}

TEST_F(FinPdv, SavedRecordsOfTheQuarter)
{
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
    EXPECT_TRUE(post(QStringLiteral("/fin/pdv/sef-list"), march).body.value(QStringLiteral("rows")).toArray().isEmpty());
    march.insert(QStringLiteral("kind"), "X");
    EXPECT_EQ(post(QStringLiteral("/fin/pdv/sef-list"), march).status, 400);
}

} // namespace
