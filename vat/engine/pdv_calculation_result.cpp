/*
 * Holds a finished run's table and hands out its DBF bytes, sets a runtime's limits from the
 * ledger size, and spreads one cancellation to waiters and callbacks. Stored bytes go out as they
 * are; otherwise the table is encoded under the lock of a cache that copies share. The cancel flag
 * changes under the lock that guards the callback list, so a callback is either listed in time or
 * run at once.
 */
#include "vat/engine/pdv_calculation_result.h"

#include "legacy/interpreter/zuv_error.h"
#include "legacy/interpreter/zuv_runtime.h"

#include <stdexcept>
#include <string>

namespace zuv {

PdvCalculationResult::PdvCalculationResult(QList<ZuvField> fields, std::vector<ZuvRecord> rows,
                                           std::vector<ZuvRecord> ledger, QStringList diagnostics,
                                           QMap<QString, QString> companions)
    : m_fields(std::move(fields))
    , m_rows(std::move(rows))
    , m_ledger(std::move(ledger))
    , m_diagnostics(std::move(diagnostics))
    , m_companions(std::move(companions))
{}

PdvCalculationResult PdvCalculationResult::fromStoredDbf(const QByteArray& bytes, std::vector<ZuvRecord> ledger,
                                                         QStringList diagnostics, QMap<QString, QString> companions)
{
    ZuvDbfTable table = ZuvDbfFile::decode(bytes);
    PdvCalculationResult result(std::move(table.fields), std::move(table.rows), std::move(ledger),
                                std::move(diagnostics), std::move(companions));
    result.m_storedDbf = bytes;
    return result;
}

QByteArray PdvCalculationResult::dbf() const
{
    if (m_storedDbf)
        return *m_storedDbf;
    std::lock_guard guard(m_cache->lock);
    if (!m_cache->encoded) {
        QByteArray bytes = ZuvDbfFile::encode(m_fields, m_rows);
        // Reached only when encode() returned, so a throwing one leaves the count and the cache
        // untouched.
        ++m_cache->encodings;
        m_cache->encoded = std::move(bytes);
    }
    return *m_cache->encoded;
}

void PdvExecutionBudget::configure(ZuvRuntime& runtime, std::int64_t rows)
{
    if (rows < 0)
        throw std::invalid_argument("PDV: negativan broj GLK stavki: " + std::to_string(rows));
    // For 4 rows this gives 2,020,000 commands and 5,200,000 expressions.
    runtime.configureExecutionLimits(5000 * rows + 2000000, 50000 * rows + 5000000);
}

void PdvCancellation::cancel()
{
    std::vector<std::function<void()>> callbacks;
    {
        std::lock_guard guard(m_lock);
        if (m_cancelled.exchange(true))
            return;
        // Moved out here and called after the lock is released, so that a callback may use the
        // token again without a deadlock.
        callbacks.swap(m_callbacks);
    }
    m_changed.notify_all();
    for (const auto& callback : callbacks)
        callback();
}

void PdvCancellation::check() const
{
    if (m_cancelled.load())
        throw ZuvCancelled();
}

bool PdvCancellation::waitFor(std::chrono::milliseconds timeout) const
{
    std::unique_lock guard(m_lock);
    return m_changed.wait_for(guard, timeout, [this] { return m_cancelled.load(); });
}

void PdvCancellation::onCancelled(std::function<void()> callback)
{
    {
        std::lock_guard guard(m_lock);
        if (!m_cancelled.load()) {
            m_callbacks.push_back(std::move(callback));
            return;
        }
    }
    callback();
}

} // namespace zuv
