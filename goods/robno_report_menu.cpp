/*
 * Opens reports for the current selection in the goods window's state. An order request goes
 * through a coroutine that may first ask which report is wanted, while other kinds go straight to
 * the reports opener with the selected document. Both paths take the opener from the host's
 * services and test it with the host's given() before calling it. One flag, set while the order
 * path runs, keeps a second order request from starting.
 */
#include "goods/robno_report_menu.h"

#include "goods/robno_app.h"
#include "goods/robno_services.h"

#include "app/desktop/zuv_report_focus.h"
#include "goods/rob_main_inline_table.h"
#include "ui/desktop/zuv_confirm_dialog.h"
#include "ui/desktop/zuv_parent_dialog.h"
#include "ui/table/zuv_focus_node.h"
#include "ui/table/zuv_table.h"

#include <algorithm>

namespace zuv {

RobnoReportMenu::RobnoReportMenu(RobnoHost& host, RobnoState& state, QObject* parent)
    : QObject(parent)
    , m_host(host)
    , m_s(state)
{
}

// Returns without waiting for the reports: the discarded QCoro tasks have already started and run
// on by themselves. An order request is dropped silently when no order is selected, one is already
// being shown, or the window is in an operation or busy.
void RobnoReportMenu::open(const QString& kind)
{
    if (kind == u"order") {
        if (m_s.selectedNal() && !m_reportOpen && !m_s.inMainOperation && !m_s.busy)
            (void)showOrderReports();
        return;
    }
    const auto order = m_s.selectedNal();
    const auto kindRow = m_s.selectedVnal();
    // Only the document is required here. A missing kind row or order leaves its string empty and
    // the request still goes out.
    RobReportRequest request{kind, kindRow ? kindRow->vnal : QString(), order ? order->nalog : QString(), m_s.selectedDok()};
    if (!request.document)
        return;
    const RobnoApp::ReportsOpener open = m_host.services().reports;
    if (m_host.given(bool(open), "Prikaz-štampa dokumenta"))
        (void)open(m_host.hostWidget(), m_s.session, request);
}

QCoro::Task<void> RobnoReportMenu::showOrderReports()
{
    const auto order = m_s.selectedNal();
    if (!order)
        co_return;
    // The object can be destroyed while the coroutine is suspended, so after a co_await it is
    // reached only once this pointer has been tested.
    QPointer<RobnoReportMenu> self(this);
    // Set before the first suspension, so a second press during the dialog is already refused by
    // open().
    m_reportOpen = true;
    ZuvReportFocus::tableFocused(m_s.lists[1]->table(), m_host.hostWidget());
    // Copied before any co_await, so the reports belong to the order selected at the press even if
    // the selection moves meanwhile.
    const QString vnal = order->vnal;
    const QString nalog = order->nalog;
    const QString title = QStringLiteral("Izveštaji naloga ") + vnal + u'/' + nalog;
    const bool fromFiscalSales = std::any_of(m_s.dokumenti.begin(), m_s.dokumenti.end(),
                                             [](const RobDokument& d) { return !d.fiscalSalesId.trimmed().isEmpty(); });
    // Runs on the normal and the failing path alike. Without it the flag would stay set and open()
    // would refuse each later order request.
    const auto finish = [self] {
        if (!self)
            return;
        self->m_reportOpen = false;
        self->m_s.focus[1]->requestFocus();
    };
    try {
        // An order without fiscal sales documents keeps this value and goes to its reports without
        // a question.
        QString choice = QStringLiteral("standard");
        if (fromFiscalSales) {
            ZuvDialogSurface* asking = showZuvDialog(m_host.hostWidget(), [title](ZuvDialogSurface*) {
                auto* dialog = new ZuvConfirmDialog;
                dialog->setObjectName(QStringLiteral("robOrderReportsChoice"));
                dialog->setTitle(title);
                dialog->setText(QStringLiteral("Nalog sadrži fiskalnu prodaju sa sačuvanom specifikacijom."));
                dialog->setScrollable(false);
                dialog->setKeyboardActions(true);
                // The empty QVariant becomes an empty string below, which matches neither choice,
                // so closing only runs finish().
                dialog->addCloseAction(QStringLiteral("Zatvori"), QVariant());
                dialog->addCloseAction(QStringLiteral("Ostali izveštaji naloga"), QStringLiteral("standard"));
                dialog->addCloseAction(QStringLiteral("Rekapitulacija RI-ZUZ"), QStringLiteral("fiscal"),
                                       ZuvConfirmDialog::ActionStyle::Filled, true);
                return dialog;
            }, {.barrierDismissible = false});
            QCoro::Task<QVariant> answering = zuvDialogResult(asking);
            choice = (co_await answering).toString();
        }
        if (self && choice == u"fiscal") {
            const RobnoApp::FiscalSalesRecap report = self->m_host.services().fiscalSalesRecap;
            if (self->m_host.given(bool(report), "Rekapitulacija RI-ZUZ")) {
                QCoro::Task<void> showing = report(m_host.hostWidget(), m_s.session, vnal.trimmed(), nalog.trimmed());
                co_await std::move(showing);
            }
        } else if (self && choice == u"standard") {
            const RobnoApp::ReportsOpener open = self->m_host.services().reports;
            if (self->m_host.given(bool(open), "Formiranje izveštaja")) {
                // With no document in the request, openGoodsReports takes its order branch. The
                // kind and number go untrimmed here, unlike in the recapitulation call.
                QCoro::Task<void> showing = open(m_host.hostWidget(), m_s.session, RobReportRequest{QStringLiteral("order"), vnal, nalog, std::nullopt});
                co_await std::move(showing);
            }
        }
    } catch (...) {
        finish();
        throw;
    }
    finish();
}

} // namespace zuv
