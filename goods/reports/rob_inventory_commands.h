#pragma once

// The command bar of the inventory count page under the code-list editor of the counts: its nine
// commands in the bar's order, when each may be pressed, the parameters a data-changing command
// starts from, and the status line a finished one leaves.

#include "finance/code_lists/page/zuv_financial_dictionary_page.h"

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QVariantMap>

namespace zuv {

struct RobInventoryCommand
{
    // What the command needs besides a selected warehouse of a date.
    enum class Right { None, AddDates, EditItems };

    QString id;
    QString label;
    Right right = Right::None;
    // Goes through the server's preview and apply.
    bool changesData = false;
};

// generate, update, copy, documents, full, blank, prices, goods, card.
const QList<RobInventoryCommand>& robInventoryCommands();

// Not while the page or the editor is busy; only with a warehouse row selected (the second level);
// filling and copying with the dates' `add` right, updating and the documents with the items' `edit`.
bool robInventoryCommandEnabled(const RobInventoryCommand& command, const ZuvDictionaryActions& actions, bool pageBusy);

// `action`, `date` (the first ten characters of the warehouse row's `datum`) and `warehouse` (its `mag`).
QJsonObject robInventoryParameters(const QString& action, const QVariantMap& warehouseRow);

// "Obrada završena. Stavki: <count>." and, after the documents, " Dokumenti ostaju neozvaničeni.";
// the count as the server gave it.
QString robInventoryDoneText(const QJsonValue& count, bool documents);

// The options of filling, updating and copying as their dialog starts them: the command's
// parameters with `date_from` (1 January of the count's year), `date_to` and `copy_date` (the
// count's date), `quantity_filter` and `balance_filter` "S", `order_date` and `total_prices` false.
QJsonObject robInventoryOptionsStart(const QJsonObject& commandParameters);

// The dialog's answer: the options with `goods_from` and `goods_to` (empty for update and copy).
QJsonObject robInventoryOptionsAnswer(QJsonObject options, const QString& goodsFrom, const QString& goodsTo);

} // namespace zuv
