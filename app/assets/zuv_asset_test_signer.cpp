/*
 * Makes Ed25519 key pairs and signed asset manifests for tests, as the signing counterpart of
 * verifyLabelled. File entries go into a manifest object, signEnvelope serialises and signs it,
 * and signLocalEnvelope adds a second signature by which the central key vouches for an authority
 * record. Keys must come from a successful generate(), because signing does not check their
 * length.
 */
#include "app/assets/zuv_asset_test_signer.h"

#include "app/assets/zuv_asset_trust.h"

#include <QJsonDocument>
#include <sodium.h>

namespace zuv::assets::test {

TestKeyPair TestKeyPair::generate()
{
    // A negative result means libsodium cannot be used. The pair is then empty and must not be
    // passed on to signing, which reads a full-length secret key.
    if (sodium_init() < 0)
        return {};
    TestKeyPair pair;
    pair.publicKey.resize(crypto_sign_PUBLICKEYBYTES);
    pair.secretKey.resize(crypto_sign_SECRETKEYBYTES);
    crypto_sign_keypair(reinterpret_cast<unsigned char*>(pair.publicKey.data()),
                        reinterpret_cast<unsigned char*>(pair.secretKey.data()));
    return pair;
}

QByteArray signLabelled(const TestKeyPair& key, const char* label, const QByteArray& message)
{
    // Byte for byte the layout that verifyLabelled rebuilds: label, one zero byte, message. A
    // change here must be made there too.
    QByteArray bytes(label);
    bytes.append('\0');
    bytes.append(message);
    QByteArray signature(crypto_sign_BYTES, '\0');
    crypto_sign_detached(reinterpret_cast<unsigned char*>(signature.data()), nullptr,
                         reinterpret_cast<const unsigned char*>(bytes.constData()), quint64(bytes.size()),
                         reinterpret_cast<const unsigned char*>(key.secretKey.constData()));
    return signature;
}

QJsonObject manifestObject(const QString& user, const QString& oper, const QJsonArray& firms, const QJsonArray& files,
                           const QString& distribution)
{
    QJsonObject scope{{"mode", "login"}, {"user", user}, {"operator", oper}, {"firms", firms}};
    // An empty distribution leaves the key out instead of writing an empty string.
    if (!distribution.isEmpty())
        scope.insert("distribution", distribution);
    return QJsonObject{{"protocol", 1}, {"issued", 0}, {"scope", scope}, {"files", files}};
}

QJsonObject fileEntry(const QString& path, const QByteArray& bytes, const QString& modified)
{
    return QJsonObject{{"path", path}, {"size", bytes.size()}, {"sha256", sha256Hex(bytes)}, {"modified", modified}};
}

QJsonObject signEnvelope(const TestKeyPair& key, const QJsonObject& manifest)
{
    // The signature covers these exact bytes, which travel as Base64, so a reader can verify them
    // without serialising the JSON again in the same way.
    const QByteArray payload = QJsonDocument(manifest).toJson(QJsonDocument::Compact);
    return QJsonObject{{"payload", QString::fromLatin1(payload.toBase64())},
                       {"signature", QString::fromLatin1(signLabelled(key, kManifestContextLabel, payload).toBase64())},
                       {"file_protocol", 2}};
}

QJsonObject signLocalEnvelope(const TestKeyPair& central, const TestKeyPair& local, const QJsonObject& authority,
                              const QJsonObject& manifest)
{
    QJsonObject envelope = signEnvelope(local, manifest);
    const QByteArray authorityPayload = QJsonDocument(authority).toJson(QJsonDocument::Compact);
    envelope.insert("authority",
                    QJsonObject{{"payload", QString::fromLatin1(authorityPayload.toBase64())},
                                {"signature", QString::fromLatin1(signLabelled(central, kAuthorityContextLabel, authorityPayload).toBase64())}});
    // The id is the hash of the local public key, the key that signed the manifest, not of the
    // central one.
    envelope.insert("key_id", sha256Hex(local.publicKey));
    return envelope;
}

} // namespace zuv::assets::test
