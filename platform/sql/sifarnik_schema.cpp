/*
 * Decides how code-list tables are keyed and how their values and names are written as text. A
 * JSON value passes through fieldValue, which gets its text from jsonText and then asks
 * keepsBlanks whether to trim it. Names bound for SQL go through safeName, which normalises first
 * and then checks. The functions keep no state between calls apart from one constant pattern.
 */
#include "platform/sql/sifarnik_schema.h"

#include "platform/app_error.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QRegularExpression>

namespace zuv::sifarnik {

// The special cases come first because such a table may also have auto: s_pp with both auto and
// sifra is keyed on sifra. If the preferred field is missing, the general order auto, sifra, id
// applies.
QString recordKeyField(const TableDef& def)
{
    const bool orderKinds = def.name == u"f_vnal" || def.name == u"r_vnal";
    if (def.name == u"s_pp" && def.field(QStringLiteral("sifra")))
        return QStringLiteral("sifra");
    if (orderKinds && def.field(QStringLiteral("vnal")))
        return QStringLiteral("vnal");
    for (const char* name : {"auto", "sifra", "id"}) {
        if (def.field(QString::fromLatin1(name)))
            return QString::fromLatin1(name);
    }
    return {};
}

QString jsonText(const QJsonValue& value)
{
    switch (value.type()) {
    case QJsonValue::Null:
    case QJsonValue::Undefined:
        return {};
    case QJsonValue::Bool:
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case QJsonValue::Double: {
        // Digits, never an exponent: the text goes on to grids, look-ups, legacy reports and the
        // server's own checks, which read "1000000" but not "1e+06". A whole number the reader
        // kept as an integer keeps every digit (12345678901234567 is no double).
        const double d = value.toDouble();
        // The default 0 also comes back for a number that is not whole or does not fit 64 bits, so
        // d tells the cases apart: 0.5 gives whole 0 but d is not 0 and prints as 0.5, while -0.0
        // prints as 0.
        const qint64 whole = value.toInteger(0);
        if (whole != 0 || d == 0)
            return QString::number(whole);
        return QString::number(d, 'f', QLocale::FloatingPointShortest);
    }
    case QJsonValue::String:
        return value.toString();
    case QJsonValue::Array:
        return QString::fromUtf8(QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact));
    case QJsonValue::Object:
        return QString::fromUtf8(QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact));
    }
    return {};
}

QString fieldValue(const QString& table, const QString& field, const QJsonValue& value)
{
    if (value.isNull() || value.isUndefined())
        return {};
    const QString text = jsonText(value);
    // keepsBlanks compares with lower-case names only, hence the folding here.
    return keepsBlanks(table.toLower(), field.toLower()) ? text : text.trimmed();
}

bool keepsBlanks(QStringView t, QStringView f)
{
    if (t == u"f_vnal" || t == u"r_vnal" || t == u"f_nalog" || t == u"r_nalog")
        return true;
    if (f == u"sifra" || f == u"sifra2" || f == u"sifpp")
        return true;
    return (t == u"s_roba" && f == u"fax") || (t == u"s_pp" && f == u"komer");
}

bool isSafeName(const QString& name)
{
    static const QRegularExpression pattern(QStringLiteral("^[a-z_][a-z0-9_]*$"));
    return pattern.match(name).hasMatch();
}

QString safeName(const QString& name)
{
    // The pattern accepts lower case only, so Artikli fails isSafeName but comes out of here as
    // artikli.
    const QString s = name.trimmed().toLower();
    if (!isSafeName(s))
        throw AppError(QStringLiteral("Neispravan naziv SQL identifikatora: ") + name);
    return s;
}

} // namespace zuv::sifarnik
