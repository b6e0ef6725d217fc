// The inventory count's command bar: which of the nine commands may be pressed for the editor's
// selection and rights, the parameters a command starts from, and the status line it leaves.

#include "goods/reports/rob_inventory_commands.h"

#include <gtest/gtest.h>

using namespace zuv;

namespace {

// Builds an editor state of three levels: dates, warehouses and items. Only the dates' `add` and
// the items' `edit` follow the arguments, and the other rights listed stay true, so a command that
// asked for the wrong right or the wrong level would show up in the cases below.
ZuvDictionaryActions actions(bool warehouse, bool addDates, bool editItems, bool editorBusy = false)
{
    ZuvDictionaryActions a;
    a.busy = editorBusy;
    // The list has its three slots in either case, so a missing warehouse is met as an empty slot
    // and not as a list that is too short.
    a.selectedRows = {QVariantMap{{"datum", "2026-12-31"}}, std::nullopt, std::nullopt};
    if (warehouse)
        a.selectedRows[1] = QVariantMap{{"datum", "2026-12-31"}, {"mag", "   1"}};
    a.permissions = {QJsonObject{{"add", addDates}, {"edit", true}, {"delete", true}}, QJsonObject{{"add", true}, {"edit", true}},
                     QJsonObject{{"add", true}, {"edit", editItems}, {"delete", true}}};
    return a;
}

// Gives the ids in the bar's order, so a comparison with a list checks the order of the commands
// as well as which of them are enabled.
QStringList enabled(const ZuvDictionaryActions& a, bool pageBusy = false)
{
    QStringList ids;
    for (const RobInventoryCommand& c : robInventoryCommands())
        if (robInventoryCommandEnabled(c, a, pageBusy))
            ids.append(c.id);
    return ids;
}

TEST(RobInventoryCommandBar, TheBarFollowsTheSelectionAndTheRights)
{
    QStringList labels;
    for (const RobInventoryCommand& c : robInventoryCommands())
        labels.append(c.label);
    EXPECT_EQ(labels, (QStringList{"Preuzmi lager", "Promeni po lageru", "Kopiraj popis", "Višak / manjak / nivelacija", "Popisna lista",
                                   "Prazna lista", "Lista sa cenama", "Roba", "Kartica robe"}));
    const QStringList all{"generate", "update", "copy", "documents", "full", "blank", "prices", "goods", "card"};
    // Each of the first six cases differs from the full one in at most one argument, so a failure
    // points at one condition. The two cases with a right withheld show that the five reading
    // commands need the warehouse only.
    const struct
    {
        ZuvDictionaryActions actions;
        bool pageBusy;
        QStringList enabled;
    } cases[] = {
        {actions(true, true, true), false, all},
        {actions(false, true, true), false, {}},        // a date without a warehouse
        {actions(true, true, true), true, {}},          // a command runs
        {actions(true, true, true, true), false, {}},   // the editor loads or saves
        {actions(true, false, true), false, {"update", "documents", "full", "blank", "prices", "goods", "card"}},
        {actions(true, true, false), false, {"generate", "copy", "full", "blank", "prices", "goods", "card"}},
        {ZuvDictionaryActions{}, false, {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(enabled(c.actions, c.pageBusy), c.enabled);
}

TEST(RobInventoryCommandBar, ParametersAndTheStatusLine)
{
    // The row carries a time and a name on purpose: the time must be cut off and `naziv` must not
    // reach the parameters, while the spaces before the warehouse stay.
    const QJsonObject p = robInventoryParameters(QStringLiteral("copy"), {{"datum", "2026-12-31T00:00:00"}, {"mag", "   1"}, {"naziv", "Centralni"}});
    EXPECT_EQ(p, (QJsonObject{{"action", "copy"}, {"date", "2026-12-31"}, {"warehouse", "   1"}}));
    EXPECT_EQ(p.keys().size(), 3);
    // The count is given once as a number and once as text, since both forms must end up in the
    // sentence unchanged.
    EXPECT_EQ(robInventoryDoneText(12, true), QStringLiteral("Obrada završena. Stavki: 12. Dokumenti ostaju neozvaničeni."));
    EXPECT_EQ(robInventoryDoneText(QStringLiteral("0"), false), QStringLiteral("Obrada završena. Stavki: 0."));
}

TEST(RobInventoryCommandBar, TheOptionsStartWithinTheCountsYear)
{
    // A day in the middle of the year keeps `date_from` and `date_to` apart, which 1 January would
    // not. Goods codes left empty still appear in the answer as empty text.
    const QJsonObject start = robInventoryOptionsStart({{"action", "generate"}, {"date", "2024-06-30"}, {"warehouse", "1"}});
    EXPECT_EQ(robInventoryOptionsAnswer(start, {}, {}),
              (QJsonObject{{"action", "generate"}, {"date", "2024-06-30"}, {"warehouse", "1"}, {"date_from", "2024-01-01"},
                           {"date_to", "2024-06-30"}, {"copy_date", "2024-06-30"}, {"quantity_filter", "S"}, {"balance_filter", "S"},
                           {"order_date", false}, {"total_prices", false}, {"goods_from", ""}, {"goods_to", ""}}));
    // A flag that was cleared is sent as false, while one never touched is missing from the
    // answer. The two must not be merged into one meaning here.
    QJsonObject update = robInventoryOptionsStart({{"action", "update"}, {"date", "2026-12-31"}, {"warehouse", "1"}});
    update.insert(QStringLiteral("actual_price"), false);
    const QJsonObject answer = robInventoryOptionsAnswer(update, {}, {});
    EXPECT_EQ(answer.value(QStringLiteral("actual_price")), QJsonValue(false));
    EXPECT_FALSE(answer.contains(QStringLiteral("book_quantity")));
}

} // namespace
