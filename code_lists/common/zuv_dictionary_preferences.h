#pragma once

#include "app/session/app_session.h"

#include <QString>

namespace zuv {

// The field an operator last sorted each code list by, kept per central server, user, acting
// operator and entity in the workstation's preferences.
class ZuvDictionaryPreferences
{
public:
    // "zuv.dictionary.order.v1." and the base64url text (with "=" padding) of the compact JSON
    // array [central server URL, user id, acting operator id, entity].
    static QString key(const AppSession& session, const QString& entity);
    // The stored field name, "sifra" when none is stored.
    static QString load(const AppSession& session, const QString& entity);
    // Throws AppError when the preferences cannot be written.
    static void save(const AppSession& session, const QString& entity, const QString& field);
};

} // namespace zuv
