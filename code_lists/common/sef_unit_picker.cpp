/*
 * Lets a user pick a unit of measure from a searchable grid, and provides the text field that
 * opens it. SefUnitField::choose awaits openSefUnitPicker, which loads the labels, turns them into
 * rows with rowsFor and shows SefUnitPickerDialog in a dialog surface. The picker ends by
 * finishing that surface: with a unit from pick, or without a value when the user leaves, which
 * comes back as no choice. Inside the picker, m_visible holds positions in m_rows, and m_selected
 * is a position in m_visible, so the two must change together. Both widgets can be destroyed while
 * a coroutine waits, so QPointers are checked after each wait.
 */
#include "code_lists/common/sef_unit_picker.h"

#include "app/server/unit_measures_client.h"
#include "platform/sef_units.h"
#include "code_lists/common/zuv_code_list_field.h"
#include "ui/desktop/zuv_sifarnik_exit_guard.h"
#include "ui/desktop/zuv_confirm_dialog.h"
#include "ui/desktop/zuv_parent_dialog.h"
#include "ui/desktop/zuv_resizable_dialog.h"
#include "ui/table/zuv_table.h"
#include "ui/widgets/zuv_icon.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <qcoro/qcorofuture.h>

#include <algorithm>

namespace zuv {

namespace {

const QColor kSelectedBackground(0x0D, 0x2B, 0x6B);

// The fields are joined by spaces into one text, so a query may run across two of them: "kom h87"
// finds the row with label "kom" and code "H87".
QString haystack(const SefUnitPickerDialog::Row& row)
{
    return (row.zuv + u' ' + row.code + u' ' + row.name + u' ' + row.label).toLower();
}

SefUnitsLoader sessionLoader(const ZuvDesktopSession& session)
{
    return [session] {
        return server::UnitMeasuresClient({session.workServerUrl, session.firmId, session.posGod, session.bearerToken()})
            .unitMeasureLabels();
    };
}

} // namespace

QList<SefUnitPickerDialog::Row> SefUnitPickerDialog::rowsFor(const QMap<QString, QString>& labels, bool dispatch)
{
    QList<Row> rows;
    for (auto it = labels.cbegin(); it != labels.cend(); ++it) {
        // Null for a unit outside the dispatch units. With dispatch set such a unit is left out;
        // otherwise it is listed with its SEF code standing in for the goods' label.
        const SefUnit* known = sefDispatchUnit(it.key());
        if (dispatch && !known)
            continue;
        Row row;
        row.code = it.key();
        row.label = it.value();
        row.zuv = known ? known->zuv : it.key();
        // A label that merely repeats the code, such as "xyz" for "XYZ", says nothing about the
        // unit, so it gives way to the fixed text.
        row.name = known ? known->name
            : (!it.value().isEmpty() && it.value().compare(it.key(), Qt::CaseInsensitive) != 0)
            ? it.value()
            : QStringLiteral("Opis nije dostupan");
        rows.append(row);
    }
    // Character-code order of the goods' label, as the other code-list pickers sort.
    std::stable_sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) { return a.zuv < b.zuv; });
    return rows;
}

SefUnitPickerDialog::SefUnitPickerDialog(QList<Row> rows, const QString& current, bool returnsZuvUnit, QWidget* parent)
    : QWidget(parent)
    , m_rows(std::move(rows))
    , m_returnsZuvUnit(returnsZuvUnit)
{
    setObjectName(QStringLiteral("sefUnitPicker"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    m_search = new QLineEdit(this);
    m_search->setObjectName(QStringLiteral("sefUnitSearch"));
    m_search->setPlaceholderText(QStringLiteral("Pretraga šifre ili naziva"));
    m_search->addAction(zuvIcon(ZuvIcon::Search), QLineEdit::LeadingPosition);
    column->addWidget(m_search);
    m_grid = new ZuvTable(this);
    m_grid->setObjectName(QStringLiteral("sefUnitGrid"));
    column->addWidget(m_grid, 1);
    // Both buttons are made without a parent and stay out of this layout, because
    // openSefUnitPicker hands them to the surrounding dialog.
    m_exit = new QPushButton(QStringLiteral("Izlaz"));
    m_choose = new QPushButton(QStringLiteral("Izaberi"));
    connect(m_exit, &QPushButton::clicked, this, [this] {
        if (ZuvDialogSurface* surface = ZuvDialogSurface::of(this))
            surface->finish();
    });
    connect(m_choose, &QPushButton::clicked, this, [this] { pick(); });
    connect(m_search, &QLineEdit::textChanged, this, [this] {
        filter();
        // The old position belonged to the previous filter, so the selection returns to the first
        // match before the grid is rebuilt.
        m_selected = 0;
        pushRows();
    });

    // m_visible must be filled before the search for the current unit, which walks it. The current
    // text may be a label or a code, so it goes through sefUnitCode and is compared by SEF code.
    filter();
    const QString wanted = sefUnitCode(current);
    for (int i = 0; i < m_visible.size(); ++i)
        if (m_rows[m_visible[i]].code == wanted) {
            m_selected = i;
            break;
        }
    pushRows();
    m_grid->installEventFilter(this);
}

// Keeps the order of m_rows and leaves m_selected alone; callers set the selection and then call
// pushRows. An empty query keeps every row, and the choose button is off while nothing matches.
void SefUnitPickerDialog::filter()
{
    const QString query = m_search->text().toLower();
    m_visible.clear();
    for (int i = 0; i < m_rows.size(); ++i)
        if (query.isEmpty() || haystack(m_rows[i]).contains(query))
            m_visible.append(i);
    m_choose->setEnabled(!m_visible.isEmpty());
}

void SefUnitPickerDialog::pushRows()
{
    ZuvTableConfig config;
    const auto column = [](const char* key, const char* title, double width) {
        ZuvTableColumn c;
        c.key = QLatin1String(key);
        c.title = QString::fromUtf8(title);
        c.width = width;
        return c;
    };
    config.columns = {column("zuv", "Šifra ZUV", 130), column("name", "Opis", 330), column("code", "Šifra SEF", 130)};
    config.rowActions = {};
    config.wholeRows = true;
    config.rowColor = [](const ZuvTableRow&, bool selected) -> std::optional<QColor> {
        if (selected)
            return kSelectedBackground;
        return std::nullopt;
    };
    QList<ZuvTableRow> shown;
    for (const int i : std::as_const(m_visible))
        shown.append(QVariantMap{{QStringLiteral("zuv"), m_rows[i].zuv}, {QStringLiteral("name"), m_rows[i].name},
            {QStringLiteral("code"), m_rows[i].code}});
    ZuvTableParams params;
    params.editable = false;
    params.selectedIndex = m_selected;
    // The grid keeps these callbacks, so they hold a guarded pointer. The index they receive is a
    // row of the grid, which is the same as a position in m_visible.
    QPointer<SefUnitPickerDialog> self(this);
    params.onSelectionChanged = [self](int index) {
        if (self)
            self->m_selected = index;
    };
    params.onActivate = [self](int index) {
        if (!self)
            return;
        self->m_selected = index;
        self->pick();
    };
    m_grid->build(std::move(shown), std::move(config), std::move(params));
}

void SefUnitPickerDialog::select(int index)
{
    // With no rows the upper bound of the clamp would be -1, below its lower bound, which
    // std::clamp does not allow.
    if (m_visible.isEmpty())
        return;
    // The ends hold: with five rows, Down on row 4 asks for 5 and stays on 4. Only the selection
    // changes, so the grid is rebuilt from its own rows and config.
    m_selected = std::clamp(index, 0, int(m_visible.size()) - 1);
    ZuvTableParams params = m_grid->params();
    params.selectedIndex = m_selected;
    m_grid->build(m_grid->rows(), m_grid->config(), std::move(params));
}

SefUnitPickerDialog::Row SefUnitPickerDialog::visibleRow(int index) const
{
    return index >= 0 && index < m_visible.size() ? m_rows[m_visible[index]] : Row{};
}

void SefUnitPickerDialog::pick()
{
    // After a search without matches m_selected is 0 while m_visible is empty, so Enter in the
    // grid ends here and the dialog stays open.
    if (m_selected < 0 || m_selected >= m_visible.size())
        return;
    const Row row = visibleRow(m_selected);
    if (ZuvDialogSurface* surface = ZuvDialogSurface::of(this))
        surface->finish(m_returnsZuvUnit ? row.zuv : row.code);
}

bool SefUnitPickerDialog::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        const bool inGrid = watched == m_grid;
        if (inGrid && (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter)) {
            // A held Enter that has just moved the focus from the search field keeps repeating in
            // the grid; the repeats are swallowed so that they do not choose a unit. Choosing
            // takes a fresh press.
            if (!key->isAutoRepeat())
                pick();
            return true;
        }
        if (inGrid && key->key() == Qt::Key_Down) {
            select(m_selected + 1);
            return true;
        }
        if (inGrid && key->key() == Qt::Key_Up) {
            select(m_selected - 1);
            return true;
        }
        // Down from the search field goes to the list, and so does Enter: the list is already
        // filtered by what was typed, and the next Enter takes its highlighted unit.
        if (watched == m_search && (key->key() == Qt::Key_Down || key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter)) {
            m_grid->setFocus(Qt::OtherFocusReason);
            return true;
        }
        // Letters typed over the list are its search, never a jump to a row the grid guesses.
        if (inGrid && !(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))) {
            const QString typed = key->text();
            // Keys without printable text, such as Backspace, and the space bar are left to the
            // grid.
            if (!typed.isEmpty() && typed.at(0).isPrint() && !typed.at(0).isSpace()) {
                m_search->setFocus(Qt::OtherFocusReason);
                // Setting the text fires textChanged, which filters and selects the first match.
                // The focus is in the search field by now, so further letters go there directly.
                m_search->setText(m_search->text() + typed);
                m_search->setCursorPosition(int(m_search->text().size()));
                return true;
            }
        }
    }
    return QWidget::eventFilter(watched, event);
}

void SefUnitPickerDialog::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (m_focusedOnce)
        return;
    m_focusedOnce = true;
    // Qt asks the filter installed last first, so this one comes before any put on the search
    // field between construction and the first showing.
    m_search->installEventFilter(this);
    QPointer<SefUnitPickerDialog> self(this);
    // Runs from the event loop once the current show handling has returned, then applies the
    // selection again and gives the list the focus, so Enter can take the current unit at once.
    QTimer::singleShot(0, this, [self] {
        if (!self)
            return;
        self->select(self->m_selected);
        self->m_grid->setFocus(Qt::OtherFocusReason);
    });
}

// The parameters are taken by value because the coroutine outlives the call that started it. An
// exception from the loader passes to whoever awaits the task; the result is the goods' label or
// the SEF code, as returnsZuvUnit says.
QCoro::Task<std::optional<QString>> openSefUnitPicker(QWidget* context, QString current, bool returnsZuvUnit,
    ZuvDesktopSession session, SefUnitPickerOptions options)
{
    QPointer<QWidget> caller(context);
    const SefUnitsLoader loader = options.unitsLoader ? options.unitsLoader : sessionLoader(session);
    const QMap<QString, QString> labels = co_await loader();
    if (!caller)
        co_return std::nullopt;
    QList<SefUnitPickerDialog::Row> rows = SefUnitPickerDialog::rowsFor(labels, options.dispatch);
    const bool dispatch = options.dispatch;
    // Capturing by reference works because these locals live in the coroutine's frame, which is
    // kept while it waits for the dialog's result below.
    const ZuvDialogBuilder build = [&](ZuvDialogSurface* surface) -> QWidget* {
        ZuvResizableAlertConfig config;
        config.session = session;
        config.geometryId = QStringLiteral("sef.units");
        config.title = dispatch ? QStringLiteral("Jedinice mere — eOtpremnice") : QStringLiteral("Jedinice mere — SEF");
        config.size = QSizeF(650, 520);
        config.minimumSize = QSizeF(320, 240);
        auto* body = new SefUnitPickerDialog(rows, current, returnsZuvUnit);
        auto* alert = new ZuvResizableAlertDialog(surface, config, body);
        alert->confirmDialog()->addActionButton(body->exitButton());
        alert->confirmDialog()->addActionButton(body->chooseButton());
        // Esc and the close request leave through the code-list exit, with no result.
        return new ZuvSifarnikExit(alert);
    };
    QPointer<ZuvDialogSurface> surface = showZuvDialog(caller, build, ZuvDialogOptions{});
    const QVariant result = co_await zuvDialogResult(surface);
    // An invalid result means the dialog was left without a choice. A caller destroyed in the
    // meantime gets none either.
    if (!result.isValid() || !caller)
        co_return std::nullopt;
    co_return result.toString();
}

SefUnitField::SefUnitField(ZuvDesktopSession session, const QString& text, bool enabled, bool dispatch,
    bool returnsZuvUnit, QWidget* parent)
    : QWidget(parent)
    , m_session(std::move(session))
    , m_enabled(enabled)
    , m_dispatch(dispatch)
    , m_returnsZuvUnit(returnsZuvUnit)
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    m_edit = new QLineEdit(text, this);
    m_edit->setObjectName(QStringLiteral("sefUnitText"));
    m_edit->installEventFilter(this);
    row->addWidget(m_edit, 1);
    m_button = new QToolButton(this);
    m_button->setObjectName(QStringLiteral("sefUnitPick"));
    m_button->setIcon(zuvIcon(ZuvIcon::Search));
    m_button->setIconSize(QSize(18, 18));
    m_button->setToolTip(QStringLiteral("Jedinice mere (F2)"));
    // Without focus of its own the button is skipped by focusNextChild, so Enter in the text goes
    // straight on to the next field.
    m_button->setFocusPolicy(Qt::NoFocus);
    row->addWidget(m_button);
    connect(m_button, &QToolButton::clicked, this, [this] { choose(); });
    setBusy(false);
}

void SefUnitField::setBusy(bool busy)
{
    m_busy = busy;
    // m_enabled is kept apart from the busy state, so the end of a pick does not open a field that
    // was created disabled.
    m_edit->setEnabled(m_enabled && !busy);
    m_button->setEnabled(m_enabled && !busy);
}

QCoro::Task<> SefUnitField::choose()
{
    if (!m_enabled || m_busy)
        co_return;
    QPointer<SefUnitField> self(this);
    // Set before the first wait, so a second click or F2 cannot open another picker while the
    // units load or the dialog is up.
    setBusy(true);
    try {
        QString current = m_edit->text();
        ZuvDesktopSession session = m_session;
        SefUnitPickerOptions options{m_dispatch, m_loader};
        QCoro::Task<std::optional<QString>> picking =
            openSefUnitPicker(this, std::move(current), m_returnsZuvUnit, std::move(session), std::move(options));
        const std::optional<QString> chosen = co_await picking;
        if (!self)
            co_return;
        // Leaving the picker keeps the text as it was.
        if (chosen) {
            m_edit->setText(*chosen);
            m_edit->deselect();
        }
    } catch (const std::exception& error) {
        if (!self)
            co_return;
        const QString message = QStringLiteral("Učitavanje jedinica mere: ") + QString::fromUtf8(error.what());
        zuvShowTransientMessage(this, message);
        emit failed(message);
    }
    // Reached after a choice, an exit and a failure alike. The field must be enabled again before
    // setFocus, since a disabled widget does not take the focus.
    setBusy(false);
    m_edit->setFocus(Qt::OtherFocusReason);
}

bool SefUnitField::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_edit && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_F2 && key->modifiers() == Qt::NoModifier) {
            // The task can be dropped here: a QCoro task starts at once and runs on without its
            // handle, and choose handles its own exceptions.
            choose();
            return true;
        }
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            // Enter leaves a dispatch field only with a unit known for dispatch; other text opens
            // the picker instead. A field without m_dispatch lets any text pass.
            if (m_dispatch && !sefDispatchUnit(sefUnitCode(m_edit->text()))) {
                choose();
                return true;
            }
            focusNextChild();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace zuv
