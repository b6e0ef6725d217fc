#include "app/local_db/sifarnik_repository.h"

#include "app/local_db/local_db.h"
#include "app/local_db/sifarnik_repository_internal.h"
#include "platform/zuv_async.h"

#include <QSet>

#include <algorithm>
#include <optional>

// Reads of the local code-list copies: rows by condition, partners, warehouses, branches and the
// e-dispatch vehicles and drivers (with those kept on this device), each list loaded first where
// it has never been.

namespace zuv {

using sifarnik_detail::normalizeTable;
using sifarnik_detail::readLocalVehicles;

namespace {

// "(a LIKE ? OR b LIKE ? ...)" with "%text%" appended to args once per field.
QString anyFieldLike(const QStringList& fields, const QString& text, QVariantList& args)
{
    QStringList any;
    for (const QString& f : fields) {
        any.append(f + QStringLiteral(" LIKE ?"));
        args.append(u'%' + text + u'%');
    }
    return u'(' + any.join(QStringLiteral(" OR ")) + u')';
}

constexpr int kZevaVozLimit = 500;

} // namespace

// ---- local reads ----

QList<QVariantMap> SifarnikRepository::loadRowsNow(const QString& table, const QString& where, const QVariantList& whereArgs,
                                                   const QString& orderBy, int limit) const
{
    const QString t = normalizeTable(table);
    checkDb();
    return LocalDb::instance()
        .run([=](sql::Database& db) {
            QString text = QStringLiteral("SELECT * FROM ") + t;
            QVariantList args;
            if (!where.trimmed().isEmpty()) {
                text += QStringLiteral(" WHERE ") + where;
                args = whereArgs;
            }
            if (!orderBy.trimmed().isEmpty())
                text += QStringLiteral(" ORDER BY ") + orderBy;
            if (limit >= 0)
                text += QStringLiteral(" LIMIT ") + QString::number(limit);
            sql::Statement st(db, text);
            st.bindAll(args);
            QList<QVariantMap> rows;
            while (st.step()) {
                QVariantMap row;
                for (int c = 0; c < st.columnCount(); ++c)
                    row.insert(st.columnName(c).toLower(), st.text(c));
                rows.append(row);
            }
            return rows;
        })
        .result();
}

QFuture<QList<QVariantMap>> SifarnikRepository::loadRows(const QString& table, const QString& where,
                                                         const QVariantList& whereArgs, const QString& orderBy, int limit) const
{
    const SifarnikRepository self = *this;
    return runAsync([=] { return self.loadRowsNow(table, where, whereArgs, orderBy, limit); });
}

QFuture<int> SifarnikRepository::getLocalCount(const QString& table) const
{
    const SifarnikRepository self = *this;
    return runAsync([self, table] {
        self.checkDb();
        return self.localCountNow(normalizeTable(table));
    });
}

QFuture<QList<QVariantMap>> SifarnikRepository::loadPartners() const
{
    const SifarnikRepository self = *this;
    return runAsync([self] {
        if (self.ramAlias(QStringLiteral("s_pp"))->size() == 0 && self.localCountNow(QStringLiteral("s_pp")) == 0
            && !self.cacheStateNow().contains(QStringLiteral("s_pp")))
            self.syncTableNow(QStringLiteral("s_pp"), true, {});
        if (self.hasRamAlias(QStringLiteral("s_pp"))) {
            QList<QVariantMap> out;
            for (const SifarnikRow& r : self.findInRam(QStringLiteral("s_pp"), QString(),
                                                      {QStringLiteral("naziv"), QStringLiteral("sifra"), QStringLiteral("pib"),
                                                       QStringLiteral("id")},
                                                      QStringLiteral("naziv")))
                out.append(r.toMap());
            return out;
        }
        return self.loadRowsNow(QStringLiteral("s_pp"), {}, {}, QStringLiteral("naziv"), -1);
    });
}

QFuture<std::optional<QVariantMap>> SifarnikRepository::findPartnerByPib(const QString& pib) const
{
    const SifarnikRepository self = *this;
    return runAsync([self, pib]() -> std::optional<QVariantMap> {
        const QString p = pib.trimmed();
        if (p.isEmpty())
            return std::nullopt;
        const auto rows = self.loadRowsNow(QStringLiteral("s_pp"), QStringLiteral("pib = ?"), {p}, QStringLiteral("naziv"), 1);
        if (rows.isEmpty())
            return std::nullopt;
        return rows.first();
    });
}

QFuture<std::optional<QVariantMap>> SifarnikRepository::findPartnerByPibOrJbkjs(const QString& jbkjs, const QString& pib) const
{
    const SifarnikRepository self = *this;
    return runAsync([self, jbkjs, pib]() -> std::optional<QVariantMap> {
        const QString j = jbkjs.trimmed();
        const QString p = pib.trimmed();
        if (j.isEmpty() && p.isEmpty())
            return std::nullopt;
        QList<QPair<QString, QVariantList>> tries;
        if (!p.isEmpty() && !j.isEmpty())
            tries.append({QStringLiteral("pib = ? AND id = ?"), {p, j}});
        if (!p.isEmpty())
            tries.append({QStringLiteral("pib = ?"), {p}});
        if (!j.isEmpty())
            tries.append({QStringLiteral("id = ?"), {j}});
        for (const auto& [where, args] : tries) {
            const auto rows = self.loadRowsNow(QStringLiteral("s_pp"), where, args, QStringLiteral("naziv"), 1);
            if (!rows.isEmpty())
                return rows.first();
        }
        return std::nullopt;
    });
}

QFuture<QList<QVariantMap>> SifarnikRepository::loadMagacini(bool autoSyncIfEmpty) const
{
    const SifarnikRepository self = *this;
    return runAsync([self, autoSyncIfEmpty] {
        if (autoSyncIfEmpty && !self.hasRamAlias(QStringLiteral("s_mag")) && self.localCountNow(QStringLiteral("s_mag")) == 0
            && !self.cacheStateNow().contains(QStringLiteral("s_mag")))
            self.syncTableNow(QStringLiteral("s_mag"), true, {});
        bool numeric = false;
        const int oper = self.m_session.effectiveOperId().trimmed().toInt(&numeric);
        if (numeric && oper >= 0 && oper <= 99)
            return self.loadRowsNow(QStringLiteral("s_mag"), QStringLiteral("SUBSTR(COALESCE(privileg, ''), ?, 1) <> '*'"),
                                    {oper + 1}, QStringLiteral("sifra"), -1);
        return self.loadRowsNow(QStringLiteral("s_mag"), {}, {}, QStringLiteral("sifra"), -1);
    });
}

void SifarnikRepository::ensureDictionaryLoadedNow(const QString& table) const
{
    const auto ram = ramAlias(table);
    const bool inRam = hasRamAlias(table);
    if (inRam && ram->size() > 0)
        return;
    const int count = inRam ? int(ram->size()) : localCountNow(table);
    if (count == 0 && !cacheStateNow().contains(table)) {
        syncTableNow(table, true, {});
        return;
    }
    if (!inRam && startupTables().contains(table))
        preloadRamNow(table);
}

QFuture<QList<QVariantMap>> SifarnikRepository::loadPoslovnice(const QString& search, const QString& partnerCode) const
{
    const SifarnikRepository self = *this;
    return runAsync([self, search, partnerCode] {
        self.checkDb();
        const QString table = QStringLiteral("s_pp_posl");
        self.ensureDictionaryLoadedNow(table);
        const QString s = search.trimmed();
        if (s.isEmpty())
            return self.loadRowsNow(table, QStringLiteral("sifpp = ?"), {partnerCode}, QStringLiteral("sifra"), 500);
        QVariantList args{partnerCode};
        const QString any = anyFieldLike({"sifra", "naziv", "posta", "adresa", "gln", "tel", "ime", "sifpar", "intbrr"}, s, args);
        return self.loadRowsNow(table, QStringLiteral("sifpp = ? AND ") + any, args, QStringLiteral("sifra"), 500);
    });
}

QFuture<QList<QVariantMap>> SifarnikRepository::loadZevaVoz(const QString& type, const QString& search) const
{
    const SifarnikRepository self = *this;
    return runAsync([self, type, search] {
        self.checkDb();
        const QString table = QStringLiteral("zeva_voz");
        if (self.localCountNow(table) == 0)
            self.syncTableNow(table, true, {});
        const QStringList order{QStringLiteral("naziv"), QStringLiteral("ime"), QStringLiteral("prezime"), QStringLiteral("sifra")};
        const QStringList searched{"naziv", "ime", "prezime", "reg_broj", "telefon", "email", "jmbg", "lk"};
        const QString tip = type.trimmed();
        const QString s = search.trimmed();
        QList<QVariantMap> rows;
        if (s.isEmpty()) {
            rows = self.loadRowsNow(table, QStringLiteral("tip = ?"), {tip}, order.join(QStringLiteral(", ")), kZevaVozLimit);
        } else {
            QVariantList args{tip};
            const QString any = anyFieldLike(searched, s, args);
            rows = self.loadRowsNow(table, QStringLiteral("tip = ? AND ") + any, args, order.join(QStringLiteral(", ")),
                                    kZevaVozLimit);
        }
        const QString localPath = self.localVehiclesPathNow();
        const QList<QVariantMap> local = LocalDb::instance()
                                             .run([localPath](sql::Database&) { return readLocalVehicles(localPath); })
                                             .result();
        QList<QVariantMap> mine;
        QSet<QString> mineAutos;
        for (const QVariantMap& row : local) {
            if (row.value(QStringLiteral("tip")).toString() != tip)
                continue;
            const bool hit = s.isEmpty() || std::any_of(searched.begin(), searched.end(), [&](const QString& f) {
                                 return row.value(f).toString().contains(s, Qt::CaseInsensitive);
                             });
            if (!hit)
                continue;
            mine.append(row);
            if (const QString a = row.value(QStringLiteral("auto")).toString().trimmed(); !a.isEmpty())
                mineAutos.insert(a);
        }
        if (mine.isEmpty())
            return rows;
        // A local row saved over a received one (same auto) is what this device shows.
        rows.removeIf([&](const QVariantMap& r) { return mineAutos.contains(r.value(QStringLiteral("auto")).toString().trimmed()); });
        rows.append(mine);
        std::stable_sort(rows.begin(), rows.end(), [&order](const QVariantMap& a, const QVariantMap& b) {
            for (const QString& f : order) {
                const int c = QString::compare(a.value(f).toString(), b.value(f).toString(), Qt::CaseSensitive);
                if (c != 0)
                    return c < 0;
            }
            return false;
        });
        if (rows.size() > kZevaVozLimit)
            rows.resize(kZevaVozLimit);
        return rows;
    });
}

QFuture<SifarnikSyncResult> SifarnikRepository::syncPartneriForEracKomer() const
{
    const SifarnikRepository self = *this;
    return runAsync([self] {
        self.checkDb();
        const QString table = QStringLiteral("s_pp");
        const bool full = self.localCountNow(table) == 0 && !self.cacheStateNow().contains(table);
        return self.syncTableNow(table, full, {});
    });
}
QFuture<void> SifarnikRepository::prepareLookup(const QString& table) const
{
    const SifarnikRepository self = *this;
    return runAsync([self, table] {
        const QString t = normalizeTable(table);
        const QString context = self.checkContext();
        if (self.hasRamAlias(t))
            return;
        if (LocalDb::lookupOnlyTables().contains(t)) {
            LocalDb::instance().ensureLookupDictionary(t).waitForFinished();
            if (self.checkContext() != context)
                throw AppError(QStringLiteral("Promenjena firma ili godina pri otvaranju šifarnika."));
            self.syncTableNow(t, true, {});
            return;
        }
        self.preloadRamNow(t);
    });
}

} // namespace zuv
