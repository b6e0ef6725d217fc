/*
 * Holds the results of the last posting and decides whether they can be undone. record stores the
 * results and withdraws any earlier confirmation; check then asks the server through the given
 * callback and confirms only a complete answer about the same batch. Each change raises a
 * generation number, by which a check that was overtaken while waiting recognises that its answer
 * no longer counts.
 */
#include "auto_posting/engine/auto_posting_result_actions.h"

#include "legacy/interpreter/zuv_error.h"

namespace zuv {

void AutoPostingResultActions::record(const ZuvList& results, const ZuvValue& batchId)
{
    m_results.clear();
    for (const ZuvValue& row : results)
        m_results.push_back(row.isRecord() ? ZuvValue(apCopy(row.record())) : row);
    // Without a batch id, check stops before asking the server.
    m_batchId = batchId.isText() && !batchId.text().isEmpty() ? std::optional<QString>(batchId.text()) : std::nullopt;
    invalidate(m_results.empty() ? QStringLiteral("Nema rezultata knjiženja.") : QStringLiteral("Pouzdanost UNDO-a nije potvrđena."));
}

void AutoPostingResultActions::invalidate(const QString& message)
{
    ++m_generation;
    m_undoConfirmed = false;
    m_status = message;
}

QCoro::Task<std::optional<ZuvRecord>> AutoPostingResultActions::check(Ask ask)
{
    // Starting a check also raises the generation, so of two overlapping checks only the later one
    // can confirm.
    invalidate(m_results.empty() ? QStringLiteral("Nema rezultata knjiženja.") : QStringLiteral("Provera mogućnosti vraćanja…"));
    if (m_results.empty())
        co_return std::nullopt;
    if (!m_batchId) {
        m_status = QStringLiteral("Rezultat nema potvrđenu UNDO grupu.");
        co_return std::nullopt;
    }
    const quint64 generation = m_generation;
    ZuvRecord reply;
    try {
        reply = co_await ask();
    } catch (const AppError& e) {
        // An overtaken check leaves the status alone, since it now describes something newer.
        if (generation == m_generation)
            m_status = QStringLiteral("UNDO nije potvrđen: ") + e.message();
        co_return std::nullopt;
    } catch (const std::exception& e) {
        if (generation == m_generation)
            m_status = QStringLiteral("UNDO nije potvrđen: ") + QString::fromUtf8(e.what());
        co_return std::nullopt;
    }
    // A newer record, clear or invalidate set its own status meanwhile.
    if (generation != m_generation)
        co_return std::nullopt;
    using Engine = AutoPostingLocalEngine;
    const ZuvValue& available = apGet(reply, u"available");
    if (!(available.isLogical() && available.logical())) {
        const ZuvValue& message = apGet(reply, u"message");
        m_status = message.isNil() ? QStringLiteral("Nema pouzdane grupe za vraćanje.") : Engine::s(message);
        co_return std::nullopt;
    }
    // The server's latest batch may come from another posting; undoing it would not match the
    // report on screen.
    if (Engine::s(apGet(reply, u"batch_id")) != *m_batchId) {
        m_status = QStringLiteral("Poslednja grupa knjiženja ne odgovara prikazanom izveštaju.");
        co_return std::nullopt;
    }
    const ZuvValue& revision = apGet(reply, u"revision");
    // Confirmation needs a revision and at least one result; an available batch alone is not
    // enough.
    if (revision.isText() && !revision.text().isEmpty() && !apItems(apGet(reply, u"results")).empty()) {
        m_undoConfirmed = true;
        m_status = Engine::s(apGet(reply, u"action")) == u"delete" ? QStringLiteral("Vrati poslednju grupu obrisanih dokumenata.")
                                                                   : QStringLiteral("Vrati grupu knjiženja iz prikazanog izveštaja.");
        co_return reply;
    }
    m_status = QStringLiteral("Provera vraćanja nije dala potpun odgovor.");
    co_return std::nullopt;
}

} // namespace zuv
