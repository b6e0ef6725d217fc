#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QSize>
#include <QString>
#include <QStringList>

// The shortcut groups of a warehouse and the page layout of their article cards.
namespace zuv::pos {

struct PosShortcutGroup
{
    QString title;
    QStringList articles;
};

// Exactly ten groups from a stored value: element i of a list gives group i (its "title" and
// "articles" as texts); missing groups, or all ten when the value is no list, are empty.
QList<PosShortcutGroup> posShortcutGroups(const QJsonValue& value);

struct PosShortcutMetrics
{
    int columns = 1;
    int rows = 1;
    double cardHeight = 108;
};

// A warehouse's card layout: "4x2" (columns x rows, ten codes) and the picture size ("auto",
// "small", "medium", "large"); unknown codes fall back to "4x2" and "auto".
class PosShortcutLayout
{
public:
    PosShortcutLayout() = default;
    PosShortcutLayout(QString layoutCode, QString pictureSize);
    // "shortcut_layout" and "shortcut_image" of a settings map or a receipt's entry.
    static PosShortcutLayout from(const QJsonObject& map);
    static const QStringList& layoutCodes();
    static const QStringList& pictureSizes();

    const QString& layoutCode() const { return m_layout; }
    const QString& pictureSize() const { return m_picture; }
    int columns() const;
    int rows() const;
    // The grid fitted into an area: at most the layout's columns and rows, each card at least 124
    // wide and high, the card height kept between 108 and 400.
    PosShortcutMetrics metrics(const QSize& area, int overhead = 160) const;
    // The size of a dialog that shows one full page.
    QSize dialogSize(int overhead = 160) const;
    // The largest picture side; 0 for no limit.
    int imageLimit() const;

private:
    QString m_layout = QStringLiteral("4x2");
    QString m_picture = QStringLiteral("auto");
};

} // namespace zuv::pos
