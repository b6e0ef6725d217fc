// The VAT page's SEF link: the period's lists refreshed after a calculation, a draft or a
// download, the line of a refresh that failed, and the record tabs of a whole month or quarter.

#include "vat/pdv_page_sef_link.h"
#include "vat/pdv_page_helpers.h"
#include "vat/pdv_page_host.h"
#include "vat/pdv_page_prints.h"
#include "vat/pdv_page_state.h"

#include "legacy/layout/zuv_display.h"
#include "ui/desktop/zuv_confirm_dialog.h"
#include "ui/desktop/zuv_parent_dialog.h"
#include "vat/books/pdv_books.h"
#include "vat/pdv_sef_page.h"
#include "vat/pdv_sef_records.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

namespace zuv {

using namespace pdv_page_helpers;

// The state, host and prints are held by reference, so they must outlive this object, which the
// page owns as its QObject child. The label, button and host pointers stay null until
// buildErrorRow() and addTabs() have run; refreshErrorLine() and refreshTabs() use them unchecked,
// so the builders come first.
PdvPageSefLink::PdvPageSefLink(PdvPageState& state, PdvPageHost& host, PdvPagePrints& prints, QWidget* page)
    : QObject(page)
    , m_state(state)
    , m_host(host)
    , m_prints(prints)
    , m_page(page)
{
}

QHBoxLayout* PdvPageSefLink::buildErrorRow()
{
    // A SEF refresh that did not get every list: the line and its details.
    auto* sefRow = new QHBoxLayout;
    m_sefErrorLabel = new QLabel(m_page);
    m_sefErrorLabel->setObjectName(QStringLiteral("pdv-sef-error"));
    m_sefErrorLabel->setWordWrap(true);
    m_sefDetails = button(QStringLiteral("Detalji"), m_page);
    m_sefDetails->setObjectName(QStringLiteral("pdv-sef-error-details"));
    // The returned task is dropped here: a QCoro task starts at once and runs on without its
    // handle.
    connect(m_sefDetails, &QPushButton::clicked, this, [this] { showSefErrorDetails(); });
    sefRow->addWidget(m_sefErrorLabel, 1);
    sefRow->addWidget(m_sefDetails);
    return sefRow;
}

void PdvPageSefLink::addTabs(QTabWidget* tabs)
{
    // Both tabs get the same shape: a host whose layout holds the notice now and, for a whole
    // period, the record page that rebuildEvidenceTabs() adds beside it.
    for (const char* name : {"pdv-sef-tab", "pdv-preliminary-tab"}) {
        const bool sef = QLatin1String(name) == QLatin1String("pdv-sef-tab");
        auto* host = new QWidget(tabs);
        auto* hostLayout = new QVBoxLayout(host);
        hostLayout->setContentsMargins(0, 0, 0, 0);
        auto* evidence = new QLabel(host);
        evidence->setObjectName(QLatin1String(name));
        evidence->setAlignment(Qt::AlignCenter);
        evidence->setWordWrap(true);
        hostLayout->addWidget(evidence);
        (sef ? m_sefTab : m_preliminaryTab) = evidence;
        (sef ? m_sefHost : m_preliminaryHost) = host;
    }
    tabs->addTab(m_sefHost, QStringLiteral("SEF"));
    tabs->addTab(m_preliminaryHost, QStringLiteral("Preliminarna prijava"));
}

void PdvPageSefLink::refreshTabs()
{
    // The notice's text follows pdvEvidencePeriod(), its visibility pdvWholeMonthOrQuarter() in
    // rebuildEvidenceTabs(); the two tests have to agree, or a visible notice would be blank.
    const QString evidence = pdvEvidencePeriod(m_host.fromText(), m_host.toText())
                                 ? QString()
                                 : QStringLiteral("Za SEF evidencije i preliminarnu prijavu izaberite ceo mesec ili kvartal.");
    m_sefTab->setText(evidence);
    m_preliminaryTab->setText(evidence);
    rebuildEvidenceTabs();
}

void PdvPageSefLink::refreshErrorLine()
{
    // While a refresh runs m_sefError holds its progress text, so the busy flag keeps that from
    // showing as a failure.
    const bool sefFailed = !m_state.busy && !m_sefError.isEmpty();
    m_sefErrorLabel->setText(m_state.result ? QStringLiteral("Obračun PDV-a je dostupan. Nisu preuzeti svi podaci sa SEF-a.")
                                      : QStringLiteral("Nisu preuzeti svi podaci sa SEF-a. Sačuvani podaci ostaju dostupni."));
    m_sefErrorLabel->setVisible(sefFailed);
    m_sefDetails->setVisible(sefFailed);
}

QCoro::Task<void> PdvPageSefLink::refreshSefAfterLoad(bool afterCalculation)
{
    QPointer<PdvPageSefLink> self(this);
    const auto p = m_host.period();
    // A second call during a refresh returns at once; it is not queued.
    if (m_sefRefreshing || !p)
        co_return;
    // The context the refresh was started for: progress and outcome are written only while the
    // host still gives this key.
    const QString k = m_host.contextKey();
    // Progress texts overwrite the status, so the one from before is kept to head the final
    // message.
    const QString before = m_state.status;
    // A caller may already hold the page busy; then the flag is left for that caller to clear.
    const bool idle = !m_state.busy;
    m_sefRefreshing = true;
    m_state.busy = true;
    m_host.refresh();
    const auto isCurrent = [self, k] { return self && self->m_host.contextKey() == k; };
    QStringList errors;
    try {
        QCoro::Task<QStringList> refreshing = pdvRefreshSefForPeriod(
            m_host.sharedApi(), p->first, p->second, afterCalculation && !m_state.approved, isCurrent,
            [self, isCurrent](const QString& text) {
                if (!isCurrent())
                    return;
                self->m_state.status = text;
                self->m_sefError = text;
                self->m_host.phase(text);
            },
            m_state.supersedes);
        errors = co_await std::move(refreshing);
    } catch (...) {
        // An exception counts as one more failed list, so the calculation stays and the flags
        // below are still reset.
        errors.append(failureText(std::current_exception()));
    }
    // The page may have been closed during the wait; no member may be touched before this test.
    if (!self)
        co_return;
    if (isCurrent()) {
        // Raised after a partial failure too: the number is part of the tabs' key, so the next
        // refreshTabs() rebuilds them over the refreshed lists.
        ++m_sefGeneration;
        m_sefError = errors.isEmpty() ? QString()
                                      : QStringLiteral("Osvežavanje SEF-a nije potpuno. Sačuvani podaci i obračun ostaju dostupni.\n")
                                            + errors.join(u'\n');
        m_state.status = before + u'\n'
                   + (errors.isEmpty() ? QStringLiteral("SEF podaci su osveženi.")
                                       : QStringLiteral("Obračun ostaje dostupan. Osvežavanje SEF-a nije potpuno:\n") + errors.join(u'\n'));
    }
    // Reset even when the context has changed, or each later refresh would be turned away at the
    // start.
    m_sefRefreshing = false;
    if (idle)
        m_state.busy = false;
    m_host.endPhase();
    m_host.refresh();
}

QCoro::Task<void> PdvPageSefLink::showSefErrorDetails()
{
    QPointer<ZuvDialogSurface> surface = showZuvDialog(m_host.widget(), [this](ZuvDialogSurface* host) {
        auto* dialog = new ZuvConfirmDialog(host);
        dialog->setObjectName(QStringLiteral("pdv-sef-error-dialog"));
        dialog->setTitle(QStringLiteral("Detalji preuzimanja sa SEF-a"));
        auto* text = new QPlainTextEdit;
        text->setObjectName(QStringLiteral("pdv-sef-error-text"));
        text->setReadOnly(true);
        // The text is copied as the dialog is built; a later refresh or clearError() does not
        // alter a dialog already open.
        text->setPlainText(m_sefError);
        text->setMinimumWidth(640);
        dialog->setContent(text);
        dialog->setKeyboardActions(true);
        dialog->addCloseAction(QStringLiteral("Zatvori"), true, ZuvConfirmDialog::ActionStyle::Text, true);
        return dialog;
    });
    QCoro::Task<QVariant> closing = zuvDialogResult(surface);
    co_await std::move(closing);
}

// Rebuilds the two record pages only when something they were built from has changed, told by
// comparing one joined key.
void PdvPageSefLink::rebuildEvidenceTabs()
{
    const std::optional<QDate> from = parseDate(m_host.fromText());
    const std::optional<QDate> to = parseDate(m_host.toText());
    const bool whole = from && to && pdvWholeMonthOrQuarter(*from, *to);
    // For January 2026, firm 00123, not approved, superseding nothing, without books or a refresh,
    // the key is "2026-01-01|2026-01-31|00123|||0|0". Books count by their address, so a change
    // inside the same object does not rebuild the tabs. A partial period gives an empty key, equal
    // to the initial one: the notices then stay as they are.
    const QString key = !whole ? QString()
                               : QStringList{from->toString(Qt::ISODate), to->toString(Qt::ISODate), m_state.session.firmId(),
                                             m_state.approved ? QStringLiteral("A") : QString(), m_state.supersedes.value_or(QString()),
                                             QString::number(quintptr(m_state.books.get())), QString::number(m_sefGeneration)}
                                     .join(u'|');
    if (key == m_evidenceKey)
        return;
    m_evidenceKey = key;
    // Pointers taken earlier from sefPage() or preliminaryPage() end here; callers must ask again
    // after a refresh.
    delete m_sefPage;
    delete m_preliminaryPage;
    m_sefPage = nullptr;
    m_preliminaryPage = nullptr;
    m_sefTab->setVisible(!whole);
    m_preliminaryTab->setVisible(!whole);
    if (!whole)
        return;
    PdvSefOptions options;
    options.approved = m_state.approved;
    options.supersedes = m_state.supersedes;
    options.api = m_host.sharedApi();
    options.session = m_state.session;
    options.from = *from;
    options.to = *to;
    if (m_state.books) {
        // Which books hold each individual record, by the one test of the SEF box.
        QHash<QString, QStringList> books;
        for (const auto& [code, rows] : m_state.books->rowsByBook)
            for (const ZuvRecord& row : rows) {
                const ZuvValue* box = row ? row->find(u"SEF_BOX") : nullptr;
                const ZuvValue* id = row ? row->find(u"SEF_ID") : nullptr;
                if (!box || !id || !pdvIsIndividualRecord(zuvDisplayText(*box)))
                    continue;
                // Keyed by the trimmed id, so booksOf has to be asked with an id without padding.
                QStringList& of = books[zuvDisplayText(*id).trimmed()];
                // An invoice with several rows in one book names it once: two rows of record 3002
                // in IR and one in UR give "IR, UR".
                if (!of.contains(code))
                    of.append(code);
            }
        // The map is captured by value, so the answer does not depend on the books staying alive;
        // an unknown id gives an empty text.
        options.booksOf = [books](const QString& id) { return books.value(id).join(QStringLiteral(", ")); };
    }
    QPointer<PdvPageSefLink> self(this);
    // The code comes by value to live in the coroutine's frame. The captured self belongs to the
    // lambda object instead, so it is read only before the wait.
    options.onReport = [self](QString code) -> QCoro::Task<void> {
        if (!self)
            co_return;
        QCoro::Task<void> done = self->m_prints.sefReport(code);
        co_await std::move(done);
    };
    options.onCompare = [self](const QString& id) {
        if (self)
            self->m_prints.openRecapitulation(std::nullopt, id, true);
    };
    m_sefPage = new PdvSefPage(options, m_sefHost);
    m_sefHost->layout()->addWidget(m_sefPage);
    m_preliminaryPage = new PdvPreliminaryPage(options, m_preliminaryHost);
    m_preliminaryHost->layout()->addWidget(m_preliminaryPage);
}

} // namespace zuv
