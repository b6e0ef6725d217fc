#pragma once

#include "ui/table/zuv_table_row.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <functional>

namespace zuv {

// -1 when no rows are left, else the index clamped to the rows.
int zuvSelectionAfterDelete(int index, int count);

// The owner's handle on its grid. It carries the save, append or delete the owner is about to
// reload for, so that the grid selects the right row in the reloaded rows.
class ZuvTableController : public QObject
{
    Q_OBJECT
public:
    enum class Pending { None, Save, Append, Delete };

    explicit ZuvTableController(QObject* parent = nullptr);

    void beginSave(int index, bool append = false);
    void beginDelete(int index);
    int selectionAfterReload(int count, int preferredIndex = -1) const;
    void clearPending();

    Pending pending() const { return m_pending; }
    int pendingIndex() const { return m_pendingIndex; }
    // Key of the column whose cell is in edit; empty when no row is in edit.
    const QString& editingKey() const { return m_editingKey; }

    // Commits the open cell and saves the row; true when both succeeded or nothing was in edit.
    QCoro::Task<bool> finishEditing();
    // Accepts the open cell and moves on, as Enter does.
    QCoro::Task<void> acceptCell();
    // Appends a new row at the end.
    QCoro::Task<void> addRow();
    // Puts values into the row in edit (after appending one when asked) and moves to "kolicina".
    QCoro::Task<void> editDraft(ZuvTableRow values, bool insert = false);

    bool isBound() const { return bool(m_acceptHook); }
    bool hasFinishHook() const { return bool(m_finishHook); }

private:
    friend class ZuvTable;

    Pending m_pending = Pending::None;
    int m_pendingIndex = 0;
    QString m_editingKey;
    std::function<QCoro::Task<bool>()> m_finishHook;
    std::function<QCoro::Task<void>()> m_acceptHook;
    std::function<QCoro::Task<void>()> m_addHook;
    std::function<QCoro::Task<void>(ZuvTableRow, bool)> m_draftHook;
};

} // namespace zuv
