/*
 * Decides from the question's JSON alone whether a choice settles it, and builds choices from a
 * picked partner or from the suggestion the question carries. The two builders set the same keys
 * that bankQuestionResolved reads, so their result can be passed straight to it.
 */
#include "bank/bank_question_rules.h"

#include <QJsonArray>

namespace zuv {

namespace {

// A missing key or a value that is not a boolean counts as false.
bool isTrue(const QJsonObject& map, const char* key)
{
    return map.value(QLatin1String(key)).toBool(false);
}

QString textOf(const QJsonObject& map, const char* key)
{
    return map.value(QLatin1String(key)).toString();
}

} // namespace

bool bankQuestionResolved(const QJsonObject& question, const std::optional<QJsonObject>& choice)
{
    if (!choice)
        return false;
    if (textOf(question, "account").trimmed().isEmpty())
        return false;
    // Codes are compared as exact text, padding included: "    5" does not match "5".
    const QString partner = textOf(*choice, "partner_code");
    bool partnerKnown = false;
    for (const QJsonValue& candidate : question.value(QStringLiteral("partners")).toArray())
        partnerKnown = partnerKnown || candidate.toObject().value(QStringLiteral("code")).toString() == partner;
    // Only an explicit false makes the partner optional; a missing or non-boolean value leaves it
    // required.
    const QJsonValue requiresPartner = question.value(QStringLiteral("requires_partner"));
    const bool partnerOptional = requiresPartner.isBool() && !requiresPartner.toBool();
    if (!partnerKnown && !(partnerOptional && choice->value(QStringLiteral("partner_code")).isString() && partner.isEmpty()))
        return false;
    const QJsonValue document = choice->value(QStringLiteral("posting_document"));
    if (!document.isString() || document.toString().trimmed().isEmpty())
        return false;
    // Decides before keep_reference is looked at, so a manual document that is not allowed fails
    // even if it equals the original one.
    if (isTrue(*choice, "manual_document"))
        return isTrue(question, "allow_manual_document");
    if (isTrue(*choice, "keep_reference"))
        return document.toString() == textOf(question, "original_document");
    for (const QJsonValue& open : question.value(QStringLiteral("documents")).toArray()) {
        const QJsonObject d = open.toObject();
        // Both must match: an open document of another partner does not settle the item.
        if (textOf(d, "partner_code") == partner && textOf(d, "posting_document") == document.toString())
            return true;
    }
    return false;
}

QJsonObject bankChoiceForPartner(const QJsonObject& question, const QString& partnerCode)
{
    QStringList suggested;
    for (const QJsonValue& open : question.value(QStringLiteral("documents")).toArray()) {
        const QJsonObject d = open.toObject();
        if (textOf(d, "partner_code") == partnerCode && isTrue(d, "suggested"))
            suggested.append(textOf(d, "posting_document"));
    }
    // With two or more suggestions neither branch below applies, posting_document stays absent and
    // the choice does not resolve yet.
    QJsonObject choice{{"partner_code", partnerCode}, {"keep_reference", false}};
    if (suggested.size() == 1) {
        choice.insert(QStringLiteral("posting_document"), suggested[0]);
    } else if (suggested.isEmpty()) {
        choice.insert(QStringLiteral("posting_document"), textOf(question, "original_document"));
        choice.insert(QStringLiteral("keep_reference"), true);
    }
    return choice;
}

std::optional<QJsonObject> bankSuggestedChoice(const QJsonObject& question)
{
    const QString partner = textOf(question, "suggested_partner");
    const QString document = textOf(question, "suggested_document");
    // Half a suggestion gives no choice at all.
    if (partner.isEmpty() || document.isEmpty())
        return std::nullopt;
    // The item's own reference is kept as such; any other suggested document is one of the
    // partner's open documents, and is chosen as that.
    return QJsonObject{{"partner_code", partner}, {"posting_document", document},
                       {"keep_reference", document == textOf(question, "original_document")}};
}

} // namespace zuv
