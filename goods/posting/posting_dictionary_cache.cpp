#include "goods/posting/posting_dictionary_cache.h"

#include "legacy/interpreter/zuv_error.h"

#include <QJsonDocument>
#include <QRegularExpression>
#include <QSet>

#include <algorithm>

namespace zuv {

namespace {

const QStringList& decodedLists()
{
    static const QStringList names = {"s_mag", "s_mag_d", "s_kp",  "s_pp",  "s_sub", "s_roba",
                                      "s_po",  "s_tbr",   "s_ss",  "s_amg", "s_rvg", "s_rn",
                                      "s_s1",  "s_s2",    "s_s3",  "f_vnal", "r_vnal", "s_roba_pp"};
    return names;
}

// The tariffs are decoded with the other lists but never offered to a posting, nor read by
// eKnjiženje's calculations any more: their validity dates and rate items are kept beside the
// tariff rows on the server and never reach the local copy, so the server always sends them.
const QStringList& offeredLists()
{
    static const QStringList names = {"S_MAG", "S_MAG_D", "S_KP", "S_PP", "S_SUB", "S_ROBA", "S_PO",
                                      "S_SS",  "S_AMG",   "S_RVG", "S_RN", "S_S1",  "S_S2",   "S_S3"};
    return names;
}

} // namespace

PostingDictionaryCache PostingDictionaryCache::decode(const Snapshot& snapshot, const DateColumns& dateColumns)
{
    PostingDictionaryCache cache;
    for (auto table = snapshot.begin(); table != snapshot.end(); ++table) {
        if (!decodedLists().contains(table.key()))
            continue;
        const QStringList dates = dateColumns.value(table.key());
        QJsonArray rows;
        bool readable = true;
        for (const QVariantMap& r : table.value()) {
            const QVariant raw = r.value(QStringLiteral("raw_json"));
            const QJsonDocument parsed = raw.typeId() == QMetaType::QString
                                             ? QJsonDocument::fromJson(raw.toString().toUtf8())
                                             : QJsonDocument();
            if (!parsed.isObject()) {
                readable = false;
                break;
            }
            QJsonObject row;
            const QJsonObject source = parsed.object();
            for (auto f = source.begin(); f != source.end(); ++f) {
                const QString name = f.key().toUpper();
                // A date the code list leaves blank ("", as the local copy stores a missing value)
                // is no date, as null is; wrapped it would stop the posting as a malformed one.
                const bool blank = f.value().isNull() || (f.value().isString() && f.value().toString().trimmed().isEmpty());
                if (dates.contains(name) && !blank)
                    row.insert(name, QJsonObject{{QStringLiteral("$date"), f.value()}});
                else
                    row.insert(name, f.value());
            }
            rows.append(row);
        }
        if (readable)
            cache.m_tables.insert(table.key().toUpper(), rows);
    }
    return cache;
}

QStringList PostingDictionaryCache::localPostingTables() const
{
    QStringList names;
    for (const QString& name : offeredLists()) {
        if (m_tables.contains(name))
            names << name;
    }
    std::sort(names.begin(), names.end());
    return names;
}

QStringList PostingDictionaryCache::macroDependencies() const
{
    static const QRegularExpression named(QStringLiteral("['\"]([A-Za-z0-9_ .-]+\\.(?:CMD|MAC))['\"]"),
                                          QRegularExpression::CaseInsensitiveOption);
    QSet<QString> found;
    for (const QJsonValue& r : m_tables.value(QStringLiteral("S_MAG_D"))) {
        for (const char* field : {"NAZIV", "ADRESA"}) {
            const QJsonValue v = r.toObject().value(QLatin1String(field));
            const QString text = v.isString() ? v.toString() : v.isDouble() ? QString::number(v.toDouble()) : QString();
            auto it = named.globalMatch(text);
            while (it.hasNext())
                found.insert(it.next().captured(1));
        }
    }
    QStringList names(found.begin(), found.end());
    std::sort(names.begin(), names.end());
    return names;
}

QJsonObject PostingDictionaryCache::merge(const QJsonObject& reply) const
{
    QJsonObject tables = reply.value(QStringLiteral("tables")).toObject();
    for (const QJsonValue& name : reply.value(QStringLiteral("local_tables")).toArray()) {
        const auto cached = m_tables.constFind(name.toString());
        if (cached == m_tables.constEnd())
            throw ZuvError(QStringLiteral("Nedostaje potvrđeni keš %1. Ponovite pripremu.").arg(name.toString()));
        tables.insert(name.toString(), *cached);
    }
    return tables;
}

} // namespace zuv
