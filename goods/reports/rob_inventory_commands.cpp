/*
 * Holds the rules of the inventory command bar apart from any widget: the command table, the test
 * that enables a command, and the JSON a command starts from. For generate, update and copy the
 * parameters pass from robInventoryParameters through robInventoryOptionsStart to
 * robInventoryOptionsAnswer, each step adding keys to those before it. The functions keep no state
 * besides the constant table, so they can be tested without a page.
 */
#include "goods/reports/rob_inventory_commands.h"

namespace zuv {

const QList<RobInventoryCommand>& robInventoryCommands()
{
    using R = RobInventoryCommand::Right;
    static const QList<RobInventoryCommand> commands{
        {QStringLiteral("generate"), QStringLiteral("Preuzmi lager"), R::AddDates, true},
        {QStringLiteral("update"), QStringLiteral("Promeni po lageru"), R::EditItems, true},
        {QStringLiteral("copy"), QStringLiteral("Kopiraj popis"), R::AddDates, true},
        {QStringLiteral("documents"), QStringLiteral("Višak / manjak / nivelacija"), R::EditItems, true},
        {QStringLiteral("full"), QStringLiteral("Popisna lista"), R::None, false},
        {QStringLiteral("blank"), QStringLiteral("Prazna lista"), R::None, false},
        {QStringLiteral("prices"), QStringLiteral("Lista sa cenama"), R::None, false},
        {QStringLiteral("goods"), QStringLiteral("Roba"), R::None, false},
        {QStringLiteral("card"), QStringLiteral("Kartica robe"), R::None, false},
    };
    return commands;
}

namespace {

bool right(const ZuvDictionaryActions& actions, int level, const char* key)
{
    // A level the editor gave no rights for counts as refused. A missing key refuses too, because
    // an undefined value does not equal true, and so does a right sent as text or as a number.
    return level < actions.permissions.size() && actions.permissions[level].value(QLatin1StringView(key)) == QJsonValue(true);
}

} // namespace

bool robInventoryCommandEnabled(const RobInventoryCommand& command, const ZuvDictionaryActions& actions, bool pageBusy)
{
    // The size is tested before the index, so an editor that has not yet reported its levels
    // enables nothing. Index 1 is the warehouse; index 0, the date alone, is not enough.
    if (pageBusy || actions.busy || actions.selectedRows.size() < 2 || !actions.selectedRows[1])
        return false;
    switch (command.right) {
    case RobInventoryCommand::Right::AddDates:
        return right(actions, 0, "add");
    case RobInventoryCommand::Right::EditItems:
        return right(actions, 2, "edit");
    case RobInventoryCommand::Right::None:
        break;
    }
    return true;
}

QJsonObject robInventoryParameters(const QString& action, const QVariantMap& warehouseRow)
{
    // The date is cut to its day, so "2026-12-31T00:00:00" gives "2026-12-31". The warehouse keeps
    // its type and its leading spaces: "   1" goes on as "   1".
    return QJsonObject{{"action", action},
                       {"date", warehouseRow.value(QStringLiteral("datum")).toString().left(10)},
                       {"warehouse", QJsonValue::fromVariant(warehouseRow.value(QStringLiteral("mag")))}};
}

QString robInventoryDoneText(const QJsonValue& count, bool documents)
{
    const QString shown = count.isString() ? count.toString() : count.toVariant().toString();
    return QStringLiteral("Obrada završena. Stavki: ") + shown + u'.'
           + (documents ? QStringLiteral(" Dokumenti ostaju neozvaničeni.") : QString());
}

QJsonObject robInventoryOptionsStart(const QJsonObject& commandParameters)
{
    QJsonObject p = commandParameters;
    const QString date = commandParameters.value(QStringLiteral("date")).toString();
    // Works on the text of the date: "2024-06-30" gives "2024-01-01". The date must therefore
    // start with a four-digit year.
    p.insert(QStringLiteral("date_from"), date.left(4) + QStringLiteral("-01-01"));
    p.insert(QStringLiteral("date_to"), date);
    p.insert(QStringLiteral("copy_date"), date);
    p.insert(QStringLiteral("quantity_filter"), QStringLiteral("S"));
    p.insert(QStringLiteral("balance_filter"), QStringLiteral("S"));
    p.insert(QStringLiteral("order_date"), false);
    p.insert(QStringLiteral("total_prices"), false);
    return p;
}

QJsonObject robInventoryOptionsAnswer(QJsonObject options, const QString& goodsFrom, const QString& goodsTo)
{
    options.insert(QStringLiteral("goods_from"), goodsFrom);
    options.insert(QStringLiteral("goods_to"), goodsTo);
    return options;
}

} // namespace zuv
