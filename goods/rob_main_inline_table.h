#pragma once

#include "app/session/app_session.h"
#include "goods/rob_api.h"
#include "ui/table/zuv_table_config.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

namespace zuv {

class ZuvFocusNode;
class ZuvTable;
class ZuvTableController;

// What the goods window gives one of its three lists at every redraw; the list owns no records
// and saves nothing itself.
struct RobMainInlineSetup
{
    enum Level { Kinds = 0, Orders = 1, Documents = 2 };
    int level = Kinds;
    ZuvTableController* controller = nullptr;
    QList<ZuvTableOption> options;
    int selectedIndex = -1;
    QList<ZuvTableRow> rows;
    QPointer<ZuvFocusNode> focusNode;
    bool canAdd = false;
    bool editable = false;
    bool canDelete = false;
    std::function<ZuvTableRow()> newRow;
    std::function<QCoro::Task<void>(ZuvTableRow stored, ZuvTableRow edited)> onSave;
    std::function<QCoro::Task<void>(ZuvTableRow row)> onDelete;
    std::function<void(int index)> onSelectIndex;
    std::function<void(int step)> onNavigate;
    std::function<void(const std::optional<ZuvTableRow>& row)> onSelectRow;
    std::function<std::optional<bool>(QKeyEvent* event)> onKey;
    std::function<void()> onOpen;
    // A click on a document's "SEF" cell that holds a fiscal-sales id: that id.
    std::function<void(const QString& fiscalSalesId)> onFiscalSales;
    // Replaces the add button's inline row (the new-document editor); the Insert key still adds inline.
    ZuvAsyncOp onAdd;
    // Identity of the rows: the kind for orders, "kind/order" for documents.
    QString scope;
    // The selected order's date (dd.MM.yyyy) that document dates may not pass.
    QString orderDate;
};

// One list of the goods window (order kinds, orders or the documents of an order) over the
// keyboard grid: its columns, the checks of every cell (lengths, dates of the business year and
// of the order, warehouse, document kind and partner against the server's look-ups, a new
// document's number not used yet) and the F2 pickers.
class RobMainInlineTable : public QWidget
{
    Q_OBJECT
public:
    RobMainInlineTable(RobApi api, AppSession session, QWidget* parent = nullptr);

    void build(RobMainInlineSetup setup);
    ZuvTable* table() const { return m_table; }
    int level() const { return m_setup.level; }

    // The check of one cell: an error text, or nothing when accepted (what it wrote into the row
    // copy is then applied by the grid).
    QCoro::Task<std::optional<QString>> validate(ZuvTableRow& row, QString key, QVariant value);
    // The document-kind settings of a row, kept in the row under _meta and _meta_key.
    QCoro::Task<QJsonObject> meta(ZuvTableRow& row, bool withKind = true);
    // The code rows offered for SIFOJ, VRSTA, SIFPP or BRDOK.
    QCoro::Task<QList<RobLookupRow>> lookupRows(ZuvTableRow& row, QString key, QString query);
    // The look-up kind of the server's rows for SIFOJ, SIFPP or BRDOK, and the partners' group.
    QCoro::Task<std::pair<QString, QString>> lookupKind(ZuvTableRow& row, QString key);
    // The rows a F2 picker shows at most; more are found by searching.
    static constexpr int kPickerRows = 100;

private:
    ZuvTableConfig config() const;
    QCoro::Task<ZuvLookupAnswer> choose(QWidget* anchor, ZuvTableRow& row, QString key, QString text);

    RobApi m_api;
    AppSession m_session;
    RobMainInlineSetup m_setup;
    ZuvTable* m_table = nullptr;
};

} // namespace zuv
