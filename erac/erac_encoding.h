#pragma once

#include <QByteArray>

#include <optional>

namespace zuv::erac {

// Standard Base64 with padding, no line breaks.
QByteArray base64(const QByteArray& bytes);
// Strict standard Base64; none for any other text.
std::optional<QByteArray> fromBase64(const QByteArray& text);
// SHA-256 as 64 lower-case hexadecimal digits.
QByteArray sha256Hex(const QByteArray& bytes);

} // namespace zuv::erac
