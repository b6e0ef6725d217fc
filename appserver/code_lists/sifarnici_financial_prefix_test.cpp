// The financial code lists' search by the code a row begins with: a prefix longer than any code is
// refused with its reason, not run into SQLite's pattern limit.

#include "testing/zuv_server_test_call.h"

#include <gtest/gtest.h>

#include <QJsonArray>

namespace zuv::test {
namespace {

using FinancialListPrefix = ZuvServerOperatorsSuite;

TEST_F(FinancialListPrefix, ACodePrefixIsBoundedAndItsWildcardsAreLiteral)
{
    const ServerAnswer found = post(QStringLiteral("/sifarnici/financial/list"), {{"entity", "konto"}, {"parent", "20"}});
    ASSERT_EQ(found.status, 200) << found.detail().toStdString();
    ASSERT_FALSE(found.body.value("data").toArray().isEmpty());
    for (const QJsonValue& row : found.body.value("data").toArray())
        EXPECT_TRUE(row.toObject().value("sifra").toString().startsWith(u"20")) << row.toObject().value("sifra").toString().toStdString();
    EXPECT_TRUE(post(QStringLiteral("/sifarnici/financial/list"), {{"entity", "konto"}, {"parent", "2%"}}).body.value("data").toArray().isEmpty());

    for (const qsizetype length : {qsizetype(101), qsizetype(50000)}) {
        const ServerAnswer refused = post(QStringLiteral("/sifarnici/financial/list"), {{"entity", "konto"}, {"parent", QString(length, u'2')}});
        EXPECT_EQ(refused.status, 400) << length;
        EXPECT_EQ(refused.detail(), QStringLiteral("Nadređena šifra je predugačka (najviše 100 znakova).")) << length;
    }
    EXPECT_EQ(post(QStringLiteral("/sifarnici/financial/list"), {{"entity", "konto"}, {"parent", QString(100, u'2')}}).status, 200);
}

} // namespace
} // namespace zuv::test
