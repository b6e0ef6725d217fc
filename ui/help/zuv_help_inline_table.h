#pragma once

// The help editor's live grid over one table embed of its document (internal to the help editor).

#include "ui/help/document/zuv_help_json.h"
#include "ui/help/document/zuv_help_table.h"

#include <QTableWidget>
#include <QTextEdit>
#include <functional>

namespace zuv {

class ZuvHelpEditor;

class ZuvInlineHelpTable : public QTableWidget
{
public:
    using QTableWidget::QTableWidget;

    // The grid over the table embed at `offset` of the editor's document, shown in `parent`.
    static ZuvInlineHelpTable* create(ZuvHelpEditor* editor, qsizetype offset, ZuvHelpTable table, QWidget* parent);

    // The offset of the table embed whose area (its grid, with text beside it also the texts)
    // holds the global point in the view's document, right and bottom edges outside; -1 for none.
    static qsizetype tableAt(QTextEdit* view, const QPoint& global);
    static bool containsPoint(QTextEdit* view, const QPoint& global) { return tableAt(view, global) >= 0; }

    virtual qsizetype offset() const = 0;
    // The table menu over the cell under the global point (the current cell when none).
    virtual void menuAt(const QPoint& global) = 0;
    virtual const ZuvHelpTable& table() const = 0;
    // Bold (or its removal) over the selected cells, or the current one.
    virtual void toggleBold() = 0;
    // The host's toolbar on the cell whose editor is open (see the grid's own comment).
    virtual void formatCell(int row, int column, QWidget* editor, ZuvDocMap attributes, bool paragraph, const QString& toggle) = 0;
    // The toolbar's formatting over a block of two or more selected cells, each cell whole;
    // `toggle` is switched as the first cell starts. False when no block is selected.
    virtual bool formatSelection(ZuvDocMap attributes, bool paragraph, const QString& toggle) = 0;
    // Opens the cell's editor with [from, to) of its text selected and the focus in it.
    virtual bool openCell(int row, int column, qsizetype from, qsizetype to) = 0;
    // A change of rows, columns or the header, written back at once.
    virtual void structure(const std::function<bool(ZuvHelpTable&)>& change) = 0;
    // Lays the grid over the table's box again.
    virtual void place() = 0;
    // Shows the embed as the document holds it now; false when it is gone.
    virtual bool reload() = 0;
};

} // namespace zuv
