#include "erac/erac_encoding.h"

#include <sodium.h>

namespace zuv::erac {

namespace {

void ensureSodium()
{
    static const int ready = sodium_init();
    Q_UNUSED(ready);
}

} // namespace

// Base64 is Qt's: the data is never secret, and libsodium's constant-time coder is ten times
// slower on the megabytes of attachments an invoice carries.
QByteArray base64(const QByteArray& bytes)
{
    return bytes.toBase64();
}

std::optional<QByteArray> fromBase64(const QByteArray& text)
{
    auto result = QByteArray::fromBase64Encoding(text, QByteArray::Base64Encoding | QByteArray::AbortOnBase64DecodingErrors);
    if (!result)
        return std::nullopt;
    return std::move(result.decoded);
}

QByteArray sha256Hex(const QByteArray& bytes)
{
    ensureSodium();
    unsigned char digest[crypto_hash_sha256_BYTES];
    crypto_hash_sha256(digest, reinterpret_cast<const unsigned char*>(bytes.constData()),
        static_cast<unsigned long long>(bytes.size()));
    char hex[crypto_hash_sha256_BYTES * 2 + 1];
    sodium_bin2hex(hex, sizeof hex, digest, sizeof digest);
    return QByteArray(hex, crypto_hash_sha256_BYTES * 2);
}

} // namespace zuv::erac
