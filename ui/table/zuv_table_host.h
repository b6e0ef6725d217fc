#pragma once

// The grid as its parts (painting, keys, editing, look-ups) see it: its widget and geometry and
// what it does for them. The grid and its parts live and go together.

#include <QCoro/QCoroTask>
#include <QRect>
#include <QString>

#include <memory>

class QAbstractScrollArea;

namespace zuv {

class ZuvRowCopyMemory;
class ZuvTableCellEdit;
class ZuvTableController;
class ZuvTableLookups;
class ZuvTableMenus;
class ZuvTableRowEdit;

class ZuvTableHost
{
public:
    virtual ~ZuvTableHost() = default;
    // The grid's widget: its viewport, scroll bars, font, window and focus.
    virtual QAbstractScrollArea& area() = 0;
    virtual const QAbstractScrollArea& area() const = 0;

    // The laid-out grid, in viewport coordinates.
    virtual QRect cellRect(int row, int column) const = 0;
    virtual int bodyTop() const = 0;
    virtual int bodyHeight() const = 0;
    virtual int footerHeight() const = 0;
    // The row under a viewport height: -2 outside the body, -1 below the last row.
    virtual int rowAt(int viewportY) const = 0;
    virtual int columnAt(int viewportX) const = 0;
    // How many rows PageUp and PageDown move.
    virtual int pageRows() const = 0;
    // The grid or its cell editor has the keyboard (or a cell is in edit).
    virtual bool hasFocusNow() const = 0;
    // Inside a report result shown as a PDF.
    virtual bool isReportShownAsPdf() const = 0;
    // The columns and scroll ranges again, after a change of the rows, the cell or the error.
    virtual void relayout() = 0;
    virtual void placeEditor() = 0;
    // Hides the cell editor; the grid keeps the focus the editor had.
    virtual void hideEditor() = 0;
    // The rows changed: totals, typed search and scroll ranges follow.
    virtual void invalidateDerived() = 0;
    // The working row changed: the totals are computed again when next shown.
    virtual void markTotalsDirty() = 0;

    // The selection.
    virtual void ensureRowVisible(int index) = 0;
    virtual void setSelected(int index, bool notify) = 0;
    virtual void selectRowAndScroll(int index) = 0;
    // As a click on the row: the selection, and the marks when `mark`.
    virtual void selectFromPointer(int index, bool mark) = 0;
    // The typed search starts afresh.
    virtual void resetSearch() = 0;

    // The grid's status: its error strip, its busy state, a message that passes, its focus.
    virtual void setErrorText(const QString& text) = 0;
    virtual void setBusy(bool busy) = 0;
    virtual void showTransientMessage(const QString& text) = 0;
    virtual void requestGridFocus() = 0;
    virtual void notifyStateChanged() = 0;

    // The owner's side: the working row handed on, the controller and the row-copy memory.
    virtual void publishWorkingRow() = 0;
    virtual void setEditingKey(const QString& key) = 0;
    virtual ZuvTableController& effectiveController() const = 0;
    virtual ZuvRowCopyMemory& memory() const = 0;
    // The memory itself, kept alive through a wait even when the owner rebuilds the grid.
    virtual std::shared_ptr<ZuvRowCopyMemory> sharedMemory() const = 0;
    // The one-row form of the selected row (of a new one when `creating`).
    virtual QCoro::Task<void> openVerticalEdit(bool creating = false) = 0;

    // The other parts.
    virtual ZuvTableCellEdit& cells() = 0;
    virtual ZuvTableRowEdit& rowEditing() = 0;
    virtual ZuvTableLookups& lookups() = 0;
    virtual ZuvTableMenus& menus() = 0;
};

} // namespace zuv
