/*
 * Turns one prepared document into a posting proposal and writes the JSON text from which the
 * proposal's fingerprint is taken. prepareAutoPostingLocally parses the input, selects the one
 * rule for the partner and document type, and hands over to the goods body or the financial body.
 * It then appends the envelope keys and hashes the result. One writer, appendJson, serves both the
 * hash and the request body, with a form switch for scalar values. Key order and number form are
 * part of the hashed text, so a change to either changes every fingerprint.
 */
#include "auto_posting/engine/auto_posting_local_preparation.h"

#include "auto_posting/engine/auto_posting_local_stock.h"
#include "auto_posting/engine/auto_posting_numbering.h"
#include "legacy/interpreter/zuv_error.h"

#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonObject>

namespace zuv {

namespace {

using Engine = AutoPostingLocalEngine;

// Works byte by byte on the UTF-8 text. Bytes of a multi-byte character all have the top bit set,
// so none can be mistaken for a quotation mark, a backslash or a control character, and they pass
// through unchanged.
void appendJsonText(QByteArray& out, const QString& text)
{
    out += '"';
    const QByteArray utf8 = text.toUtf8();
    for (const char c : utf8) {
        // The unsigned copy matters where char is signed: the bytes of a letter such as Đ would be
        // negative there and would pass the test below 0x20.
        const auto u = static_cast<unsigned char>(c);
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        case '\b': out += "\\b"; break;
        case '\f': out += "\\f"; break;
        default:
            if (u < 0x20)
                out += QByteArrayLiteral("\\u00") + QByteArray::number(u, 16).rightJustified(2, '0');
            else
                out += c;
        }
    }
    out += '"';
}

// Fingerprint: numbers in their canonical form, dates as ISO dates. Wire: what apToJson gives, in
// key order: whole numbers as numbers, every other scalar as its text.
enum class JsonForm { Fingerprint, Wire };

void appendJson(QByteArray& out, const ZuvValue& value, JsonForm form = JsonForm::Fingerprint)
{
    // Only scalars are settled here. Records, arrays, logicals and nil fall through to the switch,
    // which passes the form on, so nested scalars get the wire treatment too. A whole number such
    // as 1410 stays bare, while 1.5 is written as quoted text.
    if (form == JsonForm::Wire && !value.isRecord() && !value.isArray() && !value.isLogical() && !value.isNil()) {
        if (value.isNumber() && value.number().isInteger() && value.number().fitsInt64())
            out += QByteArray::number(value.number().toInt());
        else
            appendJsonText(out, Engine::s(value));
        return;
    }
    switch (value.kind()) {
    case ZuvKind::Logical:
        out += value.logical() ? "true" : "false";
        return;
    case ZuvKind::Number:
        out += Engine::canonical(value.number()).toLatin1();
        return;
    case ZuvKind::Text:
        appendJsonText(out, value.text());
        return;
    case ZuvKind::Date:
        appendJsonText(out, value.date().toString(Qt::ISODate));
        return;
    case ZuvKind::Array: {
        out += '[';
        bool first = true;
        for (const ZuvValue& item : apItems(value)) {
            if (!first)
                out += ',';
            first = false;
            appendJson(out, item, form);
        }
        out += ']';
        return;
    }
    case ZuvKind::Record: {
        out += '{';
        bool first = true;
        // A record value without a record behind it is written as {}.
        if (value.record()) {
            // Fields are written in the record's own order and are not sorted, so two records with
            // equal content but different key order give different fingerprints.
            for (const auto& [key, item] : value.record()->fields()) {
                if (!first)
                    out += ',';
                first = false;
                appendJsonText(out, key);
                out += ':';
                appendJson(out, item, form);
            }
        }
        out += '}';
        return;
    }
    default:
        out += "null";
    }
}

} // namespace

// Converts recursively. JSON null and an undefined value both end in the default case and give
// nil.
ZuvValue apFromJson(const QJsonValue& value)
{
    switch (value.type()) {
    case QJsonValue::Bool:
        return ZuvValue(value.toBool());
    case QJsonValue::Double: {
        const double d = value.toDouble();
        // The round trip through qint64 detects a fraction: 1410.0 comes back equal and becomes an
        // integer, while 1.5 comes back as 1 and goes on as a decimal.
        if (d == double(qint64(d)))
            return ZuvValue(static_cast<long long>(qint64(d)));
        return ZuvValue(ZuvNumber::fromDouble(d));
    }
    case QJsonValue::String:
        return ZuvValue(value.toString());
    case QJsonValue::Array: {
        ZuvList items;
        for (const QJsonValue& item : value.toArray())
            items.push_back(apFromJson(item));
        return apList(std::move(items));
    }
    case QJsonValue::Object: {
        ZuvRecord map = zuvNewRecord();
        const QJsonObject object = value.toObject();
        for (auto it = object.begin(); it != object.end(); ++it)
            map->set(it.key(), apFromJson(it.value()));
        return ZuvValue(map);
    }
    default:
        return {};
    }
}

// QJsonObject sorts its keys, so a record's own order is lost here; use autoPostingWireJson where
// the order counts.
QJsonValue apToJson(const ZuvValue& value)
{
    if (value.isRecord()) {
        QJsonObject object;
        if (value.record()) {
            for (const auto& [key, item] : value.record()->fields())
                object.insert(key, apToJson(item));
        }
        return object;
    }
    if (value.isArray()) {
        QJsonArray array;
        for (const ZuvValue& item : apItems(value))
            array.append(apToJson(item));
        return array;
    }
    if (value.isLogical())
        return value.logical();
    if (value.isNil())
        return QJsonValue::Null;
    // A whole number beyond the 64-bit range fails this test and travels as text, like a decimal.
    if (value.isNumber() && value.number().isInteger() && value.number().fitsInt64())
        return qint64(value.number().toInt());
    return Engine::s(value);
}

QByteArray autoPostingWireJson(const ZuvValue& value)
{
    QByteArray out;
    appendJson(out, value, JsonForm::Wire);
    return out;
}

QByteArray autoPostingCompactJson(const ZuvValue& value)
{
    QByteArray out;
    appendJson(out, value);
    return out;
}

QString autoPostingFingerprint(const ZuvValue& value)
{
    return QString::fromLatin1(
        QCryptographicHash::hash(autoPostingCompactJson(value), QCryptographicHash::Sha256).toHex());
}

// Throws AutoPostingSchemaSelectionError unless exactly one rule fits. The clock is read twice,
// once at the start and once for preparation_ms.
ZuvRecord prepareAutoPostingLocally(const ZuvRecord& input, const ZuvRecord& choices, const AutoPostingClock& clock)
{
    QElapsedTimer timer;
    timer.start();
    // An empty std::function tests false, so a caller that passes no clock gets the elapsed timer.
    const auto now = [&] { return clock ? clock() : timer.elapsed(); };
    const qint64 started = now();
    try {
        const QString source = Engine::s(apGet(input, u"source"));
        // A document parsed earlier is reused, but as a copy, because the numbering keys are set
        // on it further down.
        const ZuvValue& parsedValue = apGet(input, u"_parsed");
        const ZuvRecord parsed = parsedValue.isRecord() && parsedValue.record() ? apCopy(parsedValue.record())
                                                                              : Engine::parse(input);
        const ZuvRecord settings = apGet(input, u"stock_settings").isRecord() ? apGet(input, u"stock_settings").record()
                                                                             : apMap();
        ZuvList rules = apItems(apGet(input, u"rules"));
        if (source == QLatin1String("OUT"))
            rules = outgoingSetupRules(rules, settings, apGet(parsed, u"partner"));
        // Both sides are compared through postingPartnerKey, so a rule written with the RS prefix
        // still fits a document without it.
        const QString partner = postingPartnerKey(apGet(parsed, u"partner"));
        const QString code = Engine::s(apGet(parsed, u"code"));
        ZuvList candidates;
        for (const ZuvValue& rule : rules) {
            if (rule.isRecord() && postingPartnerKey(apGet(rule, u"partner")) == partner
                && Engine::s(apGet(rule, u"document_type")) == code)
                candidates.push_back(rule);
        }
        const QString shown = Engine::s(apGet(parsed, u"partner")) + QStringLiteral(" / ") + code + u'.';
        if (candidates.empty())
            throw AutoPostingSchemaSelectionError(QStringLiteral("Nema šeme knjiženja za ") + shown, true);
        if (candidates.size() > 1)
            throw AutoPostingSchemaSelectionError(QStringLiteral("Pronađeno je više šema knjiženja za ") + shown, false);
        ZuvRecord rule = postingRuleForApplication(candidates.front().record(), Engine::s(apGet(input, u"application")));
        const ZuvValue& noVat = apGet(settings, u"client_no_vat");
        if ((source == QLatin1String("SEF") || source == QLatin1String("FISK")) && noVat.isLogical() && noVat.logical())
            rule->set(QStringLiteral("no_input_vat"), true);
        const ZuvRecord tables = apGet(input, u"tables").isRecord() ? apCopy(apGet(input, u"tables").record()) : apMap();

        ZuvRecord proposal;
        if (Engine::s(apGet(rule, u"destination")) == QLatin1String("R")) {
            if (source == QLatin1String("OUT")) {
                ZuvList warehouses;
                for (const ZuvValue& row : apItems(apGet(tables, u"S_MAG")))
                    warehouses.push_back(row);
                // Asked of the rule as it was selected, because `rule` itself is replaced just
                // below by the one outgoingTarget returns.
                const bool byCommand = outgoingUsesCmd(apGet(candidates.front(), u"warehouse"));
                const OutgoingTarget target = outgoingTarget(rule, settings, Engine::s(apGet(parsed, u"number")), warehouses);
                rule = target.rule;
                // Without a number the key is still set, with nil; the goods header then uses its
                // preview number.
                parsed->set(QStringLiteral("requested_number"), target.number ? ZuvValue(*target.number) : ZuvValue());
                const ZuvValue& numbering = apGet(settings, u"_numbering");
                parsed->set(QStringLiteral("numbering_revision"),
                            byCommand && numbering.isRecord() ? apGet(numbering, u"revision") : ZuvValue());
            }
            proposal = AutoPostingLocalStock::prepare(input, parsed, rule, tables, choices);
        } else {
            proposal = Engine::financial(input, parsed, rule, tables);
        }
        proposal->set(QStringLiteral("source"), source);
        proposal->set(QStringLiteral("invoice_id"), apGet(input, u"invoice_id"));
        proposal->set(QStringLiteral("eserv"), apGet(input, u"eserv"));
        proposal->set(QStringLiteral("rules_revision"), apGet(input, u"rules_revision"));
        proposal->set(QStringLiteral("local_preparation"), true);
        proposal->set(QStringLiteral("mode"), QStringLiteral("LOCAL_PREVIEW"));
        proposal->set(QStringLiteral("preparation_ms"), ZuvValue(static_cast<long long>(now() - started)));
        // Must stay the last key set: the hash covers everything before it and not itself. As
        // preparation_ms is included, the same document prepared in a different time gets a
        // different revision.
        proposal->set(QStringLiteral("proposal_revision"), autoPostingFingerprint(ZuvValue(proposal)));
        return proposal;
    } catch (const ZuvNumberError& e) {
        // Number errors are translated, so that a caller deals with AutoPostingError for them as
        // well.
        throw AutoPostingError(e.message());
    }
}

} // namespace zuv
