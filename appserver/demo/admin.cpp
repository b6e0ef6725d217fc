// The supervisor's part of the demo: operator "08", a bookkeeper of the financial application
// only, whose new device has asked for an activation code, and a firm of another owner, the
// bookkeeping office's client, which the demo user's main operator reads over a link for viewing
// only (so his own standard posting values are all he may save there).

#include "appserver/admin/email_reading.h"
#include "appserver/code_lists/vnal_privileges.h"
#include "appserver/demo/demo_data.h"
#include "appserver/demo/demo_work_data.h"
#include "appserver/http/password_hash.h"
#include "appserver/http/server_state.h"
#include "platform/sql/sqlite_db.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>

#include <stdexcept>

namespace zuv::appserver {

namespace {

QString officePibText(sql::Database& central, const QString& partnerId)
{
    return central.scalar(QStringLiteral("SELECT pib FROM users WHERE user_id = ?"), {partnerId});
}

} // namespace

QString addDemoAdmin(ServerState& state, const QString& ownerPib, const QJsonObject& rights)
{
    sql::Database& c = state.central();
    const QString userId = QString::fromLatin1(kDemoUserId);
    const QString partnerId = QString::fromLatin1(kDemoPartnerUserId);
    const QString firmId = QString::fromLatin1(kDemoForeignFirmId);
    const QString name = QStringLiteral("Klijent Partnera d.o.o.");
    const QString pib = pibWithCheckDigit(QStringLiteral("10888888"));
    const QString mb = maticniWithCheckDigit(QStringLiteral("2088888"));
    const QString password08 = randomPassword();
    const QString email08 = QStringLiteral("knjigovodja@example.invalid");
    const QString rightsText = QString::fromUtf8(QJsonDocument(rights).toJson(QJsonDocument::Compact));
    {
        sql::Transaction tx(c);
        c.execute(QStringLiteral("INSERT INTO operators(user_id, oper_id, user_name, fullname, email, apl, password_hash) VALUES(?,?,?,?,?,?,?)"),
                  {userId, QStringLiteral("08"), QStringLiteral("knjigovodja"), QStringLiteral("Knjigovođa Milić"), email08,
                   QStringLiteral("F"), QString::fromLatin1(hashPassword(password08))});
        c.execute(QStringLiteral("INSERT INTO firm_access(user_id, oper_id, firm_id, apl, readonly, rights) VALUES(?,?,?,?,?,?)"),
                  {userId, QStringLiteral("08"), QString::fromLatin1(kDemoFirmId), QStringLiteral("F"), 0, rightsText});
        // The branch's books under the demo firm's PIB are his too.
        c.execute(QStringLiteral("INSERT INTO firm_access(user_id, oper_id, firm_id, apl, readonly, rights) VALUES(?,?,?,?,?,?)"),
                  {userId, QStringLiteral("08"), QString::fromLatin1(kDemoSamePibFirmId), QStringLiteral("F"), 0, rightsText});
        // The code itself is asked anew at every start of the server (renewDemoActivationCodes):
        // it lives five minutes, as every activation code does.
        c.execute(QStringLiteral("CREATE TABLE IF NOT EXISTS demo_activation(pib TEXT NOT NULL, email TEXT NOT NULL)"));
        c.execute(QStringLiteral("INSERT INTO demo_activation(pib, email) VALUES(?, ?)"), {ownerPib, email08});

        c.execute(QStringLiteral("INSERT INTO firms(firm_id, naziv, pib, mb, adresa, mesto, tel, email, web, vlasnik_id) "
                                 "VALUES(?,?,?,?,?,?,?,?,?,?)"),
                  {firmId, name, pib, mb, QStringLiteral("Zmaj Jovina 3"), QStringLiteral("Subotica"), QStringLiteral("024 555 111"),
                   QStringLiteral("klijent@example.invalid"), QString(), partnerId});
        c.execute(QStringLiteral("INSERT INTO firm_years(firm_id, year) VALUES(?, '2026')"), {firmId});
        c.execute(QStringLiteral("INSERT INTO firm_access(user_id, oper_id, firm_id, apl, readonly, rights) VALUES(?,?,?,?,?,?)"),
                  {partnerId, QStringLiteral("00"), firmId, QStringLiteral("RFKZrfeox"), 0, rightsText});
        c.execute(QStringLiteral("INSERT INTO firm_access(user_id, oper_id, firm_id, apl, readonly, rights) VALUES(?,?,?,?,?,?)"),
                  {userId, QStringLiteral("00"), firmId, QStringLiteral("RFeox"), 1, rightsText});
        tx.commit();
    }
    sql::Database& year = state.firmDb(firmId, QStringLiteral("2026"));
    sql::Transaction tx(year);
    year.execute(QStringLiteral("INSERT INTO fglobal(id, gnaziv, gpib, gmatbr, gadresa, gposta, _rev) VALUES('*',?,?,?,?,?,?)"),
                 {name, pib, mb, QStringLiteral("Zmaj Jovina 3"), QStringLiteral("24000 Subotica"), ServerState::nextRevision(year)});
    // The client's state service keys were checked as the bookkeeping office's own: the e-invoice
    // and e-dispatch pages warn that they belong to another company.
    year.execute(QStringLiteral("CREATE TABLE IF NOT EXISTS _zuv_settings(apl TEXT NOT NULL, kljuc TEXT NOT NULL, "
                                "opis TEXT NOT NULL DEFAULT '', vrednost TEXT NOT NULL DEFAULT 'null', "
                                "revizija INTEGER NOT NULL DEFAULT 0, changed_by TEXT NOT NULL DEFAULT '', "
                                "changed_at TEXT NOT NULL DEFAULT '', PRIMARY KEY(apl, kljuc))"));
    const QString officePib = officePibText(c, partnerId);
    for (const char* apl : {"erac", "zeva"})
        year.execute(QStringLiteral("INSERT OR REPLACE INTO _zuv_settings(apl, kljuc, vrednost, revizija) VALUES(?, 'api_key_company_pib', ?, 1)"),
                     {QString::fromLatin1(apl), QString::fromUtf8(QJsonDocument(QJsonArray{officePib}).toJson(QJsonDocument::Compact)).mid(1).chopped(1)});
    tx.commit();
    return QStringLiteral("operater 08: korisničko ime knjigovodja, lozinka %1 (samo Finansijsko; e-mail %2, aktivacioni kod "
                          "čeka pri svakom pokretanju servera, važi 5 minuta)\n"
                          "firma drugog vlasnika (korisnik %3): %4 %5, PIB %6, poslovna godina 2026; operater 00 je vidi samo za "
                          "pregled; njeni API ključevi eRačuna i eOtpremnica pripadaju drugoj firmi (PIB %7)\n")
        .arg(password08, email08, partnerId, firmId, name, pib, officePibText(c, partnerId));
}

void addDemoEmail(sql::Database& central, const QString& userId)
{
    ensureEmailReadingTables(central);
    sql::Transaction tx(central);
    for (const char* oper : {"00", "08"})
        central.execute(QStringLiteral("INSERT OR IGNORE INTO email_reading(user_id, oper_id, enabled) VALUES(?, ?, 1)"), {userId, QString::fromLatin1(oper)});
    central.execute(QStringLiteral("INSERT OR IGNORE INTO email_reading(user_id, oper_id, enabled) VALUES(?, '01', 0)"), {userId});
    // The bookkeeper sends from an own account (no password stored: the demo's host is no real mail
    // server), the sales operator sends nothing, the others use the user's account.
    central.execute(QStringLiteral("UPDATE operators SET email_own = '1', email_host = 'smtp.example.invalid', email_user = 'knjigovodja@example.invalid', "
                                   "email_port = '587', email_tls = '1', email_text = ? WHERE user_id = ? AND oper_id = '08' AND email_host = ''"),
                    {QStringLiteral("Poštovani,\n\nu prilogu vam šaljemo dokument.\n\nSrdačan pozdrav,\nDemo Trgovina d.o.o."), userId});
    central.execute(QStringLiteral("UPDATE operators SET email_disabled = '1' WHERE user_id = ? AND oper_id = '06'"), {userId});
    tx.commit();
}

void addDemoStorage(ServerState& state, const QString& firmId, qint64 limitBytes)
{
    // A few files in the e-document and receipt groups, some folders deep, as a firm at work keeps
    // them; DOCUMENTS fills with the documents the workstations archive.
    const QString root = QDir(state.config().dataDir).filePath(QStringLiteral("storage/") + firmId);
    const struct
    {
        const char* path;
        int bytes;
    } files[] = {
        {"ERAC/2026/03/faktura-1-2026.xml", 18432}, {"ERAC/2026/03/faktura-2-2026.xml", 20480}, {"ERAC/2026/04/faktura-7-2026.xml", 16384},
        {"ZEVA/2026/03/otpremnica-1.xml", 9216},    {"ZEVA/2026/04/otpremnica-2.xml", 10240},
        {"FISK/2026/pp-demo.json", 2048},           {"FISK/2026/pp-demo-2.json", 2048},
    };
    for (const auto& f : files) {
        const QString path = root + u'/' + QString::fromLatin1(f.path);
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        // A demo that cannot lay out its files stops --init-demo rather than seeming whole.
        if (!file.open(QIODevice::WriteOnly) || file.write(QByteArray(f.bytes, 'x')) != f.bytes)
            throw std::runtime_error(QStringLiteral("demo storage file %1 cannot be written: %2").arg(path, file.errorString()).toStdString());
    }
    if (limitBytes <= 0)
        return;
    sql::Database& db = state.firmDb(firmId, QStringLiteral("2026"));
    db.execute(QStringLiteral("CREATE TABLE IF NOT EXISTS _zuv_settings(apl TEXT NOT NULL, kljuc TEXT NOT NULL, "
                              "opis TEXT NOT NULL DEFAULT '', vrednost TEXT NOT NULL DEFAULT 'null', "
                              "revizija INTEGER NOT NULL DEFAULT 0, changed_by TEXT NOT NULL DEFAULT '', "
                              "changed_at TEXT NOT NULL DEFAULT '', PRIMARY KEY(apl, kljuc))"));
    db.execute(QStringLiteral("INSERT OR REPLACE INTO _zuv_settings(apl, kljuc, opis, vrednost, revizija) "
                              "VALUES('storage', 'limit_bytes', 'Limit prostora firme', ?, 1)"),
               {QString::number(limitBytes)});
}

void addDemoVnalPrivileges(sql::Database& central, const QString& userId, const QString& firmId)
{
    ensureVnalPrivilegeTables(central);
    // The warehouse operator may use only calculations in goods; finance is open to everyone.
    central.execute(QStringLiteral("INSERT INTO vnal_privileges(user_id, firm_id, module, oper_id, allowed) VALUES(?,?,?,?,?)"),
                    {userId, firmId, QStringLiteral("rob"), QStringLiteral("01"), QStringLiteral("[\"KAL\"]")});
    central.execute(QStringLiteral("INSERT INTO vnal_privilege_revisions(user_id, firm_id, module, revision) VALUES(?,?,?,?)"),
                    {userId, firmId, QStringLiteral("rob"), 1});
}

} // namespace zuv::appserver
