#pragma once

// The cell in edit: the one cell editor set up for its column, its commit through the owner's
// check, the moves from cell to cell, the choice list and the copy of the remembered row's value,
// and the way out of the row with Esc.

#include "ui/table/zuv_table_row.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QString>

class QAction;
class QWidget;

namespace zuv {

class ZuvTableHost;
struct ZuvTableState;

class ZuvTableCellEdit
{
public:
    ZuvTableCellEdit(ZuvTableState& state, ZuvTableHost& host);

    // The cell editor's value: the code of a choice cell, else its text.
    QString editorText() const;
    void setEditorText(const QString& text);
    // The code chosen in a choice cell (the editor shows its label).
    const QString& choiceCode() const { return m_choiceCode; }
    void requestCellFocus();
    void startEdit(int row, int column);
    // Checks and takes the cell's value into the working row; false when the owner refused it.
    QCoro::Task<bool> commit();
    // Commits and opens the next (or the previous) editable cell; past the last one the row is saved.
    QCoro::Task<bool> nextCell(bool backwards = false, bool confirmForMinEdit = false, bool shiftEnter = false);
    QCoro::Task<void> moveRow(int step);
    QCoro::Task<void> escapeEdit();
    QCoro::Task<void> openActiveChoice(QWidget* anchor);
    QCoro::Task<void> copyRememberedCell();
    // Fields whose picture is "." take their default (or an empty value).
    void applyPictures(ZuvTableRow& row) const;
    void applyPictures();
    void resetHorizontalAfterEdit();
    void endRowEdit();

private:
    ZuvTableState& m_s;
    ZuvTableHost& m_host;
    QString m_choiceCode;
    QPointer<QAction> m_choiceArrow; // the drop-down arrow while a choice is edited
};

} // namespace zuv
