#pragma once

// The server's asset signing key, made on first use in <data>/asset_signing.key (owner-only); its
// public half goes to <data>/asset_authority.pub. Shared by the asset and enrolment endpoints.
#include "appserver/http/server_state.h"
#include "appserver/http/zuv_server_routes.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QMutex>
#include <QSaveFile>

#include <sodium.h>

namespace zuv::appserver {

inline QByteArray secretKey(ServerState& server)
{
    if (sodium_init() < 0)
        throw HttpError(500, QStringLiteral("Kriptografska biblioteka nije dostupna."));
    // Handlers run side by side: only one of them may make the key.
    static QMutex making;
    QMutexLocker lock(&making);
    const QDir data(server.config().dataDir);
    QFile file(data.filePath(QStringLiteral("asset_signing.key")));
    if (file.open(QIODevice::ReadOnly)) {
        const QByteArray key = QByteArray::fromBase64(file.readAll().trimmed());
        if (key.size() == crypto_sign_SECRETKEYBYTES)
            return key;
        throw HttpError(500, QStringLiteral("Ključ za potpis fajlova nije ispravan."));
    }
    QByteArray pub(crypto_sign_PUBLICKEYBYTES, '\0');
    QByteArray sec(crypto_sign_SECRETKEYBYTES, '\0');
    crypto_sign_keypair(reinterpret_cast<unsigned char*>(pub.data()), reinterpret_cast<unsigned char*>(sec.data()));
    QSaveFile out(data.filePath(QStringLiteral("asset_signing.key")));
    if (!out.open(QIODevice::WriteOnly))
        throw HttpError(500, QStringLiteral("Ključ za potpis fajlova nije sačuvan."));
    out.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    out.write(sec.toBase64());
    if (!out.commit())
        throw HttpError(500, QStringLiteral("Ključ za potpis fajlova nije sačuvan."));
    QSaveFile pubOut(data.filePath(QStringLiteral("asset_authority.pub")));
    if (pubOut.open(QIODevice::WriteOnly)) {
        pubOut.write(pub.toBase64());
        pubOut.commit();
    }
    return sec;
}


// An Ed25519 signature of label, one zero byte, then message: the form every signed record uses, so
// that a signature made for one kind of record never verifies as another.
inline QByteArray signLabelled(const QByteArray& secret, const char* label, const QByteArray& message)
{
    QByteArray labelled(label);
    labelled.append('\0');
    labelled.append(message);
    QByteArray signature(crypto_sign_BYTES, '\0');
    crypto_sign_detached(reinterpret_cast<unsigned char*>(signature.data()), nullptr,
                         reinterpret_cast<const unsigned char*>(labelled.constData()), quint64(labelled.size()),
                         reinterpret_cast<const unsigned char*>(secret.constData()));
    return signature;
}

// The Base64 public key devices trust for this server's manifests.
inline QString assetAuthorityKey(ServerState& server)
{
    secretKey(server);
    QFile pub(QDir(server.config().dataDir).filePath(QStringLiteral("asset_authority.pub")));
    if (!pub.open(QIODevice::ReadOnly))
        return {};
    return QString::fromLatin1(pub.readAll().trimmed());
}

} // namespace zuv::appserver
