#include "vat/engine/pdv_bundle.h"

#include <QCryptographicHash>
#include <QJsonDocument>
#include <QJsonObject>

#include <zip.h>

#include <memory>
#include <stdexcept>

namespace zuv {

namespace {

const char* const kDamaged = "Arhiva obračuna nije ispravna.";

[[noreturn]] void fail(const char* text)
{
    throw std::runtime_error(text);
}

bool plainName(const QString& name)
{
    if (name.isEmpty() || name.startsWith(u'/') || name.startsWith(u'\\') || name.contains(u':') || name.contains(u'\\'))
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

QByteArray pdvWriteBundle(const PdvBundleEntries& entries, const QString& calculationSha256)
{
    QJsonObject files;
    for (const auto& [name, bytes] : entries) {
        if (!plainName(name) || name == u"manifest.json")
            fail(kDamaged);
        files.insert(name, pdvSha256(bytes));
    }
    const QByteArray manifest =
        QJsonDocument(QJsonObject{{"calculation_sha256", calculationSha256}, {"files", files}}).toJson(QJsonDocument::Indented);

    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* buffer = zip_source_buffer_create(nullptr, 0, 0, &error);
    if (!buffer)
        fail(kDamaged);
    zip_source_keep(buffer);
    zip_t* archive = zip_open_from_source(buffer, ZIP_TRUNCATE, &error);
    zip_error_fini(&error);
    if (!archive) {
        zip_source_free(buffer);
        fail(kDamaged);
    }
    // The data must outlive zip_close: the entries are read then.
    PdvBundleEntries all = entries;
    all.append({QStringLiteral("manifest.json"), manifest});
    for (const auto& [name, bytes] : all) {
        zip_source_t* data = zip_source_buffer(archive, bytes.constData(), zip_uint64_t(bytes.size()), 0);
        const QByteArray utf8 = name.toUtf8();
        const zip_int64_t index = data ? zip_file_add(archive, utf8.constData(), data, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE) : -1;
        if (index < 0) {
            if (data)
                zip_source_free(data);
            zip_discard(archive);
            zip_source_free(buffer);
            fail(kDamaged);
        }
        zip_set_file_compression(archive, zip_uint64_t(index), ZIP_CM_DEFLATE, 6);
    }
    if (zip_close(archive) != 0) {
        zip_discard(archive);
        zip_source_free(buffer);
        fail(kDamaged);
    }
    QByteArray out;
    if (zip_source_open(buffer) == 0) {
        zip_source_seek(buffer, 0, SEEK_END);
        const zip_int64_t size = zip_source_tell(buffer);
        zip_source_seek(buffer, 0, SEEK_SET);
        out.resize(qsizetype(size));
        if (size > 0 && zip_source_read(buffer, out.data(), zip_uint64_t(size)) != size)
            out.clear();
        zip_source_close(buffer);
    }
    zip_source_free(buffer);
    if (out.isEmpty())
        fail(kDamaged);
    return out;
}

PdvBundleEntries pdvReadBundle(const QByteArray& zip, const QString& calculationSha256, qint64 maxInflated)
{
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* source = zip_source_buffer_create(zip.constData(), zip_uint64_t(zip.size()), 0, &error);
    zip_t* archive = source ? zip_open_from_source(source, ZIP_RDONLY | ZIP_CHECKCONS, &error) : nullptr;
    zip_error_fini(&error);
    if (!archive) {
        if (source)
            zip_source_free(source);
        fail(kDamaged);
    }
    std::unique_ptr<zip_t, int (*)(zip_t*)> guard(archive, zip_close);
    PdvBundleEntries entries;
    QByteArray manifestBytes;
    qint64 total = 0;
    const zip_int64_t count = zip_get_num_entries(archive, 0);
    for (zip_int64_t i = 0; i < count; ++i) {
        const char* raw = zip_get_name(archive, zip_uint64_t(i), ZIP_FL_ENC_GUESS);
        const QString name = raw ? QString::fromUtf8(raw) : QString();
        if (name.endsWith(u'/'))
            continue; // a folder entry
        if (!plainName(name))
            fail(kDamaged);
        zip_uint8_t system = 0;
        zip_uint32_t attributes = 0;
        if (zip_file_get_external_attributes(archive, zip_uint64_t(i), 0, &system, &attributes) == 0 && system == ZIP_OPSYS_UNIX
            && ((attributes >> 16) & 0170000) == 0120000)
            fail(kDamaged); // a symbolic link
        zip_file_t* file = zip_fopen_index(archive, zip_uint64_t(i), 0);
        if (!file)
            fail(kDamaged);
        QByteArray bytes;
        char chunk[65536];
        for (;;) {
            const zip_int64_t n = zip_fread(file, chunk, sizeof chunk);
            if (n < 0) {
                zip_fclose(file);
                fail(kDamaged);
            }
            if (n == 0)
                break;
            total += n;
            // Counted by the bytes really inflated, whatever the archive declares.
            if (total > maxInflated) {
                zip_fclose(file);
                fail("Arhiva obračuna je prevelika.");
            }
            bytes.append(chunk, qsizetype(n));
        }
        zip_fclose(file);
        if (name == u"manifest.json")
            manifestBytes = bytes;
        else
            entries.append({name, bytes});
    }
    QJsonParseError parse{};
    const QJsonObject manifest = QJsonDocument::fromJson(manifestBytes, &parse).object();
    if (parse.error != QJsonParseError::NoError || manifest.isEmpty())
        fail("Arhiva obračuna ne odgovara manifestu.");
    const QJsonObject files = manifest.value(QStringLiteral("files")).toObject();
    if (manifest.value(QStringLiteral("calculation_sha256")).toString() != calculationSha256 || files.size() != entries.size())
        fail("Arhiva obračuna ne odgovara manifestu.");
    for (const auto& [name, bytes] : entries)
        if (files.value(name).toString() != pdvSha256(bytes))
            fail("Arhiva obračuna ne odgovara manifestu.");
    return entries;
}

} // namespace zuv
