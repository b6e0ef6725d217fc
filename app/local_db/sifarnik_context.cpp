/*
 * Links one session to the shared local database and RAM lists. bind() hands the lists the
 * session's key, and checkDb() compares the open database with the session. The reading methods do
 * not call checkDb() themselves, so callers run it first where the match matters.
 */
#include "app/local_db/sifarnik_context.h"

#include "app/local_db/local_db.h"
#include "app/local_db/sifarnik_snapshot_store.h"
#include "app/server/zuv_global_variables.h"

#include <QStringList>

namespace zuv {

SifarnikContext::SifarnikContext(AppSession session)
    : m_session(std::move(session))
{}

QString SifarnikContext::keyOf(const AppSession& s)
{
    // Without firm access the link part is empty but keeps its place, so the later parts do not
    // shift.
    const auto access = s.currentFirmAccess();
    return QStringList{s.displayWorkServerUrl(), s.userId, s.operId, s.effectiveOperId(),
                       access ? access->externalLinkId : QString(), s.firmId(), s.displayPosGod()}
        .join(u'|');
}

QString SifarnikContext::bind() const
{
    const QString key = keyOf(m_session);
    SifarnikSnapshotStore::instance().bindContext(
        key, ZuvGlobalVariables::key(m_session.bearerToken(), m_session.displayWorkServerUrl(), m_session.firmId(),
                                     m_session.displayPosGod()));
    return key;
}

void SifarnikContext::checkDb() const
{
    LocalDb& db = LocalDb::instance();
    if (!db.matchesSession(m_session)) {
        // A closed database gets its own message, apart from one opened for another session.
        if (!db.isOpen())
            throw AppError(QStringLiteral("LocalDb nije inicijalizovan"));
        throw AppError(QStringLiteral("Promenjen kontekst lokalnih šifarnika."));
    }
}

std::shared_ptr<const TableDef> SifarnikContext::tableDef(const QString& table) const
{
    const auto defs = LocalDb::instance().schemaDefinitions(m_session.firmId());
    const TableDef* def = defs->find(table);
    if (!def)
        throw AppError(QStringLiteral("Tabela ") + table + QStringLiteral(" nije pronađena u BASE_SQL.INI."));
    // The aliasing pointer points at one table but owns the whole set of definitions, so the table
    // stays valid while the caller holds it.
    return std::shared_ptr<const TableDef>(defs, def);
}

int SifarnikContext::localCount(const QString& table) const
{
    return LocalDb::instance()
        .run([table](sql::Database& db) { return db.scalar(QStringLiteral("SELECT COUNT(*) AS cnt FROM ") + table).toInt(); })
        .result();
}

QString SifarnikContext::maxDtLast(const QString& table, const TableDef& def) const
{
    // The query would fail on a table without this column.
    if (!def.hasDtLast())
        return {};
    return LocalDb::instance()
        .run([table](sql::Database& db) {
            return db.scalar(QStringLiteral("SELECT MAX(dt_last) AS max_dt_last FROM ") + table).trimmed();
        })
        .result();
}

} // namespace zuv
