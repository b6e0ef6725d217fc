/*
 * Registers the file, folder and path functions of the interpreted language on a runtime and
 * carries out their disk work as JSON requests on the "file" route. An opened file is held whole
 * in memory with a position and a dirty flag; reads, seeks and writes work on that buffer, and
 * changed content is sent back when the handle or the whole object is closed. Handle functions and
 * several path functions share one last-error number, which FERROR returns. Text is taken as UTF-8
 * when its bytes are valid UTF-8 and as CP852 otherwise, and writes through an opened handle keep
 * that choice.
 */
#include "legacy/data/zuv_local_files.h"

#include "legacy/interpreter/zuv_cp852.h"
#include "legacy/data/zuv_codec.h"
#include "legacy/interpreter/zuv_error.h"
#include "legacy/interpreter/zuv_xbase_binary.h"

#include <algorithm>
#include <QJsonArray>
#include <QStringDecoder>

namespace zuv {

namespace {

QString textForm(const ZuvValue& v)
{
    return v.isText() ? v.text() : zuvDisplayText(v);
}

// Gives 0 when the answer has no numeric error, so such an answer counts as a success.
int errorCode(const QJsonObject& answer)
{
    const QJsonValue e = answer.value(QStringLiteral("error"));
    return e.isDouble() ? int(e.toInteger()) : 0;
}

QByteArray bytesOf(const QJsonObject& answer)
{
    return QByteArray::fromBase64(answer.value(QStringLiteral("bytes")).toString().toLatin1());
}

ZuvValue decodedValue(const QJsonObject& answer)
{
    return zuvNormalize(zuvDecode(answer.value(QStringLiteral("value"))));
}

} // namespace

// Each source table is paired by position with the target table below it, so the two strings of a
// pair must keep equal length and order. For example "[kola" becomes "Skola", or stays as it is
// with keepBrackets. Without full, only the first pair is applied and a real "Š" is left alone.
QString zuvBezYu(const QString& text, bool full, bool keepBrackets)
{
    static const QString yuscii = QStringLiteral("[]@\\^{}`|~");
    static const QString yusciiTo = QStringLiteral("SCZDCsczdc");
    static const QString letters = QStringLiteral("ŠČŽĐĆšćžđč");
    static const QString lettersTo = QStringLiteral("SCZDCsczdc");
    static const QString cp1250 = QStringLiteral("Ź¦Ń¬ç†§ź");
    static const QString cp1250To = QStringLiteral("CZDCsczc");
    QString out = text;
    for (QChar& c : out) {
        qsizetype i = yuscii.indexOf(c);
        if (i >= 0) {
            if (!(keepBrackets && (c == u'[' || c == u']' || c == u'@')))
                c = yusciiTo[i];
            // A bracket that was kept on purpose also ends here, so the later tables do not see
            // it.
            continue;
        }
        if (!full)
            continue;
        if ((i = letters.indexOf(c)) >= 0)
            c = lettersTo[i];
        else if ((i = cp1250.indexOf(c)) >= 0)
            c = cp1250To[i];
    }
    return out;
}

// The encoding is decided from the whole content, not declared anywhere. Empty and pure ASCII
// bytes are valid UTF-8, so they report utf8 as true; a single invalid sequence sends the complete
// content through CP852 instead. A leading byte order mark is not part of the returned text.
QString ZuvLocalFiles::decodeText(const QByteArray& bytes, bool* utf8)
{
    // Stateless makes a sequence cut off at the end count as an error instead of being held for a
    // next call.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(bytes);
    if (!decoder.hasError()) {
        if (text.startsWith(QChar(0xFEFF)))
            text.remove(0, 1);
        if (utf8)
            *utf8 = true;
        return text;
    }
    if (utf8)
        *utf8 = false;
    return decode852(bytes);
}

// The array store is built from m_request, not from the parameter, which has been moved from by
// then; m_request must therefore be initialised first. The registered functions capture this
// object by pointer, so it must outlive every call the runtime makes to them.
ZuvLocalFiles::ZuvLocalFiles(ZuvRuntime& runtime, ZuvRouteRequest request)
    : m_rt(runtime)
    , m_request(std::move(request))
    , m_arrays(std::make_unique<ZuvFArrayStore>(m_request))
{
    install();
    registerZuvXbaseBinary(m_rt);
    m_arrays->install(m_rt);
    registerZuvIniRuntime(
        m_rt, [this](const QString& name) { return iniRead(name); },
        [this](const QString& name, const QString& text, const std::optional<QString>& expected) {
            iniWrite(name, text, expected);
        });
}

// The two common keys are inserted last, so they replace entries of the same name in extra.
QJsonObject ZuvLocalFiles::send(const QString& operation, const QString& name, QJsonObject extra)
{
    extra.insert(QStringLiteral("operation"), operation);
    extra.insert(QStringLiteral("name"), name);
    return m_request(QStringLiteral("file"), extra);
}

void ZuvLocalFiles::setErrorFrom(const QJsonObject& answer)
{
    m_lastError = errorCode(answer);
}

// Looks up the handle number in the first argument, taking 0 when it is absent. An unknown number
// sets error 6 and gives null, which each caller turns into its own failure value. The pointer is
// valid only until the handle is erased from m_handles.
ZuvLocalFiles::Handle* ZuvLocalFiles::handle(const ZuvArgs& a)
{
    const std::int64_t n = a.has(0) ? zuvInteger(a[0]) : 0;
    const auto it = m_handles.find(int(n));
    if (it == m_handles.end()) {
        m_lastError = 6;
        return nullptr;
    }
    return &it->second;
}

// Sends the complete buffer, not just the changed part. The dirty flag is cleared only after the
// answer confirms the write, so a handle whose save failed still counts as unsaved.
void ZuvLocalFiles::flush(Handle& h)
{
    if (!h.dirty)
        return;
    const QJsonObject answer = send(QStringLiteral("write"), h.name, {{QStringLiteral("bytes"), QString::fromLatin1(h.bytes.toBase64())}});
    if (answer.value(QStringLiteral("value")) != QJsonValue(true))
        throw ZuvError(QStringLiteral("Nije sačuvan fajl ") + h.name);
    h.dirty = false;
}

// Saves every open handle before reporting trouble: one refused file does not keep the others from
// being written, and the first error is thrown at the end. A cancellation stops the loop at once.
// In both cases the handles are dropped, so a second call finds nothing to save.
void ZuvLocalFiles::close()
{
    std::optional<ZuvError> failure;
    for (auto& [number, h] : m_handles) {
        try {
            flush(h);
        } catch (const ZuvCancelled&) {
            m_handles.clear();
            throw;
        } catch (const ZuvError& e) {
            if (!failure)
                failure = e;
        }
    }
    m_handles.clear();
    if (failure)
        throw *failure;
}

// Numbers only count up and are not reused after a close, so an old number cannot reach a newer
// file. The cap applies to handles open at the same time.
int ZuvLocalFiles::openHandle(Handle h)
{
    if (int(m_handles.size()) >= kMaxHandles)
        throw ZuvError(QStringLiteral("Previše otvorenih fajlova"));
    const int number = m_nextHandle++;
    m_handles.emplace(number, std::move(h));
    m_lastError = 0;
    return number;
}

// Overwrites at the current position and lengthens the buffer when needed. A position beyond the
// end leaves a gap of zero bytes: writing 3 bytes at position 10 of a 4-byte buffer gives 13
// bytes, with 4 to 9 zero. The limit is checked before anything changes, so a refused write leaves
// buffer and position as they were.
qsizetype ZuvLocalFiles::write(Handle& h, const QByteArray& bytes)
{
    if (h.position + bytes.size() > kLimit)
        throw ZuvError(QStringLiteral("ZUV fajl prelazi limit od 8 MB"));
    if (h.bytes.size() < h.position + bytes.size())
        h.bytes.resize(h.position + bytes.size(), '\0');
    std::memcpy(h.bytes.data() + h.position, bytes.constData(), size_t(bytes.size()));
    h.position += bytes.size();
    h.dirty = true;
    m_lastError = 0;
    return bytes.size();
}

// Only error 2, a missing file, gives an empty result. Other failures throw, so that an unreadable
// file is not mistaken for an absent one.
std::optional<QString> ZuvLocalFiles::iniRead(const QString& name)
{
    const QJsonObject answer = send(QStringLiteral("read"), name);
    if (answer.value(QStringLiteral("found")) == QJsonValue(true))
        return decodeText(bytesOf(answer));
    if (errorCode(answer) == 2)
        return std::nullopt;
    throw ZuvError(QStringLiteral("T_INI fajl se ne može čitati"));
}

// Reads the file again and compares its text with what the caller started from, where an empty
// optional means that no file existed. A difference throws before anything is written, so a change
// made meanwhile is not overwritten.
void ZuvLocalFiles::iniWrite(const QString& name, const QString& text, const std::optional<QString>& expected)
{
    const QJsonObject answer = send(QStringLiteral("read"), name);
    const bool found = answer.value(QStringLiteral("found")) == QJsonValue(true);
    if (!found && errorCode(answer) != 2)
        throw ZuvError(QStringLiteral("T_INI fajl se ne može čitati pre čuvanja"));
    const QByteArray current = found ? bytesOf(answer) : QByteArray();
    bool utf8 = false;
    const std::optional<QString> now = found ? std::optional<QString>(decodeText(current, &utf8)) : std::nullopt;
    if (now != expected)
        throw ZuvError(QStringLiteral("T_INI fajl je promenjen tokom unosa"));
    // An existing UTF-8 file stays UTF-8; a new file or one in CP852 is written in CP852.
    const QByteArray bytes = found && utf8 ? text.toUtf8() : encode852(text);
    // The bytes just read go along as expected_bytes, null for a new file, which tells the
    // receiver what content this save is based on.
    const QJsonObject written =
        send(QStringLiteral("write"), name,
             {{QStringLiteral("bytes"), QString::fromLatin1(bytes.toBase64())},
              {QStringLiteral("expected_bytes"), found ? QJsonValue(QString::fromLatin1(current.toBase64())) : QJsonValue()}});
    if (written.value(QStringLiteral("value")) != QJsonValue(true))
        throw ZuvError(QStringLiteral("T_INI fajl nije sačuvan"));
}

void ZuvLocalFiles::install()
{
    auto reg = [this](const char* name, ZuvFunction f) { m_rt.registerFunction(QString::fromLatin1(name), std::move(f)); };

    reg("FOPEN", [this](ZuvRuntime&, const ZuvArgs& a) {
        const QString name = a.text(0);
        const std::int64_t mode = a.has(1) ? zuvInteger(a[1]) : 0;
        // The low two bits select the access: 0 opens for reading, 1 and 2 also allow writing, and
        // 3 is refused. Bits 16, 32 and 64 are accepted without effect. So 18 (2 + 16) opens a
        // writable handle, while 4 throws.
        if ((mode & 3) == 3 || (mode & ~std::int64_t(1 | 2 | 16 | 32 | 64)) != 0)
            throw ZuvError(QStringLiteral("FOpen: nepodržan režim"));
        const QJsonObject answer = send(QStringLiteral("read"), name);
        if (answer.value(QStringLiteral("found")) != QJsonValue(true)) {
            m_lastError = 2;
            return ZuvValue(-1);
        }
        Handle h;
        h.name = name;
        h.writable = (mode & 3) != 0;
        h.bytes = bytesOf(answer);
        // Called only for its encoding result, which later reads and writes on this handle follow.
        decodeText(h.bytes, &h.utf8);
        return ZuvValue(openHandle(std::move(h)));
    });
    reg("FCREATE", [this](ZuvRuntime&, const ZuvArgs& a) {
        const QString name = a.text(0);
        if (a.has(1) && zuvInteger(a[1]) != 0)
            throw ZuvError(QStringLiteral("FCreate: atribut nije podržan"));
        Handle h;
        h.name = name;
        h.writable = true;
        // Marked dirty although empty, because flush skips a clean handle and the file would not
        // be created.
        h.dirty = true;
        const int number = openHandle(std::move(h));
        try {
            flush(m_handles.at(number)); // the empty file exists from now on
        } catch (...) {
            // A refused file is not left open: the run's end would try it again and say so twice.
            m_handles.erase(number);
            throw;
        }
        return ZuvValue(number);
    });
    reg("FCLOSE", [this](ZuvRuntime&, const ZuvArgs& a) {
        const std::int64_t n = a.has(0) ? zuvInteger(a[0]) : 0;
        auto it = m_handles.find(int(n));
        if (it == m_handles.end()) {
            m_lastError = 6;
            return ZuvValue(false);
        }
        // The handle leaves the map before the save. If flush throws, the number is already gone
        // and close does not try the same file again.
        Handle h = std::move(it->second);
        m_handles.erase(it);
        flush(h);
        m_lastError = 0;
        return ZuvValue(true);
    });
    reg("FERROR", [this](ZuvRuntime&, const ZuvArgs&) { return ZuvValue(m_lastError); });
    reg("FEOF", [this](ZuvRuntime&, const ZuvArgs& a) {
        Handle* h = handle(a);
        // An unknown handle counts as at its end, so a loop that reads until FEOF stops.
        if (!h)
            return ZuvValue(true);
        m_lastError = 0;
        return ZuvValue(h->position >= h->bytes.size());
    });
    reg("FSEEK", [this](ZuvRuntime&, const ZuvArgs& a) {
        Handle* h = handle(a);
        if (!h)
            return ZuvValue(-1);
        const std::int64_t offset = a.has(1) ? zuvInteger(a[1]) : 0;
        const std::int64_t origin = a.has(2) ? zuvInteger(a[2]) : 0;
        if (origin < 0 || origin > 2)
            throw ZuvError(QStringLiteral("FSeek: neispravan početak"));
        // Origin 0 counts from the start, 1 from the current position and 2 from the end: offset
        // -10 with origin 2 in a 100-byte file gives 90. A target past the end is allowed up to
        // the limit; the buffer grows only when something is written there.
        const std::int64_t base = origin == 0 ? 0 : origin == 1 ? h->position : h->bytes.size();
        const std::int64_t target = base + offset;
        if (target < 0 || target > kLimit)
            throw ZuvError::argument(QStringLiteral("FSeek: pozicija van opsega"));
        h->position = target;
        m_lastError = 0;
        return ZuvValue(target);
    });
    reg("FREADLINE", [this](ZuvRuntime&, const ZuvArgs& a) {
        if (a.has(1))
            throw ZuvError(QStringLiteral("FReadLine: parametar po referenci nije podržan"));
        Handle* h = handle(a);
        if (!h)
            return ZuvValue(QString());
        // The maximum counts bytes, line ending included, not characters.
        const std::int64_t max = a.has(2) ? zuvInteger(a[2]) : kLimit;
        if (max < 1 || max > kLimit)
            throw ZuvError(QStringLiteral("Neispravna dužina"));
        const qsizetype start = h->position;
        qsizetype end = start;
        // Stops after the newline or after max bytes. With "ab\r\ncd" the first call returns "ab"
        // and leaves the position at 4, the next returns "cd". A longer line is continued by the
        // following call. At the end of the file the result is empty text, the same as for a blank
        // line, so only FEOF tells them apart.
        while (end < h->bytes.size() && end - start < max) {
            const char c = h->bytes[end++];
            if (c == '\n')
                break;
        }
        h->position = end;
        QByteArray line = h->bytes.mid(start, end - start);
        while (!line.isEmpty() && (line.back() == '\n' || line.back() == '\r'))
            line.chop(1);
        m_lastError = 0;
        if (!h->utf8)
            return ZuvValue(decode852(line));
        QString text = QString::fromUtf8(line);
        if (text.startsWith(QChar(0xFEFF)))
            text.remove(0, 1);
        return ZuvValue(text);
    });
    // Shared by the write functions; returns the number of bytes written, or 0 with error 6 for an
    // unknown handle and 9 for one opened for reading. The text is encoded first and then cut, so
    // the count is in bytes: "Šta" in a UTF-8 file is four bytes, and a count of 2 keeps only "Š".
    // A count above the length adds no padding.
    auto writeValue = [this](const ZuvArgs& a, const QString& text, bool counted) -> std::int64_t {
        Handle* h = handle(a);
        if (!h)
            return 0;
        if (!h->writable) {
            m_lastError = 9;
            return 0;
        }
        QByteArray bytes = h->utf8 ? text.toUtf8() : encode852(text);
        if (counted && a.has(2)) {
            const std::int64_t count = zuvInteger(a[2]);
            if (count < 0)
                throw ZuvError(QStringLiteral("FWrite: negativna dužina"));
            if (count < bytes.size())
                bytes.truncate(qsizetype(count));
        }
        return write(*h, bytes);
    };
    reg("FWRITE", [writeValue](ZuvRuntime&, const ZuvArgs& a) {
        return ZuvValue(writeValue(a, textForm(a.arg(1)), true));
    });
    // Gives no result value, so a failed line write shows only in FERROR. A length argument is
    // ignored here.
    auto writeLine = [writeValue](ZuvRuntime&, const ZuvArgs& a) {
        writeValue(a, textForm(a.arg(1)) + QStringLiteral("\r\n"), false);
        return ZuvValue();
    };
    reg("FWRITE_LN", writeLine);
    reg("FWRITELINE", writeLine);

    reg("FILE", [this](ZuvRuntime&, const ZuvArgs& a) {
        // A blank name is answered without a request and clears the last error.
        if (!a.has(0) || textForm(a[0]).trimmed().isEmpty()) {
            m_lastError = 0;
            return ZuvValue(false);
        }
        const QJsonObject answer = send(QStringLiteral("exists"), textForm(a[0]));
        setErrorFrom(answer);
        return ZuvValue(answer.value(QStringLiteral("value")).toBool());
    });
    auto isdir = [this](ZuvRuntime&, const ZuvArgs& a) {
        const QJsonObject answer = send(QStringLiteral("isdir"), textForm(a.arg(0)));
        setErrorFrom(answer);
        return ZuvValue(answer.value(QStringLiteral("value")).toBool());
    };
    reg("ISDIR", isdir);
    reg("C_ISDIR", isdir);
    reg("FERASE", [this](ZuvRuntime&, const ZuvArgs& a) {
        const QJsonObject answer = send(QStringLiteral("erase"), textForm(a.arg(0)));
        setErrorFrom(answer);
        return zuvNormalize(zuvDecode(answer.value(QStringLiteral("value"))));
    });
    auto readFile = [this](ZuvRuntime&, const ZuvArgs& a) {
        const QJsonObject answer = send(QStringLiteral("read"), a.text(0));
        setErrorFrom(answer);
        // A failed read gives empty text, the same as an empty file; FERROR carries the code that
        // tells them apart.
        if (answer.value(QStringLiteral("found")) != QJsonValue(true))
            return ZuvValue(QString());
        return ZuvValue(decodeText(bytesOf(answer)));
    };
    reg("READFILE", readFile);
    reg("FILE_READ", readFile);
    reg("READ_TEXT", [this](ZuvRuntime&, const ZuvArgs& a) {
        const QString name = textForm(a.arg(0));
        const QJsonObject answer = send(QStringLiteral("read"), name);
        if (answer.value(QStringLiteral("found")) != QJsonValue(true)) {
            // Only an explicit logical false as second argument turns a missing file into an empty
            // array; otherwise it throws. Neither outcome changes the last error.
            if (a.size() > 1 && a[1].isLogical() && !a[1].logical())
                return ZuvValue(zuvNewArray());
            throw ZuvError(QStringLiteral("Fajl ne postoji: ") + name);
        }
        QByteArray bytes = bytesOf(answer);
        const bool clean = zuvTruth(a.arg(2));
        // Drops the byte values 0 to 2 and 251 to 255. This comes before decoding, so the
        // remaining bytes decide which encoding is used.
        if (clean) {
            QByteArray kept;
            kept.reserve(bytes.size());
            for (const char c : std::as_const(bytes)) {
                const quint8 b = quint8(c);
                if (b > 2 && b < 251)
                    kept.append(c);
            }
            bytes = kept;
        }
        const QString text = decodeText(bytes);
        QStringList pieces;
        // The caller's separator applies only together with cleaning; without it, each usual line
        // ending splits the text.
        if (clean) {
            const QString separator = a.has(3) ? textForm(a[3]) : QStringLiteral("\r\n");
            if (separator.isEmpty())
                throw ZuvError(QStringLiteral("Read_Text: prazan separator"));
            pieces = text.split(separator);
        } else {
            // The two-character ending must come first in the pattern, or each CR LF would count
            // as two breaks and add an empty line.
            static const QRegularExpression breaks(QStringLiteral("\r\n|\r|\n"));
            pieces = text.split(breaks);
        }
        // Text that ends in a separator leaves one empty last piece, which is not a line. "a\nb\n"
        // gives two items, "a\n\n" gives "a" and an empty one, and an empty file gives an empty
        // array.
        if (!pieces.isEmpty() && pieces.back().isEmpty())
            pieces.removeLast();
        ZuvList items;
        for (const QString& p : std::as_const(pieces))
            items.emplace_back(p);
        return ZuvValue(zuvNewArray(std::move(items)));
    });
    reg("DIRECTORY", [this](ZuvRuntime&, const ZuvArgs& a) {
        return decodedValue(send(QStringLiteral("directory"), textForm(a.arg(0)),
                                 {{QStringLiteral("attributes"), a.has(1) ? QJsonValue(textForm(a[1])) : QJsonValue()}}));
    });
    reg("ADIR", [](ZuvRuntime& rt, const ZuvArgs& a) {
        const ZuvValue entries = rt.call(QStringLiteral("DIRECTORY"), {a.arg(0)});
        if (!entries.isArray())
            throw ZuvError::argument(QStringLiteral("ADir: očekivan niz"));
        const ZuvList& list = entries.array()->items;
        // Arguments two to six each receive one column of the listing. Arrays are filled only as
        // far as they already reach and do not grow, while the result is the full entry count; a
        // caller can therefore ask for the count first and size the arrays from it.
        for (size_t column = 0; column < 5; ++column) {
            const ZuvValue target = a.arg(column + 1);
            if (!target.isArray())
                continue;
            ZuvList& items = target.array()->items;
            for (size_t i = 0; i < items.size() && i < list.size(); ++i) {
                const ZuvValue& entry = list[i];
                if (entry.isArray() && column < entry.array()->items.size())
                    items[i] = entry.array()->items[column];
            }
        }
        return ZuvValue(std::int64_t(list.size()));
    });
    reg("ADIR_FULL", [this](ZuvRuntime&, const ZuvArgs& a) {
        QJsonValue extensions;
        if (a.has(3))
            extensions = zuvEncode(a[3]);
        return decodedValue(send(QStringLiteral("dirfull"), textForm(a.arg(0)),
                                 {{QStringLiteral("attributes"), a.has(1) ? QJsonValue(textForm(a[1])) : QJsonValue()},
                                  {QStringLiteral("extensions"), extensions}}));
    });
    reg("ADIRLIST", [this](ZuvRuntime&, const ZuvArgs& a) {
        return decodedValue(send(QStringLiteral("dirlist"), textForm(a.arg(0)),
                                 {{QStringLiteral("mask"), a.has(1) ? textForm(a[1]) : QStringLiteral("*.*")},
                                  {QStringLiteral("full"), a.has(2) && zuvTruth(a[2])}}));
    });
    // Success is judged by whether a file still exists after the erase, not by the erase answer,
    // so a file that was already missing counts as deleted. An empty list gives true.
    reg("ADELFILES", [this](ZuvRuntime&, const ZuvArgs& a) {
        bool remaining = false;
        for (const ZuvValue& element : a.array(0)->items) {
            const QString path = a.has(1) ? textForm(a[1]) + u'/' + textForm(element) : textForm(element);
            setErrorFrom(send(QStringLiteral("erase"), path));
            // A blank path is not checked afterwards and cannot make the result false.
            if (path.trimmed().isEmpty())
                continue;
            const QJsonObject exists = send(QStringLiteral("exists"), path);
            setErrorFrom(exists);
            remaining = remaining || exists.value(QStringLiteral("value")).toBool();
        }
        return ZuvValue(!remaining);
    });
    reg("CCOPYFILE", [this](ZuvRuntime& rt, const ZuvArgs& a) {
        // With three arguments they are a mask, a source folder and a target folder. Each listed
        // name is copied by calling this function again with two arguments, which takes the
        // single-file path below. The single results are dropped, so this form does not tell
        // whether a copy failed.
        if (a.has(2)) {
            const QString source = textForm(a[1]);
            const QString target = textForm(a[2]);
            const ZuvValue names = rt.call(QStringLiteral("ADIRLIST"), {source, a.arg(0)});
            if (names.isArray()) {
                for (const ZuvValue& n : names.array()->items)
                    rt.call(QStringLiteral("CCOPYFILE"), {source + u'/' + textForm(n), target + u'/' + textForm(n)});
            }
            return ZuvValue();
        }
        return decodedValue(send(QStringLiteral("copy"), textForm(a.arg(0)), {{QStringLiteral("target"), textForm(a.arg(1))}}));
    });
    reg("FCOPY", [](ZuvRuntime& rt, const ZuvArgs& a) { return rt.call(QStringLiteral("CCOPYFILE"), a); });
    // The two variants differ only in the parents flag: this one sends false, the full one true.
    reg("MKDIR", [this](ZuvRuntime&, const ZuvArgs& a) {
        return decodedValue(send(QStringLiteral("mkdir"), textForm(a.arg(0)), {{QStringLiteral("parents"), false}}));
    });
    auto mkdirFull = [this](ZuvRuntime&, const ZuvArgs& a) {
        return decodedValue(send(QStringLiteral("mkdir"), textForm(a.arg(0)), {{QStringLiteral("parents"), true}}));
    };
    reg("C_MKDIR", mkdirFull);
    reg("MKDIRFULL", mkdirFull);

    reg("STR2HEX", [](ZuvRuntime&, const ZuvArgs& a) {
        if (a.size() != 1 || !a[0].isText())
            throw ZuvError(QStringLiteral("Str2Hex zahteva tekst"));
        // The digits stand for CP852 bytes, not Unicode values: "AB" becomes "4142".
        return ZuvValue(QString::fromLatin1(encode852(a[0].text()).toHex().toUpper()));
    });
    reg("HEX2STR", [](ZuvRuntime&, const ZuvArgs& a) {
        if (a.size() != 1 || !a[0].isText())
            throw ZuvError(QStringLiteral("Hex2Str zahteva tekst"));
        const QString text = a[0].text();
        QByteArray bytes;
        // Takes two digits per byte, and a single digit left at the end forms a byte of its own:
        // "414" gives 41 and 04.
        for (qsizetype i = 0; i < text.size(); i += 2) {
            bool ok = false;
            const uint b = text.mid(i, 2).toUInt(&ok, 16);
            // Number parsing tolerates surrounding spaces, so a pair such as " 4" has to be
            // refused by comparing lengths.
            if (!ok || text.mid(i, 2).trimmed().size() != text.mid(i, 2).size())
                throw ZuvError(QStringLiteral("Neispravan Hex2Str zapis"));
            bytes.append(char(b));
        }
        return ZuvValue(decode852(bytes));
    });
    reg("CADD_PATH", [this](ZuvRuntime&, const ZuvArgs& a) {
        if (a.size() < 2 || a.size() > 3 || !a[0].isText() || !a[1].isArray())
            throw ZuvError(QStringLiteral("cAdd_Path zahteva osnovnu putanju i niz foldera"));
        QString path = a[0].text();
        // Folders are created unless the third argument is a logical false.
        const bool create = !(a.size() > 2 && a[2].isLogical() && !a[2].logical());
        // Folders join with the separator the base already uses; a base without one (a path of
        // this workstation) joins with "/".
        const QChar separator = path.contains(u'\\') && !path.contains(u'/') ? u'\\' : u'/';
        for (const ZuvValue& folder : a[1].array()->items) {
            if (!folder.isText())
                throw ZuvError(QStringLiteral("cAdd_Path zahteva osnovnu putanju i niz foldera"));
            // The separator follows each folder and none is put after the base, so the base must
            // already end in one. "C:\data\" with "a" and "b" gives "C:\data\a\b\". With creation
            // on, each level is checked and made before the next is added.
            path += folder.text() + separator;
            if (!create)
                continue;
            if (send(QStringLiteral("isdir"), path).value(QStringLiteral("value")).toBool())
                continue;
            if (!send(QStringLiteral("mkdir"), path, {{QStringLiteral("parents"), true}}).value(QStringLiteral("value")).toBool())
                throw ZuvError(QStringLiteral("Folder se ne može napraviti"));
        }
        return ZuvValue(path);
    });
    reg("_CONVWINFILE", [](ZuvRuntime& rt, const ZuvArgs& a) {
        if (a.size() != 1 || !a[0].isText())
            throw ZuvError(QStringLiteral("_ConvWinFile zahteva tekst"));
        const QString path = a[0].text();
        // Without a separator both searches give -1, so cut is 0 and the whole text is the file
        // name.
        const qsizetype cut = std::max(path.lastIndexOf(u'\\'), path.lastIndexOf(u'/')) + 1;
        QString file = path.mid(cut);
        // Only the name is cleaned; the folder part keeps its drive colon. "C:\a\Š?[1].txt"
        // becomes "C:\a\S [1].txt": the question mark turns into a space, "Š" into "S", and the
        // brackets stay because the third BEZYU argument is true.
        for (QChar& c : file) {
            if (QStringLiteral("/?*\":<>|").contains(c))
                c = u' ';
        }
        const ZuvValue clean = rt.call(QStringLiteral("BEZYU"), {file, ZuvValue(), true});
        QString result = path.left(cut) + textForm(clean);
        // Line breaks are removed from the complete path, folders included.
        result.remove(u'\r');
        result.remove(u'\n');
        return ZuvValue(result);
    });
    reg("BEZYU", [](ZuvRuntime&, const ZuvArgs& a) {
        if (a.empty() || !a[0].isText())
            throw ZuvError(QStringLiteral("BezYu zahteva tekst"));
        // Full conversion is the default and only a logical false turns it off; keeping the
        // brackets needs a logical true. Values of other types leave both defaults in place, which
        // is how _CONVWINFILE skips the second argument.
        const bool full = !(a.size() > 1 && a[1].isLogical() && !a[1].logical());
        const bool keep = a.size() > 2 && a[2].isLogical() && a[2].logical();
        return ZuvValue(zuvBezYu(a[0].text(), full, keep));
    });
}

} // namespace zuv
