/*
 * Puts the process-wide database, RAM tables and permission cache into a known state, so each test
 * starts from its own rows. Constructing LocalCodeLists does the reset and opens the database; put
 * then fills one table at a time, and allowEverything has to run before anything that asks for
 * rights. Controls under test are given the object's session, which ties them to the same firm,
 * tables and cache entry. Because the state behind it is shared, two such objects must not live at
 * once, and controls using it should be gone before it is.
 */
#pragma once

// What the code-list tests share: a local database of a firm over table definitions of their own,
// rows written straight into it and loaded into memory, and the operator's rights answered from
// the permission cache, so that pickers open without a server.

#include "app/local_db/local_db.h"
#include "app/local_db/sifarnik_repository.h"
#include "app/local_db/sifarnik_rights.h"
#include "platform/zuv_async.h"
#include "app/server/zuv_global_variables.h"
#include "app/server/zuv_permission_cache.h"
#include "app/session/app_session.h"
#include "ui/desktop/desktop_test_support.h"

#include <QJsonObject>
#include <QLineEdit>
#include <QVariantMap>

#include <gtest/gtest.h>

namespace zuv::test {

// The schema handed to LocalDb in place of a server's own. put can fill only tables and columns
// named here, so a test that needs a further column has to add it to the block of that table
// first.
inline const char* codeListTestIni()
{
    return R"(
[TABLE]
TABLE=S_PP
STRUC={{"SIFRA","C",5,0},{"NAZIV","C",60,0},{"DT_LAST","C",19,0}}
INDEX={"SIFRA"}

[TABLE]
TABLE=S_ROBA
STRUC={{"SIFRA","C",5,0},{"NAZIV","C",60,0},{"DT_LAST","C",19,0}}
INDEX={"SIFRA"}

[TABLE]
TABLE=S_GR
STRUC={{"SIFRA","C",5,0},{"NAZIV","C",60,0},{"DT_LAST","C",19,0}}
INDEX={"SIFRA"}

[TABLE]
TABLE=S_KP
STRUC={{"SIFRA","C",8,0},{"NAZIV","C",60,0},{"AMG","C",2,0},{"DT_LAST","C",19,0}}
INDEX={"SIFRA"}

[TABLE]
TABLE=S_SUB
STRUC={{"SIFRA","C",3,0},{"NAZIV","C",60,0},{"TIP","C",2,0},{"DT_LAST","C",19,0}}
INDEX={"SIFRA"}

[TABLE]
TABLE=S_RN
STRUC={{"SIFRA","C",6,0},{"NAZIV","C",60,0},{"TIP","C",1,0},{"DT_LAST","C",19,0}}
INDEX={"SIFRA"}

[TABLE]
TABLE=S_KL
STRUC={{"SIFRA","C",6,0},{"NAZIV","C",60,0},{"TIP","C",1,0},{"DT_LAST","C",19,0}}
INDEX={"SIFRA"}

[TABLE]
TABLE=S_CEN
STRUC={{"SIFRA","C",6,0},{"NAZIV","C",60,0},{"TIP","C",1,0},{"DT_LAST","C",19,0}}
INDEX={"SIFRA"}

[TABLE]
TABLE=S_TBR
STRUC={{"SIFRA","C",10,0},{"NAZIV","C",120,0},{"TIP","C",1,0},{"DT_LAST","C",19,0}}
INDEX={"SIFRA"}

[TABLE]
TABLE=S_GS
STRUC={{"SIFRA","C",2,0},{"NAZIV","C",60,0},{"DT_LAST","C",19,0}}
INDEX={"SIFRA"}

[TABLE]
TABLE=S_PP_POSL
STRUC={{"AUTO","N",10,0},{"SIFPP","C",5,0},{"SIFRA","C",3,0},{"NAZIV","C",60,0},{"DT_LAST","C",19,0}}
INDEX={"SIFPP"}

[TABLE]
TABLE=ERAC
STRUC={{"AUTO","N",10,0},{"SEF_ID","C",40,0}}
INDEX={"SEF_ID"}
)";
}

// One firm's local database in a temporary folder, with no server behind it: everything a test
// reads comes from the rows it put there.
class LocalCodeLists
{
public:
    // Clears what an earlier test may have left before anything new is opened: the memory tables
    // and caches first, then the open database, then the remembered schemas. The definitions are
    // remembered before initForSession, and each wait finishes one step before the next starts.
    LocalCodeLists()
    {
        session.userId = QStringLiteral("12345");
        session.operId = QStringLiteral("01");
        session.token = QStringLiteral("test-token");
        session.masterServerUrl = QStringLiteral("http://127.0.0.1:1");
        session.workServerUrl = QStringLiteral("http://127.0.0.1:1");
        session.storedFirmId = QStringLiteral("00123");
        session.posGod = QStringLiteral("2026");
        session.hasYearDatabase = true;
        SifarnikRepository::resetRam();
        ZuvGlobalVariables::clear();
        ZuvPermissionCache::clear();
        LocalDb::instance().close().waitForFinished();
        LocalDb::instance().setSessionNamespace({});
        LocalDb::instance().clearServerSchemas();
        LocalDb::instance().rememberServerSchema(session.firmId(), QString::fromUtf8(codeListTestIni()));
        LocalDb::instance().initForSession(session).waitForFinished();
    }
    // Runs before the members are destroyed, so the database is closed while m_folders still
    // exists.
    ~LocalCodeLists()
    {
        LocalDb::instance().close().waitForFinished();
        SifarnikRepository::resetRam();
        ZuvPermissionCache::clear();
    }

    SifarnikRepository repo() const { return SifarnikRepository(session); }

    // Writes the rows into the local table and loads the table into memory.
    void put(const QString& table, const QList<QVariantMap>& rows) const
    {
        LocalDb::instance()
            .run([table, rows](sql::Database& db) {
                // Every call replaces the whole table; an empty list of rows leaves it empty.
                db.execute(QStringLiteral("DELETE FROM ") + table);
                for (const QVariantMap& row : rows) {
                    QStringList names;
                    QStringList marks;
                    QVariantList values;
                    // One pass fills names, marks and values, so they stay in step. A row of sifra
                    // and naziv gives "(naziv,sifra) VALUES (?,?)", since QVariantMap iterates in
                    // key order.
                    for (auto it = row.begin(); it != row.end(); ++it) {
                        names.append(it.key());
                        marks.append(QStringLiteral("?"));
                        values.append(it.value());
                    }
                    db.execute(QStringLiteral("INSERT INTO ") + table + u'(' + names.join(u',') + QStringLiteral(") VALUES (")
                                   + marks.join(u',') + u')',
                               values);
                }
            })
            .waitForFinished();
        // The copy in memory is dropped before loading, so rows of an earlier put do not linger
        // there.
        SifarnikRepository::invalidateRam(table);
        repo().preloadRam(table).waitForFinished();
    }

    // The operator may open every list: the rights answer waits in the permission cache.
    void allowEverything() const
    {
        QJsonObject prava;
        for (const char* entity : {"roba", "partneri", "konta", "magacini", "grupe", "tarife", "komercijalisti", "cenovnik",
                                   "subanalitike", "subanalitika", "radni_nalozi", "kurs"}) {
            if (const auto key = SifarnikRights::rightKey(QString::fromLatin1(entity)))
                prava.insert(*key, QJsonObject{{"active", true}});
        }
        const QJsonObject rights{{"can_open", true}, {"apl", "RFrf"}, {"sif_prava", prava}};
        // The key is made from the session's server, token, firm and year; a test that changes one
        // of these must call this again afterwards.
        const QString key = ZuvPermissionCache::key(session.displayWorkServerUrl(), session.bearerToken(), session.firmId(),
                                                    session.displayPosGod(), QStringLiteral("sifarnici"));
        ZuvPermissionCache::load(key, [rights] { return runAsync([rights] { return rights; }); }).waitForFinished();
    }

    AppSession session;

private:
    TempFolders m_folders;
};

// The code and name are inserted last, so they win over a "sifra" or "naziv" in more, which is
// meant for further columns such as "tip".
inline QVariantMap row(const QString& code, const QString& name, const QVariantMap& more = {})
{
    QVariantMap r = more;
    r.insert(QStringLiteral("sifra"), code);
    r.insert(QStringLiteral("naziv"), name);
    return r;
}

} // namespace zuv::test
