/*
 * Builds and reads the values that report requests and their answers carry. Replies are made as
 * compact JSON or PDF bytes, and a status converts to JSON and back, with null standing for an
 * absent question or progress. Signal payloads and menu choices are checked while they are
 * decoded, and bad input raises ZuvError. Local job ids are created and recognised here too.
 */
#include "legacy/report_host/zuv_report_protocol.h"

#include "legacy/interpreter/zuv_error.h"

#include <QJsonArray>
#include <QJsonDocument>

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

// A body that is not a JSON object, such as PDF bytes or an empty body, gives an empty object and
// no error.
QJsonObject ZuvReportReply::object() const
{
    return QJsonDocument::fromJson(body).object();
}

QJsonObject ZuvReportStatus::toJson() const
{
    return {{QStringLiteral("state"), state},
            {QStringLiteral("error"), error},
            {QStringLiteral("question"), question ? QJsonValue(QJsonObject::fromVariantMap(*question)) : QJsonValue()},
            {QStringLiteral("progress"), progress ? QJsonValue(QJsonObject::fromVariantMap(*progress)) : QJsonValue()},
            {QStringLiteral("has_pdf"), hasPdf}};
}

// Missing keys become empty text or false. The isObject() tests turn the null written by toJson()
// back into an absent value, not into an empty map.
ZuvReportStatus ZuvReportStatus::fromJson(const QJsonObject& object)
{
    ZuvReportStatus status;
    status.state = object.value(QStringLiteral("state")).toString();
    status.error = object.value(QStringLiteral("error")).toString();
    if (object.value(QStringLiteral("question")).isObject())
        status.question = object.value(QStringLiteral("question")).toObject().toVariantMap();
    if (object.value(QStringLiteral("progress")).isObject())
        status.progress = object.value(QStringLiteral("progress")).toObject().toVariantMap();
    status.hasPdf = object.value(QStringLiteral("has_pdf")).toBool();
    return status;
}

// Without a body, or with a blank one, the result is a bool and just the exact text "true" counts
// as true.
QVariant ZuvReportSignal::value() const
{
    if (!body || body->trimmed().isEmpty())
        return answer == u"true";
    // Wrapped so that a payload that is a bare number or text decodes too.
    const QJsonDocument doc = QJsonDocument::fromJson("[" + *body + "]");
    // Text that is not JSON yields no array, and "1,2" yields an array of two, so both are
    // refused; "5" gives one number.
    if (!doc.isArray() || doc.array().size() != 1)
        throw ZuvError(QStringLiteral("Neispravan odgovor dijaloga"));
    return doc.array().at(0).toVariant();
}

// The counter keeps ids apart when two are made in the same microsecond, also from different
// threads: at 5000 the first two would be local-5000-1 and local-5000-2.
QString zuvLocalJobId()
{
    static std::atomic<qint64> sequence{0};
    const auto micros = std::chrono::duration_cast<std::chrono::microseconds>(
                            std::chrono::system_clock::now().time_since_epoch())
                            .count();
    return QStringLiteral("local-%1-%2").arg(qint64(micros)).arg(++sequence);
}

bool zuvIsLocalJobId(const QString& id)
{
    // "local-" is six characters long, so a longer text has a real id after it. A slash would
    // split the id into two path segments.
    return id.startsWith(u"local-") && id.size() > 6 && !id.contains(u'/');
}

QList<qint64> zuvReportChoices(const QJsonValue& list)
{
    if (list.isUndefined() || list.isNull())
        return {};
    if (!list.isArray())
        throw ZuvError(report::kBadChoices);
    const QJsonArray items = list.toArray();
    // A list of exactly kMaxMenuDepth entries is still accepted.
    if (items.size() > report::kMaxMenuDepth)
        throw ZuvError(report::kTooDeep);
    QList<qint64> choices;
    for (const QJsonValue& item : items) {
        // Whole numbers pass, so 2.0 becomes 2, while 2.5 and the text "2" are refused.
        const double d = item.toDouble(-1.5);
        if (!item.isDouble() || d != double(qint64(d)))
            throw ZuvError(report::kBadChoices);
        choices.append(qint64(d));
    }
    return choices;
}

// Blank text means no choices. Other text must parse as a JSON array, whose entries the overload
// above then checks.
QList<qint64> zuvReportChoices(const QString& text)
{
    if (text.trimmed().isEmpty())
        return {};
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !doc.isArray())
        throw ZuvError(report::kBadChoices);
    return zuvReportChoices(QJsonValue(doc.array()));
}

} // namespace zuv
