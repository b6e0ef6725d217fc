/*
 * Changes the rows and columns of the open table, moves a table to where it was dropped, and asks
 * for and inserts a new one. The document is read and changed through the editor's controller,
 * where a table takes up one position in the plain text. Screen distances become percentages of
 * the text column's width, which the table's layout stores. On sheets a drop is first tied to a
 * page, and after a move the sheets are laid out again. This class keeps no document state of its
 * own: the host supplies the editor, the body and the settings.
 */
#include "ui/help/zuv_help_table_commands.h"

#include "ui/desktop/zuv_confirm_dialog.h"
#include "ui/desktop/zuv_parent_dialog.h"
#include "ui/help/zuv_help_body.h"
#include "ui/help/zuv_help_editor.h"
#include "ui/help/zuv_help_editor_host.h"
#include "ui/help/zuv_help_editor_text.h"
#include "ui/help/zuv_help_inline_table.h"
#include "ui/help/zuv_help_table_position.h"
#include "ui/help/zuv_rich_text.h"

#include <QAbstractTextDocumentLayout>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFrame>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <limits>
#include <memory>
#include <optional>
#include <vector>

namespace zuv {

using namespace help_editor;

ZuvHelpTableCommands::ZuvHelpTableCommands(ZuvHelpEditorHost& host, QObject* parent)
    : QObject(parent)
    , m_host(host)
{
}

ZuvHelpEditor& ZuvHelpTableCommands::editor() const { return m_host.editor(); }

void ZuvHelpTableCommands::tableStructure(const QString& command)
{
    ZuvInlineHelpTable* table = m_host.inlineTable();
    if (!table)
        return;
    // With no current cell the index can be negative; the first row or column is then meant.
    const int row = std::max(0, table->currentRow());
    const int column = std::max(0, table->currentColumn());
    if (command == u"deleteColumn")
        table->structure([column](ZuvHelpTable& t) { return t.removeColumn(column); });
    else if (command == u"deleteRow")
        table->structure([row](ZuvHelpTable& t) { return t.removeRow(row); });
    else if (command == u"addRow")
        table->structure([](ZuvHelpTable& t) { return t.insertRow(int(t.rows.size())); });
    else if (command == u"addColumn")
        table->structure([](ZuvHelpTable& t) { return t.insertColumn(int(t.widths.size())); });
}

// `offset` is the table's position in the document; `origin` and `drop` are screen points where
// the drag began and ended.
void ZuvHelpTableCommands::moveTable(qsizetype offset, const QPoint& origin, const QPoint& drop)
{
    if (!m_host.loaded() || editor().saving() || m_host.settings().readOnly)
        return;
    const ZuvDelta document = editor().controller()->delta();
    const ZuvDelta at = document.slice(offset, offset + 1);
    // The position must still hold a table; if other content stands there, nothing is moved.
    if (at.isEmpty() || !at.ops().front().isEmbed() || !at.ops().front().embed.map().contains(QStringLiteral("help-table")))
        return;
    ZuvHelpTable table;
    try {
        table = ZuvHelpTable::parse(*at.ops().front().embed.map().find(QStringLiteral("help-table")));
    } catch (const std::exception&) {
        return;
    }
    const ZuvDocValue* style = at.ops().front().attributes.find(QStringLiteral("style"));
    ZuvHelpImageLayout layout = zuvTableLayout(table, style ? *style : ZuvDocValue());
    const QString text = document.plainText();
    // In the running text the drop gives the position directly. The last one allowed is that of
    // the document's closing line feed.
    const qsizetype p = m_host.settings().paged ? pagedDropPosition(text, drop)
                                         : std::clamp<qsizetype>(m_host.helpBody()->cursorForPosition(m_host.helpBody()->viewport()->mapFromGlobal(drop)).position(), 0,
                                                                 text.size() - 1);
    const qsizetype line = zuvLineStart(text, p);
    // The table takes one position, so a drop just before or just after it leaves it in its line,
    // as does a drop anywhere in that line on the sheets. Just its layout changes then.
    const bool same = p == offset || p == offset + 1 || (m_host.settings().paged && line == offset);
    // At least 1, because it divides the distances below.
    const double W = std::max(1.0, ZuvEmbedObject::availableWidth(editor().controller()->document()));
    // With a width of 500, a drag of 50 pixels to the right adds 10 percent. The inner max keeps
    // the upper bound from falling below the lower one, which std::clamp does not allow.
    layout.x = std::clamp(layout.resolvedX() + (drop.x() - origin.x()) / W * 100, 0.0, std::max(0.0, layout.maxX()));
    // Height is in percent of the column's width too. Within its line the table moves by the
    // length of the drag.
    double y = layout.y + (drop.y() - origin.y()) / W * 100;
    // In another line the old height means nothing, so it is measured from the top of that line: a
    // drop 50 pixels below it gives 10 percent at a width of 500.
    if (!same) {
        QTextCursor start(editor().controller()->document());
        start.setPosition(int(line));
        y = (drop.y() - m_host.helpBody()->viewport()->mapToGlobal(m_host.helpBody()->cursorRect(start).topLeft()).y()) / W * 100;
    }
    layout.y = std::clamp(y, 0.0, 100.0);
    editor().endTable();
    const qsizetype moved = zuvMovePositionedTable(editor().controller(), offset, same ? offset : line, layout);
    // On the sheets the pages are counted again and the caret stands at the table on its page.
    if (m_host.settings().paged)
        m_host.helpBody()->layOutSheets();
    QTextCursor caret = m_host.helpBody()->textCursor();
    // The caret follows the returned position, since taking the table out can shift the line it
    // goes to. On sheets it stands at the table, otherwise just after it, and not beyond the last
    // position.
    caret.setPosition(int(std::min<qsizetype>(m_host.settings().paged ? moved : moved + 1, editor().controller()->length() - 1)));
    m_host.helpBody()->setTextCursor(caret);
    m_host.helpBody()->ensureCursorVisible();
    m_host.helpBody()->setFocus();
}

qsizetype ZuvHelpTableCommands::pagedDropPosition(const QString& text, const QPoint& drop) const
{
    // The sheet nearest to the drop (the earlier one on a tie), a drop between two sheets
    // going to the nearer one.
    const QPoint local = m_host.helpBody()->viewport()->mapFromGlobal(drop);
    // This list may be empty; the drop then counts as on the first page, beginning at 0.
    const std::vector<qsizetype> pageStarts = editor().pageStarts();
    const int pages = std::max(1, int(pageStarts.size()));
    int page = 0;
    double nearest = std::numeric_limits<double>::max();
    for (int i = 0; i < pages; ++i) {
        const QRectF sheet = m_host.helpBody()->sheetRect(i);
        // Zero inside a sheet. With sheets at 0 to 100 and 120 to 220, a drop at 115 is 15 from
        // the first and 5 from the second, so the second takes it.
        const double distance = local.y() < sheet.top() ? sheet.top() - local.y() : local.y() > sheet.bottom() ? local.y() - sheet.bottom() : 0;
        if (distance < nearest) {
            nearest = distance;
            page = i;
        }
    }
    const QRectF sheet = m_host.helpBody()->sheetRect(page);
    // Pulled one pixel inside the sheet's edges, so that the search for a position does not begin
    // in the gap between sheets.
    const QPoint inside(local.x(), int(std::clamp<double>(local.y(), sheet.top() + 1, sheet.bottom() - 1)));
    // Within the page, at most at its end before its page break.
    qsizetype start = page < int(pageStarts.size()) ? pageStarts[size_t(page)] : 0;
    // A page after a page break begins with the break's paragraph end; its first line follows it.
    if (start > 0 && start + 1 < text.size() && text[start] == kLineFeed && text[start - 1] == kFormFeed)
        ++start;
    // With pages starting at 0 and 40, the first one ends at 39. The last page ends at the last
    // character of the text.
    const qsizetype next = page + 1 < int(pageStarts.size()) ? pageStarts[size_t(page + 1)] : text.size();
    qsizetype end = std::max(start, next - 1);
    // A page break inside the page ends it sooner: at 30 in that example, the drop lands at 30 at
    // most.
    if (const qsizetype breaks = text.indexOf(kFormFeed, start); breaks >= 0 && breaks < end)
        end = breaks;
    // The position found may still belong to a neighbouring page, so it is held to the range
    // worked out above.
    return std::clamp<qsizetype>(m_host.helpBody()->cursorForPosition(inside).position(), start, std::min<qsizetype>(end, text.size() - 1));
}

void ZuvHelpTableCommands::insertTable(const ZuvHelpTable& given)
{
    ZuvHelpTable table = given;
    const QString text = editor().controller()->delta().plainText();
    // Stays before the end of the text, so that reading text[offset] below is in range.
    const qsizetype offset = std::clamp<qsizetype>(m_host.helpBody()->textCursor().position(), 0, text.size() - 1);
    // Where the caret stands across the text column, in percent of its width (0 to 80). On the
    // sheets the column begins after the sheet's own margin, which the root frame holds.
    QTextDocument* document = m_host.helpBody()->document();
    const QPaintDevice* device = document->documentLayout()->paintDevice();
    // The margin is in the units of the text formats and the caret in device pixels, so the margin
    // is scaled by the ratio of the two resolutions.
    const double factor = device ? device->logicalDpiX() / ZuvRichTextController::formatDpi() : 1;
    // The caret's rectangle is relative to the visible part, so the scrolled distance comes off: a
    // margin of 60 scrolled by 20 begins at 40.
    const double textLeft = document->rootFrame()->frameFormat().leftMargin() * factor - m_host.helpBody()->horizontalScrollBar()->value();
    const double left = m_host.helpBody()->cursorRect().left() - textLeft;
    const double usable = std::max(1.0, ZuvEmbedObject::availableWidth(document) + 4);
    const double x = std::clamp((left - 2) / usable * 100, 0.0, 80.0);
    // A caret at 40 percent leaves 60, so a table of full width shrinks to 0.6. As x ends at 80,
    // at least a fifth of the width remains.
    if (table.widthFraction() * 100 > 100 - x)
        table.resize((100 - x) / 100);
    ZuvHelpImageLayout layout;
    layout.width = table.widthFraction() * 100;
    layout.align = QStringLiteral("left");
    layout.text = QStringLiteral("none");
    layout.x = x;
    // The table gets a line to itself: between "ab" and "cd" it goes in with a line feed on both
    // sides. At the start of the text, or after a line feed or page break, none is needed before
    // it.
    const bool lineBefore = offset > 0 && text[offset - 1] != kLineFeed && text[offset - 1] != kFormFeed;
    const bool lineAfter = text[offset] != kLineFeed;
    ZuvDelta piece;
    if (lineBefore)
        piece.insert(QString(kLineFeed));
    piece.insertEmbed(table.embed(), single(QStringLiteral("style"), layout.style()));
    if (lineAfter)
        piece.insert(QString(kLineFeed));
    editor().controller()->replace(offset, offset, piece);
    QTextCursor cursor = m_host.helpBody()->textCursor();
    // Just after the table: inserted at 2 with a line feed before it, the table is at 3 and the
    // caret at 4. newTable counts back one from here to find the table.
    cursor.setPosition(int(offset + (lineBefore ? 1 : 0) + 1));
    m_host.helpBody()->setTextCursor(cursor);
}

QCoro::Task<void> ZuvHelpTableCommands::newTable()
{
    if (!m_host.loaded() || editor().saving() || m_host.settings().readOnly)
        co_return;
    // The editor may be closed while the dialog waits, so this object is checked before its
    // members are used again.
    QPointer<ZuvHelpTableCommands> self(this);
    QCoro::Task<std::optional<ZuvHelpTable>> asking = createZuvHelpTable(&editor());
    const std::optional<ZuvHelpTable> table = co_await std::move(asking);
    if (!self || !table)
        co_return;
    try {
        insertTable(*table);
        // On sheets its first cell takes the typing at once; in the running text the caret
        // simply stands after it.
        if (m_host.settings().paged && editor().startTable(m_host.helpBody()->textCursor().position() - 1))
            co_return;
    } catch (const std::exception& error) {
        // A failed insertion is shown as a warning, and the body still gets the focus back.
        m_host.setWarning(QString::fromUtf8(error.what()));
    }
    m_host.helpBody()->setFocus();
}

QCoro::Task<std::optional<ZuvHelpTable>> createZuvHelpTable(QWidget* context)
{
    ZuvDialogOptions options;
    options.barrierDismissible = false;
    // Shared by the coroutine and the accept handler, so it outlasts the dialog. It stays empty
    // unless a table was accepted, which is how cancelling is told from accepting.
    auto chosen = std::make_shared<std::optional<ZuvHelpTable>>();
    QPointer<ZuvDialogSurface> surface = showZuvDialog(
        context,
        [&](ZuvDialogSurface* parent) {
            auto* dialog = new ZuvConfirmDialog(parent);
            dialog->setObjectName(QStringLiteral("zuvNewTableDialog"));
            dialog->setTitle(QStringLiteral("Nova tabela"));
            // 320 across whatever its fields would take.
            dialog->setMaximumDialogWidth(320);
            dialog->setMinimumWidth(320);
            auto* content = new QWidget(dialog);
            auto* layout = new QVBoxLayout(content);
            auto* columns = new QLineEdit(QStringLiteral("3"), content);
            columns->setObjectName(QStringLiteral("new-table-columns"));
            auto* rows = new QLineEdit(QStringLiteral("3"), content);
            rows->setObjectName(QStringLiteral("new-table-rows"));
            auto* header = new QCheckBox(QStringLiteral("Prvi red je zaglavlje"), content);
            header->setChecked(true);
            header->setToolTip(QStringLiteral("Siva pozadina prvog reda"));
            auto* error = new QLabel(content);
            error->setObjectName(QStringLiteral("zuvNewTableError"));
            error->setStyleSheet(QStringLiteral("color: #C62828;"));
            error->hide();
            layout->addWidget(new QLabel(QStringLiteral("Broj kolona"), content));
            layout->addWidget(columns);
            layout->addWidget(new QLabel(QStringLiteral("Broj redova"), content));
            layout->addWidget(rows);
            layout->addWidget(header);
            layout->addWidget(new QLabel(QStringLiteral("Siva pozadina prvog reda"), content));
            layout->addWidget(error);
            dialog->setContent(content);
            dialog->setKeyboardActions(true);
            dialog->addCloseAction(QStringLiteral("Odustani"), false);
            dialog->setOnEscape([dialog] { dialog->closeWith(false); });
            QPushButton* accept = dialog->addAction(QStringLiteral("Umetni tabelu"), ZuvConfirmDialog::ActionStyle::Filled);
            // Captured by value, because this runs on a later click, when the locals of the
            // building function are gone.
            auto accepting = [dialog, columns, rows, header, error, chosen] {
                bool rowsOk = false;
                bool columnsOk = false;
                const int rowCount = rows->text().trimmed().toInt(&rowsOk);
                const int columnCount = columns->text().trimmed().toInt(&columnsOk);
                // Empty, non-numeric and too large texts fail the conversion and end here too. The
                // dialog stays open with what was typed.
                if (!rowsOk || !columnsOk || rowCount < 1 || rowCount > ZuvHelpTable::kMaxRows || columnCount < 1
                    || columnCount > ZuvHelpTable::kMaxColumns) {
                    // The limits are written out in this text, so it has to change together with
                    // kMaxRows and kMaxColumns.
                    error->setText(QStringLiteral("Unesite 1–1000 redova i 1–20 kolona."));
                    error->show();
                    return;
                }
                ZuvHelpTable table = ZuvHelpTable::empty(rowCount, columnCount);
                table.setHeader(header->isChecked());
                *chosen = table;
                dialog->closeWith(true);
            };
            QObject::connect(accept, &QPushButton::clicked, dialog, accepting);
            QObject::connect(columns, &QLineEdit::returnPressed, dialog, accepting);
            QObject::connect(rows, &QLineEdit::returnPressed, dialog, accepting);
            // Put off until the event loop runs, after the dialog has been built. The field is the
            // timer's context, so nothing runs if it is destroyed first.
            QTimer::singleShot(0, columns, [columns] {
                columns->setFocus();
                columns->selectAll();
            });
            return dialog;
        },
        options);
    QCoro::Task<QVariant> waiting = zuvDialogResult(surface);
    co_await std::move(waiting);
    std::optional<ZuvHelpTable> result = *chosen;
    co_return result;
}

} // namespace zuv
