#include "ui/table/zuv_table.h"

#include "platform/app_error.h"
#include "ui/table/zuv_date_display.h"
#include "ui/table/zuv_date_picker_dialog.h"
#include "ui/table/zuv_edit_input.h"
#include "ui/table/zuv_parameter_scroll_pane.h"
#include "ui/table/zuv_quantity.h"
#include "ui/table/zuv_row_copy_memory.h"
#include "ui/table/zuv_table_appearance.h"
#include "ui/table/zuv_table_choice_field.h"
#include "ui/table/zuv_table_dialogs.h"
#include "ui/table/zuv_table_form.h"
#include "ui/table/zuv_table_menu_item.h"
#include "ui/table/zuv_table_navigation.h"

#include <QAbstractButton>
#include <QAbstractSlider>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QCoro/QCoroTimer>
#include <QDialog>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>
#include <QToolTip>
#include <QVBoxLayout>

namespace zuv {

namespace {

QList<QPointer<ZuvTable>>& liveTables()
{
    static QList<QPointer<ZuvTable>> tables;
    return tables;
}

// Grid lines as one-pixel fills: a line drawn with a pen goes through the stroker and, for long
// lines, the same thread pool.
void hLine(QPainter& p, int x1, int x2, int y, const QColor& color)
{
    if (x2 >= x1)
        p.fillRect(QRect(x1, y, x2 - x1 + 1, 1), color);
}

void vLine(QPainter& p, int x, int y1, int y2, const QColor& color)
{
    if (y2 >= y1)
        zuvFillInStrips(p, QRect(x, y1, 1, y2 - y1 + 1), color);
}

// The one-pixel border just inside the rectangle.
void outline(QPainter& p, const QRect& r, const QColor& color)
{
    hLine(p, r.left(), r.right(), r.top(), color);
    hLine(p, r.left(), r.right(), r.bottom(), color);
    vLine(p, r.left(), r.top() + 1, r.bottom() - 1, color);
    vLine(p, r.right(), r.top() + 1, r.bottom() - 1, color);
}

QString messageOf(const std::exception& e)
{
    if (auto* app = dynamic_cast<const AppError*>(&e))
        return app->message();
    return QString::fromUtf8(e.what());
}

QCoro::Task<void> nextFrame()
{
    co_await QCoro::sleepFor(std::chrono::milliseconds(0));
}

QCoro::Task<void> done()
{
    co_return;
}

QCoro::Task<bool> doneTrue()
{
    co_return true;
}

bool sameValue(const QVariant& a, const QVariant& b)
{
    if (a == b && a.isValid() == b.isValid())
        return true;
    return zuvFieldText(a) == zuvFieldText(b);
}

bool isEnterKey(int key)
{
    return key == Qt::Key_Return || key == Qt::Key_Enter;
}

QVariant bumpNumber(const QVariant& v, qlonglong n)
{
    if (zuvIsNumberVariant(v))
        return n;
    return QString::number(n);
}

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
    , m_ownMemory(std::make_shared<ZuvRowCopyMemory>())
    , m_ownController(std::make_unique<ZuvTableController>())
{
    setObjectName(QStringLiteral("zuv-table"));
    setFocusPolicy(Qt::StrongFocus);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    viewport()->setMouseTracking(true);
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);

    m_topBar = new QWidget(this);
    auto* top = new QVBoxLayout(m_topBar);
    top->setContentsMargins(0, 0, 0, 0);
    top->setSpacing(2);
    auto* actions = new QWidget(m_topBar);
    actions->setObjectName(QStringLiteral("zuv-table-actions"));
    auto* actionRow = new QHBoxLayout(actions);
    actionRow->setContentsMargins(0, 0, 0, 0);
    m_addButton = new QToolButton(actions);
    m_addButton->setText(QStringLiteral("+"));
    m_addButton->setToolTip(QStringLiteral("Dodaj red"));
    m_deleteButton = new QToolButton(actions);
    m_deleteButton->setText(QStringLiteral("−"));
    m_deleteButton->setToolTip(QStringLiteral("Obriši red"));
    actionRow->addWidget(m_addButton);
    actionRow->addWidget(m_deleteButton);
    actionRow->addStretch();
    top->addWidget(actions);
    m_errorLabel = new QLabel(m_topBar);
    m_errorLabel->setObjectName(QStringLiteral("zuv-table-error"));
    m_errorLabel->setStyleSheet(QStringLiteral("color: #B3261E;"));
    m_errorLabel->setWordWrap(true);
    top->addWidget(m_errorLabel);
    connect(m_addButton, &QToolButton::clicked, this, [this] {
        if (m_params.onAddButton) {
            externalOperation(m_params.onAddButton);
            return;
        }
        beginInlineNew(displayedCount(), true);
    });
    connect(m_deleteButton, &QToolButton::clicked, this, [this] { deleteSelected(); });

    m_editor = new ZuvEditInput(viewport());
    m_editor->setObjectName(QStringLiteral("zuv-cell-editor"));
    m_editor->setAccessibleName(QStringLiteral("ZuvTable edit cell"));
    m_editor->setFrame(false);
    m_editor->hide();
    m_editor->installEventFilter(this);
    connect(m_editor, &QLineEdit::textChanged, this, [this](const QString& text) {
        if (m_editCol < 0)
            return;
        const QString editorValue = column(m_editCol).hasChoices() ? m_choiceCode : text;
        if (m_config.onCellTextChanged)
            m_config.onCellTextChanged(editorValue);
        if (m_config.liveWorkingRow && m_params.onWorkingRowChanged && m_working) {
            ZuvTableRow live = *m_working;
            live[column(m_editCol).key] = editorValue;
            m_params.onWorkingRowChanged(live);
        }
    });

    m_gutter = new ZuvScrollGutter(verticalScrollBar(), this);
    m_gutter->hide();
    m_gutterHeader = new QWidget(this);
    m_gutterHeader->setObjectName(QStringLiteral("table-scroll-header"));
    m_gutterHeader->setAutoFillBackground(true);
    m_gutterHeader->hide();
    connect(verticalScrollBar(), &QScrollBar::valueChanged, m_gutter, qOverload<>(&QWidget::update));

    // New colours or a new row height: a shown grid lays out again and keeps its row in view.
    connect(ZuvTableAppearance::changes(), &ZuvTableAppearanceChanges::changed, this, [this] {
        if (!isVisible())
            return;
        relayout();
        QPointer<ZuvTable> self(this);
        QTimer::singleShot(0, this, [self] {
            if (self && self->isVisible() && self->displayedCount() > 0)
                self->ensureRowVisible(qBound(0, self->m_selected, self->displayedCount() - 1));
        });
    });
    m_tipTimer.setSingleShot(true);
    connect(&m_tipTimer, &QTimer::timeout, this, [this] {
        if (m_tipCell.x() >= 0 && m_tipCell.x() < displayedCount() && isVisible())
            QToolTip::showText(m_tipGlobal, m_tipText, viewport(), {}, 15000);
    });
    liveTables().append(this);
}

ZuvTable::~ZuvTable()
{
    if (m_params.focusNode)
        m_params.focusNode->detach(this);
    liveTables().removeAll(QPointer<ZuvTable>(this));
    liveTables().removeAll(QPointer<ZuvTable>());
    unbindController(m_boundController);
}

ZuvRowCopyMemory& ZuvTable::memory() const
{
    return m_config.rowCopyMemory ? *m_config.rowCopyMemory : *m_ownMemory;
}

ZuvTableController& ZuvTable::effectiveController() const
{
    // An owner's controller that has gone away leaves the grid with its own.
    return m_params.controller && m_ownerController ? *m_params.controller : *m_ownController;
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

void ZuvTable::bindController(ZuvTableController* previous)
{
    if (previous && previous != &effectiveController())
        unbindController(previous);
    ZuvTableController& c = effectiveController();
    QPointer<ZuvTable> self(this);
    c.m_acceptHook = [self]() -> QCoro::Task<void> {
        if (!self)
            return done();
        return [](QPointer<ZuvTable> t) -> QCoro::Task<void> {
            if (t)
                co_await t->nextCell(false, true);
        }(self);
    };
    c.m_addHook = [self]() -> QCoro::Task<void> {
        if (!self)
            return done();
        return self->beginInlineNew(self->displayedCount(), true);
    };
    c.m_draftHook = [self](ZuvTableRow values, bool insert) -> QCoro::Task<void> {
        if (!self)
            return done();
        return self->editDraft(std::move(values), insert);
    };
    m_boundController = &c;
    publishWorkingRow();
}

void ZuvTable::build(QList<ZuvTableRow> rows, ZuvTableConfig config, ZuvTableParams params)
{
    int gridColumns = int(config.columns.size());
    if (!config.lastGridKey.isEmpty()) {
        int found = -1;
        for (int i = 0; i < config.columns.size(); ++i) {
            if (config.columns[i].key.toUpper() == config.lastGridKey.toUpper()) {
                found = i;
                break;
            }
        }
        if (found < 0)
            throw AppError(QStringLiteral("VEDIT polje nije definisano: ") + config.lastGridKey);
        gridColumns = found + 1;
    }
    ZuvTableController* previousController = m_built ? &effectiveController() : nullptr;
    const int previousSelectedParam = m_params.selectedIndex;
    const QVariant previousMemoryKey = m_config.memoryKey;
    const QString previousSearchKey = m_config.searchKey;
    const QPointer<ZuvFocusNode> previousFocusNode = m_params.focusNode;
    const bool first = !m_built;

    m_rows = std::move(rows);
    m_config = std::move(config);
    m_params = std::move(params);
    m_ownerController = m_params.controller;
    m_gridColumns = gridColumns;
    m_built = true;

    if (first || previousController != &effectiveController())
        bindController(previousController);
    if (previousFocusNode != m_params.focusNode) {
        if (previousFocusNode)
            previousFocusNode->detach(this);
        if (m_params.focusNode)
            m_params.focusNode->attach(this);
    }
    if (!first && previousMemoryKey != m_config.memoryKey)
        m_ownMemory = std::make_shared<ZuvRowCopyMemory>();
    memory().seed(m_rows, m_config.numberKey);
    if (!first && (previousSearchKey != m_config.searchKey || previousMemoryKey != m_config.memoryKey))
        m_search.reset();
    if (first) {
        m_selected = m_params.selectedIndex;
    } else if (m_editRow < 0 && m_params.selectedIndex != previousSelectedParam) {
        m_selected = m_params.selectedIndex;
    }
    invalidateDerived();
    relayout();
    if (first || m_editRow < 0) {
        QPointer<ZuvTable> self(this);
        QTimer::singleShot(0, this, [self] {
            if (self)
                self->ensureRowVisible(self->m_selected);
        });
    }
    emit stateChanged();
}

void ZuvTable::setRows(QList<ZuvTableRow> rows)
{
    build(std::move(rows), m_config, m_params);
}

ZuvTable::ReportFocus& ZuvTable::reportFocus()
{
    static ReportFocus focus;
    return focus;
}

bool ZuvTable::anyEditing()
{
    for (const auto& t : liveTables()) {
        if (t && t->isVisible() && t->m_rowEdit)
            return true;
    }
    return false;
}

// ---- model ----

int ZuvTable::displayedCount() const
{
    return int(m_rows.size()) + (m_newRow ? 1 : 0);
}

ZuvTableRow ZuvTable::displayedRow(int index) const
{
    if (!m_newRow)
        return m_rows.value(index);
    const int pos = qBound(0, m_newRowPos.value_or(int(m_rows.size())), int(m_rows.size()));
    if (index == pos)
        return *m_newRow;
    const int source = index < pos ? index : index - 1;
    ZuvTableRow row = m_rows.value(source);
    if (index > pos && !m_config.numberKey.isEmpty()) {
        bool ok = false;
        const qlonglong n = zuvFieldText(row.value(m_config.numberKey)).trimmed().toLongLong(&ok);
        if (ok)
            row[m_config.numberKey] = bumpNumber(row.value(m_config.numberKey), n + 1);
    }
    return row;
}

ZuvTableRow ZuvTable::rowForRead(int index) const
{
    if (index == m_editRow && m_working)
        return *m_working;
    return displayedRow(index);
}

int ZuvTable::columnIndex(const QString& key) const
{
    for (int i = 0; i < m_config.columns.size(); ++i) {
        if (m_config.columns[i].key.toUpper() == key.toUpper())
            return i;
    }
    return -1;
}

bool ZuvTable::isNumberColumn(int index) const
{
    return !m_config.numberKey.isEmpty() && column(index).key.toUpper() == m_config.numberKey.toUpper();
}

QString ZuvTable::displayText(const ZuvTableRow& row, int c) const
{
    const ZuvTableColumn& col = column(c);
    const QVariant value = row.value(col.key);
    QString text;
    if (col.date) {
        text = zuvDateForField(col.key, value);
    } else {
        std::optional<QString> t;
        if (col.display)
            t = col.display(row);
        if (!t && col.format)
            t = col.format(value);
        if (!t && col.hasChoices()) {
            const QString code = zuvFieldText(value);
            for (const auto& [k, label] : col.choices) {
                if (k == code)
                    t = label;
            }
        }
        text = t ? *t : zuvFieldText(value);
    }
    if (zuvIsQuantityColumn(col.key, col.title))
        text = zuvTrimQuantityText(text);
    return text;
}

QString ZuvTable::cellText(int row, int c) const
{
    if (row < 0 || row >= displayedCount() || c < 0 || c >= m_config.columns.size())
        return QString();
    const ZuvTableRow shown = rowForRead(row);
    // A styled cell reads as the text of its spans.
    if (column(c).richText) {
        if (const std::optional<ZuvTextSpans> spans = column(c).richText(shown)) {
            QString text;
            for (const ZuvTextSpan& span : *spans)
                text += span.text;
            return text;
        }
    }
    return displayText(shown, c);
}

bool ZuvTable::isMarkedDocument(const ZuvTableRow& row) const
{
    if (!m_params.markedDocument)
        return false;
    return zuvFieldText(row.value(QStringLiteral("BRDOK"))).trimmed() == *m_params.markedDocument;
}

void ZuvTable::invalidateDerived()
{
    m_footerDirty = true;
    m_searchDirty = true;
    updateScrollRanges();
    viewport()->update();
}

void ZuvTable::addToSums(const ZuvTableRow& row, QList<ZuvDecimalSum>& sums, bool negate) const
{
    if (m_params.markedDocument && !isMarkedDocument(row))
        return;
    // One walk through the row's fields is cheaper than a look-up per summed column.
    for (auto it = row.cbegin(); it != row.cend(); ++it) {
        const QString& key = it.key();
        for (qsizetype k = 0; k < m_sumKeys.size(); ++k) {
            if (key.size() == m_sumKeys[k].size() && key == m_sumKeys[k]) {
                sums[k].addFooterValue(it.value(), negate);
                break;
            }
        }
    }
}

void ZuvTable::recomputeFooter() const
{
    m_footerDirty = false;
    m_footerTexts.clear();
    if (!m_params.showFooter)
        return;
    const QString numberKey = m_config.numberKey.isEmpty() ? QStringLiteral("RBR") : m_config.numberKey.toUpper();
    auto fixedText = [&](int i) { return m_params.footerTexts && i < m_params.footerTexts->size(); };
    QStringList keys;
    for (int i = 0; i < m_gridColumns; ++i) {
        const ZuvTableColumn& col = column(i);
        if (fixedText(i))
            continue;
        if (m_params.balanceFooter) {
            if (col.key == u"DUG" || col.key == u"POT" || col.key == u"BRDOK") {
                keys << QStringLiteral("DUG") << QStringLiteral("POT");
            }
        } else if (col.numeric && col.key.toUpper() != numberKey) {
            keys << col.key;
        }
    }
    keys.removeDuplicates();

    // Sums over the owner's rows: adjusted for the rows that changed since the last time, or taken
    // afresh when too much changed.
    const bool sameShape = m_sumValid && keys == m_sumKeys && m_sumMarked == m_params.markedDocument &&
                           m_sumRows.size() == m_rows.size();
    QList<int> changed;
    bool full = !sameShape;
    if (!full) {
        for (int i = 0; i < m_rows.size(); ++i) {
            if (!m_rows[i].isSharedWith(m_sumRows[i])) {
                changed.append(i);
                if (changed.size() > m_rows.size() / 4 + 1) {
                    full = true;
                    break;
                }
            }
        }
    }
    if (full || !changed.isEmpty())
        ++m_footerComputations;
    m_sumKeys = keys;
    if (full) {
        m_sums = QList<ZuvDecimalSum>(keys.size());
        for (const ZuvTableRow& row : m_rows)
            addToSums(row, m_sums, false);
    } else {
        for (int i : changed) {
            addToSums(m_sumRows[i], m_sums, true);
            addToSums(m_rows[i], m_sums, false);
        }
    }
    m_sumRows = m_rows;
    m_sumMarked = m_params.markedDocument;
    m_sumValid = true;

    // The rows the operator sees: a pending new row and the working row of the row in edit.
    QList<ZuvDecimalSum> sums = m_sums;
    const int pos = m_newRow ? qBound(0, m_newRowPos.value_or(int(m_rows.size())), int(m_rows.size())) : -1;
    if (m_newRow && m_editRow != pos)
        addToSums(*m_newRow, sums, false);
    if (m_editRow >= 0 && m_working) {
        if (m_editRow != pos)
            addToSums(m_rows.value(m_newRow && m_editRow > pos ? m_editRow - 1 : m_editRow), sums, true);
        addToSums(*m_working, sums, false);
    }
    auto sumOf = [&](const QString& key) {
        const qsizetype k = m_sumKeys.indexOf(key);
        return k < 0 ? ZuvNumber() : sums[k].result();
    };
    auto total = [&](const ZuvTableColumn& col) {
        const ZuvNumber sum = sumOf(col.key);
        if (zuvIsQuantityColumn(col.key, col.title))
            return zuvQuantity(sum.toString());
        return zuvFooterAmountText(sum);
    };
    for (int i = 0; i < m_gridColumns; ++i) {
        const ZuvTableColumn& col = column(i);
        if (fixedText(i)) {
            m_footerTexts.append(m_params.footerTexts->at(i));
            continue;
        }
        QString text;
        if (m_params.balanceFooter) {
            if (col.key == u"DUG" || col.key == u"POT") {
                text = total(col);
            } else if (col.key == u"BRDOK") {
                text = zuvSaldoText(sumOf(QStringLiteral("DUG")) - sumOf(QStringLiteral("POT")));
            } else if (m_params.footerLabelKey.isEmpty()) {
                text = i == 0 ? QStringLiteral("Ukupno") : QString();
            } else {
                text = col.key == m_params.footerLabelKey ? QStringLiteral("Ukupno:") : QString();
            }
        } else if (!col.numeric || col.key.toUpper() == numberKey) {
            text = i == 0 ? QStringLiteral("Ukupno") : QString();
        } else {
            text = total(col);
        }
        m_footerTexts.append(text);
    }
}

QString ZuvTable::footerText(int c) const
{
    if (m_footerDirty)
        recomputeFooter();
    return m_footerTexts.value(c);
}

const QStringList& ZuvTable::searchValues() const
{
    if (!m_searchDirty)
        return m_searchValues;
    m_searchDirty = false;
    QString key = m_config.searchKey;
    if (key.isEmpty())
        key = m_config.numberKey;
    if (key.isEmpty() && !m_config.columns.isEmpty())
        key = m_config.columns.first().key;
    m_searchValues.clear();
    m_searchValues.reserve(displayedCount());
    for (int i = 0; i < displayedCount(); ++i)
        m_searchValues.append(zuvFieldText(m_newRow ? displayedRow(i).value(key) : m_rows[i].value(key)).toUpper());
    return m_searchValues;
}

// ---- layout and painting ----

int ZuvTable::bodyHeight() const
{
    const int h = qMax(0, viewport()->height() - m_headerHeight - footerHeight());
    if (m_config.wholeRows && m_rowHeight > 0)
        return h / m_rowHeight * m_rowHeight;
    return h;
}

void ZuvTable::relayout()
{
    const ZuvTableAppearance& a = ZuvTableAppearance::current();
    const int setting = m_config.rowHeight.value_or(a.rowHeight ? a.rowHeight() : 28);
    m_rowHeight = qMax(setting, fontMetrics().height() + 12);
    QFont bold = font();
    bold.setBold(true);
    bool headerElements = false;
    int elementHeight = 0;
    for (int i = 0; i < m_gridColumns; ++i) {
        if (column(i).header) {
            headerElements = true;
            elementHeight = qMax(elementHeight, column(i).header->sizeHint().height() + 12);
        }
    }
    m_headerHeight = std::max({m_config.headerHeight.value_or(headerElements ? 44 : 12), QFontMetrics(bold).height() + 12,
                           elementHeight});

    const bool actions = m_params.showActions;
    m_addButton->setVisible(m_params.onAdd || m_params.onAppend);
    m_deleteButton->setVisible(m_params.onDeleteRow || m_params.onDelete);
    m_addButton->setEnabled(canInsert());
    m_deleteButton->setEnabled(canDelete());
    m_addButton->parentWidget()->setVisible(actions);
    m_errorLabel->setText(m_errorText);
    m_errorLabel->setVisible(!m_errorText.isEmpty());
    const int topHeight = (actions || !m_errorText.isEmpty()) ? m_topBar->sizeHint().height() : 0;
    m_topBar->setVisible(topHeight > 0);
    const int gutter = qMax(0, m_config.gutterWidth);
    setVerticalScrollBarPolicy(gutter > 0 ? Qt::ScrollBarAlwaysOff : Qt::ScrollBarAlwaysOn);
    setViewportMargins(0, topHeight, gutter, 0);
    m_topBar->setGeometry(0, 0, width(), topHeight);

    // Column widths: stretch to fill the width, never shrink; the number column keeps its width.
    const double available = viewport()->width();
    double sum = 0;
    for (int i = 0; i < m_gridColumns; ++i)
        sum += column(i).width;
    const double f = (sum > 0 && sum < available) ? available / sum : 1.0;
    m_overflow = available < sum;
    int numberIndex = -1;
    for (int i = 0; i < m_gridColumns; ++i) {
        if (isNumberColumn(i))
            numberIndex = i;
    }
    const double numberWidth = m_config.numberWidth ? double(*m_config.numberWidth)
                                                    : fontMetrics().horizontalAdvance(QStringLiteral("99999.")) + 24.0;
    m_colWidths.clear();
    m_colX.clear();
    double x = 0;
    const double rest = numberIndex >= 0 ? sum - column(numberIndex).width : 0;
    for (int i = 0; i < m_gridColumns; ++i) {
        double w;
        if (numberIndex < 0)
            w = column(i).width * f;
        else if (i == numberIndex)
            w = numberWidth;
        else if (rest > 0)
            w = (sum * f - numberWidth) * column(i).width / rest;
        else
            w = column(i).width;
        m_colX.append(x);
        m_colWidths.append(w);
        x += w;
    }
    m_contentWidth = x;
    setHorizontalScrollBarPolicy(m_overflow ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);

    if (gutter > 0) {
        m_gutter->show();
        m_gutter->setThumbWidth(m_config.scrollbarThickness.value_or(8));
        m_gutter->setAlwaysShow(m_config.gutterAlwaysShow);
        const int insetTop = m_params.headerAlignedScrollbar ? m_headerHeight : 0;
        const int insetBottom = m_params.headerAlignedScrollbar ? footerHeight() : 0;
        const QRect vp = viewport()->geometry();
        m_gutter->setGeometry(vp.right() + 1, vp.top() + insetTop, gutter, qMax(0, vp.height() - insetTop - insetBottom));
        // With the scrollbar below the header, the header colour runs over the gutter's top.
        const bool corner = m_params.headerAlignedScrollbar && m_headerHeight > 0;
        m_gutterHeader->setVisible(corner);
        if (corner) {
            QPalette pal = m_gutterHeader->palette();
            pal.setColor(QPalette::Window,
                         m_config.headerColor.value_or(ZuvTableAppearance::current().tableColor(QStringLiteral("header"))));
            m_gutterHeader->setPalette(pal);
            m_gutterHeader->setGeometry(vp.right() + 1, vp.top(), gutter, m_headerHeight);
        }
    } else {
        m_gutter->hide();
        m_gutterHeader->hide();
    }
    updateScrollRanges();
    placeEditor();
    placeHeaderWidgets();
    viewport()->update();
}

void ZuvTable::placeHeaderWidgets()
{
    QList<QPointer<QWidget>> placed;
    for (int i = 0; i < m_gridColumns && i < m_colWidths.size(); ++i) {
        QWidget* element = column(i).header;
        if (!element)
            continue;
        if (element->parentWidget() != viewport())
            element->setParent(viewport());
        QRect cell = cellRect(0, i);
        cell.setTop(0);
        cell.setHeight(m_headerHeight);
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

void ZuvTable::updateScrollRanges()
{
    const int total = displayedCount() * m_rowHeight;
    const int body = bodyHeight();
    verticalScrollBar()->setPageStep(qMax(1, body));
    verticalScrollBar()->setSingleStep(m_rowHeight);
    verticalScrollBar()->setRange(0, qMax(0, total - body));
    horizontalScrollBar()->setPageStep(qMax(1, viewport()->width()));
    horizontalScrollBar()->setRange(0, qMax(0, int(std::ceil(m_contentWidth)) - viewport()->width()));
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

void ZuvTable::scrollContentsBy(int dx, int)
{
    placeEditor();
    if (dx != 0)
        placeHeaderWidgets();
    viewport()->update();
}

QRect ZuvTable::cellRect(int row, int c) const
{
    if (c < 0 || c >= m_colWidths.size())
        return {};
    const int x = int(std::floor(m_colX[c])) - horizontalScrollBar()->value();
    const int y = bodyTop() + row * m_rowHeight - verticalScrollBar()->value();
    return QRect(x, y, int(std::ceil(m_colX[c] + m_colWidths[c]) - std::floor(m_colX[c])), m_rowHeight);
}

void ZuvTable::hideEditor()
{
    // A focused widget that hides hands the focus to the next one in the window, which would see a
    // focus it never should have had; the grid keeps it instead.
    if (m_editor->hasFocus())
        setFocus(Qt::OtherFocusReason);
    m_editor->hide();
}

void ZuvTable::placeEditor()
{
    if (m_editRow < 0 || m_editCol < 0 || m_editCol >= m_gridColumns) {
        hideEditor();
        return;
    }
    m_editor->setGeometry(cellRect(m_editRow, m_editCol).adjusted(1, 1, -1, -1));
    m_editor->show();
}

int ZuvTable::rowAt(int y) const
{
    if (y < bodyTop() || y >= bodyTop() + bodyHeight())
        return -2;
    const int index = (y - bodyTop() + verticalScrollBar()->value()) / m_rowHeight;
    return index < displayedCount() ? index : -1;
}

int ZuvTable::columnAt(int x) const
{
    double remaining = x + horizontalScrollBar()->value();
    for (int i = 0; i < m_colWidths.size(); ++i) {
        if (m_colWidths[i] > remaining)
            return i;
        remaining -= m_colWidths[i];
    }
    return -1;
}

int ZuvTable::pageRows() const
{
    const int body = bodyHeight();
    int page = body > 0 ? body / m_rowHeight : 10;
    return qBound(1, page, qMax(1, displayedCount()));
}

bool ZuvTable::hasFocusNow() const
{
    return hasFocus() || m_editor->hasFocus() || m_editCol >= 0;
}

QColor ZuvTable::gridLineColor() const
{
    QColor c = zuvReadableForeground(m_config.backgroundColor.value_or(ZuvTableAppearance::current().tableColor(QStringLiteral("background"))));
    c.setAlphaF(0.38);
    return c;
}

QColor ZuvTable::rowBackground(int index, const ZuvTableRow& row) const
{
    const ZuvTableAppearance& a = ZuvTableAppearance::current();
    const bool selected = index == qBound(0, m_selected, qMax(0, displayedCount() - 1));
    if (m_config.rowColor) {
        if (auto c = m_config.rowColor(row, selected))
            return *c;
    }
    if (selected)
        return a.tableColor(hasFocusNow() ? QStringLiteral("selected") : QStringLiteral("inactive"));
    if (m_params.isHighlighted && m_params.isHighlighted(row).value_or(false))
        return QColor::fromRgba(0xFFDCEAF8);
    if (isMarkedDocument(row))
        return QColor::fromRgba(0xFFFFD2D2);
    return m_config.backgroundColor.value_or(a.tableColor(QStringLiteral("background")));
}

bool ZuvTable::isReportShownAsPdf() const
{
    // A report result that shows its PDF marks its page with this property; the grid under it
    // then shows only a line that says so.
    for (const QWidget* w = parentWidget(); w; w = w->parentWidget()) {
        const QVariant visible = w->property("zuvReportResultVisible");
        if (visible.isValid())
            return !visible.toBool();
    }
    return false;
}

void ZuvTable::paintEvent(QPaintEvent*)
{
    QPainter p(viewport());
    const ZuvTableAppearance& a = ZuvTableAppearance::current();
    if (isReportShownAsPdf()) {
        zuvFillInStrips(p, viewport()->rect(), palette().window().color());
        p.drawText(viewport()->rect(), Qt::AlignCenter, QStringLiteral("Izabran je PDF prikaz izveštaja."));
        return;
    }
    paintBody(p);
    paintHeader(p);
    if (m_params.showFooter)
        paintFooter(p);
    // Whole rows leave a strip under the footer.
    const int used = bodyTop() + bodyHeight() + footerHeight();
    if (used < viewport()->height())
        zuvFillInStrips(p, QRect(0, used, viewport()->width(), viewport()->height() - used),
                     m_config.backgroundColor.value_or(a.tableColor(QStringLiteral("background"))));
    outline(p, viewport()->rect(), gridLineColor());
}

void ZuvTable::paintHeader(QPainter& p)
{
    const ZuvTableAppearance& a = ZuvTableAppearance::current();
    const QColor header = m_config.headerColor.value_or(a.tableColor(QStringLiteral("header")));
    const QColor line = gridLineColor();
    p.fillRect(QRect(0, 0, viewport()->width(), m_headerHeight), header);
    QFont bold = font();
    bold.setWeight(QFont::Bold);
    p.setFont(bold);
    p.setPen(zuvReadableForeground(header));
    for (int i = 0; i < m_gridColumns; ++i) {
        QRect cell = cellRect(0, i);
        cell.setTop(0);
        cell.setHeight(m_headerHeight);
        // A header element stands in the cell instead of the title.
        if (!column(i).header)
            p.drawText(cell.adjusted(6, 6, -6, -6), (column(i).numeric ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter,
                       p.fontMetrics().elidedText(column(i).title, Qt::ElideRight, cell.width() - 12));
        vLine(p, cell.right(), cell.top(), cell.bottom(), line);
    }
    hLine(p, 0, viewport()->width() - 1, m_headerHeight - 1, line);
    p.setFont(font());
}

ZuvTable::RowLook ZuvTable::rowLook(int index, const ZuvTableRow& row) const
{
    RowLook look;
    look.background = rowBackground(index, row);
    look.font = font();
    const bool selected = index == m_selected;
    const bool marked = isMarkedDocument(row) && !selected;
    const bool ownColour = m_config.rowColor && m_config.rowColor(row, selected).has_value();
    std::optional<ZuvTableTextStyle> style;
    if (m_config.rowTextStyle && (ownColour || (!selected && !marked)))
        style = m_config.rowTextStyle(row);
    look.text = zuvReadableForeground(look.background);
    if (ownColour || selected) {
        // The row's own or the selection colour decides the text colour; a row style keeps its
        // font on an own colour only.
        if (ownColour && style)
            style->color.reset();
    } else if (marked) {
        look.text = QColor::fromRgba(0xFFB00000);
        look.font.setWeight(QFont::DemiBold);
    }
    if (style) {
        look.text = style->color.value_or(look.text);
        zuvApplyTextStyle(look.font, *style);
        look.textBackground = style->background;
    }
    return look;
}

ZuvTableRowLook ZuvTable::rowLookAt(int row) const
{
    if (row < 0 || row >= displayedCount())
        return {};
    return rowLook(row, rowForRead(row));
}

int ZuvTable::textWidth(const QFontMetrics& metrics, const QString& text) const
{
    // Repaints of the same rows (arrows, focus) measure each text once; the cache starts afresh
    // when it grows large or the font changes.
    if (m_widthFont != metrics.height() || m_widths.size() > 20000) {
        m_widths.clear();
        m_widthFont = metrics.height();
    }
    auto it = m_widths.constFind(text);
    if (it != m_widths.constEnd())
        return *it;
    const int w = metrics.horizontalAdvance(text);
    m_widths.insert(text, w);
    return w;
}

void ZuvTable::paintCellText(QPainter& p, const QRect& box, Qt::Alignment align, const QString& text,
                             const RowLook& look) const
{
    const QFontMetrics metrics = p.fontMetrics();
    // The cache holds widths of the plain font only.
    const bool plain = look.font == font();
    const int width = plain ? textWidth(metrics, text) : metrics.horizontalAdvance(text);
    const QString shown = width <= box.width() ? text : metrics.elidedText(text, Qt::ElideRight, box.width());
    if (look.textBackground) {
        const int w = qMin(box.width(), width);
        const int x = (align & Qt::AlignRight) ? box.right() + 1 - w : (align & Qt::AlignHCenter) ? box.left() + (box.width() - w) / 2 : box.left();
        p.fillRect(QRect(x, box.top() + (box.height() - metrics.height()) / 2, w, metrics.height()), *look.textBackground);
    }
    p.drawText(box, align | Qt::AlignVCenter | Qt::TextSingleLine, shown);
}

void ZuvTable::paintRichText(QPainter& p, const QRect& box, Qt::Alignment align, const ZuvTextSpans& spans,
                             const RowLook& look) const
{
    // Spans stand one after the other on one line; the one that reaches the cell's edge is cut
    // with an ellipsis and nothing follows it.
    struct Piece
    {
        QString text;
        QFont font;
        QColor color;
        std::optional<QColor> background;
        int width;
    };
    QList<Piece> pieces;
    int total = 0;
    for (const ZuvTextSpan& span : spans) {
        Piece piece{span.text, look.font, look.text, look.textBackground, 0};
        zuvApplyTextStyle(piece.font, span.style);
        if (span.style.color)
            piece.color = *span.style.color;
        if (span.style.background)
            piece.background = span.style.background;
        piece.width = QFontMetrics(piece.font, p.device()).horizontalAdvance(piece.text);
        total += piece.width;
        pieces.append(std::move(piece));
    }
    int x = box.left();
    if (total < box.width()) {
        if (align & Qt::AlignRight)
            x = box.right() + 1 - total;
        else if (align & Qt::AlignHCenter)
            x = box.left() + (box.width() - total) / 2;
    }
    for (Piece& piece : pieces) {
        const int room = box.right() + 1 - x;
        if (room <= 0)
            break;
        const QFontMetrics metrics(piece.font, p.device());
        const bool cut = piece.width > room;
        const QString shown = cut ? metrics.elidedText(piece.text, Qt::ElideRight, room) : piece.text;
        const int w = cut ? metrics.horizontalAdvance(shown) : piece.width;
        const QRect part(x, box.top(), qMin(w, room), box.height());
        if (piece.background)
            p.fillRect(QRect(part.left(), box.top() + (box.height() - metrics.height()) / 2, part.width(), metrics.height()),
                       *piece.background);
        p.setFont(piece.font);
        p.setPen(piece.color);
        p.drawText(part, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, shown);
        x += w;
        if (cut)
            break;
    }
    p.setFont(look.font);
}

void ZuvTable::paintBody(QPainter& p)
{
    const int top = bodyTop();
    const int height = bodyHeight();
    p.save();
    p.setClipRect(QRect(0, top, viewport()->width(), height));
    const int count = displayedCount();
    const int offset = verticalScrollBar()->value();
    const int first = qMax(0, offset / m_rowHeight);
    const int last = qMin(count - 1, (offset + height) / m_rowHeight);
    const int hScroll = horizontalScrollBar()->value();
    const int rowsRight = qMax(0, int(m_contentWidth) - hScroll);
    const bool lines = m_params.emptyGrid && (count == 0 || m_params.gridLines);
    if (!lines) {
        // Only what the rows leave uncovered: right of the columns and below the last row.
        const QColor bodyBackground =
            m_config.backgroundColor.value_or(ZuvTableAppearance::current().tableColor(QStringLiteral("background")));
        const int rowsBottom = qMax(top, top + (last + 1) * m_rowHeight - offset);
        if (rowsRight < viewport()->width())
            zuvFillInStrips(p, QRect(rowsRight, top, viewport()->width() - rowsRight, height), bodyBackground);
        if (rowsBottom < top + height)
            zuvFillInStrips(p, QRect(0, rowsBottom, viewport()->width(), top + height - rowsBottom), bodyBackground);
    } else {
        const QColor bg = ZuvTableAppearance::current().tableColor(QStringLiteral("background"));
        zuvFillInStrips(p, QRect(0, top, viewport()->width(), height), bg);
        QColor line = zuvReadableForeground(bg);
        line.setAlphaF(0.38);
        const int x0 = -hScroll;
        vLine(p, x0, top, top + height, line);
        for (int i = 0; i < m_gridColumns; ++i)
            vLine(p, int(m_colX[i] + m_colWidths[i]) + x0, top, top + height, line);
        for (int y = 0; y <= height; y += m_rowHeight)
            hLine(p, 0, viewport()->width(), top + y, line);
        hLine(p, 0, viewport()->width(), top + height - 1, line);
    }
    const QColor line = gridLineColor();
    for (int r = first; r <= last; ++r) {
        const ZuvTableRow row = rowForRead(r);
        const RowLook look = rowLook(r, row);
        const int y = top + r * m_rowHeight - offset;
        p.fillRect(QRect(0, y, rowsRight, m_rowHeight), look.background);
        p.setFont(look.font);
        for (int c = 0; c < m_gridColumns; ++c) {
            const QRect cell = cellRect(r, c);
            if (cell.right() < 0 || cell.left() > viewport()->width())
                continue;
            if (r == m_editRow && c == m_editCol) {
                outline(p, cell, line);
                continue;
            }
            const ZuvTableColumn& col = column(c);
            if (col.cellPainter) {
                col.cellPainter(&p, cell, row);
                p.setFont(look.font);
            } else {
                const Qt::Alignment align = col.align.value_or(
                    (col.numeric || zuvIsNumberVariant(row.value(col.key))) ? Qt::AlignRight : Qt::AlignLeft);
                const QRect box = cell.adjusted(6, 0, -6, 0);
                std::optional<ZuvTextSpans> rich;
                if (col.richText)
                    rich = col.richText(row);
                p.setPen(look.text);
                if (rich)
                    paintRichText(p, box, align, *rich, look);
                else
                    paintCellText(p, box, align, displayText(row, c), look);
            }
            vLine(p, cell.right(), cell.top(), cell.bottom(), line);
        }
        hLine(p, -hScroll, rowsRight - 1, y + m_rowHeight - 1, line);
    }
    p.setFont(font());
    p.restore();
}

void ZuvTable::paintFooter(QPainter& p)
{
    const QColor footer = ZuvTableAppearance::current().tableColor(QStringLiteral("footer"));
    const QColor line = gridLineColor();
    const int y = bodyTop() + bodyHeight();
    p.fillRect(QRect(0, y, viewport()->width(), 32), footer);
    QFont bold = font();
    bold.setWeight(QFont::Bold);
    p.setFont(bold);
    QColor text = zuvReadableForeground(footer);
    if (m_params.balanceFooter && m_params.markedDocument)
        text = QColor::fromRgba(0xFFB00000);
    // Summing a long list afresh takes longer than a frame: the rows show first and the totals
    // follow as soon as they are ready.
    const bool later = m_footerDirty && m_rows.size() > 20000 && (!m_sumValid || m_sumRows.size() != m_rows.size());
    if (later && !m_footerScheduled) {
        m_footerScheduled = true;
        QPointer<ZuvTable> self(this);
        QTimer::singleShot(0, this, [self] {
            if (!self)
                return;
            self->m_footerScheduled = false;
            if (self->m_footerDirty) {
                self->recomputeFooter();
                self->viewport()->update();
            }
        });
    }
    p.setPen(text);
    for (int c = 0; c < m_gridColumns; ++c) {
        QRect cell = cellRect(0, c);
        cell.setTop(y);
        cell.setHeight(32);
        p.drawText(cell.adjusted(6, 0, -6, 0), (column(c).numeric ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter,
                   later ? QString() : footerText(c));
        vLine(p, cell.right(), cell.top(), cell.bottom(), line);
    }
    hLine(p, 0, viewport()->width() - 1, y, line);
    p.setFont(font());
}

void ZuvTable::focusInEvent(QFocusEvent* event)
{
    QAbstractScrollArea::focusInEvent(event);
    if (reportFocus().tableBlocked && reportFocus().tableBlocked(this)) {
        if (reportFocus().restoreModal)
            reportFocus().restoreModal();
    } else if (reportFocus().tableFocused && isVisible()) {
        reportFocus().tableFocused(this);
    }
    viewport()->update();
}

void ZuvTable::focusOutEvent(QFocusEvent* event)
{
    QAbstractScrollArea::focusOutEvent(event);
    m_search.reset();
    viewport()->update();
}

bool ZuvTable::viewportEvent(QEvent* event)
{
    // Cell tooltips keep their own delay (hoverTooltip); the platform's earlier one is dropped.
    if (event->type() == QEvent::ToolTip)
        return true;
    if (event->type() == QEvent::Leave) {
        m_tipTimer.stop();
        m_tipCell = {-1, -1};
    }
    return QAbstractScrollArea::viewportEvent(event);
}

// ---- selection and pointer ----

void ZuvTable::setSelected(int index, bool notify)
{
    if (index == m_selected)
        return;
    m_selected = index;
    viewport()->update();
    if (notify && m_params.onSelectionChanged)
        m_params.onSelectionChanged(index);
}

void ZuvTable::selectRowAndScroll(int index)
{
    setSelected(index, true);
    ensureRowVisible(index);
}

void ZuvTable::ensureRowVisible(int index)
{
    if (index < 0 || !isVisible())
        return;
    updateScrollRanges();
    const int t = index * m_rowHeight;
    const int p = verticalScrollBar()->value();
    const int v = bodyHeight();
    int target = p;
    if (t < p)
        target = t;
    else if (t + m_rowHeight > p + v)
        target = t + m_rowHeight - v;
    if (target != p)
        verticalScrollBar()->setValue(qBound(0, target, verticalScrollBar()->maximum()));
}

void ZuvTable::scrollHorizontallyTo(int x)
{
    horizontalScrollBar()->setValue(x);
}

void ZuvTable::selectFromPointer(int index, bool mark)
{
    if (m_rowEdit || m_busy)
        return;
    const Qt::KeyboardModifiers mods = QApplication::keyboardModifiers();
    if (mark && index >= 0 && index < displayedCount() && m_params.onMark) {
        if (!(mods & Qt::ShiftModifier) || !m_params.onMarkRange) {
            m_markAnchor = displayedRow(index);
            if (mods & Qt::ControlModifier)
                m_params.onMark(index);
        } else {
            int anchor = -1;
            if (m_markAnchor) {
                for (int i = 0; i < displayedCount(); ++i) {
                    if (displayedRow(i) == *m_markAnchor) {
                        anchor = i;
                        break;
                    }
                }
            }
            if (anchor < 0)
                anchor = qBound(0, m_selected, qMax(0, displayedCount() - 1));
            m_markAnchor = displayedRow(anchor);
            QList<ZuvTableRow> range;
            for (int i = qMin(anchor, index); i <= qMax(anchor, index); ++i)
                range.append(displayedRow(i));
            m_params.onMarkRange(range);
        }
    }
    m_search.reset();
    setSelected(index, true);
    if (!hasFocus())
        setFocus(Qt::MouseFocusReason);
}

void ZuvTable::mousePressEvent(QMouseEvent* event)
{
    const QPoint pos = event->position().toPoint();
    const int r = rowAt(pos.y());
    const int c = columnAt(pos.x());
    m_pressRow = r;
    m_pressCol = c < m_gridColumns ? c : -1;
    m_lastPressGlobal = event->globalPosition().toPoint();
    m_lastPressPrimary = event->button() == Qt::LeftButton;
    if (event->button() != Qt::LeftButton)
        return;
    if (r == -1) {
        // Below the last row: the body itself.
        if (!m_rowEdit && !m_busy) {
            m_search.reset();
            setFocus(Qt::MouseFocusReason);
        }
        return;
    }
    if (r >= 0 && m_pressCol >= 0)
        selectFromPointer(r, !column(m_pressCol).cellPainter);
}

int ZuvTable::s_tooltipDelay = 1500;

void ZuvTable::setTooltipDelay(int milliseconds)
{
    s_tooltipDelay = milliseconds;
}

void ZuvTable::hoverTooltip(const QPoint& pos, const QPoint& global)
{
    const int r = rowAt(pos.y());
    const int c = columnAt(pos.x());
    const QPoint cell(r, c >= 0 && c < m_gridColumns ? c : -1);
    if (cell == m_tipCell)
        return;
    m_tipCell = cell;
    m_tipTimer.stop();
    QToolTip::hideText();
    if (r < 0 || cell.y() < 0 || !column(cell.y()).tooltip)
        return;
    const std::optional<QString> tip = column(cell.y()).tooltip(rowForRead(r));
    if (!tip || tip->isEmpty())
        return;
    m_tipText = *tip;
    m_tipGlobal = global;
    m_tipTimer.start(s_tooltipDelay);
}

void ZuvTable::mouseMoveEvent(QMouseEvent* event)
{
    if (event->buttons() == Qt::NoButton)
        hoverTooltip(event->position().toPoint(), event->globalPosition().toPoint());
    // A wrapped row is a drag source: the primary button held beyond the start distance hands
    // the row to the owner's drag. That press then ends as no click.
    if (!(event->buttons() & Qt::LeftButton) || !m_params.rowWrapper || m_pressRow < 0 || m_rowEdit || m_busy)
        return;
    if ((event->globalPosition().toPoint() - m_lastPressGlobal).manhattanLength() < QApplication::startDragDistance())
        return;
    const int r = m_pressRow;
    if (r >= displayedCount())
        return;
    const ZuvTableRow row = rowForRead(r);
    const std::optional<ZuvTableRowWrap> wrap = m_params.rowWrapper(row);
    if (!wrap || !wrap->startDrag)
        return;
    m_pressRow = -1;
    m_pressCol = -1;
    wrap->startDrag(row, this);
}

void ZuvTable::mouseReleaseEvent(QMouseEvent* event)
{
    const QPoint pos = event->position().toPoint();
    const int r = rowAt(pos.y());
    int c = columnAt(pos.x());
    if (c >= m_gridColumns)
        c = -1;
    if (event->button() == Qt::RightButton) {
        if (r == -2)
            return;
        showRowMenu(event->globalPosition().toPoint(), r >= 0 ? std::optional<int>(r) : std::nullopt,
                    c >= 0 ? std::optional<QString>(column(c).key) : std::nullopt);
        return;
    }
    if (event->button() != Qt::LeftButton || r < 0 || c < 0 || r != m_pressRow || c != m_pressCol)
        return;
    const ZuvTableColumn& col = column(c);
    if (col.clickEdits && editable(r, c) && !m_busy) {
        if (m_editCol < 0) {
            setSelected(r, true);
            startRowEdit(c);
        }
        return;
    }
    if (!m_lastPressPrimary)
        selectFromPointer(r, !col.cellPainter);
    if (m_busy || m_rowEdit)
        return;
    if (m_params.onMark && (QApplication::keyboardModifiers() & (Qt::ControlModifier | Qt::ShiftModifier)))
        return;
    const ZuvTableRow row = displayedRow(r);
    if (col.onTap)
        col.onTap(row);
    else if (m_params.onRowTap)
        m_params.onRowTap(row);
}

void ZuvTable::mouseDoubleClickEvent(QMouseEvent* event)
{
    const QPoint pos = event->position().toPoint();
    const int r = rowAt(pos.y());
    int c = columnAt(pos.x());
    if (r < 0 || c < 0 || c >= m_gridColumns || event->button() != Qt::LeftButton)
        return;
    const ZuvTableColumn& col = column(c);
    if (m_rowEdit || col.onTap || col.clickEdits || (m_params.onRowTap && !m_params.onActivate))
        return;
    const Qt::KeyboardModifiers mods = QApplication::keyboardModifiers();
    const ZuvTableRow row = displayedRow(r);
    if (m_params.onMark && (mods & (Qt::ControlModifier | Qt::ShiftModifier)))
        return;
    if (col.onDoubleTap && !m_busy) {
        setSelected(r, true);
        col.onDoubleTap(row);
        return;
    }
    if (m_params.onCellDoubleTap && !m_busy) {
        setSelected(r, true);
        m_params.onCellDoubleTap(row, col.key);
        return;
    }
    if (col.hasChoices() && col.choiceConfirmOnDoubleTap) {
        chooseCell(r, c, event->globalPosition().toPoint());
        return;
    }
    if (!m_busy && col.browseLookup && editable(r, c)) {
        lookupFromBrowse(r, c);
        return;
    }
    if (!m_busy && col.lookupOnDoubleClick && editable(r, c)) {
        setSelected(r, true);
        startRowEdit(c);
        lookup();
        return;
    }
    if (col.doubleClickEdits && !m_busy && editable(r, c)) {
        setSelected(r, true);
        startRowEdit(c);
        return;
    }
    if (m_config.verticalEdit && !m_busy) {
        setSelected(r, true);
        openVerticalEdit();
        return;
    }
    if (m_params.onActivate && !m_busy) {
        setSelected(r, true);
        m_params.onActivate(r);
        return;
    }
    if (m_params.onOpenDocument && col.key == u"BRDOK" && m_editCol < 0) {
        m_params.onOpenDocument(zuvFieldText(row.value(QStringLiteral("BRDOK"))).trimmed());
        return;
    }
}

bool ZuvTable::focusFirstAfterBackgroundClick(QWidget* stack, const QPoint& globalPosition, QWidget* root, bool checkOnly)
{
    QWidget* start = root ? root : stack;
    if (!start)
        return false;
    QList<ZuvTable*> grids;
    ZuvTable* hit = nullptr;
    bool controlHit = false;
    auto inside = [&](QWidget* w) {
        return w->isVisible() && w->rect().contains(w->mapFromGlobal(globalPosition));
    };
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
        if (g->m_busy)
            return false;
    }
    if (checkOnly)
        return true;
    ZuvTable* chosen = nullptr;
    for (ZuvTable* g : grids) {
        if (g->m_editCol >= 0) {
            chosen = g;
            break;
        }
    }
    if (!chosen)
        chosen = hit ? hit : grids.first();
    if (chosen->m_editCol >= 0)
        chosen->m_editor->setFocus(Qt::OtherFocusReason);
    else
        chosen->setFocus(Qt::OtherFocusReason);
    chosen->ensureRowVisible(chosen->m_selected);
    return true;
}

// ---- keys ----

bool ZuvTable::event(QEvent* event)
{
    if (event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab)
            m_search.reset();
    }
    if (event->type() == QEvent::ShortcutOverride) {
        // The grid's own keys win over window shortcuts while it has the focus.
        auto* key = static_cast<QKeyEvent*>(event);
        if (!(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier)) && key->key() != Qt::Key_Escape) {
            event->accept();
            return true;
        }
    }
    return QAbstractScrollArea::event(event);
}

void ZuvTable::keyPressEvent(QKeyEvent* event)
{
    browseKey(event);
}

void ZuvTable::browseKey(QKeyEvent* e)
{
    const int key = e->key();
    const Qt::KeyboardModifiers mods = e->modifiers();
    const bool ctrl = mods & Qt::ControlModifier, alt = mods & Qt::AltModifier, shift = mods & Qt::ShiftModifier,
               meta = mods & Qt::MetaModifier;
    const bool repeat = e->isAutoRepeat();
    const bool cellInEdit = m_editCol >= 0;
    e->accept();
    if (!cellInEdit && m_config.scanKeyHandler && m_config.scanKeyHandler(e))
        return;
    if (reportFocus().tableBlocked && reportFocus().tableBlocked(this)) {
        if (reportFocus().restoreModal)
            reportFocus().restoreModal();
        return;
    }
    const bool none = !ctrl && !alt && !shift && !meta;
    if ((key == Qt::Key_Left || key == Qt::Key_Right) && none && m_params.arrowsScroll && !m_rowEdit && !cellInEdit &&
        !m_busy) {
        const int step = key == Qt::Key_Left ? -100 : 100;
        horizontalScrollBar()->setValue(qBound(0, horizontalScrollBar()->value() + step, horizontalScrollBar()->maximum()));
        return;
    }
    if (key == Qt::Key_P && alt && !cellInEdit && !m_busy) {
        if (!repeat)
            requestSearch();
        return;
    }
    if (key == Qt::Key_M && alt && !ctrl && !repeat && !cellInEdit && !m_busy) {
        if (zuvOpenTableMenu(this))
            return;
    }
    if (key == Qt::Key_Escape && m_rowEdit) {
        escapeEdit();
        return;
    }
    if (key == Qt::Key_Escape && !m_busy && !cellInEdit) {
        if (m_params.onKey) {
            if (auto answer = m_params.onKey(e); answer && *answer)
                return;
        }
        e->ignore();
        return;
    }
    if ((key == Qt::Key_Left || key == Qt::Key_Right) && !ctrl && !alt && !shift && m_params.arrowsNavigate &&
        m_params.onHorizontalArrow && !cellInEdit && !m_busy) {
        m_params.onHorizontalArrow(key == Qt::Key_Left ? -1 : 1);
        return;
    }
    if (key == Qt::Key_Insert && !shift && !repeat && !cellInEdit && !m_busy && displayedCount() == 0) {
        if (canInsert())
            beginInlineNew(0, true);
        return;
    }
    if ((ctrl || alt) && !cellInEdit && !m_busy && m_params.onKey) {
        if (auto answer = m_params.onKey(e); answer && *answer)
            return;
    }
    if (m_busy)
        return; // swallowed while an owner operation runs
    if (cellInEdit || displayedCount() == 0) {
        e->ignore();
        return;
    }
    const int count = displayedCount();
    const int selected = qBound(0, m_selected, count - 1);
    if (key == Qt::Key_Space && m_params.onMark) {
        if (!repeat) {
            m_markAnchor = displayedRow(selected);
            m_params.onMark(selected);
        }
        return;
    }
    if (key == Qt::Key_F3) {
        if (!repeat)
            memory().remember(displayedRow(selected));
        return;
    }
    if (!ctrl && !alt && !meta) {
        if (zuvHandleTableSearch(
                e, m_search, [this](int index) { selectRowAndScroll(index); }, searchValues(), std::nullopt,
                m_config.searchWidth, true))
            return;
    } else if (zuvIsSearchResetKey(key)) {
        m_search.reset();
    }
    switch (key) {
    case Qt::Key_Home:
        selectRowAndScroll(0);
        return;
    case Qt::Key_End:
        selectRowAndScroll(count - 1);
        return;
    case Qt::Key_Insert:
        if (!repeat) {
            if (shift) {
                if (canInsert() && m_config.allowInsertBefore)
                    beginInlineNew(selected, false);
            } else if (canInsert()) {
                beginInlineNew(count, true);
            }
        }
        return;
    case Qt::Key_Delete:
        if (!repeat && canDelete())
            deleteSelected();
        return;
    case Qt::Key_Down:
        if (selected == count - 1 && canInsert()) {
            if (!repeat)
                beginInlineNew(count, true);
            return;
        }
        selectRowAndScroll(qMin(count - 1, selected + 1));
        return;
    case Qt::Key_Up:
        selectRowAndScroll(qMax(0, selected - 1));
        return;
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
        if (ctrl)
            selectRowAndScroll(key == Qt::Key_PageUp ? 0 : count - 1);
        else
            selectRowAndScroll(qBound(0, selected + (key == Qt::Key_PageUp ? -pageRows() : pageRows()), count - 1));
        return;
    case Qt::Key_Left:
    case Qt::Key_Right:
        if (key == Qt::Key_Right && (m_gridColumns < m_config.columns.size() || m_config.verticalAllFields)) {
            openVerticalEdit();
            return;
        }
        if (m_params.onHorizontalArrow)
            m_params.onHorizontalArrow(key == Qt::Key_Left ? -1 : 1);
        return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (repeat)
            return;
        if (ctrl && m_params.onOpenDocument) {
            m_params.onOpenDocument(zuvFieldText(displayedRow(selected).value(QStringLiteral("BRDOK"))));
            return;
        }
        if (!shift && m_config.enterEditsRow) {
            startRowEdit();
            return;
        }
        if (shift || m_config.enterRequestsEdit) {
            requestEdit();
            return;
        }
        if (m_config.verticalEdit) {
            openVerticalEdit();
            return;
        }
        if (m_params.onActivate)
            m_params.onActivate(selected);
        return;
    default:
        e->ignore();
        return;
    }
}

bool ZuvTable::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_editor && event->type() == QEvent::KeyPress)
        return editorKey(static_cast<QKeyEvent*>(event));
    if (watched == m_editor && event->type() == QEvent::MouseButtonPress && m_editCol >= 0 &&
        column(m_editCol).hasChoices()) {
        if (!m_busy)
            openActiveChoice(m_editor);
        return true;
    }
    return QAbstractScrollArea::eventFilter(watched, event);
}

bool ZuvTable::editorKey(QKeyEvent* e)
{
    if (m_config.scanKeyHandler && m_config.scanKeyHandler(e))
        return true;
    if (e->isAutoRepeat())
        return false;
    if (m_editCol < 0)
        return false;
    const int key = e->key();
    const Qt::KeyboardModifiers mods = e->modifiers();
    const bool shift = mods & Qt::ShiftModifier;
    const ZuvTableColumn& col = column(m_editCol);
    if (key == Qt::Key_F3) {
        copyRememberedCell();
        return true;
    }
    if (col.letterChoice && !(mods & (Qt::ControlModifier | Qt::AltModifier)) && e->text().size() == 1 && !m_busy) {
        const QString typed = e->text().toUpper();
        for (const auto& [code, label] : col.choices) {
            if (code.toUpper() == typed) {
                setEditorText(code);
                nextCell(false, true);
                return true;
            }
        }
    }
    if (isEnterKey(key)) {
        if (m_config.onEnterInCell && m_config.onEnterInCell(col.key, editorText()))
            return true;
        if (shift && !col.modeKey.isEmpty()) {
            chooseInputMode();
            return true;
        }
        nextCell(false, true, shift);
        return true;
    }
    switch (key) {
    case Qt::Key_Tab:
        nextCell(false);
        return true;
    case Qt::Key_Backtab:
        nextCell(true);
        return true;
    case Qt::Key_Down:
        moveRow(1);
        return true;
    case Qt::Key_Up:
        moveRow(-1);
        return true;
    case Qt::Key_F2:
        handleF2();
        return true;
    case Qt::Key_Escape:
        escapeEdit();
        return true;
    case Qt::Key_F1:
    case Qt::Key_F4:
    case Qt::Key_F5:
    case Qt::Key_F6:
    case Qt::Key_F7:
    case Qt::Key_F8:
    case Qt::Key_F9:
    case Qt::Key_F10:
    case Qt::Key_F11:
    case Qt::Key_F12:
        return false;
    default:
        break;
    }
    if (col.hasChoices() && !(mods & (Qt::ControlModifier | Qt::AltModifier)) && !e->text().isEmpty())
        return true; // a choice cell takes its code from the list, not from typing
    return false;
}

// ---- cell editing ----

bool ZuvTable::editable(int r, int c) const
{
    if (r < 0 || r >= displayedCount() || c < 0 || c >= m_config.columns.size())
        return false;
    const ZuvTableColumn& col = column(c);
    if (isNumberColumn(c))
        return false;
    const ZuvTableRow row = rowForRead(r);
    if (m_config.rowEditable && !m_config.rowEditable(row).value_or(true))
        return false;
    if (!col.editable)
        return false;
    if (col.picture && col.picture(row).value_or(QString()) == u".")
        return false;
    if (col.canEdit && !col.canEdit(row).value_or(true))
        return false;
    return true;
}

QString ZuvTable::editorText() const
{
    if (m_editCol >= 0 && column(m_editCol).hasChoices())
        return m_choiceCode;
    return m_editor->text();
}

void ZuvTable::setEditorText(const QString& text)
{
    if (m_editCol >= 0 && column(m_editCol).hasChoices()) {
        m_choiceCode = text;
        QString label = text;
        for (const auto& [code, l] : column(m_editCol).choices) {
            if (code == text)
                label = l;
        }
        m_editor->setText(label + QStringLiteral("  ▾"));
        return;
    }
    m_editor->setText(text);
}

void ZuvTable::setErrorText(const QString& text)
{
    if (text == m_errorText)
        return;
    m_errorText = text;
    relayout();
    emit stateChanged();
}

void ZuvTable::setBusy(bool busy)
{
    m_busy = busy;
    const bool choice = m_editCol >= 0 && column(m_editCol).hasChoices();
    m_editor->setReadOnly(busy || choice);
    m_addButton->setEnabled(canInsert());
    m_deleteButton->setEnabled(canDelete());
}

void ZuvTable::requestCellFocus()
{
    if (m_editCol >= 0 && m_editor->isVisible())
        m_editor->setFocus(Qt::OtherFocusReason);
}

void ZuvTable::requestGridFocus()
{
    if (m_params.focusNode && m_params.focusNode->target() == this)
        m_params.focusNode->requestFocus();
    else
        setFocus(Qt::OtherFocusReason);
}

void ZuvTable::startEdit(int r, int c)
{
    if (m_busy || !editable(r, c))
        return;
    const ZuvTableColumn& col = column(c);
    effectiveController().m_editingKey = col.key;
    const ZuvTableRow row = rowForRead(r);
    if (m_config.onCellEntered)
        m_config.onCellEntered(row, col.key);
    m_startValue = row.value(col.key);
    std::optional<QString> text;
    if (col.editText)
        text = col.editText(m_startValue);
    if (!text)
        text = col.date ? zuvDateForField(col.key, m_startValue) : zuvFieldText(m_startValue);
    m_startText = *text;
    ++m_cellGeneration;
    m_selected = r;
    m_editRow = r;
    m_editCol = c;
    m_errorText.clear();
    m_rowInvalid = false;
    // One editor serves every cell: set it up for this column.
    const bool plain = !col.date && !col.logical && !col.hasChoices();
    m_editor->setReplaceOnTyping(plain);
    m_editor->setDateField(col.date);
    QList<ZuvInputFormatter> formatters;
    if (col.picture)
        formatters = zuvTablePictureFormatters(col.picture(row).value_or(QString()));
    formatters += col.inputFormatters;
    m_editor->setFormatters(formatters);
    m_editor->setAlignment(col.align.value_or(Qt::AlignLeft) | Qt::AlignVCenter);
    m_editor->setObjectName(QStringLiteral("zuv-cell-%1-%2").arg(r).arg(c));
    m_editor->blockSignals(true);
    setEditorText(m_startText);
    m_editor->blockSignals(false);
    m_editor->setReadOnly(m_busy || col.hasChoices());
    m_editor->setCursorPosition(0);
    m_editor->deselect();
    m_editor->armReplace();
    relayout();
    ensureRowVisible(r);
    placeEditor();
    m_editor->setFocus(Qt::OtherFocusReason);
    m_editor->armReplace();
    m_editor->setCursorPosition(0);
    if (col.choiceOnEdit) {
        const quint64 generation = m_cellGeneration;
        QPointer<ZuvTable> self(this);
        QTimer::singleShot(0, this, [self, generation] {
            if (!self || self->m_cellGeneration != generation || self->m_editCol < 0)
                return;
            if (self->column(self->m_editCol).hasChoices())
                self->openActiveChoice(self->m_editor);
            else
                self->lookup();
        });
    }
    viewport()->update();
    emit stateChanged();
}

QCoro::Task<bool> ZuvTable::commit()
{
    if (m_editRow < 0 || m_editCol < 0 || m_busy || !m_working)
        co_return false;
    QPointer<ZuvTable> self(this);
    setBusy(true);
    setErrorText(QString());
    const ZuvTableColumn col = column(m_editCol);
    const quint64 generation = m_cellGeneration;
    const QString text = editorText();
    try {
        QVariant value;
        if (col.editText && text == m_startText) {
            value = m_startValue;
        } else if (col.date) {
            value = zuvValidateOrEmptyDate(col.allowEmptyDate, col.key, text);
        } else {
            if (col.parse)
                value = col.parse(text);
            if (!value.isValid())
                value = text;
        }
        ZuvTableRow copy = *m_working;
        copy[col.key] = value;
        std::optional<QString> error;
        if (col.onCommit)
            error = co_await col.onCommit(copy, col.key, value);
        if (!self)
            co_return false;
        if (error) {
            if (!col.lookup || col.showCommitError)
                setErrorText(*error);
            m_rowInvalid = true;
            requestCellFocus();
            if (col.lookup) {
                QTimer::singleShot(0, this, [self, generation] {
                    if (self && self->m_cellGeneration == generation)
                        self->lookup();
                });
            }
            setBusy(false);
            co_return false;
        }
        if (!m_working) {
            setBusy(false);
            co_return false;
        }
        for (auto it = copy.begin(); it != copy.end(); ++it)
            (*m_working)[it.key()] = it.value();
        applyPictures();
        publishWorkingRow();
        setErrorText(QString());
        m_rowInvalid = false;
        m_footerDirty = true;
        viewport()->update();
        setBusy(false);
        co_return true;
    } catch (const std::exception& e) {
        if (!self)
            co_return false;
        setErrorText(messageOf(e));
        m_rowInvalid = true;
        requestCellFocus();
        setBusy(false);
        co_return false;
    }
}

void ZuvTable::applyPictures(ZuvTableRow& row) const
{
    for (int i = 0; i < m_gridColumns; ++i) {
        if (isNumberColumn(i))
            continue;
        const ZuvTableColumn& col = column(i);
        if (col.picture && col.picture(row).value_or(QString()) == u".") {
            if (col.defaultValue)
                row[col.key] = *col.defaultValue;
            else
                row[col.key] = zuvIsNumberVariant(row.value(col.key)) ? QVariant(0) : QVariant(QString());
        }
    }
}

void ZuvTable::applyPictures()
{
    if (m_working)
        applyPictures(*m_working);
}

void ZuvTable::publishWorkingRow()
{
    ZuvTableController& c = effectiveController();
    if (!m_working) {
        c.m_editingKey.clear();
        c.m_finishHook = {};
        if (m_params.onWorkingRowChanged)
            m_params.onWorkingRowChanged(std::nullopt);
        return;
    }
    QPointer<ZuvTable> self(this);
    c.m_finishHook = [self]() -> QCoro::Task<bool> {
        if (!self)
            return doneTrue();
        return [](QPointer<ZuvTable> t) -> QCoro::Task<bool> {
            if (!t)
                co_return true;
            if (!co_await t->commit())
                co_return false;
            if (!t)
                co_return false;
            co_return co_await t->finishRow();
        }(self);
    };
    m_footerDirty = true;
    if (m_params.onWorkingRowChanged)
        m_params.onWorkingRowChanged(*m_working);
}

void ZuvTable::resetHorizontalAfterEdit()
{
    QPointer<ZuvTable> self(this);
    QTimer::singleShot(0, this, [self] {
        if (self && !self->m_rowEdit)
            self->horizontalScrollBar()->setValue(0);
    });
}

QCoro::Task<bool> ZuvTable::nextCell(bool backwards, bool confirmForMinEdit, bool shiftEnter)
{
    if (m_busy)
        co_return false;
    QPointer<ZuvTable> self(this);
    const int current = m_editCol;
    const bool committed = co_await commit();
    if (!self || !committed || displayedCount() == 0 || !m_working)
        co_return false;
    if (m_newRow && confirmForMinEdit && !m_config.minEditKey.isEmpty()) {
        const int m = columnIndex(m_config.minEditKey);
        if (m >= 0 && current >= m)
            m_minEditReached = true;
    }
    if (shiftEnter && m_config.balanceShortcut && m_editCol >= 0 &&
        (column(m_editCol).key == u"KONTO" || column(m_editCol).key == u"VK")) {
        const ZuvTableBalanceShortcut shortcut = *m_config.balanceShortcut;
        try {
            if (shortcut.isEmpty(*m_working)) {
                ZuvFieldUpdates amounts;
                const ZuvTableRow before = *m_working;
                if (column(m_editCol).key == u"VK") {
                    setBusy(true);
                    const QVariant balance = co_await shortcut.cardBalance(*m_working);
                    if (!self)
                        co_return false;
                    setBusy(false);
                    if (!m_working || *m_working != before)
                        co_return false;
                    amounts = shortcut.amountsForBalance(balance);
                } else {
                    QList<ZuvTableRow> previous;
                    for (int i = 0; i < qBound(0, m_selected, displayedCount()); ++i)
                        previous.append(displayedRow(i));
                    amounts = shortcut.amountsBefore(previous);
                }
                if (m_working && *m_working == before && shortcut.isEmpty(*m_working)) {
                    for (const auto& [k, v] : amounts)
                        (*m_working)[k] = v;
                    publishWorkingRow();
                    viewport()->update();
                }
            }
        } catch (const std::exception& e) {
            if (!self)
                co_return false;
            setBusy(false);
            setErrorText(messageOf(e));
            m_rowInvalid = true;
            requestCellFocus();
            co_return false;
        }
    }
    const int row = qBound(0, m_selected, displayedCount() - 1);
    QList<int> candidates;
    for (int i = 0; i < m_gridColumns; ++i) {
        if (!editable(row, i))
            continue;
        if (i != m_editCol && column(i).bypass && column(i).bypass(*m_working))
            continue;
        candidates.append(i);
    }
    if (candidates.isEmpty())
        co_return co_await finishRow();
    const int p = int(candidates.indexOf(m_editCol));
    if (p == candidates.size() - 1 && !backwards)
        co_return co_await finishRow();
    int target = p < 0 ? 0 : qBound(0, backwards ? p - 1 : p + 1, int(candidates.size()) - 1);
    startEdit(row, candidates[target]);
    co_return true;
}

QCoro::Task<void> ZuvTable::moveRow(int step)
{
    co_await nextCell(step < 0);
}

void ZuvTable::endRowEdit()
{
    m_newRow.reset();
    m_newRowPos.reset();
    m_editRow = -1;
    m_editCol = -1;
    m_rowEdit = false;
    m_working.reset();
    m_stored.reset();
    m_errorText.clear();
    m_rowInvalid = false;
    m_minEditReached = false;
    ++m_cellGeneration;
    hideEditor();
    invalidateDerived();
    relayout();
    emit stateChanged();
}

QCoro::Task<void> ZuvTable::escapeEdit()
{
    if (m_busy || !m_rowEdit)
        co_return;
    QPointer<ZuvTable> self(this);
    if (m_newRow && !m_config.minEditKey.isEmpty() && !m_minEditReached) {
        discardNewRow();
        co_return;
    }
    if (m_rowInvalid) {
        const bool creating = m_newRow.has_value();
        const bool yes = co_await ZuvTableDialogs::current().confirm(
            this, QStringLiteral("Potvrda"),
            creating ? QStringLiteral("Odustaješ od dodavanja novog reda?")
                     : QStringLiteral("Vraćanje na prethodne vrednosti?"));
        if (!self)
            co_return;
        if (yes) {
            int sel = creating ? m_newRowPos.value_or(m_selected) : (m_editRow >= 0 ? m_editRow : m_selected);
            sel = ownerRowCount() > 0 ? qBound(0, sel, ownerRowCount() - 1) : 0;
            endRowEdit();
            m_selected = sel;
            publishWorkingRow();
            resetHorizontalAfterEdit();
            if (ownerRowCount() > 0 && m_params.onSelectionChanged)
                m_params.onSelectionChanged(m_selected);
            requestGridFocus();
        } else {
            QTimer::singleShot(0, this, [self] {
                if (self)
                    self->requestCellFocus();
            });
        }
        co_return;
    }
    if (m_newRow && m_working && m_stored) {
        bool changed = false;
        for (auto it = m_working->begin(); it != m_working->end(); ++it) {
            if (it.key().startsWith(kZuvMarkerPrefix))
                continue;
            if (zuvFieldText(it.value()) != zuvFieldText(m_stored->value(it.key())))
                changed = true;
        }
        if (!changed) {
            endRowEdit();
            m_selected = qMax(0, ownerRowCount() - 1);
            publishWorkingRow();
            resetHorizontalAfterEdit();
            if (ownerRowCount() > 0 && m_params.onSelectionChanged)
                m_params.onSelectionChanged(m_selected);
            requestGridFocus();
            co_return;
        }
    }
    co_await finishRow();
}

QCoro::Task<void> ZuvTable::openActiveChoice(QWidget* anchor)
{
    if (m_busy || m_choiceOpen || m_lookupOpen || m_editCol < 0 || !editable(m_editRow, m_editCol))
        co_return;
    QPointer<ZuvTable> self(this);
    const ZuvTableColumn col = column(m_editCol);
    const quint64 generation = m_cellGeneration;
    m_choiceOpen = true;
    auto keyboard = std::make_shared<bool>(false);
    std::optional<QString> code;
    // Every argument of class type is a named value: GCC 12 destroys temporaries handed to a
    // coroutine inside co_await twice.
    const QString current = editorText();
    const QList<QPair<QString, QString>> noAliases;
    const std::function<void()> onKeyboard = [keyboard] { *keyboard = true; };
    try {
        code = co_await ZuvTableChoiceField::pick(anchor ? anchor : this, col.choices, col.choiceWidth.value_or(480),
                                                  current, col.choiceConfirmOnDoubleTap, noAliases,
                                                  col.choiceKeyShortcuts, onKeyboard);
    } catch (...) {
        // Nothing of the list is taken when it fails to open.
    }
    if (!self)
        co_return;
    m_choiceOpen = false;
    if (m_cellGeneration != generation)
        co_return;
    if (code) {
        setEditorText(*code);
        if ((*keyboard && col.letterChoice) || col.choiceOnEdit) {
            co_await nextCell(false, true);
            co_return;
        }
    }
    requestCellFocus();
}

QCoro::Task<void> ZuvTable::copyRememberedCell()
{
    if (m_busy || m_editCol < 0)
        co_return;
    const ZuvTableColumn& col = column(m_editCol);
    const auto& remembered = memory().row();
    if (!remembered || !remembered->contains(col.key))
        co_return;
    const QVariant value = remembered->value(col.key);
    setEditorText(col.date ? zuvDateForField(col.key, value) : zuvFieldText(value));
    m_editor->end(false);
    co_await nextCell(false, true);
}

// ---- rows ----

void ZuvTable::startRowEdit(std::optional<int> columnIndex)
{
    if (m_busy || displayedCount() == 0)
        return;
    const int i = qBound(0, m_selected, displayedCount() - 1);
    m_rowEdit = true;
    m_minEditReached = false;
    m_stored = displayedRow(i);
    m_working = m_stored;
    m_editRow = i;
    m_selected = i;
    applyPictures();
    publishWorkingRow();
    horizontalScrollBar()->setValue(0);
    if (columnIndex && editable(i, *columnIndex)) {
        startEdit(i, *columnIndex);
        return;
    }
    for (int c = 0; c < m_gridColumns; ++c) {
        if (editable(i, c)) {
            startEdit(i, c);
            return;
        }
    }
    m_rowEdit = false;
    m_stored.reset();
    m_working.reset();
    m_editRow = -1;
    publishWorkingRow();
    showTransientMessage(m_config.readOnlyMessage);
    emit stateChanged();
}

void ZuvTable::showTransientMessage(const QString& text)
{
    m_transientText = text;
    if (m_transient)
        m_transient->deleteLater();
    QWidget* host = window();
    auto* label = new QLabel(text, host);
    label->setObjectName(QStringLiteral("zuv-transient-message"));
    label->setStyleSheet(QStringLiteral("background:#323232;color:white;padding:8px;border-radius:4px;"));
    label->adjustSize();
    label->move((host->width() - label->width()) / 2, host->height() - label->height() - 16);
    label->show();
    label->raise();
    m_transient = label;
    QPointer<ZuvTable> self(this);
    QPointer<QLabel> guard(label);
    QTimer::singleShot(2000, label, [self, guard] {
        if (guard)
            guard->deleteLater();
        if (self && self->m_transient == guard)
            self->m_transientText.clear();
    });
}

QCoro::Task<bool> ZuvTable::finishRow()
{
    if (m_busy || !m_stored || !m_working)
        co_return false;
    QPointer<ZuvTable> self(this);
    QPointer<ZuvTableController> controller(&effectiveController());
    const bool creating = m_stored->contains(kZuvCreateMode);
    controller->beginSave(m_editRow >= 0 ? m_editRow : m_selected,
                          m_stored->value(kZuvCreateMode).toString() == u"append");
    setBusy(true);
    const QVariant dataSet = memory().dataSet();
    std::shared_ptr<ZuvRowCopyMemory> memoryRef = m_config.rowCopyMemory ? m_config.rowCopyMemory : m_ownMemory;
    try {
        if (creating) {
            const QList<ZuvTableColumn> columns = m_config.columns;
            for (const ZuvTableColumn& col : columns) {
                if (!col.date)
                    continue;
                const QString value = zuvFieldText(m_working->value(col.key)).trimmed();
                if (value.isEmpty())
                    continue;
                const QString text = zuvValidateOrEmptyDate(col.allowEmptyDate, col.key, value);
                if (col.onCommit) {
                    ZuvTableRow copy = *m_working;
                    copy[col.key] = text;
                    const auto error = co_await col.onCommit(copy, col.key, text);
                    if (!self)
                        co_return false;
                    if (error)
                        throw AppError(*error);
                }
                if (m_working)
                    (*m_working)[col.key] = text;
            }
        }
        bool changed = false;
        for (auto it = m_working->begin(); it != m_working->end(); ++it) {
            if (!sameValue(it.value(), m_stored->value(it.key())))
                changed = true;
        }
        if (changed || creating) {
            const ZuvTableRow stored = *m_stored;
            const ZuvTableRow edited = *m_working;
            // A local copy keeps the owner's callback alive even when the owner rebuilds the grid
            // while it runs.
            if (auto save = m_params.onSaveRow)
                co_await save(stored, edited);
            if (!self) {
                if (controller)
                    controller->clearPending();
                co_return false;
            }
            if (memoryRef->dataSet() == dataSet)
                memoryRef->saved(edited);
        }
    } catch (const std::exception& e) {
        if (!self) {
            if (controller)
                controller->clearPending();
            co_return false;
        }
        setErrorText(messageOf(e));
        m_rowInvalid = true;
        requestCellFocus();
        if (controller)
            controller->clearPending();
        setBusy(false);
        co_return false;
    }
    endRowEdit();
    co_await nextFrame();
    if (!self) {
        if (controller)
            controller->clearPending();
        co_return false;
    }
    const int n = effectiveController().selectionAfterReload(ownerRowCount(), m_params.controller ? m_params.selectedIndex : -1);
    m_selected = n < 0 ? 0 : n;
    if (m_params.onSelectionChanged)
        m_params.onSelectionChanged(n);
    QTimer::singleShot(0, this, [self] {
        if (self)
            self->ensureRowVisible(self->m_selected);
    });
    publishWorkingRow();
    resetHorizontalAfterEdit();
    requestGridFocus();
    if (controller)
        controller->clearPending();
    setBusy(false);
    viewport()->update();
    co_return true;
}

QCoro::Task<void> ZuvTable::beginInlineNew(int position, bool append)
{
    QPointer<ZuvTable> self(this);
    if (append && m_params.onAppend) {
        if (canInsert())
            co_await externalOperation(m_params.onAppend);
        co_return;
    }
    if (!canInsert() || (!append && !m_config.allowInsertBefore) || m_newRow)
        co_return;
    if (!append) {
        const bool yes = co_await confirmGridOperation(QStringLiteral("Umetanje?"));
        if (!self || !yes)
            co_return;
    }
    int pos = append ? displayedCount() : qBound(0, position, displayedCount());
    ZuvTableRow row;
    for (const ZuvTableColumn& col : m_config.columns) {
        if (col.defaultValue)
            row[col.key] = *col.defaultValue;
        else if (col.numeric)
            row[col.key] = 0;
        else if (col.logical)
            row[col.key] = false;
        else
            row[col.key] = QString();
    }
    if (m_config.newRowDefaults) {
        const ZuvTableRow defaults = m_config.newRowDefaults();
        for (auto it = defaults.begin(); it != defaults.end(); ++it)
            row[it.key()] = it.value();
    }
    if (m_config.newRowFromOwner) {
        m_preparing = true;
        setErrorText(QString());
        try {
            auto prepare = m_config.newRowFromOwner;
            const ZuvTableRow owner = co_await prepare();
            if (!self)
                co_return;
            for (auto it = owner.begin(); it != owner.end(); ++it)
                row[it.key()] = it.value();
        } catch (const std::exception& e) {
            if (!self)
                co_return;
            m_preparing = false;
            setErrorText(messageOf(e));
            co_return;
        }
        m_preparing = false;
        if (!canInsert())
            co_return;
        pos = append ? displayedCount() : qBound(0, position, displayedCount());
    }
    for (const ZuvTableColumn& col : m_config.columns) {
        if (col.date && !zuvFieldText(row.value(col.key)).trimmed().isEmpty())
            row[col.key] = zuvDateOnly(row.value(col.key));
    }
    if (!m_config.numberKey.isEmpty()) {
        const QString& key = m_config.numberKey;
        if (pos < displayedCount()) {
            row[key] = displayedRow(pos).value(key);
        } else if (displayedCount() == 0) {
            row[key] = 1;
        } else {
            bool ok = false;
            const qlonglong last = zuvFieldText(displayedRow(displayedCount() - 1).value(key)).trimmed().toLongLong(&ok);
            row[key] = (ok ? last : 0) + 1;
        }
    }
    row[kZuvCreateMode] = append ? QStringLiteral("append") : QStringLiteral("insert");
    row[kZuvCreateRbr] = m_config.numberKey.isEmpty() ? QVariant() : row.value(m_config.numberKey);
    m_newRow = row;
    m_newRowPos = pos;
    m_selected = pos;
    invalidateDerived();
    if (m_config.verticalNewRows) {
        co_await openVerticalEdit(true);
        co_return;
    }
    startRowEdit();
}

void ZuvTable::discardNewRow()
{
    int sel = m_newRowPos.value_or(m_selected);
    sel = ownerRowCount() > 0 ? qBound(0, sel, ownerRowCount() - 1) : 0;
    endRowEdit();
    m_selected = sel;
    publishWorkingRow();
    resetHorizontalAfterEdit();
    if (ownerRowCount() > 0 && m_params.onSelectionChanged)
        m_params.onSelectionChanged(m_selected);
    requestGridFocus();
}

void ZuvTable::requestEdit()
{
    if (m_config.verticalEdit) {
        openVerticalEdit();
        return;
    }
    if (!m_params.onEdit) {
        startRowEdit();
        return;
    }
    if (canRequestEdit())
        externalOperation(m_params.onEdit);
}

bool ZuvTable::canRequestEdit() const
{
    if (!m_params.onEdit || !m_params.editable || m_busy || displayedCount() == 0)
        return false;
    const ZuvTableRow row = displayedRow(qBound(0, m_selected, displayedCount() - 1));
    return !m_config.rowEditable || m_config.rowEditable(row).value_or(true);
}

bool ZuvTable::canInsert() const
{
    return m_config.allowInsert && (m_params.onAdd || m_params.onAppend) && !m_busy && !m_preparing && !m_newRow;
}

bool ZuvTable::canDelete() const
{
    if (!m_config.allowDelete || !(m_params.onDeleteRow || m_params.onDelete) || displayedCount() == 0 || m_busy ||
        m_preparing || m_newRow)
        return false;
    const ZuvTableRow row = displayedRow(qBound(0, m_selected, displayedCount() - 1));
    if (m_config.rowEditable && !m_config.rowEditable(row).value_or(true))
        return false;
    if (m_config.rowDeletable && !m_config.rowDeletable(row).value_or(true))
        return false;
    return true;
}

QCoro::Task<void> ZuvTable::deleteSelected()
{
    if (!canDelete())
        co_return;
    QPointer<ZuvTable> self(this);
    if (m_params.onDelete) {
        co_await externalOperation(m_params.onDelete);
        co_return;
    }
    if (m_editCol >= 0) {
        if (!co_await commit() || !self)
            co_return;
        if (!co_await finishRow() || !self)
            co_return;
    }
    const bool yes = co_await confirmGridOperation(QStringLiteral("Brisanje?"));
    if (!self || !yes || !canDelete())
        co_return;
    const int index = qBound(0, m_selected, displayedCount() - 1);
    const ZuvTableRow row = displayedRow(index);
    QPointer<ZuvTableController> controller(&effectiveController());
    controller->beginDelete(index);
    setBusy(true);
    setErrorText(QString());
    bool failed = false;
    try {
        auto remove = m_params.onDeleteRow;
        co_await remove(row);
    } catch (const std::exception& e) {
        failed = true;
        if (self)
            setErrorText(messageOf(e));
    }
    if (self)
        co_await nextFrame();
    if (!self) {
        if (controller)
            controller->clearPending();
        co_return;
    }
    if (!failed) {
        const int n = effectiveController().selectionAfterReload(ownerRowCount());
        m_selected = n < 0 ? 0 : n;
        if (m_params.onSelectionChanged)
            m_params.onSelectionChanged(n);
        QTimer::singleShot(0, this, [self] {
            if (self)
                self->ensureRowVisible(self->m_selected);
        });
        requestGridFocus();
    }
    if (controller)
        controller->clearPending();
    setBusy(false);
    viewport()->update();
}

QCoro::Task<bool> ZuvTable::confirmGridOperation(const QString& question)
{
    QPointer<ZuvTable> self(this);
    const bool yes = co_await ZuvTableDialogs::current().confirm(this, question, QString());
    if (self)
        requestGridFocus();
    co_return yes;
}

QCoro::Task<void> ZuvTable::externalOperation(ZuvAsyncOp operation)
{
    if (m_busy || !operation)
        co_return;
    QPointer<ZuvTable> self(this);
    setBusy(true);
    setErrorText(QString());
    try {
        co_await operation();
    } catch (const std::exception& e) {
        if (self)
            setErrorText(messageOf(e));
    }
    if (!self)
        co_return;
    setBusy(false);
    requestGridFocus();
}

QCoro::Task<void> ZuvTable::editDraft(ZuvTableRow values, bool insert)
{
    QPointer<ZuvTable> self(this);
    if (insert)
        co_await beginInlineNew(displayedCount(), true);
    if (!self || !isVisible() || m_busy || !m_rowEdit || !m_working)
        co_return;
    for (auto it = values.begin(); it != values.end(); ++it)
        (*m_working)[it.key()] = it.value();
    publishWorkingRow();
    const int kolicina = columnIndex(QStringLiteral("kolicina"));
    if (kolicina >= 0)
        startEdit(m_editRow, kolicina);
    viewport()->update();
}

// ---- lookups ----

QCoro::Task<void> ZuvTable::lookup()
{
    if (m_editRow < 0 || m_editCol < 0 || m_busy || m_lookupOpen || m_choiceOpen)
        co_return;
    const ZuvTableColumn col = column(m_editCol);
    if (!col.lookup && !col.date)
        co_return;
    QPointer<ZuvTable> self(this);
    const quint64 generation = m_cellGeneration;
    auto sameCell = [&] { return self && self->m_cellGeneration == generation && self->m_editCol >= 0; };
    m_lookupOpen = true;
    const QString text = editorText();
    QVariant chosen;
    bool hasChoice = false;
    auto refocus = [self, generation, advance = col.advanceAfterLookup] {
        QTimer::singleShot(0, self, [self, generation, advance] {
            if (!self || self->m_cellGeneration != generation)
                return;
            self->m_editor->setFocus(Qt::OtherFocusReason);
            if (advance)
                self->m_editor->selectAll();
            else
                self->m_editor->setCursorPosition(self->m_editor->selectionEnd() >= 0 ? self->m_editor->selectionEnd()
                                                                                       : self->m_editor->cursorPosition());
        });
    };
    try {
        if (col.date) {
            const auto initial = zuvParseDateOnly(zuvDateOnly(text));
            const auto picked = co_await zuvDatePickerKeyboard(this, initial.value_or(QDate::currentDate()));
            if (!self)
                co_return;
            if (picked) {
                chosen = picked->toString(QStringLiteral("dd.MM.yyyy"));
                hasChoice = true;
            }
        } else {
            QWidget* anchor = col.lookupFromCell && m_editor->isVisible() ? static_cast<QWidget*>(m_editor) : this;
            ZuvTableRow row = m_working ? *m_working : displayedRow(m_editRow);
            const ZuvLookupAnswer answer = co_await col.lookup(anchor, row, col.key, text);
            if (!self)
                co_return;
            if (answer) {
                if (answer->updates) {
                    const ZuvFieldUpdates updates = co_await lookupUpdates(*answer->updates, row);
                    if (!sameCell()) {
                        if (self)
                            m_lookupOpen = false;
                        co_return;
                    }
                    if (m_working) {
                        for (const auto& [k, v] : updates)
                            (*m_working)[k] = v;
                    }
                    publishWorkingRow();
                }
                chosen = answer->value;
                hasChoice = true;
            }
        }
    } catch (const std::exception& e) {
        if (!self)
            co_return;
        setErrorText(messageOf(e));
        m_lookupOpen = false;
        if (sameCell())
            refocus();
        co_return;
    }
    m_lookupOpen = false;
    if (!sameCell())
        co_return;
    refocus();
    if (!hasChoice)
        co_return;
    setErrorText(QString());
    m_startValue = chosen;
    std::optional<QString> t;
    if (col.editText)
        t = col.editText(chosen);
    m_startText = t ? *t : zuvFieldText(chosen);
    setEditorText(m_startText);
    if (col.advanceAfterLookup)
        m_editor->selectAll();
    else if (col.editText && zuvFieldText(chosen).size() == 1)
        m_editor->setCursorPosition(qMin(2, int(m_editor->text().size())));
    else
        m_editor->end(false);
    if (col.saveAfterLookup) {
        if (co_await commit() && self)
            co_await finishRow();
    } else if (!col.date && col.advanceAfterLookup) {
        co_await nextCell(false, true);
    }
}

QCoro::Task<ZuvFieldUpdates> ZuvTable::lookupUpdates(const ZuvFieldUpdates& updates, const ZuvTableRow& row)
{
    ZuvTableRow copy = row;
    for (const auto& [k, v] : updates)
        copy[k] = v;
    for (const auto& [key, value] : updates) {
        const int c = [&] {
            for (int i = 0; i < m_config.columns.size(); ++i) {
                if (m_config.columns[i].key == key)
                    return i;
            }
            return -1;
        }();
        const QString refusal = QStringLiteral("Izbor ne može promeniti polje ") + key + u'.';
        if (c < 0)
            throw AppError(refusal);
        const ZuvTableColumn col = column(c);
        if (!col.editable || (col.picture && col.picture(copy).value_or(QString()) == u".") ||
            (col.canEdit && !col.canEdit(copy).value_or(true)) ||
            (m_config.rowEditable && !m_config.rowEditable(copy).value_or(true)))
            throw AppError(refusal);
        if (col.onCommit) {
            const auto error = co_await col.onCommit(copy, key, value);
            if (error)
                throw AppError(*error);
        }
    }
    co_return updates;
}

QCoro::Task<void> ZuvTable::handleF2()
{
    if (m_editCol < 0)
        co_return;
    const ZuvTableColumn col = column(m_editCol);
    if (col.hasChoices()) {
        co_await openActiveChoice(m_editor->isVisible() ? static_cast<QWidget*>(m_editor) : this);
        co_return;
    }
    if (m_config.swapFields && (col.key == m_config.swapFields->first || col.key == m_config.swapFields->second)) {
        if (!m_busy && m_rowEdit && m_working)
            co_await swapFields();
        co_return;
    }
    co_await lookup();
}

QCoro::Task<void> ZuvTable::swapFields()
{
    const QString firstKey = m_config.swapFields->first;
    const QString secondKey = m_config.swapFields->second;
    const int a = columnIndex(firstKey), b = columnIndex(secondKey);
    if (a < 0 || b < 0 || !editable(m_editRow, a) || !editable(m_editRow, b))
        co_return;
    QPointer<ZuvTable> self(this);
    const quint64 generation = m_cellGeneration;
    setBusy(true);
    setErrorText(QString());
    const ZuvTableColumn edited = column(m_editCol);
    try {
        ZuvTableRow copy = *m_working;
        QVariant value = edited.parse ? edited.parse(editorText()) : QVariant();
        if (!value.isValid())
            value = editorText();
        copy[edited.key] = value;
        std::optional<QString> error;
        if (edited.onCommit)
            error = co_await edited.onCommit(copy, edited.key, value);
        if (!self)
            co_return;
        if (!error) {
            const QVariant first = copy.value(firstKey, 0);
            const QVariant second = copy.value(secondKey, 0);
            copy[firstKey] = second.isValid() && !second.isNull() ? second : QVariant(0);
            copy[secondKey] = first.isValid() && !first.isNull() ? first : QVariant(0);
            const ZuvTableColumn secondCol = column(b), firstCol = column(a);
            if (secondCol.onCommit)
                error = co_await secondCol.onCommit(copy, secondKey, copy.value(secondKey));
            if (!self)
                co_return;
            if (!error && firstCol.onCommit)
                error = co_await firstCol.onCommit(copy, firstKey, copy.value(firstKey));
            if (!self)
                co_return;
        }
        if (m_cellGeneration == generation && m_working) {
            if (!error) {
                *m_working = copy;
                applyPictures();
                const QVariant v = m_working->value(edited.key);
                setEditorText(v.isValid() && !v.isNull() ? zuvFieldText(v) : QStringLiteral("0"));
                m_editor->selectAll();
                publishWorkingRow();
                setErrorText(QString());
                m_rowInvalid = false;
            } else {
                setErrorText(*error);
                m_rowInvalid = true;
            }
        }
    } catch (const std::exception& e) {
        if (!self)
            co_return;
        setErrorText(messageOf(e));
        m_rowInvalid = true;
    }
    setBusy(false);
    requestCellFocus();
    viewport()->update();
}

QCoro::Task<void> ZuvTable::lookupFromBrowse(int r, int c)
{
    if (m_busy || m_rowEdit || !editable(r, c) || !column(c).browseLookup)
        co_return;
    QPointer<ZuvTable> self(this);
    selectFromPointer(r, false);
    const ZuvTableColumn col = column(c);
    const ZuvTableRow snapshot = displayedRow(r);
    std::shared_ptr<ZuvRowCopyMemory> memoryRef = m_config.rowCopyMemory ? m_config.rowCopyMemory : m_ownMemory;
    const QVariant dataSet = memoryRef->dataSet();
    setBusy(true);
    setErrorText(QString());
    QPointer<ZuvTableController> controller;
    try {
        const auto chosen = co_await col.browseLookup(this, snapshot, col.key, snapshot.value(col.key));
        if (!self)
            co_return;
        if (chosen) {
            if (r >= displayedCount() || !editable(r, c) || displayedRow(r) != snapshot)
                throw AppError(QStringLiteral("Red je u međuvremenu promenjen. Ponovite izbor."));
            ZuvTableRow edited = snapshot;
            edited[col.key] = *chosen;
            if (col.onCommit) {
                const auto error = co_await col.onCommit(edited, col.key, *chosen);
                if (!self)
                    co_return;
                if (error)
                    throw AppError(*error);
            }
            if (!sameValue(*chosen, snapshot.value(col.key))) {
                controller = &effectiveController();
                controller->beginSave(r);
                if (auto save = m_params.onSaveRow)
                    co_await save(snapshot, edited);
                if (memoryRef->dataSet() == dataSet)
                    memoryRef->saved(edited);
                if (self)
                    co_await nextFrame();
                if (!self) {
                    if (controller)
                        controller->clearPending();
                    co_return;
                }
                const int n = effectiveController().selectionAfterReload(
                    ownerRowCount(), m_params.controller ? m_params.selectedIndex : -1);
                m_selected = qMax(0, n);
                if (m_params.onSelectionChanged)
                    m_params.onSelectionChanged(n);
                if (controller)
                    controller->clearPending();
            }
        }
    } catch (const std::exception& e) {
        if (!self)
            co_return;
        setErrorText(messageOf(e));
        if (controller)
            controller->clearPending();
    }
    if (!self)
        co_return;
    setBusy(false);
    resetHorizontalAfterEdit();
    requestGridFocus();
    viewport()->update();
}

QCoro::Task<void> ZuvTable::chooseCell(int r, int c, QPoint global)
{
    if (m_busy || !editable(r, c))
        co_return;
    QPointer<ZuvTable> self(this);
    if (m_rowEdit) {
        if (m_editCol >= 0 && !co_await commit())
            co_return;
        if (!self || !co_await finishRow())
            co_return;
    }
    if (!self)
        co_return;
    selectFromPointer(r, false);
    startRowEdit(c);
    const ZuvTableColumn col = column(c);
    QWidget* overlay = window();
    const int width = qBound(0, col.choiceWidth.value_or(650), overlay->width() - 32);
    auto* menu = new ZuvTableMenu(overlay);
    menu->setMenuWidth(width);
    menu->setMaxMenuHeight(int(overlay->height() * 0.6));
    const QString current = editorText();
    bool currentIsKey = false;
    for (const auto& choice : col.choices)
        currentIsKey = currentIsKey || choice.first == current;
    for (int i = 0; i < col.choices.size(); ++i) {
        ZuvTableMenuItem::Options o;
        o.value = col.choices[i].first;
        o.text = col.choices[i].second;
        o.order = i;
        if (col.choiceKeyShortcuts) {
            for (const auto& choice : col.choices)
                o.shortcuts.append({choice.first, choice.first});
        }
        o.confirmOnDoubleTap = col.choiceConfirmOnDoubleTap;
        o.focusOnOpen = col.choiceConfirmOnDoubleTap &&
                        (currentIsKey ? col.choices[i].first == current : i == 0);
        if (col.choiceConfirmOnDoubleTap)
            o.description = col.choices[i].second;
        menu->addItem(o);
    }
    QPoint topLeft = global;
    if (col.choiceConfirmOnDoubleTap) {
        const int n = int(col.choices.size());
        const double h = qMin(n * 24.0 + 16, overlay->height() * 0.6);
        topLeft.setY(overlay->mapToGlobal(QPoint(0, int((overlay->height() - h) / 2))).y());
    }
    const auto chosen = co_await menu->exec(topLeft);
    if (!self || !chosen)
        co_return;
    setEditorText(chosen->toString());
    co_await nextCell();
}

// ---- menus, search and the one-row form ----

namespace {

// The menu a screen's menu button opened: its first enabled entry takes the keyboard focus.
void focusFirstMenuEntry()
{
    if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
        for (QAction* action : menu->actions()) {
            if (!action->isSeparator() && action->isEnabled() && action->isVisible()) {
                menu->setActiveAction(action);
                return;
            }
        }
        return;
    }
    if (ZuvTableMenu* menu = ZuvTableMenu::active()) {
        for (ZuvTableMenuItem* item : menu->items()) {
            if (item->isEntryEnabled() && item->isVisible()) {
                item->setFocus(Qt::PopupFocusReason);
                return;
            }
        }
    }
}

// As a click on the button: a button with a menu opens it (and waits there until it closes); the
// focus moves to its first entry after the menu has shown.
void openMenuButton(QAbstractButton* button)
{
    QPointer<QAbstractButton> guard(button);
    QTimer::singleShot(0, button, [guard] {
        if (guard)
            focusFirstMenuEntry();
    });
    button->click();
}

} // namespace

bool zuvOpenTableMenu(QWidget* grid)
{
    auto isMenuButton = [](QWidget* w) {
        auto* b = qobject_cast<QAbstractButton*>(w);
        if (!b || !b->isEnabled() || !b->isVisible())
            return false;
        const QString tip = b->toolTip();
        return tip == u"Meni (Alt+M)" || tip == u"Meni";
    };
    std::function<QAbstractButton*(QWidget*)> search = [&](QWidget* w) -> QAbstractButton* {
        for (QObject* child : w->children()) {
            auto* cw = qobject_cast<QWidget*>(child);
            if (!cw || cw->isWindow() || qobject_cast<QStackedWidget*>(cw))
                continue;
            if (isMenuButton(cw))
                return qobject_cast<QAbstractButton*>(cw);
            if (auto* found = search(cw))
                return found;
        }
        return nullptr;
    };
    for (QWidget* w = grid->parentWidget(); w; w = w->parentWidget()) {
        if (qobject_cast<QStackedWidget*>(w) || w->isWindow()) {
            if (auto* found = w->isWindow() ? search(w) : nullptr) {
                openMenuButton(found);
                return true;
            }
            return false;
        }
        if (auto* found = search(w)) {
            openMenuButton(found);
            return true;
        }
        if (w->property("zuvCard").toBool())
            return false;
    }
    return false;
}

QCoro::Task<void> ZuvTable::showRowMenu(QPoint global, std::optional<int> row, std::optional<QString> columnKey)
{
    if (m_editCol >= 0 || m_rowEdit || m_busy || m_menuOpen)
        co_return;
    QPointer<ZuvTable> self(this);
    if (!row)
        setFocus(Qt::MouseFocusReason);
    else
        selectFromPointer(*row, false);
    const std::optional<ZuvTableRow> copy = row ? std::optional<ZuvTableRow>(displayedRow(*row)) : std::nullopt;
    QList<ZuvTableOption> filtered;
    for (const ZuvTableOption& o : m_config.options) {
        if (o.columns.isEmpty() || (columnKey && o.columns.contains(*columnKey)))
            filtered.append(o);
    }
    auto enabledFor = [&](const ZuvTableOption& o) {
        if (!copy)
            return false;
        return !o.enabled || o.enabled(*copy).value_or(true);
    };
    auto labelOf = [&](const ZuvTableOption& o) {
        if (copy && o.labelFor) {
            if (auto t = o.labelFor(*copy))
                return *t;
        }
        return o.label;
    };
    auto* menu = new ZuvTableMenu(window());
    menu->setMenuWidth(260);
    auto add = [&](const QString& value, const QString& text, bool enabled) {
        ZuvTableMenuItem::Options item;
        item.value = value;
        item.text = text;
        item.enabled = enabled;
        menu->addItem(item);
    };
    for (int i = 0; i < filtered.size(); ++i) {
        if (!filtered[i].afterStandard && !filtered[i].rowSpecific)
            add(QStringLiteral("business:%1").arg(i), labelOf(filtered[i]), enabledFor(filtered[i]));
    }
    const auto& actions = m_config.rowActions;
    if (actions.contains(ZuvTableRowAction::Add))
        add(QStringLiteral("append"), QStringLiteral("Dodaj"), canInsert());
    if (row && actions.contains(ZuvTableRowAction::Edit)) {
        bool enabled = false;
        if (m_params.onEdit) {
            enabled = canRequestEdit();
        } else {
            for (int c = 0; c < m_gridColumns; ++c)
                enabled = enabled || editable(*row, c);
        }
        add(QStringLiteral("edit"), QStringLiteral("Izmeni"), enabled);
    }
    if (row && m_config.allowInsertBefore && actions.contains(ZuvTableRowAction::Insert))
        add(QStringLiteral("insert"), QStringLiteral("Umetni"), canInsert());
    if (row && actions.contains(ZuvTableRowAction::Delete))
        add(QStringLiteral("delete"), QStringLiteral("Obriši"), canDelete());
    bool anyAfter = false;
    for (const ZuvTableOption& o : filtered)
        anyAfter = anyAfter || o.afterStandard;
    if (anyAfter)
        menu->addDivider();
    for (int i = 0; i < filtered.size(); ++i) {
        if (filtered[i].afterStandard && !filtered[i].rowSpecific)
            add(QStringLiteral("business:%1").arg(i), labelOf(filtered[i]), enabledFor(filtered[i]));
    }
    if (m_config.verticalAllFields && row) {
        menu->addDivider();
        add(QStringLiteral("details"), QStringLiteral("Ostali podaci"), true);
    }
    if (row) {
        for (int i = 0; i < filtered.size(); ++i) {
            if (filtered[i].rowSpecific && enabledFor(filtered[i])) {
                menu->addDivider();
                add(QStringLiteral("business:%1").arg(i), labelOf(filtered[i]), true);
            }
        }
    }
    m_menuOpen = true;
    const auto chosen = co_await menu->exec(global);
    if (!self)
        co_return;
    m_menuOpen = false;
    if (!chosen)
        co_return;
    const QString value = chosen->toString();
    if (value.startsWith(u"business:")) {
        const int index = value.mid(9).toInt();
        if (copy && index >= 0 && index < filtered.size()) {
            const ZuvTableOption option = filtered[index];
            if ((!option.enabled || option.enabled(*copy).value_or(true)) && option.action)
                co_await option.action(*copy);
        }
    } else if (value == u"details") {
        co_await openVerticalEdit();
    } else if (value == u"edit") {
        requestEdit();
    } else if (value == u"append") {
        co_await beginInlineNew(displayedCount(), true);
    } else if (value == u"insert" && row) {
        co_await beginInlineNew(*row, false);
    } else if (value == u"delete") {
        co_await deleteSelected();
    }
}

QCoro::Task<void> ZuvTable::chooseInputMode()
{
    if (m_editCol < 0 || m_busy)
        co_return;
    const ZuvTableColumn col = column(m_editCol);
    if (col.modeKey.isEmpty() || col.modes.isEmpty())
        co_return;
    QPointer<ZuvTable> self(this);
    if (!co_await commit() || !self || !m_working)
        co_return;
    if (!m_editor->isVisible())
        co_return;
    const QVariant held = m_working->value(col.modeKey);
    const QString current = (!held.isValid() || held.isNull()) ? QStringLiteral(" ") : zuvFieldText(held);
    auto* menu = new ZuvInputModeMenu(col.modes, current, window());
    const auto code = co_await menu->exec(m_editor->mapToGlobal(QPoint(0, m_editor->height())));
    if (!self || !m_working)
        co_return;
    if (!code) {
        requestCellFocus();
        co_return;
    }
    (*m_working)[col.modeKey] = *code;
    viewport()->update();
    publishWorkingRow();
    co_await nextCell(false, true);
}

QCoro::Task<void> ZuvTable::requestSearch()
{
    QPointer<ZuvTable> self(this);
    if (auto search = m_params.onSearch) {
        co_await search();
        co_return;
    }
    auto* dialog = new QDialog(this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setObjectName(QStringLiteral("zuv-table-search"));
    dialog->setWindowTitle(QStringLiteral("Pretraga"));
    auto* layout = new QVBoxLayout(dialog);
    auto* title = new QLabel(QStringLiteral("Pretraga"), dialog);
    title->setObjectName(QStringLiteral("zuv-dialog-title"));
    QFont bold = title->font();
    bold.setBold(true);
    title->setFont(bold);
    layout->addWidget(title);
    layout->addWidget(new QLabel(QStringLiteral("Šifra ili tekst"), dialog));
    auto* field = new QLineEdit(dialog);
    field->setObjectName(QStringLiteral("zuv-table-search-text"));
    layout->addWidget(field);
    auto* error = new QLabel(dialog);
    error->setObjectName(QStringLiteral("zuv-table-search-error"));
    error->setStyleSheet(QStringLiteral("color: #B3261E;"));
    error->hide();
    layout->addWidget(error);
    auto* buttons = new QDialogButtonBox(dialog);
    auto* cancel = buttons->addButton(QStringLiteral("Otkaži"), QDialogButtonBox::RejectRole);
    auto* find = buttons->addButton(QStringLiteral("Pronađi"), QDialogButtonBox::AcceptRole);
    find->setDefault(true);
    Q_UNUSED(cancel);
    layout->addWidget(buttons);
    auto found = std::make_shared<int>(-1);
    auto runSearch = [this, self, dialog, field, error, found] {
        if (!self)
            return;
        const QString needle = field->text().toLower();
        for (int r = 0; r < displayedCount(); ++r) {
            const ZuvTableRow row = displayedRow(r);
            for (const ZuvTableColumn& col : m_config.columns) {
                if (zuvFieldText(row.value(col.key)).toLower().contains(needle)) {
                    *found = r;
                    dialog->accept();
                    return;
                }
            }
        }
        error->setText(QStringLiteral("Nema odgovarajućeg reda."));
        error->show();
    };
    connect(buttons, &QDialogButtonBox::accepted, dialog, runSearch);
    connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    dialog->setMinimumWidth(360);
    QTimer::singleShot(0, field, [field] { field->setFocus(Qt::OtherFocusReason); });
    co_await zuvExecDialog(dialog, this);
    if (!self)
        co_return;
    if (*found >= 0)
        selectRowAndScroll(*found);
    requestGridFocus();
}

QCoro::Task<void> ZuvTable::openVerticalEdit(bool creating)
{
    QPointer<ZuvTable> self(this);
    co_await ZuvTableVerticalForm::open(this, creating);
    Q_UNUSED(self);
}

} // namespace zuv
