/*
 * Turns ZuvValues into JSON and back, with one recursive function each way. Numbers and dates
 * travel as objects with a single tag member, since JSON has no date type and a plain JSON number
 * can lose decimal digits. zuvDecode spots such an object by its size and key and passes it to
 * decodeTagged, which uses isoDate for dates. A malformed tag surfaces as ZuvError from whatever
 * depth it sits at.
 */
#include "legacy/data/zuv_codec.h"

#include "legacy/interpreter/zuv_error.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QRegularExpression>

namespace zuv {

namespace {

const QString kNumberTag = QStringLiteral("$number");
const QString kDateTag = QStringLiteral("$date");

// ISO-8601 date or date-time, extended or basic form, "T" or a blank before the time, with or
// without a zone. Only the calendar fields are kept: a time of day never moves the date.
QDate isoDate(const QString& text)
{
    // The \2 repeats the first separator, so 2024-12-31 and 20241231 match but 2024-1231 does not.
    static const QRegularExpression iso(QStringLiteral(
        "^([0-9]{4})(-?)([0-9]{2})\\2([0-9]{2})"
        "(?:[T ][0-9]{2}(?::?[0-9]{2}(?::?[0-9]{2}(?:[.,][0-9]+)?)?)?(?:Z|[+-][0-9]{2}(?::?[0-9]{2})?)?)?$"));
    const QRegularExpressionMatch m = iso.match(text);
    const QDate date = m.hasMatch() ? QDate(m.captured(1).toInt(), m.captured(3).toInt(), m.captured(4).toInt())
                                    : QDate();
    // Catches a failed match and also a day the calendar lacks: 2024-02-30 fits the pattern but
    // gives an invalid QDate.
    if (!date.isValid())
        throw ZuvError(QStringLiteral("Neispravan datum: ") + text);
    return date;
}

// Expects one of the two tags; whatever is not $number is handled as $date.
ZuvValue decodeTagged(const QString& tag, const QJsonValue& inner)
{
    if (tag == kNumberTag) {
        if (!inner.isString())
            throw ZuvError::argument(QStringLiteral("Neispravan $number: očekivan tekst"));
        try {
            return ZuvNumber::parse(inner.toString());
        } catch (const ZuvNumberError& e) {
            // Rethrown so that callers of zuvDecode have a single error type to catch.
            throw ZuvError(e.message());
        }
    }
    // Null stands for the empty date here, while a null $number is refused above.
    if (inner.isNull())
        return kZuvEmptyDate;
    if (!inner.isString())
        throw ZuvError::argument(QStringLiteral("Neispravan $date: očekivan tekst ili null"));
    return isoDate(inner.toString());
}

} // namespace

QJsonValue zuvEncode(const ZuvValue& value)
{
    switch (value.kind()) {
    case ZuvKind::Nil:
        return QJsonValue::Null;
    case ZuvKind::Logical:
        return value.logical();
    case ZuvKind::Text:
        return value.text();
    case ZuvKind::EmptyDate:
        return QJsonObject{{kDateTag, QJsonValue::Null}};
    case ZuvKind::Number:
        // The text drops trailing zeros: 12.50 travels as "12.5" and comes back with one decimal.
        return QJsonObject{{kNumberTag, value.number().toString()}};
    case ZuvKind::Date:
        return QJsonObject{{kDateTag, value.date().toString(Qt::ISODate)}};
    case ZuvKind::Record: {
        QJsonObject object;
        for (const auto& [key, v] : value.record()->fields())
            object.insert(key, zuvEncode(v)); // a later key of the same text wins
        return object;
    }
    case ZuvKind::Array: {
        QJsonArray array;
        for (const ZuvValue& v : value.array()->items)
            array.append(zuvEncode(v));
        return array;
    }
    // Kinds without a case become null instead of failing the whole value around them.
    default:
        return QJsonValue::Null;
    }
}

ZuvValue zuvDecode(const QJsonValue& value)
{
    switch (value.type()) {
    case QJsonValue::Bool:
        return value.toBool();
    case QJsonValue::String:
        return value.toString();
    case QJsonValue::Double: {
        // QJson keeps whole numbers as 64-bit integers; anything else is a real.
        const QVariant v = value.toVariant();
        if (v.typeId() == QMetaType::LongLong)
            return ZuvNumber::fromInt(v.toLongLong());
        return ZuvNumber::fromDouble(value.toDouble());
    }
    case QJsonValue::Array: {
        const QJsonArray array = value.toArray();
        ZuvList items;
        items.reserve(size_t(array.size()));
        for (const QJsonValue& v : array)
            items.push_back(zuvDecode(v));
        return zuvNewArray(std::move(items));
    }
    case QJsonValue::Object: {
        const QJsonObject object = value.toObject();
        // Only a lone tag member counts: {"$number":5,"x":1} has two members and stays a record
        // with a field named $number.
        if (object.size() == 1) {
            const QString key = object.begin().key();
            if (key == kNumberTag || key == kDateTag)
                return decodeTagged(key, object.begin().value());
        }
        std::vector<ZuvRecordData::Field> fields;
        fields.reserve(size_t(object.size()));
        // QJsonObject iterates in key order, so the fields of a record come back sorted by name,
        // not in the order they were encoded.
        for (auto it = object.begin(); it != object.end(); ++it)
            fields.emplace_back(it.key(), zuvDecode(it.value()));
        return zuvNewRecord(std::move(fields));
    }
    // Null and undefined both become nil.
    default:
        return ZuvValue();
    }
}

} // namespace zuv
