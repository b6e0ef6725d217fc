#pragma once

#include <QTimeZone>

#include <optional>

namespace zuv {

QTimeZone zuvFirmTimeZone();

// The zone of a runtime's local time: the firms' own unless a host sets another. Read from the
// zone database only when a date or time function first asks, so a run that never does (most
// reports, the runner's own start) never pays for it.
class ZuvLazyTimeZone
{
public:
    ZuvLazyTimeZone() = default;
    // Not explicit: a host sets another zone as it would a QTimeZone (rt.timeZone = zone).
    ZuvLazyTimeZone(QTimeZone zone) : m_zone(std::move(zone)) {}

    const QTimeZone& zone() const
    {
        if (!m_zone)
            m_zone = zuvFirmTimeZone();
        return *m_zone;
    }
    operator const QTimeZone&() const { return zone(); }
    const QTimeZone* operator->() const { return &zone(); }

private:
    mutable std::optional<QTimeZone> m_zone;
};

} // namespace zuv
