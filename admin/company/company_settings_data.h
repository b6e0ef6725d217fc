#pragma once

// The firm's settings as the firm settings dialog reads and writes them: the master-data fields of
// the firm row, its truth values, the application letters, the change map a save sends and the
// legacy e-invoice folder the import offers.

#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QMap>
#include <QString>

namespace zuv::admin {

struct FirmBasicField
{
    QString name;
    QString label;
    bool serviceKey = false; // the key boxes, else the basic fields
    QString box;             // "eRačuni" or "eOtpremnice" for a key
};

// The 13 editable text fields of the firm row, in their fixed order.
const QList<FirmBasicField>& firmBasicFields();
// The four switches of the firm row: erac_demo, zeva_demo, erac_auto_povezivanje, erac_prema_barkodu.
const QStringList& firmFlagNames();

// A value's text: none gives empty, numbers and truth values their text form.
QString firmRawText(const QJsonValue& value);
// "1", "true", "t", "y", "yes", "d", "da" (trimmed, any case); anything else is false.
bool firmAsBool(const QJsonValue& value);
// Also true for none and blank: the e-invoice rights of a link are granted unless a row says otherwise.
bool firmAsBoolDefaultTrue(const QJsonValue& value);
// The letters R F K Z r f e o x in this order, each once, that occur in both texts.
QString firmNormalizeApl(const QString& letters, const QString& allowed = QStringLiteral("RFKZrfeox"));
// The failure's text without its first "Exception: " and then its first "Error: ".
QString firmCleanError(QString text);
// The folder of the legacy e-invoice XML files of a firm and year (empty without a legacy folder).
QString firmSuggestedEracFolder(const QString& zuvEracDir, const QString& firmId, const QString& year, bool demo);

// Every field and switch as the form holds it: the 13 texts as typed, erac_demo and zeva_demo as
// "1"/"0", the article-linking options as "D"/"N".
QList<QPair<QString, QString>> firmBasicChanges(const QMap<QString, QString>& texts, const QMap<QString, bool>& flags);
// What a save sends: only the members that differ from the row as loaded (a switch compared by its
// truth value, so a stored "da" saved unchanged is not sent), then the row's revision `_rev`. Empty
// when nothing changed.
QJsonObject firmChangedFields(const QJsonObject& loaded, const QList<QPair<QString, QString>>& changes);

} // namespace zuv::admin
