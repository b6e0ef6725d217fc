/*
 * Carries the asynchronous work and the common keys of the fiscal sales dialogs, and builds their
 * columns, buttons and rows. FiscalSalesWorkDialog::run marks the dialog busy, awaits the work,
 * either directly or under the modal window of withZuvXmlProgress, and turns an exception into an
 * error text, redrawing before and after. A dialog can be destroyed during any co_await, so the
 * code holds it by QPointer and looks at that before touching a member again. While work runs,
 * Escape is swallowed. A derived dialog sets its title before it calls startLayout and begins its
 * own work in started(), which runs once, at the first show.
 */
#include "fiscal/sales_import/fiscal_sales_dialog_support.h"

#include "app/server/http_client.h"
#include "fiscal/sales_money/fiscal_sales_money.h"
#include "platform/app_error.h"
#include "ui/desktop/zuv_confirm_dialog.h"
#include "ui/desktop/zuv_parent_dialog.h"
#include "ui/table/zuv_table_controller.h"
#include "ui/table/zuv_table_dialogs.h"
#include "ui/widgets/zuv_busy_indicator.h"
#include "ui/widgets/zuv_design_font.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCoro/QCoroTimer>
#include <QDate>
#include <QKeyEvent>
#include <QRegularExpression>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <QPointer>

namespace zuv {
namespace {

// The modal window of withZuvXmlProgress: neither Escape nor closing removes it.
class XmlProgressWindow : public QDialog
{
public:
    // With CustomizeWindowHint only the hints named here apply, so the title bar comes without a
    // close button.
    explicit XmlProgressWindow(QWidget* parent)
        : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
    {
        setObjectName(QStringLiteral("zuvXmlProgress"));
        setWindowModality(Qt::ApplicationModal);
        setWindowTitle(QStringLiteral("Obrada u toku…"));
        auto* layout = new QVBoxLayout(this);
        // Without the layout's own spacing the 18 added below the circle is the whole gap.
        layout->setSpacing(0);
        // A turning circle and the text 18 below it, the two kept together in the window's middle:
        // the window's spare height goes above and below them, never between.
        layout->addStretch(1);
        auto* spinner = new ZuvBusyIndicator(ZuvBusyIndicator::Shape::Circle, this);
        spinner->setIndicatorSize(28);
        spinner->setFixedSize(28, 28);
        spinner->start();
        layout->addWidget(spinner, 0, Qt::AlignHCenter);
        layout->addSpacing(18);
        auto* text = new QLabel(QStringLiteral("Obrada u toku…"), this);
        text->setObjectName(QStringLiteral("zuvXmlProgressText"));
        text->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
        layout->addWidget(text);
        layout->addStretch(1);
        setCursor(Qt::WaitCursor);
        resize(320, 130);
    }

    // QDialog ends an Escape in reject(); left empty, it leaves removal to withZuvXmlProgress,
    // which deletes the window.
    void reject() override {}

protected:
    // An ignored close event makes close() leave the window standing.
    void closeEvent(QCloseEvent* event) override { event->ignore(); }
    void keyPressEvent(QKeyEvent* event) override { event->accept(); }
};

// A zero timer resumes the coroutine from the event loop, so events already waiting get their turn
// first.
QCoro::Task<void> nextTurn()
{
    co_await QCoro::sleepFor(std::chrono::milliseconds(0));
}

} // namespace

QCoro::Task<void> withZuvXmlProgress(QWidget* context, std::function<QCoro::Task<void>()> work)
{
    const QPointer<QWidget> screen(context);
    co_await nextTurn();
    // The screen may have been closed or destroyed during that turn. The exception reaches the
    // caller like one from the work itself.
    if (!screen || !screen->isVisible())
        throw AppError(QStringLiteral("Prozor za uvoz je zatvoren."));
    // A child of the screen's window, it can be destroyed with it while the work runs; the pointer
    // is then null and the delete below does nothing.
    const QPointer<QDialog> window = new XmlProgressWindow(screen->window());
    // Override cursors form a stack, so this call needs exactly one restore on every way out.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    window->show();
    // Gives the window a chance to be painted before work that may hold the thread.
    co_await nextTurn();
    // The exception is put aside until cursor and window are removed, then thrown on; leaving at
    // once would keep both on the screen.
    std::exception_ptr failure;
    try {
        co_await work();
    } catch (...) {
        failure = std::current_exception();
    }
    QApplication::restoreOverrideCursor();
    delete window.data();
    if (failure)
        std::rethrow_exception(failure);
}

// The topic is built at the first call and lives to the end of the program, so the reference stays
// valid.
const ZuvHelpTopic& fiscalSalesHelpTopic()
{
    static const ZuvHelpTopic topic{QStringLiteral("eknjizenje.fiscal_sales"), QStringLiteral("RI-ZUZ — fiskalna prodaja")};
    return topic;
}

const ZuvHelpTopic& fiscalSalesPaymentsHelpTopic()
{
    static const ZuvHelpTopic topic{QStringLiteral("eknjizenje.fiscal_sales.payments"), QStringLiteral("RI-ZUZ — Prenos opcija plaćanja")};
    return topic;
}

FiscalSalesWorkDialog::FiscalSalesWorkDialog(QWidget* parent)
    : QDialog(parent)
{
    ZuvHelpScope::set(this, fiscalSalesHelpTopic(), 9);
    ZuvHelp::installKey(this);
}

// The heading copies windowTitle() at this moment, so the title must be set before the call. From
// top to bottom come heading, busy bar, whatever between adds, and the error line; the caller
// appends the rest to the returned layout.
QVBoxLayout* FiscalSalesWorkDialog::startLayout(const std::function<void(QVBoxLayout*)>& between)
{
    auto* layout = new QVBoxLayout(this);
    auto* heading = new QLabel(windowTitle(), this);
    heading->setStyleSheet(QStringLiteral("font-weight: 600;"));
    zuvSetDesignFont(heading, 18);
    layout->addWidget(heading);
    m_busyBar = new ZuvBusyIndicator(ZuvBusyIndicator::Shape::Bar, this);
    m_busyBar->setIndicatorSize(6);
    layout->addWidget(m_busyBar);
    if (between)
        between(layout);
    m_errorLine = new QLabel(this);
    m_errorLine->setObjectName(QStringLiteral("fiscalSalesError"));
    m_errorLine->setStyleSheet(QStringLiteral("color: #c62828;"));
    m_errorLine->setWordWrap(true);
    layout->addWidget(m_errorLine);
    return layout;
}

QCoro::Task<void> FiscalSalesWorkDialog::run(std::function<QCoro::Task<void>()> work, bool showProgress)
{
    QPointer<FiscalSalesWorkDialog> self(this);
    m_busy = true;
    // The former error goes before the first redraw, so it does not stand beside the new work.
    m_error.clear();
    redraw();
    // Held in a local and not in m_error, because the dialog may be gone by the time the work
    // throws.
    QString failure;
    try {
        if (showProgress)
            co_await withZuvXmlProgress(this, work);
        else
            co_await work();
    } catch (const std::exception& e) {
        failure = emailErrorText(e);
    }
    if (!self)
        co_return;
    // Cleared before failed() and redraw(), so both already see the dialog as idle.
    m_busy = false;
    if (!failure.isEmpty()) {
        m_error = failure;
        failed(failure);
    }
    redraw();
}

// Says whether an action may go ahead once the open cell edit is finished. The busy flag is tested
// twice, because other work can start while the edit is being finished.
QCoro::Task<bool> FiscalSalesWorkDialog::readyAfterEditing(ZuvTableController* controller)
{
    if (m_busy)
        co_return false;
    QPointer<FiscalSalesWorkDialog> self(this);
    const bool finished = co_await controller->finishEditing();
    // self comes first: m_busy is read through this, which no longer exists when self is null.
    co_return self && finished && !m_busy;
}

void FiscalSalesWorkDialog::present(QDialog* dialog, std::function<void()> then)
{
    const QPointer<FiscalSalesWorkDialog> self(this);
    // The lambda captures nothing and takes its values as parameters: parameters are kept in the
    // coroutine's frame, while captures would die with the temporary lambda at the first
    // suspension. The caller does not wait for the dialog.
    [](QDialog* shown, QPointer<FiscalSalesWorkDialog> owner, std::function<void()> after) -> QCoro::Task<void> {
        QWidget* parent = owner.data();
        if (!parent)
            co_return;
        co_await zuvExecDialog(shown, parent);
        if (owner && after)
            after();
    }(dialog, self, std::move(then));
}

void FiscalSalesWorkDialog::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Over an inner window narrower than the dialog's wish it takes the room there is, its lists
    // scrolling, instead of standing out of the window with its edges and buttons cut.
    if (const ZuvDialogSurface* surface = ZuvDialogSurface::of(this)) {
        // The first minimum is kept and each show is bounded from it, so the dialog can grow back.
        // A wish of 900 × 600 in a room of 800 × 700 gives 800 × 600, and later in 1000 × 700 it
        // is 900 × 600 again.
        if (!m_wantedMinimum)
            m_wantedMinimum = minimumSize();
        setMinimumSize(m_wantedMinimum->boundedTo(surface->contentRoom()));
    }
    if (m_started)
        return;
    m_started = true;
    // Enter presses the focused button (keyPressEvent): no button is marked as the one it would
    // press, as the dialog marks its first one when shown.
    for (QPushButton* b : findChildren<QPushButton*>()) {
        b->setAutoDefault(false);
        b->setDefault(false);
    }
    // The dialog itself takes the focus, so an Enter right after opening presses nothing. It comes
    // before started(), which can still move the focus.
    setFocus();
    started();
}

void FiscalSalesWorkDialog::keyPressEvent(QKeyEvent* event)
{
    // A key held down repeats; ignoring the repeats keeps an Escape that closed a window above
    // from closing this one too.
    if (event->key() == Qt::Key_Escape) {
        // Consumed always; it closes only when no work runs.
        if (!m_busy && !event->isAutoRepeat())
            done(QDialog::Rejected);
        event->accept();
        return;
    }
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        // Enter presses the button that has the focus and no other: the dialog's first button
        // (a calendar beside a period field) would otherwise take an Enter meant for a field.
        if (auto* button = qobject_cast<QPushButton*>(focusWidget()); button && button->isEnabled())
            button->click();
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

// Titles are read as UTF-8 because of their Serbian letters; keys are read as Latin-1.
ZuvTableColumn fiscalSalesColumn(const char* key, const char* title, double width, bool right)
{
    ZuvTableColumn c;
    c.key = QLatin1String(key);
    c.title = QString::fromUtf8(title);
    c.width = width;
    if (right)
        c.align = Qt::AlignRight | Qt::AlignVCenter;
    return c;
}

ZuvTableColumn fiscalSalesMoneyColumn(const char* key, const char* title, double width)
{
    ZuvTableColumn c = fiscalSalesColumn(key, title, width, true);
    c.format = [](const QVariant& v) { return std::optional<QString>(salesDisplayMoney(v.toString())); };
    return c;
}

ZuvTableColumn fiscalSalesNumberColumn(const char* key, const char* title, double width)
{
    ZuvTableColumn c = fiscalSalesColumn(key, title, width, true);
    c.format = [](const QVariant& v) { return std::optional<QString>(salesDisplayNumber(v.toString())); };
    return c;
}

// Only the first ten characters count, so "2026-01-16T10:00:00" shows as "16.01.2026". An empty or
// unreadable value makes an invalid date, which shows as empty text.
ZuvTableColumn fiscalSalesDateColumn(const char* key, const char* title, double width)
{
    ZuvTableColumn c = fiscalSalesColumn(key, title, width);
    c.format = [](const QVariant& v) {
        return std::optional<QString>(QDate::fromString(v.toString().left(10), Qt::ISODate).toString(QStringLiteral("dd.MM.yyyy")));
    };
    return c;
}

// The button stays pressed but knows nothing of its neighbours, so releasing the others is up to
// the dialog.
QPushButton* fiscalSalesTabButton(const QString& title, QWidget* parent)
{
    auto* b = new QPushButton(title, parent);
    b->setCheckable(true);
    b->setStyleSheet(QStringLiteral("QPushButton:checked { background-color: %1; }").arg(ZuvConfirmDialog::selectedButtonColor().name()));
    return b;
}

// The stretch between the groups pushes the trailing buttons to the right edge, also when one list
// is empty. The row has no parent until the caller adds it to a layout.
QHBoxLayout* fiscalSalesActionRow(const QList<QPushButton*>& leading, const QList<QPushButton*>& trailing)
{
    auto* row = new QHBoxLayout;
    for (QPushButton* b : leading)
        row->addWidget(b);
    row->addStretch(1);
    for (QPushButton* b : trailing)
        row->addWidget(b);
    return row;
}

} // namespace zuv
