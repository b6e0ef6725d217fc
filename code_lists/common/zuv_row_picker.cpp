/*
 * Shows a searchable, sortable list of code list rows in a dialog and returns the chosen row. The
 * constructor prepares one entry per row, and entries and source rows share their index from then
 * on. A sort order is a list of those indices, refresh filters it into m_visible, and pushRows
 * hands the visible lines to the table; m_selected is a position in m_visible, not a row index.
 * Keys arrive through an application-wide event filter and end in select, refresh or choose. The
 * choice leaves through the dialog surface, whose result pick awaits.
 */
#include "code_lists/common/zuv_row_picker.h"

#include "code_lists/common/zuv_search_text.h"
#include "ui/desktop/zuv_sifarnik_exit_guard.h"
#include "ui/desktop/zuv_confirm_dialog.h"
#include "ui/desktop/zuv_parent_dialog.h"
#include "ui/desktop/zuv_resizable_dialog.h"
#include "ui/desktop/zuv_separate_dialog.h"
#include "ui/table/zuv_table.h"
#include "ui/table/zuv_table_navigation.h"
#include "ui/widgets/zuv_icon.h"

#include <QApplication>
#include <QComboBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace zuv {

namespace {

// Key of the table's only column; the constructor stores each row's line under it, so the two uses
// must stay the same.
const QString kLineKey = QStringLiteral("line");
const QColor kSelectedBackground(0x0D, 0x2B, 0x6B);

QString fieldText(const QVariant& value)
{
    return value.isValid() && !value.isNull() ? value.toString() : QString();
}

} // namespace

// Looks for the exact key first, then for the first key, in the map's sorted order, that differs
// only in letter case. With field "sifra", a row holding only "SIFRA" = "5" gives "5". An exact
// key with a null value gives an empty string and ends the search; a missing field gives an empty
// string too.
QString ZuvSifarnikRowsDialog::valueOf(const QVariantMap& row, const QString& field)
{
    const auto exact = row.constFind(field);
    if (exact != row.constEnd())
        return fieldText(*exact);
    for (auto it = row.constBegin(); it != row.constEnd(); ++it) {
        if (it.key().compare(field, Qt::CaseInsensitive) == 0)
            return fieldText(it.value());
    }
    return {};
}

QString ZuvSifarnikRowsDialog::codeOf(const QVariantMap& row)
{
    // The order is the priority: the first non-empty field wins. A row with an empty "sifra" and
    // "konto" = "2040" has the code "2040", and "id" counts only when all the others are empty.
    static const QStringList fields{QStringLiteral("sifra"), QStringLiteral("konto"), QStringLiteral("sifkp"),
                                    QStringLiteral("sifpp"), QStringLiteral("code"), QStringLiteral("id")};
    for (const QString& field : fields) {
        const QString value = valueOf(row, field);
        if (!value.isEmpty())
            return value;
    }
    return {};
}

ZuvSifarnikRowsDialog::ZuvSifarnikRowsDialog(ZuvSifarnikRowsOptions options, QWidget* parent)
    : QWidget(parent)
    , m_options(std::move(options))
{
    setObjectName(QStringLiteral("zuvSifarnikRowsDialog"));
    // Every value is lower-cased once here, so that each typed key only scans the rows.
    m_entries.reserve(m_options.rows.size());
    for (const QVariantMap& row : std::as_const(m_options.rows)) {
        Entry e;
        e.code = codeOf(row);
        QString haystack;
        // All fields of the row are searchable, also those the line doesn't show. The line feed
        // after each value keeps a query without one from matching across the end of one field and
        // the start of the next.
        for (auto it = row.constBegin(); it != row.constEnd(); ++it) {
            haystack += zuvSearchHaystack(fieldText(it.value()));
            haystack += u'\n';
        }
        e.haystack = std::move(haystack);
        // Code "12" with the name "Brašno" becomes "12  Brašno", followed by two more spaces and
        // the extra text if the caller's function returns one.
        QString line = e.code.trimmed() + QStringLiteral("  ") + valueOf(row, QStringLiteral("naziv")).trimmed();
        if (m_options.extraText) {
            const QString extra = m_options.extraText(row);
            if (!extra.isEmpty())
                line += QStringLiteral("  ") + extra;
        }
        e.shown.insert(kLineKey, line);
        m_entries.append(std::move(e));
    }

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);

    m_search = new QLineEdit(this);
    m_search->setObjectName(QStringLiteral("zuvRowsSearch"));
    m_search->setPlaceholderText(QStringLiteral("Pretraga šifre ili naziva"));
    m_search->setToolTip(QStringLiteral("Pretraga šifre ili naziva"));
    m_search->addAction(zuvIcon(ZuvIcon::Search), QLineEdit::LeadingPosition);
    column->addWidget(m_search);

    auto* line = new QHBoxLayout;
    line->addWidget(new QLabel(QStringLiteral("Sortiranje: "), this));
    m_sort = new QComboBox(this);
    m_sort->setObjectName(QStringLiteral("zuvRowsSort"));
    m_sort->addItem(QStringLiteral("Šifra"), QStringLiteral("sifra"));
    m_sort->addItem(QStringLiteral("Naziv"), QStringLiteral("naziv"));
    line->addWidget(m_sort);
    line->addStretch(1);
    m_count = new QLabel(this);
    m_count->setObjectName(QStringLiteral("zuvRowsCount"));
    line->addWidget(m_count);
    column->addLayout(line);

    m_table = new ZuvTable(this);
    m_table->setObjectName(QStringLiteral("zuvRowsList"));
    column->addWidget(m_table, 1);

    // Both buttons are made without a parent and stay out of this layout; pick passes them to the
    // surrounding alert's button row.
    m_cancel = new QPushButton(QStringLiteral("Odustani"));
    m_choose = new QPushButton(QStringLiteral("Izaberi"));

    connect(m_search, &QLineEdit::textChanged, this, [this] { refresh(); });
    // Connected after the combo box is filled: adding the first item to an empty combo box changes
    // its current index, and the signal could otherwise reach refresh before the table and the
    // count label exist.
    connect(m_sort, &QComboBox::currentIndexChanged, this,
            [this](int index) { setSortField(m_sort->itemData(index).toString()); });
    // Finishing without a value is what pick reports as no choice. Outside a dialog surface the
    // button does nothing.
    connect(m_cancel, &QPushButton::clicked, this, [this] {
        if (ZuvDialogSurface* surface = ZuvDialogSurface::of(this))
            surface->finish();
    });
    connect(m_choose, &QPushButton::clicked, this, [this] { choose(); });

    // A typed prefix belongs to the list: when the list loses the focus it starts again.
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget* old, QWidget* now) {
        // The focus may sit on a child of the table, so descendants count as the list; moving
        // between them keeps the typed prefix.
        const auto inList = [this](QWidget* w) { return w && (w == m_table || m_table->isAncestorOf(w)); };
        if (inList(old) && !inList(now))
            m_incremental.reset();
    });
    qApp->installEventFilter(this);
    // Comes last because it reads the search field and writes to the count label, the choose
    // button and the table.
    refresh();
}

ZuvSifarnikRowsDialog::~ZuvSifarnikRowsDialog()
{
    qApp->removeEventFilter(this);
}

ZuvTableConfig ZuvSifarnikRowsDialog::tableConfig() const
{
    ZuvTableConfig config;
    ZuvTableColumn column;
    column.key = kLineKey;
    // Narrower than any list: the grid stretches it to the list's width, so a long line is cut
    // there with an ellipsis and the list never scrolls sideways, also in a small window.
    column.width = 120;
    config.columns = {column};
    config.rowActions = {};
    config.rowHeight = kRowHeight;
    // Each row is one line of code and name: the list stands without a header band.
    config.showHeader = false;
    config.wholeRows = true;
    config.rowColor = [](const ZuvTableRow&, bool selected) -> std::optional<QColor> {
        if (selected)
            return kSelectedBackground;
        return std::nullopt;
    };
    return config;
}

// Rows go over in the order of m_visible, so an index the table reports is directly a position in
// m_visible. The callbacks hold a guarded pointer and do nothing once the dialog is gone.
void ZuvSifarnikRowsDialog::pushRows()
{
    QList<ZuvTableRow> rows;
    rows.reserve(m_visible.size());
    for (int i : std::as_const(m_visible))
        rows.append(m_entries[i].shown);
    ZuvTableParams params;
    params.editable = false;
    params.selectedIndex = m_selected;
    QPointer<ZuvSifarnikRowsDialog> self(this);
    params.onSelectionChanged = [self](int index) {
        // select and refresh set m_selected before they build the table, so a report of that same
        // index stops here and a move by key neither clears the typed prefix nor shifts the focus.
        if (!self || index == self->m_selected)
            return;
        // A click on a row: the typed prefix starts again, the row is selected and the list focused.
        self->m_incremental.reset();
        self->m_selected = index;
        self->m_table->setFocus(Qt::MouseFocusReason);
    };
    params.onActivate = [self](int index) {
        if (!self)
            return;
        // Stored first, because choose takes the row from m_selected.
        self->m_selected = index;
        self->choose();
    };
    m_table->build(std::move(rows), tableConfig(), std::move(params));
}

// Returns the indices of all entries sorted by the field and keeps them for the next call. The
// kept order stays right because the methods here leave rows and entries unchanged after
// construction.
const QVector<int>& ZuvSifarnikRowsDialog::orderFor(const QString& field)
{
    auto it = m_orders.find(field);
    if (it != m_orders.end())
        return *it;
    // Sorted once per field; a filter keeps this order, so no key re-sorts the visible rows.
    QVector<QString> keys(m_entries.size());
    // "sifra" sorts by the entry's code, which codeOf may have taken from another field such as
    // "konto"; other fields are read from the row. Keys compare as text: the codes 9, 10, 2 give
    // the order 1, 2, 0, that is 10, 2, 9. The stable sort leaves equal keys in the order of the
    // source rows.
    for (qsizetype i = 0; i < m_entries.size(); ++i)
        keys[i] = (field == u"sifra" ? m_entries[i].code : valueOf(m_options.rows[i], field)).toLower();
    QVector<int> order(m_entries.size());
    for (int i = 0; i < order.size(); ++i)
        order[i] = i;
    // Character-code order, no locale collation: č, ć, š, ž and đ come after z.
    std::stable_sort(order.begin(), order.end(), [&keys](int a, int b) { return keys[a] < keys[b]; });
    return *m_orders.insert(field, std::move(order));
}

// Rebuilds the visible list from the sort order and the query, then settles the selection, the
// count and the button before the table is built. Runs on each change of the search text or the
// sort field.
void ZuvSifarnikRowsDialog::refresh()
{
    m_incremental.reset();
    const QString query = zuvSearchQuery(m_search->text());
    const QVector<int>& order = orderFor(m_sortField);
    m_visible.clear();
    if (query.isEmpty()) {
        m_visible = order;
    } else {
        m_visible.reserve(order.size());
        for (int i : order) {
            if (m_entries[i].haystack.contains(query))
                m_visible.append(i);
        }
    }
    const int count = int(m_visible.size());
    if (!m_firstRefreshDone) {
        m_firstRefreshDone = true;
        m_selected = 0;
        // Only the first run looks for the initial code, ignoring case and outer spaces. If no row
        // has it, the first row stays selected.
        const QString wanted = m_options.initialCode.trimmed().toLower();
        if (!wanted.isEmpty()) {
            for (int i = 0; i < count; ++i) {
                if (m_entries[m_visible[i]].code.trimmed().toLower() == wanted) {
                    m_selected = i;
                    break;
                }
            }
        }
    } else {
        // Later runs keep the position, not the row: with position 7 selected and 3 rows left, the
        // selection becomes 2. The empty list is handled apart because std::clamp needs an upper
        // bound that is not below the lower one.
        m_selected = count == 0 ? 0 : std::clamp(m_selected, 0, count - 1);
    }
    m_count->setText(QString::number(count) + QStringLiteral(" stavki"));
    m_choose->setEnabled(count > 0);
    pushRows();
}

// Translates a visible position into the source row; a position outside the visible list gives an
// empty map.
QVariantMap ZuvSifarnikRowsDialog::visibleRow(int index) const
{
    if (index < 0 || index >= m_visible.size())
        return {};
    return m_options.rows[m_visible[index]];
}

QString ZuvSifarnikRowsDialog::lineOf(int visibleIndex) const
{
    if (visibleIndex < 0 || visibleIndex >= m_visible.size())
        return {};
    return m_entries[m_visible[visibleIndex]].shown.value(kLineKey).toString();
}

void ZuvSifarnikRowsDialog::setSortField(const QString& field)
{
    // Any field other than "naziv" falls back to "sifra", the two choices the combo box offers.
    const QString wanted = field == u"naziv" ? QStringLiteral("naziv") : QStringLiteral("sifra");
    if (wanted == m_sortField)
        return;
    m_sortField = wanted;
    const int index = m_sort->findData(wanted);
    if (index >= 0 && index != m_sort->currentIndex()) {
        // When the call comes from code, the combo box has to follow; with its signals blocked,
        // that change doesn't come back into this method.
        const QSignalBlocker block(m_sort);
        m_sort->setCurrentIndex(index);
    }
    refresh();
}

// Clamps the index and rebuilds the table with the same rows and configuration, so only the
// selection changes. An empty list is left alone, since it has no valid position.
void ZuvSifarnikRowsDialog::select(int index)
{
    if (m_visible.isEmpty())
        return;
    m_selected = std::clamp(index, 0, int(m_visible.size()) - 1);
    ZuvTableParams params = m_table->params();
    params.selectedIndex = m_selected;
    m_table->build(m_table->rows(), m_table->config(), std::move(params));
}

// Relies on the clamping in select, so a move stops at either end and doesn't wrap: in 5 rows, 10
// down from position 3 lands on 4.
void ZuvSifarnikRowsDialog::moveBy(int delta)
{
    if (m_visible.isEmpty())
        return;
    select(m_selected + delta);
}

// Counts the whole rows that fit in the viewport, or 10 while the table isn't shown or has no
// height. The lower bound of 1 keeps Page Up and Page Down moving when less than one row fits.
int ZuvSifarnikRowsDialog::pageRows() const
{
    const int height = m_table->viewport()->height();
    if (!m_table->isVisible() || height <= 0)
        return 10;
    return std::clamp(height / kRowHeight, 1, 999);
}

// Ends the dialog with the whole source row as its result, not just its code. With nothing visible
// the dialog stays open.
void ZuvSifarnikRowsDialog::choose()
{
    if (m_visible.isEmpty())
        return;
    const QVariantMap row = visibleRow(std::clamp(m_selected, 0, int(m_visible.size()) - 1));
    if (ZuvDialogSurface* surface = ZuvDialogSurface::of(this))
        surface->finish(row);
}

bool ZuvSifarnikRowsDialog::listHasFocus() const
{
    QWidget* focused = QApplication::focusWidget();
    return focused && (focused == m_table || m_table->isAncestorOf(focused));
}

bool ZuvSifarnikRowsDialog::searchHasFocus() const
{
    return QApplication::focusWidget() == m_search;
}

// Returns true when the key is used up, and the event filter then keeps it from the focused
// widget. The order of the branches matters: Enter in the search field must be caught before the
// general Enter, and the prefix search must see a typed character before it is sent to the search
// field.
bool ZuvSifarnikRowsDialog::handleKey(QKeyEvent* event)
{
    const int key = event->key();
    const Qt::KeyboardModifiers mods = event->modifiers();
    const bool ctrl = mods & Qt::ControlModifier;
    const bool alt = mods & Qt::AltModifier;
    const bool repeat = event->isAutoRepeat();
    const bool enter = key == Qt::Key_Return || key == Qt::Key_Enter;

    if (key == Qt::Key_P && alt) {
        if (!repeat)
            m_search->setFocus(Qt::ShortcutFocusReason);
        return true;
    }
    // Enter in the search field only moves to the list; a second press there chooses. Auto-repeats
    // are swallowed here and in the last branch, so holding the key doesn't run on into a choice.
    if (enter && searchHasFocus()) {
        if (!repeat) {
            refresh();
            m_table->setFocus(Qt::OtherFocusReason);
        }
        return true;
    }
    // The limit is checked against all rows, not the visible ones, so filtering doesn't change how
    // typing behaves. Above it, a typed character goes to the search field further down. Both
    // lists follow m_visible, so the index found fits select.
    if (listHasFocus() && m_options.rows.size() <= kIncrementalLimit) {
        QStringList codes;
        QStringList names;
        codes.reserve(m_visible.size());
        names.reserve(m_visible.size());
        for (int i : std::as_const(m_visible)) {
            codes.append(m_entries[i].code);
            names.append(valueOf(m_options.rows[i], QStringLiteral("naziv")));
        }
        QPointer<ZuvSifarnikRowsDialog> self(this);
        if (zuvHandleTableSearch(
                event, m_incremental,
                [self](int index) {
                    if (self)
                        self->select(index);
                },
                codes, names))
            return true;
    }
    switch (key) {
    // The arrow and page keys move the list wherever the focus is in the dialog, so the user can
    // keep typing in the search field while changing the selection.
    case Qt::Key_Down: moveBy(1); return true;
    case Qt::Key_Up: moveBy(-1); return true;
    case Qt::Key_PageDown: moveBy(pageRows()); return true;
    case Qt::Key_PageUp: moveBy(-pageRows()); return true;
    case Qt::Key_Home:
    // With Ctrl these keys move the list from the search field too.
    case Qt::Key_End:
        // In the search field plain Home and End move the caret.
        if (!searchHasFocus() || ctrl) {
            if (!m_visible.isEmpty())
                select(key == Qt::Key_Home ? 0 : int(m_visible.size()) - 1);
            return true;
        }
        return false;
    default:
        break;
    }
    if (listHasFocus() && !ctrl && !alt) {
        const QString text = event->text();
        // Control characters are left out: Enter carries character 13 and so goes on to the branch
        // below. A printable one is appended to the search text, which filters the list through
        // textChanged, and the focus follows so that typing continues there.
        if (!text.isEmpty() && text.at(0).unicode() > 31) {
            m_search->setFocus(Qt::OtherFocusReason);
            m_search->setText(m_search->text() + text);
            m_search->setCursorPosition(int(m_search->text().size()));
            return true;
        }
    }
    if (enter) {
        if (!repeat)
            choose();
        return true;
    }
    return false;
}

bool ZuvSifarnikRowsDialog::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress) {
        // One handler for the whole dialog (search field, list, sort choice, actions): it sees a key
        // once, on its way to the focused element, and only while no dialog lies on top, neither
        // one of its window nor a separate window of the program.
        ZuvDialogSurface* surface = ZuvDialogSurface::of(this);
        // The surface is the wider scope: the action buttons lie outside this widget, and keys
        // pressed on them must be handled as well.
        QWidget* scope = surface ? static_cast<QWidget*>(surface) : this;
        // The filter is installed on the application, so it also sees keys sent to window objects,
        // for which the cast gives null, and keys a focused widget ignored and Qt passes to its
        // parents. Requiring the focused widget leaves out both and keeps one press from moving
        // the list twice.
        auto* widget = qobject_cast<QWidget*>(watched);
        if (widget && widget == QApplication::focusWidget() && zuvKeyIsForWindowOf(watched, this)
            && (widget == scope || scope->isAncestorOf(widget))
            && (!surface || surface->isCurrent()) && handleKey(static_cast<QKeyEvent*>(event)))
            return true;
    }
    return QWidget::eventFilter(watched, event);
}

// The zero timer puts the selection and the focus after the current show handling, so they come
// after any focus set during it. An empty list still gets the focus, though select does nothing.
void ZuvSifarnikRowsDialog::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    QPointer<ZuvSifarnikRowsDialog> self(this);
    // The dialog opens with the focus in the list, on the selected row.
    QTimer::singleShot(0, this, [self] {
        if (!self)
            return;
        self->select(self->m_selected);
        self->m_table->setFocus(Qt::OtherFocusReason);
    });
}

// Opens the picker and suspends until it closes; the result is the chosen row, or nullopt when it
// ended without one.
QCoro::Task<std::optional<QVariantMap>> ZuvSifarnikRowsDialog::pick(QWidget* context, ZuvSifarnikRowsOptions options,
                                                                    bool barrierDismissible)
{
    ZuvDialogOptions dialogOptions;
    dialogOptions.barrierDismissible = barrierDismissible;
    // Capturing options by reference works because it is a by-value parameter: it lives in the
    // coroutine's frame and outlasts the suspension. The body receives its own copy.
    const ZuvDialogBuilder build = [&options](ZuvDialogSurface* surface) -> QWidget* {
        ZuvResizableAlertConfig config;
        config.session = options.session;
        config.geometryId = options.geometryId;
        config.title = options.title;
        config.size = options.size.value_or(QSizeF(760, 624));
        auto* body = new ZuvSifarnikRowsDialog(options);
        auto* alert = new ZuvResizableAlertDialog(surface, config, body);
        alert->confirmDialog()->addActionButton(body->cancelButton());
        alert->confirmDialog()->addActionButton(body->chooseButton());
        // Esc closes the picker without a result; closing the route is not intercepted.
        return new ZuvSifarnikExit(alert);
    };
    QPointer<ZuvDialogSurface> surface = showZuvDialog(context, build, dialogOptions);
    const QVariant result = co_await zuvDialogResult(surface);
    // Cancelling finishes without a value and so leaves an invalid variant, which is how it
    // differs from a chosen row.
    if (!result.isValid())
        co_return std::nullopt;
    co_return result.toMap();
}

} // namespace zuv
