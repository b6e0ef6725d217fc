#pragma once

// The three grids of the finance window: the kinds, the orders of the selected kind and the items of
// the selected order. It builds their columns and rules from what the window has read, checks every
// item cell as it is typed, opens the look-ups of the item codes, and hands what the operator does
// in a grid (a save, a selection, a key) to the window's writes and to the window.

#include "app/session/app_session.h"
#include "finance/orders/fin_nalozi_api.h"
#include "ui/table/zuv_table_row.h"

#include <QCoro/QCoroTask>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QStringList>

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

class QKeyEvent;
class QWidget;

namespace zuv {

class FinansijskoWrites;
class ZuvFocusNode;
class ZuvRowCopyMemory;
class ZuvTable;
class ZuvTableController;
struct FinansijskoData;
struct ZuvTableColumn;
struct ZuvTableConfig;
struct ZuvTableOption;
struct ZuvTableParams;

// What the window does for its grids.
struct FinansijskoGridHandlers
{
    std::function<void(int grid, int index)> select;
    std::function<void(int grid, const std::optional<ZuvTableRow>& working)> editing;
    std::function<std::optional<bool>(int grid, QKeyEvent* event)> keys;
    // A double click on an order: the PDFs of its bank statements.
    std::function<void(int index)> openBankPdf;
    // The items' row menu.
    std::function<QCoro::Task<void>(ZuvTableRow row)> copyAcross;
    std::function<QCoro::Task<void>(ZuvTableRow row, bool all)> returnDocuments;
};

// A member of the window (a QObject only so that a look-up can tell it went while it waited). Its
// controllers and focus nodes belong to the window widget `owner`.
class FinansijskoGrids : public QObject
{
public:
    FinansijskoGrids(QWidget* owner, FinansijskoData& data, AppSession session, FinansijskoWrites& writes, FinansijskoGridHandlers handlers);

    // The grid's table, made by the window's panel.
    void attach(int grid, ZuvTable* table);
    ZuvTable* table(int grid) const { return m_tables[grid]; }
    ZuvTableController* controller(int grid) const { return m_controllers[grid]; }
    ZuvFocusNode* focus(int grid) const { return m_focus[grid]; }
    ZuvRowCopyMemory& copyMemory() const { return *m_copyMemory; }

    // Builds the grid again from the window's data.
    void rebuild(int grid);
    // The item columns shown and reached by the form, in order.
    QStringList itemColumns() const;
    // The new order's number and date of an empty new row.
    ZuvTableRow newHeaderRow() const;
    // The documents (kind, number) the items came from that can go back to their container.
    QList<std::pair<QString, QString>> returnableDocuments() const;

private:
    void rebuildTop(int grid);
    void setTypesRules(ZuvTableConfig& config, ZuvTableParams& params, QList<ZuvTableRow>& rows);
    void setOrdersRules(ZuvTableConfig& config, ZuvTableParams& params, QList<ZuvTableRow>& rows);
    void rebuildItems();
    ZuvTableColumn sefLinkColumn();
    ZuvTableColumn itemColumn(const QString& key, const QJsonObject& def);
    void addItemLookup(ZuvTableColumn& c, const QString& key, const QString& lookup);
    void setItemRules(ZuvTableConfig& config, bool may);
    QList<ZuvTableOption> itemOptions(bool may);
    ZuvTableParams itemParams(bool may);
    QCoro::Task<std::optional<QJsonObject>> pickOpenItem(QString typed, ZuvTableRow row);
    QCoro::Task<std::optional<QString>> codeCheck(ZuvTableRow& row, QString key, QVariant value, QString lookup);
    std::optional<QString> dateCheck(const ZuvTableRow& row, const QString& key, const QVariant& value) const;
    QString picture(const QString& key, const ZuvTableRow& row) const;

    QWidget* m_owner;
    FinansijskoData& m_data;
    AppSession m_session;
    FinNaloziApi m_api;
    FinansijskoWrites& m_writes;
    FinansijskoGridHandlers m_handlers;
    std::array<ZuvTable*, 3> m_tables{};
    std::array<ZuvTableController*, 3> m_controllers{};
    std::array<ZuvFocusNode*, 3> m_focus{};
    std::shared_ptr<ZuvRowCopyMemory> m_copyMemory;
};

} // namespace zuv
