#pragma once

// The result rows of the last batch (posting or deletion) a window showed, and whether undoing the
// server's last group may be offered for them: only after a complete preview that names the same
// group, asked after the last change. The status message says why undo is or is not available.

#include "auto_posting/engine/auto_posting_local_engine.h"

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

namespace zuv {

class AutoPostingResultActions
{
public:
    using Ask = std::function<QCoro::Task<ZuvRecord>()>;

    void record(const ZuvList& results, const ZuvValue& batchId);
    void invalidate(const QString& message);
    void clear() { record({}, ZuvValue()); }
    bool canUndo() const { return !m_results.empty() && m_undoConfirmed; }
    // The server's undo preview when it confirms the group of the recorded results; never fails.
    QCoro::Task<std::optional<ZuvRecord>> check(Ask ask);

    const ZuvList& results() const { return m_results; }
    const std::optional<QString>& batchId() const { return m_batchId; }
    const QString& statusMessage() const { return m_status; }

private:
    ZuvList m_results;
    std::optional<QString> m_batchId;
    quint64 m_generation = 0;
    bool m_undoConfirmed = false;
    QString m_status = QStringLiteral("Nema rezultata knjiženja.");
};

} // namespace zuv
