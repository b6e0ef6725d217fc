#include "app/local_db/sifarnik_repository.h"

#include "app/local_db/local_db.h"
#include "app/local_db/sifarnik_repository_internal.h"
#include "app/local_db/sifarnik_snapshot_store.h"
#include "platform/zuv_async.h"
#include "app/server/zuv_global_variables.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QMutex>

// The repository's own ground: the session's context and database, the lists it knows, the RAM
// snapshots it reads and the code rules. Transfers from the server are in sifarnik_sync.cpp,
// reads and writes of the local copies in sifarnik_local_reads.cpp and sifarnik_local_writes.cpp,
// the start-up and version check in sifarnik_startup.cpp.

namespace zuv {

using sifarnik_detail::keyColumnOf;
using sifarnik_detail::normalizeTable;

namespace {

std::shared_ptr<const SifarnikRamTable> emptyTable()
{
    static const auto empty = std::make_shared<const SifarnikRamTable>(QStringList(), QVector<QStringList>(), QString());
    return empty;
}

// Reads a whole local table as a RAM snapshot.
std::shared_ptr<const SifarnikRamTable> readTable(sql::Database& db, const QString& table)
{
    sql::Statement st(db, QStringLiteral("SELECT * FROM ") + table);
    QStringList columns;
    for (int c = 0; c < st.columnCount(); ++c)
        columns.append(st.columnName(c).toLower());
    QVector<QStringList> rows;
    const int n = int(columns.size());
    const int fax = table == u"s_roba" ? int(columns.indexOf(QStringLiteral("fax"))) : -1;
    const int raw = int(columns.indexOf(QStringLiteral("raw_json")));
    while (st.step()) {
        QStringList cells;
        cells.reserve(n);
        const qsizetype start = 0;
        for (int c = 0; c < n; ++c)
            cells.append(st.text(c));
        if (fax >= 0 && raw >= 0) {
            // RAM keeps the tariff number as the server sent it (a number stays a number's text).
            const QString& json = cells[start + raw];
            if (json.contains(QLatin1StringView("\"fax\":")) || json.contains(QLatin1StringView("\"FAX\":"))) {
                const QJsonObject o = QJsonDocument::fromJson(json.toUtf8()).object();
                for (auto it = o.begin(); it != o.end(); ++it) {
                    if (it.key().toLower() == u"fax") {
                        cells[start + fax] = sifarnik::jsonText(it.value());
                        break;
                    }
                }
            }
        }
        rows.append(std::move(cells));
    }
    return std::make_shared<const SifarnikRamTable>(columns, std::move(rows), keyColumnOf(table));
}

// The shared code list of a context by its lower-case table name; null while another context's
// lists are bound.
std::shared_ptr<const SifarnikRamTable> sharedTable(const QString& dictionaryKey, const QString& table)
{
    auto [bound, tables] = SifarnikSnapshotStore::instance().dictionaryView();
    return bound == dictionaryKey ? tables.value(table) : nullptr;
}

// The rules of a context: the cached FGLOBAL row (else the shared list's basic row), the code
// widths of the remembered table definitions (else the defaults).
ZuvCodeRules contextCodeRules(const QString& token, const QString& serverUrl, const QString& firmId, const QString& year)
{
    const QString key = ZuvGlobalVariables::key(token, serverUrl, firmId, year);
    QVariantMap fglobal;
    if (std::optional<QVariantMap> cached = ZuvGlobalVariables::read(key)) {
        fglobal = *cached;
    } else if (const auto table = sharedTable(key, QStringLiteral("fglobal"))) {
        QList<QVariantMap> rows;
        for (qsizetype i = 0; i < table->size(); ++i)
            rows.append(table->rowMap(i));
        fglobal = ZuvCodeRules::fromTables({{QStringLiteral("fglobal"), rows}}).values();
    }
    QHash<ZuvCodeKind, int> widths;
    try {
        const auto defs = LocalDb::instance().schemaDefinitions(firmId);
        const std::pair<ZuvCodeKind, const char*> tables[] = {
            {ZuvCodeKind::magacin, "s_mag"}, {ZuvCodeKind::partner, "s_pp"}, {ZuvCodeKind::roba, "s_roba"}};
        for (const auto& [kind, name] : tables) {
            if (const TableDef* def = defs->find(QLatin1StringView(name)))
                if (const FieldDef* f = def->field(QStringLiteral("sifra")))
                    widths.insert(kind, f->width);
        }
    } catch (const LocalDbDefinitionsMissing&) {
        // No remembered definitions: the default widths.
    }
    // Looked up in the lists as they are when asked, so rules kept for the context never miss a
    // code loaded since.
    return ZuvCodeRules(fglobal, widths, [key](ZuvCodeKind kind, const QString& code) {
        const char* name = kind == ZuvCodeKind::magacin ? "s_mag" : kind == ZuvCodeKind::partner ? "s_pp" : "s_roba";
        // The lists are keyed by their sifra exactly as stored.
        const auto table = sharedTable(key, QLatin1StringView(name));
        return table && table->findCode(code).has_value();
    });
}

} // namespace

// ---- notifier ----

SifarnikRefreshNotifier& SifarnikRefreshNotifier::instance()
{
    static SifarnikRefreshNotifier n;
    return n;
}

SifarnikRefreshNotifier::Value SifarnikRefreshNotifier::value() const
{
    QMutexLocker lock(&m_mutex);
    return m_value;
}

void SifarnikRefreshNotifier::announce(const QString& scope, const QString& table)
{
    Value v;
    {
        QMutexLocker lock(&m_mutex);
        m_value = {m_value.revision + 1, scope, table};
        v = m_value;
    }
    emit refreshed(v.revision, v.scope, v.table);
}

// ---- repository ----

SifarnikRepository::SifarnikRepository(AppSession session)
    : m_session(std::move(session))
{}

const QStringList& SifarnikRepository::startupTables()
{
    static const QStringList list{"s_pp",  "s_sub", "s_rn",  "s_amg", "s_rvg", "s_roba", "s_mag", "s_kp",
                                  "s_tbr", "s_mag_d", "s_sd", "s_obj", "s_s1",  "s_s2",  "s_s3",  "f_vnal",
                                  "r_vnal", "s_gr", "s_cen", "s_gs",  "s_kl",  "s_ks",  "s_zr",  "s_aop"};
    return list;
}

const QStringList& SifarnikRepository::orderTypeTables()
{
    static const QStringList list{"f_vnal", "r_vnal"};
    return list;
}

const QStringList& SifarnikRepository::orderHeaderTables()
{
    static const QStringList list{"f_nalog", "r_nalog"};
    return list;
}

QString SifarnikRepository::contextKeyOf(const AppSession& s)
{
    const auto access = s.currentFirmAccess();
    return QStringList{s.displayWorkServerUrl(), s.userId, s.operId, s.effectiveOperId(),
                       access ? access->externalLinkId : QString(), s.firmId(), s.displayPosGod()}
        .join(u'|');
}

QString SifarnikRepository::checkContext() const
{
    const QString key = contextKeyOf(m_session);
    SifarnikSnapshotStore::instance().bindContext(
        key, ZuvGlobalVariables::key(m_session.bearerToken(), m_session.displayWorkServerUrl(), m_session.firmId(),
                                     m_session.displayPosGod()));
    return key;
}

void SifarnikRepository::checkDb() const
{
    LocalDb& db = LocalDb::instance();
    if (!db.matchesSession(m_session)) {
        if (!db.isOpen())
            throw AppError(QStringLiteral("LocalDb nije inicijalizovan"));
        throw AppError(QStringLiteral("Promenjen kontekst lokalnih šifarnika."));
    }
}

std::shared_ptr<const TableDef> SifarnikRepository::tableDef(const QString& table) const
{
    const auto defs = LocalDb::instance().schemaDefinitions(m_session.firmId());
    const TableDef* def = defs->find(table);
    if (!def)
        throw AppError(QStringLiteral("Tabela ") + table + QStringLiteral(" nije pronađena u BASE_SQL.INI."));
    return std::shared_ptr<const TableDef>(defs, def);
}

int SifarnikRepository::localCountNow(const QString& table) const
{
    return LocalDb::instance()
        .run([table](sql::Database& db) { return db.scalar(QStringLiteral("SELECT COUNT(*) AS cnt FROM ") + table).toInt(); })
        .result();
}

QString SifarnikRepository::maxDtLastNow(const QString& table, const TableDef& def) const
{
    if (!def.hasDtLast())
        return {};
    return LocalDb::instance()
        .run([table](sql::Database& db) {
            return db.scalar(QStringLiteral("SELECT MAX(dt_last) AS max_dt_last FROM ") + table).trimmed();
        })
        .result();
}

// ---- RAM ----

QFuture<void> SifarnikRepository::preloadRam(const QString& table) const
{
    const SifarnikRepository self = *this;
    return runAsync([self, table] { self.preloadRamNow(normalizeTable(table)); });
}

void SifarnikRepository::preloadRamNow(const QString& table) const
{
    const QString context = checkContext();
    checkDb();
    auto snapshot = LocalDb::instance().run([table](sql::Database& db) { return readTable(db, table); }).result();
    SifarnikSnapshotStore::instance().install(context, table, std::move(snapshot));
}

bool SifarnikRepository::hasRamAlias(const QString& table) const
{
    checkContext();
    return SifarnikSnapshotStore::instance().contains(table.trimmed().toLower());
}

std::shared_ptr<const SifarnikRamTable> SifarnikRepository::ramAlias(const QString& table) const
{
    checkContext();
    auto snapshot = SifarnikSnapshotStore::instance().find(table.trimmed().toLower());
    return snapshot ? snapshot : emptyTable();
}

SifarnikRow SifarnikRepository::rowInRam(const QString& table, const QString& code) const
{
    const auto t = ramAlias(table);
    const auto index = t->findCode(code);
    return index ? SifarnikRow(t, *index) : SifarnikRow();
}

QList<SifarnikRow> SifarnikRepository::findInRam(const QString& table, const QString& search, const QStringList& fields,
                                                 const QString& orderBy) const
{
    const auto t = ramAlias(table);
    QList<SifarnikRow> out;
    for (qsizetype i : t->search(search, fields, orderBy))
        out.append(SifarnikRow(t, i));
    return out;
}

void SifarnikRepository::invalidateRam(const QString& table)
{
    SifarnikSnapshotStore::instance().drop(table.toLower());
}

void SifarnikRepository::resetRam()
{
    SifarnikSnapshotStore::instance().reset();
}

std::pair<QString, SifarnikRepository::RamTables> SifarnikRepository::sharedDictionaryView()
{
    return SifarnikSnapshotStore::instance().dictionaryView();
}

void SifarnikRepository::unbindSharedDictionary()
{
    SifarnikSnapshotStore::instance().unbindDictionary();
}

// ---- codes ----

ZuvCodeRulesSource SifarnikRepository::codeRulesSource()
{
    // One for the program, so that every client shares the rules already read.
    static const ZuvCodeRulesSource source(&contextCodeRules);
    return source;
}

ZuvCodeRules SifarnikRepository::codeRules() const
{
    checkContext();
    const QVariantMap fglobal =
        ZuvGlobalVariables::read(ZuvGlobalVariables::key(m_session.bearerToken(), m_session.displayWorkServerUrl(),
                                                         m_session.firmId(), m_session.displayPosGod()))
            .value_or(QVariantMap());
    return ZuvCodeRules(fglobal);
}

QString SifarnikRepository::formatManualCode(const QString& table, const QString& code) const
{
    if (code.trimmed().isEmpty())
        return code;
    const QString t = table.toLower();
    int width = 0;
    try {
        if (const TableDef* def = LocalDb::instance().schemaDefinitions(m_session.firmId())->find(t))
            if (const FieldDef* f = def->field(QStringLiteral("sifra")))
                width = f->width;
    } catch (const AppError&) {
        width = 0;
    }
    if (width <= 0)
        throw AppError(QStringLiteral("Nedostaje dužina šifre za ") + t + QStringLiteral(" u BASE_SQL.INI."));
    if (const auto kind = ZuvCodeRules::entityKind(t))
        return codeRules().format(*kind, code, width);
    return ZuvCodeValidation::validCn(t == u"s_rn" ? code.toUpper() : code, t == u"s_sub", width);
}

} // namespace zuv
