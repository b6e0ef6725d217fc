// Where the finance window stands without a screen: which order may be changed, which kind may go,
// and how an item's values travel to the server.

#include "finance/finansijsko_data.h"
#include "finance/finansijsko_rows.h"

#include <gtest/gtest.h>

#include <QDate>

using namespace zuv;

namespace {

// A kind "10" whose two orders are shown, the second one official, none selected yet.
FinansijskoData shownKind()
{
    FinansijskoData data;
    data.types = {QJsonObject{{"VNAL", "10"}, {"NAZIV", "Izvodi"}}};
    data.headers = {QJsonObject{{"NALOG", "1"}, {"STATUS", ""}}, QJsonObject{{"NALOG", "2"}, {"STATUS", "O"}}};
    data.selected = {0, -1, -1};
    data.loading = {false, false, false};
    data.readonly = false;
    data.headersVnal = QStringLiteral("10");
    return data;
}

TEST(FinansijskoData, OnlyASelectedOpenOrderOfAWritableWindowIsEditable)
{
    const struct
    {
        const char* what;
        int order;
        bool readonly;
        std::array<bool, 3> loading;
        bool editable;
    } cases[] = {
        {"the open order", 0, false, {false, false, false}, true},
        {"the official order", 1, false, {false, false, false}, false},
        {"no order selected", -1, false, {false, false, false}, false},
        {"a read-only operator", 0, true, {false, false, false}, false},
        {"orders still coming", 0, false, {false, true, false}, false},
        {"items still coming", 0, false, {false, false, true}, false},
        {"the kinds coming again", 0, false, {true, false, false}, true},
    };
    for (const auto& c : cases) {
        FinansijskoData data = shownKind();
        data.selected[FinansijskoData::Orders] = c.order;
        data.readonly = c.readonly;
        data.loading = c.loading;
        EXPECT_EQ(data.editable(), c.editable) << c.what;
        EXPECT_EQ(data.official(), c.order == 1) << c.what;
    }
}

TEST(FinansijskoData, TheSelectionNamesTheKindAndTheOrder)
{
    FinansijskoData data = shownKind();
    EXPECT_EQ(data.selectedVnal(), QStringLiteral("10"));
    EXPECT_EQ(data.selectedNalog(), QString());
    EXPECT_FALSE(data.row(FinansijskoData::Orders).has_value());
    data.selected[FinansijskoData::Orders] = 1;
    EXPECT_EQ(data.selectedNalog(), QStringLiteral("2"));
    data.selected[FinansijskoData::Orders] = 2; // past the end, as after a shorter reload
    EXPECT_FALSE(data.row(FinansijskoData::Orders).has_value());
    EXPECT_EQ(data.selectedNalog(), QString());
}

TEST(FinansijskoData, AKindMayGoOnlyWhenItsShownOrdersAreNone)
{
    FinansijskoData data = shownKind();
    EXPECT_FALSE(data.typeDeletable()); // it has orders
    data.headers.clear();
    EXPECT_TRUE(data.typeDeletable());
    data.headersVnal = QStringLiteral("20"); // the orders shown are another kind's
    EXPECT_FALSE(data.typeDeletable());
    data.headersVnal = QStringLiteral("10");
    data.loading[FinansijskoData::Orders] = true;
    EXPECT_FALSE(data.typeDeletable());
}

TEST(FinansijskoRows, ValuesTravelAsTheWindowShowsThem)
{
    EXPECT_EQ(finWireValue(QVariant(true)), QJsonValue(true));
    EXPECT_EQ(finWireValue(QVariant(QDate(2026, 3, 7))), QJsonValue(QStringLiteral("07.03.2026")));
    EXPECT_EQ(finWireValue(QVariant()), QJsonValue(QString()));
    EXPECT_EQ(finWireValue(QVariant(QStringLiteral("1234.50"))), QJsonValue(QStringLiteral("1234.50")));
    // A fresh row carries its create mode; a stored one does not.
    EXPECT_TRUE(finFreshRow(ZuvTableRow{{kZuvCreateMode, QStringLiteral("append")}}));
    EXPECT_FALSE(finFreshRow(ZuvTableRow{{QStringLiteral("RBR"), 3}}));
    const QJsonObject item{{"KONTO", "2020"}, {"DUG", "10.00"}};
    EXPECT_EQ(finRowJson(finTableRow(item)), item);
    EXPECT_EQ(finCell(finTableRow(item), QStringLiteral("KONTO")), QStringLiteral("2020"));
}

} // namespace
