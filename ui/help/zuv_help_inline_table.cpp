// A help table edited where it stands in the document: the grid laid over the table's box, its
// cells' editors and the keys that move between them.
#include "ui/help/zuv_help_inline_table.h"

#include "ui/help/document/zuv_help_document.h"
#include "ui/help/zuv_help_editor.h"
#include "ui/help/zuv_help_editor_text.h"
#include "ui/help/zuv_help_popup.h"
#include "ui/help/zuv_help_table_editing.h"
#include "ui/help/zuv_rich_text.h"
#include "ui/widgets/zuv_icon.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QContextMenuEvent>
#include <QIcon>
#include <QPixmap>
#include <QPainter>
#include <QClipboard>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPointer>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QTextLayout>
#include <QToolButton>
#include <algorithm>
#include <utility>
#include <array>
#include <cmath>
#include <optional>

namespace zuv {

using namespace help_editor;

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

// The item carries the cell's first run's format and its last line's alignment (the cell's editor
// takes the alignment); the delegate draws every run in its own format.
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

// The pixels a box of the layout covers on screen: its edges rounded, so that the grid laid over a
// table and the test of a point against that table take the same pixels whatever fraction of a
// pixel the table starts at.
QRect onScreen(const QRectF& box)
{
    return QRect(QPoint(int(std::lround(box.left())), int(std::lround(box.top()))),
                 QPoint(int(std::lround(box.right())) - 1, int(std::lround(box.bottom())) - 1));
}

// Where an embed's box lies in the view's viewport, and its character's format.
struct EmbedBox
{
    QPointF origin;
    QTextCharFormat format;
};

std::optional<EmbedBox> embedBox(QTextEdit* view, qsizetype offset)
{
    QTextDocument* document = view->document();
    if (offset < 0 || offset >= document->characterCount())
        return std::nullopt;
    const QTextBlock block = document->findBlock(int(offset));
    const QTextLayout* layout = block.layout();
    if (!layout)
        return std::nullopt;
    const QTextLine line = layout->lineForTextPosition(int(offset - block.position()));
    if (!line.isValid())
        return std::nullopt;
    const QRectF box = document->documentLayout()->blockBoundingRect(block);
    QTextCursor at(document);
    at.setPosition(int(offset));
    at.setPosition(int(offset + 1), QTextCursor::KeepAnchor);
    EmbedBox embed;
    embed.format = at.charFormat();
    const QSizeF size = ZuvEmbedObject().intrinsicSize(document, int(offset), embed.format);
    embed.origin = QPointF(box.left() + line.cursorToX(int(offset - block.position())) - view->horizontalScrollBar()->value(),
                           box.top() + line.y() + line.ascent() - size.height() - view->verticalScrollBar()->value());
    return embed;
}

} // namespace

qsizetype ZuvInlineHelpTable::tableAt(QTextEdit* view, const QPoint& global)
{
    QTextDocument* document = view->document();
    const QPointF local = view->viewport()->mapFromGlobal(global);
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
        const QString text = block.text();
        for (qsizetype i = text.indexOf(QChar::ObjectReplacementCharacter); i >= 0; i = text.indexOf(QChar::ObjectReplacementCharacter, i + 1)) {
            const qsizetype offset = block.position() + i;
            const std::optional<EmbedBox> embed = embedBox(view, offset);
            const QRectF area = embed ? ZuvEmbedObject::tableBlock(document, embed->format) : QRectF();
            if (area.isNull())
                continue;
            if (onScreen(area.translated(embed->origin)).contains(local.toPoint()))
                return offset;
        }
    }
    return -1;
}

namespace {

// A cell's editor: a small rich text of its own, its runs shown in their fonts and typed on in
// the format before the caret, several lines, Enter adding one. Esc stores the cell and gives the
// focus back to the grid; the arrows move the caret inside the cell and cross into the next cell
// only from its first or last line, or from its start or end.
class ZuvHelpCellEdit : public QTextEdit
{
public:
    // Asked to leave the cell by a key: the cell (row and column moved by dr and dc) and where
    // the caret goes in it (its end or its start).
    using Leave = std::function<void(int dr, int dc, bool atEnd)>;

    ZuvHelpCellEdit(QWidget* parent, Leave leave) : QTextEdit(parent), m_rich(new ZuvRichTextController(this)), m_leave(std::move(leave))
    {
        setObjectName(QStringLiteral("zuvHelpTableCellEditor"));
        setDocument(m_rich->document());
        setAcceptRichText(false);
        setFrameShape(QFrame::NoFrame);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setTabChangesFocus(true);
        document()->setDocumentMargin(1);
        // Every change goes into the table at once, so the host document always holds it.
        connect(m_rich, &ZuvRichTextController::changed, this, [this] {
            if (m_changed)
                m_changed();
        });
    }

    ZuvRichTextController* rich() const { return m_rich; }
    int row() const { return m_row; }
    int column() const { return m_column; }

    // The text with its lines joined by line feeds, whatever ended them in the view.
    QString cellText() const
    {
        QString text = m_rich->content().plainText();
        text.chop(1);
        return text;
    }

    void setLeave(Leave leave) { m_leave = std::move(leave); }
    void setChanged(std::function<void()> changed) { m_changed = std::move(changed); }
    void setMenu(std::function<void(const QPoint&)> menu) { m_menu = std::move(menu); }
    bool filled() const { return m_filled; }

    // The cell's runs, the caret at their end. An empty cell types in the format its line end
    // keeps (its background aside, which belongs to the cell).
    void setCell(int row, int column, const ZuvHelpTable::Cell& cell)
    {
        m_filled = true;
        m_row = row;
        m_column = column;
        m_rich->load(ZuvDelta::fromDocument(ZuvHelpDocument::editableDelta(cell)));
        m_stored = m_rich->content();
        QTextCursor end = textCursor();
        end.movePosition(QTextCursor::End);
        setTextCursor(end);
        if (m_rich->length() == 1 && !cell.empty()) {
            const ZuvDocValue* attributes = cell.back().isMap() ? cell.back().map().find(QStringLiteral("attributes")) : nullptr;
            ZuvDocMap typing;
            if (attributes && attributes->isMap())
                for (const auto& [key, value] : attributes->map().entries())
                    if (kTypingKeys.contains(key))
                        typing.set(key, value);
            if (!typing.isEmpty())
                setCurrentCharFormat(ZuvRichTextController::charFormat(typing));
        }
    }

    // The cell's runs when they changed since they were last taken, the line end carrying the
    // cell's background.
    std::optional<ZuvHelpTable::Cell> takeChange(const std::optional<QString>& background)
    {
        const ZuvDelta now = m_rich->content();
        if (now == m_stored)
            return std::nullopt;
        m_stored = now;
        const qsizetype length = now.length();
        ZuvDocMap end = now.slice(length - 1, length).ops().front().attributes;
        if (background)
            end.set(QStringLiteral("background"), *background);
        ZuvDelta cell = now.slice(0, length - 1);
        cell.insert(QString(kLineFeed), end);
        return cell.toDocument();
    }

protected:
    // The table's own menu, over this cell.
    void contextMenuEvent(QContextMenuEvent* event) override
    {
        if (!m_menu) {
            QTextEdit::contextMenuEvent(event);
            return;
        }
        m_menu(event->globalPos());
        event->accept();
    }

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
    // The character formats an empty cell types in.
    inline static const QStringList kTypingKeys{QStringLiteral("bold"),  QStringLiteral("italic"), QStringLiteral("underline"),
                                                QStringLiteral("strike"), QStringLiteral("font"),   QStringLiteral("size"),
                                                QStringLiteral("color"),  QStringLiteral("link")};

    ZuvRichTextController* m_rich;
    Leave m_leave;
    std::function<void()> m_changed;
    std::function<void(const QPoint&)> m_menu;
    ZuvDelta m_stored;
    int m_row = -1;
    int m_column = -1;
    bool m_filled = false;
};

// Opens a cell's rich editor on a cell. Esc is the editor's own (it stores the cell) rather than
// the view's, which would drop what was typed.
class ZuvHelpCellDelegate : public QStyledItemDelegate
{
public:
    struct Table
    {
        std::function<void(QWidget*, int, int, bool)> leave;
        std::function<const ZuvHelpTable::Cell*(int, int)> cell;
        std::function<void(ZuvHelpCellEdit*)> store;
        std::function<void(const QPoint&)> menu;
        std::function<QTextDocument*()> document; // the host's, whose type the cells are drawn in
        std::function<int(int)> inset;            // a column's room on the left, in pixels
    };

    ZuvHelpCellDelegate(QObject* parent, Table table) : QStyledItemDelegate(parent), m_table(std::move(table)) {}

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex&) const override
    {
        auto* editor = new ZuvHelpCellEdit(parent, {});
        QPointer<ZuvHelpCellEdit> guard(editor);
        editor->setLeave([guard, leave = m_table.leave](int dr, int dc, bool atEnd) {
            if (guard)
                leave(guard, dr, dc, atEnd);
        });
        editor->setChanged([guard, store = m_table.store] {
            if (guard)
                store(guard);
        });
        editor->setMenu(m_table.menu);
        return editor;
    }

    void setEditorData(QWidget* editor, const QModelIndex& index) const override
    {
        if (auto* field = dynamic_cast<ZuvHelpCellEdit*>(editor)) {
            // Only when it is new: a cell already being typed in keeps its text and caret.
            if (!field->filled())
                if (const ZuvHelpTable::Cell* cell = m_table.cell(index.row(), index.column()))
                    field->setCell(index.row(), index.column(), *cell);
            return;
        }
        QStyledItemDelegate::setEditorData(editor, index);
    }

    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override
    {
        if (auto* field = dynamic_cast<ZuvHelpCellEdit*>(editor)) {
            m_table.store(field);
            return;
        }
        QStyledItemDelegate::setModelData(editor, model, index);
    }

    // A cell not being typed in shows as the document draws it: each run in its own format on the
    // cell's background, a selected cell framed in blue.
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        const ZuvHelpTable::Cell* cell = m_table.cell(index.row(), index.column());
        QTextDocument* document = m_table.document ? m_table.document() : nullptr;
        if (!cell || !document) {
            QStyledItemDelegate::paint(painter, option, index);
            return;
        }
        const QRectF box = option.rect;
        const int inset = m_table.inset ? m_table.inset(index.column()) : 0;
        const QVariant background = index.data(Qt::BackgroundRole);
        painter->fillRect(box, background.canConvert<QBrush>() && background.value<QBrush>().style() != Qt::NoBrush
                                   ? background.value<QBrush>()
                                   : QBrush(Qt::white));
        ZuvEmbedObject::drawTableCell(painter, document, box.adjusted(inset, 0, 0, 0), *cell);
        if (option.state & QStyle::State_Selected) {
            painter->save();
            painter->setPen(QPen(QColor(0x15, 0x65, 0xc0), 2));
            painter->drawRect(box.adjusted(1, 1, -1, -1));
            painter->restore();
        } else if (option.state & QStyle::State_HasFocus) {
            painter->save();
            painter->setPen(QPen(QColor(0x15, 0x65, 0xc0), 1, Qt::DotLine));
            painter->drawRect(box.adjusted(0.5, 0.5, -1.5, -1.5));
            painter->restore();
        }
    }

    void updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        QStyledItemDelegate::updateEditorGeometry(editor, option, index);
        if (const int inset = m_table.inset ? m_table.inset(index.column()) : 0)
            editor->setGeometry(option.rect.adjusted(inset, 0, 0, 0));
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
    Table m_table;
};

} // namespace

// A help table edited in place: a live grid laid over the table's box in the document, one
// editor per cell, Tab and the arrows moving between cells, a block selected by Shift or the
// mouse. Every change is written back into the embed; the first one starts an undo step, the
// rest join it.
class ZuvInlineTable : public ZuvInlineHelpTable
{
public:
    ZuvInlineTable(ZuvHelpEditor* editor, qsizetype offset, ZuvHelpTable table, QWidget* parent)
        : ZuvInlineHelpTable(parent), m_editor(editor), m_offset(offset), m_table(std::move(table))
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
        setItemDelegate(new ZuvHelpCellDelegate(
            this, {[this](QWidget* editor, int dr, int dc, bool atEnd) { leaveCell(editor, dr, dc, atEnd); },
                   [this](int row, int column) -> const ZuvHelpTable::Cell* {
                       if (row < 0 || size_t(row) >= m_table.rows.size() || column < 0 || size_t(column) >= m_table.rows[size_t(row)].size())
                           return nullptr;
                       return &m_table.rows[size_t(row)][size_t(column)];
                   },
                   [this](ZuvHelpCellEdit* field) { storeCell(field); },
                   [this](const QPoint& global) { menu(global); },
                   [this] { return m_editor->controller()->document(); },
                   [this](int column) { return column == 0 ? m_firstInset : 0; }}));
        fill();
        // Pressed and dragged, the handle moves the table (released where the table goes).
        if (!m_editor->m_settings.readOnly) {
            m_handle = new QLabel(this);
            m_handle->setPixmap(zuvIcon(ZuvIcon::OpenWith, QColor(0x15, 0x65, 0xC0)).pixmap(14, 14));
            m_handle->setObjectName(QStringLiteral("help-table-move"));
            m_handle->setToolTip(QStringLiteral("Pomeri tabelu"));
            m_handle->setAlignment(Qt::AlignCenter);
            m_handle->setFixedSize(18, 18);
            // An absolute size: the glyph fills a handle of a fixed 18 x 18 and must not outgrow it.
            m_handle->setStyleSheet(QStringLiteral("background: rgba(255, 255, 255, 179); color: #1565C0; font-size: 14px;"));
            m_handle->setCursor(Qt::SizeAllCursor);
            m_handle->installEventFilter(this);
            m_handle->raise();
        }
        // The host editor's toolbar, find and pages learn from the registry which cell is worked in.
        connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) { focusMoved(now); });
    }

    ~ZuvInlineTable() override
    {
        delete m_dragMark.data();
        ZuvHelpTableEditing::unbind(this);
        ZuvHelpTableEditing::update(this, false);
        // The side texts and the row arrows lie beside the grid in the document's view.
        for (QPointer<QPlainTextEdit>& field : m_sides)
            dropSide(field);
        for (QPointer<QToolButton>& arrow : m_arrows)
            delete arrow.data();
    }

    qsizetype offset() const override { return m_offset; }
    const ZuvHelpTable& table() const override { return m_table; }

    // Bold (or its removal) over the selected cells, or the current one.
    void toggleBold() override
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
    // selection (its whole text without one, the typing format of an empty cell), a paragraph
    // attribute on every line of the cell. `toggle` names the attribute switched on or off by how
    // the range starts. Without an editor the cell is formatted whole where it is stored.
    void formatCell(int row, int column, QWidget* editor, ZuvDocMap attributes, bool paragraph, const QString& toggle) override
    {
        if (row < 0 || row >= int(m_table.rows.size()) || column < 0 || column >= int(m_table.rows[size_t(row)].size()))
            return;
        auto* field = dynamic_cast<ZuvHelpCellEdit*>(editor);
        if (field && (field->row() != row || field->column() != column))
            field = nullptr;
        if (!field) {
            formatStored(row, column, std::move(attributes), paragraph, toggle);
            return;
        }
        ZuvRichTextController* rich = field->rich();
        if (paragraph) {
            rich->format(0, rich->length(), attributes);
        } else {
            const QTextCursor cursor = field->textCursor();
            const qsizetype from = cursor.hasSelection() ? cursor.selectionStart() : 0;
            const qsizetype to = cursor.hasSelection() ? cursor.selectionEnd() : rich->length() - 1;
            const ZuvDocMap first = to > from ? rich->attributesAt(from + 1) : ZuvRichTextController::charAttributes(field->currentCharFormat());
            if (!toggle.isEmpty()) {
                const ZuvDocValue* value = first.find(toggle);
                attributes.set(toggle, value && value->isTrue() ? ZuvDocValue() : ZuvDocValue(true));
            }
            if (to > from) {
                rich->format(from, to, attributes);
            } else {
                ZuvDocMap typing = first;
                for (const auto& [key, value] : attributes.entries()) {
                    if (value.isNull())
                        typing.remove(key);
                    else
                        typing.set(key, value);
                }
                field->setCurrentCharFormat(ZuvRichTextController::charFormat(typing));
            }
        }
        storeCell(field);
        if (QTableWidgetItem* shown = item(row, column))
            field->setAlignment(Qt::Alignment(shown->textAlignment()) & Qt::AlignHorizontal_Mask);
    }

    bool formatSelection(ZuvDocMap attributes, bool paragraph, const QString& toggle) override
    {
        const QList<QTableWidgetItem*> cells = selectedItems();
        if (cells.size() < 2)
            return false;
        if (!toggle.isEmpty()) {
            const ZuvDelta start = ZuvDelta::fromDocument(m_table.rows[cells.front()->row()][cells.front()->column()]).slice(0, 1);
            const ZuvDocValue* value = start.isEmpty() ? nullptr : start.ops().front().attributes.find(toggle);
            attributes.set(toggle, value && value->isTrue() ? ZuvDocValue() : ZuvDocValue(true));
        }
        for (const QTableWidgetItem* cell : cells)
            formatCell(cell->row(), cell->column(), nullptr, attributes, paragraph, {});
        return true;
    }

    bool openCell(int row, int column, qsizetype from, qsizetype to) override
    {
        if (row < 0 || row >= rowCount() || column < 0 || column >= columnCount())
            return false;
        setFocus();
        setCurrentCell(row, column);
        edit(currentIndex());
        auto* cell = dynamic_cast<ZuvHelpCellEdit*>(QApplication::focusWidget());
        if (!cell)
            return false;
        const int end = cell->document()->characterCount() - 1;
        QTextCursor selection = cell->textCursor();
        selection.setPosition(int(std::clamp<qsizetype>(from, 0, end)));
        selection.setPosition(int(std::clamp<qsizetype>(to, 0, end)), QTextCursor::KeepAnchor);
        cell->setTextCursor(selection);
        return true;
    }

    // The table as the host document holds it now, after a change made outside the grid (a
    // replace); false when no table stands at its place any more.
    bool reload() override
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
        if (currentIndex().isValid())
            refreshEditor(currentRow(), currentColumn());
        return true;
    }

    void structure(const std::function<bool(ZuvHelpTable&)>& change) override { restructure(change, false); }

    void menuAt(const QPoint& global) override
    {
        const QModelIndex under = indexAt(viewport()->mapFromGlobal(global));
        if (under.isValid())
            setCurrentIndex(under);
        menu(global);
    }

    void place() override
    {
        QTextEdit* body = m_editor->body();
        QTextDocument* document = body->document();
        const std::optional<EmbedBox> embed = embedBox(body, m_offset);
        if (!embed) {
            if (m_offset >= document->characterCount() || !document->findBlock(int(m_offset)).layout())
                hide();
            return;
        }
        const QPointF origin = embed->origin;
        const QTextCharFormat format = embed->format;
        // The grid covers the table itself, moved by its offsets within its box.
        const QPointF offset = ZuvEmbedObject::tableOffset(document, format);
        // The rows as tall as the document draws them.
        const std::vector<double> heights = ZuvEmbedObject::tableRowHeights(document, format);
        double rows = 0;
        for (int r = 0; r < rowCount(); ++r) {
            setRowHeight(r, r < int(heights.size()) ? int(std::lround(heights[r])) : 1);
            rows += rowHeight(r);
        }
        const QPointF table = origin + offset;
        setGeometry(onScreen(QRectF(table, QSizeF(ZuvEmbedObject::tableWidth(document, m_table), std::max(1.0, rows)))));
        showWidths();
        // The move handle at the table's top, near its right edge (never closer than 8 to its left).
        if (m_handle)
            m_handle->move(std::max(8, width() - 28), 0);
        placeAround(ZuvEmbedObject::tableSides(document, format), origin, table);
        // A table at the text's left edge leaves its row arrows room in its first column.
        const int inset = !m_editor->m_settings.readOnly && currentLayout().resolvedX() == 0 ? kArrowWidth : 0;
        if (inset != m_firstInset) {
            m_firstInset = inset;
            viewport()->update();
            updateEditorGeometries();
        }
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

    // The texts beside the table in their places, and an arrow left of every row.
    void placeAround(const ZuvEmbedObject::TableSides& sides, const QPointF& origin, const QPointF& table)
    {
        const bool editable = !m_editor->m_settings.readOnly;
        const std::array<QRectF, 2> boxes{sides.left, sides.right};
        const std::array<QString, 2> texts{sides.leftText, sides.rightText};
        for (int side = 0; side < 2; ++side) {
            QPointer<QPlainTextEdit>& field = m_sides[size_t(side)];
            if (boxes[size_t(side)].isNull() || !editable) {
                dropSide(field);
                continue;
            }
            if (!field)
                field = sideField(side == 0);
            if (!field->hasFocus() && field->toPlainText() != texts[size_t(side)]) {
                const QSignalBlocker quiet(field);
                field->setPlainText(texts[size_t(side)]);
            }
            field->setGeometry(boxes[size_t(side)].translated(origin).toRect());
            field->setVisible(isVisible());
        }
        for (int r = 0; r < std::max<int>(rowCount(), int(m_arrows.size())); ++r) {
            if (r >= rowCount() || !editable) {
                if (size_t(r) < m_arrows.size())
                    delete m_arrows[size_t(r)].data();
                continue;
            }
            if (size_t(r) >= m_arrows.size())
                m_arrows.resize(size_t(r) + 1);
            QPointer<QToolButton>& arrow = m_arrows[size_t(r)];
            if (!arrow) {
                arrow = new QToolButton(parentWidget());
                arrow->setObjectName(QStringLiteral("help-row-select:%1").arg(r));
                zuvSetIconOnly(arrow, ZuvIcon::ArrowRight, QStringLiteral("Izaberi red"));
                arrow->setIconSize(QSize(18, 18));
                arrow->setAutoRaise(true);
                arrow->setFocusPolicy(Qt::NoFocus);
                arrow->setCursor(Qt::PointingHandCursor);
                connect(arrow, &QToolButton::clicked, this, [this, r] { selectWholeRow(r); });
            }
            arrow->setGeometry(QRect(int(std::max(0.0, table.x() - kArrowWidth)), int(table.y()) + rowViewportPosition(r), kArrowWidth, rowHeight(r)));
            arrow->setVisible(isVisible());
            arrow->raise();
        }
        m_arrows.resize(editable ? size_t(rowCount()) : 0);
    }

    // The row's first cell current and the whole row selected as a block.
    void selectWholeRow(int row)
    {
        if (row < 0 || row >= rowCount())
            return;
        if (ZuvHelpCellEdit* field = openEditor())
            leaveCell(field, 0, 0, false);
        setFocus();
        setCurrentCell(row, 0);
        clearSelection();
        setRangeSelected(QTableWidgetSelectionRange(row, 0, row, columnCount() - 1), true);
    }

    // The table's layout as the document holds it.
    ZuvHelpImageLayout currentLayout() const
    {
        const ZuvDocMap attributes = m_editor->controller()->attributesAt(m_offset + 1);
        const ZuvDocValue* style = attributes.find(QStringLiteral("style"));
        return zuvTableLayout(m_table, style ? *style : ZuvDocValue());
    }

    // The layout into the embed's style; the keystrokes of one visit to a side text join one step.
    void writeLayout(const ZuvHelpImageLayout& layout, bool join)
    {
        ZuvDocMap style;
        style.set(QStringLiteral("style"), layout.style());
        m_editor->controller()->apply(ZuvDelta().retain(m_offset).retain(1, style), false, join);
        m_editor->markDirty();
        place();
    }

    // "Tekst levo od tabele", "Tekst desno od tabele", "Tekst sa obe strane", "Bez teksta uz
    // tabelu": the texts kept in the layout come back when their side does.
    void textMode(const QString& mode)
    {
        if (ZuvHelpCellEdit* field = openEditor())
            storeCell(field);
        ZuvHelpImageLayout::Changes changes;
        changes.text = mode;
        changes.resetX = true;
        writeLayout(currentLayout().copyWith(changes), false);
        setFocus();
    }

    // A side text goes: forgotten and unwatched first, so that the events of its own destruction
    // (the focus leaving it, its hiding) never reach this table as if from a live field.
    void dropSide(QPointer<QPlainTextEdit>& field)
    {
        QPlainTextEdit* going = field.data();
        field.clear();
        if (!going)
            return;
        going->removeEventFilter(this);
        going->disconnect(this);
        delete going;
    }

    QPlainTextEdit* sideField(bool left)
    {
        auto* field = new QPlainTextEdit(parentWidget());
        field->setObjectName(QStringLiteral("help-table-text:%1:%2").arg(left ? u"left" : u"right").arg(m_offset));
        field->setPlaceholderText(left ? QStringLiteral("Tekst levo od tabele") : QStringLiteral("Tekst desno od tabele"));
        field->setToolTip(field->placeholderText());
        field->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        field->setLineWrapMode(QPlainTextEdit::WidgetWidth);
        field->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(field, &QWidget::customContextMenuRequested, this,
                [this, field](const QPoint& at) { m_editor->showFieldSymbolMenu(field, field->mapToGlobal(at)); });
        field->installEventFilter(this);
        connect(field, &QPlainTextEdit::textChanged, this, [this, left] { sideEdited(left); });
        return field;
    }

    void sideEdited(bool left)
    {
        QPlainTextEdit* field = m_sides[left ? 0 : 1];
        if (!field)
            return;
        QString text = field->toPlainText();
        if (text.size() > kSideTextLimit) {
            text.truncate(kSideTextLimit);
            const QSignalBlocker quiet(field);
            field->setPlainText(text);
            field->moveCursor(QTextCursor::End);
        }
        ZuvHelpImageLayout layout = currentLayout();
        if ((left ? layout.left : layout.right) == text)
            return;
        (left ? layout.left : layout.right) = text;
        writeLayout(layout, m_sideJoin);
        m_sideJoin = true;
    }

    void showEvent(QShowEvent* event) override
    {
        ZuvInlineHelpTable::showEvent(event);
        place();
    }

    void hideEvent(QHideEvent* event) override
    {
        for (QPointer<QPlainTextEdit>& field : m_sides)
            if (field)
                field->hide();
        for (QPointer<QToolButton>& arrow : m_arrows)
            if (arrow)
                arrow->hide();
        ZuvInlineHelpTable::hideEvent(event);
    }

protected:
    void paintEvent(QPaintEvent* event) override
    {
        ZuvInlineHelpTable::paintEvent(event);
        // The grid draws each cell's right and bottom line; the table's top and left edge close
        // its outer frame in the same grey, as the table shows outside editing.
        if (rowCount() == 0 || columnCount() == 0)
            return;
        QStyleOptionViewItem option;
        initViewItemOption(&option);
        const QColor line = QColor::fromRgba(QRgb(style()->styleHint(QStyle::SH_Table_GridLineColor, &option, this)));
        const int right = columnViewportPosition(columnCount() - 1) + columnWidth(columnCount() - 1) - 1;
        const int bottom = rowViewportPosition(rowCount() - 1) + rowHeight(rowCount() - 1) - 1;
        QPainter painter(viewport());
        painter.setPen(line);
        painter.drawLine(0, 0, right, 0);
        painter.drawLine(0, 0, 0, bottom);
    }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == m_sides[0] || watched == m_sides[1]) {
            if (event->type() == QEvent::FocusIn)
                m_sideJoin = false;
            // Esc leaves a side text for the grid.
            if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
                setFocus();
                return true;
            }
            return false;
        }
        if (watched != m_handle)
            return ZuvInlineHelpTable::eventFilter(watched, event);
        auto* mouse = dynamic_cast<QMouseEvent*>(event);
        if (event->type() == QEvent::MouseButtonPress && mouse->button() == Qt::LeftButton) {
            m_moveFrom = mouse->globalPosition().toPoint();
            return true;
        }
        if (event->type() == QEvent::MouseMove && m_moveFrom) {
            showDragMark(mouse->globalPosition().toPoint());
            return true;
        }
        if (event->type() == QEvent::MouseButtonRelease && mouse->button() == Qt::LeftButton && m_moveFrom) {
            const QPoint from = *m_moveFrom;
            m_moveFrom.reset();
            delete m_dragMark.data();
            if (ZuvHelpCellEdit* field = openEditor())
                storeCell(field);
            // The editor ends this grid on the move.
            m_editor->moveTable(m_offset, from, mouse->globalPosition().toPoint());
            return true;
        }
        return ZuvInlineHelpTable::eventFilter(watched, event);
    }

    // While the table is dragged a move mark hangs from the pointer.
    void showDragMark(const QPoint& global)
    {
        QWidget* host = window();
        if (!m_dragMark) {
            m_dragMark = new QLabel(host);
            m_dragMark->setObjectName(QStringLiteral("help-table-drag"));
            m_dragMark->setPixmap(zuvIcon(ZuvIcon::OpenWith, QColor(0x15, 0x65, 0xC0)).pixmap(20, 20));
            m_dragMark->setFixedSize(20, 20);
            m_dragMark->setAttribute(Qt::WA_TransparentForMouseEvents);
        }
        m_dragMark->move(host->mapFromGlobal(global));
        m_dragMark->show();
        m_dragMark->raise();
    }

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
        // Tab and Shift+Tab in a cell go on to the next or the previous cell in reading order, the
        // caret at its start; they neither wrap nor leave the table: at its last (first) cell the
        // same cell starts again.
        if ((event->key() == Qt::Key_Tab || event->key() == Qt::Key_Backtab) && state() == EditingState) {
            tabToCell(event->key() == Qt::Key_Backtab || (event->modifiers() & Qt::ShiftModifier));
            event->accept();
            return;
        }
        // Enter on the grid resumes the current cell.
        if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && state() != EditingState && currentIndex().isValid()) {
            edit(currentIndex());
            resumeSelection();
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
        m_resume = {};
        if (auto* text = qobject_cast<QTextEdit*>(editor); text && !dr && !dc)
            m_resume = {currentRow(), currentColumn(), text->textCursor().anchor(), text->textCursor().position()};
        commitData(editor);
        closeEditor(editor, QAbstractItemDelegate::NoHint);
        setFocus();
        if (!dr && !dc)
            return;
        startCell(row, column, atEnd);
    }

    // The cell just reopened by Enter is the one Esc left: its caret and selection come back.
    void resumeSelection()
    {
        const Resume resume = std::exchange(m_resume, Resume{});
        if (resume.row != currentRow() || resume.column != currentColumn())
            return;
        auto* open = qobject_cast<QTextEdit*>(indexWidget(currentIndex()));
        if (!open)
            open = qobject_cast<QTextEdit*>(QApplication::focusWidget());
        if (!open)
            return;
        const int end = int(open->document()->characterCount()) - 1;
        QTextCursor selection = open->textCursor();
        selection.setPosition(std::clamp(resume.anchor, 0, end));
        selection.setPosition(std::clamp(resume.position, 0, end), QTextCursor::KeepAnchor);
        open->setTextCursor(selection);
    }

    void tabToCell(bool back)
    {
        const int columns = std::max(1, columnCount());
        const int at = std::clamp(currentRow() * columns + currentColumn() + (back ? -1 : 1), 0, std::max(0, rowCount() * columns - 1));
        if (QWidget* open = indexWidget(currentIndex())) {
            commitData(open);
            closeEditor(open, QAbstractItemDelegate::NoHint);
        }
        setFocus();
        startCell(at / columns, at % columns, false);
    }

    // Opens the cell's editor with the caret at its end or its start.
    void startCell(int row, int column, bool atEnd)
    {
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
        place();
    }

    // A cell formatted whole in the table: character attributes over its text, paragraph ones on
    // each of its lines.
    void formatStored(int row, int column, ZuvDocMap attributes, bool paragraph, const QString& toggle)
    {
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
            const qsizetype to = std::max<qsizetype>(0, text.size() - 1); // the cell's last line feed stays
            if (to <= 0)
                return;
            if (!toggle.isEmpty()) {
                const ZuvDelta start = old.slice(0, 1);
                const ZuvDocValue* value = start.isEmpty() ? nullptr : start.ops().front().attributes.find(toggle);
                attributes.set(toggle, value && value->isTrue() ? ZuvDocValue() : ZuvDocValue(true));
            }
            change.retain(to, attributes);
        }
        cell = old.compose(change).toDocument();
        write();
        showCell(row, column);
        refreshEditor(row, column);
    }

    // A cell being typed in shows what the table holds now, its selection kept.
    void refreshEditor(int row, int column)
    {
        auto* open = dynamic_cast<ZuvHelpCellEdit*>(indexWidget(model()->index(row, column)));
        if (!open)
            return;
        const int anchor = open->textCursor().anchor();
        const int position = open->textCursor().position();
        open->setCell(row, column, m_table.rows[size_t(row)][size_t(column)]);
        const int end = open->document()->characterCount() - 1;
        QTextCursor selection = open->textCursor();
        selection.setPosition(std::clamp(anchor, 0, end));
        selection.setPosition(std::clamp(position, 0, end), QTextCursor::KeepAnchor);
        open->setTextCursor(selection);
    }

    // What the cell's editor holds now, into the table and the host document.
    void storeCell(ZuvHelpCellEdit* field)
    {
        const int row = field->row();
        const int column = field->column();
        if (row < 0 || size_t(row) >= m_table.rows.size() || column < 0 || size_t(column) >= m_table.rows[size_t(row)].size())
            return;
        std::optional<ZuvHelpTable::Cell> changed = field->takeChange(m_table.cellBackground(row, column));
        if (!changed)
            return;
        m_table.rows[size_t(row)][size_t(column)] = std::move(*changed);
        write();
        showCell(row, column);
    }

    // The grid's own view of a cell after its runs changed.
    void showCell(int row, int column)
    {
        QTableWidgetItem* shown = item(row, column);
        if (!shown)
            return;
        const ZuvHelpTable::Cell& cell = m_table.rows[size_t(row)][size_t(column)];
        shown->setText(cellPlain(cell));
        showCellFormat(shown, cell);
    }

    void focusMoved(QWidget* now)
    {
        QWidget* anchor = m_editor->body();
        // A side text belongs to the table, but the toolbar formats no cell while it is typed in.
        if (now && (now == m_sides[0] || now == m_sides[1])) {
            ZuvHelpTableEditing::unbind(this);
            ZuvHelpTableEditing::update(this, true, anchor);
            return;
        }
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

    // The cell editor open on the current cell, or none.
    ZuvHelpCellEdit* openEditor() const
    {
        auto* field = dynamic_cast<ZuvHelpCellEdit*>(indexWidget(currentIndex()));
        return field && field->isVisible() ? field : nullptr;
    }

    // The selected block's text: a line per row, its cells joined by tabs, each cell's lines kept.
    QString blockText() const
    {
        QList<QTableWidgetItem*> cells = selectedItems();
        std::sort(cells.begin(), cells.end(), [](const QTableWidgetItem* a, const QTableWidgetItem* b) {
            return std::pair(a->row(), a->column()) < std::pair(b->row(), b->column());
        });
        QStringList lines;
        int row = -1;
        for (const QTableWidgetItem* cell : cells) {
            const QString text = cellPlain(m_table.rows[size_t(cell->row())][size_t(cell->column())]);
            if (cell->row() != row)
                lines << text;
            else
                lines.back() += u'\t' + text;
            row = cell->row();
        }
        return lines.join(kLineFeed);
    }

    // "Iseci", "Kopiraj", "Nalepi" and "Izaberi sve": over a selected block the cells' texts (a
    // paste goes into the current cell alone), otherwise the cell editor's own.
    void clipboard(const QString& operation)
    {
        ZuvHelpCellEdit* field = openEditor();
        if (selectedItems().size() > 1) {
            if (operation == u"all") {
                selectAll();
                return;
            }
            if (operation == u"copy" || operation == u"cut") {
                if (field)
                    storeCell(field);
                QApplication::clipboard()->setText(blockText());
                if (operation == u"copy")
                    return;
                for (const QTableWidgetItem* cell : selectedItems()) {
                    ZuvHelpTable::Cell& stored = m_table.rows[size_t(cell->row())][size_t(cell->column())];
                    const ZuvDelta old = ZuvDelta::fromDocument(stored);
                    stored = old.slice(old.length() - 1, old.length()).toDocument();
                }
                write();
                fill();
                if (field)
                    refreshEditor(field->row(), field->column());
                return;
            }
            clearSelection();
        }
        if (!field)
            return;
        if (operation == u"copy")
            field->copy();
        else if (operation == u"cut")
            field->cut();
        else if (operation == u"paste")
            field->paste();
        else
            field->selectAll();
        field->setFocus();
    }

    // A row, column or header change as one undo step of its own: the header stays on the first
    // row and the table keeps its overall width.
    void restructure(const std::function<bool(ZuvHelpTable&)>& change, bool switchHeader)
    {
        if (ZuvHelpCellEdit* field = openEditor())
            storeCell(field);
        const bool header = m_table.hasHeader();
        const double fraction = m_table.widthFraction();
        ZuvHelpTable changed = m_table;
        if (header)
            changed.setHeader(false);
        if (!change(changed))
            return;
        changed.resize(fraction);
        changed.setHeader(header != switchHeader);
        m_table = std::move(changed);
        m_written = false;
        write();
        m_written = false;
        fill();
        setFocus();
    }

    // A new column at `at` as wide as the current one was.
    void addColumn(int at, int current)
    {
        restructure(
            [at, current](ZuvHelpTable& t) {
                const double width = t.widths.value(current, 1.0);
                if (!t.insertColumn(at))
                    return false;
                t.widths[at] = width;
                return true;
            },
            false);
    }

    // "Pasus pre tabele" and "Pasus posle tabele": an empty line there, the caret on it.
    void paragraph(bool before)
    {
        if (ZuvHelpCellEdit* field = openEditor())
            storeCell(field);
        ZuvHelpEditor* editor = m_editor;
        const qsizetype at = std::clamp<qsizetype>(before ? m_offset : m_offset + 2, 0, editor->controller()->length() - 1);
        editor->endTable();
        editor->controller()->replace(at, at, ZuvDelta().insert(QString(kLineFeed)));
        QTextCursor caret = editor->body()->textCursor();
        caret.setPosition(int(at));
        editor->body()->setTextCursor(caret);
        editor->body()->setFocus();
    }

    // The selected cells' background, or the current cell's.
    void background(const std::optional<QString>& colour)
    {
        ZuvHelpCellEdit* field = openEditor();
        if (field)
            storeCell(field);
        QList<QTableWidgetItem*> cells = selectedItems();
        if (cells.isEmpty() && currentItem())
            cells.append(currentItem());
        for (const QTableWidgetItem* cell : cells)
            m_table.setCellBackground(cell->row(), cell->column(), colour);
        write();
        const QList<QTableWidgetSelectionRange> block = selectedRanges();
        fill();
        for (const QTableWidgetSelectionRange& range : block)
            setRangeSelected(range, true);
        if (field)
            refreshEditor(field->row(), field->column());
    }

    void menu(const QPoint& global)
    {
        if (m_editor->m_settings.readOnly)
            return;
        const int row = std::max(0, currentRow());
        const int column = std::max(0, currentColumn());
        ZuvHelpCellEdit* field = openEditor();
        const bool block = selectedItems().size() > 1;
        QMenu menu(this);
        menu.setObjectName(QStringLiteral("zuvHelpTableMenu"));
        zuvStyleHelpPopup(&menu);
        const bool cuts = block || (field && field->textCursor().hasSelection());
        menu.addAction(QStringLiteral("Iseci"), this, [this] { clipboard(QStringLiteral("cut")); })->setEnabled(cuts);
        menu.addAction(QStringLiteral("Kopiraj"), this, [this] { clipboard(QStringLiteral("copy")); })->setEnabled(cuts);
        menu.addAction(QStringLiteral("Nalepi"), this, [this] { clipboard(QStringLiteral("paste")); })->setEnabled(field != nullptr);
        menu.addAction(QStringLiteral("Izaberi sve"), this, [this] { clipboard(QStringLiteral("all")); });
        menu.addSeparator();
        const bool moreRows = m_table.rows.size() < size_t(ZuvHelpTable::kMaxRows);
        const bool moreColumns = m_table.widths.size() < ZuvHelpTable::kMaxColumns;
        // Each table command carries its name, as the colour entries carry theirs.
        const auto tagged = [](QAction* action, const QString& id) {
            action->setObjectName(QStringLiteral("help-table-menu:") + id);
            return action;
        };
        QMenu* rows = menu.addMenu(QStringLiteral("Redovi"));
        tagged(rows->addAction(QStringLiteral("Dodaj red na dno"), this, [this] {
                restructure([](ZuvHelpTable& t) { return t.insertRow(int(t.rows.size())); }, false);
            }), "row-end")->setEnabled(moreRows);
        tagged(rows->addAction(QStringLiteral("Umetni red ovde"), this, [this, row] { restructure([row](ZuvHelpTable& t) { return t.insertRow(row); }, false); }), "row-insert")
            ->setEnabled(moreRows);
        tagged(rows->addAction(QStringLiteral("Obriši ovaj red"), this, [this, row] { restructure([row](ZuvHelpTable& t) { return t.removeRow(row); }, false); }), "row-delete")
            ->setEnabled(m_table.rows.size() > 1);
        QMenu* columns = menu.addMenu(QStringLiteral("Kolone"));
        tagged(columns->addAction(QStringLiteral("Dodaj kolonu na kraj"), this, [this, column] { addColumn(int(m_table.widths.size()), column); }), "col-end")
            ->setEnabled(moreColumns);
        tagged(columns->addAction(QStringLiteral("Umetni kolonu ovde"), this, [this, column] { addColumn(column, column); }), "col-insert")->setEnabled(moreColumns);
        tagged(columns->addAction(QStringLiteral("Obriši ovu kolonu"), this, [this, column] {
                restructure([column](ZuvHelpTable& t) { return t.removeColumn(column); }, false);
            }), "col-delete")->setEnabled(m_table.widths.size() > 1);
        QMenu* table = menu.addMenu(QStringLiteral("Tabela"));
        tagged(table->addAction(m_table.hasHeader() ? QStringLiteral("Ukloni zaglavlje") : QStringLiteral("Prvi red je zaglavlje"), this,
                         [this] { restructure([](ZuvHelpTable&) { return true; }, true); }), "header");
        QMenu* layout = menu.addMenu(QStringLiteral("Raspored"));
        tagged(layout->addAction(QStringLiteral("Pasus pre tabele"), this, [this] { paragraph(true); }), "before");
        tagged(layout->addAction(QStringLiteral("Pasus posle tabele"), this, [this] { paragraph(false); }), "after");
        // Text beside the table only while the table leaves room for it.
        const bool room = m_table.widthFraction() < 0.81;
        for (const auto& [label, mode] : kTextModes)
            tagged(layout->addAction(label, this, [this, mode] { textMode(mode); }), QStringLiteral("text-") + mode)
                ->setEnabled(room || mode == u"none");
        QMenu* colours = menu.addMenu(QStringLiteral("Boja pozadine"));
        for (const auto& [name, value] : kBackgrounds) {
            QPixmap swatch(14, 14);
            swatch.fill(value.isEmpty() ? QColor(Qt::transparent) : QColor(value));
            QPainter frame(&swatch);
            frame.setPen(QColor(0x9e, 0x9e, 0x9e));
            frame.drawRect(0, 0, 13, 13);
            frame.end();
            QAction* action = colours->addAction(QIcon(swatch), name, this, [this, value] {
                background(value.isEmpty() ? std::nullopt : std::optional<QString>(value));
            });
            action->setObjectName(QStringLiteral("help-cell-background:") + (value.isEmpty() ? QStringLiteral("none") : value));
        }
        menu.exec(zuvHelpPopupAt(this, global));
        // Back where the work was.
        if (ZuvHelpCellEdit* still = openEditor())
            still->setFocus();
    }

    inline static const std::vector<std::pair<QString, QString>> kTextModes{
        {QStringLiteral("Tekst levo od tabele"), QStringLiteral("left")},
        {QStringLiteral("Tekst desno od tabele"), QStringLiteral("right")},
        {QStringLiteral("Tekst sa obe strane"), QStringLiteral("both")},
        {QStringLiteral("Bez teksta uz tabelu"), QStringLiteral("none")}};
    static constexpr qsizetype kSideTextLimit = 10000;

    // The cell backgrounds offered, "Bez boje" removing one.
    inline static const std::vector<std::pair<QString, QString>> kBackgrounds{
        {QStringLiteral("Bez boje"), QString()},
        {QStringLiteral("Bela"), QStringLiteral("#FFFFFF")},
        {QStringLiteral("Svetlosiva"), QStringLiteral("#E0E0E0")},
        {QStringLiteral("Žuta"), QStringLiteral("#FFF59D")},
        {QStringLiteral("Svetlozelena"), QStringLiteral("#C8E6C9")},
        {QStringLiteral("Svetloplava"), QStringLiteral("#BBDEFB")},
        {QStringLiteral("Roze"), QStringLiteral("#F8BBD0")},
        {QStringLiteral("Narandžasta"), QStringLiteral("#FFE0B2")}};

    ZuvHelpEditor* m_editor;
    qsizetype m_offset;
    ZuvHelpTable m_table;
    bool m_written = false;
    int m_resizing = -1; // the boundary being dragged
    double m_dragX = 0;
    QList<double> m_dragWidths;
    QLabel* m_handle = nullptr;
    std::optional<QPoint> m_moveFrom; // where the move handle was pressed
    QPointer<QLabel> m_dragMark; // follows the pointer while the table is dragged
    std::array<QPointer<QPlainTextEdit>, 2> m_sides; // the texts left and right of the table
    static constexpr int kArrowWidth = 20;
    int m_firstInset = 0; // the first column's room for the row arrows
    bool m_sideJoin = false;
    std::vector<QPointer<QToolButton>> m_arrows; // one per row, left of it
    // The selection a cell had when Esc left it; Enter on the grid takes it up again.
    struct Resume
    {
        int row = -1;
        int column = -1;
        int anchor = 0;
        int position = 0;
    };
    Resume m_resume;
};

ZuvInlineHelpTable* ZuvInlineHelpTable::create(ZuvHelpEditor* editor, qsizetype offset, ZuvHelpTable table, QWidget* parent)
{
    return new ZuvInlineTable(editor, offset, std::move(table), parent);
}

} // namespace zuv
