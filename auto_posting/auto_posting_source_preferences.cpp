/*
 * Keeps an operator's choice of document sources under one preferences key built from the work
 * server, user and operator, and reads it back narrowed to what is available now.
 */
#include "auto_posting/auto_posting_source_preferences.h"

#include "platform/app_error.h"
#include "ui/desktop/zuv_preferences.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace zuv {

AutoPostingSourcePreferences::AutoPostingSourcePreferences(const AppSession& session)
    : m_key(QStringLiteral("eknj:sources:")
            + QString::fromUtf8(QJsonDocument(QJsonArray{session.workServerUrl, session.userId, session.operId})
                                    .toJson(QJsonDocument::Compact)))
{}

QStringList AutoPostingSourcePreferences::read(const QStringList& available) const
{
    // Only a missing key means "show everything"; a stored choice that filters down to nothing
    // stays empty.
    if (!ZuvPreferences::contains(m_key))
        return available;
    QStringList chosen;
    for (const QString& code : ZuvPreferences::value(m_key).toStringList())
        if (available.contains(code) && !chosen.contains(code))
            chosen.append(code);
    // Stored A, B, A with B and A available gives A, B. The blank entry save() writes for an empty
    // choice drops out unless a blank code is available.
    return chosen;
}

void AutoPostingSourcePreferences::save(const QStringList& sources) const
{
    // An empty list must stay a list: the store would read a blank value back as nothing stored.
    if (!ZuvPreferences::setValue(m_key, sources.isEmpty() ? QVariant(QStringList{QString()}) : QVariant(sources)))
        throw AppError(QStringLiteral("Izbor izvora nije sačuvan za operatera."));
}

} // namespace zuv
