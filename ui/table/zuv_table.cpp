#include "ui/table/zuv_table.h"

#include "platform/app_error.h"
#include "platform/zuv_date_display.h"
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

QCoro::Task<void> done()
{
    co_return;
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
            if (t) {
                auto moving = t->nextCell(false, true);
                co_await std::move(moving);
            }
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
    m_fallbackDirty = true;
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

const std::optional<QStringList>& ZuvTable::searchFallbackValues() const
{
    if (!m_fallbackDirty)
        return m_fallbackValues;
    m_fallbackDirty = false;
    m_fallbackValues.reset();
    const QString& key = m_config.searchFallbackKey;
    if (key.isEmpty())
        return m_fallbackValues;
    QStringList values;
    values.reserve(displayedCount());
    for (int i = 0; i < displayedCount(); ++i)
        values.append(zuvFieldText(m_newRow ? displayedRow(i).value(key) : m_rows[i].value(key)));
    m_fallbackValues = std::move(values);
    return m_fallbackValues;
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

    if (gutter > 0 && !m_config.hostScrollBar) {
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

} // namespace zuv
