#pragma once

#include "ui/desktop/zuv_navigation_registry.h"

#include <QListWidget>
#include <QVariantList>
#include <QVariantMap>
#include <optional>

namespace zuv {

// The list of menu entries of the reports menu and of a run's menu questions: rows of exactly 40
// pixels, divider lines for separators, disabled entries greyed. The rows never take the keyboard:
// the owner keeps the focus, moves the selection with zuvReportMenuNextIndex and scrolls it into view.
class ZuvReportMenuList : public QListWidget
{
    Q_OBJECT

public:
    static constexpr int kRowHeight = 40;

    explicit ZuvReportMenuList(QWidget* parent = nullptr);

    // Entries: maps with "label", "enabled" and "separator".
    void setEntries(const QVariantList& entries);
    const QVariantList& entries() const { return m_entries; }
    void setSelectedIndex(int index);
    int selectedIndex() const { return m_selected; }
    // A single tap activates (the choice field); otherwise a tap selects and a double tap activates.
    void setSingleTap(bool on) { m_singleTap = on; }
    bool usable(int index) const;

signals:
    void selectRequested(int index);
    void activateRequested(int index);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    QVariantList m_entries;
    int m_selected = -1;
    bool m_singleTap = false;
};

// The next usable entry (enabled and not a separator) from `current` in the direction of `step`'s
// sign, wrapping at both ends; none when the list is empty, step is 0 or no entry is usable.
std::optional<int> zuvReportMenuNextIndex(const QVariantList& entries, int current, int step);

// The context of a ledger row: account KONTO, partner SUBANAL (SIFPP only when SUBANAL is missing).
ZuvReportContext zuvFinancialReportContext(const std::optional<QVariantMap>& row);
// The context of a goods document: its partner only when the order kind works with partners ("P").
ZuvReportContext zuvRobReportContext(const QString& partnerCode, const QString& partnerMode);
// Report pages compare codes exactly: no trimming, case counts.
inline bool zuvReportCodeMatches(const QString& a, const QString& b) { return a == b; }

} // namespace zuv
