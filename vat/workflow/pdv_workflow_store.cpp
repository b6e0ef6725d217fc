/*
 * Saves a finished run's files as one JSON document per result and puts the newest matching one
 * back into a later run. The document's text is stored as a string inside a small wrapper that
 * also holds its SHA-256, so a save builds text twice and a restore parses twice. The file name
 * starts with a digest of the run's inputs, which ties a save to the runs that may reuse it. A
 * restore then compares the recorded source and binary digests with the current ones, and writes
 * into the run's arrays only after every check and decode has passed.
 */
#include "vat/workflow/pdv_workflow_store.h"

#include "legacy/interpreter/zuv_error.h"
#include "platform/app_error.h"
#include "platform/zuv_ordered_json.h"
#include "platform/zuv_standard_paths.h"
#include "vat/workflow/pdv_saved_arrays.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUtf8StringView>

#include <algorithm>
#include <chrono>
#include <cstring>

#if defined(Q_OS_UNIX)
#include <unistd.h>
#endif

namespace zuv {

namespace {

// Goes into the digest made by key(), so changing this text makes every earlier saved file
// unfindable. The payload's own version number is separate and is checked after parsing.
const char* const kFormat = "pdv-workflow-1";

// Lowercase hex, 64 characters. The recorded digests are compared with this output as text, so the
// case matters.
QString sha256(QByteArrayView bytes)
{
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

// A JSON string as the ordered JSON writer spells it: '"', '\\' and control characters escaped,
// everything else as it is.
void appendString(QByteArray& out, QByteArrayView utf8)
{
    static const char* hex = "0123456789abcdef";
    out.append('"');
    const char* p = utf8.data();
    const char* end = p + utf8.size();
    while (p < end) {
        // Plain bytes are copied as one run, not byte by byte, which matters for long payloads.
        // The unsigned cast keeps UTF-8 bytes from 0x80 up from counting as negative, and so as
        // control characters, where char is signed.
        const char* run = p;
        while (p < end && *p != '"' && *p != '\\' && static_cast<unsigned char>(*p) >= 0x20)
            ++p;
        out.append(run, p - run);
        if (p == end)
            break;
        const unsigned char c = static_cast<unsigned char>(*p++);
        switch (c) {
        case '"': out.append("\\\""); break;
        case '\\': out.append("\\\\"); break;
        case '\b': out.append("\\b"); break;
        case '\f': out.append("\\f"); break;
        case '\n': out.append("\\n"); break;
        case '\r': out.append("\\r"); break;
        case '\t': out.append("\\t"); break;
        default:
            out.append("\\u00");
            out.append(hex[c >> 4]);
            out.append(hex[c & 15]);
        }
    }
    out.append('"');
}

void appendString(QByteArray& out, const QString& text)
{
    appendString(out, QByteArrayView(text.toUtf8()));
}

// Keeps the order of the pairs and does not merge repeated names; an empty list gives {}.
void appendObject(QByteArray& out, const std::vector<std::pair<QString, QString>>& pairs)
{
    out.append('{');
    bool first = true;
    for (const auto& [name, value] : pairs) {
        if (!first)
            out.append(',');
        first = false;
        appendString(out, name);
        out.append(':');
        appendString(out, value);
    }
    out.append('}');
}

// A strict reader of the store's own JSON: texts stay UTF-8 and, when they hold no escape, point
// into the buffer read (which must outlive them), so a large payload is never copied as a whole
// more than once.
struct Node
{
    enum class Kind { Null, Bool, Number, Text, List, Map };
    Kind kind = Kind::Null;
    // Decoded content for Text, the digits as written for Number. It may be a view into the parsed
    // buffer, so a node must not be read once that buffer is gone.
    QByteArray text;
    bool flag = false;
    std::vector<Node> items;
    // An object's members: names[i] names items[i].
    std::vector<QByteArray> names;

    // With repeated names the first one wins. Null when the name is absent, and for any node that
    // is not a Map, since its names are empty.
    const Node* member(QByteArrayView name) const
    {
        for (size_t i = 0; i < names.size(); ++i)
            if (names[i] == name)
                return &items[i];
        return nullptr;
    }
};

// Thrown at any depth of the reader and caught in parse(), so callers of parse() see only an empty
// result.
struct BadJson
{};

// Recursive descent over one buffer. m_p moves only forward and is compared with m_end before a
// byte is read, because a view need not end in a zero byte.
class Reader
{
public:
    explicit Reader(const QByteArray& bytes)
        : m_p(bytes.constData())
        , m_end(bytes.constData() + bytes.size())
    {}

    Node document()
    {
        Node node = value(0);
        space();
        // Anything but white space after the first value rejects the whole text.
        if (m_p != m_end)
            throw BadJson();
        return node;
    }

private:
    void space()
    {
        while (m_p < m_end && (*m_p == ' ' || *m_p == '\t' || *m_p == '\n' || *m_p == '\r'))
            ++m_p;
    }
    bool literal(const char* word)
    {
        const qsizetype n = qsizetype(std::strlen(word));
        if (m_end - m_p < n || std::memcmp(m_p, word, size_t(n)) != 0)
            return false;
        m_p += n;
        return true;
    }
    Node value(int depth)
    {
        // Bounds the recursion, so deeply nested input ends in BadJson and not in an exhausted
        // stack. The outermost value has depth 0.
        if (depth > 64)
            throw BadJson();
        space();
        if (m_p == m_end)
            throw BadJson();
        Node node;
        const char c = *m_p;
        if (c == '{') {
            node.kind = Node::Kind::Map;
            ++m_p;
            space();
            // The empty object needs its own exit because the loop below demands a member. That
            // also rejects a trailing comma: after ',' string() finds '}' and throws.
            if (m_p < m_end && *m_p == '}') {
                ++m_p;
                return node;
            }
            for (;;) {
                space();
                QByteArray name = string();
                space();
                if (m_p == m_end || *m_p++ != ':')
                    throw BadJson();
                // Name and value are appended as a pair to keep names[i] and items[i] aligned. If
                // the value throws, the whole node is dropped.
                node.names.push_back(std::move(name));
                node.items.push_back(value(depth + 1));
                space();
                if (m_p == m_end)
                    throw BadJson();
                const char next = *m_p++;
                if (next == '}')
                    return node;
                if (next != ',')
                    throw BadJson();
            }
        }
        if (c == '[') {
            node.kind = Node::Kind::List;
            ++m_p;
            space();
            if (m_p < m_end && *m_p == ']') {
                ++m_p;
                return node;
            }
            for (;;) {
                node.items.push_back(value(depth + 1));
                space();
                if (m_p == m_end)
                    throw BadJson();
                const char next = *m_p++;
                if (next == ']')
                    return node;
                if (next != ',')
                    throw BadJson();
            }
        }
        if (c == '"') {
            node.kind = Node::Kind::Text;
            node.text = string();
            return node;
        }
        if (literal("true") || literal("false")) {
            node.kind = Node::Kind::Bool;
            // literal() has already moved past the word, so the letter before the final 'e' tells
            // them apart: 'u' in true, 's' in false.
            node.flag = m_p[-1] == 'e' && m_p[-2] == 'u';
            return node;
        }
        if (literal("null"))
            return node;
        // Whatever matched nothing above is tried as a number, which throws if no digit comes
        // first.
        return number();
    }
    Node number()
    {
        const char* start = m_p;
        auto digits = [&] {
            const char* from = m_p;
            while (m_p < m_end && *m_p >= '0' && *m_p <= '9')
                ++m_p;
            return m_p - from;
        };
        if (m_p < m_end && *m_p == '-')
            ++m_p;
        // A leading zero stands alone: for 01 the number ends after 0, and the caller then throws
        // on the 1.
        if (m_p < m_end && *m_p == '0')
            ++m_p;
        else if (digits() == 0)
            throw BadJson();
        if (m_p < m_end && *m_p == '.') {
            ++m_p;
            if (digits() == 0)
                throw BadJson();
        }
        if (m_p < m_end && (*m_p == 'e' || *m_p == 'E')) {
            ++m_p;
            if (m_p < m_end && (*m_p == '+' || *m_p == '-'))
                ++m_p;
            if (digits() == 0)
                throw BadJson();
        }
        Node node;
        node.kind = Node::Kind::Number;
        // Copied, unlike unescaped strings, and never converted, so no precision is lost and 1 and
        // 1.0 remain different texts.
        node.text = QByteArray(start, m_p - start);
        return node;
    }
    int hex4()
    {
        if (m_end - m_p < 4)
            throw BadJson();
        int v = 0;
        for (int i = 0; i < 4; ++i) {
            const char c = *m_p++;
            v <<= 4;
            if (c >= '0' && c <= '9')
                v |= c - '0';
            else if (c >= 'a' && c <= 'f')
                v |= c - 'a' + 10;
            else if (c >= 'A' && c <= 'F')
                v |= c - 'A' + 10;
            else
                throw BadJson();
        }
        return v;
    }
    QByteArray string()
    {
        if (m_p == m_end || *m_p != '"')
            throw BadJson();
        const char* start = ++m_p;
        while (m_p < m_end && *m_p != '"' && *m_p != '\\') {
            if (static_cast<unsigned char>(*m_p) < 0x20)
                throw BadJson();
            ++m_p;
        }
        if (m_p == m_end)
            throw BadJson();
        // No escape was met, so the result is a view without a copy. The length is taken before
        // the increment, which then steps over the closing quote.
        if (*m_p == '"')
            return QByteArray::fromRawData(start, m_p++ - start);
        // The first escape forces an own buffer: the part already scanned is copied and the rest
        // is appended piece by piece.
        QByteArray out(start, m_p - start);
        while (true) {
            if (m_p == m_end)
                throw BadJson();
            const char c = *m_p++;
            if (c == '"')
                return out;
            if (static_cast<unsigned char>(c) < 0x20)
                throw BadJson();
            if (c != '\\') {
                out.append(c);
                continue;
            }
            if (m_p == m_end)
                throw BadJson();
            const char e = *m_p++;
            switch (e) {
            case '"': out.append('"'); break;
            case '\\': out.append('\\'); break;
            case '/': out.append('/'); break;
            case 'b': out.append('\b'); break;
            case 'f': out.append('\f'); break;
            case 'n': out.append('\n'); break;
            case 'r': out.append('\r'); break;
            case 't': out.append('\t'); break;
            case 'u': {
                char32_t code = char32_t(hex4());
                if (code >= 0xD800 && code <= 0xDBFF && m_end - m_p >= 6 && m_p[0] == '\\' && m_p[1] == 'u') {
                    m_p += 2;
                    const char32_t low = char32_t(hex4());
                    if (low < 0xDC00 || low > 0xDFFF)
                        throw BadJson();
                    code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
                } else if (code >= 0xD800 && code <= 0xDFFF) {
                    throw BadJson();
                }
                out.append(QString::fromUcs4(&code, 1).toUtf8());
                break;
            }
            default:
                throw BadJson();
            }
        }
    }

    const char* m_p;
    const char* m_end;
};

// The nodes returned can point into bytes, so the caller must keep that buffer alive and unchanged
// while using them.
std::optional<Node> parse(const QByteArray& bytes)
{
    try {
        return Reader(bytes).document();
    } catch (const BadJson&) {
        return std::nullopt;
    }
}

// Microseconds since the epoch, never the same twice in one process.
qint64 nowMicros()
{
    static qint64 last = 0;
    const qint64 now =
        std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::system_clock::now().time_since_epoch()).count();
    // If the clock stands still or is set back, the value still grows by one: after 100, readings
    // of 100 and 90 give 101 and 102. File names built from it therefore differ and sort in order
    // of saving.
    last = std::max(now, last + 1);
    return last;
}

// Checks a name from a stored file before it is used as a path. Whole segments are compared, so
// /PDV/../x is refused while /PDV/a..b passes.
bool safeFileKey(const QString& key)
{
    if (!key.startsWith(QLatin1String("/PDV/")))
        return false;
    for (const QStringView segment : QStringView(key).split(QLatin1Char('/')))
        if (segment == u"." || segment == u"..")
            return false;
    return !key.contains(QChar(0));
}

QString resultsFolder()
{
    return paths::localAppData() + QStringLiteral("/ZUVWEB/pdv_workflow");
}

} // namespace

PdvWorkflowStore::PdvWorkflowStore(PdvScope scope)
    : PdvWorkflowStore(std::move(scope), resultsFolder())
{}

PdvWorkflowStore::PdvWorkflowStore(PdvScope scope, QString folder)
    : m_scope(std::move(scope))
    , m_folder(std::move(folder))
{}

// Digest of everything that must be equal for a result to be reused. The values form a JSON list,
// so their borders count: "ab","c" and "a","bc" give different keys. Reordering the list changes
// every key.
QString PdvWorkflowStore::key(PdvWorkflowStoreRun& run) const
{
    ZuvJsonMap scope;
    for (const auto& [name, value] : m_scope)
        scope.set(name, ZuvJsonValue(value));
    const ZuvJsonList parts{ZuvJsonValue(std::move(scope)), ZuvJsonValue(run.sourceHash()),
                            ZuvJsonValue(run.calculationHash()), ZuvJsonValue(run.contextKey()),
                            ZuvJsonValue(run.rulesHash()), ZuvJsonValue(run.helperHash()),
                            ZuvJsonValue(run.inputDigest()), ZuvJsonValue(kFormat)};
    return sha256(zuvCompactJson(ZuvJsonValue(parts)));
}

// Returns the path of the new file or throws AppError. Earlier files of the same key stay in
// place, and restore() picks the latest.
QString PdvWorkflowStore::save(PdvWorkflowStoreRun& run) const
{
    const QString resultKey = key(run);
    const std::vector<std::pair<QString, QString>> sources = run.sourceFingerprints();
    const std::vector<std::pair<QString, QString>> binaries = run.binaryDigests();

    QByteArray payload;
    {
        const std::vector<PdvSavedArrays::File> files = run.files().generated();
        qsizetype size = 256;
        // Base64 turns each started group of 3 bytes into 4 characters, so 4 bytes take (4 + 2) /
        // 3 * 4 = 8. The other 8 cover quotes, colon and comma.
        for (const auto& f : files)
            size += f.key.size() + 8 + (f.bytes.size() + 2) / 3 * 4;
        // Tested on the estimate first, so that an oversized result fails before the large buffer
        // is allocated.
        if (size > kPayloadLimit)
            throw AppError(QStringLiteral("Lokalni PDV rezultat prelazi 64 MB."));
        payload.reserve(size + 4096);
        payload.append("{\"version\":1,\"key\":");
        appendString(payload, resultKey);
        payload.append(",\"sources\":");
        appendObject(payload, sources);
        payload.append(",\"binary_sources\":");
        appendObject(payload, binaries);
        payload.append(",\"files\":{");
        bool first = true;
        for (const auto& f : files) {
            if (!first)
                payload.append(',');
            first = false;
            appendString(payload, f.key);
            payload.append(":\"");
            payload.append(f.bytes.toBase64());
            payload.append('"');
        }
        payload.append("}}");
    }
    // The estimate leaves out the digest lists and any escaping in the names, so the real size is
    // tested again.
    if (payload.size() > kPayloadLimit)
        throw AppError(QStringLiteral("Lokalni PDV rezultat prelazi 64 MB."));

    // Must come before mkpath and the permission change, which would otherwise act on the folder
    // the link points to.
    if (QFileInfo(m_folder).isSymLink())
        throw AppError(QStringLiteral("Neispravan folder PDV rezultata."));
    if (!QDir().mkpath(m_folder))
        throw AppError(QStringLiteral("Folder PDV rezultata nije napravljen."));
    QFile::setPermissions(m_folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

    QByteArray file;
    file.reserve(payload.size() + payload.size() / 16 + 128);
    file.append("{\"sha256\":\"");
    file.append(sha256(payload).toLatin1());
    file.append("\",\"payload\":");
    // The payload is embedded as a string, not as an object, so the digest covers its exact bytes
    // however the wrapper is read.
    appendString(file, QByteArrayView(payload));
    file.append('}');
    // Frees the inner text before writing, since the wrapper now holds a full copy.
    payload = QByteArray();

    const QString path = m_folder + QLatin1Char('/') + resultKey + QLatin1Char('_') + QString::number(nowMicros())
                         + QStringLiteral(".json");
    // The name ends in .tmp, which the pattern in restore() does not match, so a half-written file
    // is never a candidate.
    const QString temporary = path + QStringLiteral(".tmp");
    QFile out(temporary);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw AppError(QStringLiteral("PDV rezultat nije sačuvan: ") + out.errorString());
    out.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    bool written = out.write(file) == file.size() && out.flush();
#if defined(Q_OS_UNIX)
    // The data is forced to disk before the rename; otherwise a crash could leave the final name
    // on incomplete content.
    written = written && ::fsync(out.handle()) == 0;
#endif
    out.close();
    if (!written || !QFile::rename(temporary, path)) {
        QFile::remove(temporary);
        throw AppError(QStringLiteral("PDV rezultat nije sačuvan: ") + out.errorString());
    }
    return path;
}

// True means the files were put back, even when no recapitulation was. A missing or outdated
// result gives false silently, an unreadable one gives false with a message on the run, and a
// linked folder throws.
bool PdvWorkflowStore::restore(PdvWorkflowStoreRun& run) const
{
    const QFileInfo folderInfo(m_folder);
    if (folderInfo.isSymLink())
        throw AppError(QStringLiteral("Neispravan folder PDV rezultata."));
    if (!folderInfo.isDir())
        return false;
    const QString resultKey = key(run);
    QStringList candidates = QDir(m_folder).entryList({resultKey + QStringLiteral("_*.json")},
                                                      QDir::Files | QDir::Hidden | QDir::System);
    if (candidates.isEmpty())
        return false;
    // Times with the same number of digits sort as text in time order, so the last is the newest.
    // Only that one is tried: if it is rejected, older ones are not looked at.
    std::sort(candidates.begin(), candidates.end());
    const QString path = m_folder + QLatin1Char('/') + candidates.last();

    auto passOver = [&](const char* reason) {
        run.addMessage(QString::fromUtf8(reason));
        return false;
    };
    const QFileInfo info(path);
    if (info.isSymLink() || info.size() > kFileLimit)
        return passOver("Neispravan PDV rezultat.");

    QByteArray payload;
    {
        QFile in(path);
        if (!in.open(QIODevice::ReadOnly))
            return passOver("Neispravan PDV rezultat.");
        // Reads one byte over the limit, so a file that grew after the size test is still noticed.
        const QByteArray bytes = in.read(kFileLimit + 1);
        // The reader copies bytes without checking their encoding, so UTF-8 is verified here for
        // the whole file.
        if (bytes.size() > kFileLimit || !QUtf8StringView(bytes).isValidUtf8())
            return passOver("Neispravan PDV rezultat.");
        std::optional<Node> wrapper = parse(bytes);
        const Node* sha = wrapper && wrapper->kind == Node::Kind::Map ? wrapper->member("sha256") : nullptr;
        Node* text = wrapper && wrapper->kind == Node::Kind::Map ? const_cast<Node*>(wrapper->member("payload")) : nullptr;
        if (!text || text->kind != Node::Kind::Text)
            return passOver("Neispravan PDV rezultat.");
        // An unescaped text still points into the file's bytes: detach copies it out of them.
        payload = std::move(text->text);
        payload.detach();
        if (!sha || sha->kind != Node::Kind::Text || QString::fromUtf8(sha->text) != sha256(payload))
            return passOver("Kontrolni zbir PDV rezultata nije ispravan.");
    }

    // The nodes of stored point into payload, which must stay untouched until the files are
    // decoded.
    const std::optional<Node> stored = parse(payload);
    if (!stored || stored->kind != Node::Kind::Map)
        return passOver("Neispravan PDV rezultat.");
    const Node* version = stored->member("version");
    const Node* storedKey = stored->member("key");
    if (!version || version->kind != Node::Kind::Number || version->text != "1" || !storedKey
        || storedKey->kind != Node::Kind::Text || QString::fromUtf8(storedKey->text) != resultKey)
        return false;

    // A missing member counts as an empty list; a member of the wrong kind, or one holding
    // anything but texts, makes the result invalid.
    auto pairs = [](const Node* node, std::vector<std::pair<QString, QByteArray>>& out) {
        if (!node)
            return true;
        if (node->kind != Node::Kind::Map)
            return false;
        for (size_t i = 0; i < node->names.size(); ++i) {
            if (node->items[i].kind != Node::Kind::Text)
                return false;
            out.emplace_back(QString::fromUtf8(node->names[i]), node->items[i].text);
        }
        return true;
    };
    std::vector<std::pair<QString, QByteArray>> sources, binaries, files;
    if (!pairs(stored->member("sources"), sources) || !pairs(stored->member("binary_sources"), binaries)
        || !pairs(stored->member("files"), files))
        return passOver("Neispravan PDV rezultat.");

    // The key alone does not list each source, so every recorded one is read again and hashed. One
    // that is gone or changed makes the result outdated, which is not reported as an error.
    for (const auto& [source, digest] : sources) {
        const std::optional<QString> text = run.currentSource(source);
        if (!text || sha256(text->toUtf8()).toLatin1() != digest)
            return false;
    }
    for (const auto& [name, digest] : binaries) {
        const std::optional<QByteArray> bytes = run.binarySource(name);
        if (!bytes || sha256(*bytes).toLatin1() != digest)
            return false;
    }
    // Everything is decoded before anything is written, so a bad name or bad Base64 in the last
    // entry leaves the run's arrays as they were.
    std::vector<std::pair<QString, QByteArray>> decoded;
    decoded.reserve(files.size());
    for (auto& [name, encoded] : files) {
        if (!safeFileKey(name))
            return passOver("Neispravna putanja PDV rezultata.");
        auto result = QByteArray::fromBase64Encoding(encoded, QByteArray::AbortOnBase64DecodingErrors);
        if (!result)
            return passOver("Neispravan PDV rezultat.");
        decoded.emplace_back(name, std::move(*result));
        encoded = QByteArray();
    }
    // The encoded texts are views into payload, so they go first. The decoded names and bytes own
    // their data.
    files.clear();
    payload = QByteArray();
    PdvSavedArrays& arrays = run.files();
    for (auto& [name, bytes] : decoded)
        arrays.writeBytes(name, bytes);

    ZuvArray done;
    try {
        done = arrays.load(QStringLiteral("/pdv/period_REK_DONE.VAR"));
    } catch (const ZuvError&) {
        // A marker that no longer decodes is no finished recapitulation.
        return true;
    }
    // Ten items with a closing status of READY or WARNINGS mark a finished recapitulation. With
    // any other marker the restored files stay, but the run is not given a recapitulation.
    if (done->items.size() == 10 && done->items[9].isText()
        && (done->items[9].text() == QLatin1String("READY") || done->items[9].text() == QLatin1String("WARNINGS")))
        run.restoreRecapitulation(done, arrays.bytes(QStringLiteral("/pdv/recap.pdf")));
    return true;
}

} // namespace zuv
