// What the finance ledger reports need of the demo firm beside its ledger: the opening-balance
// order kind and unit booking in the firm's settings, the organisational wholes of the units, the partners' e-mail addresses the report
// e-mail offers, and a sales representative's operator who sees only the partner reports of his
// own partners.

#include "appserver/demo/demo_data.h"
#include "appserver/http/password_hash.h"
#include "platform/sql/sqlite_db.h"

#include <QJsonDocument>

namespace zuv::appserver {

void addDemoFinanceReportSettings(sql::Database& firmYearDb)
{
    for (const char* column : {"gsw_psnal", "gsw_glk_oj"})
        if (!firmYearDb.columns(QStringLiteral("fglobal")).contains(QLatin1StringView(column)))
            firmYearDb.execute(QStringLiteral("ALTER TABLE fglobal ADD COLUMN %1 TEXT NOT NULL DEFAULT ''").arg(QLatin1StringView(column)));
    firmYearDb.execute(QStringLiteral("UPDATE fglobal SET gsw_psnal = '90', gsw_glk_oj = 'T'"));
    // Two organisational wholes over the warehouses the ledger books by: wholesale the first,
    // retail the second and third. A whole's own row names it; its "*" rows list its units.
    firmYearDb.execute(QStringLiteral("CREATE TABLE IF NOT EXISTS s_oc(tip TEXT NOT NULL DEFAULT '', sifra TEXT NOT NULL, "
                                      "sifoj TEXT NOT NULL DEFAULT '', naziv TEXT NOT NULL DEFAULT '')"));
    firmYearDb.execute(QStringLiteral("DELETE FROM s_oc"));
    const char* const wholes[][4] = {{"", "1", "", "Veleprodaja"},  {"*", "1", "   1", ""}, {"", "2", "", "Maloprodaja"},
                                     {"*", "2", "   2", ""},         {"*", "2", "   3", ""}};
    for (const auto& w : wholes)
        firmYearDb.execute(QStringLiteral("INSERT INTO s_oc(tip, sifra, sifoj, naziv) VALUES(?,?,?,?)"),
                           {QString::fromLatin1(w[0]), QString::fromLatin1(w[1]), QString::fromLatin1(w[2]), QString::fromUtf8(w[3])});
    // Every partner with an address of his own at the reserved domain.
    firmYearDb.execute(QStringLiteral("UPDATE s_pp SET email = 'partner' || TRIM(sifra) || '@example.invalid' WHERE TRIM(COALESCE(email, '')) = ''"));
}

void addDemoReportOperator(sql::Database& central, const QString& userId, const QString& firmId, const QString& password, QJsonObject rights)
{
    rights.insert(QStringLiteral("komer"), QStringLiteral(" 1"));
    central.execute(QStringLiteral("INSERT INTO operators(user_id, oper_id, user_name, fullname, email, apl, password_hash) VALUES(?,?,?,?,?,?,?)"),
                    {userId, QStringLiteral("06"), QStringLiteral("komercijala"), QStringLiteral("Komercijalista Petrović"),
                     QStringLiteral("komercijala@example.invalid"), QStringLiteral("f"), QString::fromLatin1(hashPassword(password))});
    central.execute(QStringLiteral("INSERT INTO firm_access(user_id, oper_id, firm_id, apl, readonly, rights) VALUES(?,?,?,?,?,?)"),
                    {userId, QStringLiteral("06"), firmId, QStringLiteral("f"), 0,
                     QString::fromUtf8(QJsonDocument(rights).toJson(QJsonDocument::Compact))});
}

QString addDemoReportViewer(sql::Database& central, const QString& userId, const QString& firmId, const QJsonObject& rights)
{
    const QString password = randomPassword();
    central.execute(QStringLiteral("INSERT INTO operators(user_id, oper_id, user_name, fullname, email, apl, password_hash) VALUES(?,?,?,?,?,?,?)"),
                    {userId, QStringLiteral("04"), QStringLiteral("pregled"), QStringLiteral("Revizor Lazić"),
                     QStringLiteral("pregled@example.invalid"), QStringLiteral("Rr"), QString::fromLatin1(hashPassword(password))});
    // Reads the firm only: its goods, reports and programs, none of them changed.
    central.execute(QStringLiteral("INSERT INTO firm_access(user_id, oper_id, firm_id, apl, readonly, rights) VALUES(?,?,?,?,?,?)"),
                    {userId, QStringLiteral("04"), firmId, QStringLiteral("Rr"), 1,
                     QString::fromUtf8(QJsonDocument(rights).toJson(QJsonDocument::Compact))});
    return QStringLiteral("operater 04: korisničko ime pregled, lozinka %1 (Robno, samo pregled firme)\n").arg(password);
}

} // namespace zuv::appserver
