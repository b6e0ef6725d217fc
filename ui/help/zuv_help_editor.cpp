#include "ui/help/zuv_help_editor.h"

#include "platform/zuv_method_channel.h"
#include "ui/desktop/zuv_confirm_dialog.h"
#include "ui/desktop/zuv_parent_dialog.h"
#include "ui/desktop/zuv_pdf_dialog.h"
#include "ui/desktop/zuv_resizable_dialog.h"
#include "ui/help/document/zuv_editor_pagination.h"
#include "ui/help/document/zuv_help_document.h"
#include "ui/help/document/zuv_help_pdf.h"
#include "ui/help/document/zuv_help_table.h"
#include "ui/help/zuv_help_image.h"
#include "ui/help/zuv_help_rtf_files.h"
#include "ui/help/zuv_help_table_editing.h"
#include "ui/help/zuv_rich_text.h"

#include <QApplication>
#include <QBuffer>
#include <QCheckBox>
#include <QClipboard>
#include <QDropEvent>
#include <QComboBox>
#include <QFile>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QAbstractTextDocumentLayout>
#include <QPainter>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QGuiApplication>
#include <QScreen>
#include <QScrollBar>
#include <QShortcut>
#include <QStyledItemDelegate>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFragment>
#include <QHeaderView>
#include <QTableWidget>
#include <QTextEdit>
#include <QThread>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <limits>
#include <cmath>
#include <qcoro/qcorotimer.h>

namespace zuv {

namespace {

constexpr QChar kLineFeed(0x000A);
constexpr QChar kFormFeed(0x000C);
constexpr double kSheetGap = 18; // pixels between the sheets of the paged layout, at every zoom

constexpr const char* kDeltaMime = "application/x-zuv-help-delta";

std::function<QString(QWidget*)>& filePicker()
{
    static std::function<QString(QWidget*)> picker;
    return picker;
}

std::function<QString(QWidget*, bool)>& rtfFilePicker()
{
    static std::function<QString(QWidget*, bool)> picker;
    return picker;
}

ZuvHelpEditor::ClipboardReader& clipboardReader()
{
    static ZuvHelpEditor::ClipboardReader reader;
    return reader;
}

// The host's clipboard: image bytes, none, or the error code of a failure.
std::pair<std::optional<QByteArray>, QString> readHostClipboard()
{
    if (clipboardReader())
        return clipboardReader()();
    const ZuvChannelReply reply =
        ZuvChannelMessenger::instance().invoke(QStringLiteral("nuvex/help_clipboard"), QStringLiteral("readImage"));
    if (reply.kind == ZuvChannelReply::Kind::Success)
        return {reply.value.isNull() ? std::nullopt : std::optional(reply.value.toByteArray()), QString()};
    if (reply.kind == ZuvChannelReply::Kind::Error)
        return {std::nullopt, reply.code + QLatin1Char('\n') + reply.message};
    // No host channel: the application's own clipboard.
    const QImage image = QGuiApplication::clipboard()->image();
    if (image.isNull())
        return {std::nullopt, QString()};
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return {png, QString()};
}

// "a" → "b", "z" → "aa", "az" → "ba".
QString nextLetters(const QString& letters)
{
    QString out = letters;
    for (qsizetype i = out.size() - 1; i >= 0; --i) {
        if (out[i] != u'z') {
            out[i] = QChar(out[i].unicode() + 1);
            return out;
        }
        out[i] = u'a';
    }
    return QStringLiteral("a") + out;
}

QString lettersOf(int index)
{
    QString out = QStringLiteral("a");
    for (int i = 0; i < index; ++i)
        out = nextLetters(out);
    return out;
}

double luminance(const QColor& colour)
{
    auto channel = [](double c) { return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); };
    return 0.2126 * channel(colour.redF()) + 0.7152 * channel(colour.greenF()) + 0.0722 * channel(colour.blueF());
}

ZuvDocMap single(const QString& key, ZuvDocValue value)
{
    ZuvDocMap map;
    map.set(key, std::move(value));
    return map;
}

// A three-way question; the button's result, or "cancel" for Esc.
QCoro::Task<QString> askChoice(QWidget* context, QString title, QList<std::pair<QString, QString>> buttons, int focused)
{
    ZuvDialogOptions options;
    options.barrierDismissible = false;
    options.showHelp = false;
    QPointer<ZuvDialogSurface> surface = showZuvDialog(
        context,
        [&](ZuvDialogSurface* parent) {
            auto* dialog = new ZuvConfirmDialog(parent);
            dialog->setTitle(title);
            dialog->setKeyboardActions(true);
            for (int i = 0; i < buttons.size(); ++i)
                dialog->addCloseAction(buttons[i].first, buttons[i].second,
                                       i == focused ? ZuvConfirmDialog::ActionStyle::Filled : ZuvConfirmDialog::ActionStyle::Text,
                                       i == focused);
            return dialog;
        },
        options);
    QCoro::Task<QVariant> waiting = zuvDialogResult(surface);
    const QVariant result = co_await std::move(waiting);
    const QString answer = result.isValid() ? result.toString() : QStringLiteral("cancel");
    co_return answer;
}

} // namespace

namespace {

QString cellPlain(const ZuvHelpTable::Cell& cell)
{
    QString text;
    for (const ZuvDocValue& op : cell)
        if (const ZuvDocValue* insert = op.isMap() ? op.map().find(QStringLiteral("insert")) : nullptr; insert && insert->isText())
            text += insert->text();
    if (text.endsWith(kLineFeed))
        text.chop(1);
    return text;
}

bool cellBold(const ZuvHelpTable::Cell& cell)
{
    const ZuvDocValue* attributes = cell.empty() ? nullptr : cell.front().map().find(QStringLiteral("attributes"));
    const ZuvDocValue* bold = attributes && attributes->isMap() ? attributes->map().find(QStringLiteral("bold")) : nullptr;
    return bold && bold->isTrue();
}

// The grid shows a cell as its first run is formatted and its last line aligned.
void showCellFormat(QTableWidgetItem* item, const ZuvHelpTable::Cell& cell)
{
    const ZuvDocValue* first = cell.empty() ? nullptr : cell.front().map().find(QStringLiteral("attributes"));
    const ZuvDocValue* last = cell.empty() ? nullptr : cell.back().map().find(QStringLiteral("attributes"));
    auto on = [](const ZuvDocValue* attributes, const char* key) -> const ZuvDocValue* {
        return attributes && attributes->isMap() ? attributes->map().find(QString::fromLatin1(key)) : nullptr;
    };
    QFont font = item->font();
    const ZuvDocValue* italic = on(first, "italic");
    const ZuvDocValue* underline = on(first, "underline");
    font.setBold(cellBold(cell));
    font.setItalic(italic && italic->isTrue());
    font.setUnderline(underline && underline->isTrue());
    item->setFont(font);
    const ZuvDocValue* colour = on(first, "color");
    if (colour && colour->isText() && QColor::isValidColorName(colour->text()))
        item->setForeground(QColor(colour->text()));
    else
        item->setForeground(QBrush());
    const ZuvDocValue* align = on(last, "align");
    const QString where = align && align->isText() ? align->text() : QString();
    const Qt::Alignment horizontal = where == u"center" ? Qt::AlignHCenter : where == u"right" ? Qt::AlignRight
                                     : where == u"justify"                   ? Qt::AlignJustify
                                                                             : Qt::AlignLeft;
    item->setTextAlignment(horizontal | Qt::AlignVCenter);
}

// A cell's text editor: several lines, Enter adding one. Esc stores the cell and gives the focus
// back to the grid; the arrows move the caret inside the cell and cross into the next cell only
// from its first or last line, or from its start or end.
class ZuvHelpCellEdit : public QTextEdit
{
public:
    // Asked to leave the cell by a key: the cell (row and column moved by dr and dc) and where
    // the caret goes in it (its end or its start).
    using Leave = std::function<void(int dr, int dc, bool atEnd)>;

    ZuvHelpCellEdit(QWidget* parent, Leave leave) : QTextEdit(parent), m_leave(std::move(leave))
    {
        setObjectName(QStringLiteral("zuvHelpTableCellEditor"));
        setAcceptRichText(false);
        setFrameShape(QFrame::NoFrame);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setTabChangesFocus(true);
        document()->setDocumentMargin(1);
    }

    // The text with its lines joined by line feeds, whatever ended them in the view.
    QString cellText() const
    {
        QStringList lines;
        for (QTextBlock block = document()->begin(); block.isValid(); block = block.next())
            lines << block.text().replace(QChar::LineSeparator, kLineFeed);
        return lines.join(kLineFeed);
    }

    void setLeave(Leave leave) { m_leave = std::move(leave); }
    bool filled() const { return m_filled; }

    void setCellText(const QString& text)
    {
        m_filled = true;
        setPlainText(text);
        QTextCursor end = textCursor();
        end.movePosition(QTextCursor::End);
        setTextCursor(end);
    }

protected:
    void keyPressEvent(QKeyEvent* event) override
    {
        const bool plain = !(event->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier));
        QTextCursor cursor = textCursor();
        const bool caret = !cursor.hasSelection();
        if (!m_leave) {
            QTextEdit::keyPressEvent(event);
            return;
        }
        if (event->key() == Qt::Key_Escape) {
            m_leave(0, 0, false);
            return;
        }
        if (caret && !(event->modifiers() & Qt::ShiftModifier) && (event->key() == Qt::Key_Up || event->key() == Qt::Key_Down)) {
            QTextCursor moved = cursor;
            const bool up = event->key() == Qt::Key_Up;
            if (!moved.movePosition(up ? QTextCursor::Up : QTextCursor::Down)) {
                m_leave(up ? -1 : 1, 0, up);
                return;
            }
        }
        if (plain && caret && event->key() == Qt::Key_Left && cursor.atStart()) {
            m_leave(0, -1, true);
            return;
        }
        if (plain && caret && event->key() == Qt::Key_Right && cursor.atEnd()) {
            m_leave(0, 1, false);
            return;
        }
        QTextEdit::keyPressEvent(event);
    }

private:
    Leave m_leave;
    bool m_filled = false;
};

// Opens a multi-line editor on a cell. Esc is the editor's own (it stores the cell) rather than
// the view's, which would drop what was typed.
class ZuvHelpCellDelegate : public QStyledItemDelegate
{
public:
    ZuvHelpCellDelegate(QObject* parent, std::function<void(QWidget*, int, int, bool)> leave)
        : QStyledItemDelegate(parent), m_leave(std::move(leave))
    {
    }

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex&) const override
    {
        auto* editor = new ZuvHelpCellEdit(parent, {});
        QPointer<ZuvHelpCellEdit> guard(editor);
        editor->setLeave([guard, leave = m_leave](int dr, int dc, bool atEnd) {
            if (guard)
                leave(guard, dr, dc, atEnd);
        });
        return editor;
    }

    void setEditorData(QWidget* editor, const QModelIndex& index) const override
    {
        if (auto* cell = dynamic_cast<ZuvHelpCellEdit*>(editor)) {
            // Only when it is new: a cell already being typed in keeps its text and caret.
            if (!cell->filled())
                cell->setCellText(index.data(Qt::EditRole).toString());
            return;
        }
        QStyledItemDelegate::setEditorData(editor, index);
    }

    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override
    {
        if (auto* cell = dynamic_cast<ZuvHelpCellEdit*>(editor)) {
            if (index.data(Qt::EditRole).toString() != cell->cellText())
                model->setData(index, cell->cellText(), Qt::EditRole);
            return;
        }
        QStyledItemDelegate::setModelData(editor, model, index);
    }

protected:
    bool eventFilter(QObject* object, QEvent* event) override
    {
        if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape
            && dynamic_cast<ZuvHelpCellEdit*>(object))
            return false;
        return QStyledItemDelegate::eventFilter(object, event);
    }

private:
    std::function<void(QWidget*, int, int, bool)> m_leave;
};

} // namespace

// A help table edited in place: a live grid laid over the table's box in the document, one
// editor per cell, Tab and the arrows moving between cells, a block selected by Shift or the
// mouse. Every change is written back into the embed; the first one starts an undo step, the
// rest join it.
class ZuvInlineTable : public QTableWidget
{
public:
    ZuvInlineTable(ZuvHelpEditor* editor, qsizetype offset, ZuvHelpTable table, QWidget* parent)
        : QTableWidget(parent), m_editor(editor), m_offset(offset), m_table(std::move(table))
    {
        setObjectName(QStringLiteral("zuvInlineHelpTable"));
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setFrameShape(QFrame::NoFrame);
        horizontalHeader()->hide();
        verticalHeader()->hide();
        setTabKeyNavigation(true);
        setSelectionMode(QAbstractItemView::ContiguousSelection);
        setEditTriggers(QAbstractItemView::AllEditTriggers);
        setContextMenuPolicy(Qt::CustomContextMenu);
        connect(this, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) { menu(viewport()->mapToGlobal(at)); });
        viewport()->setMouseTracking(true);
        setItemDelegate(new ZuvHelpCellDelegate(this, [this](QWidget* editor, int dr, int dc, bool atEnd) { leaveCell(editor, dr, dc, atEnd); }));
        fill();
        connect(this, &QTableWidget::itemChanged, this, [this](QTableWidgetItem* item) { cellEdited(item); });
        // The host editor's toolbar, find and pages learn from the registry which cell is worked in.
        connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) { focusMoved(now); });
    }

    ~ZuvInlineTable() override
    {
        ZuvHelpTableEditing::unbind(this);
        ZuvHelpTableEditing::update(this, false);
    }

    qsizetype offset() const { return m_offset; }
    const ZuvHelpTable& table() const { return m_table; }

    // Bold (or its removal) over the selected cells, or the current one.
    void toggleBold()
    {
        QList<QTableWidgetItem*> cells = selectedItems();
        if (cells.isEmpty() && currentItem())
            cells.append(currentItem());
        if (cells.isEmpty())
            return;
        const bool on = !cellBold(m_table.rows[cells.front()->row()][cells.front()->column()]);
        ZuvDocMap bold;
        bold.set(QStringLiteral("bold"), on ? ZuvDocValue(true) : ZuvDocValue());
        for (QTableWidgetItem* item : cells) {
            ZuvHelpTable::Cell& cell = m_table.rows[item->row()][item->column()];
            const ZuvDelta d = ZuvDelta::fromDocument(cell);
            cell = d.compose(ZuvDelta().retain(d.length() - 1, bold)).toDocument();
        }
        write();
        fill();
    }

    // The host's toolbar on the cell whose editor is open: character attributes over the editor's
    // selection (its whole text without one), a paragraph attribute on every line of the cell.
    // `toggle` names the attribute switched on or off by how the range starts.
    void formatCell(int row, int column, QWidget* editor, ZuvDocMap attributes, bool paragraph, const QString& toggle)
    {
        if (row < 0 || row >= int(m_table.rows.size()) || column < 0 || column >= int(m_table.rows[size_t(row)].size()))
            return;
        ZuvHelpTable::Cell& cell = m_table.rows[size_t(row)][size_t(column)];
        const ZuvDelta old = ZuvDelta::fromDocument(cell);
        const QString text = old.plainText();
        ZuvDelta change;
        if (paragraph) {
            qsizetype at = 0;
            for (qsizetype i = 0; i < text.size(); ++i) {
                if (text[i] != kLineFeed)
                    continue;
                if (i > at)
                    change.retain(i - at);
                change.retain(1, attributes);
                at = i + 1;
            }
        } else {
            qsizetype from = 0;
            qsizetype to = std::max<qsizetype>(0, text.size() - 1); // the cell's last line feed stays
            auto* field = dynamic_cast<ZuvHelpCellEdit*>(editor);
            if (field && field->textCursor().hasSelection() && field->cellText() == cellPlain(cell)) {
                from = field->textCursor().selectionStart();
                to = std::min<qsizetype>(to, field->textCursor().selectionEnd());
            }
            if (to <= from)
                return;
            if (!toggle.isEmpty()) {
                const ZuvDelta start = old.slice(from, from + 1);
                const ZuvDocValue* value = start.isEmpty() ? nullptr : start.ops().front().attributes.find(toggle);
                attributes.set(toggle, value && value->isTrue() ? ZuvDocValue() : ZuvDocValue(true));
            }
            if (from > 0)
                change.retain(from);
            change.retain(to - from, attributes);
        }
        cell = old.compose(change).toDocument();
        write();
        if (QTableWidgetItem* shown = item(row, column)) {
            m_filling = true;
            showCellFormat(shown, cell);
            m_filling = false;
            if (editor) {
                editor->setFont(shown->font());
                if (auto* field = dynamic_cast<ZuvHelpCellEdit*>(editor))
                    field->setAlignment(Qt::Alignment(shown->textAlignment()) & Qt::AlignHorizontal_Mask);
            }
        }
    }

    // The table as the host document holds it now, after a change made outside the grid (a
    // replace); false when no table stands at its place any more.
    bool reload()
    {
        const ZuvDelta at = m_editor->controller()->delta().slice(m_offset, m_offset + 1);
        if (at.isEmpty() || !at.ops().front().isEmbed() || !at.ops().front().embed.map().contains(QStringLiteral("help-table")))
            return false;
        try {
            m_table = ZuvHelpTable::parse(*at.ops().front().embed.map().find(QStringLiteral("help-table")));
        } catch (const std::exception&) {
            return false;
        }
        fill();
        return true;
    }

    void structure(const std::function<bool(ZuvHelpTable&)>& change)
    {
        if (!change(m_table))
            return;
        write();
        fill();
    }

    void place()
    {
        QTextEdit* body = m_editor->body();
        QTextDocument* document = body->document();
        const QTextBlock block = document->findBlock(int(m_offset));
        const QTextLayout* layout = block.layout();
        if (!layout || m_offset >= document->characterCount()) {
            hide();
            return;
        }
        const QTextLine line = layout->lineForTextPosition(int(m_offset - block.position()));
        if (!line.isValid())
            return;
        const QRectF box = document->documentLayout()->blockBoundingRect(block);
        const double x = box.left() + line.cursorToX(int(m_offset - block.position()));
        QTextCursor at(document);
        at.setPosition(int(m_offset));
        at.setPosition(int(m_offset + 1), QTextCursor::KeepAnchor);
        const QSizeF size = ZuvEmbedObject().intrinsicSize(document, int(m_offset), at.charFormat());
        const double y = box.top() + line.y() + line.ascent() - size.height();
        setGeometry(QRect(QPoint(int(x), int(y) - body->verticalScrollBar()->value()), size.toSize()));
        // The rows as tall as the document draws them.
        const std::vector<double> heights = ZuvEmbedObject::tableRowHeights(document, at.charFormat());
        for (int r = 0; r < rowCount(); ++r)
            setRowHeight(r, r < int(heights.size()) ? int(std::lround(heights[r])) : 1);
        showWidths();
    }

    // The columns at their share of the grid's width.
    void showWidths()
    {
        double sum = 0;
        for (double width : m_table.widths)
            sum += width;
        const double total = width();
        for (int c = 0; c < columnCount() && c < m_table.widths.size(); ++c)
            setColumnWidth(c, int(total * m_table.widths[c] / (sum > 0 ? sum : 1)));
    }

    // The column boundary (0 the left edge, n the right edge) within 4 pixels of x, or -1.
    // (The grid keeps its width during a drag, so T below is the width at the press.)
    int boundaryAt(double x) const
    {
        const int n = columnCount();
        for (int i = 0; i <= n; ++i) {
            const double at = i == n ? viewport()->width() : i == 0 ? 0 : columnViewportPosition(i);
            if (std::abs(x - at) <= 4)
                return i;
        }
        return -1;
    }

    // A boundary dragged by dx pixels: an inner one moves width between its two columns (the
    // table keeps its width, a column keeps 20 pixels or a third of the pair); an edge makes the
    // whole table narrower or wider (a fifth to all of the text width).
    void resizeColumn(int boundary, double dx)
    {
        const double T = std::max(1, viewport()->width());
        double S = 0;
        for (double width : m_table.widths)
            S += width;
        const int n = int(m_table.widths.size());
        if (boundary > 0 && boundary < n) {
            double& before = m_table.widths[boundary - 1];
            double& after = m_table.widths[boundary];
            const double P = before + after;
            const double M = std::min(P / 3, 20 * S / T);
            before = std::clamp(before + dx * S / T, M, P - M);
            after = P - before;
        } else if (boundary == 0 || boundary == n) {
            const double W = std::max(1.0, ZuvEmbedObject::availableWidth(m_editor->body()->document()));
            m_table.resize((boundary == 0 ? T - dx : T + dx) / W);
        }
    }

protected:
    void mousePressEvent(QMouseEvent* event) override
    {
        const int boundary = event->button() == Qt::LeftButton && !m_editor->m_settings.readOnly ? boundaryAt(event->position().x()) : -1;
        if (boundary < 0) {
            QTableWidget::mousePressEvent(event);
            return;
        }
        m_resizing = boundary;
        m_dragX = event->position().x();
        m_dragWidths = m_table.widths;
        event->accept();
    }

    void mouseMoveEvent(QMouseEvent* event) override
    {
        if (m_resizing < 0) {
            viewport()->setCursor(boundaryAt(event->position().x()) >= 0 && !m_editor->m_settings.readOnly ? Qt::SplitHCursor
                                                                                                             : Qt::ArrowCursor);
            QTableWidget::mouseMoveEvent(event);
            return;
        }
        // Always from the widths of the press, so the boundary follows the pointer exactly.
        m_table.widths = m_dragWidths;
        resizeColumn(m_resizing, event->position().x() - m_dragX);
        showWidths();
        event->accept();
    }

    void mouseReleaseEvent(QMouseEvent* event) override
    {
        if (m_resizing < 0) {
            QTableWidget::mouseReleaseEvent(event);
            return;
        }
        m_table.widths = m_dragWidths;
        resizeColumn(m_resizing, event->position().x() - m_dragX);
        m_resizing = -1;
        // One undo step of its own, however long the drag was; what follows starts the next.
        if (m_table.widths != m_dragWidths) {
            m_written = false;
            write();
            m_written = false;
        }
        event->accept();
    }

    void keyPressEvent(QKeyEvent* event) override
    {
        if (event->key() == Qt::Key_Escape) {
            m_editor->endTable();
            return;
        }
        // Enter on the grid resumes the current cell.
        if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && state() != EditingState && currentIndex().isValid()) {
            edit(currentIndex());
            return;
        }
        // Find and replace of the host document, starting in this cell.
        if ((event->modifiers() & Qt::ControlModifier) && (event->key() == Qt::Key_F || event->key() == Qt::Key_H)) {
            ZuvHelpTableEditing::find(this, event->key() == Qt::Key_H);
            return;
        }
        if ((event->modifiers() & Qt::ControlModifier) && event->key() == Qt::Key_B
            && (QApplication::focusWidget() == this || selectedItems().size() > 1)) {
            toggleBold();
            return;
        }
        // From a cell's editor the keys format as the host's toolbar does.
        if ((event->modifiers() & Qt::ControlModifier)
            && (event->key() == Qt::Key_B || event->key() == Qt::Key_I || event->key() == Qt::Key_U)) {
            m_editor->toggle(event->key() == Qt::Key_B   ? QStringLiteral("bold")
                             : event->key() == Qt::Key_I ? QStringLiteral("italic")
                                                         : QStringLiteral("underline"));
            return;
        }
        QTableWidget::keyPressEvent(event);
        // Keys inside the table stay there, never reaching the document around it.
        event->accept();
    }

private:
    // A key leaves the cell being edited: it is stored and closed; with a move the neighbour
    // opens with the caret at its end or start; at the table's edge the caret stays.
    void leaveCell(QWidget* editor, int dr, int dc, bool atEnd)
    {
        const int row = currentRow() + dr;
        const int column = currentColumn() + dc;
        if ((dr || dc) && (row < 0 || row >= rowCount() || column < 0 || column >= columnCount()))
            return;
        commitData(editor);
        closeEditor(editor, QAbstractItemDelegate::NoHint);
        setFocus();
        if (!dr && !dc)
            return;
        setCurrentCell(row, column);
        edit(currentIndex());
        if (auto* next = qobject_cast<QTextEdit*>(indexWidget(currentIndex())); next || (next = qobject_cast<QTextEdit*>(QApplication::focusWidget()))) {
            QTextCursor caret = next->textCursor();
            caret.movePosition(atEnd ? QTextCursor::End : QTextCursor::Start);
            next->setTextCursor(caret);
        }
    }

    void fill()
    {
        m_filling = true;
        setRowCount(int(m_table.rows.size()));
        setColumnCount(int(m_table.widths.size()));
        for (int r = 0; r < rowCount(); ++r) {
            for (int c = 0; c < columnCount(); ++c) {
                const ZuvHelpTable::Cell& cell = m_table.rows[r][c];
                auto* item = new QTableWidgetItem(cellPlain(cell));
                showCellFormat(item, cell);
                if (const auto background = m_table.cellBackground(r, c))
                    item->setBackground(QColor(*background));
                setItem(r, c, item);
            }
        }
        m_filling = false;
        place();
    }

    void cellEdited(QTableWidgetItem* item)
    {
        if (m_filling)
            return;
        ZuvHelpTable::Cell& cell = m_table.rows[item->row()][item->column()];
        // The typed text is laid over the cell's runs, so their formats and its background stay.
        const ZuvDelta old = ZuvDelta::fromDocument(cell);
        const ZuvDelta oldText = ZuvDelta().insert(cellPlain(cell) + kLineFeed);
        const ZuvDelta newText = ZuvDelta().insert(item->text() + kLineFeed);
        cell = old.compose(oldText.diff(newText)).toDocument();
        write();
    }

    void focusMoved(QWidget* now)
    {
        QWidget* anchor = m_editor->body();
        const bool inside = now && (now == this || isAncestorOf(now));
        ZuvHelpTableEditing::update(this, inside, anchor);
        // A cell's editor holds the focus: it is the host document's one target.
        if (!inside || now == this || now == viewport())
            return;
        QPointer<ZuvInlineTable> grid(this);
        QPointer<QWidget> editor(now);
        ZuvHelpTableEditing::bind(
            this, now, now, anchor, currentColumn(),
            [grid, editor] {
                if (grid && editor)
                    grid->commitData(editor);
            },
            m_offset, currentRow(), m_editor->controller());
    }

    void write()
    {
        m_editor->controller()->writeTable(m_offset, m_table, m_written);
        m_written = true;
        m_editor->markDirty();
        place();
    }

    void menu(const QPoint& global)
    {
        const int row = std::max(0, currentRow());
        const int column = std::max(0, currentColumn());
        QMenu menu(this);
        menu.setObjectName(QStringLiteral("zuvHelpTableMenu"));
        QMenu* rows = menu.addMenu(QStringLiteral("Redovi"));
        rows->addAction(QStringLiteral("Umetni red ovde"), this, [this, row] { structure([row](ZuvHelpTable& t) { return t.insertRow(row); }); })
            ->setEnabled(m_table.rows.size() < size_t(ZuvHelpTable::kMaxRows));
        rows->addAction(QStringLiteral("Dodaj red na dno"), this, [this] { structure([](ZuvHelpTable& t) { return t.insertRow(int(t.rows.size())); }); })
            ->setEnabled(m_table.rows.size() < size_t(ZuvHelpTable::kMaxRows));
        rows->addAction(QStringLiteral("Obriši ovaj red"), this, [this, row] { structure([row](ZuvHelpTable& t) { return t.removeRow(row); }); })
            ->setEnabled(m_table.rows.size() > 1);
        QMenu* columns = menu.addMenu(QStringLiteral("Kolone"));
        columns->addAction(QStringLiteral("Umetni kolonu ovde"), this, [this, column] { structure([column](ZuvHelpTable& t) { return t.insertColumn(column); }); })
            ->setEnabled(m_table.widths.size() < ZuvHelpTable::kMaxColumns);
        columns->addAction(QStringLiteral("Dodaj kolonu na kraj"), this, [this] { structure([](ZuvHelpTable& t) { return t.insertColumn(int(t.widths.size())); }); })
            ->setEnabled(m_table.widths.size() < ZuvHelpTable::kMaxColumns);
        columns->addAction(QStringLiteral("Obriši ovu kolonu"), this, [this, column] { structure([column](ZuvHelpTable& t) { return t.removeColumn(column); }); })
            ->setEnabled(m_table.widths.size() > 1);
        const bool header = m_table.hasHeader();
        menu.addAction(header ? QStringLiteral("Ukloni zaglavlje") : QStringLiteral("Prvi red je zaglavlje"), this, [this, header] {
            structure([header](ZuvHelpTable& t) {
                t.setHeader(!header);
                return true;
            });
        });
        menu.exec(global);
    }

    ZuvHelpEditor* m_editor;
    qsizetype m_offset;
    ZuvHelpTable m_table;
    bool m_filling = false;
    bool m_written = false;
    int m_resizing = -1; // the boundary being dragged
    double m_dragX = 0;
    QList<double> m_dragWidths;
};

// The document body: its keys go to the editor first.
class ZuvHelpBody : public QTextEdit
{
public:
    ZuvHelpBody(ZuvHelpEditor* editor, QWidget* parent) : QTextEdit(parent), m_editor(editor)
    {
        setObjectName(QStringLiteral("zuvHelpEditorBody"));
        setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        setViewportMargins(12, 12, 26, 12);
        setContextMenuPolicy(Qt::CustomContextMenu);
        connect(this, &QWidget::customContextMenuRequested, this,
                [this](const QPoint& at) { m_editor->showSymbolMenu(mapToGlobal(at)); });
    }

protected:
    void keyPressEvent(QKeyEvent* event) override
    {
        const bool ctrl = event->modifiers() & Qt::ControlModifier;
        const bool busy = m_editor->m_saving || m_editor->m_settings.readOnly;
        if (event->key() == Qt::Key_Escape) {
            QCoro::Task<void> closing = m_editor->close();
            Q_UNUSED(closing);
            return;
        }
        if (ctrl && (event->key() == Qt::Key_F || event->key() == Qt::Key_H)) {
            QCoro::Task<void> finding = m_editor->find(event->key() == Qt::Key_H);
            Q_UNUSED(finding);
            return;
        }
        // On the sheets Page Up and Page Down turn the view by its height less 24, the caret stays.
        if (m_editor->m_settings.paged && (event->key() == Qt::Key_PageUp || event->key() == Qt::Key_PageDown)
            && !(event->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier))) {
            QScrollBar* bar = verticalScrollBar();
            const int step = std::max(1, viewport()->height() - 24);
            bar->setValue(bar->value() + (event->key() == Qt::Key_PageDown ? step : -step));
            return;
        }
        if (busy && !(ctrl && (event->key() == Qt::Key_C || event->key() == Qt::Key_A))
            && event->key() != Qt::Key_Left && event->key() != Qt::Key_Right && event->key() != Qt::Key_Up
            && event->key() != Qt::Key_Down && event->key() != Qt::Key_Home && event->key() != Qt::Key_End) {
            event->ignore();
            return;
        }
        if (ctrl && (event->key() == Qt::Key_B || event->key() == Qt::Key_I || event->key() == Qt::Key_U)) {
            m_editor->toggle(event->key() == Qt::Key_B   ? QStringLiteral("bold")
                             : event->key() == Qt::Key_I ? QStringLiteral("italic")
                                                         : QStringLiteral("underline"));
            return;
        }
        if (ctrl && event->key() == Qt::Key_V && !(event->modifiers() & (Qt::ShiftModifier | Qt::AltModifier))) {
            QCoro::Task<void> pasting = m_editor->pasteImage();
            Q_UNUSED(pasting);
            return;
        }
        if (ctrl && (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)) {
            if (m_editor->m_settings.paged)
                m_editor->insertPageBreak();
            else
                event->ignore();
            return;
        }
        if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && !ctrl && m_editor->continueLetters())
            return;
        if (m_editor->m_settings.paged && !ctrl && pagedEdit(event->key()))
            return;
        if (!m_editor->m_settings.paged) {
            QTextEdit::keyPressEvent(event);
            return;
        }
        // On the sheets each edit the text view makes itself is an edit block, so the page breaks
        // that follow from it join its undo step; typing (or deleting) on where the last key left
        // the caret joins the step before, as the text view's own typing would.
        QTextDocument* doc = document();
        int run = 0;
        if (!ctrl && !textCursor().hasSelection()) {
            if (event->key() == Qt::Key_Backspace || event->key() == Qt::Key_Delete)
                run = event->key();
            else if (!event->text().isEmpty() && event->text().front().isPrint())
                run = 1;
        }
        QTextCursor step(doc);
        if (run && run == m_run && textCursor().position() == m_runAt && doc->availableUndoSteps() == m_runSteps && !doc->isRedoAvailable())
            step.joinPreviousEditBlock();
        else
            step.beginEditBlock();
        QTextEdit::keyPressEvent(event);
        step.endEditBlock();
        m_run = run;
        m_runAt = textCursor().position();
        m_runSteps = doc->availableUndoSteps();
        ensureCursorVisible();
    }

    void mousePressEvent(QMouseEvent* event) override
    {
        // A click after a sheet's form feed stays on that sheet: the caret goes back before it.
        m_editor->m_lastCaret = std::numeric_limits<qsizetype>::max();
        const int position = document()->documentLayout()->hitTest(event->position() + QPointF(0, verticalScrollBar()->value()), Qt::ExactHit);
        if (position >= 0 && m_editor->startTable(position))
            return;
        m_editor->endTable();
        if (position >= 0 && m_editor->startImage(position))
            return;
        m_editor->endImage();
        QTextEdit::mousePressEvent(event);
        // Below a sheet's text the caret stays on that sheet, at most at its end before the form feed.
        const double height = pageHeight();
        const std::vector<qsizetype>& starts = m_editor->m_pageStarts;
        if (!m_editor->m_settings.paged || height <= 0 || textCursor().hasSelection())
            return;
        const int page = int((event->position().y() + verticalScrollBar()->value()) / height);
        if (page < 0 || page + 1 >= int(starts.size()) || textCursor().position() < starts[size_t(page + 1)])
            return;
        qsizetype end = std::max(starts[size_t(page)], starts[size_t(page + 1)] - 1);
        for (qsizetype at = starts[size_t(page)]; at < end; ++at)
            if (document()->characterAt(int(at)) == kFormFeed)
                end = at;
        QTextCursor cursor = textCursor();
        cursor.setPosition(int(end));
        setTextCursor(cursor);
    }

    void resizeEvent(QResizeEvent* event) override
    {
        QTextEdit::resizeEvent(event);
        if (m_editor->m_settings.paged)
            layOutSheets(false);
    }

    bool event(QEvent* event) override
    {
        const bool handled = QTextEdit::event(event);
        if (event->type() == QEvent::Paint && m_editor->m_settings.paged) {
            // The sheets' side margins lie outside the viewport, beside the text.
            QPainter painter(this);
            const QRect text = viewport()->geometry();
            painter.setClipRect(QRect(0, text.top(), width(), text.height()));
            for (int page : visiblePages()) {
                const QRectF sheet = sheetRect(page).translated(text.topLeft());
                painter.fillRect(sheet.translated(2, 2), QColor(0x9e, 0x9e, 0x9e));
                painter.fillRect(sheet, Qt::white);
            }
        }
        return handled;
    }

    // On the sheets a deletion across paragraphs or a form feed, and Enter in a form feed's
    // paragraph, go through the controller: one change that keeps the page breaks in line.
    bool pagedEdit(int key)
    {
        QTextDocument* doc = document();
        QTextCursor cursor = textCursor();
        qsizetype from = cursor.selectionStart();
        qsizetype to = cursor.selectionEnd();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            if (!cursor.block().text().contains(kFormFeed))
                return false;
            m_editor->m_controller->replace(from, to, ZuvDelta().insert(QString(kLineFeed)));
        } else if (key == Qt::Key_Backspace || key == Qt::Key_Delete) {
            if (from == to) {
                if (key == Qt::Key_Backspace)
                    from = std::max<qsizetype>(0, from - 1);
                else
                    to = std::min<qsizetype>(doc->characterCount() - 1, to + 1);
            }
            bool crosses = false;
            for (qsizetype at = from; at < to && !crosses; ++at) {
                const QChar c = doc->characterAt(int(at));
                crosses = c == kFormFeed || c == QChar::ParagraphSeparator;
            }
            if (from >= to || !crosses)
                return false;
            // A form feed inside a paragraph and the line end the sheets show after it go together.
            if (m_editor->m_controller->continuesAfter(from))
                --from;
            if (m_editor->m_controller->continuesAfter(to))
                ++to;
            m_editor->m_controller->replace(from, to, ZuvDelta());
            to = from;
        } else {
            return false;
        }
        QTextCursor after = textCursor();
        after.setPosition(int(std::clamp<qsizetype>(key == Qt::Key_Return || key == Qt::Key_Enter ? from + 1 : from, 0, doc->characterCount() - 1)));
        setTextCursor(after);
        ensureCursorVisible();
        return true;
    }

public:
    // Lays the document out on A4 sheets at the view's scale times the zoom. The layout's device
    // has 72 × scale dots per inch, so a point of type is `scale` pixels: the text, the caret, hit
    // tests and the tables and pictures laid over the text all stay in the view's own pixels.
    // The history still ends with the last key's step, and what joins it keeps it so.
    bool runGoesOn() const { return m_run && document()->availableUndoSteps() == m_runSteps; }
    void goOnWithRun() { m_runSteps = document()->availableUndoSteps(); }

    // `settle` false (a resize, one of many while the window is dragged): the sheets' margins may
    // follow a little later.
    void layOutSheets(bool settle = true)
    {
        const int available = width() - 2 * frameWidth() - verticalScrollBar()->sizeHint().width();
        const double wanted = std::max((available - 48) / ZuvEditorPagination::kSheetWidth, 0.25) * m_editor->m_zoom;
        const int dpi = std::max(9, int(std::lround(72 * wanted)));
        const double scale = dpi / 72.0;
        QAbstractTextDocumentLayout* layout = document()->documentLayout();
        if (m_device.isNull() || m_device.logicalDpiY() != dpi || layout->paintDevice() != &m_device) {
            m_device = QImage(1, 1, QImage::Format_ARGB32);
            m_device.setDotsPerMeterX(int(std::lround(dpi / 0.0254)));
            m_device.setDotsPerMeterY(int(std::lround(dpi / 0.0254)));
            layout->setPaintDevice(&m_device);
        }
        m_scale = scale;
        const int sheet = int(std::lround(ZuvEditorPagination::kSheetWidth * scale));
        const int side = std::max(16, (available - sheet) / 2);
        // The desk beside the sheet is the viewport's; the sheet's own side margins are the root
        // frame's, so they scroll sideways with the text when the sheet is wider than the view.
        setViewportMargins(side, 0, std::max(16, available - sheet - side), 0);
        if (lineWrapMode() != QTextEdit::FixedPixelWidth || lineWrapColumnOrWidth() != sheet) {
            setLineWrapMode(QTextEdit::FixedPixelWidth);
            setLineWrapColumnOrWidth(sheet);
        }
        m_editor->applySheetMargins(settle);
        applyPageSize();
        // As loaded, before any step of the user's: a paragraph taller than a page opens its own.
        QTextDocument* doc = document();
        if (doc->availableUndoSteps() == 0 && !doc->isRedoAvailable())
            m_editor->m_controller->markPageBreaks();
        m_editor->refreshPages();
        viewport()->update();
        update();
    }

    // The root frame's top and bottom margins as laid out, in the view's pixels.
    std::pair<double, double> rootMargins() const
    {
        const QTextFrameFormat root = document()->rootFrame()->frameFormat();
        const double factor = m_device.isNull() ? 1 : m_device.logicalDpiY() / ZuvRichTextController::formatDpi();
        return {root.topMargin() * factor, root.bottomMargin() * factor};
    }

    // A page is 745.89 points of text between the root's top and bottom margins.
    void applyPageSize()
    {
        const auto [top, bottom] = rootMargins();
        const QSizeF size(lineWrapColumnOrWidth(), ZuvEditorPagination::kHeightLimit * m_scale + top + bottom);
        if (document()->pageSize() != size)
            document()->setPageSize(size);
    }

    double scale() const { return m_scale; }
    double pageHeight() const { return document()->pageSize().height() > 0 ? document()->pageSize().height() : 0; }

    // Sheet `page` (from 0) in the viewport's coordinates: the page's band less the gap, which
    // the root's margins hold beyond the sheet's own 40 points (and 16 for its foot).
    QRectF sheetRect(int page) const
    {
        const double height = pageHeight();
        const auto [top, bottom] = rootMargins();
        const double above = top - ZuvEditorPagination::kMargin * m_scale;
        const double below = bottom - (ZuvEditorPagination::kSheetHeight - ZuvEditorPagination::kMargin - ZuvEditorPagination::kHeightLimit) * m_scale;
        return QRectF(-horizontalScrollBar()->value(), page * height + above - verticalScrollBar()->value(),
                      ZuvEditorPagination::kSheetWidth * m_scale, height - above - below);
    }

    std::vector<qsizetype> pageStarts() const { return ZuvRichTextController::pageStarts(document()); }

    int sheetCount() const
    {
        const double height = pageHeight();
        const int laid = height > 0 ? int(std::ceil(document()->documentLayout()->documentSize().height() / height - 0.01)) : 1;
        return std::max({1, laid, int(m_editor->m_pageStarts.size())});
    }

    // The sheet at the middle of the view, from 0.
    int middlePage() const
    {
        const double height = pageHeight();
        if (height <= 0)
            return 0;
        const int page = int((verticalScrollBar()->value() + viewport()->height() / 2.0) / height);
        return std::clamp(page, 0, std::max(0, int(m_editor->m_pageStarts.size()) - 1));
    }

    std::vector<int> visiblePages() const
    {
        std::vector<int> pages;
        const double height = pageHeight();
        if (height <= 0)
            return pages;
        const int first = std::max(0, int(verticalScrollBar()->value() / height));
        const int last = std::min(sheetCount() - 1, int((verticalScrollBar()->value() + viewport()->height()) / height));
        for (int page = first; page <= last; ++page)
            pages.push_back(page);
        return pages;
    }

    // The sheet of the page in view in the body's coordinates; empty in the continuous layout.
    QRect sheet() const
    {
        if (!m_editor->m_settings.paged || pageHeight() <= 0)
            return {};
        return sheetRect(middlePage()).translated(viewport()->geometry().topLeft()).toRect();
    }

protected:
    void scrollContentsBy(int dx, int dy) override
    {
        QTextEdit::scrollContentsBy(dx, dy);
        m_editor->placeTable();
        m_editor->placeImage();
    }

    void paintEvent(QPaintEvent* event) override
    {
        const bool paged = m_editor->m_settings.paged;
        if (paged) {
            // White sheets on the grey desk, under the text.
            QPainter sheets(viewport());
            for (int page : visiblePages()) {
                const QRectF sheet = sheetRect(page);
                sheets.fillRect(sheet.translated(2, 2), QColor(0x9e, 0x9e, 0x9e));
                sheets.fillRect(sheet, Qt::white);
            }
        }
        QTextEdit::paintEvent(event);
        QPainter painter(viewport());
        const int scroll = verticalScrollBar()->value();
        if (!paged) {
            // A page break shows as a dashed line across the page.
            painter.setPen(QPen(QColor(0x9e, 0x9e, 0x9e), 1, Qt::DashLine));
            for (QTextBlock block = document()->begin(); block.isValid(); block = block.next()) {
                if (!block.text().contains(kFormFeed))
                    continue;
                const QRectF box = document()->documentLayout()->blockBoundingRect(block);
                const int y = int(box.bottom()) - scroll;
                if (y < 0 || y > viewport()->height())
                    continue;
                painter.drawLine(0, y, viewport()->width(), y);
            }
        }
        paintListMarkers(painter, scroll);
        if (!paged)
            return;
        // Each sheet's number and the count, small and grey in its foot.
        QFont small = font();
        small.setPixelSize(std::max(7, int(std::lround(9 * m_scale))));
        painter.setFont(small);
        painter.setPen(QColor(0x75, 0x75, 0x75));
        const int count = int(m_editor->m_pageStarts.size());
        const double foot = ZuvEditorPagination::kMargin * m_scale;
        for (int page : visiblePages()) {
            if (page >= count)
                continue;
            const QRectF sheet = sheetRect(page);
            painter.drawText(QRectF(sheet.left(), sheet.bottom() - foot, sheet.width() - foot, foot / 2), Qt::AlignRight | Qt::AlignVCenter,
                             QStringLiteral("%1 / %2").arg(page + 1).arg(count));
        }
    }

    // "1. ", "2. " before the paragraphs of a numbered list (counted as the PDF counts them: any
    // other paragraph starts again), "• " before a bulleted one, in the indent the list gives.
    void paintListMarkers(QPainter& painter, int scroll)
    {
        painter.save();
        painter.setPen(Qt::black);
        int counter = 0;
        for (QTextBlock block = document()->begin(); block.isValid(); block = block.next()) {
            const ZuvDocMap attributes = ZuvRichTextController::blockAttributesOf(block);
            const ZuvDocValue* value = attributes.find(QStringLiteral("list"));
            const QString list = value ? value->textForm() : QString();
            const bool ordered = list == u"ordered";
            // A paragraph going on after a form feed has its marker on its first line only.
            if (block.blockFormat().boolProperty(ZuvRichTextController::kContinues))
                continue;
            counter = ordered ? counter + 1 : 0;
            if (list.isEmpty() || !block.layout() || block.layout()->lineCount() == 0)
                continue;
            const QRectF box = document()->documentLayout()->blockBoundingRect(block);
            if (box.bottom() - scroll < 0 || box.top() - scroll > viewport()->height())
                continue;
            const QTextLine first = block.layout()->lineAt(0);
            QTextCursor at(block);
            // Type at the layout's resolution (the sheets' scale in the paged layout).
            const QFont font = ZuvEmbedObject::shownFont(document(), at.charFormat().font());
            painter.setFont(font);
            const QString marker = ordered ? QString::number(counter) + u'.' : QStringLiteral("•");
            const double right = box.left() + first.x() - 6;
            const double width = QFontMetricsF(font).horizontalAdvance(marker);
            painter.drawText(QPointF(right - width, box.top() + first.y() + first.ascent() - scroll), marker);
        }
        painter.restore();
    }

    // The editor's own content travels as its delta, so pictures and tables survive a copy or a drag.
    QMimeData* createMimeDataFromSelection() const override
    {
        // The text edit's own mime data lists only its fixed formats; a plain one carries ours too.
        std::unique_ptr<QMimeData> own(QTextEdit::createMimeDataFromSelection());
        auto* data = new QMimeData;
        data->setText(own->text());
        data->setHtml(own->html());
        const QTextCursor cursor = textCursor();
        const ZuvDelta piece = m_editor->m_controller->delta().slice(cursor.selectionStart(), cursor.selectionEnd());
        data->setData(QString::fromLatin1(kDeltaMime), zuvDocJson(ZuvDocValue(piece.toDocument())));
        return data;
    }

    bool canInsertFromMimeData(const QMimeData* source) const override
    {
        return source->hasFormat(QString::fromLatin1(kDeltaMime)) || QTextEdit::canInsertFromMimeData(source);
    }

    void dropEvent(QDropEvent* event) override
    {
        // A picture or table dragged inside the document moves as one change: one undo step, and
        // nothing lost if the drop cannot be placed.
        const QTextCursor selection = textCursor();
        if (event->source() == this && event->mimeData()->hasFormat(QString::fromLatin1(kDeltaMime))
            && selection.selectionEnd() - selection.selectionStart() == 1
            && m_editor->m_controller->document()->characterAt(selection.selectionStart()) == QChar::ObjectReplacementCharacter) {
            const qsizetype to = cursorForPosition(event->position().toPoint()).position();
            if (!m_editor->m_saving && !m_editor->m_settings.readOnly)
                m_editor->moveEmbed(selection.selectionStart(), to);
            event->acceptProposedAction();
            return;
        }
        asOneStep([&] { QTextEdit::dropEvent(event); });
    }

    void inputMethodEvent(QInputMethodEvent* event) override
    {
        asOneStep([&] { QTextEdit::inputMethodEvent(event); });
    }

    // On the sheets an edit the text view makes itself is an edit block of its own, which the page
    // breaks and the sheets' margins can join.
    template <typename Edit>
    void asOneStep(Edit&& edit)
    {
        if (!m_editor->m_settings.paged) {
            edit();
            return;
        }
        QTextCursor step(document());
        step.beginEditBlock();
        edit();
        step.endEditBlock();
    }

    void insertFromMimeData(const QMimeData* source) override
    {
        if (source->hasFormat(QString::fromLatin1(kDeltaMime))) {
            try {
                ZuvDelta piece = ZuvDelta::fromDocument(zuvParseDocJson(source->data(QString::fromLatin1(kDeltaMime))).list());
                if (m_editor->m_controller->replacementHook)
                    piece = m_editor->m_controller->replacementHook(piece);
                const QTextCursor cursor = textCursor();
                m_editor->m_controller->replace(cursor.selectionStart(), cursor.selectionEnd(), piece);
            } catch (const std::exception& error) {
                m_editor->setWarning(QStringLiteral("Lepljenje nije uspelo: ") + QString::fromUtf8(error.what()));
            }
            return;
        }
        if (source->hasImage()) {
            QByteArray png;
            QBuffer buffer(&png);
            buffer.open(QIODevice::WriteOnly);
            qvariant_cast<QImage>(source->imageData()).save(&buffer, "PNG");
            m_editor->insertImageBytes(png);
            return;
        }
        // Rich content from outside is cleaned before it goes in. Qt's reading of HTML takes time
        // with the square of its nesting (100,000 nested tags held the editor for a minute): what
        // nests deeper than any program's copy comes in as its plain text.
        const auto nestedTooDeep = [](const QString& html) {
            constexpr int kMaxDepth = 256;
            static const QStringList kEmpty{QStringLiteral("br"),  QStringLiteral("img"),    QStringLiteral("hr"),    QStringLiteral("meta"),
                                            QStringLiteral("link"), QStringLiteral("input"), QStringLiteral("col"),   QStringLiteral("area"),
                                            QStringLiteral("base"), QStringLiteral("wbr"),   QStringLiteral("source"), QStringLiteral("param")};
            int depth = 0;
            for (qsizetype i = html.indexOf(u'<'); i >= 0 && i + 1 < html.size(); i = html.indexOf(u'<', i + 1)) {
                if (html[i + 1] == u'/') {
                    depth = std::max(0, depth - 1);
                    continue;
                }
                const qsizetype close = html.indexOf(u'>', i);
                if (!html[i + 1].isLetter() || close < 0)
                    continue; // a comment, a declaration or a lone '<'
                qsizetype end = i + 1;
                while (end < close && html[end].isLetterOrNumber())
                    ++end;
                if (html[close - 1] == u'/' || kEmpty.contains(html.mid(i + 1, end - i - 1), Qt::CaseInsensitive))
                    continue;
                if (++depth > kMaxDepth)
                    return true;
            }
            return false;
        };
        const bool tooDeep = source->hasHtml() && nestedTooDeep(source->html());
        if (tooDeep)
            m_editor->setWarning(QStringLiteral("Oblikovanje nalepljenog sadržaja je preduboko ugnežđeno; nalepljen je samo tekst."));
        ZuvDelta piece;
        if (source->hasHtml() && !tooDeep) {
            // What the other program's formatting shows, read as attributes; cleaned below.
            QTextDocument scratch;
            QTextCursor(&scratch).insertHtml(source->html());
            for (QTextBlock block = scratch.begin(); block.isValid(); block = block.next()) {
                for (auto it = block.begin(); !it.atEnd(); ++it) {
                    const QTextFragment fragment = it.fragment();
                    const QTextCharFormat format = fragment.charFormat();
                    ZuvDocMap attributes;
                    if (format.fontWeight() >= QFont::Bold)
                        attributes.set(QStringLiteral("bold"), true);
                    if (format.fontItalic())
                        attributes.set(QStringLiteral("italic"), true);
                    if (format.fontUnderline() && !format.isAnchor())
                        attributes.set(QStringLiteral("underline"), true);
                    if (format.fontStrikeOut())
                        attributes.set(QStringLiteral("strike"), true);
                    if (format.hasProperty(QTextFormat::FontFamilies) && !format.fontFamilies().toStringList().isEmpty())
                        attributes.set(QStringLiteral("font"), format.fontFamilies().toStringList().front());
                    if (format.isAnchor() && !format.anchorHref().isEmpty())
                        attributes.set(QStringLiteral("link"), format.anchorHref());
                    QString text = fragment.text();
                    text.remove(QChar::ObjectReplacementCharacter);
                    text.replace(QChar::LineSeparator, kLineFeed);
                    piece.insert(text, attributes);
                }
                if (block.next().isValid())
                    piece.insert(QString(kLineFeed));
            }
        } else if (tooDeep && !source->hasText()) {
            static const QRegularExpression tag(QStringLiteral("<[^>]*>"));
            piece.insert(QString(source->html()).remove(tag));
        } else {
            piece.insert(source->text());
        }
        if (m_editor->m_controller->replacementHook)
            piece = m_editor->m_controller->replacementHook(piece);
        QTextCursor cursor = textCursor();
        m_editor->m_controller->replace(cursor.selectionStart(), cursor.selectionEnd(), piece);
    }

private:
    double m_scale = 1;
    QImage m_device; // the layout's resolution in the paged layout
    int m_run = 0; // the last key's kind of edit (a letter 1, else Backspace or Delete), 0 for none
    qsizetype m_runAt = -1; // where it left the caret
    int m_runSteps = 0; // and the history's length after it
    ZuvHelpEditor* m_editor;
};

ZuvHelpEditorSource ZuvHelpEditorSource::of(std::shared_ptr<ZuvHelpRepository> repository)
{
    ZuvHelpEditorSource source;
    source.open = [repository](ZuvHelpTopic topic) { return repository->openEditor(std::move(topic)); };
    source.save = [repository](ZuvDocValue document, std::optional<QString> revision) {
        return repository->save(std::move(document), std::move(revision));
    };
    source.preview = [repository](ZuvDocValue document) { return repository->preview(std::move(document)); };
    return source;
}

const std::vector<std::pair<QString, QString>>& ZuvHelpEditor::fontColours()
{
    static const std::vector<std::pair<QString, QString>> palette{
        {QStringLiteral("Crna"), QStringLiteral("#000000")},        {QStringLiteral("Siva"), QStringLiteral("#616161")},
        {QStringLiteral("Crvena"), QStringLiteral("#C62828")},      {QStringLiteral("Narandžasta"), QStringLiteral("#EF6C00")},
        {QStringLiteral("Zelena"), QStringLiteral("#2E7D32")},      {QStringLiteral("Plava"), QStringLiteral("#1565C0")},
        {QStringLiteral("Ljubičasta"), QStringLiteral("#6A1B9A")},  {QStringLiteral("Braon"), QStringLiteral("#795548")},
        {QStringLiteral("Bela"), QStringLiteral("#FFFFFF")},        {QStringLiteral("Svetlosiva"), QStringLiteral("#BDBDBD")},
        {QStringLiteral("Žuta"), QStringLiteral("#FDD835")},        {QStringLiteral("Svetlozelena"), QStringLiteral("#8BC34A")},
        {QStringLiteral("Tirkizna"), QStringLiteral("#00838F")},    {QStringLiteral("Svetloplava"), QStringLiteral("#29B6F6")},
        {QStringLiteral("Roze"), QStringLiteral("#EC407A")},        {QStringLiteral("Tamnoplava"), QStringLiteral("#1A237E")},
    };
    return palette;
}

void ZuvHelpEditor::setFilePicker(std::function<QString(QWidget*)> picker) { filePicker() = std::move(picker); }
void ZuvHelpEditor::setRtfFilePicker(std::function<QString(QWidget*, bool)> picker) { rtfFilePicker() = std::move(picker); }
void ZuvHelpEditor::setClipboardReader(ClipboardReader reader) { clipboardReader() = std::move(reader); }

ZuvHelpEditor::ZuvHelpEditor(ZuvHelpEditorSettings settings, QWidget* parent)
    : QWidget(parent)
    , m_settings(std::move(settings))
{
    setObjectName(QStringLiteral("zuvHelpEditor"));
    m_controller = new ZuvRichTextController(this);
    m_controller->replacementHook = [](const ZuvDelta& piece) {
        return ZuvDelta::fromDocument(ZuvHelpDocument::cleanDelta(piece.toDocument()));
    };
    m_controller->setPageBreaks(m_settings.paged);
    connect(m_controller, &ZuvRichTextController::changed, this, [this] {
        if (m_settings.paged) {
            // What the text view typed itself (a form feed's paragraph joined, a sheet filled up)
            // gets its page breaks in the same undo step, and each step a keeper of the sheets'
            // margins, through which a zoom sets them later, also while the step waits to be
            // redone. Typing on stays one step.
            const bool typingOn = m_body->runGoesOn();
            m_controller->markPageBreaks();
            keepSheetMargins();
            if (typingOn)
                m_body->goOnWithRun();
            if (m_marginsPending)
                applySheetMargins();
        }
        if (!m_loading && !m_dirty) {
            m_dirty = true;
            refreshState();
        }
        refreshState();
    });
    build();
    // Leaving a table cell lets the pages follow at once; inside one they wait.
    connect(ZuvHelpTableEditing::notifier(), &ZuvHelpTableEditing::changed, this, [this] {
        if (m_settings.paged && m_loaded && !ZuvHelpTableEditing::within(m_body))
            refreshState();
    });
    if (m_settings.symbolOwner) {
        try {
            const QStringList stored = ZuvHelpSymbolHistory(m_settings.applicationFolder).load(*m_settings.symbolOwner);
            m_recent = ZuvHelpSymbolHistory::clean(m_recent + stored);
        } catch (const AppError&) {
            // A history that cannot be read only leaves the recent row empty.
        }
    }
    refreshRecent();
    QCoro::Task<void> loading = load();
    Q_UNUSED(loading);
}

ZuvHelpEditor::~ZuvHelpEditor()
{
    ZuvHelpTableEditing::removeHost(m_body);
}

QTextEdit* ZuvHelpEditor::body() const { return m_body; }

void ZuvHelpEditor::build()
{
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(16, 16, 16, 16);
    auto* headingRow = new QHBoxLayout;
    m_heading = new QLabel(m_settings.title.isEmpty() ? QStringLiteral("Uređivanje uputstva") : m_settings.title, this);
    m_heading->setObjectName(QStringLiteral("zuvHelpEditorHeading"));
    QFont headingFont = m_heading->font();
    headingFont.setPointSizeF(headingFont.pointSizeF() * 1.3);
    headingFont.setBold(true);
    m_heading->setFont(headingFont);
    m_closeIcon = new QToolButton(this);
    m_closeIcon->setText(QStringLiteral("✕"));
    m_closeIcon->setToolTip(QStringLiteral("Zatvori"));
    m_closeIcon->setFocusPolicy(Qt::NoFocus);
    connect(m_closeIcon, &QToolButton::clicked, this, [this] {
        QCoro::Task<void> closing = close();
        Q_UNUSED(closing);
    });
    headingRow->addWidget(m_heading, 1);
    headingRow->addWidget(m_closeIcon);
    outer->addLayout(headingRow);

    if (!m_settings.paged) {
        if (!m_settings.statusText.isEmpty()) {
            auto* status = new QLabel(m_settings.statusText, this);
            status->setObjectName(QStringLiteral("zuvHelpEditorStatus"));
            outer->addWidget(status);
        }
        m_title = new QLineEdit(this);
        m_title->setObjectName(QStringLiteral("zuvHelpEditorTitle"));
        m_title->setPlaceholderText(QStringLiteral("Naziv teme"));
        connect(m_title, &QLineEdit::textEdited, this, [this] {
            m_dirty = true;
            refreshState();
        });
        auto* titleRow = new QHBoxLayout;
        titleRow->addWidget(new QLabel(QStringLiteral("Naziv teme"), this));
        titleRow->addWidget(m_title, 1);
        outer->addLayout(titleRow);
    }
    m_warning = new QLabel(this);
    m_warning->setObjectName(QStringLiteral("zuvHelpEditorWarning"));
    m_warning->setStyleSheet(QStringLiteral("color: #C62828;"));
    m_warning->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_warning->setWordWrap(true);
    m_warning->hide();
    outer->addWidget(m_warning);

    m_toolbar = new QWidget(this);
    // A click on the toolbar leaves the focus where the user works (a table cell's editor would
    // otherwise close before its button acts): the toolbar takes the click focus and hands it on.
    m_toolbar->setFocusPolicy(Qt::ClickFocus);
    connect(qApp, &QApplication::focusChanged, m_toolbar, [this](QWidget*, QWidget* now) {
        if (now && now != m_toolbar && isAncestorOf(now) && !m_toolbar->isAncestorOf(now))
            m_toolbar->setFocusProxy(now);
    });
    auto* toolbar = new QVBoxLayout(m_toolbar);
    toolbar->setContentsMargins(0, 0, 0, 0);
    auto* formats = new QHBoxLayout;
    auto* colours = new QHBoxLayout;
    auto* actions = new QHBoxLayout;
    toolbar->addLayout(formats);
    toolbar->addLayout(colours);
    toolbar->addLayout(actions);
    buildToolbar(formats, colours, actions);
    outer->addWidget(m_toolbar);
    if (m_zoomRow)
        outer->addWidget(m_zoomRow);

    m_body = new ZuvHelpBody(this, this);
    m_body->setDocument(m_controller->document());
    if (m_settings.paged) {
        // The desk behind the sheets is grey, the sheets white (painted by the body).
        m_body->setStyleSheet(QStringLiteral("QTextEdit { background: #bdbdbd; color: black; }"));
        m_body->viewport()->setStyleSheet(QStringLiteral("QWidget#qt_scrollarea_viewport { background: #bdbdbd; }"));
        m_body->verticalScrollBar()->setObjectName(QStringLiteral("paged-editor-vertical-scrollbar"));
        connect(m_body->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { refreshPages(); });
    } else {
        m_body->setStyleSheet(QStringLiteral("QTextEdit { background: white; color: black; }"));
    }
    connect(m_body, &QTextEdit::cursorPositionChanged, this, [this] {
        // On the sheets the caret never stands after a form feed: it goes on to the next page's
        // start, or back before the form feed when it came from there.
        if (m_settings.paged) {
            QTextCursor cursor = m_body->textCursor();
            const qsizetype at = cursor.position();
            if (!cursor.hasSelection() && at >= 1 && cursor.atBlockEnd() && cursor.block().next().isValid()
                && m_controller->document()->characterAt(int(at - 1)) == kFormFeed) {
                cursor.setPosition(int(m_lastCaret > at ? at - 1 : at + 1));
                m_lastCaret = cursor.position();
                m_body->setTextCursor(cursor);
                return;
            }
            m_lastCaret = at;
        }
        refreshState();
        // A caret that leaves the selected picture takes the selection with it.
        if (m_image && !m_image->updating() && !m_image->resizing()) {
            const qsizetype at = m_body->textCursor().position();
            if (at < m_image->offset() || at > m_image->offset() + 1)
                endImage();
        }
    });
    // The live table follows its box on every relayout, and the pages are counted again.
    connect(m_controller->document()->documentLayout(), &QAbstractTextDocumentLayout::update, this, [this] {
        QTimer::singleShot(0, this, [this] {
            placeTable();
            placeImage();
        });
        if (m_settings.paged && !m_pagesQueued) {
            m_pagesQueued = true;
            QTimer::singleShot(0, this, [this] {
                m_pagesQueued = false;
                refreshPages();
            });
        }
    });
    outer->addWidget(m_body, 1);

    if (m_settings.rtfFile) {
        auto* files = new QHBoxLayout;
        auto* load = new QPushButton(QStringLiteral("Učitaj"), this);
        load->setToolTip(QStringLiteral("Učitaj RTF fajl"));
        load->setEnabled(!m_settings.readOnly);
        auto* store = new QPushButton(QStringLiteral("Sačuvaj"), this);
        store->setToolTip(QStringLiteral("Sačuvaj RTF fajl"));
        connect(load, &QPushButton::clicked, this, [this] {
            QCoro::Task<void> importing = importRtf();
            Q_UNUSED(importing);
        });
        connect(store, &QPushButton::clicked, this, [this] { exportRtf(); });
        files->addWidget(load);
        files->addWidget(store);
        files->addStretch(1);
        outer->addLayout(files);
    }
    if (m_settings.processDocument) {
        auto* actions = new QHBoxLayout;
        m_action = new QPushButton(m_settings.processLabel.isEmpty() ? QStringLiteral("Obradi dokument") : m_settings.processLabel, this);
        m_action->setObjectName(QStringLiteral("zuvHelpEditorAction"));
        connect(m_action, &QPushButton::clicked, this, [this] {
            QCoro::Task<void> running = documentAction();
            Q_UNUSED(running);
        });
        actions->addWidget(m_action);
        actions->addStretch(1);
        outer->addLayout(actions);
    }
    m_progress = new QProgressBar(this);
    m_progress->setRange(0, 0);
    m_progress->hide();
    outer->addWidget(m_progress);

    auto* bottom = new QHBoxLayout;
    m_reload = new QPushButton(QStringLiteral("Ponovo učitaj"), this);
    m_preview = new QPushButton(QStringLiteral("Pregled PDF-a"), this);
    m_save = new QPushButton(m_settings.onSave ? QStringLiteral("Dodaj kao prilog") : QStringLiteral("Sačuvaj (Ctrl+S)"), this);
    m_save->setObjectName(QStringLiteral("zuvHelpEditorSave"));
    m_exit = new QPushButton(QStringLiteral("Izlaz"), this);
    for (QPushButton* button : {m_reload, m_preview, m_save, m_exit})
        button->setAutoDefault(true);
    bottom->addWidget(m_reload);
    bottom->addStretch(1);
    bottom->addWidget(m_preview);
    bottom->addWidget(m_save);
    bottom->addStretch(1);
    bottom->addWidget(m_exit);
    outer->addLayout(bottom);
    connect(m_reload, &QPushButton::clicked, this, [this] {
        QCoro::Task<void> loading = load();
        Q_UNUSED(loading);
    });
    connect(m_preview, &QPushButton::clicked, this, [this] {
        QCoro::Task<bool> previewing = save(true);
        Q_UNUSED(previewing);
    });
    connect(m_save, &QPushButton::clicked, this, [this] {
        QCoro::Task<bool> saving = save(false);
        Q_UNUSED(saving);
    });
    connect(m_exit, &QPushButton::clicked, this, [this] {
        QCoro::Task<void> closing = close();
        Q_UNUSED(closing);
    });

    auto shortcut = [this](const QKeySequence& keys, std::function<void()> run) {
        auto* s = new QShortcut(keys, this);
        s->setContext(Qt::WidgetWithChildrenShortcut);
        connect(s, &QShortcut::activated, this, std::move(run));
    };
    shortcut(QKeySequence(Qt::CTRL | Qt::Key_S), [this] {
        QCoro::Task<bool> saving = save(false);
        Q_UNUSED(saving);
    });
    shortcut(QKeySequence(Qt::CTRL | Qt::Key_F), [this] {
        QCoro::Task<void> finding = find(false);
        Q_UNUSED(finding);
    });
    shortcut(QKeySequence(Qt::CTRL | Qt::Key_H), [this] {
        QCoro::Task<void> finding = find(true);
        Q_UNUSED(finding);
    });
    shortcut(QKeySequence(Qt::CTRL | Qt::Key_Escape), [this] {
        QCoro::Task<void> closing = close();
        Q_UNUSED(closing);
    });
    refreshState();
}

void ZuvHelpEditor::buildToolbar(QHBoxLayout* formats, QHBoxLayout* colours, QHBoxLayout* actions)
{
    auto tool = [this](QHBoxLayout* row, const QString& text, const QString& tip, std::function<void()> run) {
        auto* button = new QToolButton(m_toolbar);
        button->setText(text);
        button->setToolTip(tip);
        button->setFocusPolicy(Qt::NoFocus);
        connect(button, &QToolButton::clicked, this, std::move(run));
        row->addWidget(button);
        return button;
    };
    tool(formats, QStringLiteral("↶"), QStringLiteral("Poništi"), [this] { m_controller->document()->undo(); });
    tool(formats, QStringLiteral("↷"), QStringLiteral("Ponovi"), [this] { m_controller->document()->redo(); });
    auto* font = new QComboBox(m_toolbar);
    font->setObjectName(QStringLiteral("zuvHelpEditorFont"));
    font->setFocusPolicy(Qt::NoFocus);
    font->addItems({QStringLiteral("Arial"), QStringLiteral("Times New Roman"), QStringLiteral("Courier New"),
                    QStringLiteral("Georgia"), QStringLiteral("Verdana")});
    connect(font, &QComboBox::textActivated, this, [this](const QString& name) {
        if (formatCell(single(QStringLiteral("font"), name), false, {}))
            return;
        QTextCursor cursor = m_body->textCursor();
        m_controller->format(cursor.selectionStart(), cursor.selectionEnd(), single(QStringLiteral("font"), name));
        m_body->setFocus();
    });
    formats->addWidget(font);
    auto* size = new QComboBox(m_toolbar);
    size->setObjectName(QStringLiteral("zuvHelpEditorSize"));
    size->setFocusPolicy(Qt::NoFocus);
    size->addItems({QStringLiteral("10"), QStringLiteral("12"), QStringLiteral("14"), QStringLiteral("16"),
                    QStringLiteral("20"), QStringLiteral("24")});
    size->setCurrentText(QStringLiteral("12"));
    connect(size, &QComboBox::textActivated, this, [this](const QString& value) {
        if (formatCell(single(QStringLiteral("size"), value), false, {}))
            return;
        QTextCursor cursor = m_body->textCursor();
        m_controller->format(cursor.selectionStart(), cursor.selectionEnd(), single(QStringLiteral("size"), value));
        m_body->setFocus();
    });
    formats->addWidget(size);
    tool(formats, QStringLiteral("B"), QStringLiteral("Podebljano (Ctrl+B)"), [this] { toggle(QStringLiteral("bold")); });
    tool(formats, QStringLiteral("I"), QStringLiteral("Kurziv (Ctrl+I)"), [this] { toggle(QStringLiteral("italic")); });
    tool(formats, QStringLiteral("U"), QStringLiteral("Podvučeno (Ctrl+U)"), [this] { toggle(QStringLiteral("underline")); });
    auto paragraph = [this](const QString& key, ZuvDocValue value) {
        if (key == u"align" && formatCell(single(key, value), true, {}))
            return;
        QTextCursor cursor = m_body->textCursor();
        const QTextBlock first = m_controller->document()->findBlock(cursor.selectionStart());
        const QTextBlock last = m_controller->document()->findBlock(cursor.selectionEnd());
        m_controller->format(first.position(), last.position() + last.length(), single(key, std::move(value)));
        m_body->setFocus();
    };
    tool(formats, QStringLiteral("⯇"), QStringLiteral("Levo"), [paragraph] { paragraph(QStringLiteral("align"), ZuvDocValue()); });
    tool(formats, QStringLiteral("≡"), QStringLiteral("Centrirano"), [paragraph] { paragraph(QStringLiteral("align"), QStringLiteral("center")); });
    tool(formats, QStringLiteral("⯈"), QStringLiteral("Desno"), [paragraph] { paragraph(QStringLiteral("align"), QStringLiteral("right")); });
    tool(formats, QStringLiteral("☰"), QStringLiteral("Obostrano"), [paragraph] { paragraph(QStringLiteral("align"), QStringLiteral("justify")); });
    tool(formats, QStringLiteral("1."), QStringLiteral("Numerisana lista"), [paragraph] { paragraph(QStringLiteral("list"), QStringLiteral("ordered")); });
    tool(formats, QStringLiteral("•"), QStringLiteral("Lista"), [paragraph] { paragraph(QStringLiteral("list"), QStringLiteral("bullet")); });
    formats->addStretch(1);

    colours->addWidget(new QLabel(QStringLiteral("Boja fonta:"), m_toolbar));
    for (const auto& [name, value] : fontColours()) {
        auto* swatch = new QToolButton(m_toolbar);
        swatch->setToolTip(name);
        swatch->setFixedSize(26, 26);
        swatch->setFocusPolicy(Qt::NoFocus);
        swatch->setProperty("zuvColour", value);
        const QString colour = value;
        connect(swatch, &QToolButton::clicked, this, [this, colour] { applyColour(colour); });
        m_swatches.append(swatch);
        colours->addWidget(swatch);
    }
    colours->addStretch(1);

    // In the paged layout the lettered list and the table go to the zoom row below.
    QHBoxLayout* zoomRow = m_settings.paged ? new QHBoxLayout : nullptr;
    QHBoxLayout* listRow = zoomRow ? zoomRow : actions;
    tool(listRow, QStringLiteral("a), b), c)"), QStringLiteral("Lista sa slovima"), [this] { letters(); });
    QToolButton* picture = tool(actions, QStringLiteral("Umetni sliku"), QStringLiteral("Umetni sliku"), [this] {
        const QString path = filePicker() ? filePicker()(this)
                                          : QFileDialog::getOpenFileName(this, QStringLiteral("Umetni sliku"), QString(),
                                                                         QStringLiteral("Slike (*.png *.jpg *.jpeg *.webp *.bmp)"));
        if (path.isEmpty())
            return;
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
            setWarning(QStringLiteral("Slika se ne može pročitati: %1").arg(file.errorString()));
            return;
        }
        insertImageBytes(file.readAll());
    });
    picture->setVisible(!m_settings.rtfFile);
    m_tableTool = tool(listRow, QStringLiteral("Tabela"), QStringLiteral("Nova tabela"), [this] {
        QCoro::Task<void> asking = newTable();
        Q_UNUSED(asking);
    });
    if (m_settings.paged) {
        tool(actions, QStringLiteral("Obriši stranicu"), QStringLiteral("Obriši stranicu"), [this] {
            QCoro::Task<void> deleting = deletePage();
            Q_UNUSED(deleting);
        });
        tool(actions, QStringLiteral("Umetni stranicu"), QStringLiteral("Umetni stranicu"), [this] { insertBlankPage(); });
    }
    actions->addStretch(1);
    m_recentRow = new QHBoxLayout;
    actions->addLayout(m_recentRow);
    if (!zoomRow)
        return;
    // The zoom row stays usable while the document is read-only or saved.
    auto* zoom = new QWidget(this);
    zoom->setLayout(zoomRow);
    zoomRow->setContentsMargins(0, 0, 0, 0);
    zoomRow->addSpacing(12);
    auto zoomTool = [&](const QString& text, const QString& tip, std::function<void()> action) {
        auto* button = new QToolButton(zoom);
        button->setText(text);
        button->setToolTip(tip);
        button->setFocusPolicy(Qt::NoFocus);
        connect(button, &QToolButton::clicked, this, std::move(action));
        zoomRow->addWidget(button);
    };
    zoomTool(QStringLiteral("−"), QStringLiteral("Umanji prikaz"), [this] { setZoom(m_zoom - 0.1); });
    m_zoomText = new QLabel(QStringLiteral("100%"), zoom);
    m_zoomText->setObjectName(QStringLiteral("zuvHelpEditorZoom"));
    zoomRow->addWidget(m_zoomText);
    zoomTool(QStringLiteral("+"), QStringLiteral("Uvećaj prikaz"), [this] { setZoom(m_zoom + 0.1); });
    zoomTool(QStringLiteral("Pun prikaz (100%)"), QStringLiteral("Pun prikaz (100%)"), [this] { setZoom(1.0); });
    zoomRow->addStretch(1);
    m_page = new QLabel(QStringLiteral("Str. 1/1"), zoom);
    m_page->setObjectName(QStringLiteral("zuvHelpEditorPage"));
    zoomRow->addWidget(m_page);
    m_zoomRow = zoom;
}

void ZuvHelpEditor::refreshRecent()
{
    while (QLayoutItem* item = m_recentRow->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    if (m_recent.isEmpty())
        return;
    m_recentRow->addWidget(new QLabel(QStringLiteral("Simboli:"), m_toolbar));
    for (const QString& symbol : m_recent) {
        auto* button = new QToolButton(m_toolbar);
        button->setObjectName(QStringLiteral("zuvHelpRecentSymbol"));
        button->setText(symbol);
        QFont font = button->font();
        font.setPointSize(14);
        button->setFont(font);
        button->setFixedSize(28, 28);
        button->setToolTip(zuvHelpSymbolName(symbol));
        button->setFocusPolicy(Qt::NoFocus);
        button->setEnabled(!m_saving);
        connect(button, &QToolButton::clicked, this, [this, symbol] { insertSymbol(symbol); });
        m_recentRow->addWidget(button);
    }
}

void ZuvHelpEditor::refreshState()
{
    const bool editable = m_loaded && !m_saving && !m_settings.readOnly;
    m_toolbar->setEnabled(editable);
    // In the zoom row, outside the toolbar.
    m_tableTool->setEnabled(editable);
    m_body->setReadOnly(!editable);
    if (m_title)
        m_title->setEnabled(!m_loading && !m_saving && !m_settings.readOnly && !m_settings.rtfFile);
    m_reload->setEnabled(!m_loading && !m_saving);
    if (m_action)
        m_action->setEnabled(editable);
    m_preview->setEnabled(m_loaded && !m_saving);
    m_save->setEnabled(editable);
    m_exit->setEnabled(!m_saving);
    m_closeIcon->setEnabled(!m_saving);
    m_progress->setVisible(m_saving);
    // The colour of the caret's text is marked in the palette.
    const ZuvDocMap attributes = ZuvRichTextController::charAttributes(m_body->currentCharFormat());
    const ZuvDocValue* current = attributes.find(QStringLiteral("color"));
    const QString colour = current ? current->textForm() : QStringLiteral("#000000");
    for (QToolButton* swatch : m_swatches) {
        const QString value = swatch->property("zuvColour").toString();
        const bool marked = value == colour;
        const QString mark = luminance(QColor(value)) > 0.5 ? QStringLiteral("black") : QStringLiteral("white");
        swatch->setText(marked ? QStringLiteral("✓") : QString());
        swatch->setChecked(marked);
        swatch->setStyleSheet(QStringLiteral("QToolButton { background: %1; color: %2; border: %3px solid #424242; }")
                                  .arg(value, mark)
                                  .arg(marked ? 3 : 1));
    }
    if (m_page)
        refreshPages();
}

void ZuvHelpEditor::refreshPages()
{
    if (!m_page || !m_body)
        return;
    std::vector<qsizetype> starts = m_body->pageStarts();
    if (starts != m_pageStarts) {
        m_pageStarts = std::move(starts);
        m_body->viewport()->update();
        m_body->update();
    }
    m_page->setText(QStringLiteral("Str. %1/%2").arg(visiblePage()).arg(m_pageStarts.size()));
}

int ZuvHelpEditor::visiblePage() const { return m_body ? m_body->middlePage() + 1 : 1; }

void ZuvHelpEditor::setZoom(double zoom)
{
    // Steps of a tenth, never outside a half and double.
    m_zoom = std::clamp(std::round(zoom * 10) / 10, 0.5, 2.0);
    if (m_zoomText)
        m_zoomText->setText(QStringLiteral("%1%").arg(std::lround(m_zoom * 100)));
    if (m_settings.paged && m_body) {
        const int page = visiblePage() - 1;
        m_body->layOutSheets();
        refreshPages();
        scrollToPage(page);
    }
}

void ZuvHelpEditor::scrollToPage(int page)
{
    QScrollBar* bar = m_body->verticalScrollBar();
    bar->setValue(std::clamp(int(std::lround(page * m_body->pageHeight())), bar->minimum(), bar->maximum()));
}

namespace {

// A step in the document's history that sets the sheets' margins whenever it is undone or redone:
// the history runs it outside itself, so the margins change without a step of their own.
class ZuvSheetMarginsKeeper : public QAbstractUndoItem
{
public:
    explicit ZuvSheetMarginsKeeper(std::function<void()> keep) : m_keep(std::move(keep)) {}
    void undo() override { m_keep(); }
    void redo() override { m_keep(); }

private:
    std::function<void()> m_keep;
};

} // namespace

bool ZuvHelpEditor::sheetMarginsRight() const
{
    const QTextFrameFormat format = m_controller->document()->rootFrame()->frameFormat();
    const double points = ZuvRichTextController::formatDpi() / 72;
    const double gap = kSheetGap * ZuvRichTextController::formatDpi() / (72 * m_body->scale()) / 2;
    auto near = [](double a, double b) { return std::abs(a - b) < 0.01; };
    return near(format.topMargin(), ZuvEditorPagination::kMargin * points + gap) && near(format.leftMargin(), ZuvEditorPagination::kMargin * points);
}

void ZuvHelpEditor::setSheetMargins()
{
    m_marginsKept = true;
    if (sheetMarginsRight())
        return;
    QTextFrame* root = m_controller->document()->rootFrame();
    QTextFrameFormat format = root->frameFormat();
    // In points at the formats' resolution: the layout scales them with the sheets' type. The gap
    // between the sheets, half above and half below each, stays 18 pixels at every scale.
    const double points = ZuvRichTextController::formatDpi() / 72;
    const double gap = kSheetGap * ZuvRichTextController::formatDpi() / (72 * m_body->scale()) / 2;
    format.setTopMargin(ZuvEditorPagination::kMargin * points + gap);
    format.setBottomMargin((ZuvEditorPagination::kSheetHeight - ZuvEditorPagination::kMargin - ZuvEditorPagination::kHeightLimit) * points + gap);
    format.setLeftMargin(ZuvEditorPagination::kMargin * points);
    format.setRightMargin(ZuvEditorPagination::kMargin * points);
    root->setFrameFormat(format);
}

void ZuvHelpEditor::keepSheetMargins()
{
    QTextDocument* document = m_controller->document();
    if (!document->isUndoAvailable() || document->isRedoAvailable())
        return;
    QPointer<ZuvHelpEditor> self(this);
    QTextCursor joined(document);
    joined.joinPreviousEditBlock();
    document->appendUndoItem(new ZuvSheetMarginsKeeper([self] {
        if (self)
            self->setSheetMargins();
    }));
    joined.endEditBlock();
}

void ZuvHelpEditor::applySheetMargins(bool settle)
{
    if (!m_settings.paged || !m_body)
        return;
    QTextDocument* document = m_controller->document();
    if (sheetMarginsRight()) {
        m_marginsPending = false;
        return;
    }
    // The root frame's format is a step of its own in the document's history. With no history it
    // is set outside it; else through the keeper in the last step (or the next to redo), which
    // turning that step back and forth runs outside the history (the content, its breaks and the
    // caret as they were).
    if (!document->isUndoAvailable() && !document->isRedoAvailable()) {
        document->setUndoRedoEnabled(false);
        setSheetMargins();
        document->setUndoRedoEnabled(true);
        m_marginsPending = false;
        return;
    }
    // Turning a step back and forth would disturb a table or a picture being edited: the margins
    // wait until it is left, or for the next edit. While the window is resized they follow once
    // it rests.
    if (m_table || m_image) {
        m_marginsPending = true;
        return;
    }
    if (!settle) {
        m_marginsPending = true;
        if (!m_marginsTimer) {
            m_marginsTimer = new QTimer(this);
            m_marginsTimer->setSingleShot(true);
            m_marginsTimer->setInterval(150);
            connect(m_marginsTimer, &QTimer::timeout, this, [this] {
                if (m_marginsPending && !m_table && !m_image)
                    m_body->layOutSheets();
            });
        }
        m_marginsTimer->start();
        return;
    }
    const QTextCursor caret = m_body->textCursor();
    const int value = m_body->verticalScrollBar()->value();
    m_marginsKept = false;
    if (document->isRedoAvailable()) {
        // A keeper cannot join a step still to redo without dropping it: one of an earlier turn
        // may be there; else the margins wait for the next edit.
        document->redo();
        document->undo();
    } else {
        keepSheetMargins();
        document->undo();
        document->redo();
    }
    m_marginsPending = !m_marginsKept;
    QTextCursor restored(document);
    restored.setPosition(std::clamp(caret.anchor(), 0, document->characterCount() - 1));
    restored.setPosition(std::clamp(caret.position(), 0, document->characterCount() - 1), QTextCursor::KeepAnchor);
    m_body->setTextCursor(restored);
    m_body->verticalScrollBar()->setValue(value);
}

QString ZuvHelpEditor::warning() const { return m_warning->text(); }
QString ZuvHelpEditor::pageLabel() const { return m_page ? m_page->text() : QString(); }

QRect ZuvHelpEditor::sheet() const { return m_body ? m_body->sheet() : QRect(); }

void ZuvHelpEditor::setWarning(const QString& text)
{
    m_warning->setText(text);
    m_warning->setVisible(!text.isEmpty());
}

ZuvDocValue ZuvHelpEditor::snapshot() const
{
    ZuvDocMap map;
    map.set(QStringLiteral("protocol"), 1);
    map.set(QStringLiteral("id"), m_settings.topic.id());
    map.set(QStringLiteral("title"), m_title ? m_title->text().trimmed() : m_settings.topic.title().trimmed());
    map.set(QStringLiteral("delta"), zuvParseDocJson(zuvDocJson(ZuvDocValue(m_controller->content().toDocument()))));
    return ZuvDocValue(std::move(map));
}

QCoro::Task<void> ZuvHelpEditor::load()
{
    QPointer<ZuvHelpEditor> self(this);
    if (m_dirty) {
        QCoro::Task<bool> asking = ZuvConfirmDialog::ask(this, QStringLiteral("Zanemariti nesnimljene izmene?"), false);
        const bool yes = co_await std::move(asking);
        if (!self || !yes)
            co_return;
    }
    m_loading = true;
    refreshState();
    QString failure;
    try {
        QCoro::Task<ZuvHelpRepository::Opened> opening = m_settings.source.open(m_settings.topic);
        const ZuvHelpRepository::Opened opened = co_await std::move(opening);
        if (!self)
            co_return;
        const ZuvDocMap& document = opened.document.map();
        if (m_title)
            m_title->setText(document.find(QStringLiteral("title")) ? document.find(QStringLiteral("title"))->textForm() : QString());
        m_revision = opened.revision;
        const ZuvDocValue* delta = document.find(QStringLiteral("delta"));
        const ZuvDocList operations = delta && delta->isList() ? delta->list() : ZuvDocList();
        m_controller->load(ZuvDelta::fromDocument(ZuvHelpDocument::editableDelta(operations)));
        if (m_settings.paged)
            m_body->layOutSheets();
        m_loaded = true;
        m_dirty = false;
    } catch (const std::exception& error) {
        failure = QString::fromUtf8(error.what());
    }
    if (!self)
        co_return;
    m_loading = false;
    setWarning(failure);
    refreshState();
    if (m_loaded && failure.isEmpty()) {
        ZuvHelpTableEditing::setDocument(m_body, m_controller);
        QPointer<ZuvHelpEditor> editor(this);
        ZuvHelpTableEditing::setFinder(m_body, [editor](bool replace) {
            if (!editor)
                return;
            QCoro::Task<void> finding = editor->find(replace);
            Q_UNUSED(finding);
        });
        m_body->setFocus();
        m_body->moveCursor(QTextCursor::Start);
    }
}

QCoro::Task<bool> ZuvHelpEditor::save(bool preview)
{
    if (!m_loaded || m_saving || (m_settings.readOnly && !preview))
        co_return false;
    QPointer<ZuvHelpEditor> self(this);
    if (m_title && m_title->text().trimmed().isEmpty()) {
        setWarning(QStringLiteral("Unesite naziv teme."));
        co_return false;
    }
    const ZuvDocValue document = snapshot();
    // Nothing of a picture changes while the document is saved.
    endImage();
    m_saving = true;
    setWarning(QString());
    refreshState();
    bool result = false;
    QString failure;
    try {
        if (m_settings.onSave && !preview) {
            QCoro::Task<void> handing = m_settings.onSave(document);
            co_await std::move(handing);
            if (!self)
                co_return true;
            m_dirty = false;
            m_saving = false;
            refreshState();
            if (onClosed)
                onClosed(true);
            co_return true;
        }
        QByteArray pdf;
        if (m_settings.pdfBuilder) {
            pdf = m_settings.pdfBuilder(document);
        } else if (m_settings.source.preview) {
            if (preview) {
                QCoro::Task<QByteArray> rendering = m_settings.source.preview(document);
                pdf = co_await std::move(rendering);
            }
        } else {
            pdf = ZuvHelpPdf::build(document);
        }
        if (!self)
            co_return false;
        if (preview) {
            ZuvPdfOpenOptions options;
            options.forceInline = true;
            QCoro::Task<void> showing = ZuvPdfDialog::open(pdf, this, m_settings.topic.pdfFile(),
                                                          m_title ? m_title->text() : m_settings.topic.title(), options);
            m_saving = false;
            refreshState();
            co_await std::move(showing);
            co_return false;
        }
        QCoro::Task<ZuvHelpRepository::Saved> saving = m_settings.source.save(document, m_revision);
        const ZuvHelpRepository::Saved saved = co_await std::move(saving);
        if (!self)
            co_return false;
        m_revision = saved.revision;
        m_dirty = false;
        failure = saved.warning;
        result = saved.warning.isEmpty();
    } catch (const std::exception& error) {
        failure = QString::fromUtf8(error.what());
    }
    if (!self)
        co_return false;
    m_saving = false;
    setWarning(failure);
    refreshState();
    co_return result;
}

QCoro::Task<void> ZuvHelpEditor::close()
{
    if (m_saving || m_closing)
        co_return;
    QPointer<ZuvHelpEditor> self(this);
    m_closing = true;
    bool closed = false;
    bool saved = false;
    if (m_settings.onSave) {
        QCoro::Task<bool> asking = ZuvConfirmDialog::ask(this, QStringLiteral("Dodati ovaj dokument kao prilog?"), true);
        const bool yes = co_await std::move(asking);
        if (!self)
            co_return;
        m_closing = false;
        if (yes) {
            QCoro::Task<bool> saving = save(false);
            co_await std::move(saving);
            co_return;
        }
        if (onClosed)
            onClosed(false);
        co_return;
    }
    if (m_dirty && !m_settings.readOnly) {
        QCoro::Task<QString> asking = askChoice(this, QStringLiteral("Želite li da sačuvate promene?"),
                                                {{QStringLiteral("Sačuvaj"), QStringLiteral("save")},
                                                 {QStringLiteral("Ne čuvaj"), QStringLiteral("discard")},
                                                 {QStringLiteral("Odustani"), QStringLiteral("cancel")}},
                                                2);
        const QString answer = co_await std::move(asking);
        if (!self)
            co_return;
        if (answer == u"save") {
            m_closing = false;
            QCoro::Task<bool> saving = save(false);
            saved = co_await std::move(saving);
            if (!self || !saved)
                co_return;
            closed = true;
        } else if (answer == u"discard") {
            closed = true;
        }
    } else {
        closed = true;
    }
    m_closing = false;
    if (closed && onClosed)
        onClosed(saved);
}

void ZuvHelpEditor::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape) {
        QCoro::Task<void> closing = close();
        Q_UNUSED(closing);
        return;
    }
    QWidget::keyPressEvent(event);
}

bool ZuvHelpEditor::formatCell(const ZuvDocMap& attributes, bool paragraph, const QString& toggle)
{
    // Only while the cell's editor is there; a block of cells is the grid's own.
    const std::optional<ZuvHelpCellTarget> target = ZuvHelpTableEditing::targetFor(m_body);
    if (!m_table || !target || !target->controller || target->document != m_controller || target->offset != m_table->offset()
        || m_table->selectedItems().size() > 1)
        return false;
    if (!m_saving && !m_settings.readOnly) {
        if (target->store)
            target->store();
        m_table->formatCell(target->row, target->column, target->controller, attributes, paragraph, toggle);
    }
    if (target->cellFocus)
        target->cellFocus->setFocus();
    return true;
}

void ZuvHelpEditor::toggle(const QString& attribute)
{
    if (formatCell({}, false, attribute))
        return;
    if (m_table && attribute == u"bold") {
        m_table->toggleBold();
        m_table->setFocus();
        return;
    }
    QTextCursor cursor = m_body->textCursor();
    const ZuvDocMap now = ZuvRichTextController::charAttributes(m_body->currentCharFormat());
    const ZuvDocValue* value = now.find(attribute);
    const bool on = !(value && value->isTrue());
    if (cursor.hasSelection()) {
        m_controller->format(cursor.selectionStart(), cursor.selectionEnd(), single(attribute, on ? ZuvDocValue(true) : ZuvDocValue()));
    } else {
        ZuvDocMap next = now;
        if (on)
            next.set(attribute, true);
        else
            next.remove(attribute);
        m_body->setCurrentCharFormat(ZuvRichTextController::charFormat(next));
    }
    m_body->setFocus();
}

void ZuvHelpEditor::applyColour(const QString& colour)
{
    if (formatCell(single(QStringLiteral("color"), colour), false, {}))
        return;
    QTextCursor cursor = m_body->textCursor();
    if (cursor.hasSelection()) {
        m_controller->format(cursor.selectionStart(), cursor.selectionEnd(), single(QStringLiteral("color"), colour));
    } else {
        ZuvDocMap next = ZuvRichTextController::charAttributes(m_body->currentCharFormat());
        next.set(QStringLiteral("color"), colour);
        m_body->setCurrentCharFormat(ZuvRichTextController::charFormat(next));
    }
    m_body->setFocus();
    refreshState();
}

bool ZuvHelpEditor::continueLetters()
{
    if (m_saving || m_settings.readOnly)
        return false;
    QTextCursor cursor = m_body->textCursor();
    if (cursor.hasSelection())
        return false;
    const QTextBlock block = cursor.block();
    static const QRegularExpression label(QStringLiteral("^([a-z]{1,3})\\) "));
    const QRegularExpressionMatch match = label.match(block.text());
    if (!match.hasMatch())
        return false;
    if (block.text().size() == match.capturedLength()) {
        // A lone label ends the list.
        m_controller->replace(block.position(), block.position() + match.capturedLength(), ZuvDelta());
        return true;
    }
    const qsizetype at = cursor.position();
    ZuvDelta piece;
    // The new break ends a paragraph of the same list.
    piece.insert(QString(kLineFeed), m_controller->paragraphAttributes(at));
    piece.insert(nextLetters(match.captured(1)) + QStringLiteral(") "), m_controller->attributesAt(at));
    m_controller->replace(at, at, piece);
    return true;
}

void ZuvHelpEditor::letters()
{
    if (!m_loaded || m_saving || m_settings.readOnly)
        return;
    QTextCursor cursor = m_body->textCursor();
    QTextBlock first = m_controller->document()->findBlock(cursor.selectionStart());
    const QTextBlock last = m_controller->document()->findBlock(cursor.selectionEnd());
    std::vector<QTextBlock> blocks;
    for (QTextBlock block = first; block.isValid(); block = block.next()) {
        blocks.push_back(block);
        if (block == last)
            break;
    }
    ZuvDelta change;
    qsizetype position = 0;
    for (size_t i = 0; i < blocks.size(); ++i) {
        change.retain(blocks[i].position() - position);
        change.insert(lettersOf(int(i)) + QStringLiteral(") "));
        change.retain(blocks[i].length() - 1);
        // The letters are the marker: a numbered, bulleted or check list would print one more.
        change.retain(1, single(QStringLiteral("list"), ZuvDocValue()));
        position = blocks[i].position() + blocks[i].length();
    }
    m_controller->apply(change);
    m_body->setFocus();
}

void ZuvHelpEditor::insertImageBytes(const QByteArray& bytes)
{
    if (!m_loaded || m_saving || m_settings.readOnly)
        return;
    try {
        const QString source = ZuvHelpDocument::imageData(bytes);
        ZuvDelta piece;
        piece.insertEmbed(ZuvDocValue(single(QStringLiteral("image"), source)),
                          single(QStringLiteral("style"), ZuvHelpImageLayout().style()));
        QTextCursor cursor = m_body->textCursor();
        const qsizetype from = cursor.selectionStart();
        m_controller->replace(from, cursor.selectionEnd(), piece);
        cursor.setPosition(int(from + 1));
        m_body->setTextCursor(cursor);
    } catch (const std::exception& error) {
        setWarning(QString::fromUtf8(error.what()));
    }
}

bool ZuvHelpEditor::startTable(qsizetype offset)
{
    if (!m_loaded || m_saving || m_settings.readOnly)
        return false;
    const ZuvDelta at = m_controller->delta().slice(offset, offset + 1);
    if (at.isEmpty() || !at.ops().front().isEmbed() || !at.ops().front().embed.map().contains(QStringLiteral("help-table")))
        return false;
    endTable();
    ZuvHelpTable table;
    try {
        table = ZuvHelpTable::parse(*at.ops().front().embed.map().find(QStringLiteral("help-table")));
    } catch (const std::exception& error) {
        setWarning(QString::fromUtf8(error.what()));
        return false;
    }
    auto* grid = new ZuvInlineTable(this, offset, std::move(table), m_body->viewport());
    m_table = grid;
    grid->show();
    grid->setCurrentCell(0, 0);
    grid->setFocus();
    return true;
}

void ZuvHelpEditor::endTable()
{
    ZuvHelpTableEditing::clearFor(m_body);
    if (!m_table)
        return;
    const qsizetype offset = m_table->offset();
    m_table->hide();
    m_table->deleteLater();
    m_table = nullptr;
    QTextCursor cursor = m_body->textCursor();
    cursor.setPosition(int(std::min<qsizetype>(offset + 1, m_controller->length() - 1)));
    m_body->setTextCursor(cursor);
    m_body->setFocus();
    if (m_marginsPending)
        m_body->layOutSheets();
}

void ZuvHelpEditor::placeTable()
{
    if (!m_table)
        return;
    // An undo or an edit elsewhere may have taken the table away from its place.
    if (m_controller->document()->characterAt(int(m_table->offset())) != QChar::ObjectReplacementCharacter) {
        endTable();
        return;
    }
    m_table->place();
}

QTableWidget* ZuvHelpEditor::tableEditor() const { return m_table; }

void ZuvHelpEditor::reloadTable()
{
    if (m_table && !m_table->reload())
        endTable();
}

bool ZuvHelpEditor::imageEditable() const
{
    return m_loaded && !m_saving && !m_settings.readOnly && !m_controller->readOnly();
}

bool ZuvHelpEditor::startImage(qsizetype offset)
{
    if (!imageEditable())
        return false;
    if (m_image && m_image->offset() == offset)
        return true;
    const ZuvDelta at = m_controller->delta().slice(offset, offset + 1);
    if (at.isEmpty() || !at.ops().front().isEmbed() || !at.ops().front().embed.map().contains(QStringLiteral("image")))
        return false;
    const ZuvDocValue* data = at.ops().front().embed.map().find(QStringLiteral("image"));
    if (!data->isText() || !data->text().startsWith(u"data:image/png;base64,"))
        return false;
    endImage();
    QTextCursor cursor = m_body->textCursor();
    cursor.setPosition(int(offset));
    m_body->setTextCursor(cursor);
    m_image = new ZuvHelpImageView(this, offset, m_body->viewport());
    m_image->show();
    m_body->setFocus();
    return true;
}

void ZuvHelpEditor::endImage()
{
    if (!m_image)
        return;
    m_image->hide();
    m_image->deleteLater();
    m_image = nullptr;
    if (m_marginsPending)
        m_body->layOutSheets();
}

void ZuvHelpEditor::placeImage()
{
    // An undo or an edit elsewhere may have taken the picture away from its place.
    if (m_image && !m_image->resizing() && !m_image->place())
        endImage();
}

ZuvHelpImageView* ZuvHelpEditor::imageView() const { return m_image; }

void ZuvHelpEditor::markDirty()
{
    if (!m_dirty) {
        m_dirty = true;
        refreshState();
    }
}

void ZuvHelpEditor::tableStructure(const QString& command)
{
    if (!m_table)
        return;
    const int row = std::max(0, m_table->currentRow());
    const int column = std::max(0, m_table->currentColumn());
    if (command == u"deleteColumn")
        m_table->structure([column](ZuvHelpTable& t) { return t.removeColumn(column); });
    else if (command == u"deleteRow")
        m_table->structure([row](ZuvHelpTable& t) { return t.removeRow(row); });
    else if (command == u"addRow")
        m_table->structure([](ZuvHelpTable& t) { return t.insertRow(int(t.rows.size())); });
    else if (command == u"addColumn")
        m_table->structure([](ZuvHelpTable& t) { return t.insertColumn(int(t.widths.size())); });
}

bool ZuvHelpEditor::moveEmbed(qsizetype from, qsizetype to)
{
    const ZuvDelta document = m_controller->delta();
    if (from < 0 || from >= document.length() - 1 || to < 0 || to > document.length() - 1 || to == from || to == from + 1)
        return false;
    const ZuvDelta embed = document.slice(from, from + 1);
    if (embed.isEmpty() || !embed.ops().front().isEmbed())
        return false;
    // Taken out and put in by one change, so one undo puts it back and nothing is lost halfway.
    ZuvDelta change;
    if (to < from) {
        change.retain(to);
        change.push(embed.ops().front());
        change.retain(from - to);
        change.remove(1);
    } else {
        change.retain(from);
        change.remove(1);
        change.retain(to - from - 1);
        change.push(embed.ops().front());
    }
    m_controller->apply(change);
    QTextCursor cursor = m_body->textCursor();
    cursor.setPosition(int(to < from ? to + 1 : to));
    m_body->setTextCursor(cursor);
    return true;
}

void ZuvHelpEditor::insertTable(const ZuvHelpTable& given)
{
    ZuvHelpTable table = given;
    const QString text = m_controller->delta().plainText();
    const qsizetype offset = std::clamp<qsizetype>(m_body->textCursor().position(), 0, text.size() - 1);
    // Where the caret stands across the line, in percent of the usable width (0 to 80).
    const double left = m_body->cursorRect().left();
    const double usable = std::max(1, m_body->viewport()->width());
    const double x = std::clamp((left - 2) / usable * 100, 0.0, 80.0);
    if (table.widthFraction() * 100 > 100 - x)
        table.resize((100 - x) / 100);
    ZuvHelpImageLayout layout;
    layout.width = table.widthFraction() * 100;
    layout.align = QStringLiteral("left");
    layout.text = QStringLiteral("none");
    layout.x = x;
    const bool lineBefore = offset > 0 && text[offset - 1] != kLineFeed && text[offset - 1] != kFormFeed;
    const bool lineAfter = text[offset] != kLineFeed;
    ZuvDelta piece;
    if (lineBefore)
        piece.insert(QString(kLineFeed));
    piece.insertEmbed(table.embed(), single(QStringLiteral("style"), layout.style()));
    if (lineAfter)
        piece.insert(QString(kLineFeed));
    m_controller->replace(offset, offset, piece);
    QTextCursor cursor = m_body->textCursor();
    cursor.setPosition(int(offset + (lineBefore ? 1 : 0) + 1));
    m_body->setTextCursor(cursor);
}

QCoro::Task<void> ZuvHelpEditor::newTable()
{
    if (!m_loaded || m_saving || m_settings.readOnly)
        co_return;
    QPointer<ZuvHelpEditor> self(this);
    QCoro::Task<std::optional<ZuvHelpTable>> asking = createZuvHelpTable(this);
    const std::optional<ZuvHelpTable> table = co_await std::move(asking);
    if (!self || !table)
        co_return;
    try {
        insertTable(*table);
        startTable(m_body->textCursor().position() - 1);
        co_return;
    } catch (const std::exception& error) {
        setWarning(QString::fromUtf8(error.what()));
    }
    m_body->setFocus();
}

void ZuvHelpEditor::insertPageBreak()
{
    if (!m_loaded || m_saving || m_settings.readOnly)
        return;
    QTextCursor cursor = m_body->textCursor();
    const qsizetype from = cursor.selectionStart();
    m_controller->replace(from, cursor.selectionEnd(), ZuvDelta().insert(QStringLiteral("\n\f\n")));
    cursor.setPosition(int(from + 3));
    m_body->setTextCursor(cursor);
    m_body->setFocus();
    refreshState();
}

void ZuvHelpEditor::insertBlankPage()
{
    if (!m_loaded || m_saving || m_settings.readOnly)
        return;
    if (!m_settings.paged) {
        insertPageBreak();
        return;
    }
    refreshPages();
    const int page = visiblePage() - 1;
    const QString text = m_controller->delta().plainText();
    qsizetype at = 0;
    QString inserted;
    qsizetype caret = 0;
    if (page + 1 >= int(m_pageStarts.size())) {
        // After the last page: before the document's closing line break.
        at = text.size() - 1;
        inserted = QStringLiteral("\n\f\n");
        caret = at + 2;
    } else {
        at = m_pageStarts[size_t(page + 1)];
        const bool ownBreak = at >= 1 && text[at - 1] == kFormFeed;
        inserted = ownBreak ? QStringLiteral("\n\f") : QStringLiteral("\f\n\f");
        caret = ownBreak ? at : at + 1;
    }
    m_controller->replace(at, at, ZuvDelta().insert(inserted));
    refreshPages();
    QTextCursor cursor = m_body->textCursor();
    cursor.setPosition(int(std::clamp<qsizetype>(caret, 0, m_controller->length() - 1)));
    m_lastCaret = cursor.position();
    m_body->setTextCursor(cursor);
    m_body->setFocus();
    QPointer<ZuvHelpEditor> self(this);
    QTimer::singleShot(0, this, [self, page] {
        if (self && self->m_body)
            self->scrollToPage(page + 1);
    });
    refreshState();
}

QCoro::Task<void> ZuvHelpEditor::deletePage()
{
    if (!m_loaded || m_saving || m_settings.readOnly || !m_settings.paged)
        co_return;
    QPointer<ZuvHelpEditor> self(this);
    refreshPages();
    const int number = visiblePage();
    ZuvDialogOptions options;
    options.barrierDismissible = false;
    options.showHelp = false;
    QPointer<ZuvDialogSurface> surface = showZuvDialog(
        this,
        [&](ZuvDialogSurface* parent) {
            auto* dialog = new ZuvConfirmDialog(parent);
            dialog->setTitle(QStringLiteral("Obriši stranicu"));
            dialog->setText(QStringLiteral("Obrisati stranicu ") + QString::number(number)
                            + QStringLiteral(" i njen sadržaj? Brisanje možete poništiti komandom Undo."));
            dialog->setKeyboardActions(true);
            dialog->addCloseAction(QStringLiteral("Odustani"), false, ZuvConfirmDialog::ActionStyle::Text, true);
            dialog->addCloseAction(QStringLiteral("Obriši"), true, ZuvConfirmDialog::ActionStyle::Filled);
            return dialog;
        },
        options);
    QCoro::Task<QVariant> waiting = zuvDialogResult(surface);
    const QVariant answer = co_await std::move(waiting);
    if (!self || !answer.toBool() || !m_loaded || m_saving || m_settings.readOnly)
        co_return;
    // The pages as they are now: the document may have changed while the question was open.
    refreshPages();
    const int count = int(m_pageStarts.size());
    if (number < 1 || number > count)
        co_return;
    const qsizetype length = m_controller->length();
    const QString text = m_controller->delta().plainText();
    qsizetype from = m_pageStarts[size_t(number - 1)];
    const qsizetype end = number < count ? m_pageStarts[size_t(number)] : length;
    // The document's closing line break stays; the last page takes the page break before it along.
    const qsizetype to = std::min(end, length - 1);
    if (number == count && from > 0 && text[from - 1] == kFormFeed)
        --from;
    if (from >= to)
        co_return;
    m_controller->replace(from, to, ZuvDelta());
    refreshPages();
    QTextCursor cursor = m_body->textCursor();
    cursor.setPosition(int(std::clamp<qsizetype>(from, 0, m_controller->length() - 1)));
    m_lastCaret = cursor.position();
    m_body->setTextCursor(cursor);
    m_body->setFocus();
    refreshState();
}

QCoro::Task<void> ZuvHelpEditor::pasteImage()
{
    if (m_pasting || !m_loaded || m_saving || m_settings.readOnly)
        co_return;
    QPointer<ZuvHelpEditor> self(this);
    m_pasting = true;
    std::pair<std::optional<QByteArray>, QString> read;
    for (int attempt = 0; attempt < 3; ++attempt) {
        read = readHostClipboard();
        if (!read.second.startsWith(u"CLIPBOARD_BUSY"))
            break;
        QTimer timer;
        timer.setSingleShot(true);
        timer.start(25);
        co_await timer;
        if (!self)
            co_return;
    }
    m_pasting = false;
    if (!read.second.isEmpty()) {
        setWarning(QStringLiteral("Lepljenje nije uspelo: ") + read.second.section(QLatin1Char('\n'), -1));
        co_return;
    }
    if (read.first)
        insertImageBytes(*read.first);
    else
        m_body->paste();
}

void ZuvHelpEditor::insertSymbol(const QString& symbol)
{
    if (m_saving || !m_loaded)
        return;
    if (auto* field = qobject_cast<QLineEdit*>(QApplication::focusWidget()); field && field != m_title && isAncestorOf(field)) {
        field->insert(symbol);
    } else {
        QTextCursor cursor = m_body->textCursor();
        const qsizetype from = cursor.selectionStart();
        m_controller->replace(from, cursor.selectionEnd(), ZuvDelta().insert(symbol, m_controller->attributesAt(from)));
        cursor.setPosition(int(from + symbol.size()));
        m_body->setTextCursor(cursor);
        m_body->setFocus();
    }
    rememberSymbol(symbol);
}

void ZuvHelpEditor::rememberSymbol(const QString& symbol)
{
    m_recent.removeAll(symbol);
    m_recent.prepend(symbol);
    m_recent = m_recent.mid(0, ZuvHelpSymbolHistory::kLimit);
    if (m_settings.symbolOwner) {
        try {
            const QStringList stored = ZuvHelpSymbolHistory(m_settings.applicationFolder).remember(*m_settings.symbolOwner, symbol);
            if (!m_recent.isEmpty() && m_recent.front() == symbol)
                m_recent = stored;
        } catch (const std::exception& error) {
            setWarning(QStringLiteral("Simbol je umetnut, ali izbor nije zapamćen: ") + QString::fromUtf8(error.what()));
        }
    }
    refreshRecent();
}

void ZuvHelpEditor::showSymbolMenu(const QPoint& global)
{
    QMenu menu(this);
    menu.setObjectName(QStringLiteral("zuvHelpSymbolMenu"));
    menu.setMinimumWidth(240);
    const bool editable = m_loaded && !m_saving && !m_settings.readOnly;
    menu.addAction(QStringLiteral("Iseci"), m_body, &QTextEdit::cut)->setEnabled(editable && m_body->textCursor().hasSelection());
    menu.addAction(QStringLiteral("Kopiraj"), m_body, &QTextEdit::copy)->setEnabled(m_body->textCursor().hasSelection());
    menu.addAction(QStringLiteral("Nalepi"), this, [this] {
            QCoro::Task<void> pasting = pasteImage();
            Q_UNUSED(pasting);
        })->setEnabled(editable);
    menu.addAction(QStringLiteral("Izaberi sve"), m_body, &QTextEdit::selectAll);
    menu.addAction(QStringLiteral("Obriši"), this, [this] { m_body->textCursor().removeSelectedText(); })
        ->setEnabled(editable && m_body->textCursor().hasSelection());
    menu.addSeparator();
    QMenu* symbols = menu.addMenu(QStringLiteral("Spec. simboli"));
    symbols->setObjectName(QStringLiteral("zuvHelpSymbols"));
    symbols->setEnabled(editable);
    for (const auto& [symbol, name] : zuvHelpSymbols()) {
        const QString chosen = symbol;
        symbols->addAction(symbol + QStringLiteral("   ") + name, this, [this, chosen] { insertSymbol(chosen); });
    }
    // Keep the menu inside the screen, 260 × 32 at the least.
    QPoint at = global;
    if (const QScreen* screen = QGuiApplication::screenAt(global)) {
        const QRect area = screen->availableGeometry();
        at.setX(std::max(area.left(), std::min(at.x(), area.right() - 260)));
        at.setY(std::max(area.top(), std::min(at.y(), area.bottom() - 32)));
    }
    menu.exec(at);
}

void ZuvHelpEditor::selectHit(const ZuvHelpSearchHit& hit)
{
    QTextCursor cursor(m_controller->document());
    cursor.setPosition(int(hit.offset));
    if (!hit.inCell())
        cursor.setPosition(int(hit.offset + hit.length), QTextCursor::KeepAnchor);
    m_body->setTextCursor(cursor);
    // The hit stands in the middle of the view.
    QScrollBar* bar = m_body->verticalScrollBar();
    const int top = m_body->cursorRect(cursor).top() + bar->value();
    bar->setValue(std::clamp(top - m_body->viewport()->height() / 2, 0, bar->maximum()));
}

QCoro::Task<void> ZuvHelpEditor::find(bool replace)
{
    if (!m_loaded || m_saving || m_findOpen)
        co_return;
    QPointer<ZuvHelpEditor> self(this);
    m_findOpen = true;
    ZuvHelpSearchHit start{m_body->textCursor().position(), 0, 0, std::nullopt, std::nullopt};
    // Worked in a table cell: the cell is stored first and the search starts at its caret.
    if (const std::optional<ZuvHelpCellTarget> target = ZuvHelpTableEditing::targetFor(m_body)) {
        if (target->store)
            target->store();
        const auto* cell = qobject_cast<QTextEdit*>(target->controller.data());
        start = {target->offset, 0, cell ? cell->textCursor().position() : 0, target->row, target->column};
    }
    auto last = std::make_shared<std::optional<ZuvHelpSearchHit>>();
    auto anchor = std::make_shared<ZuvHelpSearchHit>(start);
    const bool editable = !m_settings.readOnly;
    ZuvDialogOptions options;
    options.barrierDismissible = false;
    options.useRootNavigator = true;
    options.constrainToParent = false;
    options.showHelp = false;
    QPointer<QLineEdit> queryField;
    QPointer<QLineEdit> replacementField;
    QPointer<ZuvDialogSurface> surface = showZuvDialog(
        this,
        [&](ZuvDialogSurface* parent) {
            auto* dialog = new ZuvConfirmDialog(parent);
            dialog->setObjectName(QStringLiteral("zuvHelpFindDialog"));
            dialog->setTitle(replace ? QStringLiteral("Zameni tekst") : QStringLiteral("Pronađi tekst"));
            auto* content = new QWidget(dialog);
            auto* layout = new QVBoxLayout(content);
            auto* query = new QLineEdit(m_find.query, content);
            query->setObjectName(QStringLiteral("zuvHelpFindQuery"));
            query->setPlaceholderText(QStringLiteral("Pronađi"));
            query->selectAll();
            queryField = query;
            layout->addWidget(new QLabel(QStringLiteral("Pronađi"), content));
            layout->addWidget(query);
            QLineEdit* replacement = nullptr;
            if (replace) {
                replacement = new QLineEdit(m_find.replacement, content);
                replacement->setObjectName(QStringLiteral("zuvHelpFindReplacement"));
                replacementField = replacement;
                layout->addWidget(new QLabel(QStringLiteral("Zameni sa"), content));
                layout->addWidget(replacement);
            }
            auto* caseBox = new QCheckBox(QStringLiteral("Razlikuj velika i mala slova"), content);
            caseBox->setChecked(m_find.caseSensitive);
            auto* wrapBox = new QCheckBox(QStringLiteral("Nastavi od početka / kraja dokumenta"), content);
            wrapBox->setChecked(m_find.wrap);
            auto* direction = new QHBoxLayout;
            direction->addWidget(new QLabel(QStringLiteral("Smer: "), content));
            auto* down = new QRadioButton(QStringLiteral("Nadole"), content);
            auto* up = new QRadioButton(QStringLiteral("Nagore"), content);
            (m_find.forward ? down : up)->setChecked(true);
            direction->addWidget(down);
            direction->addWidget(up);
            direction->addStretch(1);
            layout->addWidget(caseBox);
            layout->addWidget(wrapBox);
            layout->addLayout(direction);
            auto* status = new QLabel(content);
            status->setObjectName(QStringLiteral("zuvHelpFindStatus"));
            layout->addWidget(status);
            if (replace && !editable)
                status->setText(QStringLiteral("Dokument je samo za čitanje."));
            dialog->setContent(content);
            QPointer<ZuvHelpEditor> editor(this);
            auto restart = [editor, last, anchor, start] { *anchor = last->value_or(start); };
            connect(query, &QLineEdit::textChanged, dialog, [this, editor, restart](const QString& text) {
                if (editor)
                    m_find.query = text;
                restart();
            });
            if (replacement)
                connect(replacement, &QLineEdit::textChanged, dialog, [this, editor](const QString& text) {
                    if (editor)
                        m_find.replacement = text;
                });
            connect(caseBox, &QCheckBox::toggled, dialog, [this, editor, restart](bool on) {
                if (editor)
                    m_find.caseSensitive = on;
                restart();
            });
            connect(wrapBox, &QCheckBox::toggled, dialog, [this, editor](bool on) {
                if (editor)
                    m_find.wrap = on;
            });
            connect(down, &QRadioButton::toggled, dialog, [this, editor, restart](bool on) {
                if (editor)
                    m_find.forward = on;
                restart();
            });
            auto next = [this, editor, last, anchor, status] {
                if (!editor)
                    return;
                const auto hits = ZuvHelpSearch::matches(m_controller->delta(), m_find.query, m_find.caseSensitive);
                const auto hit = ZuvHelpSearch::next(hits, *anchor, m_find.forward, m_find.wrap);
                if (!hit) {
                    status->setText(QStringLiteral("Tekst nije pronađen u izabranom smeru."));
                    return;
                }
                const auto index = std::find(hits.begin(), hits.end(), *hit) - hits.begin();
                QString text = QStringLiteral("Pronađeno: %1/%2").arg(index + 1).arg(hits.size());
                if (hit->inCell())
                    text += QStringLiteral(" — red %1, kolona %2").arg(*hit->row + 1).arg(*hit->column + 1);
                status->setText(text);
                *last = *hit;
                *anchor = m_find.forward ? hit->after(std::max<qsizetype>(1, hit->length)) : *hit;
                selectHit(*hit);
            };
            connect(query, &QLineEdit::returnPressed, dialog, next);
            QPushButton* findNext = dialog->addAction(QStringLiteral("Pronađi sledeće"), ZuvConfirmDialog::ActionStyle::Filled);
            connect(findNext, &QPushButton::clicked, dialog, next);
            if (replace) {
                QPushButton* one = dialog->addAction(QStringLiteral("Zameni"));
                QPushButton* all = dialog->addAction(QStringLiteral("Zameni sve"));
                one->setEnabled(editable);
                all->setEnabled(editable);
                connect(one, &QPushButton::clicked, dialog, [this, editor, last, anchor, next] {
                    if (!editor)
                        return;
                    // A hit in a table cell is replaced as one in the text is, as "Zameni sve" does.
                    if (*last) {
                        const ZuvDelta document = m_controller->delta();
                        const auto hits = ZuvHelpSearch::matches(document, m_find.query, m_find.caseSensitive);
                        if (std::find(hits.begin(), hits.end(), **last) != hits.end()) {
                            m_controller->apply(ZuvHelpSearch::replaceAll(document, {**last}, m_find.replacement));
                            *anchor = (*last)->after(m_find.replacement.size());
                            reloadTable();
                        }
                    }
                    next();
                });
                connect(all, &QPushButton::clicked, dialog, [this, editor, status] {
                    if (!editor)
                        return;
                    const ZuvDelta document = m_controller->delta();
                    const auto hits = ZuvHelpSearch::matches(document, m_find.query, m_find.caseSensitive);
                    if (!hits.empty()) {
                        m_controller->apply(ZuvHelpSearch::replaceAll(document, hits, m_find.replacement));
                        reloadTable();
                    }
                    status->setText(QStringLiteral("Zamenjeno pojavljivanja: %1").arg(hits.size()));
                });
            }
            dialog->addCloseAction(QStringLiteral("Zatvori"), true);
            // Esc closes the dialog also while a field has the focus.
            dialog->setOnEscape([dialog] { dialog->closeWith(true); });
            query->setFocus();
            return dialog;
        },
        options);
    if (queryField)
        QTimer::singleShot(0, queryField, [queryField] {
            if (queryField) {
                queryField->setFocus();
                queryField->selectAll();
            }
        });
    QCoro::Task<QVariant> waiting = zuvDialogResult(surface);
    co_await std::move(waiting);
    if (!self)
        co_return;
    m_findOpen = false;
    if (*last)
        selectHit(**last);
    else
        selectHit(start);
    m_body->setFocus();
}

QCoro::Task<void> ZuvHelpEditor::importRtf()
{
    if (!m_loaded || m_saving || m_settings.readOnly)
        co_return;
    QPointer<ZuvHelpEditor> self(this);
    const QString path = rtfFilePicker() ? rtfFilePicker()(this, false)
                                         : QFileDialog::getOpenFileName(this, QStringLiteral("Učitaj RTF fajl"), QString(),
                                                                        QStringLiteral("RTF (*.rtf)"));
    if (path.isEmpty())
        co_return;
    ZuvDocList document;
    try {
        document = zuvImportRtf(path);
    } catch (const std::exception& error) {
        setWarning(QString::fromUtf8(error.what()));
        co_return;
    }
    QCoro::Task<bool> asking = ZuvConfirmDialog::ask(this, QStringLiteral("Zameniti sadržaj editora izabranim RTF fajlom?"), false);
    const bool yes = co_await std::move(asking);
    if (!self || !yes)
        co_return;
    const ZuvDelta current = m_controller->delta();
    m_controller->apply(current.diff(ZuvDelta::fromDocument(document)));
    m_body->moveCursor(QTextCursor::Start);
    m_dirty = true;
    setWarning(QString());
    refreshState();
}

void ZuvHelpEditor::exportRtf()
{
    if (!m_loaded || m_saving)
        return;
    const QString path = rtfFilePicker() ? rtfFilePicker()(this, true)
                                         : QFileDialog::getSaveFileName(this, QStringLiteral("Sačuvaj RTF fajl"),
                                                                        QStringLiteral("Napomene.rtf"), QStringLiteral("RTF (*.rtf)"));
    if (path.isEmpty())
        return;
    try {
        zuvExportRtf(path, m_controller->content().toDocument());
    } catch (const std::exception& error) {
        setWarning(QString::fromUtf8(error.what()));
    }
}

QCoro::Task<void> ZuvHelpEditor::documentAction()
{
    if (!m_loaded || m_saving || m_settings.readOnly || !m_settings.processDocument)
        co_return;
    QPointer<ZuvHelpEditor> self(this);
    const auto action = m_settings.processDocument;
    m_saving = true;
    refreshState();
    auto progress = std::make_unique<ZuvDocumentProcessing>();
    ZuvDocumentProcessing* p = progress.get();
    // The action works on a copy of its own, so nothing it does half-way reaches the document.
    ZuvDocList copy = zuvParseDocJson(zuvDocJson(ZuvDocValue(m_controller->content().toDocument()))).list();
    ZuvDialogOptions options;
    options.barrierDismissible = false;
    options.showHelp = false;
    options.constrainToParent = false;
    const QString title = m_settings.processLabel.isEmpty() ? QStringLiteral("Obrada dokumenta") : m_settings.processLabel;
    QPointer<ZuvDialogSurface> surface = showZuvDialog(
        this,
        [&](ZuvDialogSurface* parent) {
            auto* dialog = new ZuvConfirmDialog(parent);
            dialog->setObjectName(QStringLiteral("zuvDocumentProcessingDialog"));
            dialog->setTitle(title);
            auto* content = new QWidget(dialog);
            content->setFixedWidth(420);
            auto* layout = new QVBoxLayout(content);
            auto* message = new QLabel(p->message(), content);
            message->setObjectName(QStringLiteral("zuvDocumentProcessingMessage"));
            message->setWordWrap(true);
            auto* bar = new QProgressBar(content);
            bar->setObjectName(QStringLiteral("zuvDocumentProcessingBar"));
            bar->setRange(0, 0);
            bar->setTextVisible(false);
            layout->addWidget(message);
            layout->addWidget(bar);
            layout->addWidget(new QLabel(QStringLiteral("Pri prekidu sadržaj dokumenta ostaje nepromenjen."), content));
            dialog->setContent(content);
            // Only "Prekini" ends the run; Esc does not.
            dialog->setOnEscape([] {});
            QPushButton* stop = dialog->addAction(QStringLiteral("Prekini"), ZuvConfirmDialog::ActionStyle::Filled, true);
            QObject::connect(stop, &QPushButton::clicked, p, [p] { p->cancel(); });
            QObject::connect(p, &ZuvDocumentProcessing::changed, dialog, [p, message, bar, stop] {
                message->setText(p->message());
                if (p->count() >= 1) {
                    bar->setRange(0, p->count());
                    bar->setValue(std::clamp(p->done(), 0, p->count()));
                } else {
                    bar->setRange(0, 0);
                }
                stop->setEnabled(!p->cancelled());
            });
            return dialog;
        },
        options);
    std::optional<QString> failure;
    std::optional<ZuvDocList> result;
    try {
        QCoro::Task<ZuvDocList> running = action(std::move(copy), p);
        result = co_await std::move(running);
    } catch (const ZuvDocumentProcessingCancelled&) {
        // A stop is no failure: the document stays as it was, without a word.
    } catch (const std::exception& error) {
        failure = QString::fromUtf8(error.what());
    }
    if (surface) {
        surface->finish();
        QCoro::Task<QVariant> closing = zuvDialogResult(surface);
        co_await std::move(closing);
    }
    const bool cancelled = p->cancelled();
    progress.reset();
    if (!self)
        co_return;
    m_saving = false;
    if (failure) {
        setWarning(*failure);
    } else if (result && !cancelled) {
        try {
            const ZuvDelta current = m_controller->delta();
            m_controller->apply(current.diff(ZuvDelta::fromDocument(ZuvHelpDocument::editableDelta(*result))));
            m_body->moveCursor(QTextCursor::Start);
            m_dirty = true;
            setWarning(QString());
        } catch (const std::exception& error) {
            setWarning(QString::fromUtf8(error.what()));
        }
    }
    refreshState();
}

QCoro::Task<std::optional<ZuvHelpTable>> createZuvHelpTable(QWidget* context)
{
    ZuvDialogOptions options;
    options.barrierDismissible = false;
    options.showHelp = false;
    auto chosen = std::make_shared<std::optional<ZuvHelpTable>>();
    QPointer<ZuvDialogSurface> surface = showZuvDialog(
        context,
        [&](ZuvDialogSurface* parent) {
            auto* dialog = new ZuvConfirmDialog(parent);
            dialog->setObjectName(QStringLiteral("zuvNewTableDialog"));
            dialog->setTitle(QStringLiteral("Nova tabela"));
            dialog->setMaximumDialogWidth(320);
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
            auto accepting = [dialog, columns, rows, header, error, chosen] {
                bool rowsOk = false;
                bool columnsOk = false;
                const int rowCount = rows->text().trimmed().toInt(&rowsOk);
                const int columnCount = columns->text().trimmed().toInt(&columnsOk);
                if (!rowsOk || !columnsOk || rowCount < 1 || rowCount > ZuvHelpTable::kMaxRows || columnCount < 1
                    || columnCount > ZuvHelpTable::kMaxColumns) {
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

QCoro::Task<bool> showZuvHelpEditor(QWidget* context, ZuvHelpEditorSettings settings)
{
    ZuvDialogOptions options;
    options.barrierDismissible = false;
    options.showHelp = false;
    auto result = std::make_shared<bool>(false);
    QPointer<ZuvDialogSurface> surface = showZuvDialog(
        context,
        [&](ZuvDialogSurface* parent) {
            auto* frame = new QFrame(parent);
            frame->setObjectName(QStringLiteral("zuvHelpEditorFrame"));
            frame->setAutoFillBackground(true);
            frame->setFrameShape(QFrame::StyledPanel);
            auto* layout = new QVBoxLayout(frame);
            layout->setContentsMargins(0, 0, 0, 0);
            auto* editor = new ZuvHelpEditor(std::move(settings), frame);
            layout->addWidget(editor);
            const QScreen* screen = context && context->screen() ? context->screen() : QGuiApplication::primaryScreen();
            int width = std::min(1100, screen ? screen->availableGeometry().width() : 1100);
            int height = screen ? int(screen->availableGeometry().height() * 0.88) : 720;
            // Never wider or taller than the window it opens in (the small login window included).
            if (const QWidget* window = context ? context->window() : nullptr; window && window->width() > 0) {
                width = std::min(width, std::max(320, window->width() - 24));
                height = std::min(height, std::max(320, window->height() - 24));
            }
            frame->resize(width, height);
            frame->setMinimumSize(width, std::min(height, 900));
            QPointer<ZuvDialogSurface> owner(parent);
            editor->onClosed = [owner, result](bool saved) {
                *result = saved;
                if (owner)
                    owner->finish(saved);
            };
            return frame;
        },
        options);
    QCoro::Task<QVariant> waiting = zuvDialogResult(surface);
    co_await std::move(waiting);
    const bool saved = *result;
    co_return saved;
}

} // namespace zuv
