/*
 * Picks the row a table selects once its rows are reloaded, and forwards editing requests to
 * installed hooks. beginSave or beginDelete records one operation, a later call replacing the
 * earlier; selectionAfterReload reads that record without consuming it, so it keeps steering
 * reloads until clearPending runs. Each coroutine awaits its hook and finishes without doing
 * anything when none is set.
 */
#include "ui/table/zuv_table_controller.h"

namespace zuv {

int zuvSelectionAfterDelete(int index, int count)
{
    if (count < 1)
        return -1;
    return qBound(0, index, count - 1);
}

ZuvTableController::ZuvTableController(QObject* parent)
    : QObject(parent)
{
}

void ZuvTableController::beginSave(int index, bool append)
{
    m_pending = append ? Pending::Append : Pending::Save;
    m_pendingIndex = index;
}

void ZuvTableController::beginDelete(int index)
{
    m_pending = Pending::Delete;
    m_pendingIndex = index;
}

int ZuvTableController::selectionAfterReload(int count, int preferredIndex) const
{
    if (count == 0)
        return -1;
    if (m_pending == Pending::Delete)
        return zuvSelectionAfterDelete(m_pendingIndex, count);
    // A confirmed append always lands on the new last row, whatever index the owner keeps.
    if (m_pending == Pending::Append)
        return count - 1;
    // The caller's index outranks a pending save but not a pending delete or append: with 10 rows,
    // 3 beats a save at 9.
    if (preferredIndex >= 0)
        return qBound(0, preferredIndex, count - 1);
    if (m_pending == Pending::Save)
        return qBound(0, m_pendingIndex, count - 1);
    return 0;
}

void ZuvTableController::clearPending()
{
    // m_pendingIndex keeps its old value, so it means something only while m_pending is not None.
    m_pending = Pending::None;
}

QCoro::Task<bool> ZuvTableController::finishEditing()
{
    if (!m_finishHook)
        co_return true;
    // The copy in the coroutine frame keeps the callable and its captures alive while its task is
    // suspended, even if the member is reassigned.
    auto hook = m_finishHook;
    auto hooked = hook();
    co_return co_await std::move(hooked);
}

QCoro::Task<void> ZuvTableController::acceptCell()
{
    if (!m_acceptHook)
        co_return;
    auto hook = m_acceptHook;
    auto hooked = hook();
    co_await std::move(hooked);
}

QCoro::Task<void> ZuvTableController::addRow()
{
    if (!m_addHook)
        co_return;
    auto hook = m_addHook;
    auto hooked = hook();
    co_await std::move(hooked);
}

QCoro::Task<void> ZuvTableController::editDraft(ZuvTableRow values, bool insert)
{
    if (!m_draftHook)
        co_return;
    auto hook = m_draftHook;
    auto hooked = hook(std::move(values), insert);
    co_await std::move(hooked);
}

} // namespace zuv
