/*
 * Packs legacy tables into a ZIP of dBASE files and reads such a ZIP back, refusing what does not
 * fit the kind. Writing turns each JSON value into a typed field value, encodes whole tables as
 * DBF bytes and only then builds the archive in memory; reading checks entry count, names and
 * sizes before a table is decoded. Faults are thrown as ZuvError, so a caller gets a full result
 * or a message. The table lists per kind are the one source for what both directions accept and
 * for the order in which JSON comes back as tables.
 */
#include "admin/data/zuv_transfer_codec.h"

#include "app/server/zuv_code_rules.h"
#include "legacy/data/dbf.h"
#include "legacy/interpreter/zuv_error.h"
#include "legacy/interpreter/zuv_number.h"

#include <QDateTime>
#include <QHash>
#include <QScopeGuard>
#include <QSet>

#include <zip.h>

#include <memory>

namespace zuv::admin {

namespace {

// The order inside each list matters: fromJson returns tables in it. A table added here is
// accepted by encode and decode at once.
const QHash<QString, QStringList>& kinds()
{
    static const QHash<QString, QStringList> k{
        {QStringLiteral("sif"), {QStringLiteral("s_aop")}},
        {QStringLiteral("fin"),
         {QStringLiteral("glk"), QStringLiteral("f_vnal"), QStringLiteral("f_nalog"), QStringLiteral("s_pp"), QStringLiteral("s_kp")}},
        {QStringLiteral("rob"),
         {QStringLiteral("unos"), QStringLiteral("unos_s"), QStringLiteral("unos_z"), QStringLiteral("r_vnal"), QStringLiteral("r_nalog"),
          QStringLiteral("s_pp"), QStringLiteral("s_rn"), QStringLiteral("s_roba"), QStringLiteral("s_roba_s"), QStringLiteral("s_roba_pp")}},
    };
    return k;
}

// Takes a number or its text, so a field length may come as 6 or "6". The check goes through the
// number's text, which makes a fraction fail instead of being cut.
std::int64_t wholeOf(const QJsonValue& v)
{
    const ZuvNumber n = v.isString() ? ZuvNumber::parse(v.toString().trimmed()) : ZuvNumber::fromDouble(v.toDouble());
    bool ok = false;
    const qlonglong out = n.toString().toLongLong(&ok);
    if (!ok)
        throw ZuvError(QStringLiteral("Neispravan broj: ") + n.toString());
    return out;
}

// Needs name, type, length and decimals in that order; further elements are ignored.
ZuvField fieldOf(const QJsonValue& descriptor)
{
    const QJsonArray d = descriptor.toArray();
    if (d.size() < 4)
        throw ZuvError(QStringLiteral("DBF: neispravna struktura"));
    return ZuvField::from(d[0].toString(), d[1].toString(), wholeOf(d[2]), wholeOf(d[3]));
}

// The writer's value of one field: missing and null as the field's empty value, truth through the
// legacy letters as well, dates from ISO text.
ZuvValue valueOf(const ZuvField& field, const QJsonValue& v)
{
    // A key missing from the row arrives as undefined, so it is treated like an explicit null.
    const bool none = v.isUndefined() || v.isNull();
    switch (field.type().unicode()) {
    case u'C':
        if (none)
            return QString();
        if (!v.isString())
            throw ZuvError(QStringLiteral("Polje ") + field.name() + QStringLiteral(" očekuje tekst."));
        return v.toString();
    case u'L':
        return !none && zuvLegacyTrue(v.toVariant());
    case u'D': {
        if (none || (v.isString() && v.toString().isEmpty()))
            return kZuvEmptyDate;
        const QString text = v.isString() ? v.toString().trimmed() : v.toVariant().toString();
        // Only the first ten characters give the date, but a longer text must be a valid ISO
        // date-time as a whole: "2026-02-01T10:30:00" becomes 2026-02-01, while "2026-02-01abc" is
        // refused.
        QDate date = QDate::fromString(text.left(10), Qt::ISODate);
        if (text.size() > 10 && !QDateTime::fromString(text, Qt::ISODate).isValid())
            date = QDate();
        if (!date.isValid())
            throw ZuvError(QStringLiteral("Neispravan datum: ") + text);
        return date;
    }
    // Every type other than C, L and D is written as a number, with 0 for a missing one.
    default:
        if (none)
            return ZuvNumber::fromInt(0);
        if (v.isString())
            return ZuvNumber::parse(v.toString().trimmed());
        if (v.isDouble())
            return ZuvNumber::fromDouble(v.toDouble());
        throw ZuvError(QStringLiteral("Neispravan broj: ") + v.toVariant().toString());
    }
}

// Numbers leave as text because a JSON number is a double here and could lose digits. A value of
// none of the four types becomes null.
QJsonValue jsonOf(const ZuvValue& v)
{
    if (v.isText())
        return v.text();
    if (v.isNumber())
        return v.number().toString();
    if (v.isLogical())
        return v.logical();
    if (v.isDate())
        return v.date().toString(Qt::ISODate);
    return QJsonValue::Null;
}

struct ZipCloser
{
    // Discarding frees the archive without writing anything, which suits decode, as it only reads.
    void operator()(zip_t* z) const { zip_discard(z); }
};

// The returned string is a copy, so it stays valid after the error is finalised; take it before
// zip_error_fini.
QString zipError(zip_error_t* error)
{
    return QString::fromUtf8(zip_error_strerror(error));
}

} // namespace

QStringList ZuvTransferCodec::tablesOf(const QString& kind)
{
    return kinds().value(kind);
}

QByteArray ZuvTransferCodec::encode(const QString& kind, const ZuvTransferTables& tables)
{
    // Checked apart from the tables, since an unknown kind with an empty table list would
    // otherwise pass the loop below unnoticed.
    if (!kinds().contains(kind))
        throw ZuvError(QStringLiteral("Nepoznata vrsta prenosa"));
    const QStringList allowed = tablesOf(kind);
    // Holds the DBF bytes until zip_close. The ZIP sources below point into these arrays without
    // copying, and libzip reads them only when the archive is closed.
    std::vector<std::pair<QByteArray, QByteArray>> entries;
    for (const ZuvTransferTable& table : tables) {
        if (!allowed.contains(table.name))
            throw ZuvError(QStringLiteral("Nedozvoljena tabela ") + table.name);
        QList<ZuvField> fields;
        for (const QJsonValue& d : table.fields)
            fields.append(fieldOf(d));
        std::vector<ZuvRecord> records;
        records.reserve(size_t(table.rows.size()));
        for (const QJsonValue& r : table.rows) {
            const QJsonObject row = r.toObject();
            std::vector<ZuvRecordData::Field> values;
            values.reserve(size_t(fields.size()));
            for (const ZuvField& f : std::as_const(fields))
                values.emplace_back(f.name(), valueOf(f, row.value(f.name().toLower())));
            records.push_back(std::make_shared<ZuvRecordData>(std::move(values)));
        }
        // Table s_pp becomes entry PS_PP.DBF; decode undoes exactly this naming.
        entries.emplace_back(("P" + table.name.toUpper() + ".DBF").toUtf8(), ZuvDbfFile::encode(fields, records));
    }

    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* buffer = zip_source_buffer_create(nullptr, 0, 0, &error);
    if (!buffer)
        throw ZuvError(zipError(&error));
    // The archive takes over one reference to the buffer and drops it on close or discard. This
    // second one keeps the finished bytes readable afterwards and is released by the guard.
    zip_source_keep(buffer);
    const auto freeBuffer = qScopeGuard([&] { zip_source_free(buffer); });
    zip_t* zip = zip_open_from_source(buffer, ZIP_TRUNCATE, &error);
    if (!zip)
        throw ZuvError(zipError(&error));
    for (const auto& [name, bytes] : entries) {
        zip_source_t* source = zip_source_buffer(zip, bytes.constData(), zip_uint64_t(bytes.size()), 0);
        if (!source || zip_file_add(zip, name.constData(), source, ZIP_FL_ENC_UTF_8) < 0) {
            // libzip owns a source only once it was added, so a failed add leaves it to be freed
            // here; a null source is accepted.
            zip_source_free(source);
            // The message belongs to the archive and must be copied before the discard.
            const QString why = QString::fromUtf8(zip_strerror(zip));
            zip_discard(zip);
            throw ZuvError(why);
        }
    }
    // The archive is really written here. A failed close leaves the handle open, hence the
    // discard.
    if (zip_close(zip) != 0) {
        const QString why = QString::fromUtf8(zip_strerror(zip));
        zip_discard(zip);
        throw ZuvError(why);
    }
    if (zip_source_open(buffer) != 0)
        throw ZuvError(QStringLiteral("ZIP paket nije napravljen."));
    QByteArray out;
    char chunk[65536];
    zip_int64_t n = 0;
    while ((n = zip_source_read(buffer, chunk, sizeof chunk)) > 0)
        out.append(chunk, qsizetype(n));
    zip_source_close(buffer);
    // The loop ends on 0 at the end of the data and on a negative count for a failed read; only
    // the latter is an error.
    if (n < 0)
        throw ZuvError(QStringLiteral("ZIP paket nije napravljen."));
    return out;
}

ZuvTransferTables ZuvTransferCodec::decode(const QString& kind, const QByteArray& bytes)
{
    // The size is tested before libzip sees the data; exactly kMaxPackageBytes still passes.
    if (!kinds().contains(kind) || bytes.size() > kMaxPackageBytes)
        throw ZuvError(QStringLiteral("Neispravan ili prevelik paket"));
    const QStringList allowed = tablesOf(kind);
    zip_error_t error;
    zip_error_init(&error);
    // The source refers to the caller's bytes without copying them, so they must outlive the
    // archive; here they do, as it is closed before returning.
    zip_source_t* source = zip_source_buffer_create(bytes.constData(), zip_uint64_t(bytes.size()), 0, &error);
    if (!source)
        throw ZuvError(zipError(&error));
    zip_t* opened = zip_open_from_source(source, ZIP_RDONLY | ZIP_CHECKCONS, &error);
    if (!opened) {
        // A failed open does not take over the source. After a successful one the archive owns it,
        // and ZipCloser releases both on each later throw.
        zip_source_free(source);
        const QString why = zipError(&error);
        zip_error_fini(&error);
        throw ZuvError(why);
    }
    const std::unique_ptr<zip_t, ZipCloser> zip(opened);
    const zip_int64_t count = zip_get_num_entries(zip.get(), 0);
    if (count > kMaxEntries)
        throw ZuvError(QStringLiteral("Paket ima previše fajlova"));
    ZuvTransferTables out;
    QSet<QString> seen;
    qint64 declared = 0;
    qint64 unpacked = 0;
    for (zip_int64_t i = 0; i < count; ++i) {
        zip_stat_t st;
        zip_stat_init(&st);
        if (zip_stat_index(zip.get(), zip_uint64_t(i), 0, &st) != 0 || !(st.valid & ZIP_STAT_NAME))
            throw ZuvError(QString::fromUtf8(zip_strerror(zip.get())));
        const QString raw = QString::fromUtf8(st.name);
        const QString name = raw.toUpper();
        // Only plain file names are accepted, so folder entries and paths such as SYS/PS_PP.DBF
        // are refused even when the table itself would be allowed.
        if (raw.endsWith(u'/') || name.contains(u'/') || name.contains(u'\\') || name.contains(u':') || name.contains(QStringLiteral("..")))
            throw ZuvError(QStringLiteral("Neispravno ime u arhivi"));
        if (!name.startsWith(u'P') || !name.endsWith(QStringLiteral(".DBF")))
            throw ZuvError(QStringLiteral("Očekivane su ZUV DBF tabele: ") + name);
        // Drops the leading P and the four characters of .DBF: PS_PP.DBF has 9 characters, so 4
        // are taken from position 1, giving s_pp.
        const QString table = name.mid(1, name.size() - 5).toLower();
        // Names are compared after changing case, so PS_PP.DBF and ps_pp.DBF count as the same
        // table twice.
        if (!allowed.contains(table) || seen.contains(table))
            throw ZuvError(QStringLiteral("Nepoznata ili ponovljena tabela: ") + name);
        seen.insert(table);
        // An early refusal from the archive's own figures, before this entry is unpacked. An entry
        // without a declared size adds 0 and is caught by the count while reading.
        declared += (st.valid & ZIP_STAT_SIZE) ? qint64(st.size) : 0;
        if (declared > kMaxUnpackedBytes)
            throw ZuvError(QStringLiteral("Raspakovani paket je prevelik"));
        // What is really read counts, whatever the archive says: no entry beyond a table's limit,
        // nothing beyond the package's.
        zip_file_t* file = zip_fopen_index(zip.get(), zip_uint64_t(i), 0);
        if (!file)
            throw ZuvError(QString::fromUtf8(zip_strerror(zip.get())));
        QByteArray content;
        char chunk[65536];
        zip_int64_t n = 0;
        bool tooLarge = false;
        while ((n = zip_fread(file, chunk, sizeof chunk)) > 0) {
            unpacked += n;
            // Tested before appending, so the content never grows past the limit.
            if (content.size() + n > ZuvDbfFile::kMaxBytes || unpacked > kMaxUnpackedBytes) {
                tooLarge = true;
                break;
            }
            content.append(chunk, qsizetype(n));
        }
        // The text is owned by the open entry, so it is copied before closing. The entry has no
        // guard of its own, which is why both throws wait until after zip_fclose.
        QString readError = n < 0 ? QString::fromUtf8(zip_file_strerror(file)) : QString();
        zip_fclose(file);
        if (tooLarge)
            throw ZuvError(QStringLiteral("Raspakovani paket je prevelik"));
        if (!readError.isEmpty())
            throw ZuvError(readError);
        const ZuvDbfTable dbf = ZuvDbfFile::decode(content);
        ZuvTransferTable t;
        t.name = table;
        for (const ZuvField& f : dbf.fields)
            t.fields.append(QJsonArray{f.name(), QString(f.type()), f.length(), f.decimals()});
        for (const ZuvRecord& r : dbf.rows) {
            QJsonObject row;
            for (const ZuvField& f : dbf.fields) {
                const ZuvValue* v = r->find(f.name());
                QJsonValue value = v ? jsonOf(*v) : QJsonValue::Null;
                // A numeric field without a value reads as zero, matching what valueOf writes for
                // a missing number.
                if (f.isNumeric() && value.isNull())
                    value = QStringLiteral("0");
                row.insert(f.name().toLower(), value);
            }
            t.rows.append(row);
        }
        out.append(std::move(t));
    }
    if (out.isEmpty())
        throw ZuvError(QStringLiteral("Paket nema DBF tabele"));
    return out;
}

QJsonObject ZuvTransferCodec::toJson(const ZuvTransferTables& tables)
{
    // The object is keyed by table name and does not keep the archive order; fromJson restores the
    // order of the kind instead.
    QJsonObject out;
    for (const ZuvTransferTable& t : tables)
        out.insert(t.name, QJsonObject{{"fields", t.fields}, {"rows", t.rows}});
    return out;
}

ZuvTransferTables ZuvTransferCodec::fromJson(const QString& kind, const QJsonObject& tables)
{
    ZuvTransferTables out;
    // Walks the kind's list rather than the object, which fixes the order; tables absent from the
    // object are skipped.
    for (const QString& name : tablesOf(kind)) {
        if (!tables.contains(name))
            continue;
        const QJsonObject t = tables.value(name).toObject();
        out.append({name, t.value(QStringLiteral("fields")).toArray(), t.value(QStringLiteral("rows")).toArray()});
    }
    // A table the kind does not know is left for encode to name.
    for (auto it = tables.begin(); it != tables.end(); ++it)
        if (!tablesOf(kind).contains(it.key()))
            out.append({it.key(), it.value().toObject().value(QStringLiteral("fields")).toArray(),
                        it.value().toObject().value(QStringLiteral("rows")).toArray()});
    return out;
}

} // namespace zuv::admin
