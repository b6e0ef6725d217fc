// The financial document search against the running server: what it finds equals what sqlite3
// finds in fin_glk for the same filters; a found order's lines are all its lines; bad amounts and
// unknown orders are refused.

#include "platform/sql/sqlite_db.h"
#include "testing/zuv_server_process.h"
#include "testing/zuv_server_test_call.h"

#include <gtest/gtest.h>

#include <QJsonArray>

using namespace zuv;
using zuv::test::ServerAnswer;
using zuv::test::ZuvServerProcess;

namespace {

class FinSearch : public zuv::test::ZuvServerOperatorsSuite
{
protected:
    static QJsonObject body(QJsonObject extra = {})
    {
        QJsonObject b{{"report", "FIN_SEARCH"}, {"datum_od", "2026-01-01"}, {"datum_do", "2026-12-31"}, {"brdok", ""},
                      {"description", ""},      {"amount_from", ""},        {"amount_to", ""},          {"account", ""},
                      {"partner", ""},          {"vnal", ""},               {"sort_date", false}};
        for (auto it = extra.begin(); it != extra.end(); ++it)
            b.insert(it.key(), it.value());
        return b;
    }
    static sql::Database year()
    {
        return sql::Database(s_server->dataDir() + QStringLiteral("/firms/") + ZuvServerProcess::demoFirmId() + QStringLiteral("/2026.db"));
    }
    static QString sqliteScalar(const QString& sql, const QVariantList& args = {})
    {
        return year().scalar(sql, args);
    }
};

TEST_F(FinSearch, FindsWhatSqliteFindsForEachFilter)
{
    // A document number that occurs in the ledger, searched by its first characters and a wildcard.
    const QString someNumber = sqliteScalar(QStringLiteral("SELECT TRIM(brdok) FROM fin_glk WHERE LENGTH(TRIM(brdok)) > 3 "
                                                           "AND datum BETWEEN '2026-01-01' AND '2026-12-31' ORDER BY id LIMIT 1"));
    ASSERT_FALSE(someNumber.isEmpty());
    const QString prefix = someNumber.left(3);
    const QString account = sqliteScalar(QStringLiteral("SELECT SUBSTR(TRIM(konto), 1, 3) FROM fin_glk GROUP BY 1 ORDER BY COUNT(*) DESC LIMIT 1"));
    struct Case
    {
        const char* name;
        QJsonObject filters;
        QString where;
    };
    const QList<Case> cases{
        {"the whole year", {}, QStringLiteral("1 = 1")},
        {"a number with a wildcard", {{"brdok", prefix + u'%'}}, QStringLiteral("TRIM(brdok) LIKE '%1%'").arg(prefix)},
        {"an exact number", {{"brdok", someNumber}}, QStringLiteral("TRIM(brdok) = '%1'").arg(someNumber)},
        {"an account and its analytics", {{"account", account}}, QStringLiteral("TRIM(konto) LIKE '%1%'").arg(account)},
        {"an amount range", {{"amount_from", "1000"}, {"amount_to", "5.000,00"}},
         QStringLiteral("(CASE WHEN CAST(dug AS REAL) <> 0 THEN CAST(dug AS REAL) ELSE CAST(pot AS REAL) END) BETWEEN 1000 AND 5000")},
        {"one quarter", {{"datum_od", "2026-04-01"}, {"datum_do", "2026-06-30"}}, QStringLiteral("datum BETWEEN '2026-04-01' AND '2026-06-30'")},
    };
    for (const Case& c : cases) {
        const ServerAnswer a = post(QStringLiteral("/fin/pretraga"), body(c.filters));
        ASSERT_EQ(a.status, 200) << c.name << ": " << a.detail().toStdString();
        const int expected = sqliteScalar(QStringLiteral("SELECT COUNT(*) FROM fin_glk WHERE SUBSTR(datum, 1, 10) BETWEEN ? AND ? AND ") + c.where,
                                          {body(c.filters).value("datum_od").toString(), body(c.filters).value("datum_do").toString()})
                                 .toInt();
        EXPECT_GT(expected, 0) << c.name;
        EXPECT_EQ(a.body.value("rows").toArray().size(), expected) << c.name;
        const QString debit = sqliteScalar(QStringLiteral("SELECT printf('%.2f', SUM(CAST(dug AS REAL))) FROM fin_glk WHERE SUBSTR(datum, 1, 10) "
                                                          "BETWEEN ? AND ? AND ") + c.where,
                                           {body(c.filters).value("datum_od").toString(), body(c.filters).value("datum_do").toString()});
        EXPECT_EQ(a.body.value("totals").toObject().value("duguje").toString(), debit) << c.name;
        EXPECT_TRUE(a.body.value("advance_balance").isNull());
    }
}

TEST_F(FinSearch, AFoundOrderOpensWithAllItsLines)
{
    const ServerAnswer found = post(QStringLiteral("/fin/pretraga"), body());
    ASSERT_EQ(found.status, 200);
    const QJsonObject row = found.body.value("rows").toArray().first().toObject();
    const QString vnal = row.value("order_type").toString(), nalog = row.value("order_number").toString();
    ASSERT_FALSE(vnal.isEmpty());
    ASSERT_FALSE(nalog.isEmpty());
    EXPECT_EQ(row.value("nalog").toString(), vnal + u'-' + nalog);
    QJsonObject open = body();
    open.insert("order_type", vnal);
    open.insert("order_number", nalog);
    const ServerAnswer contents = post(QStringLiteral("/fin/pretraga/sadrzaj"), open);
    ASSERT_EQ(contents.status, 200) << contents.detail().toStdString();
    EXPECT_EQ(contents.body.value("rows").toArray().size(),
              sqliteScalar(QStringLiteral("SELECT COUNT(*) FROM fin_glk WHERE TRIM(vnal) = ? AND TRIM(nalog) = ?"), {vnal, nalog}).toInt());
    EXPECT_EQ(contents.body.value("totals").toObject().value("potrazuje").toString(),
              sqliteScalar(QStringLiteral("SELECT printf('%.2f', SUM(CAST(pot AS REAL))) FROM fin_glk WHERE TRIM(vnal) = ? AND TRIM(nalog) = ?"),
                           {vnal, nalog}));

    open.insert("order_number", "99999");
    const ServerAnswer missing = post(QStringLiteral("/fin/pretraga/sadrzaj"), open);
    EXPECT_EQ(missing.status, 404);
    EXPECT_EQ(missing.detail(), QStringLiteral("Nalog ne postoji."));
}

TEST_F(FinSearch, BadRequestsAreRefusedWithTheirReason)
{
    struct Case
    {
        QJsonObject filters;
        int status;
        QString detail;
    };
    const QList<Case> cases{
        {{{"amount_from", "12a"}}, 400, QStringLiteral("Neispravan iznos: 12a")},
        {{{"amount_to", "1.5.0"}}, 400, QStringLiteral("Neispravan iznos: 1.5.0")},
        {{{"datum_od", "32.01.2026"}}, 400, QStringLiteral("Neispravan datum: 32.01.2026")},
        {{{"datum_od", "2026-12-31"}, {"datum_do", "2026-01-01"}}, 400, QStringLiteral("Datum do mora biti veći ili jednak datumu od.")},
    };
    for (const Case& c : cases) {
        const ServerAnswer a = post(QStringLiteral("/fin/pretraga"), body(c.filters));
        EXPECT_EQ(a.status, c.status) << c.detail.toStdString();
        EXPECT_EQ(a.detail(), c.detail);
    }
    // A pattern is the operator's text, bound: a quote finds nothing and breaks nothing.
    const ServerAnswer quoted = post(QStringLiteral("/fin/pretraga"), body({{"brdok", "' OR 1=1 --"}}));
    ASSERT_EQ(quoted.status, 200);
    EXPECT_TRUE(quoted.body.value("rows").toArray().isEmpty());
}

} // namespace
