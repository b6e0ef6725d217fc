#pragma once

#include "app/session/app_session.h"

#include <QString>

#include <memory>

namespace zuv {

struct TableDef;

// The ground every code-list step stands on: the session, the context key its RAM lists are bound
// to, the check that the local database is the session's, the table definitions and the plain
// counts of the local copies. Blocking; SQL runs on the LocalDb thread.
class SifarnikContext
{
public:
    explicit SifarnikContext(AppSession session);

    // The context key of a session (work server, user, operator, acting operator, external link,
    // firm, year).
    static QString keyOf(const AppSession& session);

    const AppSession& session() const { return m_session; }
    // Binds the shared RAM lists to this session's context and returns its key.
    QString bind() const;
    // Fails unless the open local database is the session's.
    void checkDb() const;
    std::shared_ptr<const TableDef> tableDef(const QString& table) const;
    int localCount(const QString& table) const;
    // The newest dt_last of a local table (empty where the table has none).
    QString maxDtLast(const QString& table, const TableDef& def) const;

private:
    AppSession m_session;
};

} // namespace zuv
