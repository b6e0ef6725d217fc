#pragma once

// The row in edit as a whole: opening it, saving it through the owner, new rows appended or
// inserted inline, deleting a row and the owner's own add, edit and delete operations.

#include "ui/table/zuv_table_config.h"
#include "ui/table/zuv_table_row.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <optional>

namespace zuv {

class ZuvTableHost;
struct ZuvTableState;

class ZuvTableRowEdit
{
public:
    ZuvTableRowEdit(ZuvTableState& state, ZuvTableHost& host);

    void editSelectedRow();
    void startRowEdit(std::optional<int> column = std::nullopt);
    // Saves the working row when it changed (or is new); true when the row edit ended.
    QCoro::Task<bool> finishRow();
    QCoro::Task<void> beginInlineNew(int position, bool append);
    void discardNewRow();
    void requestEdit();
    bool canRequestEdit() const;
    bool canInsert() const;
    bool canDelete() const;
    bool deleteRefusedAsReadOnly() const;
    QCoro::Task<void> deleteSelected();
    QCoro::Task<bool> confirmGridOperation(QString question);
    QCoro::Task<void> externalOperation(ZuvAsyncOp operation);
    QCoro::Task<void> editDraft(ZuvTableRow values, bool insert);

private:
    ZuvTableState& m_s;
    ZuvTableHost& m_host;
};

} // namespace zuv
