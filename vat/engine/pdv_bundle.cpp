/*
 * Packs named byte arrays into a zip held in memory and unpacks one again, with a JSON manifest
 * tying the two directions together. Writing settles the names, builds the manifest from the final
 * contents and lets libzip produce the archive in a buffer source. Reading takes the manifest
 * first, then checks the other entries against it one by one, so a caller gets either a whole
 * bundle or an exception. Both directions share the same name rule and the same digest function.
 * Matching a manifest to a firm and period is a separate call that reading does not make.
 */
#include "vat/engine/pdv_bundle.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QJsonDocument>
#include <QSet>

#include <zip.h>

#include <memory>
#include <stdexcept>

namespace zuv {

namespace {

const char* const kDamaged = "Arhiva obračuna nije ispravna.";
const char* const kBadPath = "Neispravna putanja u arhivi.";

[[noreturn]] void fail(const QString& text)
{
    throw std::runtime_error(text.toStdString());
}

// Splitting at "/" makes "a//b" and "a/" yield an empty part, so both are refused along with
// "a/../b"; a name such as "..a" passes. Refusing ":" also keeps out drive prefixes such as "C:x".
bool plainName(const QString& name)
{
    if (name.isEmpty() || name.startsWith(u'/') || name.contains(u'\\') || name.contains(u':'))
        return false;
    for (const QString& part : name.split(u'/'))
        if (part.isEmpty() || part == u".." || part == u".")
            return false;
    return true;
}

} // namespace

QString pdvSha256(const QByteArray& bytes)
{
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

// Single manifest values are escaped by wrapping them in an object: {"v":"12"} loses its first
// five characters and its last one, leaving "12" with its quotes.
QByteArray pdvWriteBundle(const PdvBundleEntries& given, const PdvBundleIdentity& identity)
{
    PdvBundleEntries entries;
    for (const auto& [name, bytes] : given) {
        // The manifest's name is reserved, since the generated one is added under it below.
        if (!plainName(name) || name == u"manifest.json")
            fail(QString::fromUtf8(kBadPath));
        // Given a=1, b=2, a=3 the result is a=3, b=2, so the manifest describes the content that
        // is really stored.
        auto at = std::find_if(entries.begin(), entries.end(), [&](const auto& e) { return e.first == name; });
        if (at != entries.end())
            at->second = bytes;
        else
            entries.append({name, bytes});
    }
    QJsonObject files;
    for (const auto& [name, bytes] : entries)
        files.insert(name, QJsonObject{{"sha256", pdvSha256(bytes)}, {"size", bytes.size()}});
    // Keys in the manifest's order: QJsonObject would sort them.
    const QByteArray manifest =
        "{\"version\":1,\"firm_id\":" + QJsonDocument(QJsonObject{{"v", identity.firmId}}).toJson(QJsonDocument::Compact).mid(5).chopped(1)
        + ",\"pib\":" + QJsonDocument(QJsonObject{{"v", identity.pib}}).toJson(QJsonDocument::Compact).mid(5).chopped(1) + ",\"period\":"
        + QJsonDocument(QJsonObject{{"date_from", identity.dateFrom}, {"date_to", identity.dateTo}}).toJson(QJsonDocument::Compact)
        + ",\"calculation_sha256\":\"" + identity.calculationSha256.toLatin1() + "\",\"created_at\":\""
        + QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs).toLatin1() + "\",\"files\":"
        + QJsonDocument(files).toJson(QJsonDocument::Compact) + "}";

    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* buffer = zip_source_buffer_create(nullptr, 0, 0, &error);
    if (!buffer)
        fail(QString::fromUtf8(kDamaged));
    // The archive takes over one reference to the buffer and drops it when closed; this extra one
    // keeps the finished bytes readable afterwards.
    zip_source_keep(buffer);
    zip_t* archive = zip_open_from_source(buffer, ZIP_TRUNCATE, &error);
    zip_error_fini(&error);
    if (!archive) {
        zip_source_free(buffer);
        fail(QString::fromUtf8(kDamaged));
    }
    // The data must outlive zip_close: the entries are read then.
    PdvBundleEntries all = entries;
    all.append({QStringLiteral("manifest.json"), manifest});
    for (const auto& [name, bytes] : all) {
        // The last argument 0 leaves the bytes owned by `all`; libzip neither copies nor frees
        // them.
        zip_source_t* data = zip_source_buffer(archive, bytes.constData(), zip_uint64_t(bytes.size()), 0);
        const QByteArray utf8 = name.toUtf8();
        const zip_int64_t index = data ? zip_file_add(archive, utf8.constData(), data, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE) : -1;
        // A source belongs to the archive only once it was added, so after a failed add it is
        // freed here.
        if (index < 0) {
            if (data)
                zip_source_free(data);
            zip_discard(archive);
            zip_source_free(buffer);
            fail(QString::fromUtf8(kDamaged));
        }
        zip_set_file_compression(archive, zip_uint64_t(index), ZIP_CM_DEFLATE, 6);
    }
    // A failed close leaves the archive open, hence the discard before the buffer's own reference
    // goes.
    if (zip_close(archive) != 0) {
        zip_discard(archive);
        zip_source_free(buffer);
        fail(QString::fromUtf8(kDamaged));
    }
    QByteArray out;
    if (zip_source_open(buffer) == 0) {
        zip_source_seek(buffer, 0, SEEK_END);
        const zip_int64_t size = zip_source_tell(buffer);
        zip_source_seek(buffer, 0, SEEK_SET);
        out.resize(qsizetype(size));
        // A short read empties the result, which the check below turns into a failure.
        if (size > 0 && zip_source_read(buffer, out.data(), zip_uint64_t(size)) != size)
            out.clear();
        zip_source_close(buffer);
    }
    zip_source_free(buffer);
    if (out.isEmpty())
        fail(QString::fromUtf8(kDamaged));
    return out;
}

PdvBundle pdvReadBundle(const QByteArray& zip, qint64 maxInflated)
{
    zip_error_t error;
    zip_error_init(&error);
    // The source borrows the bytes of `zip`, which must stay unchanged until the archive is
    // closed.
    zip_source_t* source = zip_source_buffer_create(zip.constData(), zip_uint64_t(zip.size()), 0, &error);
    zip_t* archive = source ? zip_open_from_source(source, ZIP_RDONLY | ZIP_CHECKCONS, &error) : nullptr;
    zip_error_fini(&error);
    if (!archive) {
        if (source)
            zip_source_free(source);
        fail(QString::fromUtf8(kDamaged));
    }
    // Closes the archive, and with it the source, on return and on every exception from here on.
    std::unique_ptr<zip_t, int (*)(zip_t*)> guard(archive, zip_close);
    const zip_int64_t count = zip_get_num_entries(archive, 0);
    // `total` runs on across calls, so the manifest and the entries share one limit: with a limit
    // of 100, a manifest of 30 and an entry of 80 are refused. Exactly 100 is accepted.
    const auto read = [&](zip_int64_t i, qint64& total) {
        zip_file_t* file = zip_fopen_index(archive, zip_uint64_t(i), 0);
        if (!file)
            fail(QString::fromUtf8(kDamaged));
        QByteArray bytes;
        char chunk[65536];
        for (;;) {
            const zip_int64_t n = zip_fread(file, chunk, sizeof chunk);
            if (n < 0) {
                zip_fclose(file);
                fail(QString::fromUtf8(kDamaged));
            }
            if (n == 0)
                break;
            total += n;
            // Counted by the bytes really inflated, whatever the archive declares.
            if (total > maxInflated) {
                zip_fclose(file);
                fail(QStringLiteral("Arhiva obračuna je prevelika."));
            }
            bytes.append(chunk, qsizetype(n));
        }
        zip_fclose(file);
        return bytes;
    };
    qint64 total = 0;
    const zip_int64_t manifestAt = zip_name_locate(archive, "manifest.json", 0);
    if (manifestAt < 0)
        fail(QStringLiteral("Arhiva nema manifest."));
    QJsonParseError parse{};
    PdvBundle out;
    out.manifestBytes = read(manifestAt, total);
    out.manifest = QJsonDocument::fromJson(out.manifestBytes, &parse).object();
    if (parse.error != QJsonParseError::NoError)
        fail(QString::fromUtf8(kDamaged));
    const QJsonObject files = out.manifest.value(QStringLiteral("files")).toObject();
    // Three listed files need four archive entries, the manifest being the one it does not list.
    if (count != files.size() + 1)
        fail(QStringLiteral("Arhiva ima neočekivane fajlove."));
    for (zip_int64_t i = 0; i < count; ++i) {
        if (i == manifestAt)
            continue;
        const char* raw = zip_get_name(archive, zip_uint64_t(i), ZIP_FL_ENC_GUESS);
        const QString name = raw ? QString::fromUtf8(raw) : QString();
        // An unreadable name became empty above and is refused here too.
        if (name.endsWith(u'/') || !plainName(name))
            fail(QString::fromUtf8(kBadPath));
        zip_uint8_t system = 0;
        zip_uint32_t attributes = 0;
        // For Unix entries the upper 16 bits hold the file mode: 0120777 masked gives 0120000, a
        // link, while 0100644 gives 0100000, a regular file.
        if (zip_file_get_external_attributes(archive, zip_uint64_t(i), 0, &system, &attributes) == 0 && system == ZIP_OPSYS_UNIX
            && ((attributes >> 16) & 0170000) == 0120000)
            fail(QString::fromUtf8(kBadPath)); // a symbolic link
        const QByteArray bytes = read(i, total);
        const QJsonObject listed = files.value(name).toObject();
        // A missing size reads as -1, which no length equals, so even an empty file must be listed
        // with size 0.
        if (listed.isEmpty() || listed.value(QStringLiteral("sha256")).toString() != pdvSha256(bytes)
            || listed.value(QStringLiteral("size")).toInteger(-1) != bytes.size())
            fail(QStringLiteral("Otisak fajla se ne slaže: ") + name);
        out.entries.append({name, bytes});
    }
    return out;
}

// A value missing from the manifest reads as empty text and so matches only an empty identity
// field. The entries themselves are not looked at.
bool pdvBundleBelongsTo(const QJsonObject& manifest, const PdvBundleIdentity& identity)
{
    const QJsonObject period = manifest.value(QStringLiteral("period")).toObject();
    return manifest.value(QStringLiteral("calculation_sha256")).toString() == identity.calculationSha256
           && manifest.value(QStringLiteral("firm_id")).toString() == identity.firmId
           && (identity.pib.isEmpty() || manifest.value(QStringLiteral("pib")).toString() == identity.pib)
           && period.value(QStringLiteral("date_from")).toString() == identity.dateFrom
           && period.value(QStringLiteral("date_to")).toString() == identity.dateTo;
}

} // namespace zuv
