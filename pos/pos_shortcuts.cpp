/*
 * Turns stored JSON into shortcut groups and a card layout, and works out sizes from that layout.
 * Reading is forgiving: wrong types and unknown codes become empty groups or default codes instead
 * of failures. The grid numbers are parsed from the layout code on each call, and both the fitted
 * grid and the dialog size build on them.
 */
#include "pos/pos_shortcuts.h"

#include "pos/pos_repository.h"

#include <QJsonArray>

#include <algorithm>
#include <cmath>

namespace zuv::pos {

QList<PosShortcutGroup> posShortcutGroups(const QJsonValue& value)
{
    // All ten groups exist before anything is read, so each return path gives ten. Elements past
    // the tenth are ignored, and an element that is no object reads as an empty one.
    QList<PosShortcutGroup> groups(10);
    if (!value.isArray())
        return groups;
    const QJsonArray stored = value.toArray();
    for (int i = 0; i < 10 && i < stored.size(); ++i) {
        const QJsonObject group = stored[i].toObject();
        groups[i].title = posValueText(group.value(QStringLiteral("title")));
        for (const QJsonValue& code : group.value(QStringLiteral("articles")).toArray())
            groups[i].articles.append(posValueText(code));
    }
    return groups;
}

// Keeps both codes as given; the fallback to known codes happens in from().
PosShortcutLayout::PosShortcutLayout(QString layoutCode, QString pictureSize)
    : m_layout(std::move(layoutCode))
    , m_picture(std::move(pictureSize))
{}

const QStringList& PosShortcutLayout::layoutCodes()
{
    static const QStringList codes{"3x2", "4x2", "5x2", "6x2", "3x3", "4x3", "5x3", "6x3", "4x4", "5x4"};
    return codes;
}

const QStringList& PosShortcutLayout::pictureSizes()
{
    static const QStringList sizes{"auto", "small", "medium", "large"};
    return sizes;
}

PosShortcutLayout PosShortcutLayout::from(const QJsonObject& map)
{
    // A value that is no string reads as empty text, which is in neither list and so takes the
    // default.
    const QString layout = map.value(QStringLiteral("shortcut_layout")).toString();
    const QString picture = map.value(QStringLiteral("shortcut_image")).toString();
    return {layoutCodes().contains(layout) ? layout : QStringLiteral("4x2"),
            pictureSizes().contains(picture) ? picture : QStringLiteral("auto")};
}

int PosShortcutLayout::columns() const
{
    return m_layout.section(u'x', 0, 0).toInt();
}

int PosShortcutLayout::rows() const
{
    return m_layout.section(u'x', 1, 1).toInt();
}

PosShortcutMetrics PosShortcutLayout::metrics(const QSize& area, int overhead) const
{
    PosShortcutMetrics m;
    // The lower bound of 1 matters for tiny areas: a width of 10 gives floor(-22 / 124) = -1,
    // which becomes one column.
    m.columns = std::clamp(std::min(columns(), int(std::floor((area.width() - 32) / 124.0))), 1, 6);
    m.rows = std::clamp(std::min(rows(), int(std::floor(double(area.height() - overhead) / 124.0))), 1, 4);
    // Needs the final row count: the gaps of 12 between rows come off before the rest is divided
    // among the rows.
    m.cardHeight = std::clamp(double(area.height() - overhead - 24 - (m.rows - 1) * 12) / m.rows, 108.0, 400.0);
    return m;
}

QSize PosShortcutLayout::dialogSize(int overhead) const
{
    // For "5x4" with overhead 220 the width is max(850, 832) = 850 and the height max(650, 660 +
    // 244) = 904.
    return {std::max(850, columns() * 160 + 32), std::max(650, rows() * 165 + overhead + 24)};
}

int PosShortcutLayout::imageLimit() const
{
    if (m_picture == u"small")
        return 64;
    if (m_picture == u"medium")
        return 96;
    if (m_picture == u"large")
        return 144;
    return 0;
}

} // namespace zuv::pos
