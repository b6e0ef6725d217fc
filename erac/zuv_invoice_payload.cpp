/*
 * Turns the JSON of an invoice preparation request into typed values, refusing malformed input by
 * throwing ZuvInvoiceFormatError. ZuvInvoicePayload::fromJson checks the envelope first, then
 * passes each field and each admitted preparation entry to ZuvInvoiceValue::decode, which calls
 * itself for arrays. Readers afterwards choose between lenient access, where something missing
 * reads as nil, and strict access, where the wrong kind throws with the field's name. Numbers stay
 * as decimal text until a calculation or comparison parses them.
 */
#include "erac/zuv_invoice_payload.h"

#include "platform/decimal/zuv_decimal.h"

#include <QDate>
#include <QJsonArray>
#include <QRegularExpression>

namespace zuv {

namespace {

// Used when the wrapper is not an object or is nested too deep; kBadType covers a type and value
// that do not fit together, and an oversized array.
const QString kBadData = QStringLiteral("Neispravan podatak eRačuna");
const QString kBadType = QStringLiteral("Nepodržan tip podatka eRačuna");

const QList<ZuvInvoiceValue>& noItems()
{
    // Static because items() returns a reference, which must outlive the call even when the value
    // holds no list.
    static const QList<ZuvInvoiceValue> empty;
    return empty;
}

const ZuvInvoiceValue& nilValue()
{
    static const ZuvInvoiceValue nil;
    return nil;
}

// Accepts the JSON number form: "0.50", "-3" and "1e5" match, while "01", ".5", "5." and "+1" do
// not.
bool isNumberText(const QString& text)
{
    static const QRegularExpression pattern(
        QStringLiteral("^-?(?:0|[1-9][0-9]*)(?:\\.[0-9]+)?(?:[eE][+-]?[0-9]+)?$"));
    return pattern.match(text).hasMatch();
}

bool isIsoDate(const QString& text)
{
    static const QRegularExpression pattern(QStringLiteral("^[0-9]{4}-[0-9]{2}-[0-9]{2}$"));
    if (!pattern.match(text).hasMatch())
        return false;
    // The pattern checks only the shape: 2026-02-30 matches it, but is no calendar day and fails
    // here.
    const QDate date = QDate::fromString(text, Qt::ISODate);
    return date.isValid() && date.toString(Qt::ISODate) == text;
}

bool isFieldName(const QString& name)
{
    static const QRegularExpression pattern(QStringLiteral("^[A-Z][A-Z0-9_]*$"));
    return pattern.match(name).hasMatch();
}

} // namespace

ZuvInvoiceValue ZuvInvoiceValue::text(const QString& text)
{
    ZuvInvoiceValue value;
    value.m_kind = Kind::Text;
    value.m_text = text;
    return value;
}

// The text is stored unchecked; decode tests it with isNumberText first, and any other caller must
// pass text that ZuvDecimal::parse can read.
ZuvInvoiceValue ZuvInvoiceValue::number(const QString& decimalText)
{
    ZuvInvoiceValue value;
    value.m_kind = Kind::Number;
    value.m_text = decimalText;
    return value;
}

ZuvInvoiceValue ZuvInvoiceValue::boolean(bool flag)
{
    ZuvInvoiceValue value;
    value.m_kind = Kind::Bool;
    value.m_bool = flag;
    return value;
}

ZuvInvoiceValue ZuvInvoiceValue::date(const QString& isoDate)
{
    ZuvInvoiceValue value;
    value.m_kind = Kind::Date;
    value.m_text = isoDate;
    return value;
}

// A date without a day is a kind of its own, so it is written back as a date with null and never
// equals nil.
ZuvInvoiceValue ZuvInvoiceValue::emptyDate()
{
    ZuvInvoiceValue value;
    value.m_kind = Kind::EmptyDate;
    return value;
}

ZuvInvoiceValue ZuvInvoiceValue::array(QList<ZuvInvoiceValue> items)
{
    ZuvInvoiceValue value;
    value.m_kind = Kind::Array;
    // The list sits const behind a shared pointer, so copies of an array value can share it
    // without one changing another.
    value.m_items = std::make_shared<const QList<ZuvInvoiceValue>>(std::move(items));
    return value;
}

// Each branch needs both the type name and a fitting JSON value; whatever matches none, including
// a missing type, falls through to the last throw. Nil is the exception: its value is not looked
// at.
ZuvInvoiceValue ZuvInvoiceValue::decode(const QJsonValue& json, int depth)
{
    if (depth > kMaxDepth || !json.isObject())
        throw ZuvInvoiceFormatError(kBadData);
    const QJsonObject object = json.toObject();
    const QString type = object.value(QLatin1String("type")).toString();
    const QJsonValue raw = object.value(QLatin1String("value"));
    if (type == QLatin1String("nil"))
        return {};
    if (type == QLatin1String("text") && raw.isString())
        return text(raw.toString());
    if (type == QLatin1String("bool") && raw.isBool())
        return boolean(raw.toBool());
    // Numbers must arrive as strings, so that 1.10 keeps its digits and does not pass through a
    // double; a bare JSON 1.5 is refused.
    if (type == QLatin1String("number") && raw.isString() && isNumberText(raw.toString()))
        return number(raw.toString());
    // Only an explicit null means an empty date; a date with no "value" key is refused.
    if (type == QLatin1String("date") && raw.isNull() && object.contains(QLatin1String("value")))
        return emptyDate();
    if (type == QLatin1String("date") && raw.isString() && isIsoDate(raw.toString()))
        return date(raw.toString());
    if (type == QLatin1String("array") && raw.isArray()) {
        const QJsonArray elements = raw.toArray();
        // Checked before any element is decoded; the limit holds for each array separately, while
        // depth bounds the nesting.
        if (elements.size() > kMaxArray)
            throw ZuvInvoiceFormatError(kBadType);
        QList<ZuvInvoiceValue> items;
        items.reserve(elements.size());
        for (const QJsonValue& element : elements)
            items.append(decode(element, depth + 1));
        return array(std::move(items));
    }
    throw ZuvInvoiceFormatError(kBadType);
}

// Writes the form that decode reads, with number text exactly as it was stored.
QJsonObject ZuvInvoiceValue::toJson() const
{
    switch (m_kind) {
    case Kind::Nil:
        return {{QStringLiteral("type"), QStringLiteral("nil")}};
    case Kind::Text:
        return {{QStringLiteral("type"), QStringLiteral("text")}, {QStringLiteral("value"), m_text}};
    case Kind::Bool:
        return {{QStringLiteral("type"), QStringLiteral("bool")}, {QStringLiteral("value"), m_bool}};
    case Kind::Number:
        return {{QStringLiteral("type"), QStringLiteral("number")}, {QStringLiteral("value"), m_text}};
    case Kind::EmptyDate:
        return {{QStringLiteral("type"), QStringLiteral("date")}, {QStringLiteral("value"), QJsonValue::Null}};
    case Kind::Date:
        return {{QStringLiteral("type"), QStringLiteral("date")}, {QStringLiteral("value"), m_text}};
    case Kind::Array: {
        QJsonArray elements;
        for (const ZuvInvoiceValue& item : items())
            elements.append(item.toJson());
        return {{QStringLiteral("type"), QStringLiteral("array")}, {QStringLiteral("value"), elements}};
    }
    }
    return {};
}

// The kind is not checked here and the text is parsed anew on each call;
// ZuvInvoicePayload::decimal checks the kind first.
ZuvDecimal ZuvInvoiceValue::decimal() const
{
    return ZuvDecimal::parse(m_text);
}

const QList<ZuvInvoiceValue>& ZuvInvoiceValue::items() const
{
    return m_items ? *m_items : noItems();
}

// A negative or too large index, or a value that is no array, gives nil, so calls can be chained
// into nested rows without checking sizes. The reference may point into this value's list, so do
// not keep it longer than the value.
const ZuvInvoiceValue& ZuvInvoiceValue::at(qsizetype index) const
{
    const QList<ZuvInvoiceValue>& list = items();
    return index >= 0 && index < list.size() ? list[index] : nilValue();
}

bool ZuvInvoiceValue::sameAs(const ZuvInvoiceValue& other) const
{
    // Values of different kinds differ even if their text agrees: number 1 is not text "1".
    if (m_kind != other.m_kind)
        return false;
    switch (m_kind) {
    case Kind::Nil:
    case Kind::EmptyDate:
        return true;
    case Kind::Bool:
        return m_bool == other.m_bool;
    case Kind::Text:
    case Kind::Date:
        return m_text == other.m_text;
    case Kind::Number:
        // Compared as decimals, since one amount can be written in several ways, such as 100 and
        // 1e2.
        return decimal().compareTo(other.decimal()) == 0;
    case Kind::Array: {
        const QList<ZuvInvoiceValue>& mine = items();
        const QList<ZuvInvoiceValue>& theirs = other.items();
        if (mine.size() != theirs.size())
            return false;
        for (qsizetype i = 0; i < mine.size(); ++i)
            if (!mine[i].sameAs(theirs[i]))
                return false;
        return true;
    }
    }
    return false;
}

ZuvInvoicePayload ZuvInvoicePayload::fromJson(const QJsonObject& request)
{
    const QString badRequest = QStringLiteral("Neispravan zahtev pripreme eRačuna");
    const QJsonValue type = request.value(QLatin1String("type"));
    const QJsonValue schema = request.value(QLatin1String("schema"));
    const QJsonValue service = request.value(QLatin1String("service"));
    const QJsonValue target = request.value(QLatin1String("target"));
    const QJsonValue fields = request.value(QLatin1String("fields"));
    static const QStringList services{QStringLiteral("SEF"), QStringLiteral("SEFD"), QStringLiteral("MER")};
    // toString() gives an empty string for a non-string, and the isString() tests make the type
    // explicit. An empty fields object passes, as do 512 fields; 513 are refused.
    if (type.toString() != QLatin1String("invoice_generate") || !type.isString()
        || schema.toString() != QLatin1String("zuv.invoice.prepare/1") || !schema.isString()
        || !service.isString() || !services.contains(service.toString())
        || !target.isString() || target.toString().isEmpty()
        || !fields.isObject() || fields.toObject().size() > 512)
        throw ZuvInvoiceFormatError(badRequest);

    ZuvInvoicePayload payload;
    payload.m_service = service.toString();
    payload.m_target = target.toString();
    const QJsonObject fieldObject = fields.toObject();
    for (auto it = fieldObject.begin(); it != fieldObject.end(); ++it) {
        if (!isFieldName(it.key()))
            throw ZuvInvoiceFormatError(QStringLiteral("Neispravno svojstvo eRačuna"));
        // QJsonObject iterates by key, so this order is that of the sorted names, not the order in
        // which the sender wrote them.
        payload.m_fieldOrder.append(it.key());
        payload.m_fields.insert(it.key(), ZuvInvoiceValue::decode(it.value()));
    }

    const QJsonValue preparation = request.value(QLatin1String("preparation"));
    // The context is optional: absent or null leaves m_preparation empty, and preparation() then
    // answers nil for every name.
    if (!preparation.isUndefined() && !preparation.isNull()) {
        // A closed list stands in for isFieldName here, which would refuse names with a leading
        // underscore such as _LINO. One name outside it fails the whole request, even if its value
        // is nil.
        static const QStringList admitted{QStringLiteral("_LINO"), QStringLiteral("_NKURS"), QStringLiteral("_CVAL"),
            QStringLiteral("_CPRAVILA"), QStringLiteral("SP_USERNO"), QStringLiteral("G_MATBR"),
            QStringLiteral("PP_MB"), QStringLiteral("APORKAT"), QStringLiteral("_ARES_")};
        const QString notAdmitted = QStringLiteral("Nedozvoljen kontekst pripreme eRačuna");
        if (!preparation.isObject())
            throw ZuvInvoiceFormatError(notAdmitted);
        const QJsonObject context = preparation.toObject();
        for (auto it = context.begin(); it != context.end(); ++it) {
            if (!admitted.contains(it.key()))
                throw ZuvInvoiceFormatError(notAdmitted);
            payload.m_preparation.insert(it.key(), ZuvInvoiceValue::decode(it.value()));
        }
    }
    return payload;
}

// A field that was not sent and one sent as nil look the same to the caller.
const ZuvInvoiceValue& ZuvInvoicePayload::field(const QString& name) const
{
    const auto it = m_fields.constFind(name);
    return it == m_fields.constEnd() ? nilValue() : *it;
}

const ZuvInvoiceValue& ZuvInvoicePayload::preparation(const QString& name) const
{
    const auto it = m_preparation.constFind(name);
    return it == m_preparation.constEnd() ? nilValue() : *it;
}

// Strict counterpart of field(): a missing, nil or text field throws. The result is the text as
// sent, not normalised.
QString ZuvInvoicePayload::number(const QString& name) const
{
    const ZuvInvoiceValue& value = field(name);
    if (!value.isNumber())
        throw ZuvInvoiceFormatError(QStringLiteral("Očekivan broj: ") + name);
    return value.string();
}

ZuvDecimal ZuvInvoicePayload::decimal(const QString& name) const
{
    return ZuvDecimal::parse(number(name));
}

// An empty string is accepted, since only the kind is checked, and spaces are kept, unlike in
// invoiceCellText.
QString ZuvInvoicePayload::text(const QString& name) const
{
    const ZuvInvoiceValue& value = field(name);
    if (!value.isText())
        throw ZuvInvoiceFormatError(QStringLiteral("Očekivan tekst: ") + name);
    return value.string();
}

// Lenient reading for cells: " A1 " gives "A1", while nil, a number or a date gives an empty
// string instead of an error. A numeric code therefore reads as blank here.
QString invoiceCellText(const ZuvInvoiceValue& value)
{
    return value.isText() ? value.string().trimmed() : QString();
}

bool isBlank(const QString& text)
{
    return text.trimmed().isEmpty();
}

} // namespace zuv
