#pragma once

// Secrets the server must be able to read again (a firm's state service keys, the readable copy of
// its customer API key) are kept sealed with the server's own key (libsodium secretbox), never in
// the clear. The key is made once per data folder, in a file only the server's account may read.

#include "appserver/http/server_state.h"
#include "appserver/http/zuv_server_routes.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>

#include <sodium.h>
#include <unistd.h>

namespace zuv::appserver::secret {

inline QByteArray serverKey(ServerState& server)
{
    const QString path = QDir(server.config().dataDir).filePath(QStringLiteral("server-secret.key"));
    QFile existing(path);
    if (existing.open(QIODevice::ReadOnly)) {
        const QByteArray key = existing.readAll();
        if (key.size() == crypto_secretbox_KEYBYTES)
            return key;
    }
    // Written aside and linked into place: of two workers that start at once one key wins, and
    // neither ever reads a half-written file.
    QByteArray key(crypto_secretbox_KEYBYTES, Qt::Uninitialized);
    randombytes_buf(key.data(), size_t(key.size()));
    const QString aside = path + QStringLiteral(".%1").arg(qulonglong(randombytes_random()) << 32 | randombytes_random());
    QFile out(aside);
    if (!out.open(QIODevice::WriteOnly | QIODevice::NewOnly))
        throw HttpError(500, QStringLiteral("Ključ servera nije napravljen."));
    out.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    out.write(key);
    out.close();
    const bool placed = ::link(QFile::encodeName(aside).constData(), QFile::encodeName(path).constData()) == 0;
    QFile::remove(aside);
    if (placed)
        return key;
    QFile winner(path);
    if (winner.open(QIODevice::ReadOnly)) {
        const QByteArray k = winner.readAll();
        if (k.size() == crypto_secretbox_KEYBYTES)
            return k;
    }
    throw HttpError(500, QStringLiteral("Ključ servera nije pročitan."));
}

// The sealed form: base64 of nonce + ciphertext; the empty text stays empty.
inline QString seal(ServerState& server, const QString& plain)
{
    if (plain.isEmpty())
        return {};
    if (sodium_init() < 0)
        throw HttpError(500, QStringLiteral("Šifrovanje nije dostupno."));
    const QByteArray key = serverKey(server);
    const QByteArray message = plain.toUtf8();
    QByteArray out(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES + message.size(), Qt::Uninitialized);
    auto* nonce = reinterpret_cast<unsigned char*>(out.data());
    randombytes_buf(nonce, crypto_secretbox_NONCEBYTES);
    crypto_secretbox_easy(nonce + crypto_secretbox_NONCEBYTES, reinterpret_cast<const unsigned char*>(message.constData()),
                          size_t(message.size()), nonce, reinterpret_cast<const unsigned char*>(key.constData()));
    return QString::fromLatin1(out.toBase64());
}

// The plain text of a sealed value; a value sealed with another key, or damaged, reads as empty.
inline QString open(ServerState& server, const QString& sealed)
{
    if (sealed.isEmpty() || sodium_init() < 0)
        return {};
    const QByteArray box = QByteArray::fromBase64(sealed.toLatin1());
    if (box.size() < int(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES))
        return {};
    const QByteArray key = serverKey(server);
    QByteArray plain(box.size() - int(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES), Qt::Uninitialized);
    const auto* nonce = reinterpret_cast<const unsigned char*>(box.constData());
    if (crypto_secretbox_open_easy(reinterpret_cast<unsigned char*>(plain.data()), nonce + crypto_secretbox_NONCEBYTES,
                                   size_t(box.size()) - crypto_secretbox_NONCEBYTES, nonce,
                                   reinterpret_cast<const unsigned char*>(key.constData()))
        != 0)
        return {};
    return QString::fromUtf8(plain);
}

} // namespace zuv::appserver::secret
