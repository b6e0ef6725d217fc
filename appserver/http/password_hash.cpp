#include "appserver/http/password_hash.h"

#include "appserver/http/http_server.h"

#include <sodium.h>

#include <stdexcept>

namespace zuv::appserver {

namespace {
void ensureSodium()
{
    static const bool ready = sodium_init() >= 0;
    if (!ready)
        throw std::runtime_error("libsodium could not be initialised");
}

// A hash takes tens of milliseconds and 64 MiB: on a thread that serves connections it would hold
// up every client of that thread. Handlers that hash run on the password lane.
void refuseOnIoThread()
{
    if (HttpServer::onIoThread())
        throw std::logic_error("a password hash was asked for on an I/O thread");
}
} // namespace

QByteArray hashPassword(const QString& password)
{
    refuseOnIoThread();
    ensureSodium();
    const QByteArray utf8 = password.toUtf8();
    char out[crypto_pwhash_STRBYTES];
    // Interactive limits: a login costs tens of milliseconds, not seconds.
    if (crypto_pwhash_str_alg(out, utf8.constData(), quint64(utf8.size()), crypto_pwhash_OPSLIMIT_INTERACTIVE,
                              crypto_pwhash_MEMLIMIT_INTERACTIVE, crypto_pwhash_ALG_ARGON2ID13)
        != 0)
        throw std::runtime_error("password hashing ran out of memory");
    return QByteArray(out);
}

bool verifyPassword(const QByteArray& stored, const QString& password)
{
    refuseOnIoThread();
    ensureSodium();
    if (stored.isEmpty())
        return false;
    const QByteArray utf8 = password.toUtf8();
    return crypto_pwhash_str_verify(stored.constData(), utf8.constData(), quint64(utf8.size())) == 0;
}

QString randomToken(int bytes)
{
    ensureSodium();
    QByteArray raw(bytes, Qt::Uninitialized);
    randombytes_buf(raw.data(), size_t(raw.size()));
    return QString::fromLatin1(raw.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

QString randomPassword()
{
    ensureSodium();
    static const char alphabet[] = "abcdefghjkmnpqrstuvwxyzABCDEFGHJKLMNPQRSTUVWXYZ23456789";
    const quint32 n = sizeof(alphabet) - 1;
    QString out;
    for (int i = 0; i < 12; ++i) {
        if (i > 0 && i % 4 == 0)
            out += u'-';
        out += QChar::fromLatin1(alphabet[randombytes_uniform(n)]);
    }
    return out;
}

} // namespace zuv::appserver
