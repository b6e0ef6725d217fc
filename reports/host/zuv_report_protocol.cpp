/*
 * Converts the values of the report-job dialogue to JSON and back. A status has two writers,
 * toJson through the Qt JSON classes and toJsonBytes into one growing buffer, and one reader,
 * fromJson. The buffer path runs through zuvAppendJson, which recurses over maps and lists and
 * leaves text to appendString. Menu choices and signal payloads that do not decode are thrown as
 * ZuvError, so callers must be ready to turn that into a refusal. The counter behind the local job
 * ids is the one piece of shared state.
 */
#include "reports/host/zuv_report_protocol.h"

#include "legacy/interpreter/zuv_error.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <cstdio>

#include <atomic>
#include <chrono>

namespace zuv {

ZuvReportReply ZuvReportReply::json(const QJsonObject& object, int status)
{
    return {status, report::kJsonType, QJsonDocument(object).toJson(QJsonDocument::Compact)};
}

ZuvReportReply ZuvReportReply::refusal(int status, const QString& detail)
{
    return json({{QStringLiteral("detail"), detail}}, status);
}

ZuvReportReply ZuvReportReply::pdf(const QByteArray& bytes)
{
    return {200, report::kPdfType, bytes};
}

QJsonObject ZuvReportReply::object() const
{
    return QJsonDocument::fromJson(body).object();
}

QJsonObject ZuvReportStatus::toJson() const
{
    // All five keys are written in every state; a missing question or progress becomes null, which
    // fromJson reads back as an empty optional.
    return {{QStringLiteral("state"), state},
            {QStringLiteral("error"), error},
            {QStringLiteral("question"), question ? QJsonValue(QJsonObject::fromVariantMap(*question)) : QJsonValue()},
            {QStringLiteral("progress"), progress ? QJsonValue(QJsonObject::fromVariantMap(*progress)) : QJsonValue()},
            {QStringLiteral("has_pdf"), hasPdf}};
}

namespace {

void appendEscaped(QByteArray& out, QStringView text)
{
    // Working on UTF-8 bytes is enough here: every byte of a multi-byte character is 0x80 or
    // above, so none can be mistaken for a quote, a backslash or a control character.
    const QByteArray utf8 = text.toUtf8();
    // Start of the run of bytes not yet copied. Runs go out in one append, when a byte needs
    // escaping or the text ends.
    qsizetype plain = 0;
    for (qsizetype i = 0; i < utf8.size(); ++i) {
        const unsigned char c = uchar(utf8[i]);
        if (c >= 0x20 && c != '"' && c != '\\')
            continue;
        out.append(utf8.constData() + plain, i - plain);
        plain = i + 1;
        switch (c) {
        case '"': out.append("\\\""); break;
        case '\\': out.append("\\\\"); break;
        case '\n': out.append("\\n"); break;
        case '\r': out.append("\\r"); break;
        case '\t': out.append("\\t"); break;
        default: {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
            out.append(escaped);
        }
        }
    }
    out.append(utf8.constData() + plain, utf8.size() - plain);
}

void appendString(QByteArray& out, const QString& text)
{
    // Plain ASCII, the usual case, is copied straight into the buffer; the first other character
    // hands the rest of the text to the escaping path.
    const qsizetype start = out.size();
    const qsizetype n = text.size();
    // Room for the whole text and both quotes, so plain ASCII needs no second growth. The pointer
    // d is valid only until the next change of size.
    out.resize(start + n + 2);
    char* d = out.data() + start;
    *d++ = '"';
    const QChar* p = text.constData();
    qsizetype i = 0;
    for (; i < n; ++i) {
        const char16_t c = p[i].unicode();
        if (c < 0x20 || c >= 0x80 || c == u'"' || c == u'\\')
            break;
        *d++ = char(c);
    }
    // Cuts the unused tail before anything is appended. For a"b the buffer holds the opening quote
    // and a; appendEscaped then adds \"b and the closing quote follows. Everything before i is
    // ASCII, so the cut cannot split a surrogate pair.
    out.resize(d - out.constData());
    if (i < n)
        appendEscaped(out, QStringView(text).mid(i));
    out.append('"');
}

} // namespace

void zuvAppendJson(QByteArray& out, const QVariant& value)
{
    switch (value.typeId()) {
    case QMetaType::QVariantMap: {
        // The type id was just checked, so the cast reads the map in place; toMap() would go
        // through another QVariant conversion. The list and string cases do the same.
        const QVariantMap& map = *static_cast<const QVariantMap*>(value.constData());
        out.append('{');
        bool first = true;
        for (auto it = map.constBegin(); it != map.constEnd(); ++it) {
            if (!first)
                out.append(',');
            first = false;
            appendString(out, it.key());
            out.append(':');
            zuvAppendJson(out, it.value());
        }
        out.append('}');
        return;
    }
    case QMetaType::QVariantList: {
        const QVariantList& list = *static_cast<const QVariantList*>(value.constData());
        out.append('[');
        for (qsizetype i = 0; i < list.size(); ++i) {
            if (i > 0)
                out.append(',');
            zuvAppendJson(out, list[i]);
        }
        out.append(']');
        return;
    }
    case QMetaType::QStringList: {
        const QStringList& list = *static_cast<const QStringList*>(value.constData());
        out.append('[');
        for (qsizetype i = 0; i < list.size(); ++i) {
            if (i > 0)
                out.append(',');
            appendString(out, list[i]);
        }
        out.append(']');
        return;
    }
    case QMetaType::QString:
        appendString(out, *static_cast<const QString*>(value.constData()));
        return;
    case QMetaType::Bool:
        out.append(value.toBool() ? "true" : "false");
        return;
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
        out.append(QByteArray::number(value.toLongLong()));
        return;
    case QMetaType::UnknownType:
    case QMetaType::Nullptr:
        out.append("null");
        return;
    default:
        // Anything else (reals, JSON values) through the JSON classes, one value at a time.
        const QJsonDocument doc(QJsonArray{QJsonValue::fromVariant(value)});
        // The one-element array makes a bare value a valid document; its brackets are then cut
        // off, so 1.5 goes through [1.5] and comes out as 1.5.
        const QByteArray text = doc.toJson(QJsonDocument::Compact);
        out.append(text.mid(1, text.size() - 2));
    }
}

QByteArray ZuvReportStatus::toJsonBytes() const
{
    QByteArray out;
    out.reserve(4096);
    out.append("{\"state\":");
    appendString(out, state);
    out.append(",\"error\":");
    appendString(out, error);
    out.append(",\"question\":");
    zuvAppendJson(out, question ? QVariant(*question) : QVariant());
    out.append(",\"progress\":");
    zuvAppendJson(out, progress ? QVariant(*progress) : QVariant());
    out.append(",\"has_pdf\":");
    out.append(hasPdf ? "true" : "false");
    out.append('}');
    return out;
}

ZuvReportStatus ZuvReportStatus::fromJson(const QJsonObject& object)
{
    ZuvReportStatus status;
    // A missing state becomes empty text, not the default "running", so a refusal body parsed as a
    // status does not look like a job still at work.
    status.state = object.value(QStringLiteral("state")).toString();
    status.error = object.value(QStringLiteral("error")).toString();
    if (object.value(QStringLiteral("question")).isObject())
        status.question = object.value(QStringLiteral("question")).toObject().toVariantMap();
    if (object.value(QStringLiteral("progress")).isObject())
        status.progress = object.value(QStringLiteral("progress")).toObject().toVariantMap();
    status.hasPdf = object.value(QStringLiteral("has_pdf")).toBool();
    return status;
}

QVariant ZuvReportSignal::value() const
{
    // A blank body counts as no payload, and the result is then a bool.
    if (!body || body->trimmed().isEmpty())
        return answer == u"true";
    // Wrapped so that a payload that is a bare number or text decodes too.
    const QJsonDocument doc = QJsonDocument::fromJson("[" + *body + "]");
    // A payload of 1,2 parses as two elements once wrapped and is refused here, like text that is
    // not JSON.
    if (!doc.isArray() || doc.array().size() != 1)
        throw ZuvError(QStringLiteral("Neispravan odgovor dijaloga"));
    return doc.array().at(0).toVariant();
}

QString zuvLocalJobId()
{
    static std::atomic<qint64> sequence{0};
    const auto micros = std::chrono::duration_cast<std::chrono::microseconds>(
                            std::chrono::system_clock::now().time_since_epoch())
                            .count();
    // The sequence keeps ids apart when two jobs start within the same microsecond; the clock part
    // tells apart ids of different program runs.
    return QStringLiteral("local-%1-%2").arg(qint64(micros)).arg(++sequence);
}

bool zuvIsLocalJobId(const QString& id)
{
    // The prefix alone is six characters long, so something must follow it; a slash would mean
    // that part of an address path was taken along.
    return id.startsWith(u"local-") && id.size() > 6 && !id.contains(u'/');
}

QList<qint64> zuvReportChoices(const QJsonValue& list)
{
    if (list.isUndefined() || list.isNull())
        return {};
    if (!list.isArray())
        throw ZuvError(report::kBadChoices);
    const QJsonArray items = list.toArray();
    // Exactly 16 levels still pass.
    if (items.size() > report::kMaxMenuDepth)
        throw ZuvError(report::kTooDeep);
    QList<qint64> choices;
    for (const QJsonValue& item : items) {
        // The fallback -1.5 is itself not whole, so an item that is no number fails either test.
        // 2.0 passes as 2 and 2.5 is refused; whether a menu has such an entry is not checked
        // here.
        const double d = item.toDouble(-1.5);
        if (!item.isDouble() || d != double(qint64(d)))
            throw ZuvError(report::kBadChoices);
        choices.append(qint64(d));
    }
    return choices;
}

QList<qint64> zuvReportChoices(const QString& text)
{
    if (text.trimmed().isEmpty())
        return {};
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8(), &error);
    // Unlike the overload for JSON values, only blank text means the top menu here; other text has
    // to be a JSON array.
    if (error.error != QJsonParseError::NoError || !doc.isArray())
        throw ZuvError(report::kBadChoices);
    return zuvReportChoices(QJsonValue(doc.array()));
}

} // namespace zuv
