#pragma once

#include <QHash>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <optional>

namespace zuv {

// One extra item column of the firm's setting (application zeva, key item_extra_columns).
struct ZevaExtraColumn
{
    QString name;   // trimmed, never blank: the column's title and its key in extra_props
    QString source; // the goods code-list field that fills it when an article is chosen; empty: never
    int length = 20;
    static std::optional<ZevaExtraColumn> fromJson(const QJsonObject& o);
    QJsonObject toJson() const;
};

// The firm's extra item settings: the buyer-code column and the extra columns.
struct ZevaItemExtraSettings
{
    bool buyerCode = false;
    QString buyerCodeSource = QStringLiteral("partija");
    QList<ZevaExtraColumn> columns;
    // The setting's `vrednost`; anything but an object gives the defaults.
    static ZevaItemExtraSettings fromJson(const QJsonValue& value);
    // The stored form: the English keys only, a blank source as "partija", unnamed columns left
    // out and a length of 0 or less as 20.
    QJsonObject toJson() const;
    // The columns as stored: named ones only, name and source trimmed, a length of 0 or less as 20.
    QList<ZevaExtraColumn> namedColumns() const;
};

// The goods options of one editor: its units, the excise categories and what each allows
// (packaging types, the brand code). The defaults are the program's; the device's ROZERAD.INI can
// replace the lists (read once per opening of the editor).
struct ZevaGoodsOptions
{
    QStringList units;                     // unit labels, as the JM column offers them
    QStringList categories;                // the empty choice first
    QHash<QString, QStringList> packaging; // per category; none: any packaging text
    QHash<QString, bool> brand;            // per category: whether a brand code is allowed

    static ZevaGoodsOptions defaults();
    // The goods sections of an INI text over these options; sections it lacks change nothing.
    void applyIni(const QString& text);
    QStringList packagingFor(const QString& category) const;
    bool brandAllowed(const QString& category) const;
    // The fault of one item's excise values (N its row number), or empty.
    QString checkItem(int n, const QString& category, const QString& packaging, const QString& brand) const;
};
// The defaults with the device's ROZERAD.INI applied; a missing, unreadable or non-UTF-8 file
// leaves the defaults and says nothing.
ZevaGoodsOptions zevaLoadGoodsOptions();

// The excise categories and what each allows by default: packaging types and the brand code.
namespace zevaExcise {
const QStringList& categories(); // the empty choice first
QStringList packagingFor(const QString& category);
bool brandAllowed(const QString& category);
// The fault of one item's excise values (N its row number), or empty.
QString checkItem(int n, const QString& category, const QString& packaging, const QString& brand);
} // namespace zevaExcise

// An article's value for an extra column without the column's own name in front: for "Serija",
// "SERIJA 12" gives "12".
QString zevaExtraValueForColumn(const QString& name, const QString& value);
// The extra values of an item in the columns' order as compact JSON text ("{}" without columns).
QString zevaExtraPropsJson(const QList<ZevaExtraColumn>& columns, const QMap<QString, QString>& values);
// Extra values from a map or from JSON text of an object, matched to the columns ignoring case.
QMap<QString, QString> zevaExtraPropsFrom(const QList<ZevaExtraColumn>& columns, const QVariant& value);

} // namespace zuv
