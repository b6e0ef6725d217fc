/*
 * Holds the central public key and answers whether a signature or a server address can be
 * accepted. The key is kept in one process-wide slot behind a mutex, and callers pass it to
 * verifyLabelled themselves. Checks answer false or an empty array on bad input and do not throw.
 */
#include "app/assets/zuv_asset_trust.h"

#include <QCryptographicHash>
#include <QJsonValue>
#include <QMutex>
#include <QRegularExpression>
#include <QUrl>

#include <sodium.h>

namespace zuv::assets {
namespace {

QMutex& keyMutex()
{
    static QMutex mutex;
    return mutex;
}

// The reference is unprotected: hold keyMutex() for as long as it is used.
QByteArray& keySlot()
{
    static QByteArray key;
    return key;
}

bool isCustomerHost(const QString& host)
{
    // With the domain appended, u12345 and u12345.local match, while u1234 does not. The domain is
    // escaped so that its dots match just dots.
    static const QRegularExpression pattern(
        QStringLiteral("^u\\d{5}(\\.local)?\\.%1$")
            .arg(QRegularExpression::escape(QString::fromLatin1(kCustomerServerDomain))));
    return pattern.match(host).hasMatch();
}

struct ParsedServer
{
    bool ok = false;
    QString host;
    int port = 443;
};

ParsedServer parseServer(const QString& text)
{
    const QUrl url(text, QUrl::StrictMode);
    ParsedServer parsed;
    // Credentials, a query, a fragment or a path other than "/" leave ok false, so an address
    // carrying more than host and port is not accepted.
    if (!url.isValid() || url.scheme() != QLatin1String("https") || !url.userInfo().isEmpty()
        || url.hasQuery() || url.hasFragment())
        return parsed;
    if (!url.path().isEmpty() && url.path() != QLatin1String("/"))
        return parsed;
    parsed.host = url.host();
    parsed.port = url.port(443);
    parsed.ok = isCustomerHost(parsed.host);
    return parsed;
}

} // namespace

void setCentralAssetKey(const QByteArray& publicKey)
{
    QMutexLocker lock(&keyMutex());
    keySlot() = publicKey;
}

QByteArray centralAssetKey()
{
    QMutexLocker lock(&keyMutex());
    // Returns a copy made under the lock, so a later change of the key does not affect it.
    return keySlot();
}

QByteArray decodeAssetKey(const QString& base64)
{
    auto decoded = QByteArray::fromBase64Encoding(base64.trimmed().toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    // Decoding stops at the first invalid character instead of skipping it, so damaged text cannot
    // yield a key.
    if (!decoded || decoded.decoded.size() != crypto_sign_PUBLICKEYBYTES)
        return {};
    return decoded.decoded;
}

bool zuvAssetServerMatches(const QJsonValue& value, const QString& base)
{
    if (!value.isString())
        return false;
    const QString text = value.toString();
    // Identical text matches for whatever server it names. The customer host rules apply just to
    // addresses that differ.
    if (text == base)
        return true;
    const ParsedServer a = parseServer(text);
    const ParsedServer b = parseServer(base);
    if (!a.ok || !b.ok || a.host != b.host)
        return false;
    // For one host, ports 443 and 18443 stand for the same server in either order. An address
    // without a port counts as 443.
    return (a.port == 443 && b.port == 18443) || (a.port == 18443 && b.port == 443);
}

QString sha256Hex(const QByteArray& bytes)
{
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

bool verifyLabelled(const QByteArray& publicKey, const char* label, const QByteArray& message,
                    const QByteArray& signature)
{
    // libsodium gets bare pointers and reads fixed lengths, so the sizes must be checked first. An
    // unset, empty key ends here as false.
    if (publicKey.size() != crypto_sign_PUBLICKEYBYTES || signature.size() != crypto_sign_BYTES)
        return false;
    static const bool ready = sodium_init() >= 0;
    if (!ready)
        return false;
    QByteArray signedBytes(label);
    signedBytes.append('\0');
    signedBytes.append(message);
    return crypto_sign_verify_detached(reinterpret_cast<const unsigned char*>(signature.constData()),
                                       reinterpret_cast<const unsigned char*>(signedBytes.constData()),
                                       quint64(signedBytes.size()),
                                       reinterpret_cast<const unsigned char*>(publicKey.constData()))
        == 0;
}

} // namespace zuv::assets
