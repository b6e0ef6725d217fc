// The report parameters' look-up finds a name as the code-list page does: without regard to case
// or diacritics, đ typed as "dj" or "d".

#include "testing/zuv_server_test_call.h"

#include <gtest/gtest.h>

#include <QJsonArray>

using namespace zuv;

namespace {

class ReportsLookup : public test::ZuvServerOperatorsSuite
{
protected:
    static QStringList names(const char* table, const char* typed)
    {
        const test::ServerAnswer found =
            post(QStringLiteral("/rob/reports/parameter-lookup"), {{"table", table}, {"search", QString::fromUtf8(typed)}});
        EXPECT_EQ(found.status, 200) << found.detail().toStdString();
        QStringList list;
        for (const QJsonValue& row : found.body.value(QStringLiteral("rows")).toArray())
            list.append(row.toObject().value(QStringLiteral("name")).toString());
        return list;
    }
};

} // namespace

TEST_F(ReportsLookup, ANameIsFoundWithoutItsDiacritics)
{
    const QStringList petrovic = names("s_pp", "Petrović");
    ASSERT_FALSE(petrovic.isEmpty());
    for (const char* typed : {"petrovic", "PETROVIĆ"})
        EXPECT_EQ(names("s_pp", typed), petrovic) << typed;
    const QStringList djordjevic = names("s_pp", "Đorđević");
    ASSERT_FALSE(djordjevic.isEmpty());
    for (const char* typed : {"dordevic", "djordjevic", "ĐORĐEVIĆ", "đorđević"})
        EXPECT_EQ(names("s_pp", typed), djordjevic) << typed;
    // "Š" folds as well, which SQLite's own comparison does not do.
    const QStringList saric = names("s_pp", "Šarić");
    ASSERT_FALSE(saric.isEmpty());
    EXPECT_EQ(names("s_pp", "saric"), saric);
    EXPECT_EQ(names("s_pp", "ŠARIĆ"), saric);
}
