#pragma once

// What the e-invoice tests share: the checking tools run over a document
// (testing/zuv_server_tool_checks.h), and operators of the demo firm that only these tests need,
// added to a running zuv_server's central database: "02" works with e-invoices without the rights to accept, reject, cancel or
// storno; "03" sees only the documents of its commercialist's ("1") partners. Both sign in with
// operator 00's password under their own user names.

#include "platform/sql/sqlite_db.h"
#include "testing/zuv_server_process.h"
#include "testing/zuv_server_tool_checks.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace zuv::test {

// The e-invoice window's tests check what it saved and showed with the same tools.
using tools::toolProblems;

inline QString eracOperatorUserName(const QString& operId)
{
    return operId == u"02" ? QStringLiteral("fakture") : operId == u"03" ? QStringLiteral("komercijala")
                                                                         : ZuvServerProcess::demoUserName(operId);
}

inline void addEracTestOperators(const ZuvServerProcess& server)
{
    sql::Database central(server.centralDatabase());
    const QString hash = central.scalar(QStringLiteral("SELECT password_hash FROM operators WHERE oper_id = '00'"));
    const struct
    {
        const char* id;
        QJsonObject rights;
    } opers[] = {
        {"02", {{"can_open", true}, {"erac_accept_reject", false}, {"erac_storno", false}, {"erac_povezi_artikle", false}}},
        {"03", {{"can_open", true}, {"erac_accept_reject", true}, {"erac_storno", true}, {"erac_povezi_artikle", true}, {"komer", "1"},
                {"sif_prava", QJsonObject{{"s_pp", QJsonObject{{"active", true}}}}}}},
    };
    for (const auto& o : opers) {
        const QString id = QString::fromLatin1(o.id);
        central.execute(QStringLiteral("INSERT OR REPLACE INTO operators(user_id, oper_id, user_name, fullname, email, apl, password_hash) "
                                       "VALUES(?,?,?,?,?,?,?)"),
                        {ZuvServerProcess::demoUserId(), id, eracOperatorUserName(id), QStringLiteral("Operater ") + id,
                         eracOperatorUserName(id) + QStringLiteral("@example.invalid"), QStringLiteral("e"), hash});
        central.execute(QStringLiteral("INSERT OR REPLACE INTO firm_access(user_id, oper_id, firm_id, apl, readonly, rights) "
                                       "VALUES(?,?,?,?,?,?)"),
                        {ZuvServerProcess::demoUserId(), id, ZuvServerProcess::demoFirmId(), QStringLiteral("e"), 0,
                         QString::fromUtf8(QJsonDocument(o.rights).toJson(QJsonDocument::Compact))});
    }
}

} // namespace zuv::test
