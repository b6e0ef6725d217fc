#include "reports/editor/zuv_editor_reply.h"

#include <QJsonObject>
#include <QString>

#include <optional>

namespace zuv {

namespace {

// Below this a reply is small enough for the general reader alone.
constexpr qsizetype kLargeReply = 64 * 1024;

bool isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

qsizetype skipSpace(const QByteArray& b, qsizetype i)
{
    while (i < b.size() && isSpace(b[i]))
        ++i;
    return i;
}

// Past the closing quote of the string whose opening quote is at `at`; -1 when it does not close.
qsizetype stringEnd(const QByteArray& b, qsizetype at)
{
    for (qsizetype i = at + 1; i < b.size(); ++i) {
        if (b[i] == '\\')
            ++i;
        else if (b[i] == '"')
            return i + 1;
    }
    return -1;
}

// Past the value that begins at `at`; -1 when it does not end. Only its extent is read: whether
// it is well formed is for the general reader to say.
qsizetype valueEnd(const QByteArray& b, qsizetype at)
{
    if (at >= b.size())
        return -1;
    if (b[at] == '"')
        return stringEnd(b, at);
    if (b[at] == '{' || b[at] == '[') {
        int depth = 0;
        for (qsizetype i = at; i < b.size(); ++i) {
            const char c = b[i];
            if (c == '"') {
                i = stringEnd(b, i);
                if (i < 0)
                    return -1;
                --i;
            } else if (c == '{' || c == '[') {
                ++depth;
            } else if ((c == '}' || c == ']') && --depth == 0) {
                return i + 1;
            }
        }
        return -1;
    }
    qsizetype i = at;
    while (i < b.size() && !isSpace(b[i]) && b[i] != ',' && b[i] != '}' && b[i] != ']')
        ++i;
    return i > at ? i : -1;
}

// The characters between the quotes of a JSON string: printable ASCII, the escapes of one letter
// and well-formed UTF-8 outside the surrogates and the noncharacters; nothing for anything else.
std::optional<QString> decodedString(const char* p, const char* end)
{
    QString out(end - p, Qt::Uninitialized); // never more UTF-16 units than bytes
    char16_t* w = reinterpret_cast<char16_t*>(out.data());
    const char16_t* const first = w;
    while (p < end) {
        const auto c = static_cast<unsigned char>(*p);
        if (c == '\\') {
            if (++p == end)
                return std::nullopt;
            switch (*p) {
            case '"': *w++ = u'"'; break;
            case '\\': *w++ = u'\\'; break;
            case '/': *w++ = u'/'; break;
            case 'b': *w++ = u'\b'; break;
            case 'f': *w++ = u'\f'; break;
            case 'n': *w++ = u'\n'; break;
            case 'r': *w++ = u'\r'; break;
            case 't': *w++ = u'\t'; break;
            default: return std::nullopt; // \u and anything unknown
            }
            ++p;
            continue;
        }
        if (c < 0x80) {
            if (c < 0x20 || c == '"')
                return std::nullopt;
            *w++ = c;
            ++p;
            continue;
        }
        int more = 0;
        char32_t u = 0;
        if (c >= 0xC2 && c <= 0xDF) {
            more = 1;
            u = c & 0x1F;
        } else if (c >= 0xE0 && c <= 0xEF) {
            more = 2;
            u = c & 0x0F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            more = 3;
            u = c & 0x07;
        } else {
            return std::nullopt;
        }
        if (end - p <= more)
            return std::nullopt;
        for (int k = 1; k <= more; ++k) {
            const auto next = static_cast<unsigned char>(p[k]);
            if ((next & 0xC0) != 0x80)
                return std::nullopt;
            u = (u << 6) | (next & 0x3F);
        }
        const char32_t least = more == 1 ? 0x80 : more == 2 ? 0x800 : 0x10000;
        if (u < least || u > 0x10FFFF || (u >= 0xD800 && u <= 0xDFFF) || (u >= 0xFDD0 && u <= 0xFDEF) || (u & 0xFFFE) == 0xFFFE)
            return std::nullopt;
        if (u >= 0x10000) {
            *w++ = QChar::highSurrogate(u);
            *w++ = QChar::lowSurrogate(u);
        } else {
            *w++ = char16_t(u);
        }
        p += more + 1;
    }
    out.truncate(w - first);
    return out;
}

// The large reply read in two: its top-level "text" string here, the rest with an empty text by
// the general reader; nothing when the reply is not of that form.
std::optional<QJsonDocument> splitRead(const QByteArray& b)
{
    qsizetype i = skipSpace(b, 0);
    if (i >= b.size() || b[i] != '{')
        return std::nullopt;
    i = skipSpace(b, i + 1);
    qsizetype textStart = -1;
    qsizetype textEnd = -1;
    while (true) {
        if (i >= b.size() || b[i] != '"')
            return std::nullopt;
        const qsizetype keyEnd = stringEnd(b, i);
        if (keyEnd < 0)
            return std::nullopt;
        const QByteArrayView key(b.constData() + i + 1, keyEnd - i - 2);
        if (key.contains('\\'))
            return std::nullopt;
        i = skipSpace(b, keyEnd);
        if (i >= b.size() || b[i] != ':')
            return std::nullopt;
        i = skipSpace(b, i + 1);
        const qsizetype end = valueEnd(b, i);
        if (end < 0)
            return std::nullopt;
        if (key == "text") {
            if (textStart >= 0 || b[i] != '"')
                return std::nullopt;
            textStart = i;
            textEnd = end;
        }
        i = skipSpace(b, end);
        if (i < b.size() && b[i] == ',') {
            i = skipSpace(b, i + 1);
            continue;
        }
        if (i < b.size() && b[i] == '}' && skipSpace(b, i + 1) == b.size())
            break;
        return std::nullopt;
    }
    if (textStart < 0)
        return std::nullopt;
    std::optional<QString> text = decodedString(b.constData() + textStart + 1, b.constData() + textEnd - 1);
    if (!text)
        return std::nullopt;
    const QJsonDocument rest = QJsonDocument::fromJson(b.left(textStart + 1) + b.mid(textEnd - 1));
    if (!rest.isObject())
        return std::nullopt;
    QJsonObject object = rest.object();
    object.insert(QStringLiteral("text"), *text);
    return QJsonDocument(object);
}

} // namespace

QJsonDocument zuvEditorReplyDocument(const QByteArray& body)
{
    if (body.size() >= kLargeReply)
        if (std::optional<QJsonDocument> read = splitRead(body))
            return *read;
    return QJsonDocument::fromJson(body);
}

} // namespace zuv
