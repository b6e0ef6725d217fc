/*
 * Picks the window each step of a Ctrl+Tab cycle lands on, from a usage order kept by activated()
 * and frozen into a snapshot by the first next() until finish().
 */
#include "ui/desktop/zuv_window_switcher.h"

namespace zuv {

void ZuvWindowSwitcher::activated(const QString& id)
{
    // Activations during a cycle leave the order alone.
    if (m_cycle)
        return;
    m_order.removeAll(id);
    m_order.prepend(id);
}

std::optional<QString> ZuvWindowSwitcher::next(const QStringList& ids, const std::optional<QString>& selected,
                                               bool backwards)
{
    m_order.removeIf([&](const QString& id) { return !ids.contains(id); });
    if (ids.isEmpty())
        return std::nullopt;
    if (!m_cycle) {
        QStringList cycle;
        if (selected && ids.contains(*selected))
            cycle.append(*selected);
        for (const QString& id : std::as_const(m_order)) {
            if (!selected || id != *selected)
                cycle.append(id);
        }
        // Windows never activated come last, newest first: ids A, B, C, D with order C, A and C
        // selected give C, A, D, B.
        for (qsizetype i = ids.size() - 1; i >= 0; --i) {
            if ((!selected || ids[i] != *selected) && !m_order.contains(ids[i]))
                cycle.append(ids[i]);
        }
        m_cycle = cycle;
        m_index = 0;
    }
    m_cycle->removeIf([&](const QString& id) { return !ids.contains(id); });
    if (m_cycle->isEmpty())
        return std::nullopt;
    const int size = int(m_cycle->size());
    // Adding size before the second remainder wraps backwards steps: from 0 of 4, -1 becomes 3.
    m_index = ((m_index + (backwards ? -1 : 1)) % size + size) % size;
    return m_cycle->at(m_index);
}

void ZuvWindowSwitcher::finish(const std::optional<QString>& selected)
{
    // Must precede activated(), which ignores calls during a cycle.
    m_cycle.reset();
    m_index = 0;
    if (selected)
        activated(*selected);
}

} // namespace zuv
