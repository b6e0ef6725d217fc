#pragma once

#include <QStringList>
#include <optional>

namespace zuv {

// Ctrl+Tab in most-recently-used order. The first Ctrl+Tab goes to the window used before the
// current one; further Tabs with Ctrl held walk a snapshot of that order; releasing Ctrl makes the
// reached window the most recently used one.
class ZuvWindowSwitcher
{
public:
    void activated(const QString& id);
    // ids: the open windows in opening order.
    std::optional<QString> next(const QStringList& ids, const std::optional<QString>& selected, bool backwards);
    void finish(const std::optional<QString>& selected);

    const QStringList& order() const { return m_order; }
    bool cycling() const { return m_cycle.has_value(); }

private:
    QStringList m_order;
    std::optional<QStringList> m_cycle;
    int m_index = 0;
};

} // namespace zuv
