/*
 * Keeps the chosen sort field of a code list in the preferences, with loading and saving sharing
 * one key.
 */
#include "code_lists/common/zuv_dictionary_preferences.h"

#include "platform/app_error.h"
#include "ui/desktop/zuv_preferences.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace zuv {

QString ZuvDictionaryPreferences::key(const AppSession& session, const QString& entity)
{
    // JSON keeps the parts apart: ids 1 and 23 give another key than 12 and 3, though both join to
    // 123.
    const QByteArray json = QJsonDocument(QJsonArray{session.masterServerUrl, session.userId, session.effectiveOperId(), entity})
                                .toJson(QJsonDocument::Compact);
    return QStringLiteral("zuv.dictionary.order.v1.") + QString::fromLatin1(json.toBase64(QByteArray::Base64UrlEncoding));
}

QString ZuvDictionaryPreferences::load(const AppSession& session, const QString& entity)
{
    const QString stored = ZuvPreferences::value(key(session, entity)).toString();
    // An empty stored name also falls back to sifra.
    return stored.isEmpty() ? QStringLiteral("sifra") : stored;
}

void ZuvDictionaryPreferences::save(const AppSession& session, const QString& entity, const QString& field)
{
    if (!ZuvPreferences::setValue(key(session, entity), field))
        throw AppError(QStringLiteral("Redosled šifarnika nije sačuvan."));
}

} // namespace zuv
