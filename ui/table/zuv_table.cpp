/*
 * Runs an editable grid whose painter, footer, editors, lookups, menus, keys and pointer handling
 * work on one shared state, m_s. The owner hands rows, config and callbacks to build(), which
 * replaces that state, binds the owner's controller and lays out. relayout() derives heights,
 * column widths and scroll ranges, and cellRect(), rowAt() and columnAt() answer from them, so a
 * change of columns or look has to pass through it first. Owner callbacks can rebuild the grid or
 * let it go, so the selection code holds a guarded pointer across them.
 */
#include "ui/table/zuv_table.h"

#include "platform/app_error.h"
#include "ui/desktop/zuv_parent_dialog.h"
#include "ui/table/zuv_edit_input.h"
#include "ui/table/zuv_eased_scroll.h"
#include "ui/table/zuv_parameter_scroll_pane.h"
#include "ui/table/zuv_row_copy_memory.h"
#include "ui/table/zuv_table_appearance.h"
#include "ui/table/zuv_table_cell_edit.h"
#include "ui/table/zuv_table_footer.h"
#include "ui/table/zuv_table_form.h"
#include "ui/table/zuv_table_keys.h"
#include "ui/table/zuv_table_lookups.h"
#include "ui/table/zuv_table_menus.h"
#include "ui/table/zuv_table_painter.h"
#include "ui/table/zuv_table_pointer.h"
#include "ui/table/zuv_table_row_edit.h"
#include "ui/table/zuv_thin_scroll_bar.h"
#include "ui/widgets/zuv_busy_indicator.h"
#include "ui/widgets/zuv_icon.h"

#include <QAbstractButton>
#include <QAbstractSlider>
#include <QApplication>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace zuv {

namespace {

// The grids now alive, listed so that anyEditing() can ask them without a window to search. The
// pointers are guarded because the list owns none of them.
QList<QPointer<ZuvTable>>& liveTables()
{
    static QList<QPointer<ZuvTable>> tables;
    return tables;
}

// An already finished task for hooks whose grid is gone, so their caller can await the result
// either way.
QCoro::Task<void> done()
{
    co_return;
}

QCoro::Task<bool> doneTrue()
{
    co_return true;
}

// The header's colour over the top of the gutter, closed below by the header's own line.
class GutterCorner : public QWidget
{
public:
    using QWidget::QWidget;
    void setColours(const QColor& fill, const QColor& line)
    {
        m_fill = fill;
        m_line = line;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.fillRect(rect(), m_fill);
        p.fillRect(QRect(0, height() - 1, width(), 1), m_line);
    }

private:
    QColor m_fill;
    QColor m_line;
};

} // namespace

QString zuvRowActionText(ZuvTableRowAction action)
{
    switch (action) {
    case ZuvTableRowAction::Add:
        return QStringLiteral("ZuvTableRowAction.add");
    case ZuvTableRowAction::Edit:
        return QStringLiteral("ZuvTableRowAction.edit");
    case ZuvTableRowAction::Insert:
        return QStringLiteral("ZuvTableRowAction.insert");
    case ZuvTableRowAction::Delete:
        return QStringLiteral("ZuvTableRowAction.delete");
    }
    return QString();
}

// Changes only what the style sets and leaves the rest of the font alone. A weight is held to 100
// to 900, so 950 becomes 900, and a point size of zero or less is ignored.
void zuvApplyTextStyle(QFont& font, const ZuvTableTextStyle& style)
{
    if (style.weight)
        font.setWeight(QFont::Weight(qBound(100, *style.weight, 900)));
    if (style.italic)
        font.setItalic(*style.italic);
    if (style.underline)
        font.setUnderline(*style.underline);
    if (style.strikeOut)
        font.setStrikeOut(*style.strikeOut);
    if (style.pointSize && *style.pointSize > 0)
        font.setPointSizeF(*style.pointSize);
    if (style.family)
        font.setFamilies({*style.family});
}

// ---- life ----

ZuvTable::ZuvTable(QWidget* parent)
    : QAbstractScrollArea(parent)
    , m_footer(std::make_unique<ZuvTableFooter>(m_s))
    , m_painter(std::make_unique<ZuvTablePainter>(m_s, static_cast<ZuvTableHost&>(*this), *m_footer))
    , m_cells(std::make_unique<ZuvTableCellEdit>(m_s, static_cast<ZuvTableHost&>(*this)))
    , m_rowEditing(std::make_unique<ZuvTableRowEdit>(m_s, static_cast<ZuvTableHost&>(*this)))
    , m_lookups(std::make_unique<ZuvTableLookups>(m_s, static_cast<ZuvTableHost&>(*this)))
    , m_menus(std::make_unique<ZuvTableMenus>(m_s, static_cast<ZuvTableHost&>(*this)))
    , m_keys(std::make_unique<ZuvTableKeys>(m_s, static_cast<ZuvTableHost&>(*this)))
    , m_pointer(std::make_unique<ZuvTablePointer>(m_s, static_cast<ZuvTableHost&>(*this)))
    , m_ownMemory(std::make_shared<ZuvRowCopyMemory>())
    , m_ownController(std::make_unique<ZuvTableController>())
{
    // Members are built in the order they are declared, not in the order of the list above, so the
    // footer must stay declared ahead of the painter, which is handed *m_footer.
    setObjectName(QStringLiteral("zuv-table"));
    setFocusPolicy(Qt::StrongFocus);
    setFrameShape(QFrame::NoFrame);
    // The grid's own thin bars; the gutter follows the vertical one, so it comes first.
    setHorizontalScrollBar(new ZuvThinScrollBar(Qt::Horizontal));
    setVerticalScrollBar(new ZuvThinScrollBar(Qt::Vertical));
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The toolkit lays the sideways strip under the gutter too; it is kept to the rows' width.
    horizontalScrollBar()->parentWidget()->installEventFilter(this);
    viewport()->setMouseTracking(true);
    // Qt no longer clears the viewport before a paint, so the painter has to cover the whole
    // exposed area itself.
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);

    // A child of the grid and not of the viewport: it lies in the top margin that relayout() keeps
    // free for it.
    m_topBar = new QWidget(this);
    auto* top = new QVBoxLayout(m_topBar);
    top->setContentsMargins(0, 0, 0, 0);
    top->setSpacing(2);
    auto* actions = new QWidget(m_topBar);
    actions->setObjectName(QStringLiteral("zuv-table-actions"));
    auto* actionRow = new QHBoxLayout(actions);
    actionRow->setContentsMargins(0, 0, 0, 0);
    m_addButton = new QToolButton(actions);
    m_addButton->setObjectName(QStringLiteral("zuv-table-add"));
    zuvSetIconOnly(m_addButton, ZuvIcon::Add, QStringLiteral("Dodaj red"));
    m_deleteButton = new QToolButton(actions);
    m_deleteButton->setObjectName(QStringLiteral("zuv-table-delete"));
    zuvSetIconOnly(m_deleteButton, ZuvIcon::Delete, QStringLiteral("Obriši red"));
    actionRow->addWidget(m_addButton);
    actionRow->addWidget(m_deleteButton);
    actionRow->addStretch();
    top->addWidget(actions);
    // The owner's standard new row can take a moment (a code list asks the server for its next code).
    m_progress = new ZuvBusyIndicator(ZuvBusyIndicator::Shape::Bar, m_topBar);
    m_progress->setObjectName(QStringLiteral("zuv-table-progress"));
    top->addWidget(m_progress);
    m_errorLabel = new QLabel(m_topBar);
    m_errorLabel->setObjectName(QStringLiteral("zuv-table-error"));
    m_errorLabel->setStyleSheet(QStringLiteral("color: #B3261E;"));
    m_errorLabel->setWordWrap(true);
    top->addWidget(m_errorLabel);
    // An owner's own add operation replaces the inline new row. Otherwise the row is begun at the
    // index one past the last displayed row.
    connect(m_addButton, &QToolButton::clicked, this, [this] {
        if (m_s.params.onAddButton) {
            m_rowEditing->externalOperation(m_s.params.onAddButton);
            return;
        }
        m_rowEditing->beginInlineNew(m_s.displayedCount(), true);
    });
    connect(m_deleteButton, &QToolButton::clicked, this, [this] { m_rowEditing->deleteSelected(); });

    // One editor serves all cells; placeEditor() moves it about. As a child of the viewport it can
    // take the coordinates of cellRect() unchanged.
    m_s.editor = new ZuvEditInput(viewport());
    m_s.editor->setObjectName(QStringLiteral("zuv-cell-editor"));
    m_s.editor->setAccessibleName(QStringLiteral("ZuvTable edit cell"));
    m_s.editor->setFrame(false);
    m_s.editor->hide();
    m_s.editor->installEventFilter(this);
    connect(m_s.editor, &QLineEdit::textChanged, this, [this](const QString& text) {
        // The signal also comes when code sets the text, so changes made while no cell is open are
        // not passed on.
        if (m_s.editCol < 0)
            return;
        // In a column with choices the text shown is not the value, so the owner gets the code of
        // the choice.
        const QString editorValue = m_s.column(m_s.editCol).hasChoices() ? m_cells->choiceCode() : text;
        if (m_s.config.onCellTextChanged)
            zuvCallOwner(m_s.config.onCellTextChanged, editorValue);
        if (m_s.config.liveWorkingRow && m_s.params.onWorkingRowChanged && m_s.working) {
            // The typed value goes into a copy for the owner; m_s.working itself is not changed
            // here.
            ZuvTableRow live = *m_s.working;
            live[m_s.column(m_s.editCol).key] = editorValue;
            zuvCallOwner(m_s.params.onWorkingRowChanged, live);
        }
    });

    m_gutter = new ZuvScrollGutter(verticalScrollBar(), this);
    m_gutter->hide();
    m_gutterHeader = new GutterCorner(this);
    m_gutterHeader->setObjectName(QStringLiteral("table-scroll-header"));
    m_gutterHeader->hide();
    connect(verticalScrollBar(), &QScrollBar::valueChanged, m_gutter, qOverload<>(&QWidget::update));

    // New colours or a new row height: a shown grid lays out again and keeps its row in view.
    connect(ZuvTableAppearance::changes(), &ZuvTableAppearanceChanges::changed, this, [this] {
        // A hidden grid can wait, because showEvent() lays it out again.
        if (!isVisible())
            return;
        relayout();
        QPointer<ZuvTable> self(this);
        QTimer::singleShot(0, this, [self] {
            if (self && self->isVisible() && self->displayedCount() > 0)
                self->ensureRowVisible(qBound(0, self->m_s.selected, self->displayedCount() - 1));
        });
    });
    liveTables().append(this);
}

ZuvTable::~ZuvTable()
{
    // The focus node and the controller belong to the owner and can outlive the grid, so both are
    // released from it here.
    if (m_s.params.focusNode)
        m_s.params.focusNode->detach(this);
    // Qt clears guarded pointers only later, in the base destructors, so this entry still compares
    // equal. The second call drops entries that have already become null.
    liveTables().removeAll(QPointer<ZuvTable>(this));
    liveTables().removeAll(QPointer<ZuvTable>());
    unbindController(m_boundController);
}

ZuvRowCopyMemory& ZuvTable::memory() const
{
    // A memory given in the config, which several grids may share, comes before the grid's own.
    return m_s.config.rowCopyMemory ? *m_s.config.rowCopyMemory : *m_ownMemory;
}

ZuvTableController& ZuvTable::effectiveController() const
{
    // An owner's controller that has gone away leaves the grid with its own.
    return m_s.params.controller && m_ownerController ? *m_s.params.controller : *m_ownController;
}

QWidget* ZuvTable::verticalForm() const
{
    return m_form.data();
}

void ZuvTable::unbindController(ZuvTableController* c)
{
    if (!c)
        return;
    c->m_acceptHook = {};
    c->m_addHook = {};
    c->m_draftHook = {};
    c->m_finishHook = {};
    c->m_editingKey.clear();
}

// Gives the effective controller hooks that lead back into this grid, after taking them from the
// previous one if that is another. The hooks hold a guarded pointer, so a call after the grid is
// gone ends as a finished task.
void ZuvTable::bindController(ZuvTableController* previous)
{
    if (previous && previous != &effectiveController())
        unbindController(previous);
    ZuvTableController& c = effectiveController();
    QPointer<ZuvTable> self(this);
    c.m_acceptHook = [self]() -> QCoro::Task<void> {
        if (!self)
            return done();
        // The grid is passed as a parameter and not captured. A coroutine keeps its parameters in
        // its own frame, whereas captures live in the lambda object, which is gone at the end of
        // this statement while the task may still be waiting.
        return [](QPointer<ZuvTable> t) -> QCoro::Task<void> {
            if (t) {
                auto moving = t->m_cells->nextCell(false, true);
                co_await std::move(moving);
            }
        }(self);
    };
    c.m_addHook = [self]() -> QCoro::Task<void> {
        if (!self)
            return done();
        return self->m_rowEditing->beginInlineNew(self->displayedCount(), true);
    };
    c.m_draftHook = [self](ZuvTableRow values, bool insert) -> QCoro::Task<void> {
        if (!self)
            return done();
        return self->m_rowEditing->editDraft(std::move(values), insert);
    };
    m_boundController = &c;
    // Sets or clears the finish hook and tells the owner about the working row, so a controller
    // bound in the middle of an edit can still finish it.
    publishWorkingRow();
}

// Replaces rows, config and callbacks together. It works in a fixed order: check the columns, note
// the old values, move in the new ones, then rebind controller, focus node and memory, settle the
// selection and lay out. An open edit keeps the selection and the scroll position where they are.
void ZuvTable::build(QList<ZuvTableRow> rows, ZuvTableConfig config, ZuvTableParams params)
{
    int gridColumns = int(config.columns.size());
    // The grid shows the columns up to and including this key, compared without regard to case;
    // the others stay in the config but out of the grid. With five columns and the key at index 2,
    // gridColumns is 3.
    if (!config.lastGridKey.isEmpty()) {
        int found = -1;
        for (int i = 0; i < config.columns.size(); ++i) {
            if (config.columns[i].key.toUpper() == config.lastGridKey.toUpper()) {
                found = i;
                break;
            }
        }
        // Thrown before m_s is touched, so a refused config leaves the grid as it was.
        if (found < 0)
            throw AppError(QStringLiteral("VEDIT polje nije definisano: ") + config.lastGridKey);
        gridColumns = found + 1;
    }
    // These old values must be read before the moves below overwrite them. On the first build no
    // controller has been bound, so there is none to release.
    ZuvTableController* previousController = m_s.built ? &effectiveController() : nullptr;
    const int previousSelectedParam = m_s.params.selectedIndex;
    const QVariant previousMemoryKey = m_s.config.memoryKey;
    const QString previousSearchKey = m_s.config.searchKey;
    const QPointer<ZuvFocusNode> previousFocusNode = m_s.params.focusNode;
    const bool first = !m_s.built;

    m_s.rows = std::move(rows);
    m_s.config = std::move(config);
    m_s.params = std::move(params);
    m_ownerController = m_s.params.controller;
    m_s.gridColumns = gridColumns;
    m_s.built = true;

    if (first || previousController != &effectiveController())
        bindController(previousController);
    if (previousFocusNode != m_s.params.focusNode) {
        if (previousFocusNode)
            previousFocusNode->detach(this);
        if (m_s.params.focusNode)
            m_s.params.focusNode->attach(this);
    }
    // A new object, not a cleared one: whoever got the old one from sharedMemory() keeps its row.
    // It has to come before the seed, which would otherwise go into the memory being dropped.
    if (!first && previousMemoryKey != m_s.config.memoryKey)
        m_ownMemory = std::make_shared<ZuvRowCopyMemory>();
    memory().seed(m_s.rows, m_s.config.numberKey);
    // A search typed for another key or another data set would not fit the new rows.
    if (!first && (previousSearchKey != m_s.config.searchKey || previousMemoryKey != m_s.config.memoryKey))
        m_keys->search().reset();
    // Later builds take the owner's index only if the owner changed it. If the parameter stays at
    // 2 while the user has moved to row 5, a rebuild keeps 5; a new parameter of 3 moves the
    // selection there, unless a cell is being edited.
    if (first) {
        m_s.selected = m_s.params.selectedIndex;
    } else if (m_s.editRow < 0 && m_s.params.selectedIndex != previousSelectedParam) {
        m_s.selected = m_s.params.selectedIndex;
    }
    // Fewer rows than before (an owner that rebuilds from inside a mark or a click): the selection
    // stays on a row that exists; none chosen (below 0) stays so.
    if (m_s.editRow < 0 && m_s.selected >= m_s.displayedCount())
        m_s.selected = qMax(0, m_s.displayedCount() - 1);
    invalidateDerived();
    relayout();
    // The reveal waits for the next turn of the event loop, when the grid may have been shown and
    // sized; ensureRowVisible() does nothing while it is hidden.
    if (first || m_s.editRow < 0) {
        QPointer<ZuvTable> self(this);
        QTimer::singleShot(0, this, [self] {
            if (self)
                self->ensureRowVisible(self->m_s.selected);
        });
    }
    emit stateChanged();
}

void ZuvTable::setRows(QList<ZuvTableRow> rows)
{
    // build() takes its arguments by value, so config and params are copied before it moves them
    // back into m_s. The owner's index is unchanged by this, and the user's selection stays.
    build(std::move(rows), m_s.config, m_s.params);
}

ZuvTable::ReportFocus& ZuvTable::reportFocus()
{
    static ReportFocus focus;
    return focus;
}

// True while a row is being edited in some visible grid of the program; a hidden grid does not
// count.
bool ZuvTable::anyEditing()
{
    for (const auto& t : liveTables()) {
        if (t && t->isVisible() && t->m_s.rowEdit)
            return true;
    }
    return false;
}

// ---- model ----

int ZuvTable::displayedCount() const
{
    return m_s.displayedCount();
}

ZuvTableRow ZuvTable::displayedRow(int index) const
{
    return m_s.displayedRow(index);
}

QString ZuvTable::cellText(int row, int c) const
{
    // The limit is the number of configured columns, not gridColumns, so columns left out of the
    // grid can be read as well.
    if (row < 0 || row >= m_s.displayedCount() || c < 0 || c >= m_s.config.columns.size())
        return QString();
    const ZuvTableRow shown = m_s.rowForRead(row);
    // A styled cell reads as the text of its spans.
    if (m_s.column(c).richText) {
        // A column may give no spans for a particular row; that cell then reads as its plain
        // display text.
        if (const std::optional<ZuvTextSpans> spans = m_s.column(c).richText(shown)) {
            QString text;
            for (const ZuvTextSpan& span : *spans)
                text += span.text;
            return text;
        }
    }
    return m_s.displayText(shown, c);
}

// Renews what depends on the rows: totals, search, scroll ranges and the picture. Row height and
// column widths are not redone here; they need relayout().
void ZuvTable::invalidateDerived()
{
    m_footer->markDirty();
    m_keys->rowsChanged();
    updateScrollRanges();
    viewport()->update();
}

QString ZuvTable::footerText(int c) const
{
    return m_footer->text(c);
}

int ZuvTable::footerComputations() const
{
    return m_footer->computations();
}

// ---- layout and painting ----

int ZuvTable::bodyHeight() const
{
    // The scrolling header takes part of the scrolled area, so the rows get what lies below its
    // present lower edge.
    if (m_s.config.headerScrolls)
        return qMax(0, scrolledHeight() - bodyTop());
    const int h = qMax(0, viewport()->height() - m_s.headerHeight - footerHeight());
    // Cuts the body to full rows: 200 pixels at a row height of 28 give 7 rows or 196 pixels. The
    // 4 left over are outside the body for rowAt().
    if (m_s.config.wholeRows && m_s.rowHeight > 0)
        return h / m_s.rowHeight * m_s.rowHeight;
    return h;
}

// How far the header has moved up out of view. With a header of 44, a bar at 20 gives 20 and a bar
// at 300 gives 44, as the header can go no further than out of sight.
int ZuvTable::headerShift() const
{
    return m_s.config.headerScrolls ? qBound(0, verticalScrollBar()->value(), m_s.headerHeight) : 0;
}

// The height that the vertical bar scrolls, including the header when that scrolls along. It calls
// bodyHeight() only with a fixed header, and bodyHeight() calls it only with a scrolling one, so
// the two never go round in a circle.
int ZuvTable::scrolledHeight() const
{
    if (!m_s.config.headerScrolls)
        return bodyHeight();
    return qMax(0, viewport()->height() - footerHeight());
}

// Works out all geometry from the config, the font and the widget's size. The order matters: the
// top bar and gutter set the margins, the margins the viewport's width, that the column widths,
// and those the wrapped height of the header, on which the gutter, scroll ranges and placed
// widgets depend.
void ZuvTable::relayout()
{
    const ZuvTableAppearance& a = ZuvTableAppearance::current();
    const int setting = m_s.config.rowHeight.value_or(a.rowHeight ? a.rowHeight() : 28);
    // The font sets a lower limit: with a font height of 16 a setting of 20 gives 28, while a
    // setting of 32 stays.
    m_s.rowHeight = qMax(setting, fontMetrics().height() + 12);
    QFont bold = font();
    bold.setWeight(QFont::Weight(qBound(100, m_s.config.headerWeight.value_or(QFont::Bold), 900)));
    bool headerElements = false;
    int elementHeight = 0;
    for (int i = 0; i < m_s.gridColumns; ++i) {
        if (m_s.column(i).header) {
            headerElements = true;
            elementHeight = qMax(elementHeight, m_s.column(i).header->sizeHint().height() + 12);
        }
    }
    // A first height for titles of one line; it can still grow below, once the column widths are
    // known.
    m_s.headerHeight = std::max({m_s.config.headerHeight.value_or(headerElements ? 44 : 12), QFontMetrics(bold).height() + 12,
                           elementHeight});

    const bool actions = m_s.params.showActions;
    m_addButton->setVisible(m_s.params.onAdd || m_s.params.onAppend);
    m_deleteButton->setVisible(m_s.params.onDeleteRow || m_s.params.onDelete);
    m_addButton->setEnabled(m_rowEditing->canInsert());
    m_deleteButton->setEnabled(m_rowEditing->canDelete());
    m_addButton->parentWidget()->setVisible(actions);
    // Text and visibility are set before the top bar is asked for its size hint, which depends on
    // them.
    m_errorLabel->setText(m_s.errorText);
    m_errorLabel->setVisible(!m_s.errorText.isEmpty());
    m_progress->setRunning(m_s.preparing);
    // With no actions, no preparation under way and no error the top bar takes no height, and the
    // viewport gets it all.
    const int topHeight = (actions || m_s.preparing || !m_s.errorText.isEmpty()) ? m_topBar->sizeHint().height() : 0;
    m_topBar->setVisible(topHeight > 0);
    const int gutter = qMax(0, m_s.config.gutterWidth);
    // With a gutter the built-in vertical bar is out of sight, but it still holds the range and
    // the value that scrolling and cellRect() read.
    setVerticalScrollBarPolicy(gutter > 0 ? Qt::ScrollBarAlwaysOff : Qt::ScrollBarAlwaysOn);
    setViewportMargins(0, topHeight, gutter, 0);
    m_topBar->setGeometry(0, 0, width(), topHeight);

    // Column widths: stretch to fill the width, never shrink; the number column keeps its width.
    const double available = viewport()->width();
    double sum = 0;
    for (int i = 0; i < m_s.gridColumns; ++i)
        sum += m_s.column(i).width;
    // The factor is above 1 only if the columns leave room to spare and may be stretched. Columns
    // wider than the viewport keep their widths and set overflow, which brings up the sideways
    // bar.
    const double f = (sum > 0 && sum < available && !m_s.config.keepColumnWidths) ? available / sum : 1.0;
    m_s.overflow = available < sum;
    int numberIndex = -1;
    for (int i = 0; i < m_s.gridColumns; ++i) {
        if (m_s.isNumberColumn(i))
            numberIndex = i;
    }
    // Without a width of its own the number column gets room for five digits and a point, plus 24
    // pixels.
    const double numberWidth = m_s.config.numberWidth ? double(*m_s.config.numberWidth)
                                                    : fontMetrics().horizontalAdvance(QStringLiteral("99999.")) + 24.0;
    m_s.colWidths.clear();
    m_s.colX.clear();
    double x = 0;
    // The other columns share what the number column leaves, in proportion to their set widths.
    // With 800 available and widths of 100 (number), 200 and 100, f is 2; a number width of 60
    // leaves 740, split into about 493.3 and 246.7.
    const double rest = numberIndex >= 0 ? sum - m_s.column(numberIndex).width : 0;
    for (int i = 0; i < m_s.gridColumns; ++i) {
        double w;
        if (numberIndex < 0)
            w = m_s.column(i).width * f;
        else if (i == numberIndex)
            w = numberWidth;
        else if (rest > 0)
            w = (sum * f - numberWidth) * m_s.column(i).width / rest;
        else
            w = m_s.column(i).width;
        m_s.colX.append(x);
        m_s.colWidths.append(w);
        x += w;
    }
    // Stretched columns end exactly at the viewport's edge: the products' rounding would leave the
    // sideways bar a range of a pixel.
    if (!m_s.overflow && f > 1.0 && !m_s.colWidths.isEmpty()) {
        m_s.colWidths.last() += available - x;
        x = available;
    }
    m_s.contentWidth = x;
    const int barThickness = m_s.config.scrollbarThickness.value_or(8);
    static_cast<ZuvThinScrollBar*>(horizontalScrollBar())->setThickness(barThickness);
    static_cast<ZuvThinScrollBar*>(verticalScrollBar())->setThickness(barThickness);
    setHorizontalScrollBarPolicy(m_s.overflow || m_s.config.horizontalBarAlwaysShown ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
    // A title wider than its column wraps, and the header grows to the tallest title.
    const QFontMetrics boldMetrics(bold);
    // This needs the final widths, so it cannot be part of the first header height. Columns with a
    // header element were measured by its size hint above.
    for (int i = 0; i < m_s.gridColumns; ++i) {
        if (m_s.column(i).header)
            continue;
        const int room = qMax(1, int(m_s.colWidths[i]) - 2 * m_s.config.cellPadding.value_or(6));
        const QRect wrapped = boldMetrics.boundingRect(QRect(0, 0, room, 100000), Qt::TextWordWrap, m_s.column(i).title);
        m_s.headerHeight = qMax(m_s.headerHeight, wrapped.height() + 12);
    }
    // Has to follow the loop above, which would give a hidden header its height back.
    if (!m_s.config.showHeader)
        m_s.headerHeight = 0;

    if (gutter > 0 && !m_s.config.hostScrollBar) {
        m_gutter->show();
        m_gutter->setThumbWidth(barThickness);
        m_gutter->setAlwaysShow(m_s.config.gutterAlwaysShow);
        // An aligned gutter leaves out header and footer: in a viewport 400 high with a header of
        // 44 and a footer of 28 it starts 44 down and is 328 high.
        const int insetTop = m_s.params.headerAlignedScrollbar ? m_s.headerHeight : 0;
        const int insetBottom = m_s.params.headerAlignedScrollbar ? footerHeight() : 0;
        const QRect vp = viewport()->geometry();
        // QRect::right() is the last column of pixels inside, so the gutter starts one further on.
        m_gutter->setGeometry(vp.right() + 1, vp.top() + insetTop, gutter, qMax(0, vp.height() - insetTop - insetBottom));
        // With the scrollbar below the header, the header colour runs over the gutter's top.
        const bool corner = m_s.params.headerAlignedScrollbar && m_s.headerHeight > 0;
        m_gutterHeader->setVisible(corner);
        if (corner) {
            static_cast<GutterCorner*>(m_gutterHeader)
                ->setColours(m_s.config.headerColor.value_or(ZuvTableAppearance::current().tableColor(QStringLiteral("header"))),
                             m_painter->gridLineColor());
            m_gutterHeader->setGeometry(vp.right() + 1, vp.top(), gutter, m_s.headerHeight);
        }
    } else {
        m_gutter->hide();
        m_gutterHeader->hide();
    }
    // The ranges come first: a smaller range can pull a scroll value back, and the editor and
    // header elements are placed by those values.
    updateScrollRanges();
    fitSidewaysBar();
    placeEditor();
    placeHeaderWidgets();
    viewport()->update();
}

void ZuvTable::fitSidewaysBar()
{
    QWidget* strip = horizontalScrollBar()->parentWidget();
    const QRect rows = viewport()->geometry();
    // Only a real difference is written. Setting the geometry raises move and resize events that
    // lead back here through eventFilter(), and the comparison ends that round.
    if (strip && (strip->x() != rows.x() || strip->width() != rows.width()))
        strip->setGeometry(rows.x(), strip->y(), rows.width(), strip->height());
}

// Puts the owner's header elements over their columns and remembers them, so that a later call can
// hide those whose column is gone. The guarded pointers allow for an owner that deletes one in
// between.
void ZuvTable::placeHeaderWidgets()
{
    QList<QPointer<QWidget>> placed;
    for (int i = 0; i < m_s.gridColumns && i < m_s.colWidths.size(); ++i) {
        QWidget* element = m_s.column(i).header;
        if (!element)
            continue;
        // Changing the parent hides a widget in Qt, which is one reason for the show() below; it
        // is done only when the element is not yet in the viewport.
        if (element->parentWidget() != viewport())
            element->setParent(viewport());
        // Row 0 serves only for the column's left edge and width; top and height are replaced by
        // those of the header.
        QRect cell = cellRect(0, i);
        cell.setTop(-headerShift());
        cell.setHeight(m_s.headerHeight);
        // An element gets its size hint at most, and 12 pixels less than the cell: a cell of 100
        // by 44 allows 88 by 32.
        QRect box(QPoint(), element->sizeHint().boundedTo(cell.size() - QSize(12, 12)));
        box.moveCenter(cell.center());
        element->setGeometry(box);
        element->show();
        placed.append(element);
    }
    // Elements of columns that went away with a rebuild stay with their owner, out of sight.
    for (const QPointer<QWidget>& old : std::as_const(m_headerWidgets)) {
        if (old && !placed.contains(old))
            old->hide();
    }
    m_headerWidgets = placed;
}

// The range is what does not fit: 100 rows of 28 in a body of 500 give 0 to 2300, and a scrolling
// header of 44 makes it 2344. The content width is rounded up so that a last fraction of a pixel
// can still be reached.
void ZuvTable::updateScrollRanges()
{
    const int total = m_s.displayedCount() * m_s.rowHeight + (m_s.config.headerScrolls ? m_s.headerHeight : 0);
    const int body = scrolledHeight();
    verticalScrollBar()->setPageStep(qMax(1, body));
    verticalScrollBar()->setSingleStep(m_s.rowHeight);
    verticalScrollBar()->setRange(0, qMax(0, total - body));
    horizontalScrollBar()->setPageStep(qMax(1, viewport()->width()));
    horizontalScrollBar()->setRange(0, qMax(0, int(std::ceil(m_s.contentWidth)) - viewport()->width()));
}

void ZuvTable::resizeEvent(QResizeEvent* event)
{
    QAbstractScrollArea::resizeEvent(event);
    relayout();
}

void ZuvTable::showEvent(QShowEvent* event)
{
    QAbstractScrollArea::showEvent(event);
    // The appearance may have changed while the grid was hidden.
    relayout();
}

void ZuvTable::scrollContentsBy(int dx, int dy)
{
    placeEditor();
    // Header elements are real widgets and do not follow the painted header by themselves. A
    // vertical scroll moves them only if the header scrolls too.
    if (dx != 0 || (dy != 0 && m_s.config.headerScrolls))
        placeHeaderWidgets();
    viewport()->update();
}

// The cell's place in the viewport with both scroll values taken off. The row is not checked, so
// one out of view gives a rectangle outside the viewport; a column without a width gives an empty
// one.
QRect ZuvTable::cellRect(int row, int c) const
{
    if (c < 0 || c >= m_s.colWidths.size())
        return {};
    const int x = int(std::floor(m_s.colX[c])) - horizontalScrollBar()->value();
    const int y = m_s.headerHeight + row * m_s.rowHeight - verticalScrollBar()->value();
    // Both edges are rounded outward so that no gap shows: a column from 33.3 to 66.6 covers 33 up
    // to 67, and the next one starts at 66.
    return QRect(x, y, int(std::ceil(m_s.colX[c] + m_s.colWidths[c]) - std::floor(m_s.colX[c])), m_s.rowHeight);
}

void ZuvTable::hideEditor()
{
    // A focused widget that hides hands the focus to the next one in the window, which would see a
    // focus it never should have had; the grid keeps it instead.
    if (m_s.editor->hasFocus())
        setFocus(Qt::OtherFocusReason);
    m_s.editor->hide();
}

void ZuvTable::placeEditor()
{
    // Layout and scrolling call this whether or not a cell is open, so with none open it puts the
    // editor away.
    if (m_s.editRow < 0 || m_s.editCol < 0 || m_s.editCol >= m_s.gridColumns) {
        hideEditor();
        return;
    }
    m_s.editor->setGeometry(cellRect(m_s.editRow, m_s.editCol).adjusted(1, 1, -1, -1));
    m_s.editor->show();
}

// Gives -2 outside the body, such as on the header or footer, and -1 in the body below the last
// row. Callers must tell these from a real index.
int ZuvTable::rowAt(int y) const
{
    if (y < bodyTop() || y >= bodyTop() + bodyHeight())
        return -2;
    // With a header of 44, rows of 28 and the bar at 56, y 100 gives (100 - 44 + 56) / 28 = 4. The
    // full header height is right for a scrolling header too, because the bar's value already
    // holds its shift.
    const int index = (y - m_s.headerHeight + verticalScrollBar()->value()) / m_s.rowHeight;
    return index < m_s.displayedCount() ? index : -1;
}

int ZuvTable::columnAt(int x) const
{
    // Uses the exact widths, not the rounded rectangles. With widths of 100 and 50, x 120 leaves
    // 20 after the first column and gives 1; beyond the last column the answer is -1.
    double remaining = x + horizontalScrollBar()->value();
    for (int i = 0; i < m_s.colWidths.size(); ++i) {
        if (m_s.colWidths[i] > remaining)
            return i;
        remaining -= m_s.colWidths[i];
    }
    return -1;
}

// Rows to move by for one page, at least 1 and no more than there are: a body of 200 at 28 gives
// 7, or 5 if only five rows exist. With no height yet, 10 stands in before that limit.
int ZuvTable::pageRows() const
{
    const int body = scrolledHeight();
    int page = body > 0 ? body / m_s.rowHeight : 10;
    return qBound(1, page, qMax(1, m_s.displayedCount()));
}

// ---- keys and pointer ----

bool ZuvTable::event(QEvent* event)
{
    // Asked ahead of Qt's own handling, which would for instance use Tab to move the focus before
    // keyPressEvent() is reached.
    if (m_keys->takesEvent(event) || keyboardRowMenu(event))
        return true;
    return QAbstractScrollArea::event(event);
}

bool ZuvTable::keyboardRowMenu(QEvent* event)
{
    // The keyboard's menu key opens the row menu on the selected row, where a right click on it
    // would; a right click opens it on its own release.
    if (event->type() != QEvent::ContextMenu || static_cast<QContextMenuEvent*>(event)->reason() != QContextMenuEvent::Keyboard)
        return false;
    // With no valid selection the menu still opens, at the body's top left and without a row.
    const int row = m_s.selected >= 0 && m_s.selected < m_s.displayedCount() ? m_s.selected : -1;
    const QRect cell = row >= 0 ? cellRect(row, 0) : QRect(0, bodyTop(), 0, 0);
    // No column under it: the entries of one column only stay for a right click on that column.
    m_menus->showRowMenu(viewport()->mapToGlobal(cell.center()), row >= 0 ? std::optional<int>(row) : std::nullopt, std::nullopt);
    return true;
}

void ZuvTable::keyPressEvent(QKeyEvent* event)
{
    m_keys->browseKey(event);
}

bool ZuvTable::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_s.editor) {
        // No value means that the event is left to the normal path; a value is the filter's
        // answer, and true keeps the event from the editor.
        if (const std::optional<bool> used = m_keys->editorEvent(event))
            return *used;
    }
    if (watched == horizontalScrollBar()->parentWidget() && (event->type() == QEvent::Resize || event->type() == QEvent::Move))
        fitSidewaysBar();
    return QAbstractScrollArea::eventFilter(watched, event);
}

void ZuvTable::focusInEvent(QFocusEvent* event)
{
    QAbstractScrollArea::focusInEvent(event);
    m_keys->focusIn();
}

void ZuvTable::focusOutEvent(QFocusEvent* event)
{
    QAbstractScrollArea::focusOutEvent(event);
    m_keys->focusOut();
}

bool ZuvTable::viewportEvent(QEvent* event)
{
    if (event->type() == QEvent::Resize || event->type() == QEvent::Move)
        fitSidewaysBar();
    if (m_pointer->viewportEvent(event) || keyboardRowMenu(event))
        return true;
    return QAbstractScrollArea::viewportEvent(event);
}

void ZuvTable::mousePressEvent(QMouseEvent* event)
{
    m_pointer->press(event);
}

void ZuvTable::mouseMoveEvent(QMouseEvent* event)
{
    m_pointer->move(event);
}

void ZuvTable::mouseReleaseEvent(QMouseEvent* event)
{
    m_pointer->release(event);
}

void ZuvTable::mouseDoubleClickEvent(QMouseEvent* event)
{
    m_pointer->doubleClick(event);
}

ZuvIncrementalSearch& ZuvTable::search()
{
    return m_keys->search();
}

void ZuvTable::resetSearch()
{
    m_keys->search().reset();
}

// ---- selection ----

void ZuvTable::setSelected(int index, bool notify)
{
    // Choosing the same row again neither repaints nor calls the owner. The index is not checked
    // here, so callers keep it in range.
    if (index == m_s.selected)
        return;
    // Stored before the owner is called, so a callback that reads the grid or rebuilds it meets
    // the new selection.
    m_s.selected = index;
    viewport()->update();
    if (notify && m_s.params.onSelectionChanged)
        zuvCallOwner(m_s.params.onSelectionChanged, index);
}

void ZuvTable::selectRowAndScroll(int index)
{
    QPointer<ZuvTable> self(this);
    setSelected(index, true);
    // The owner's selection callback may have rebuilt the grid or let it go.
    if (self)
        ensureRowVisible(m_s.selected);
}

void ZuvTable::ensureRowVisible(int index)
{
    if (index < 0 || !isVisible())
        return;
    // The rows may have changed since the last layout, and the bar can only go to a place inside
    // its range.
    updateScrollRanges();
    // With the header scrolling, a row's place in the scrolled column starts below the header.
    const int top = index * m_s.rowHeight + (m_s.config.headerScrolls ? m_s.headerHeight : 0);
    ZuvEasedScroll::reveal(verticalScrollBar(), top, m_s.rowHeight, scrolledHeight(), m_s.config.easedScroll);
}

// Handles marking first and selection after it. A plain click sets the anchor, Ctrl also marks
// that row, and Shift marks from the anchor to the clicked row. None of this happens while a row
// is edited or the grid is busy.
void ZuvTable::selectFromPointer(int index, bool mark)
{
    if (m_s.rowEdit || m_s.busy)
        return;
    const Qt::KeyboardModifiers mods = QApplication::keyboardModifiers();
    QPointer<ZuvTable> self(this);
    if (mark && index >= 0 && index < m_s.displayedCount() && m_s.params.onMark) {
        if (!(mods & Qt::ShiftModifier) || !m_s.params.onMarkRange) {
            // The anchor is kept as a row, not an index, so it can be found again after the owner
            // has sorted or rebuilt the rows.
            m_s.markAnchor = m_s.displayedRow(index);
            if (mods & Qt::ControlModifier)
                zuvCallOwner(m_s.params.onMark, index);
        } else {
            int anchor = -1;
            if (m_s.markAnchor) {
                for (int i = 0; i < m_s.displayedCount(); ++i) {
                    if (m_s.displayedRow(i) == *m_s.markAnchor) {
                        anchor = i;
                        break;
                    }
                }
            }
            // Without an anchor, or if its row is gone, the range starts from the selected row,
            // held to the rows that exist.
            if (anchor < 0)
                anchor = qBound(0, m_s.selected, qMax(0, m_s.displayedCount() - 1));
            m_s.markAnchor = m_s.displayedRow(anchor);
            QList<ZuvTableRow> range;
            // Works in both directions: anchor 5 and a click on 2 give rows 2 to 5 in display
            // order.
            for (int i = qMin(anchor, index); i <= qMax(anchor, index); ++i)
                range.append(m_s.displayedRow(i));
            zuvCallOwner(m_s.params.onMarkRange, range);
        }
    }
    // The owner's mark callback may have rebuilt the grid with fewer rows, or let it go.
    if (!self)
        return;
    m_keys->search().reset();
    if (m_s.displayedCount() == 0)
        m_s.selected = 0;
    else
        setSelected(qMin(index, m_s.displayedCount() - 1), true);
    if (self && !hasFocus())
        setFocus(Qt::MouseFocusReason);
}

ZuvScopedOverride ZuvTable::setTooltipDelay(int milliseconds)
{
    return ZuvTablePointer::setTooltipDelay(milliseconds);
}

// Gives the keys back to a grid after a click on empty ground. It walks the visible widgets and
// collects the grids; a click on a control or a busy grid among them makes it answer false. With
// checkOnly it answers without moving the focus.
bool ZuvTable::focusFirstAfterBackgroundClick(QWidget* stack, const QPoint& globalPosition, QWidget* root, bool checkOnly)
{
    QWidget* start = root ? root : stack;
    // A dialog over the window holds the keys: only its own grids are candidates, never one it covers.
    if (ZuvDialogSurface* dialog = stack ? ZuvDialogSurface::topmost(stack) : nullptr)
        start = dialog;
    if (!start)
        return false;
    QList<ZuvTable*> grids;
    ZuvTable* hit = nullptr;
    bool controlHit = false;
    auto inside = [&](QWidget* w) {
        return w->isVisible() && w->rect().contains(w->mapFromGlobal(globalPosition));
    };
    // A std::function because the walk calls itself for the children. Child windows, such as
    // popups, are passed over, as they lie outside this surface.
    std::function<void(QWidget*, bool)> walk = [&](QWidget* w, bool inGrid) {
        if (!w->isVisible())
            return;
        // A page of a stack that is not on top is off stage.
        if (auto* s = qobject_cast<QStackedWidget*>(w->parentWidget()); s && s->currentWidget() != w)
            return;
        auto* grid = qobject_cast<ZuvTable*>(w);
        if (grid) {
            grids.append(grid);
            if (inside(grid))
                hit = grid;
            if (grid->m_gutter->isVisible() && inside(grid->m_gutter))
                controlHit = true;
        }
        if (!grid && inside(w)) {
            // Controls of these kinds take the click for themselves, so the focus must not be
            // pulled away from them.
            if (qobject_cast<QLineEdit*>(w) || qobject_cast<QAbstractButton*>(w) || qobject_cast<QAbstractSlider*>(w) ||
                qobject_cast<QComboBox*>(w) || qobject_cast<ZuvScrollGutter*>(w))
                controlHit = true;
        }
        for (QObject* child : w->children()) {
            if (auto* cw = qobject_cast<QWidget*>(child); cw && !cw->isWindow())
                walk(cw, inGrid || grid);
        }
    };
    walk(start, false);
    if (controlHit || grids.isEmpty())
        return false;
    for (ZuvTable* g : grids) {
        if (g->m_s.busy)
            return false;
    }
    if (checkOnly)
        return true;
    // A grid with an open cell comes first, then the one under the click, then the first one
    // found. The editing grid gets the focus in its editor, so typing goes on in the cell.
    ZuvTable* chosen = nullptr;
    for (ZuvTable* g : grids) {
        if (g->m_s.editCol >= 0) {
            chosen = g;
            break;
        }
    }
    if (!chosen)
        chosen = hit ? hit : grids.first();
    if (chosen->m_s.editCol >= 0)
        chosen->m_s.editor->setFocus(Qt::OtherFocusReason);
    else
        chosen->setFocus(Qt::OtherFocusReason);
    chosen->ensureRowVisible(chosen->m_s.selected);
    return true;
}

// ---- the grid's status and the owner's controller ----

void ZuvTable::setErrorText(const QString& text)
{
    // The layout is redone only for a new text, because the error line changes the top bar's
    // height and with it the viewport.
    if (text == m_s.errorText)
        return;
    m_s.errorText = text;
    relayout();
    emit stateChanged();
}

void ZuvTable::setBusy(bool busy)
{
    m_s.busy = busy;
    // The editor of a column with choices is read-only in any case, so the end of a busy phase
    // must not open it for typing.
    const bool choice = m_s.editCol >= 0 && m_s.column(m_s.editCol).hasChoices();
    m_s.editor->setReadOnly(busy || choice);
    m_addButton->setEnabled(m_rowEditing->canInsert());
    m_deleteButton->setEnabled(m_rowEditing->canDelete());
}

void ZuvTable::requestGridFocus()
{
    // The node counts only while it points at this grid; if it has another target, the grid takes
    // the focus directly.
    if (m_s.params.focusNode && m_s.params.focusNode->target() == this)
        m_s.params.focusNode->requestFocus();
    else
        setFocus(Qt::OtherFocusReason);
}

// Brings controller and owner up to date with the working row. Without one the finish hook goes
// and the owner gets nullopt; with one a new hook is set and the owner gets the row.
void ZuvTable::publishWorkingRow()
{
    ZuvTableController& c = effectiveController();
    if (!m_s.working) {
        c.m_editingKey.clear();
        c.m_finishHook = {};
        if (m_s.params.onWorkingRowChanged)
            zuvCallOwner(m_s.params.onWorkingRowChanged, std::nullopt);
        return;
    }
    QPointer<ZuvTable> self(this);
    // Answers whether the owner's step may go on. A grid already gone when the hook is called has
    // nothing to finish and gives true.
    c.m_finishHook = [self]() -> QCoro::Task<bool> {
        if (!self)
            return doneTrue();
        return [](QPointer<ZuvTable> t) -> QCoro::Task<bool> {
            // A row whose save has just ended keeps this hook until its next frame; there is
            // nothing left to finish, so the owner's step goes on.
            if (!t || !t->m_s.working)
                co_return true;
            // The open cell is committed first, so that its text is in the row before the row is
            // finished. A refused commit stops here with false.
            auto committing = t->m_cells->commit();
            if (!co_await std::move(committing))
                co_return false;
            // The grid can disappear during the wait, so it is tested again before use; the row
            // was then not finished, and the answer is false.
            if (!t)
                co_return false;
            auto finishing = t->m_rowEditing->finishRow();
            co_return co_await std::move(finishing);
        }(self);
    };
    m_footer->markDirty();
    if (m_s.params.onWorkingRowChanged)
        zuvCallOwner(m_s.params.onWorkingRowChanged, *m_s.working);
}

// Shows a message for two seconds, centred 16 pixels above the window's lower edge. A new message
// replaces one still showing.
void ZuvTable::showTransientMessage(const QString& text)
{
    m_transientText = text;
    if (m_transient)
        m_transient->deleteLater();
    QWidget* host = window();
    auto* label = new QLabel(text, host);
    label->setObjectName(QStringLiteral("zuv-transient-message"));
    label->setStyleSheet(QStringLiteral("background:#323232;color:white;padding:8px;border-radius:4px;"));
    // A long message in a narrow window wraps inside it instead of running past its edges.
    const int room = qMax(120, host->width() - 32);
    if (label->sizeHint().width() > room) {
        label->setWordWrap(true);
        label->setFixedWidth(room);
        label->setFixedHeight(label->heightForWidth(room));
    } else {
        label->adjustSize();
    }
    label->move((host->width() - label->width()) / 2, host->height() - label->height() - 16);
    label->show();
    label->raise();
    m_transient = label;
    QPointer<ZuvTable> self(this);
    QPointer<QLabel> guard(label);
    // The label is the timer's context, so the timer ends with it.
    QTimer::singleShot(2000, label, [self, guard] {
        if (guard)
            guard->deleteLater();
        // Only the newest message may clear the text. deleteLater() merely queues the deletion, so
        // guard still points at the label for this comparison.
        if (self && self->m_transient == guard)
            self->m_transientText.clear();
    });
}

void ZuvTable::notifyStateChanged()
{
    emit stateChanged();
}

void ZuvTable::markTotalsDirty()
{
    m_footer->markDirty();
}

void ZuvTable::setEditingKey(const QString& key)
{
    effectiveController().m_editingKey = key;
}

// Hands out shared ownership, so a caller can keep the memory across a build() that replaces the
// grid's own.
std::shared_ptr<ZuvRowCopyMemory> ZuvTable::sharedMemory() const
{
    return m_s.config.rowCopyMemory ? m_s.config.rowCopyMemory : m_ownMemory;
}

ZuvTableCellEdit& ZuvTable::cells()
{
    return *m_cells;
}

ZuvTableRowEdit& ZuvTable::rowEditing()
{
    return *m_rowEditing;
}

ZuvTableLookups& ZuvTable::lookups()
{
    return *m_lookups;
}

ZuvTableMenus& ZuvTable::menus()
{
    return *m_menus;
}

QCoro::Task<void> ZuvTable::openVerticalEdit(bool creating)
{
    QPointer<ZuvTable> self(this);
    auto opening = ZuvTableVerticalForm::open(this, creating);
    co_await std::move(opening);
    Q_UNUSED(self);
}

QString ZuvTable::editorText() const
{
    return m_cells->editorText();
}

void ZuvTable::editSelectedRow()
{
    m_rowEditing->editSelectedRow();
}

void ZuvTable::paintEvent(QPaintEvent*)
{
    m_painter->paint();
}

bool ZuvTable::isReportShownAsPdf() const
{
    // A report result that shows its PDF marks its page with this property; the grid under it
    // then shows only a line that says so.
    for (const QWidget* w = parentWidget(); w; w = w->parentWidget()) {
        const QVariant visible = w->property("zuvReportResultVisible");
        // The nearest ancestor with the property decides. It says whether the result is visible,
        // so false means that the PDF is shown; with no such ancestor the grid paints as usual.
        if (visible.isValid())
            return !visible.toBool();
    }
    return false;
}

ZuvTableRowLook ZuvTable::rowLookAt(int row) const
{
    if (row < 0 || row >= m_s.displayedCount())
        return {};
    return m_painter->rowLook(row, m_s.rowForRead(row));
}
bool ZuvTable::hasFocusNow() const
{
    // An open cell counts as focus too, even while neither the grid nor its editor holds it.
    return hasFocus() || m_s.editor->hasFocus() || m_s.editCol >= 0;
}

} // namespace zuv
