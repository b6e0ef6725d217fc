#pragma once

#include <QByteArray>
#include <QString>

class QJsonValue;

namespace zuv::assets {

// Context labels that prefix every signed message, so that a signature made for one kind of record
// never verifies as another kind.
inline constexpr char kAuthorityContextLabel[] = "ZUV-ASSET-AUTHORITY-V1.0";
inline constexpr char kManifestContextLabel[] = "ZUV-MANIFEST-V1";
static_assert(sizeof(kAuthorityContextLabel) == 25 && sizeof(kManifestContextLabel) == 16);

// Customers' own servers are named u<5 digits>[.local] under this domain.
inline constexpr char kCustomerServerDomain[] = "srv.zuvweb.rs";

// The central authority's Ed25519 public key. It comes from the device configuration, never from
// the build, so that no key is baked into the program; empty until set, and nothing verifies then.
void setCentralAssetKey(const QByteArray& publicKey);
QByteArray centralAssetKey();
// Reads a 44-character Base64 key; an empty result when it is not exactly 32 bytes.
QByteArray decodeAssetKey(const QString& base64);

// Whether an authority record's server_url names the server at base.
bool zuvAssetServerMatches(const QJsonValue& value, const QString& base);

// Lower-case hexadecimal SHA-256.
QString sha256Hex(const QByteArray& bytes);

// Ed25519 detached signature check of label, one zero byte, then message.
bool verifyLabelled(const QByteArray& publicKey, const char* label, const QByteArray& message,
                    const QByteArray& signature);

} // namespace zuv::assets
