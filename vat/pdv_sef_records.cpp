#include "vat/pdv_sef_records.h"

#include "ui/desktop/zuv_preferences.h"

#include <QCryptographicHash>
#include <QDate>
#include <QRegularExpression>

#include <algorithm>

namespace zuv {

namespace {

QString valueText(const ZuvJsonValue& value)
{
    if (value.isText())
        return value.text();
    if (value.isNull())
        return QString();
    return QString::fromUtf8(zuvCompactJson(value));
}

bool digitsOnly(const QString& id)
{
    return !id.isEmpty() && std::all_of(id.begin(), id.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
}

// Numeric order of digit texts of any length.
bool greater(const QString& a, const QString& b)
{
    QString x = a, y = b;
    while (x.size() > 1 && x.startsWith(u'0'))
        x.remove(0, 1);
    while (y.size() > 1 && y.startsWith(u'0'))
        y.remove(0, 1);
    return x.size() != y.size() ? x.size() > y.size() : x > y;
}

} // namespace

QString pdvRecordId(const QString& kind, const ZuvJsonMap& row)
{
    const QString field = kind == QLatin1String("PE")   ? QStringLiteral("IndividualVatId")
                          : kind == QLatin1String("ZE") ? QStringLiteral("GroupVatId")
                                                        : QStringLiteral("Id");
    for (const ZuvJsonMapEntry& entry : row.entries())
        if (entry.key.compare(field, Qt::CaseInsensitive) == 0)
            return valueText(entry.value).trimmed();
    return QString();
}

QString pdvSefStatus(const QString& status, const QString& kind)
{
    QString code = status;
    if (status == QLatin1String("Draft") || status == QLatin1String("New"))
        code = QStringLiteral("00");
    else if (status == QLatin1String("Recorded"))
        code = QStringLiteral("10");
    else if (status == QLatin1String("Replaced") || status == QLatin1String("Corrected"))
        code = QStringLiteral("20");
    else if (status == QLatin1String("Cancelled"))
        code = QStringLiteral("30");
    else
        code = status.rightJustified(2, u'0');
    const bool record = kind == QLatin1String("ZE") || kind == QLatin1String("EPP");
    if (code == u"00")
        return QStringLiteral("Nacrt");
    if (code == u"10")
        return record ? QStringLiteral("Važeća") : QStringLiteral("Snimljen");
    if (code == u"20")
        return kind == QLatin1String("ZE") ? QStringLiteral("Zamenjena")
               : kind == QLatin1String("EPP") ? QStringLiteral("Korigovana")
                                              : QStringLiteral("Zamenjen");
    if (code == u"30")
        return record ? QStringLiteral("Poništena") : QStringLiteral("Poništen");
    return status;
}

std::optional<ZuvJsonValue> pdvSavedValue(const ZuvJsonMap& record, const QStringList& path)
{
    ZuvJsonValue at(record);
    for (const QString& key : path) {
        if (!at.isMap())
            return std::nullopt;
        const ZuvJsonValue* found = nullptr;
        for (const ZuvJsonMapEntry& entry : at.map().entries()) {
            if (entry.key.compare(key, Qt::CaseInsensitive) != 0)
                continue;
            if (found)
                return std::nullopt;
            found = &entry.value;
        }
        if (!found)
            return std::nullopt;
        const ZuvJsonValue next = *found;
        at = next;
    }
    return at;
}

QString PdvPreliminaryBinding::preferenceKey(const ZuvJsonMap& scopeWithService)
{
    return QStringLiteral("pdv.preliminary.")
           + QString::fromLatin1(QCryptographicHash::hash(zuvCompactJson(scopeWithService), QCryptographicHash::Sha256).toHex());
}

std::optional<QString> PdvPreliminaryBinding::restore(const ZuvJsonMap& scopeWithService, const QStringList& listedIds)
{
    QStringList ids;
    for (const QString& id : listedIds)
        if (digitsOnly(id) && !ids.contains(id))
            ids.append(id);
    std::sort(ids.begin(), ids.end(), greater);
    const QString remembered = ZuvPreferences::value(preferenceKey(scopeWithService)).toString();
    if (!remembered.isEmpty() && ids.contains(remembered))
        return remembered;
    if (ids.isEmpty())
        return std::nullopt;
    return ids.first();
}

bool PdvPreliminaryBinding::remember(const ZuvJsonMap& scopeWithService, const QString& id)
{
    return ZuvPreferences::setValue(preferenceKey(scopeWithService), id);
}

bool pdvIsIndividualRecord(const QString& sefBox)
{
    const QString box = sefBox.trimmed().toUpper();
    return box == u"PE" || box == u"S";
}

bool pdvPreliminaryTabVisible(const QString& pib, const QString& businessYear)
{
    bool ok = false;
    const int year = businessYear.trimmed().toInt(&ok);
    if (ok && year >= 2027)
        return true;
    const QString listed = ZuvPreferences::value(QStringLiteral("pdv-preliminary-early-access")).toString();
    static const QRegularExpression separators(QStringLiteral("[,\\s]+"));
    const QString own = pib.trimmed();
    return !own.isEmpty() && listed.split(separators, Qt::SkipEmptyParts).contains(own);
}

bool pdvEvidencePeriod(const QString& fromText, const QString& toText)
{
    const QDate from = QDate::fromString(fromText.trimmed(), QStringLiteral("dd.MM.yyyy"));
    const QDate to = QDate::fromString(toText.trimmed(), QStringLiteral("dd.MM.yyyy"));
    if (!from.isValid() || !to.isValid() || from.year() != to.year() || from.day() != 1 || to.day() != to.daysInMonth())
        return false;
    return from.month() == to.month() || ((from.month() - 1) % 3 == 0 && to.month() == from.month() + 2);
}

} // namespace zuv
