/*
 * Builds the window of one receipt and carries out its steps: moving to another receipt, payment,
 * other data, unlinking a preparation, saving and closing. PosReceiptState holds the receipt, and
 * its changed signal drives redraw(), which derives texts and enabled states anew; m_lines and
 * m_linesFocus are shared with the panel that holds the line grid. Payment, closing and navigation
 * first pass through startStep(), which ends the edit in the grid and flushes the state. The steps
 * are coroutines, so they check a QPointer to the dialog after a wait. showPosReceiptDialog()
 * frames the dialog and turns closeRequested into the end of that frame.
 */
#include "pos/screens/pos_receipt_dialog.h"

#include "app/desktop/zuv_native_preview.h"
#include "pos/pos_receipt_state.h"
#include "pos/screens/pos_buyer_dialog.h"
#include "pos/screens/pos_payment_dialog.h"
#include "pos/screens/pos_receipt_panel.h"
#include "pos/screens/pos_screen_support.h"
#include "ui/desktop/zuv_drag_handle.h"
#include "ui/desktop/zuv_confirm_dialog.h"
#include "ui/desktop/zuv_parent_dialog.h"
#include "ui/desktop/zuv_resizable_dialog.h"
#include "platform/zuv_date_display.h"
#include "ui/table/zuv_focus_node.h"
#include "ui/table/zuv_table.h"
#include "ui/table/zuv_table_controller.h"
#include "ui/widgets/zuv_busy_indicator.h"
#include "ui/widgets/zuv_design_font.h"
#include "ui/widgets/zuv_icon.h"

#include <QApplication>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QStyle>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <qcoro/qcorotimer.h>

namespace zuv::pos {

PosReceiptDialog::PosReceiptDialog(const PosRepository& repository, PosReceiptDialogInputs inputs, QWidget* parent)
    : QWidget(parent)
    , m_repository(repository)
    , m_inputs(std::move(inputs))
{
    setObjectName(QStringLiteral("posReceiptDialog"));
    m_state = new PosReceiptState(m_repository, m_inputs.posId, m_inputs.writable, this);
    m_lines = new ZuvTableController(this);
    m_linesFocus = new ZuvFocusNode(QString(), this);

    auto* layout = new QVBoxLayout(this);
    auto* navigation = new QHBoxLayout;
    // The order is shared by the icons, the tips, the targets in the click handler and the arrows
    // in redraw(): 0 first, 1 previous, 2 next, 3 last.
    const ZuvIcon icons[4] = {ZuvIcon::FirstPage, ZuvIcon::ChevronLeft, ZuvIcon::ChevronRight, ZuvIcon::LastPage};
    const char* tips[4] = {"Prvi račun", "Prethodni račun", "Naredni račun", "Poslednji račun"};
    for (int i = 0; i < 4; ++i) {
        m_arrows[i] = new QToolButton(this);
        m_arrows[i]->setIcon(zuvIcon(icons[i]));
        m_arrows[i]->setToolTip(QString::fromUtf8(tips[i]));
        // A click on an arrow does not take the keyboard, so the grid keeps it while startStep()
        // ends the edit.
        m_arrows[i]->setFocusPolicy(Qt::NoFocus);
        navigation->addWidget(m_arrows[i]);
        connect(m_arrows[i], &QToolButton::clicked, this, [this, i] {
            // Count and index are read at the click, since the page's list may have changed after
            // the last redraw. With the third of 5 receipts shown, index is 2 and the targets are
            // 0, 1, 3 and 4; navigate() drops a target outside the list, such as -1.
            const int count = int(receipts().size());
            const int index = receiptIndex();
            const int targets[4] = {0, index - 1, index + 1, count - 1};
            navigate(false, targets[i]);
        });
    }
    navigation->addSpacing(16);
    m_new = new QPushButton(QStringLiteral("Novi račun"), this);
    m_new->setFocusPolicy(Qt::NoFocus);
    connect(m_new, &QPushButton::clicked, this, [this] { navigate(true); });
    navigation->addWidget(m_new);
    navigation->addStretch(1);
    layout->addLayout(navigation);
    auto* rule = new QFrame(this);
    rule->setFrameShape(QFrame::HLine);
    layout->addWidget(rule);

    auto* header = new QHBoxLayout;
    auto* lines = new QVBoxLayout;
    m_title = new QLabel(this);
    m_title->setStyleSheet(QStringLiteral("font-weight: 600;"));
    zuvSetDesignFont(m_title, 17);
    // The receipt's title moves its frame, as the frame's own handle does.
    zuvMoveDialogByTitle(m_title);
    m_date = new QLabel(this);
    lines->addWidget(m_title);
    lines->addWidget(m_date);
    header->addLayout(lines, 1);
    m_total = new QLabel(this);
    m_total->setObjectName(QStringLiteral("posTotal"));
    m_total->setStyleSheet(QStringLiteral("font-weight: 700; color: #1565c0;"));
    zuvSetDesignFont(m_total, 34);
    header->addWidget(m_total);
    layout->addLayout(header);

    m_progress = posProgressBar(this);
    layout->addWidget(m_progress);
    m_error = posErrorLine(this);
    layout->addWidget(m_error);
    PosReceiptPanel::Inputs panel;
    panel.session = m_inputs.session;
    panel.controller = m_lines;
    panel.focusNode = m_linesFocus;
    // The panel's callbacks hold a guarded pointer instead of this, so a call that comes after the
    // dialog is gone does nothing.
    QPointer<PosReceiptDialog> self(this);
    panel.onReload = [self]() -> QCoro::Task<void> {
        if (self)
            co_await self->reload();
    };
    panel.onOtherData = [self] {
        if (self)
            self->otherData();
    };
    m_panel = new PosReceiptPanel(m_repository, std::move(panel), m_inputs.clock, this);
    // The panel stays hidden until redraw() has a receipt to give it.
    m_panel->hide();
    layout->addWidget(m_panel, 1);

    // The bottom bar keeps its height whatever the buttons' style asks for.
    m_bottomBar = new QWidget(this);
    m_bottomBar->setObjectName(QStringLiteral("posReceiptActions"));
    m_bottomBar->setFixedHeight(48);
    // Three equal columns, so that "Plaćanje" stands in the middle of the bar whatever is beside it.
    auto* bottom = new QGridLayout(m_bottomBar);
    bottom->setContentsMargins(0, 4, 0, 4);
    m_payment = new QPushButton(QStringLiteral("Plaćanje"), this);
    m_payment->setMinimumHeight(40);
    m_payment->setMinimumWidth(180);
    connect(m_payment, &QPushButton::clicked, this, [this] { action(true); });
    m_close = new QPushButton(QStringLiteral("Sačuvaj i zatvori"), this);
    m_close->setMinimumHeight(40);
    connect(m_close, &QPushButton::clicked, this, [this] { action(false); });
    m_unlink = new QPushButton(QStringLiteral("Odveži pripremu"), this);
    m_unlink->setMinimumHeight(40);
    m_unlink->hide();
    connect(m_unlink, &QPushButton::clicked, this, [this] { unlink(); });
    bottom->addWidget(m_unlink, 0, 0, Qt::AlignLeft);
    bottom->addWidget(m_payment, 0, 1, Qt::AlignHCenter);
    bottom->addWidget(m_close, 0, 2, Qt::AlignRight);
    for (int column = 0; column < 3; ++column)
        bottom->setColumnStretch(column, 1);
    layout->addWidget(m_bottomBar);

    connect(m_state, &PosReceiptState::changed, this, &PosReceiptDialog::redraw);
    redraw();
    // A constructor cannot wait, so the first load runs as a detached coroutine. The guarded
    // pointer is a parameter and not a capture: a parameter is copied into the coroutine's frame,
    // while the captures of this temporary lambda would be gone by the first resume. The focus is
    // asked for in the next turn of the event loop, and only when a receipt came.
    [](QPointer<PosReceiptDialog> dialog) -> QCoro::Task<void> {
        co_await dialog->m_state->load(true);
        if (dialog && dialog->m_state->receipt())
            QTimer::singleShot(0, dialog, [dialog] { dialog->m_linesFocus->requestFocus(); });
    }(self);
}

// QObject deletes its children in the order of its child list, so without the explicit delete the
// controller and the focus handle would go before the grid that uses them. Deleting the panel also
// takes it out of that list, so it is not deleted twice.
PosReceiptDialog::~PosReceiptDialog()
{
    // The grid lets go of its controller and focus handle, which are children made before it.
    delete m_panel;
}

// Without a list callback the dialog has no neighbours to go to: the list is empty, the index is
// -1 and the arrows are off.
QList<QJsonObject> PosReceiptDialog::receipts() const
{
    return m_inputs.receiptList ? m_inputs.receiptList() : QList<QJsonObject>();
}

// Finds the shown receipt by its pos_id in the list as it stands now. The result is -1 when the
// page does not list it, which turns off all four arrows.
int PosReceiptDialog::receiptIndex() const
{
    const QList<QJsonObject> rows = receipts();
    for (int i = 0; i < rows.size(); ++i) {
        if (posValueText(rows[i].value(QStringLiteral("pos_id"))) == m_state->posId())
            return i;
    }
    return -1;
}

// Works only from the state and the dialog's own flags, so it can be called again at any time. A
// change of m_busy or m_otherDataOpen sends no signal, so a step that wants it seen calls redraw()
// itself.
void PosReceiptDialog::redraw()
{
    const std::optional<QJsonObject>& view = m_state->receipt();
    const QJsonObject document = view ? view->value(QStringLiteral("document")).toObject() : QJsonObject();
    const int count = int(receipts().size());
    const int index = receiptIndex();
    // Only a JSON true counts as pending; a missing field, null or the number 1 does not.
    const bool pending = view && view->value(QStringLiteral("fiscal_pending")) == QJsonValue(true);
    const bool busy = m_busy || m_state->busy();
    const bool loading = m_state->loading();
    // The third of 5 receipts reads 3/5. A receipt that is not in the list counts as number 1, and
    // an empty list as 1/1.
    m_title->setText(posDocumentType(document) + QStringLiteral("   Fiskalni račun broj: ")
                     + posValueText(document.value(QStringLiteral("broj"))) + QStringLiteral("   (")
                     + QString::number(index >= 0 ? index + 1 : 1) + u'/' + QString::number(count > 0 ? count : 1) + u')');
    m_date->setText(QStringLiteral("Datum: ") + zuvD2c(document.value(QStringLiteral("datum")).toVariant())
                    + QStringLiteral("   Status: ") + posStatusText(posValueText(document.value(QStringLiteral("status")))));
    m_total->setText(QStringLiteral("Total: ") + posMoneyText(view ? view->value(QStringLiteral("total")).toVariant() : QVariant()));
    // While fiscal_pending is true, neither the arrows nor "Novi račun" lead away from this
    // receipt; closing stays possible.
    const bool navigation = !busy && !loading && !pending;
    m_arrows[0]->setEnabled(navigation && index > 0);
    m_arrows[1]->setEnabled(navigation && index > 0);
    m_arrows[2]->setEnabled(navigation && index >= 0 && index < count - 1);
    m_arrows[3]->setEnabled(navigation && index >= 0 && index < count - 1);
    m_new->setEnabled(navigation && m_inputs.writable && bool(m_inputs.newReceipt));
    // While the other data are open the dialog is busy but waits for the user, so the bar runs
    // only if the state is loading.
    m_progress->setRunning(loading || (busy && !m_otherDataOpen));
    posShowError(m_error, m_state->error());
    m_payment->setEnabled(view && !busy && posPaymentAllowed(*view, m_inputs.writable));
    m_close->setEnabled(!busy);
    // Shown only for a goods document's preparation that is OPEN and not pending. A running step
    // disables the button instead of hiding it, so the bar does not change its look during the
    // step.
    m_unlink->setVisible(view && posIsRobSource(*view) && view->value(QStringLiteral("fiscal_pending")) != QJsonValue(true)
                         && document.value(QStringLiteral("status")).toString() == u"OPEN");
    m_unlink->setEnabled(!busy);
    if (view) {
        m_panel->show();
        // The grid is built again only for a new reply or a change of what it allows, so that a
        // busy flag going on and off keeps a line in edit.
        const bool editable = m_inputs.writable && !posIsRobSource(*view);
        if (*view != m_shownData || editable != m_shownEditable) {
            m_shownData = *view;
            m_shownEditable = editable;
            m_panel->setData(*view, editable);
        }
        // A receipt opens with the keyboard on its lines, so the cashier types or scans at once.
        if (!m_linesFocused) {
            // Set before the timer fires, so later redraws leave the keyboard alone, also those
            // for another receipt; after a move navigate() asks for the focus itself.
            m_linesFocused = true;
            // The delay lets the panel become visible first, since a hidden widget cannot take the
            // focus. If a child of the grid, such as a cell editor, already has the keyboard, it
            // keeps it.
            QTimer::singleShot(0, m_panel->grid(), [grid = QPointer<ZuvTable>(m_panel->grid())] {
                const QWidget* focused = QApplication::focusWidget();
                if (grid && grid->isVisible() && !(focused && grid->isAncestorOf(focused)))
                    grid->setFocus(Qt::OtherFocusReason);
            });
        }
    }
}

QCoro::Task<void> PosReceiptDialog::reload()
{
    co_await m_state->load(false);
}

QCoro::Task<bool> PosReceiptDialog::finishLines()
{
    co_return co_await m_lines->finishEditing();
}

// Sets m_busy and leaves it set whatever the result, so the caller must clear it, also after false
// or an exception. The line save goes to flush() as a callback, which lets the state end the
// grid's edit as part of its own saving.
QCoro::Task<bool> PosReceiptDialog::startStep()
{
    QPointer<PosReceiptDialog> self(this);
    m_busy = true;
    m_state->clearError();
    redraw();
    // A named local lives in this coroutine's frame until flush() has finished; a temporary lambda
    // would need flush() to keep its own copy.
    const std::function<QCoro::Task<bool>()> lines = [self]() -> QCoro::Task<bool> {
        co_return self && co_await self->finishLines();
    };
    const bool flushed = co_await m_state->flush(lines);
    co_return self && flushed;
}

// A second call while a step runs does nothing. Without a receipt, as after a failed first load,
// there is nothing to save, so the dialog closes at once.
QCoro::Task<void> PosReceiptDialog::action(bool payment)
{
    if (m_busy)
        co_return;
    if (!m_state->receipt()) {
        m_closing = true;
        emit closeRequested();
        co_return;
    }
    QPointer<PosReceiptDialog> self(this);
    try {
        const bool flushed = co_await startStep();
        if (!self)
            co_return;
        // When the flush was refused neither branch runs: the dialog stays open and only the busy
        // flag is cleared below.
        if (flushed && payment) {
            // Busy ends before the payment dialog opens, so the progress bar does not run behind
            // it for as long as the payment takes.
            m_busy = false;
            redraw();
            const QJsonObject document = m_state->receipt()->value(QStringLiteral("document")).toObject();
            const QString kind = posDocumentType(document);
            const QString posId = m_state->posId();
            co_await showPosPaymentDialog(this, m_inputs.session, kind, posId, m_repository);
            // The receipt is read again whatever way the payment dialog ended, since a payment
            // changes what this dialog shows and allows.
            if (self)
                co_await m_state->load(false);
        } else if (flushed) {
            m_closing = true;
            // The signal waits for one turn of the event loop. The dialog may go away during it,
            // hence the second check of self.
            co_await QCoro::sleepFor(std::chrono::milliseconds(0));
            if (self)
                emit closeRequested();
        }
    } catch (const std::exception& failure) {
        if (self)
            m_state->setError(posFailureText(failure));
    }
    if (!self)
        co_return;
    m_busy = false;
    redraw();
}

// Saves first and moves afterwards, so a refused line keeps the user on this receipt. The index
// matters only when create is false. When no new receipt was made, the id is empty or the index
// lies outside the list, the shown receipt stays.
QCoro::Task<void> PosReceiptDialog::navigate(bool create, int index)
{
    if (m_busy || m_state->loading())
        co_return;
    QPointer<PosReceiptDialog> self(this);
    try {
        const bool flushed = co_await startStep();
        std::optional<QString> target;
        if (self && flushed) {
            if (create) {
                if (m_inputs.newReceipt)
                    target = co_await m_inputs.newReceipt();
            } else {
                const QList<QJsonObject> rows = receipts();
                if (index >= 0 && index < rows.size())
                    target = posValueText(rows[index].value(QStringLiteral("pos_id")));
            }
        }
        if (self && target && !target->isEmpty()) {
            // m_busy covers the saving; during the move the state's own busy and loading flags
            // hold the controls.
            m_busy = false;
            co_await m_state->navigate(*target);
            if (self && m_state->receipt())
                m_linesFocus->requestFocus();
        }
    } catch (const std::exception& failure) {
        if (self)
            m_state->setError(posFailureText(failure));
    }
    if (!self)
        co_return;
    m_busy = false;
    redraw();
}

// Calls finishLines() and not startStep(): the line in edit is ended, while the header values go
// to the buyer dialog as they stand and are saved through its callback.
QCoro::Task<void> PosReceiptDialog::otherData()
{
    if (m_busy || m_state->loading() || !m_state->receipt())
        co_return;
    QPointer<PosReceiptDialog> self(this);
    m_busy = true;
    m_otherDataOpen = true;
    redraw();
    try {
        if (co_await finishLines() && self) {
            const QJsonObject& view = *m_state->receipt();
            const QJsonObject document = view.value(QStringLiteral("document")).toObject();
            const bool rob = posIsRobSource(view);
            // The second condition opens the other data of a goods document's preparation to a
            // user with the write right while it is OPEN and not pending, although its lines stay
            // closed.
            const bool editable = m_state->editable()
                || (rob && m_inputs.writable && view.value(QStringLiteral("fiscal_pending")) != QJsonValue(true)
                    && document.value(QStringLiteral("status")).toString() == u"OPEN");
            // The table and the buyer's fiscal identity are not edited here; the save sends the
            // receipt's own.
            const PosBuyerValues values = m_state->header();
            const std::function<QCoro::Task<void>(PosBuyerValues)> save = [self](PosBuyerValues confirmed) -> QCoro::Task<void> {
                if (self)
                    co_await self->m_state->saveValues(std::move(confirmed));
            };
            co_await showPosBuyerDialog(this, m_inputs.session, values, editable, !rob, save);
        }
    } catch (const std::exception& failure) {
        if (self)
            m_state->setError(posFailureText(failure));
    }
    if (!self)
        co_return;
    m_busy = false;
    m_otherDataOpen = false;
    redraw();
    m_linesFocus->requestFocus();
}

QCoro::Task<void> PosReceiptDialog::unlink()
{
    const std::optional<QJsonObject>& view = m_state->receipt();
    if (m_busy || !view || !posIsRobSource(*view))
        co_return;
    QPointer<PosReceiptDialog> self(this);
    // Read before the question, because the view belongs to the state and may be replaced while
    // the dialog waits for an answer.
    const QString posId = posValueText(view->value(QStringLiteral("document")).toObject().value(QStringLiteral("pos_id")));
    // "Ne" before "Da"; a question left without an answer keeps the link.
    QCoro::Task<bool> asking = ZuvConfirmDialog::askTitled(this, QStringLiteral("posUnlinkQuestion"), QStringLiteral("Odveži fiskalnu pripremu"),
                                                           QStringLiteral("Priprema će ostati u evidenciji kao otkazana. Robni dokument se ne menja."));
    const bool yes = co_await std::move(asking);
    if (!self || !yes)
        co_return;
    m_busy = true;
    redraw();
    try {
        const QJsonObject which{{QStringLiteral("pos_id"), posId}};
        co_await m_repository.call(QStringLiteral("from-rob/cancel"), which);
        if (!self)
            co_return;
        m_busy = false;
        emit closeRequested();
        co_return;
    } catch (const std::exception& failure) {
        // A refused unlink reads as a bad state of the preparation, followed by the service's text.
        if (self)
            m_state->setError(QStringLiteral("Bad state: ") + posFailureText(failure));
    }
    if (!self)
        co_return;
    m_busy = false;
    redraw();
}

// Escape does the same as "Sačuvaj i zatvori", so it saves before closing; while a step runs it is
// swallowed without effect. Escape with a modifier goes on to QWidget.
void PosReceiptDialog::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        if (!m_busy)
            action(false);
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

namespace {

// Takes the guarded pointer by value, so it lives in the coroutine's frame for the whole wait.
QCoro::Task<void> closed(QPointer<ZuvDialogSurface> surface)
{
    co_await zuvDialogResult(surface);
}

} // namespace

QCoro::Task<void> showPosReceiptDialog(QWidget* context, const PosRepository& repository, PosReceiptDialogInputs inputs)
{
    // Not a coroutine itself: the inputs are copied into the frame's builder once and the caller
    // only waits for the dialog to close.
    ZuvResizableDialogConfig config;
    config.session = zuvDesktopSession(inputs.session);
    config.geometryId = QStringLiteral("pos-receipt-items");
    config.initialSize = QSizeF(1200, 850);
    config.minimumSize = QSizeF(620, 500);
    config.edgeResize = true;
    // One constant copy of the inputs serves the nested builders. The inputs are moved from here,
    // so the session had to be read into config before this line.
    const auto shared = std::make_shared<const PosReceiptDialogInputs>(std::move(inputs));
    QPointer<ZuvDialogSurface> surface = showZuvDialog(
        context,
        [config, shared, repository](ZuvDialogSurface* s) {
            QPointer<ZuvDialogSurface> guard(s);
            return new ZuvResizableDialog(s, config, [shared, repository, guard](QWidget* parent) {
                auto* body = new PosReceiptDialog(repository, *shared, parent);
                // With the body as the context the connection ends when the body does, and the
                // guard covers a surface that went first.
                QObject::connect(body, &PosReceiptDialog::closeRequested, body, [guard] {
                    if (guard)
                        guard->finish(true);
                });
                return body;
            });
        },
        ZuvDialogOptions{false, false, std::nullopt, true, true});
    return closed(surface);
}

} // namespace zuv::pos
