#pragma once

#include <QByteArray>
#include <QString>

namespace zuv::appserver {

// Passwords are kept only as argon2id strings (libsodium crypto_pwhash_str); tokens and demo
// passwords come from libsodium's random generator.
QByteArray hashPassword(const QString& password);
bool verifyPassword(const QByteArray& stored, const QString& password);
// A random text of `bytes` random bytes, URL-safe base64 without padding.
QString randomToken(int bytes = 32);
// A password of letters and digits that is easy to type: groups of four joined by "-".
QString randomPassword();

} // namespace zuv::appserver
