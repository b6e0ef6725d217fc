/*
 * Gets a list of rows from one server action, checks that it belongs to the run's company, period
 * and service, and hands it on through a callback. A stored copy is tried first, and a refresh is
 * requested only if the reply says there is none. Both replies pass the same check before
 * installation. Concurrent callers share one attempt through a mutex, a pending flag and a
 * generation counter.
 */
#include "vat/workflow/pdv_workflow_inputs.h"

#include "legacy/interpreter/zuv_error.h"
#include "platform/app_error.h"
#include "vat/engine/pdv_input.h"

namespace zuv {

namespace {

const char* const kMismatch = "Lista ulaznih računa ne odgovara izabranoj firmi, periodu ili SEF servisu.";

// Non-text values become compact JSON, so a numeric 123 compares equal to the text "123"; an
// absent or null field gives an empty string.
QString textOf(const ZuvJsonMap& map, const char* key)
{
    const ZuvJsonValue* value = map.find(QString::fromLatin1(key));
    if (!value || !value->isText())
        return value && !value->isNull() ? QString::fromUtf8(zuvCompactJson(*value)) : QString();
    return value->text();
}

QString failureText(const std::exception_ptr& failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const AppError& e) {
        return e.message();
    } catch (const ZuvError& e) {
        return e.message();
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("Nepoznata greška");
    }
}

} // namespace

PdvWorkflowInputs::PdvWorkflowInputs(Setup setup)
    : m(std::move(setup))
{}

bool PdvWorkflowInputs::installed() const
{
    std::lock_guard lock(m_mutex);
    return m_installed;
}

ZuvJsonMap PdvWorkflowInputs::body(const char* flag) const
{
    ZuvJsonMap body;
    body.set(QStringLiteral("date_from"), ZuvJsonValue(m.dateFrom));
    body.set(QStringLiteral("date_to"), ZuvJsonValue(m.dateTo));
    body.set(QString::fromLatin1(flag), ZuvJsonValue(true));
    return body;
}

bool PdvWorkflowInputs::loadCached()
{
    if (installed())
        return true;
    const ZuvJsonMap reply = m.request(QStringLiteral("sef-input-csv"), body("optional"));
    m.checkCancelled();
    const ZuvJsonValue* available = reply.find(QStringLiteral("available"));
    // Only an explicit false means there is no copy; any other reply goes on to the full check and
    // throws if it does not fit.
    if (available && available->isBool() && !available->toBool())
        return false;
    installReply(reply);
    return true;
}

void PdvWorkflowInputs::installReply(const ZuvJsonMap& reply)
{
    const ZuvJsonValue* rows = reply.find(QStringLiteral("rows"));
    const ZuvJsonValue* period = reply.find(QStringLiteral("period"));
    const bool fits = rows && rows->isList() && textOf(reply, "pib").trimmed() == m.pib.trimmed()
                      && textOf(reply, "service") == m.service && period && period->isMap()
                      && textOf(period->map(), "date_from") == m.dateFrom && textOf(period->map(), "date_to") == m.dateTo;
    if (!fits)
        throw AppError(QString::fromUtf8(kMismatch));
    m.checkCancelled();
    // Rows are gathered before the callback runs, so a malformed row halfway through leaves
    // nothing installed.
    ZuvJsonList copied;
    copied.reserve(rows->list().size());
    for (const ZuvJsonValue& row : rows->list()) {
        if (!row.isList())
            throw AppError(QString::fromUtf8(kMismatch));
        copied.push_back(row);
    }
    m.install(copied);
    m.checkCancelled();
    // The flag is set last: if the callback or the cancellation check throws, a later ensure tries
    // again.
    std::lock_guard lock(m_mutex);
    m_installed = true;
}

void PdvWorkflowInputs::ensure()
{
    std::unique_lock lock(m_mutex);
    if (m_installed)
        return;
    if (m_pending) {
        // Another step downloads the list: its outcome is this step's too.
        const int generation = m_generation;
        // The generation frees a waiter even if a new attempt is already pending: one that began
        // at 3 leaves once the counter reads 4.
        m_done.wait(lock, [&] { return !m_pending || m_generation != generation; });
        if (m_installed)
            return;
        if (m_lastFailure)
            std::rethrow_exception(m_lastFailure);
        return;
    }
    m_pending = true;
    m_lastFailure = nullptr;
    // prepare locks this same non-recursive mutex through installed and installReply, so holding
    // it here would deadlock.
    lock.unlock();
    std::exception_ptr failure;
    try {
        prepare();
    } catch (...) {
        failure = std::current_exception();
    }
    lock.lock();
    m_pending = false;
    m_lastFailure = failure;
    ++m_generation;
    m_done.notify_all();
    lock.unlock();
    if (failure)
        std::rethrow_exception(failure);
}

void PdvWorkflowInputs::prepare()
{
    // A mismatch in the stored copy throws from here, without a download.
    if (loadCached())
        return;
    m.onStatus(QStringLiteral("Preuzimanje liste ulaznih računa sa SEF-a…"));
    ZuvJsonMap reply;
    try {
        reply = m.request(QStringLiteral("sef-input-csv"), body("refresh"));
    } catch (const ZuvCancelled&) {
        throw;
    } catch (...) {
        const std::exception_ptr failure = std::current_exception();
        // A failure that coincides with a stop is reported as cancellation, with no message added.
        m.checkCancelled();
        m.addMessage(failureText(failure));
        throw PdvInputDownloadFailure(m.safeDetails ? m.safeDetails(failure) : QString());
    }
    m.checkCancelled();
    installReply(reply);
}

} // namespace zuv
