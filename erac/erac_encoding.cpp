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

QByteArray base64(const QByteArray& bytes)
{
    ensureSodium();
    const size_t length = sodium_base64_encoded_len(size_t(bytes.size()), sodium_base64_VARIANT_ORIGINAL);
    QByteArray text(qsizetype(length), Qt::Uninitialized);
    sodium_bin2base64(text.data(), length, reinterpret_cast<const unsigned char*>(bytes.constData()),
        size_t(bytes.size()), sodium_base64_VARIANT_ORIGINAL);
    text.chop(1); // the terminating NUL
    return text;
}

std::optional<QByteArray> fromBase64(const QByteArray& text)
{
    ensureSodium();
    QByteArray bytes(text.size() / 4 * 3 + 3, Qt::Uninitialized);
    size_t length = 0;
    const char* end = nullptr;
    if (sodium_base642bin(reinterpret_cast<unsigned char*>(bytes.data()), size_t(bytes.size()), text.constData(),
            size_t(text.size()), nullptr, &length, &end, sodium_base64_VARIANT_ORIGINAL)
            != 0
        || end != text.constData() + text.size())
        return std::nullopt;
    bytes.truncate(qsizetype(length));
    return bytes;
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
