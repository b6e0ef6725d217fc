/*
 * Shows the POPDV positions as a one-column list in a resizable dialog and hands the chosen
 * position's code to a callback, which may take its time as a coroutine. A double path leads
 * there, the list's activation and the "Prikaži" button, both through open(). While the callback
 * runs, m_working blocks a second choice and every way of closing; afterwards the list is usable
 * again, so several positions can be viewed in one sitting. The dialog function at the end awaits
 * the closing, which the selector only requests by signal.
 */
#include "vat/pdv_position_selector.h"

#include "legacy/interpreter/zuv_error.h"
#include "ui/desktop/zuv_confirm_dialog.h"
#include "ui/desktop/zuv_help_button.h"
#include "ui/desktop/zuv_parent_dialog.h"
#include "ui/desktop/zuv_resizable_dialog.h"
#include "ui/table/zuv_table.h"
#include "vat/pdv_workflow_text.h"
#include "ui/widgets/zuv_icon.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>
#include <QTimer>
#include <QVBoxLayout>

namespace zuv {

// Cuts at the first " - " with its spaces, so "3.2 - Promet - ostalo" gives "3.2" and a code such
// as "8a-1" keeps its hyphen. A row without the separator is returned whole, trimmed.
QString pdvSelectorPosition(const QString& row)
{
    const qsizetype dash = row.indexOf(QLatin1String(" - "));
    return (dash < 0 ? row : row.left(dash)).trimmed();
}

PdvPositionSelector::PdvPositionSelector(QStringList positions, OnChoose onChoose, QWidget* parent)
    : QWidget(parent)
    , m_positions(std::move(positions))
    , m_onChoose(std::move(onChoose))
{
    auto* column = new QVBoxLayout(this);
    auto* header = new QHBoxLayout;
    header->addWidget(new QLabel(QStringLiteral("Izaberite stav POPDV obrasca za detaljan uvid u knjiženja"), this), 1);
    // A small mark out of the keyboard's way, as in the other dialogs: the keys start on the list,
    // and "Zatvori" and Esc close by keys.
    m_closeIcon = new QToolButton(this);
    zuvSetIconOnly(m_closeIcon, ZuvIcon::Close, QStringLiteral("Zatvori"));
    m_closeIcon->setAccessibleName(QStringLiteral("Zatvori"));
    m_closeIcon->setFocusPolicy(Qt::NoFocus);
    connect(m_closeIcon, &QToolButton::clicked, this, [this] {
        if (!m_working)
            emit closeRequested();
    });
    header->addWidget(m_closeIcon);
    zuvLeaveRoomForHelp(header, column->contentsMargins().right());
    column->addLayout(header);

    m_table = new ZuvTable(this);
    m_table->setObjectName(QStringLiteral("pdv-popdv-positions"));
    // Set before buildTable(), which reads it for the starting row. With no positions it stays -1,
    // which keeps "Prikaži" disabled and makes open() return at once.
    m_selected = m_positions.isEmpty() ? -1 : 0;
    buildTable();
    column->addWidget(m_table, 1);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    m_close = new QPushButton(QStringLiteral("Zatvori"), this);
    m_close->setAutoDefault(true);
    connect(m_close, &QPushButton::clicked, this, [this] {
        if (!m_working)
            emit closeRequested();
    });
    m_show = new QPushButton(QStringLiteral("Prikaži"), this);
    m_show->setAutoDefault(true);
    // The returned task is not awaited here: a QCoro task starts at once and runs on after its
    // handle is gone, so open() must deal with its own failures.
    connect(m_show, &QPushButton::clicked, this, [this] { open(m_selected); });
    buttons->addWidget(m_close);
    buttons->addWidget(m_show);
    column->addLayout(buttons);
    setFocusProxy(m_table);
    zuvSetInitialFocus(m_table);
    // The keys live on the list: whatever else inside the selector takes them (a click on a
    // button, Tab) hands them back once that has been handled, unless a list is being printed.
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) {
        // A null widget means the application lost focus, and a widget outside the selector may
        // rightly hold it; neither is pulled back to the list.
        if (m_working || now == m_table || !now || !isAncestorOf(now))
            return;
        // Put off to the next turn of the event loop, so the click or Tab that moved the focus
        // finishes first. The state is checked again because a click on "Prikaži" may have started
        // the work meanwhile.
        QTimer::singleShot(0, this, [this] {
            if (!m_working && isVisible() && m_table->isEnabled() && !m_table->hasFocus())
                m_table->setFocus();
        });
    });
    refresh();
}

void PdvPositionSelector::buildTable()
{
    ZuvTableConfig config;
    ZuvTableColumn position;
    position.key = QStringLiteral("position");
    position.title = QStringLiteral("Stav POPDV obrasca");
    position.width = 880;
    config.columns.append(position);
    // A list to choose from: nothing is added, changed, inserted or deleted here.
    config.rowActions = {};
    config.rowEditable = [](const ZuvTableRow&) { return std::optional<bool>(false); };
    config.rowDeletable = [](const ZuvTableRow&) { return std::optional<bool>(false); };
    QList<ZuvTableRow> rows;
    for (const QString& text : m_positions)
        rows.append(ZuvTableRow{{QStringLiteral("position"), text}});
    // The callbacks belong to the table's parameters and hold the selector weakly, testing it
    // before each use.
    QPointer<PdvPositionSelector> self(this);
    ZuvTableParams params;
    params.editable = false;
    // An empty list has m_selected at -1, but the table is given 0 as its starting index.
    params.selectedIndex = std::max(m_selected, 0);
    params.onSelectionChanged = [self](int index) {
        // Selection changes during the work are ignored, so m_selected stays on the row that was
        // opened.
        if (self && !self->m_working) {
            self->m_selected = index;
            self->refresh();
        }
    };
    params.onActivate = [self](int index) {
        if (self)
            self->open(index);
    };
    // Consumed also while a list is being printed, when it does not close the selector.
    params.onKey = [self](QKeyEvent* key) -> std::optional<bool> {
        if (!self || key->key() != Qt::Key_Escape)
            return std::nullopt;
        if (!self->m_working)
            emit self->closeRequested();
        return true;
    };
    m_table->build(rows, config, params);
}

// To be called after each change of m_working or m_selected, as the buttons' state comes from
// these two alone. The table is not disabled here; its callbacks test m_working themselves.
void PdvPositionSelector::refresh()
{
    m_closeIcon->setEnabled(!m_working);
    m_close->setEnabled(!m_working);
    m_show->setEnabled(!m_working && m_selected >= 0);
}

// Takes Esc when the focus is not on the list, whose own handler covers it there. The key is
// accepted even during the work, so that it does not travel on to the parent and close the dialog
// from there.
void PdvPositionSelector::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape) {
        if (!m_working)
            emit closeRequested();
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

// Runs the callback for one row and returns to the list. Rows out of range, as -1 on an empty
// list, and calls during the work do nothing. The selector may be destroyed during either wait, so
// self is tested after each before a member is touched.
QCoro::Task<void> PdvPositionSelector::open(int row)
{
    QPointer<PdvPositionSelector> self(this);
    if (m_working || row < 0 || row >= m_positions.size())
        co_return;
    m_selected = row;
    m_table->selectShownRow(row);
    m_working = true;
    refresh();
    // Kept for after the try block, since C++ does not allow co_await inside a catch handler and
    // the message has to be awaited.
    std::exception_ptr failure;
    try {
        QCoro::Task<void> chosen = m_onChoose(this, pdvSelectorPosition(m_positions[row]));
        co_await std::move(chosen);
    } catch (const ZuvCancelled&) {
        // the user left the print: nothing to show
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    if (failure) {
        QCoro::Task<void> told = ZuvConfirmDialog::inform(this, QStringLiteral("Izveštaj nije pripremljen: ") + pdvFailureText(failure));
        co_await std::move(told);
        if (!self)
            co_return;
    }
    // Released only after the failure message is dismissed, so the selector cannot be closed or
    // used beneath it.
    m_working = false;
    refresh();
    QTimer::singleShot(0, m_table, [table = QPointer<ZuvTable>(m_table)] {
        if (table)
            table->setFocus();
    });
}

// Completes with 0 however the dialog was closed; the choices themselves go to onChoose. A missing
// or hidden context throws ZuvCancelled, which reaches the caller when it awaits the task.
QCoro::Task<int> showPdvPositionSelector(QStringList positions, QWidget* context, PdvPositionSelector::OnChoose onChoose,
                                         ZuvDesktopSession session)
{
    if (!context || !context->isVisible())
        throw ZuvCancelled();
    ZuvResizableDialogConfig frame;
    frame.session = std::move(session);
    frame.geometryId = QStringLiteral("pdv-popdv-position");
    frame.initialSize = QSizeF(950, 600);
    frame.minimumSize = QSizeF(320, 240);
    frame.showGeometryHint = true;
    QPointer<ZuvDialogSurface> surface = showZuvDialog(
        context,
        [frame, positions, onChoose](ZuvDialogSurface* s) {
            // The surface is held weakly by the inner callbacks, which can run long after this
            // factory has returned.
            QPointer<ZuvDialogSurface> guard(s);
            return new ZuvResizableDialog(s, frame, [positions, onChoose, guard](QWidget* parent) {
                auto* selector = new PdvPositionSelector(positions, onChoose, parent);
                // A detail list being printed holds the selector open, also against its window closing.
                if (guard)
                    guard->setCloseGuard([held = QPointer<PdvPositionSelector>(selector)]() -> QCoro::Task<bool> {
                        // True lets the window close: when the selector is already gone or is not
                        // working.
                        co_return !held || !held->working();
                    });
                QObject::connect(selector, &PdvPositionSelector::closeRequested, selector, [guard] {
                    if (guard)
                        guard->finish(0);
                });
                return selector;
            });
        },
        ZuvDialogOptions{false, true, std::nullopt, true, std::nullopt});
    QCoro::Task<QVariant> closed = zuvDialogResult(surface);
    co_await std::move(closed);
    co_return 0;
}

} // namespace zuv
