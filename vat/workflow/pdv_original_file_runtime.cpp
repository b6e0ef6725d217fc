/*
 * Resolves file names of a run to bytes and registers the legacy file functions on a runtime. The
 * reader looks a name up among the snapshot's documents first and then, under /APL/, hands the
 * rest of the path to one of three callbacks chosen by folder and extension. The registered
 * functions read and write whole contents through one shared PdvSavedArrays, so a write by one is
 * what the next one reads. FCREATE, FWRITE and FCLOSE also share a table of open handles.
 * Registration has to follow that of the earlier FCLOSE, which is captured as a fallback.
 */
#include "vat/workflow/pdv_original_file_runtime.h"

#include "legacy/interpreter/zuv_cp852.h"
#include "legacy/interpreter/zuv_error.h"
#include "legacy/interpreter/zuv_runtime.h"
#include "legacy/layout/zuv_frp_prepared.h"
#include "vat/workflow/pdv_saved_arrays.h"

#include <QRegularExpression>

#include <map>
#include <memory>

namespace zuv {

namespace {

// Each byte becomes the character with the same code, so byte 0xE6 reads as U+00E6, which FWRITE
// accepts and stores as the same byte again.
QString latin(const QByteArray& bytes)
{
    return QString::fromLatin1(bytes);
}

} // namespace

std::optional<QByteArray> PdvOriginalFileReader::operator()(const QString& name) const
{
    QString path = name;
    path.replace(QLatin1Char('\\'), QLatin1Char('/'));
    // The lookup key is upper-cased, so the keys of documents must be upper-case with forward
    // slashes or they are not found. A document here wins over the /APL/ callbacks.
    const auto document = documents.constFind(path.toUpper());
    if (document != documents.constEnd())
        return *document;
    if (!path.startsWith(QLatin1String("/APL/"), Qt::CaseInsensitive))
        return std::nullopt;
    const QString rest = path.mid(5);
    // One file of the program folder or of its USER or FIRME folder; a name of dots alone is no
    // file (it would climb out of the folder).
    static const QRegularExpression form(QStringLiteral("^(?:(?:USER|FIRME)/)?[A-Za-z0-9_.\\-]+$"),
                                         QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression dotsOnly(QStringLiteral("^(?:(?:USER|FIRME)/)?\\.+$"),
                                             QRegularExpression::CaseInsensitiveOption);
    // The first pattern admits a single file name after the optional folder, so "SUB/X.CMD" is
    // refused. It does admit dots, and ".." gets past it, which is why the second test is needed.
    if (!form.match(rest).hasMatch() || dotsOnly.match(rest).hasMatch())
        return std::nullopt;
    const QString upper = rest.toUpper();
    if (upper.startsWith(QLatin1String("USER/"))) {
        if (!userSource)
            return std::nullopt;
        return userSource(rest.mid(5));
    }
    if (upper.endsWith(QLatin1String(".CMD")) || upper.endsWith(QLatin1String(".FRP"))) {
        if (!programText)
            return std::nullopt;
        const std::optional<QString> text = programText(rest);
        if (!text)
            return std::nullopt;
        return text->toUtf8();
    }
    if (!binarySource)
        return std::nullopt;
    return binarySource(rest);
}

namespace {

struct OpenHandles
{
    struct Handle
    {
        QString name;
        qsizetype position = 0;
    };
    std::map<std::int64_t, Handle> open;
    // The number given out last. FCREATE increments it first, so the first handle is 1000001 and a
    // closed number is not reused. Handles of the earlier FCLOSE must not fall among the open ones
    // here, or they would be closed as these.
    std::int64_t last = 1000000;
};

// GETFILEVAR's name rule over the run's PATH_APL and CFIRMGB.
QString arrayFileName(ZuvRuntime& rt, const ZuvArgs& a)
{
    const QString name = a.has(0) ? zuvValueText(a[0]) : QStringLiteral("ERAC_VF");
    // A name with a slash counts as a finished path: scope, firm code and extension are not
    // applied. This is also how an array of the USER scope gets through, as the bare name is
    // refused below.
    if (name.contains(QLatin1Char('/')) || name.contains(QLatin1Char('\\')))
        return name;
    const QString scope = a.has(1) ? zuvValueText(a[1]) : QStringLiteral("FIRM");
    // PATH_APL has to end in a separator, since "User/" is joined directly. With "/APL/", name
    // "A", scope FIRM and CFIRMGB "01" the result is "/APL/User/A01.VAR"; an unknown scope gives
    // "/APL/User/A.VAR", and FIX gives "A.VAR".
    const QString base = zuvValueText(rt.variable(QStringLiteral("PATH_APL"))) + QStringLiteral("User/");
    QString file;
    if (scope.compare(QLatin1String("FIRM"), Qt::CaseInsensitive) == 0)
        file = base + name + zuvValueText(rt.variable(QStringLiteral("CFIRMGB")));
    else if (scope.compare(QLatin1String("USER"), Qt::CaseInsensitive) == 0)
        throw ZuvError(QStringLiteral("Korisnički niz mora imati već razrešenu putanju."));
    else if (scope.compare(QLatin1String("FIX"), Qt::CaseInsensitive) == 0)
        file = name;
    else
        file = base + name;
    if (!file.endsWith(QLatin1String(".VAR"), Qt::CaseInsensitive))
        file += QStringLiteral(".VAR");
    return file;
}

} // namespace

void registerPdvOriginalFiles(ZuvRuntime& runtime, PdvSavedArrays& files)
{
    auto handles = std::make_shared<OpenHandles>();
    // Taken before FCLOSE is registered below; fetched afterwards it would be the new function,
    // which would then call itself.
    const ZuvFunction previousClose = runtime.function(QStringLiteral("FCLOSE"));

    runtime.registerFunction(QStringLiteral("GETFILEVAR"), [](ZuvRuntime& rt, const ZuvArgs& a) -> ZuvValue {
        return ZuvValue(arrayFileName(rt, a));
    });
    runtime.registerFunction(QStringLiteral("LOAD_FARR"), [&files](ZuvRuntime& rt, const ZuvArgs& a) -> ZuvValue {
        const QString name = arrayFileName(rt, a);
        std::optional<ZuvArray> defaults;
        if (a.size() > 2) {
            if (a[2].isArray())
                defaults = a[2].array();
            else if (!a[2].isNil())
                throw ZuvError::argument(QStringLiteral("Load_FArr: podrazumevana vrednost mora biti niz ili NIL"));
        }
        return ZuvValue(files.load(name, defaults));
    });
    runtime.registerFunction(QStringLiteral("SAVE_FARR"), [&files](ZuvRuntime& rt, const ZuvArgs& a) -> ZuvValue {
        files.save(arrayFileName(rt, a), a.size() > 2 ? a[2] : ZuvValue());
        return ZuvValue();
    });
    runtime.registerFunction(QStringLiteral("FILE"), [&files](ZuvRuntime&, const ZuvArgs& a) -> ZuvValue {
        return ZuvValue(files.bytes(zuvValueText(a.arg(0))).has_value());
    });
    // A missing file and an empty one both read as an empty text; FILE is what tells them apart.
    const ZuvFunction readWhole = [&files](ZuvRuntime&, const ZuvArgs& a) -> ZuvValue {
        const std::optional<QByteArray> bytes = files.bytes(zuvValueText(a.arg(0)));
        return ZuvValue(bytes ? latin(*bytes) : QString());
    };
    runtime.registerFunction(QStringLiteral("READFILE"), readWhole);
    runtime.registerFunction(QStringLiteral("FILE_READ"), readWhole);
    runtime.registerFunction(QStringLiteral("MEMOWRIT"), [&files](ZuvRuntime&, const ZuvArgs& a) -> ZuvValue {
        files.writeBytes(zuvValueText(a.arg(0)), encode852(zuvValueText(a.arg(1))));
        return ZuvValue(true);
    });
    runtime.registerFunction(QStringLiteral("WRITE_LOG"), [&files](ZuvRuntime&, const ZuvArgs& a) -> ZuvValue {
        const QString name = zuvValueText(a.arg(0));
        QByteArray bytes = files.bytes(name).value_or(QByteArray());
        bytes += encode852(zuvValueText(a.arg(1)));
        bytes += "\r\n";
        files.writeBytes(name, bytes);
        return ZuvValue(true);
    });
    // Copies raw bytes without any encoding step. A missing source returns false before the target
    // is touched.
    runtime.registerFunction(QStringLiteral("CCOPYFILE"), [&files](ZuvRuntime&, const ZuvArgs& a) -> ZuvValue {
        const std::optional<QByteArray> source = files.bytes(zuvValueText(a.arg(0)));
        if (!source)
            return ZuvValue(false);
        files.writeBytes(zuvValueText(a.arg(1)), *source);
        return ZuvValue(true);
    });
    runtime.registerFunction(QStringLiteral("FERASE"), [&files](ZuvRuntime&, const ZuvArgs& a) -> ZuvValue {
        return zuvInt(files.remove(zuvValueText(a.arg(0))) ? 0 : -1);
    });
    runtime.registerFunction(QStringLiteral("FCREATE"), [&files, handles](ZuvRuntime&, const ZuvArgs& a) -> ZuvValue {
        const QString name = zuvValueText(a.arg(0));
        files.writeBytes(name, QByteArray());
        const std::int64_t handle = ++handles->last;
        handles->open[handle] = {name, 0};
        return zuvInt(handle);
    });
    runtime.registerFunction(QStringLiteral("FWRITE"), [&files, handles](ZuvRuntime&, const ZuvArgs& a) -> ZuvValue {
        const std::int64_t number = ZuvRuntime::integer(a.arg(0));
        const auto it = handles->open.find(number);
        if (it == handles->open.end())
            throw ZuvError(QStringLiteral("FWrite: nepoznat fajl izveštaja."));
        const QString data = zuvValueText(a.arg(1));
        const std::int64_t count = a.size() > 2 ? ZuvRuntime::integer(a[2]) : data.size();
        // A count outside 0 to the text's length fails the same way as a character above 255,
        // which char() would cut to its low byte. The whole range is checked before anything is
        // stored, so a refused call changes neither file nor position.
        bool narrowOnly = count >= 0 && count <= data.size();
        for (std::int64_t i = 0; narrowOnly && i < count; ++i)
            narrowOnly = data[qsizetype(i)].unicode() <= 255;
        if (!narrowOnly)
            throw ZuvError(QStringLiteral("FWrite: neispravan binarni sadržaj."));
        QByteArray bytes = files.bytes(it->second.name).value_or(QByteArray());
        const qsizetype position = it->second.position;
        // The content is read afresh on each call and may have become shorter than the position.
        // If the file was erased at position 4, writing 2 bytes makes 6, the first four zero. A
        // longer file keeps its tail.
        if (bytes.size() < position + count)
            bytes.resize(position + count, '\0');
        for (std::int64_t i = 0; i < count; ++i)
            bytes[position + qsizetype(i)] = char(data[qsizetype(i)].unicode());
        files.writeBytes(it->second.name, bytes);
        it->second.position += count;
        return zuvInt(count);
    });
    runtime.registerFunction(QStringLiteral("FCLOSE"), [handles, previousClose](ZuvRuntime& rt, const ZuvArgs& a) -> ZuvValue {
        const ZuvValue& first = a.arg(0);
        if (first.isNumber()) {
            const auto it = handles->open.find(ZuvRuntime::integer(first));
            // Closing just drops the entry, because each FWRITE has already stored its bytes. A
            // second close of the same number goes to the earlier function.
            if (it != handles->open.end()) {
                handles->open.erase(it);
                return ZuvValue(true);
            }
        }
        if (!previousClose)
            return ZuvValue(false);
        return previousClose(rt, a);
    });
}

} // namespace zuv
