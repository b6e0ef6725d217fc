/*
 * Builds and runs the items page of the dispatch note editor: a wide table of item values beside a
 * narrow one with each row's menu, number and search button. The text in the wide table's cells is
 * the one source of an item's values; the quantity and unit fields laid over their cells write
 * into it and are refreshed from it when it changes. Rows may be added or removed by several
 * paths, and the model's insert and remove signals keep the narrow table, the cell fields and the
 * numbering in step. The firm's extra columns arrive later from the server and are fitted around
 * what the rows already hold. build() has to run before the row methods, which use the tables
 * without testing for them.
 */
#include "zeva/zeva_editor_goods_tab.h"

#include "app/desktop/zuv_native_preview.h"
#include "code_lists/common/sef_unit_picker.h"

#include "app/server/sifarnici_api_client.h"
#include "app/local_db/sifarnik_repository.h"
#include "code_lists/common/zuv_sifarnik.h"
#include "platform/app_error.h"
#include "platform/sef_units.h"
#include "ui/desktop/zuv_confirm_dialog.h"
#include "ui/desktop/zuv_parent_dialog.h"
#include "ui/table/zuv_fixed_scroll_bar.h"
#include "zeva/detail/zeva_workflow_rules.h"
#include "zeva/zeva_async.h"
#include "zeva/zeva_editor_fisk.h"
#include "zeva/zeva_lookup_dialogs.h"
#include "fiscal/receipts/fisk_checks.h"
#include "fiscal/receipts/fisk_repository.h"
#include "zeva/zeva_broj_mask.h"
#include "zeva/zeva_repository.h"
#include "zeva/zeva_row.h"
#include "ui/widgets/zuv_icon.h"
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QMenu>
#include <QToolTip>
#include <QPainter>
#include <QHelpEvent>
#include <QPropertyAnimation>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <cmath>
#include <QShortcut>
#include <QStyledItemDelegate>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QListWidget>
#include <QMimeData>
#include <QMimeDatabase>
#include <QUrl>
#include <QCoro/QCoroFuture>
#include <QCoro/QCoroTimer>
#include <QDate>
#include <QElapsedTimer>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QJsonArray>
#include <QJsonDocument>
#include <QKeyEvent>
#include <algorithm>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTabWidget>
#include <QTableWidget>
#include <QTime>
#include <QTimer>
#include <QVBoxLayout>

namespace zuv {

namespace {

// 1 for Tab, 0 for Shift+Tab, -1 for any other key (Ctrl+Tab changes the editor's tabs).
int tabDirection(const QKeyEvent* key)
{
    // Ctrl and Alt are ruled out first, so that their Tab combinations pass on untouched.
    // Shift+Tab usually arrives as Key_Backtab but can also come as Key_Tab with Shift, so both
    // forms count as backward. Callers must test for a negative result before reading it as a
    // direction.
    if (key->modifiers() & (Qt::ControlModifier | Qt::AltModifier))
        return -1;
    if (key->key() == Qt::Key_Backtab || (key->key() == Qt::Key_Tab && key->modifiers().testFlag(Qt::ShiftModifier)))
        return 0;
    return key->key() == Qt::Key_Tab ? 1 : -1;
}

// The excise category and packaging cells offer their lists; other cells edit as text. The empty
// choice reads "(prazno)".
class ZevaGoodsDelegate : public QStyledItemDelegate
{
public:
    ZevaGoodsDelegate(const ZevaGoodsOptions& options, std::function<void(bool)> tab, QObject* parent)
        : QStyledItemDelegate(parent)
        , m_options(options)
        , m_tab(std::move(tab))
    {
    }
    // Tab in a cell being edited keeps what was typed and goes on as from any cell.
    bool eventFilter(QObject* object, QEvent* event) override
    {
        // The base class would answer Tab by committing and asking the view to edit the next item,
        // which knows nothing of the cell fields or of leaving the items. Returning true keeps it
        // out.
        auto* editor = qobject_cast<QWidget*>(object);
        if (editor && event->type() == QEvent::KeyPress) {
            if (const int forward = tabDirection(static_cast<QKeyEvent*>(event)); forward >= 0) {
                // The order matters: commitData writes the typed text to the model while the
                // editor still exists, closeEditor then gives the editor up, with NoHint so that
                // the view does not move by itself, and only then does the callback pick the next
                // cell.
                emit commitData(editor);
                emit closeEditor(editor, QAbstractItemDelegate::NoHint);
                m_tab(forward == 1);
                return true;
            }
        }
        return QStyledItemDelegate::eventFilter(object, event);
    }
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        // The packaging column is taken to be the one right after the excise category, here and in
        // isChoice() and hintFor(), so those two keys must stay neighbours in goodsKeys().
        const int categoryColumn = int(ZevaEditorGoodsTab::goodsKeys().indexOf(QStringLiteral("akcizna_kategorija")));
        // The quantity and the unit have fields of their own in their cells.
        if (index.column() == int(ZevaEditorGoodsTab::goodsKeys().indexOf(QStringLiteral("kolicina")))
            || index.column() == int(ZevaEditorGoodsTab::goodsKeys().indexOf(QStringLiteral("jm"))))
            return nullptr;
        QStringList options;
        if (index.column() == categoryColumn)
            options = m_options.categories;
        else if (index.column() == categoryColumn + 1)
            options = m_options.packagingFor(index.siblingAtColumn(categoryColumn).data().toString());
        // A column without a list, and the packaging of a category that has no packaging types,
        // falls back to the plain text editor.
        if (options.isEmpty())
            return QStyledItemDelegate::createEditor(parent, option, index);
        auto* combo = new QComboBox(parent);
        QStringList seen;
        for (const QString& o : options)
            addChoice(combo, seen, o);
        return combo;
    }
    void setEditorData(QWidget* editor, const QModelIndex& index) const override
    {
        if (auto* combo = qobject_cast<QComboBox*>(editor)) {
            const QString current = index.data().toString().trimmed();
            // A value the list lacks is offered last, so that it stays chosen.
            if (!current.isEmpty() && combo->findData(current) < 0) {
                // An empty list is enough here, since findData has just shown that the combo does
                // not hold the value.
                QStringList seen;
                addChoice(combo, seen, current);
            }
            // When the cell is empty and the list has no empty choice, findData gives -1 and the
            // combo opens with nothing chosen.
            combo->setCurrentIndex(combo->findData(current));
            return;
        }
        QStyledItemDelegate::setEditorData(editor, index);
    }
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override
    {
        if (auto* combo = qobject_cast<QComboBox*>(editor)) {
            // The item's data is stored, not its shown text, so "(prazno)" never reaches the cell
            // but becomes empty text. With nothing chosen the data is an invalid QVariant, which
            // also reads as empty text.
            model->setData(index, combo->currentData().toString());
            return;
        }
        QStyledItemDelegate::setModelData(editor, model, index);
    }

    // A choice cell shows its value, or its hint in the hint colour, with the drop-down mark at
    // its right end.
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        if (!isChoice(index)) {
            QStyledItemDelegate::paint(painter, option, index);
            return;
        }
        QStyleOptionViewItem shown(option);
        initStyleOption(&shown, index);
        const QStyle* style = shown.widget ? shown.widget->style() : QApplication::style();
        // The panel is painted over the full cell before the rect is narrowed below, so that the
        // selection colour lies under the arrow too.
        style->drawPrimitive(QStyle::PE_PanelItemViewItem, &shown, painter, shown.widget);
        const QString hint = hintFor(index);
        if (shown.text.trimmed().isEmpty() && !hint.isEmpty()) {
            shown.text = hint;
            // Both text roles get the hint colour, because a selected cell is drawn with
            // HighlightedText and the hint would otherwise look like a real value there.
            const QColor faint = shown.palette.color(QPalette::PlaceholderText);
            shown.palette.setColor(QPalette::Text, faint);
            shown.palette.setColor(QPalette::HighlightedText, faint);
        }
        // QRect::right() is the last pixel inside the rect, hence the + 1. In a cell 170 wide
        // starting at 0, right() is 169, the arrow takes 148 to 169 and the text ends at 147.
        const QRect arrow(shown.rect.right() - kArrowWidth + 1, shown.rect.top(), kArrowWidth, shown.rect.height());
        shown.rect.setRight(arrow.left() - 1);
        style->drawControl(QStyle::CE_ItemViewItem, &shown, painter, shown.widget);
        const bool selected = shown.state.testFlag(QStyle::State_Selected);
        zuvIcon(ZuvIcon::ArrowDropDown).paint(painter, arrow, Qt::AlignCenter, selected ? QIcon::Selected : QIcon::Normal);
    }
    // Its tooltip is its hint, else "Izaberi".
    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option, const QModelIndex& index) override
    {
        if (event->type() != QEvent::ToolTip || !isChoice(index))
            return QStyledItemDelegate::helpEvent(event, view, option, index);
        const QString hint = hintFor(index);
        QToolTip::showText(event->globalPos(), hint.isEmpty() ? QStringLiteral("Izaberi") : hint, view->viewport(), option.rect);
        return true;
    }
    // The excise category, and the packaging of a category that has packaging types.
    bool isChoice(const QModelIndex& index) const
    {
        // Follows the same rule as createEditor(), so the arrow shows where a list opens. A
        // packaging cell whose category has no types is painted as plain text. The delegate looks
        // the category up in the same row each time, so a changed category takes effect at the
        // next paint.
        const int categoryColumn = int(ZevaEditorGoodsTab::goodsKeys().indexOf(QStringLiteral("akcizna_kategorija")));
        if (index.column() == categoryColumn)
            return true;
        return index.column() == categoryColumn + 1 && !m_options.packagingFor(index.siblingAtColumn(categoryColumn).data().toString()).isEmpty();
    }
    static QString hintFor(const QModelIndex& index)
    {
        const int categoryColumn = int(ZevaEditorGoodsTab::goodsKeys().indexOf(QStringLiteral("akcizna_kategorija")));
        return index.column() == categoryColumn + 1 ? QStringLiteral("Tip pakovanja") : QString();
    }

private:
    static constexpr int kArrowWidth = 22;

    static void addChoice(QComboBox* combo, QStringList& seen, const QString& option)
    {
        // Choices are compared after trimming, so two that differ only in outer spaces appear
        // once. The trimmed value goes in as data, which setEditorData() searches and
        // setModelData() reads back.
        const QString value = option.trimmed();
        if (seen.contains(value))
            return;
        seen.append(value);
        combo->addItem(value.isEmpty() ? QStringLiteral("(prazno)") : value, value);
    }

    // Held by reference: the options must outlive the delegate, and a change to them is seen
    // without making a new delegate.
    const ZevaGoodsOptions& m_options;
    std::function<void(bool)> m_tab;
};

// Tab and Shift+Tab in the table and in the fields of its cells go from cell to cell, and out of
// the items after the last cell (before the first).
class GoodsTabOut : public QObject
{
public:
    GoodsTabOut(std::function<void(QObject*, bool)> tab, QObject* parent)
        : QObject(parent)
        , m_tab(std::move(tab))
    {
    }
    // Covers only the children that exist at the time of the call. Cell fields made later need a
    // call of their own, as decorateGoodsRows() makes for every new row; text editors opened in a
    // cell are served by the delegate's filter instead.
    void watch(QWidget* widget)
    {
        widget->installEventFilter(this);
        for (QWidget* child : widget->findChildren<QWidget*>())
            child->installEventFilter(this);
    }
    bool eventFilter(QObject* object, QEvent* event) override
    {
        if (event->type() != QEvent::KeyPress)
            return false;
        const int forward = tabDirection(static_cast<QKeyEvent*>(event));
        if (forward < 0)
            return false;
        // The watched object is passed along because the key may come from a field whose row is
        // not the table's current one. Returning true stops Qt's own Tab handling, which would
        // otherwise move the focus a second time.
        m_tab(object, forward == 1);
        return true;
    }

private:
    std::function<void(QObject*, bool)> m_tab;
};

} // namespace

// Only stores what it is given; the tables, buttons and connections are made in build().
ZevaEditorGoodsTab::ZevaEditorGoodsTab(const AppSession& session, Services services, QWidget* editor)
    : QObject(editor)
    , m_session(session)
    , m_services(std::move(services))
    , m_editor(editor)
{
}

// Reads the cell items only. That is enough for the quantity and the unit as well, since their
// fields copy what is typed into the items. A table with no rows also counts as blank, so
// chooseRoba() checks the row count besides.
bool ZevaEditorGoodsTab::goodsBlank() const
{
    for (int r = 0; r < m_goods->rowCount(); ++r) {
        for (int c = 0; c < m_goods->columnCount(); ++c) {
            if (const QTableWidgetItem* item = m_goods->item(r, c); item && !item->text().trimmed().isEmpty())
                return false;
        }
    }
    return true;
}

namespace {

// After the next frame, when the table is on screen, back to its left edge (180 ms, easing out).
void scrollGoodsLeft(QScrollArea* sideways)
{
    // The zero timer lets the new row be laid out first, and having the area as context drops the
    // call if the area is destroyed meanwhile. The animation has no start value and so sets off
    // from wherever the bar stands.
    QTimer::singleShot(0, sideways, [sideways] {
        if (!sideways->isVisible())
            return;
        auto* slide = new QPropertyAnimation(sideways->horizontalScrollBar(), "value", sideways);
        slide->setDuration(180);
        slide->setEasingCurve(QEasingCurve::OutCubic);
        slide->setEndValue(0);
        slide->start(QAbstractAnimation::DeleteWhenStopped);
    });
}

} // namespace

QWidget* ZevaEditorGoodsTab::build()
{
    auto* page = new QWidget;
    auto* v = new QVBoxLayout(page);
    auto* buttons = new QHBoxLayout;
    auto* add = new QPushButton(QStringLiteral("Dodaj praznu stavku"));
    connect(add, &QPushButton::clicked, this, [this] {
        addGoodsRow();
        scrollGoodsLeft(m_goodsSideways);
    });
    auto* fromList = new QPushButton(QStringLiteral("Dodaj stavku iz sifarnika robe"));
    connect(fromList, &QPushButton::clicked, this, [this] { chooseRoba(std::nullopt); });
    m_goodsCount = new QLabel(QStringLiteral("Stavki: 0"));
    buttons->addWidget(add);
    buttons->addWidget(fromList);
    buttons->addWidget(m_goodsCount);
    buttons->addStretch(1);
    v->addLayout(buttons);
    m_goods = new QTableWidget(0, int(goodsKeys().size()));
    // The last argument of tabInGoods() tells the two routes apart: Tab out of an open editor
    // passes true and opens the next editable cell for typing, while Tab from a cell that is
    // merely current passes false and just moves.
    m_goods->setItemDelegate(new ZevaGoodsDelegate(
        m_goodsOptions, [this](bool forward) { tabInGoods(m_goods->currentRow(), m_goods->currentColumn(), forward, true); }, m_goods));
    m_goodsTabOut = new GoodsTabOut(
        [this](QObject* from, bool forward) {
            int row = m_goods->currentRow();
            int column = m_goods->currentColumn();
            // From a field in a cell: that cell, wherever the table's current cell is.
            for (int r = 0; r < m_goods->rowCount(); ++r) {
                // Only the unit and the quantity have widgets in their cells, so only these two
                // columns are searched. When the key came from the table itself nothing matches
                // and the current cell stands.
                for (const QString& key : {QStringLiteral("jm"), QStringLiteral("kolicina")}) {
                    const QWidget* cell = m_goods->cellWidget(r, goodsColumn(key));
                    if (cell && (cell == from || cell->isAncestorOf(qobject_cast<QWidget*>(from)))) {
                        row = r;
                        column = goodsColumn(key);
                    }
                }
            }
            tabInGoods(row, column, forward, false);
        },
        m_goods);
    static_cast<GoodsTabOut*>(m_goodsTabOut)->watch(m_goods);
    // The keyboard that comes to the quantity or the unit goes into its field, where typing is taken.
    m_goods->installEventFilter(this);
    // The menu, number and choice of each row stand in a narrow table beside the items, row for
    // row: same heights, one vertical position. Both scroll sideways as one, under one bar.
    m_goodsLead = new QTableWidget(0, 3);
    m_goodsLead->setObjectName(QStringLiteral("goodsLead"));
    m_goodsLead->setHorizontalHeaderLabels({QStringLiteral("Akcija"), QStringLiteral("Rbr"), QStringLiteral("Izbor")});
    m_goodsLead->setColumnWidth(kAkcijaColumn, 70);
    m_goodsLead->setColumnWidth(kRbrColumn, 55);
    m_goodsLead->setColumnWidth(kIzborColumn, 80);
    // The three column widths, 205 together, plus the frame on both sides: the table shows its
    // columns whole and never needs to scroll sideways by itself.
    m_goodsLead->setFixedWidth(70 + 55 + 80 + 2 * m_goodsLead->frameWidth());
    m_goodsLead->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_goodsLead->setSelectionMode(QAbstractItemView::NoSelection);
    m_goodsLead->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_goodsLead->setFocusPolicy(Qt::NoFocus);
    for (QTableWidget* t : {m_goods, m_goodsLead}) {
        t->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        t->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
        t->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
        t->verticalHeader()->setVisible(false);
        t->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
        t->verticalHeader()->setDefaultSectionSize(38);
        t->horizontalHeader()->setFixedHeight(34);
        t->horizontalHeader()->setTextElideMode(Qt::ElideRight);
        // Every title in bold, not only the current column's.
        QFont titles = t->horizontalHeader()->font();
        titles.setBold(true);
        t->horizontalHeader()->setFont(titles);
        t->horizontalHeader()->setHighlightSections(false);
    }
    m_goodsLead->horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // Each table follows the other. The pair does not loop, because setValue with the value a bar
    // already has emits nothing.
    connect(m_goods->verticalScrollBar(), &QScrollBar::valueChanged, m_goodsLead->verticalScrollBar(), &QScrollBar::setValue);
    connect(m_goodsLead->verticalScrollBar(), &QScrollBar::valueChanged, m_goods->verticalScrollBar(), &QScrollBar::setValue);
    // Every change to a cell passes here, whether typed, chosen from a list or set by code. The
    // category adjusts the cells that depend on it; the quantity and the unit refresh the fields
    // that lie over them.
    connect(m_goods, &QTableWidget::itemChanged, this, [this](QTableWidgetItem* item) {
        if (item->column() == goodsColumn(QStringLiteral("akcizna_kategorija")))
            onCategoryChanged(item->row());
        else if (item->column() == goodsColumn(QStringLiteral("kolicina")))
            syncKolicinaField(item->row());
        else if (item->column() == goodsColumn(QStringLiteral("jm")))
            syncUnitField(item->row());
    });
    // Tied to the model and not to the buttons, so that insertGoodsRow(), addGoodsRow() and
    // fillRoba() all get complete rows. The signal is handled inside insertRow(), so the cell
    // fields already exist when those methods write their texts.
    connect(m_goods->model(), &QAbstractItemModel::rowsInserted, this, [this](const QModelIndex&, int first, int last) {
        decorateGoodsRows(first, last);
        renumberGoods();
    });
    connect(m_goods->model(), &QAbstractItemModel::rowsRemoved, this, [this](const QModelIndex&, int first, int last) {
        // From the last row to the first, because removing a row shifts the numbers of those after
        // it.
        for (int r = last; r >= first; --r)
            m_goodsLead->removeRow(r);
        renumberGoods();
    });
    // A keyboard move onto the quantity or the unit puts the cursor into its field, also a move up
    // or down from another row's field (those keys reach the table through the field).
    connect(m_goods, &QTableWidget::currentCellChanged, this, [this](int row, int column) {
        showGoodsCell(row, column);
        // Code also changes the current cell, for example after an article is filled in. The field
        // takes the keyboard only when the table or something inside it already has it, so such a
        // change does not pull the cursor away from another part of the editor.
        const QWidget* focus = QApplication::focusWidget();
        const bool keyboardHere = m_goods->hasFocus() || (focus && m_goods->isAncestorOf(focus));
        if (!keyboardHere)
            return;
        if (QLineEdit* f = goodsCellField(row, column)) {
            f->setFocus();
            f->selectAll();
        }
    });
    // The item menu also opens from the keyboard (the menu key, Shift+F10) for the current row.
    m_goods->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_goods, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
        // A request from the keyboard may give a position that lies over no row; the current row
        // is used then, and with no current row there is no menu.
        const int at = m_goods->indexAt(pos).row();
        const int row = at >= 0 ? at : m_goods->currentRow();
        if (row >= 0)
            showGoodsMenu(row, m_goods->viewport()->mapToGlobal(pos));
    });
    // The tables at their whole width side by side, in an area that scrolls them sideways under
    // its bar, always shown; each table scrolls its rows under its own fixed header.
    auto* strip = new QWidget;
    auto* tables = new QHBoxLayout(strip);
    tables->setContentsMargins(0, 0, 0, 0);
    tables->setSpacing(0);
    tables->addWidget(m_goodsLead);
    tables->addWidget(m_goods);
    tables->addStretch(1);
    m_goodsSideways = new QScrollArea;
    m_goodsSideways->setObjectName(QStringLiteral("goodsSideways"));
    m_goodsSideways->setFrameShape(QFrame::NoFrame);
    m_goodsSideways->setFocusPolicy(Qt::NoFocus);
    m_goodsSideways->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_goodsSideways->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_goodsSideways->setWidgetResizable(true);
    m_goodsSideways->setWidget(strip);
    connect(m_goods->horizontalHeader(), &QHeaderView::sectionResized, this, [this] { fitGoodsWidth(); });
    // Default settings give the table its standard titles and widths at once, so the page is
    // usable before loadItemExtraSettings() has an answer. It comes after the connection above and
    // needs the table to exist.
    applyItemExtraSettings({});
    // The items' own scrollbar, 8 wide and always shown, in the strip the sideways area leaves
    // free at its right: from under the header to above the sideways scrollbar.
    auto* itemsBox = new QWidget;
    auto* itemsLayout = new QHBoxLayout(itemsBox);
    // The 18 free at the right hold the bar: 8 wide and 2 from the edge, which leaves a gap of 8
    // to the items.
    itemsLayout->setContentsMargins(0, 0, 18, 0);
    itemsLayout->addWidget(m_goodsSideways);
    m_goods->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* itemsBar = new ZuvFixedScrollBar(ZuvFixedScrollBar::Style::Editor, m_goods->verticalScrollBar(), itemsBox);
    itemsBar->setObjectName(QStringLiteral("goodsScrollBar"));
    // 34 is the fixed height of the titles and 14 is kept free at the bottom, so in a box 400 high
    // the bar runs from 34 and is 352 high.
    itemsBar->placeIn(itemsBox, 34, 14, 2);
    v->addWidget(itemsBox, 1);
    // F2 on an item chooses its article from the code list; on its unit, a unit an e-dispatch note
    // can carry.
    auto* pick = new QShortcut(QKeySequence(Qt::Key_F2), m_goods);
    // With the children included, F2 also works while the cursor is in a row's quantity or unit
    // field.
    pick->setContext(Qt::WidgetWithChildrenShortcut);
    connect(pick, &QShortcut::activated, this, [this] {
        const int row = m_goods->currentRow();
        if (row >= 0 && m_goods->currentColumn() == goodsColumn(QStringLiteral("jm")))
            chooseJm(row);
        else
            chooseRoba(row >= 0 ? std::optional<int>(row) : std::nullopt);
    });
    return page;
}

// A hidden column adds nothing to the header's length. The standard columns without the buyer's
// code come to 1,475 (130 + 320 + 150 + 155 + 160 + 170 + 220 + 170), plus the frame. This must
// run again after any change of columns or widths, or the table would cut off its last columns
// with no bar of its own to reach them.
void ZevaEditorGoodsTab::fitGoodsWidth()
{
    // As wide as its shown columns: the sideways area, not the table, scrolls them.
    m_goods->setFixedWidth(m_goods->horizontalHeader()->length() + 2 * m_goods->frameWidth());
}

// The area may not exist yet while build() is running, hence the first test. The column is given
// to ensureVisible as its middle with a margin of half its width plus 1: a column 150 wide gets 76
// on each side, which takes in the grid line.
void ZevaEditorGoodsTab::showGoodsCell(int row, int column)
{
    if (!m_goodsSideways || row < 0 || column < 0)
        return;
    // The column whole, its title and its grid line too.
    const int width = m_goods->columnWidth(column);
    const QPoint centre = m_goods->viewport()->mapTo(m_goodsSideways->widget(), QPoint(m_goods->columnViewportPosition(column) + width / 2, 0));
    m_goodsSideways->ensureVisible(centre.x(), centre.y(), width / 2 + 1, 0);
}

// Button and field handlers capture their widget and ask here for its row when they fire, because
// a row number captured at creation would be wrong after an insert or removal above it. A result
// of -1 means that the widget no longer stands in that column, and the handlers then do nothing.
int ZevaEditorGoodsTab::goodsRowOf(const QTableWidget* table, const QWidget* cell, int column) const
{
    for (int r = 0; r < table->rowCount(); ++r) {
        if (table->cellWidget(r, column) == cell)
            return r;
    }
    return -1;
}

void ZevaEditorGoodsTab::decorateGoodsRows(int first, int last)
{
    const int quantityColumn = goodsColumn(QStringLiteral("kolicina"));
    const int unitColumn = goodsColumn(QStringLiteral("jm"));
    for (int row = first; row <= last; ++row) {
        // The unit: the dispatch units by F2 or the button, a typed one tested on Enter. A note
        // carries the SEF code, so the picker writes the code, not the goods' short label.
        auto* unit = new SefUnitField(zuvDesktopSession(m_session), goodsText(row, QStringLiteral("jm")), true, true, false);
        unit->setObjectName(QStringLiteral("goodsUnit"));
        unit->lineEdit()->setPlaceholderText(QStringLiteral("JM"));
        unit->lineEdit()->setAccessibleName(QStringLiteral("JM"));
        m_goods->setCellWidget(row, unitColumn, unit);
        // Writes to the cell only when the trimmed text differs, and syncUnitField() compares the
        // same way, so field and cell settle after one round. Typing "kg " leaves "kg" in the cell
        // and does not reset the field under the cursor.
        connect(unit->lineEdit(), &QLineEdit::textChanged, this, [this, unit, unitColumn](const QString& text) {
            const int r = goodsRowOf(m_goods, unit, unitColumn);
            if (r >= 0 && goodsText(r, QStringLiteral("jm")) != text.trimmed())
                setGoodsText(r, QStringLiteral("jm"), text.trimmed());
        });

        // Rows are added here in rising order at the same index as in the items table, which keeps
        // the two tables row for row.
        m_goodsLead->insertRow(row);
        auto* menu = new QToolButton;
        menu->setObjectName(QStringLiteral("goodsMenu"));
        zuvSetIconOnly(menu, ZuvIcon::Menu, QStringLiteral("Akcije za stavku"));
        menu->setAutoRaise(true);
        // The menu key and F2 reach them from the row: Tab does not stop at every row's buttons.
        menu->setFocusPolicy(Qt::NoFocus);
        connect(menu, &QToolButton::clicked, this, [this, menu] {
            const int r = goodsRowOf(m_goodsLead, menu, kAkcijaColumn);
            if (r >= 0)
                showGoodsMenu(r, menu->mapToGlobal(QPoint(0, menu->height())));
        });
        m_goodsLead->setCellWidget(row, kAkcijaColumn, menu);

        // Left empty here; renumberGoods() fills it once all inserted rows have their items.
        auto* number = new QTableWidgetItem;
        number->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        number->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
        m_goodsLead->setItem(row, kRbrColumn, number);

        auto* choose = new QToolButton;
        choose->setObjectName(QStringLiteral("goodsChoose"));
        zuvSetIconOnly(choose, ZuvIcon::Search, QStringLiteral("Odaberi robu"));
        choose->setAutoRaise(true);
        choose->setFocusPolicy(Qt::NoFocus);
        connect(choose, &QToolButton::clicked, this, [this, choose] {
            const int r = goodsRowOf(m_goodsLead, choose, kIzborColumn);
            if (r >= 0)
                chooseRoba(r);
        });
        m_goodsLead->setCellWidget(row, kIzborColumn, choose);

        auto* cell = new QWidget;
        auto* h = new QHBoxLayout(cell);
        h->setContentsMargins(2, 2, 2, 2);
        h->setSpacing(2);
        auto* minus = new QToolButton;
        minus->setObjectName(QStringLiteral("kolicinaMinus"));
        zuvSetIconOnly(minus, ZuvIcon::Remove, QStringLiteral("Smanji količinu za 1"));
        auto* field = new QLineEdit;
        field->setObjectName(QStringLiteral("kolicinaField"));
        field->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
        auto* plus = new QToolButton;
        plus->setObjectName(QStringLiteral("kolicinaPlus"));
        zuvSetIconOnly(plus, ZuvIcon::Add, QStringLiteral("Povećaj količinu za 1"));
        h->addWidget(minus);
        h->addWidget(field, 1);
        h->addWidget(plus);
        m_goods->setCellWidget(row, quantityColumn, cell);
        connect(minus, &QToolButton::clicked, this, [this, cell, quantityColumn] {
            const int r = goodsRowOf(m_goods, cell, quantityColumn);
            if (r >= 0)
                changeKolicina(r, -1);
        });
        connect(plus, &QToolButton::clicked, this, [this, cell, quantityColumn] {
            const int r = goodsRowOf(m_goods, cell, quantityColumn);
            if (r >= 0)
                changeKolicina(r, 1);
        });
        // textEdited fires for typing only. When syncKolicinaField() sets the field from the cell,
        // nothing is written back.
        connect(field, &QLineEdit::textEdited, this, [this, cell, quantityColumn](const QString& text) {
            const int r = goodsRowOf(m_goods, cell, quantityColumn);
            if (r >= 0)
                setGoodsText(r, QStringLiteral("kolicina"), text);
        });
        connect(field, &QLineEdit::returnPressed, this, [this, cell, quantityColumn] {
            const int r = goodsRowOf(m_goods, cell, quantityColumn);
            if (r < 0)
                return;
            // The current cell moves on before the table takes the focus. In the other order the
            // focus handling in eventFilter() would find the quantity still current and send the
            // cursor back into its field.
            m_goods->setCurrentCell(r, goodsColumn(QStringLiteral("barkod")));
            m_goods->setFocus();
            checkKolicinaZero(r);
        });
        syncKolicinaField(row);
        // Comes last because watch() reaches only the children that are already there.
        static_cast<GoodsTabOut*>(m_goodsTabOut)->watch(unit);
        static_cast<GoodsTabOut*>(m_goodsTabOut)->watch(cell);
    }
}

// Null means that the cell has no field of its own, and callers then leave the keyboard with the
// table. During the build of a row its field may not be there yet, which also gives null.
QLineEdit* ZevaEditorGoodsTab::goodsCellField(int row, int column) const
{
    if (row < 0)
        return nullptr;
    if (column == goodsColumn(QStringLiteral("kolicina")))
        return kolicinaField(row);
    if (column == goodsColumn(QStringLiteral("jm")) && unitField(row))
        return unitField(row)->lineEdit();
    return nullptr;
}

// Steps one column at a time, wraps at the row's ends and passes over hidden columns. With nine
// columns and the last one hidden, Tab from column 7 goes to 8, which is hidden, then to column 0
// of the next row. Shift+Tab from the first cell wraps to row -1, which ends the loop and leaves
// the items. A negative row, meaning no current cell, leaves them as well.
void ZevaEditorGoodsTab::tabInGoods(int row, int column, bool forward, bool edit)
{
    const int columns = m_goods->columnCount();
    int r = std::max(row, 0);
    int c = column;
    do {
        c += forward ? 1 : -1;
        if (c >= columns) {
            c = 0;
            ++r;
        } else if (c < 0) {
            c = columns - 1;
            --r;
        }
    } while (r >= 0 && r < m_goods->rowCount() && m_goods->isColumnHidden(c));
    if (row < 0 || r < 0 || r >= m_goods->rowCount()) {
        leaveGoods(forward);
        return;
    }
    m_goods->setCurrentCell(r, c);
    if (QLineEdit* f = goodsCellField(r, c)) {
        f->setFocus(forward ? Qt::TabFocusReason : Qt::BacktabFocusReason);
        f->selectAll();
        return;
    }
    m_goods->setFocus(forward ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    // A cell whose item is not editable, such as the packaging of an item without a category, is
    // only made current and no editor is opened.
    if (QTableWidgetItem* item = m_goods->item(r, c); edit && item && (item->flags() & Qt::ItemIsEditable))
        m_goods->editItem(item);
}

void ZevaEditorGoodsTab::leaveGoods(bool forward)
{
    // The next widget outside the items in the order Tab walks, past the table's own cells.
    QWidget* w = m_goods;
    // Qt's focus chain is a ring, so coming back to the table means that nothing else can take the
    // focus, and it stays where it was. The limit of 2,000 steps bounds the walk in any case.
    // Widgets inside the table or outside the editor are passed over.
    for (int guard = 0; guard < 2000; ++guard) {
        w = forward ? w->nextInFocusChain() : w->previousInFocusChain();
        if (!w || w == m_goods)
            return;
        if (m_goods->isAncestorOf(w) || !m_editor->isAncestorOf(w))
            continue;
        if (w->isVisible() && w->isEnabled() && (w->focusPolicy() & Qt::TabFocus)) {
            w->setFocus(forward ? Qt::TabFocusReason : Qt::BacktabFocusReason);
            return;
        }
    }
}

bool ZevaEditorGoodsTab::eventFilter(QObject* object, QEvent* event)
{
    if (object == m_goods && event->type() == QEvent::FocusIn) {
        if (QLineEdit* f = goodsCellField(m_goods->currentRow(), m_goods->currentColumn())) {
            // Moving the focus waits until the table has finished with its own focus event. The
            // field is the timer's context, so if its row is removed before the timer fires, the
            // call is dropped.
            QTimer::singleShot(0, f, [f] {
                f->setFocus();
                f->selectAll();
            });
        }
    }
    return QObject::eventFilter(object, event);
}

void ZevaEditorGoodsTab::syncKolicinaField(int row)
{
    QLineEdit* f = kolicinaField(row);
    const QTableWidgetItem* item = m_goods->item(row, goodsColumn(QStringLiteral("kolicina")));
    const QString text = item ? item->text() : QString();
    // Setting equal text again would throw the cursor to the end, so the field is left alone while
    // the user types in it: "1," goes into the cell as "1," and comes back the same.
    if (f && f->text() != text)
        f->setText(text);
}

void ZevaEditorGoodsTab::syncUnitField(int row)
{
    SefUnitField* f = unitField(row);
    const QString text = goodsText(row, QStringLiteral("jm"));
    if (f && f->lineEdit()->text().trimmed() != text)
        f->lineEdit()->setText(text);
}

SefUnitField* ZevaEditorGoodsTab::unitField(int row) const
{
    return qobject_cast<SefUnitField*>(m_goods->cellWidget(row, goodsColumn(QStringLiteral("jm"))));
}

void ZevaEditorGoodsTab::renumberGoods()
{
    // Numbers every row from 1 again after each insert or removal, since all rows below the change
    // have moved. The counter reads the items table, which has already changed when this runs.
    for (int r = 0; r < m_goodsLead->rowCount(); ++r) {
        if (QTableWidgetItem* number = m_goodsLead->item(r, kRbrColumn))
            number->setText(QString::number(r + 1));
    }
    if (m_goodsCount)
        m_goodsCount->setText(QStringLiteral("Stavki: ") + QString::number(m_goods->rowCount()));
}

void ZevaEditorGoodsTab::showGoodsMenu(int row, const QPoint& globalPos)
{
    auto* menu = new QMenu(m_editor);
    menu->setObjectName(QStringLiteral("goodsItemMenu"));
    menu->setAttribute(Qt::WA_DeleteOnClose);
    // The row is followed through inserts and removals while the menu is open.
    const QPersistentModelIndex at(m_goods->model()->index(row, 0));
    // If the row was removed while the menu was open, the persistent index is invalid and the
    // choice does nothing.
    connect(menu->addAction(QStringLiteral("Umetni stavku")), &QAction::triggered, this, [this, at] {
        if (at.isValid())
            insertGoodsRow(at.row());
    });
    connect(menu->addAction(QStringLiteral("Obriši stavku")), &QAction::triggered, this, [this, at] {
        if (at.isValid())
            removeGoodsRow(at.row());
    });
    menu->popup(globalPos);
}

// The new item goes above the given row, and a row equal to the row count appends. Filling it with
// an empty map gives each standard cell an item and sets which cells can be edited.
void ZevaEditorGoodsTab::insertGoodsRow(int row)
{
    if (row < 0 || row > m_goods->rowCount())
        return;
    m_goods->insertRow(row);
    setGoodsRow(row, {});
}

void ZevaEditorGoodsTab::removeGoodsRow(int row)
{
    if (row >= 0 && row < m_goods->rowCount())
        m_goods->removeRow(row);
}

QToolButton* ZevaEditorGoodsTab::goodsMenuButton(int row) const
{
    return qobject_cast<QToolButton*>(m_goodsLead->cellWidget(row, kAkcijaColumn));
}

QToolButton* ZevaEditorGoodsTab::goodsChooseButton(int row) const
{
    return qobject_cast<QToolButton*>(m_goodsLead->cellWidget(row, kIzborColumn));
}

QLineEdit* ZevaEditorGoodsTab::kolicinaField(int row) const
{
    QWidget* cell = m_goods->cellWidget(row, goodsColumn(QStringLiteral("kolicina")));
    return cell ? cell->findChild<QLineEdit*>(QStringLiteral("kolicinaField")) : nullptr;
}

// Only the sign of delta counts: a negative one finds the minus button, zero or more the plus
// button.
QToolButton* ZevaEditorGoodsTab::kolicinaButton(int row, int delta) const
{
    QWidget* cell = m_goods->cellWidget(row, goodsColumn(QStringLiteral("kolicina")));
    return cell ? cell->findChild<QToolButton*>(delta < 0 ? QStringLiteral("kolicinaMinus") : QStringLiteral("kolicinaPlus")) : nullptr;
}

// Takes a comma or a point as the decimal mark, so "2,5" is 2.5. Blank or unreadable text counts
// as 0, which makes the plus button turn an empty quantity into 1.
double ZevaEditorGoodsTab::kolicinaValue(const QString& text)
{
    bool ok = false;
    const double v = QString(text.trimmed()).replace(u',', u'.').toDouble(&ok);
    return ok ? v : 0.0;
}

QString ZevaEditorGoodsTab::formatKolicina(double value)
{
    return ZevaWorkflowRules::formatQuantity(value);
}

// Without a visible editor there is nobody to ask, and the answer is no, so nothing is deleted.
// The question shows the row counted from 1, as the number column does.
QCoro::Task<bool> ZevaEditorGoodsTab::confirmDeleteRobaRow(int row)
{
    if (!m_editor->isVisible())
        co_return false;
    const QString title = QStringLiteral("Brisanje stavke");
    const QString text = QStringLiteral("Količina je nula. Da li želite da obrišete stavku ") + QString::number(row + 1) + u'?';
    co_return co_await m_services.confirm(title, text, false);
}

// A result above zero is written at once: 2,5 less 1 gives 1.5. Zero or less is never written but
// becomes the question of deleting the item, so 1 less 1 and 0,5 less 1 both ask, and a refusal
// leaves the old quantity. After the wait the object may be gone, so self is tested before any
// member is used.
QCoro::Task<void> ZevaEditorGoodsTab::changeKolicina(int row, int delta)
{
    QPointer<ZevaEditorGoodsTab> self(this);
    const double next = kolicinaValue(goodsText(row, QStringLiteral("kolicina"))) + delta;
    if (next > 0) {
        setGoodsText(row, QStringLiteral("kolicina"), formatKolicina(next));
        co_return;
    }
    const bool yes = co_await confirmDeleteRobaRow(row);
    if (self && yes && m_editor->isVisible())
        removeGoodsRow(row);
}

// Asks only about text that really reads as zero, such as "0" or "0,00". Empty or unreadable text
// is left alone, unlike in kolicinaValue(), where both would count as 0.
QCoro::Task<void> ZevaEditorGoodsTab::checkKolicinaZero(int row)
{
    QPointer<ZevaEditorGoodsTab> self(this);
    const QString text = QString(goodsText(row, QStringLiteral("kolicina"))).replace(u',', u'.');
    bool ok = false;
    const double v = text.toDouble(&ok);
    if (text.isEmpty() || !ok || v != 0 || row < 0 || row >= m_goods->rowCount())
        co_return;
    const bool yes = co_await confirmDeleteRobaRow(row);
    if (self && yes && m_editor->isVisible())
        removeGoodsRow(row);
}

// The order of the keys is the order of the columns. fillRoba() writes columns 0 to 3 by number,
// the delegate expects the packaging right after the category, and the titles and widths in
// applyItemExtraSettings() follow the same order, so a key that is added or moved must be changed
// in all of these.
const QStringList& ZevaEditorGoodsTab::goodsKeys()
{
    static const QStringList k{"sifra", "naziv", "jm", "kolicina", "barkod", "akcizna_kategorija", "tip_pakovanja_gramaza",
                               "sifra_robne_marke", "sifra_kupca"};
    return k;
}

// The firm's columns follow the nine standard ones, so the second of them is column 10. A standard
// key is looked up first and wins over an extra column of the same name. An unknown key gives -1,
// which goodsText() reads as empty and setGoodsText() ignores.
int ZevaEditorGoodsTab::goodsColumn(const QString& key) const
{
    if (const qsizetype i = goodsKeys().indexOf(key); i >= 0)
        return int(i);
    for (int i = 0; i < m_extra.columns.size(); ++i) {
        if (m_extra.columns[i].name == key.trimmed())
            return int(goodsKeys().size()) + i;
    }
    return -1;
}

QString ZevaEditorGoodsTab::goodsText(int row, const QString& key) const
{
    const int c = goodsColumn(key);
    const QTableWidgetItem* item = c >= 0 ? m_goods->item(row, c) : nullptr;
    return item ? item->text().trimmed() : QString();
}

// Creating or changing the item sends itemChanged, and through it the quantity and unit fields
// follow. Writing here is therefore enough; the fields need no separate call.
void ZevaEditorGoodsTab::setGoodsText(int row, const QString& key, const QString& text)
{
    const int c = goodsColumn(key);
    if (c < 0 || row < 0 || row >= m_goods->rowCount())
        return;
    if (QTableWidgetItem* item = m_goods->item(row, c))
        item->setText(text);
    else
        m_goods->setItem(row, c, new QTableWidgetItem(text));
}

void ZevaEditorGoodsTab::setGoodsRow(int row, const QVariantMap& item)
{
    for (const QString& key : goodsKeys())
        setGoodsText(row, key, ZevaRow::text(item.value(key)));
    // Extra values wait with the row until the firm's columns are known.
    const QVariant extra = item.contains(QStringLiteral("extra_props")) ? item.value(QStringLiteral("extra_props"))
                                                                         : item.value(QStringLiteral("additional_item_properties"));
    // The raw extra value stays on the item of column 0, which the loop above has just made sure
    // exists. applyItemExtraSettings() reads it from there when the firm's columns arrive after
    // the row was loaded.
    if (QTableWidgetItem* first = m_goods->item(row, 0))
        first->setData(Qt::UserRole, extra);
    const QMap<QString, QString> values = zevaExtraPropsFrom(m_extra.columns, extra);
    for (auto it = values.begin(); it != values.end(); ++it)
        setGoodsText(row, it.key(), it.value());
    // The category's own signal came while the packaging and the brand code were not written yet.
    // This last call judges the full row, clears what the category does not permit and sets which
    // cells can be edited.
    onCategoryChanged(row);
}

// Every value goes out as the trimmed text of its cell. The extra columns are gathered by name
// under extra_props, and only columns in the present settings are included.
QJsonObject ZevaEditorGoodsTab::goodsRowJson(int row) const
{
    QJsonObject o;
    for (const QString& key : goodsKeys())
        o.insert(key, goodsText(row, key));
    QMap<QString, QString> extra;
    for (const ZevaExtraColumn& c : m_extra.columns)
        extra.insert(c.name, goodsText(row, c.name));
    o.insert(QStringLiteral("extra_props"), zevaExtraPropsJson(m_extra.columns, extra));
    return o;
}

void ZevaEditorGoodsTab::applyItemExtraSettings(const ZevaItemExtraSettings& settings)
{
    // Values kept by column name, so that a column that stays keeps what was typed.
    QList<QMap<QString, QString>> kept;
    // Must run before m_extra is replaced, since goodsText() finds the extra columns through the
    // old settings.
    for (int r = 0; r < m_goods->rowCount(); ++r) {
        QMap<QString, QString> values;
        for (const ZevaExtraColumn& c : m_extra.columns)
            values.insert(c.name, goodsText(r, c.name));
        kept.append(values);
    }
    m_extra = settings;
    const int fixed = int(goodsKeys().size());
    m_goods->setColumnCount(fixed + int(m_extra.columns.size()));
    QStringList headers{QStringLiteral("Šifra *"), QStringLiteral("Naziv *"), QStringLiteral("jm *"), QStringLiteral("Količina *"),
                        QStringLiteral("Barkod"), QStringLiteral("Akcizna kateg. *"), QStringLiteral("Tip pakovanja/gramaža *"),
                        QStringLiteral("Šifra robne marke *"), QStringLiteral("Šifra kupca")};
    for (const ZevaExtraColumn& c : m_extra.columns)
        headers.append(c.name);
    m_goods->setHorizontalHeaderLabels(headers);
    m_goods->setColumnHidden(goodsColumn(QStringLiteral("sifra_kupca")), !m_extra.buyerCode);
    // One width for each key of goodsKeys(), in its order; the firm's columns get 165 each.
    const int widths[] = {130, 320, 150, 155, 160, 170, 220, 170, 165};
    for (int c = 0; c < m_goods->columnCount(); ++c)
        m_goods->setColumnWidth(c, c < fixed ? widths[c] : 165);
    fitGoodsWidth();
    for (int r = 0; r < m_goods->rowCount(); ++r) {
        const QTableWidgetItem* first = m_goods->item(r, 0);
        const QMap<QString, QString> pending = zevaExtraPropsFrom(m_extra.columns, first ? first->data(Qt::UserRole) : QVariant());
        for (const ZevaExtraColumn& c : m_extra.columns) {
            // Text that was in the cell before comes first. Only an empty one takes the value that
            // has waited on the row since it was loaded.
            const QString typed = kept[r].value(c.name);
            setGoodsText(r, c.name, typed.isEmpty() ? pending.value(c.name) : typed);
        }
    }
}

// Without a category the packaging is cleared. A category with packaging types keeps only a value
// from its list, and one without types keeps whatever text is there. The brand code is cleared
// where the category does not allow it.
void ZevaEditorGoodsTab::onCategoryChanged(int row)
{
    const QString category = goodsText(row, QStringLiteral("akcizna_kategorija"));
    const QStringList types = m_goodsOptions.packagingFor(category);
    const QString packaging = goodsText(row, QStringLiteral("tip_pakovanja_gramaza"));
    // Clearing a cell and changing its flags would each send itemChanged again. Only the table's
    // signals are held back: the model still tells the view, so the cells repaint.
    QSignalBlocker quiet(m_goods);
    if (category.isEmpty() || (!types.isEmpty() && !types.contains(packaging)))
        setGoodsText(row, QStringLiteral("tip_pakovanja_gramaza"), QString());
    if (!m_goodsOptions.brandAllowed(category))
        setGoodsText(row, QStringLiteral("sifra_robne_marke"), QString());
    // Packaging needs a category; the brand code a category that allows it.
    for (const auto& [key, editable] : {std::pair{"tip_pakovanja_gramaza", !category.isEmpty()},
                                        std::pair{"sifra_robne_marke", m_goodsOptions.brandAllowed(category)}}) {
        const int c = goodsColumn(QString::fromLatin1(key));
        // Editability is a flag of the item, so a cell without an item gets one first. Only the
        // editable flag is switched; the others stay as they were.
        if (!m_goods->item(row, c))
            m_goods->setItem(row, c, new QTableWidgetItem);
        QTableWidgetItem* item = m_goods->item(row, c);
        item->setFlags(editable ? item->flags() | Qt::ItemIsEditable : item->flags() & ~Qt::ItemIsEditable);
    }
}

// Failure is not reported: the settings then keep their defaults and are applied all the same, and
// m_extraLoaded is set in both cases. It therefore means that the attempt is over, not that the
// firm has extra columns.
QCoro::Task<void> ZevaEditorGoodsTab::loadItemExtraSettings()
{
    QPointer<ZevaEditorGoodsTab> self(this);
    ZevaItemExtraSettings settings;
    try {
        const server::ApiClient api(m_session.displayWorkServerUrl());
        QFuture<QJsonObject> read = api.getSetting(m_session.firmId(), m_session.displayPosGod(), m_session.bearerToken());
        const QJsonObject reply = co_await zeva::awaited(std::move(read));
        settings = ZevaItemExtraSettings::fromJson(reply.value(QStringLiteral("vrednost")));
    } catch (const std::exception&) {
        // Without the setting the goods keep the standard columns.
    }
    if (!self)
        co_return;
    // The function holds the local settings by reference, so the service has to run it before this
    // coroutine ends and must not keep it for later.
    if (m_services.automatic)
        m_services.automatic([this, &settings] { applyItemExtraSettings(settings); });
    else
        applyItemExtraSettings(settings);
    m_extraLoaded = true;
}

QString ZevaEditorGoodsTab::normalizeJm(const QString& text)
{
    const QString t = text.trimmed();
    if (t.isEmpty())
        return t;
    // The unit list's own form: an exact match first ("m" and "M" are different units), then
    // the first that differs only in letter case.
    for (const SefUnit& u : sefDispatchUnits()) {
        if (u.zuv == t)
            return u.zuv;
    }
    // A second pass, so that an exact match further down the list is not lost to an earlier one in
    // other letter case. A unit the list does not have is returned trimmed and otherwise as typed.
    for (const SefUnit& u : sefDispatchUnits()) {
        if (u.zuv.compare(t, Qt::CaseInsensitive) == 0)
            return u.zuv;
    }
    return t;
}

QCoro::Task<void> ZevaEditorGoodsTab::chooseRoba(std::optional<int> target)
{
    QPointer<ZevaEditorGoodsTab> self(this);
    const std::optional<QVariantMap> row = co_await m_services.pickRoba();
    // A cancelled choice changes nothing, not even the blank item.
    if (!self || !row)
        co_return;
    // The blank item a new note opens with takes the first article instead of staying behind it.
    if (!target && m_goods->rowCount() == 1 && goodsBlank())
        target = 0;
    // Worked out before fillRoba(), which appends the row: afterwards the row count would no
    // longer tell a new item from a filled one. The view slides left only for a new one.
    const bool added = !target || *target < 0 || *target >= m_goods->rowCount();
    fillRoba(target, *row);
    if (added)
        scrollGoodsLeft(m_goodsSideways);
}

void ZevaEditorGoodsTab::fillRoba(std::optional<int> target, const QVariantMap& article)
{
    // Three rounds, each trying all the keys in the given order before the next begins: the exact
    // key, the key in other letter case, then the article's raw_json. A filled exact "jm" thus
    // wins over a "TEL" in capitals, though "tel" stands first in the list. Empty values are
    // passed over, and raw_json that cannot be parsed acts as an empty object.
    const auto value = [&article](const QStringList& keys) {
        for (const QString& k : keys) {
            if (const QString t = ZevaRow::text(article.value(k)); !t.isEmpty())
                return t;
        }
        for (const QString& k : keys) {
            for (auto it = article.begin(); it != article.end(); ++it) {
                if (it.key().compare(k, Qt::CaseInsensitive) == 0 && !ZevaRow::text(it.value()).isEmpty())
                    return ZevaRow::text(it.value());
            }
        }
        // Fields the local list does not keep in columns live in the row's raw_json.
        const QJsonObject raw = QJsonDocument::fromJson(ZevaRow::text(article.value(QStringLiteral("raw_json"))).toUtf8()).object();
        for (const QString& k : keys) {
            for (auto it = raw.begin(); it != raw.end(); ++it) {
                if (it.key().compare(k, Qt::CaseInsensitive) == 0 && !ZevaRow::text(it.value().toVariant()).isEmpty())
                    return ZevaRow::text(it.value().toVariant());
            }
        }
        return QString();
    };
    // No target, or one past the last row because items were removed while the list was open,
    // appends a new item instead of dropping the chosen article.
    int row = target.value_or(-1);
    if (row < 0 || row >= m_goods->rowCount()) {
        row = m_goods->rowCount();
        m_goods->insertRow(row);
    }
    const auto set = [this, row](int column, const QString& text) {
        if (QTableWidgetItem* item = m_goods->item(row, column))
            item->setText(text);
        else
            m_goods->setItem(row, column, new QTableWidgetItem(text));
    };
    set(0, value({QStringLiteral("sifra")}));
    set(1, value({QStringLiteral("naziv")}));
    set(2, normalizeJm(value({QStringLiteral("tel"), QStringLiteral("jm"), QStringLiteral("jedmere"), QStringLiteral("jed_mere"),
                              QStringLiteral("jedinica_mere")})));
    const QString barkod = value({QStringLiteral("barkod")});
    setGoodsText(row, QStringLiteral("barkod"), barkod.isEmpty() ? value({QStringLiteral("matbr")}) : barkod);
    setGoodsText(row, QStringLiteral("sifra_robne_marke"), value({QStringLiteral("marka")}));
    if (m_extra.buyerCode)
        setGoodsText(row, QStringLiteral("sifra_kupca"), value({m_extra.buyerCodeSource}));
    for (const ZevaExtraColumn& c : m_extra.columns) {
        if (!c.source.isEmpty())
            setGoodsText(row, c.name, zevaExtraValueForColumn(c.name, value({c.source})));
    }
    // A quantity already entered survives a change of article: 3 stays 3, while blank or zero
    // becomes 1.
    const QString quantity = m_goods->item(row, 3) ? m_goods->item(row, 3)->text() : QString();
    if (quantity.trimmed().isEmpty() || ZevaWorkflowRules::quantity(quantity) == 0)
        set(3, QStringLiteral("1"));
    // Leaves the quantity current, the value most likely to be typed next. If the keyboard is in
    // the table, its field takes the cursor with the text selected.
    m_goods->setCurrentCell(row, 3);
}

void ZevaEditorGoodsTab::addGoodsRow(const QString& sifra, const QString& naziv, const QString& jm, const QString& kolicina)
{
    // The blank row the editor opens with takes the first item.
    int row = m_goods->rowCount();
    // The only row is reused when a code is given and its own code and name are both empty. "Dodaj
    // praznu stavku" passes no code and so always adds a row, even after a blank one.
    if (row == 1 && !sifra.isEmpty() && m_goods->item(0, 1) && m_goods->item(0, 1)->text().isEmpty() && m_goods->item(0, 0)->text().isEmpty())
        row = 0;
    else
        m_goods->insertRow(row);
    setGoodsRow(row, {{"sifra", sifra}, {"naziv", naziv}, {"jm", jm}, {"kolicina", kolicina}});
}

QCoro::Task<void> ZevaEditorGoodsTab::chooseJm(int row)
{
    QPointer<ZevaEditorGoodsTab> self(this);
    // The row's unit field chooses and keeps the cell in step.
    if (SefUnitField* field = unitField(row)) {
        QCoro::Task<> choosing = field->choose();
        co_await choosing;
        co_return;
    }
    std::optional<QString> chosen;
    // C++ does not allow co_await inside a catch block, so the text is kept here and the message
    // is shown after it.
    QString failure;
    try {
        QCoro::Task<std::optional<QString>> picking
            = openSefUnitPicker(m_editor, goodsText(row, QStringLiteral("jm")), true, zuvDesktopSession(m_session), SefUnitPickerOptions{.dispatch = true});
        chosen = co_await picking;
    } catch (const std::exception& e) {
        failure = QStringLiteral("Učitavanje jedinica mere: ") + zeva::failureText(e);
    }
    if (self && !failure.isEmpty()) {
        co_await m_services.message(failure);
        co_return;
    }
    // The picker may have been cancelled or the last rows removed during the wait; in both cases
    // nothing is written.
    if (!self || !chosen || row >= m_goods->rowCount())
        co_return;
    setGoodsText(row, QStringLiteral("jm"), normalizeJm(*chosen));
    m_goods->setFocus();
    m_goods->setCurrentCell(row, goodsColumn(QStringLiteral("jm")));
}

} // namespace zuv
