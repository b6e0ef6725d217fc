#include "platform/zuv_ini_text.h"

#include <QStringDecoder>

#include <array>

namespace zuv {

namespace {
// Bytes 0x80..0xFF in Windows-1250. The converter maps the five bytes the code page leaves
// unassigned to C1 controls, which would pass for text; they are U+FFFD here.
const std::array<char16_t, 128>& cp1250High()
{
    static const std::array<char16_t, 128> table = [] {
        std::array<char16_t, 128> t{};
        for (int b = 0; b < 128; ++b) {
            QStringDecoder cp1250("windows-1250");
            const QString c = cp1250.isValid() ? cp1250.decode(QByteArray(1, char(0x80 + b))) : QString();
            t[size_t(b)] = c.size() == 1 ? c.front().unicode() : char16_t(0x80 + b);
        }
        for (const int unassigned : {0x81, 0x83, 0x88, 0x90, 0x98})
            t[size_t(unassigned - 0x80)] = 0xFFFD;
        return t;
    }();
    return table;
}
} // namespace

QString zuvDecodeIni(const QByteArray& bytes)
{
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8.decode(bytes);
    if (utf8.hasError()) {
        const auto& high = cp1250High();
        text.resize(bytes.size());
        QChar* out = text.data();
        for (const char c : bytes) {
            const auto b = static_cast<unsigned char>(c);
            *out++ = b < 0x80 ? QChar(b) : QChar(high[b - 0x80]);
        }
    } else if (text.startsWith(QChar(0xFEFF))) {
        text.remove(0, 1);
    }
    return text;
}

} // namespace zuv
