#pragma once

// Around one local VAT calculation: its result (PDV_RESULT, the ledger after the run, the
// diagnostics and the files the programs wrote, with the table's DBF bytes made once), the
// execution budget that follows from the ledger's size, and the cancellation token of one
// download and calculation.

#include "legacy/data/dbf.h"
#include "legacy/interpreter/zuv_value.h"

#include <QByteArray>
#include <QMap>
#include <QStringList>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace zuv {

class ZuvRuntime;

class PdvCalculationResult
{
public:
    // From a calculation: the engine's PDV_RESULT table and the ledger rows it changed.
    PdvCalculationResult(QList<ZuvField> fields, std::vector<ZuvRecord> rows, std::vector<ZuvRecord> ledger,
                         QStringList diagnostics, QMap<QString, QString> companions);
    // From a stored draft or archive: the table read back from its bytes, which dbf() then gives
    // unchanged.
    static PdvCalculationResult fromStoredDbf(const QByteArray& bytes, std::vector<ZuvRecord> ledger = {},
                                              QStringList diagnostics = {}, QMap<QString, QString> companions = {});

    const QList<ZuvField>& fields() const { return m_fields; }
    const std::vector<ZuvRecord>& rows() const { return m_rows; }
    const std::vector<ZuvRecord>& ledger() const { return m_ledger; }
    const QStringList& diagnostics() const { return m_diagnostics; }
    const QMap<QString, QString>& companions() const { return m_companions; }
    bool hasStoredDbf() const { return m_storedDbf.has_value(); }

    // The stored bytes, else PDV_RESULT encoded on the first read and kept; a failed encoding
    // ("DBF: prevelika tabela") keeps nothing, so the next read tries again.
    QByteArray dbf() const;
    // How many encodings were made (for the run's diagnostics and tests).
    int encodings() const { return m_cache->encodings; }

private:
    QList<ZuvField> m_fields;
    std::vector<ZuvRecord> m_rows;
    std::vector<ZuvRecord> m_ledger;
    QStringList m_diagnostics;
    QMap<QString, QString> m_companions;
    std::optional<QByteArray> m_storedDbf;
    // Shared by copies of the result, which hold the same table.
    struct Cache
    {
        std::mutex lock;
        std::optional<QByteArray> encoded;
        int encodings = 0;
    };
    std::shared_ptr<Cache> m_cache = std::make_shared<Cache>();
};

struct PdvExecutionBudget
{
    // 5,000 commands and 50,000 expressions per ledger item over 2,000,000 and 5,000,000; a
    // negative count is refused (std::invalid_argument) and changes nothing.
    static void configure(ZuvRuntime& runtime, std::int64_t rows);
};

// The cancellation of one VAT download and calculation: cancelled once, for good. Safe from any
// thread; waiters and the download's abort hook learn of it at once.
class PdvCancellation
{
public:
    void cancel();
    bool cancelled() const { return m_cancelled.load(); }
    // ZuvCancelled ("Obrada je prekinuta") once cancelled.
    void check() const;
    // True when cancelled within the time.
    bool waitFor(std::chrono::milliseconds timeout) const;
    // Called once when the token is cancelled (at once when it already is).
    void onCancelled(std::function<void()> callback);

private:
    std::atomic<bool> m_cancelled{false};
    mutable std::mutex m_lock;
    mutable std::condition_variable m_changed;
    std::vector<std::function<void()>> m_callbacks;
};

} // namespace zuv
