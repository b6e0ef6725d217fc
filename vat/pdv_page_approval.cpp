// The VAT page's approval: the sealed calculation downloaded, the calculation approved with its
// archive and ledger changes under a new id, and an approval whose answer was lost settled.

#include "vat/pdv_page_approval.h"
#include "vat/pdv_page_helpers.h"
#include "vat/pdv_page_host.h"
#include "vat/pdv_page_prints.h"
#include "vat/pdv_page_sef_link.h"
#include "vat/pdv_page_state.h"

#include "app/server/api_client.h"
#include "legacy/interpreter/zuv_error.h"
#include "ui/desktop/zuv_confirm_dialog.h"
#include "vat/engine/pdv_bundle.h"
#include "vat/engine/pdv_ledger_changes.h"
#include "vat/pdv_api.h"
#include "vat/pdv_calculation_archive.h"
#include "vat/pdv_sef_page.h"

#include <QPointer>
#include <QRandomGenerator>

#include <qcoro/qcorofuture.h>

namespace zuv {

using namespace pdv_page_helpers;

namespace {

// Draws 16 random bytes from the operating system's generator and writes them as 32 lowercase hex
// digits. The id is made on this side, so it is known before the server has answered anything;
// approve() relies on that to ask about a request whose reply was lost.
QString newArchiveId()
{
    // Four 32-bit words give the 16 bytes. They are read in memory order, so on a little-endian
    // machine a first word of 0x01020304 appears as 04030201, which makes no difference to a
    // random id.
    quint32 words[4];
    QRandomGenerator::system()->fillRange(words, 4);
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(words), 16).toHex());
}

} // namespace

// Keeps references only, so the state, host, prints and SEF link must all outlive this object and
// its running coroutines.
PdvPageApproval::PdvPageApproval(PdvPageState& state, PdvPageHost& host, PdvPagePrints& prints, PdvPageSefLink& sef, QObject* parent)
    : QObject(parent)
    , m_state(state)
    , m_host(host)
    , m_prints(prints)
    , m_sef(sef)
{
}

// Fetches and verifies the chosen archive on a worker, rebuilds a result from its DBF, and only
// then replaces what the page shows. A failure at either stage leaves the previous result and
// approval fields alone and changes only the status texts.
QCoro::Task<void> PdvPageApproval::download(bool preservePeriod)
{
    // The page can be destroyed while the coroutine is suspended. QPointer then becomes null, so
    // members are reached through self after each wait and the coroutine ends if it is gone.
    QPointer<PdvPageApproval> self(this);
    // A pending id without approval means the outcome of a save is still open. Loading another
    // archive would set the approved flag and hide that, so the download waits until
    // checkPending() settles it.
    if (m_state.busy || !m_state.selectedArchiveId || (!m_state.pendingApprovalId.isEmpty() && !m_state.approved))
        co_return;
    m_state.busy = true;
    m_host.refresh();
    // The worker shares ownership of the API object and gets copies of the id and firm data, so it
    // never touches the page or its state from another thread.
    std::shared_ptr<PdvApi> api = m_host.sharedApi();
    const QString id = *m_state.selectedArchiveId;
    auto reply = std::make_shared<ZuvJsonMap>();
    auto dbf = std::make_shared<QByteArray>();
    const QString firmId = m_state.session.firmId();
    const QString pib = m_state.session.firmPib();
    QFuture<std::exception_ptr> step = onWorker([api, id, reply, dbf, firmId, pib] {
        ZuvJsonMap body;
        body.set(QStringLiteral("archive_id"), id);
        *reply = api->request(QStringLiteral("download"), body);
        *dbf = QByteArray::fromBase64(textOf(*reply, "dbf").toLatin1());
        // A reply without its archive record, or with DBF bytes that do not match the recorded
        // hash, is rejected before anything is restored from it. The throw reaches the coroutine
        // as the step's failure.
        const ZuvJsonMap* archive = mapOf(*reply, "archive");
        if (!archive || pdvSha256(*dbf) != textOf(*archive, "dbf_sha256"))
            throw ZuvError(QStringLiteral("DBF otisak nije ispravan."));
        // The bundle is optional: when it is missing, not text or empty, the restore is skipped
        // and the DBF alone is enough. Without parameters both dates are passed on as invalid
        // QDates.
        if (const ZuvJsonValue* bundle = reply->find(QStringLiteral("report_bundle")); bundle && bundle->isText() && !bundle->text().isEmpty()) {
            const ZuvJsonMap* parameters = mapOf(*archive, "parameters");
            const QDate from = QDate::fromString(parameters ? textOf(*parameters, "date_from") : QString(), Qt::ISODate);
            const QDate to = QDate::fromString(parameters ? textOf(*parameters, "date_to") : QString(), Qt::ISODate);
            pdvRestoreCalculationArchive(firmId, pib, from, to, QByteArray::fromBase64(bundle->text().toLatin1()), pdvSha256(*dbf));
        }
    });
    const std::exception_ptr failure = co_await step;
    if (!self)
        co_return;
    self->m_state.busy = false;
    if (failure) {
        self->m_state.status = QStringLiteral("Preuzimanje nije uspelo: ") + failureText(failure);
        self->m_state.checkError = self->m_state.status;
        self->m_host.refresh();
        co_return;
    }
    // The pointer cannot be null here, because the worker has already thrown for a reply without
    // an archive. The record is copied out of the reply.
    const ZuvJsonMap archive = *mapOf(*reply, "archive");
    QMap<QString, QString> companions;
    if (const ZuvJsonMap* c = mapOf(*reply, "companions"))
        for (const ZuvJsonMapEntry& e : c->entries())
            companions.insert(e.key, e.value.isText() ? e.value.text() : QString());
    // The stored DBF is parsed before any page field is replaced, so an unreadable one ends here
    // with the earlier calculation still in place.
    std::shared_ptr<const PdvCalculationResult> result;
    try {
        result = std::make_shared<const PdvCalculationResult>(PdvCalculationResult::fromStoredDbf(*dbf, {}, {}, companions));
    } catch (const std::exception& e) {
        self->m_state.status = QStringLiteral("Preuzimanje nije uspelo: ") + QString::fromUtf8(e.what());
        self->m_state.checkError = self->m_state.status;
        self->m_host.refresh();
        co_return;
    }
    if (!preservePeriod) {
        if (const ZuvJsonMap* p = mapOf(archive, "parameters")) {
            self->m_host.showPeriod(QDate::fromString(textOf(*p, "date_from"), Qt::ISODate),
                                    QDate::fromString(textOf(*p, "date_to"), Qt::ISODate));
        }
        self->m_state.customPeriod = true;
    }
    self->m_host.clearWorkingTables();
    self->m_state.approvedArchive = archive;
    // A downloaded archive replaces nothing, so a mark left by an earlier draft must not travel
    // with a later approval.
    self->m_state.supersedes.reset();
    self->m_state.result = result;
    // Set together with the result: approve() refuses while this flag is true, so a downloaded
    // calculation cannot be sent a second time.
    self->m_state.approved = true;
    self->m_state.status = QStringLiteral("Preuzet odobreni obračun. Prikaz ne pokreće novi obračun.");
    self->m_state.processingReport = self->m_state.status;
    self->m_host.refresh();
    // Started last, when the page is no longer busy and already shows the archive. Nothing follows
    // the wait, so self needs no further check.
    QCoro::Task<void> sef = self->m_sef.refreshSefAfterLoad(false);
    co_await std::move(sef);
}

// Runs in fixed stages: make the prints, ask the user, build the archive and ledger changes, send
// under a new id, then settle the outcome. Busy is raised for the work but lowered while the
// question is open, which is why the state is checked again after the answer.
QCoro::Task<void> PdvPageApproval::approve()
{
    QPointer<PdvPageApproval> self(this);
    // The context key must still be the one the result was calculated under; if the page's choices
    // have changed since, the result no longer belongs to them and nothing starts.
    if (m_state.busy || !m_state.result || !m_state.snapshot || m_state.approved || m_state.resultContextKey != m_host.contextKey())
        co_return;
    const auto p = m_host.period();
    if (!p)
        co_return;
    // The shared pointer keeps the result alive through every wait and also serves as its
    // identity: after the question it is compared with the page's current result.
    auto result = m_state.result;
    const PdvSnapshot snapshot = *m_state.snapshot;
    const QString firmId = m_state.session.firmId();
    const QDate from = p->first;
    const QDate to = p->second;
    // The prints the archive will carry are made before the question: one that cannot be made is
    // named now, and nothing is asked or sent.
    const QString shown = m_state.status;
    m_state.busy = true;
    m_state.status = QStringLiteral("Priprema štampe obračuna…");
    m_host.refresh();
    // The result pointer stays null here and is filled in inside each worker, next to the shared
    // pointer that owns the object.
    PdvArchiveInput archiveInput{firmId, m_state.session.firmPib(), from, to, nullptr, snapshot, m_state.sourceHashes, true};
    std::exception_ptr prepareFailure;
    try {
        m_prints.withBookPrints(archiveInput, result, from, to);
    } catch (const std::exception&) {
        // Held rather than handled at once, so that a failure of the book prints and one of the
        // worker's prints leave through the same exit below.
        prepareFailure = std::current_exception();
    }
    if (!prepareFailure) {
        auto made = std::make_shared<PdvBundleEntries>();
        // The lambda owns its own copy of the input as well as the shared result, so the raw
        // pointer set inside stays valid for the whole run. It is mutable because it writes to
        // that copy.
        QFuture<std::exception_ptr> printing = onWorker([archiveInput, result, made]() mutable {
            archiveInput.result = result.get();
            *made = pdvCalculationPrints(archiveInput);
        });
        prepareFailure = co_await printing;
        if (!self)
            co_return;
        // The finished prints move into the input, and the archive built after the question
        // carries these same prints instead of making new ones.
        archiveInput.prints = std::move(*made);
    }
    self->m_state.busy = false;
    if (prepareFailure) {
        self->m_state.status = QStringLiteral("Obračun se ne može odobriti: ") + failureText(prepareFailure);
        self->m_host.refresh();
        co_return;
    }
    // Puts back the status text that stood before the print stage, so a refusal leaves the page
    // reading as it did.
    self->m_state.status = shown;
    self->m_host.refresh();
    QCoro::Task<bool> asking = ZuvConfirmDialog::ask(
        self->m_host.widget(), QStringLiteral("Odobriti ovaj obračun, sačuvati poslovne izmene GLK-a i postaviti DBF kao važeći za druge operatere?"), false);
    const bool yes = co_await std::move(asking);
    // What was printed is what is approved: a page that moved on meanwhile sends nothing.
    if (!self || !yes || self->m_state.busy || self->m_state.result != result || self->m_state.approved)
        co_return;
    // Raised again in the same uninterrupted stretch as the check above, so no other action can
    // start between the two.
    self->m_state.busy = true;
    self->m_state.status = QStringLiteral("Priprema kompletne arhive obračuna…");
    self->m_host.refresh();

    auto bundle = std::make_shared<QByteArray>();
    auto changeList = std::make_shared<ZuvJsonList>();
    // The period's saved SEF documents, a return as its forms.
    if (!prepareFailure) {
        try {
            QCoro::Task<PdvBundleEntries> saved = pdvSefArchiveEntries(self->m_host.sharedApi(), from, to, self->m_state.session.firmName());
            archiveInput.sefFiles = co_await std::move(saved);
        } catch (...) {
            // Stored, because the object may have been destroyed during the wait; self is checked
            // after the catch, before the failure is reported.
            prepareFailure = std::current_exception();
        }
        if (!self)
            co_return;
    }
    if (!prepareFailure) {
        // The archive and the ledger changes come from the same snapshot and result, so the list
        // of changes agrees with the archived calculation. Both outputs are shared objects that
        // survive until the coroutine reads them.
        QFuture<std::exception_ptr> preparing = onWorker([result, snapshot, archiveInput, bundle, changeList]() mutable {
            archiveInput.result = result.get();
            *bundle = pdvBuildCalculationArchive(archiveInput);
            *changeList = pdvLedgerChanges(snapshot, *result);
        });
        prepareFailure = co_await preparing;
    }
    if (!self)
        co_return;
    // Nothing has been sent yet and no id has been issued, so a failure here leaves no pending
    // approval to check.
    if (prepareFailure) {
        self->m_state.busy = false;
        self->m_state.status = QStringLiteral("Obračun nije zaključen: ") + failureText(prepareFailure);
        self->m_host.refresh();
        co_return;
    }
    const QString id = newArchiveId();
    const qsizetype n = qsizetype(changeList->size());
    // Recorded before the request goes out. If the answer never arrives, this id is what
    // checkPending() can ask about, and until it is settled download() refuses to run.
    self->m_state.pendingApprovalId = id;
    self->m_state.status = QStringLiteral("Snimanje odobrenog obračuna… ID: ") + id;
    self->m_host.phase(QStringLiteral("3/3 · Slanje %1 izmenjenih GLK stavki i DBF obračuna. Čeka se da server proveri, upiše i potvrdi paket. ID: ").arg(n) + id);
    ZuvJsonMap body;
    // The dates and exclusions come from the snapshot's own parameters, not from the page's
    // current fields, so they describe the data that was calculated. A missing exclusion list is
    // sent as an empty list.
    const ZuvJsonMap* parameters = mapOf(snapshot.data, "parameters");
    body.set(QStringLiteral("date_from"), parameters ? textOf(*parameters, "date_from") : QString());
    body.set(QStringLiteral("date_to"), parameters ? textOf(*parameters, "date_to") : QString());
    const ZuvJsonValue* excluded = parameters ? parameters->find(QStringLiteral("excluded_vnal")) : nullptr;
    body.set(QStringLiteral("excluded_vnal"), excluded ? *excluded : ZuvJsonValue(ZuvJsonList{}));
    body.set(QStringLiteral("confirmed"), true);
    body.set(QStringLiteral("archive_id"), id);
    body.set(QStringLiteral("fingerprint"), textOf(snapshot.data, "fingerprint"));
    body.set(QStringLiteral("receipt"), textOf(snapshot.data, "receipt"));
    body.set(QStringLiteral("changes"), *changeList);
    // What the calculation ran with, so that the server runs it alike (a reopened draft what it was
    // calculated with; one kept before drafts kept that, the page's options and no answers).
    ZuvJsonMap ranWith;
    for (auto it = self->m_state.runOptions.begin(); it != self->m_state.runOptions.end(); ++it)
        ranWith.set(it.key(), it.value());
    body.set(QStringLiteral("options"), ranWith);
    body.set(QStringLiteral("answers"), self->m_state.runAnswers);
    // Binary parts travel as base64 text inside the JSON body, four characters for every three
    // bytes: a 3000-byte DBF becomes 4000 characters.
    body.set(QStringLiteral("dbf"), QString::fromLatin1(result->dbf().toBase64()));
    body.set(QStringLiteral("report_bundle"), QString::fromLatin1(bundle->toBase64()));
    ZuvJsonMap hashes;
    for (auto it = self->m_state.sourceHashes.begin(); it != self->m_state.sourceHashes.end(); ++it)
        hashes.set(it.key(), it.value());
    body.set(QStringLiteral("source_hashes"), hashes);
    ZuvJsonMap companions;
    for (auto it = result->companions().begin(); it != result->companions().end(); ++it)
        companions.set(it.key(), it.value());
    body.set(QStringLiteral("companions"), companions);
    // The key is left out entirely when this calculation replaces no earlier one.
    if (self->m_state.supersedes)
        body.set(QStringLiteral("supersedes"), *self->m_state.supersedes);

    std::shared_ptr<PdvApi> api = self->m_host.sharedApi();
    auto reply = std::make_shared<ZuvJsonMap>();
    auto status = std::make_shared<ZuvJsonMap>();
    // The worker catches both requests' exceptions itself, and these two slots carry them back. An
    // empty approve slot means confirmed; a filled one with an empty status slot means the status
    // reply decides; both filled means the outcome is unknown.
    auto statusFailure = std::make_shared<std::exception_ptr>();
    auto approveFailure = std::make_shared<std::exception_ptr>();
    QFuture<std::exception_ptr> sending = onWorker([api, body, id, reply, status, statusFailure, approveFailure] {
        try {
            *reply = api->request(QStringLiteral("approve"), body);
            // A successful approval ends the worker here, so the status is asked only after a
            // failure.
            return;
        } catch (...) {
            *approveFailure = std::current_exception();
        }
        // The answer is lost or refused: the status of the same id settles it; no second approval.
        try {
            ZuvJsonMap ask;
            ask.set(QStringLiteral("archive_id"), id);
            *status = api->request(QStringLiteral("status"), ask);
        } catch (...) {
            *statusFailure = std::current_exception();
        }
    });
    co_await sending;
    if (!self)
        co_return;
    if (!*approveFailure) {
        self->m_state.approved = true;
        if (const ZuvJsonMap* archive = mapOf(*reply, "archive"))
            self->m_state.approvedArchive = *archive;
        self->m_state.supersedes.reset();
        self->m_state.status = QStringLiteral("Server je potvrdio snimanje %1 izmenjenih GLK stavki i odobrenog DBF obračuna. ID: ").arg(n) + id;
    } else if (!*statusFailure) {
        // Only the word "approved" counts. With "committing", for example, the flag stays false
        // and the pending id is kept, so checkPending() can later finish the same approval.
        self->m_state.approved = textOf(*status, "status") == u"approved";
        if (self->m_state.approved) {
            if (const ZuvJsonMap* archive = mapOf(*status, "archive"))
                self->m_state.approvedArchive = *archive;
            self->m_state.supersedes.reset();
            self->m_state.status = QStringLiteral("Server je potvrdio snimanje %1 izmenjenih GLK stavki i DBF obračuna proverom statusa. ID: ").arg(n) + id;
        } else {
            self->m_state.status = QStringLiteral("Snimanje nije potvrđeno. Status: ") + textOf(*status, "status") + QStringLiteral(". ID: ") + id + u'\n'
                             + failureText(*approveFailure);
        }
    } else {
        // Neither request was answered, so the approved flag stays false and the pending id stays
        // set. The user is given the id because the save may still have taken place.
        self->m_state.status = QStringLiteral("Ishod snimanja nije poznat. Sačuvajte ID ") + id + QStringLiteral(" i proverite status pre novog snimanja.\n")
                         + failureText(*statusFailure);
    }
    // All three outcomes meet here to close the phase opened before sending. The earlier exits
    // return before that phase begins and have none to close. The archive list is reloaded
    // whatever the outcome.
    self->m_host.endPhase();
    self->m_state.busy = false;
    self->m_host.refresh();
    self->m_host.loadArchives();
}

// Asks the server for the state of one id and, if it stopped while committing, offers to finish
// it. The id is taken by value because the coroutine keeps using it after its caller has moved on.
QCoro::Task<void> PdvPageApproval::checkPending(QString id)
{
    QPointer<PdvPageApproval> self(this);
    if (m_state.busy || id.isEmpty())
        co_return;
    m_state.busy = true;
    m_host.refresh();
    std::shared_ptr<PdvApi> api = m_host.sharedApi();
    auto status = std::make_shared<ZuvJsonMap>();
    QFuture<std::exception_ptr> asking = onWorker([api, id, status] {
        ZuvJsonMap ask;
        ask.set(QStringLiteral("archive_id"), id);
        *status = api->request(QStringLiteral("status"), ask);
    });
    std::exception_ptr failure = co_await asking;
    if (!self)
        co_return;
    const QString state = textOf(*status, "status");
    bool recovered = false;
    // Recovery is offered only for this state. If the user declines, the code falls through and
    // simply reports "committing" as the status.
    if (!failure && state == u"committing") {
        QCoro::Task<bool> question = ZuvConfirmDialog::ask(self->m_host.widget(),
                                                           QStringLiteral("Proveriti završno GLK stanje i dovršiti objavu prethodno odobrenog "
                                                                          "obračuna? GLK izmene se neće ponavljati."),
                                                           false);
        const bool yes = co_await std::move(question);
        if (!self)
            co_return;
        if (yes) {
            // Sends only the id and the confirmation, with no ledger changes. The reply is not
            // read; a call that does not throw counts as success.
            QFuture<std::exception_ptr> recovering = onWorker([api, id] {
                ZuvJsonMap ask;
                ask.set(QStringLiteral("archive_id"), id);
                ask.set(QStringLiteral("confirmed"), true);
                api->request(QStringLiteral("recover"), ask);
            });
            failure = co_await recovering;
            if (!self)
                co_return;
            if (!failure) {
                self->m_state.approved = true;
                self->m_state.status = QStringLiteral("Završno stanje je potvrđeno; obračun je dostupan. ID: ") + id;
                // Keeps the branch below from replacing the recovery message with the older
                // "committing" state read before it.
                recovered = true;
            }
        }
    }
    // Covers a failure of either request, the status or the recovery, since both store into the
    // same variable.
    if (failure) {
        self->m_state.status = QStringLiteral("Provera nije uspela: ") + failureText(failure);
    } else if (!recovered) {
        self->m_state.status = QStringLiteral("Status snimanja ") + id + QStringLiteral(": ") + state;
        // "approved" found by the check ends approved, as the approval's own status check does.
        if (state == u"approved" && id == self->m_state.pendingApprovalId) {
            self->m_state.approved = true;
            if (const ZuvJsonMap* archive = mapOf(*status, "archive"))
                self->m_state.approvedArchive = *archive;
            self->m_state.supersedes.reset();
        }
        // The server knows nothing under this id, so the approval is no longer pending. Clearing
        // it lifts the block on download().
        if (state == u"absent" && id == self->m_state.pendingApprovalId)
            self->m_state.pendingApprovalId.clear();
    }
    self->m_state.busy = false;
    self->m_host.refresh();
    self->m_host.loadArchives();
}

} // namespace zuv
