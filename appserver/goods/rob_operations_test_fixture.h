#pragma once

// The fixture document of the goods item operations' tests: KAL 2/1 of the open order KAL/3 in the
// demo firm's 2026 year, whose three items a test sets straight in the year's database; and the
// suite the server's goods operations tests share.

#include "platform/sql/sqlite_db.h"
#include "testing/zuv_server_process.h"
#include "testing/zuv_server_test_call.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QStringList>

namespace zuv::test {

inline sql::Database demoYearDb(const ZuvServerProcess& server)
{
    return sql::Database(server.dataDir() + QStringLiteral("/firms/") + ZuvServerProcess::demoFirmId() + QStringLiteral("/2026.db"));
}

// Gives the items, from the first on, these {kolicina, cena, rabat}.
inline void setFixtureItems(const ZuvServerProcess& server, const QList<QStringList>& rows)
{
    sql::Database db = demoYearDb(server);
    int rbr = 0;
    for (const QStringList& r : rows)
        db.execute(QStringLiteral("UPDATE rob_stavke SET kolicina = ?, cena = ?, rabat = ? WHERE vrsta = 'KAL' AND sifoj = '   2' "
                                  "AND broj = '1' AND rbr = ?"),
                   {r[0], r[1], r[2], ++rbr});
}

// {kolicina, cena, rabat} of every item, in order.
inline QList<QStringList> fixtureItems(const ZuvServerProcess& server)
{
    return demoYearDb(server).query(QStringLiteral("SELECT kolicina, cena, rabat FROM rob_stavke WHERE vrsta = 'KAL' AND sifoj = '   2' "
                                                   "AND broj = '1' ORDER BY rbr"));
}

// The levelling fixture of warehouse 3 (all in the open order KAL/90, outside every other test's
// code range): articles 9001 to 9004 with planned prices 110.00, 50.00, 35.00 and 20.00, and
// officialized moves:
// - 9001: 10 in at 100.00 (1 Feb), 3 out (15 Feb), 5 in at 106.00 (10 Mar): 12 worth 1230.00;
// - 9002: 4 in at 50.00 less 10 % (1 Feb): 4 worth 180.00;
// - 9003: 2 in at 30.00 (1 Feb), 2 out (15 Feb): nothing left;
// - 9004: 1 in at 20.00 (1 Feb);
// and the empty levelling document N 3/1.
inline void seedLevelling(const ZuvServerProcess& server)
{
    sql::Database db = demoYearDb(server);
    sql::Transaction tx(db);
    const char* const articles[][2] = {{"9001", "110.00"}, {"9002", "50.00"}, {"9003", "35.00"}, {"9004", "20.00"}};
    for (const auto& a : articles)
        db.execute(QStringLiteral("INSERT INTO s_roba(auto, sifra, naziv, jm, fax, grupa, cena, porez, _rev) VALUES(?, ?, ?, 'kom', '1', '1', ?, '20.00', 1)"),
                   {QString::fromLatin1(a[0]).toInt(), QString::fromLatin1(a[0]), QStringLiteral("Artikal ") + QString::fromLatin1(a[0]),
                    QString::fromLatin1(a[1])});
    db.execute(QStringLiteral("INSERT OR REPLACE INTO rob_vrste_dok(vrsta, naziv, partner_mode, brdok_mode, smer) VALUES('N', 'Nivelacija', '', 'D', 'N')"));
    db.execute(QStringLiteral("INSERT INTO r_nalog(auto, vnal, brnal, datum, opis, _rev) VALUES(90, 'KAL', '90', '2026-06-30', 'Nivelacije', 1)"));
    const auto document = [&db](const char* vrsta, const char* broj, const char* datum, const char* status, const QList<QStringList>& items) {
        db.execute(QStringLiteral("INSERT INTO rob_dokumenti(vrsta, sifoj, broj, vnal, nalog, datum, status) VALUES(?, '   3', ?, 'KAL', '90', ?, ?)"),
                   {QString::fromLatin1(vrsta), QString::fromLatin1(broj), QString::fromLatin1(datum), QString::fromLatin1(status)});
        int rbr = 0;
        for (const QStringList& i : items)
            db.execute(QStringLiteral("INSERT INTO rob_stavke(vrsta, sifoj, broj, rbr, sifra, naziv, jm, kolicina, cena, rabat, porez, tbr) "
                                      "VALUES(?, '   3', ?, ?, ?, ?, 'kom', ?, ?, ?, '20.00', '1')"),
                       {QString::fromLatin1(vrsta), QString::fromLatin1(broj), ++rbr, i[0], QStringLiteral("Artikal ") + i[0], i[1], i[2], i[3]});
    };
    document("PRI", "901", "2026-02-01", "*", {{"9001", "10", "100.00", "0"}, {"9002", "4", "50.00", "10"}, {"9003", "2", "30.00", "0"},
                                               {"9004", "1", "20.00", "0"}});
    document("FAK", "901", "2026-02-15", "*", {{"9001", "3", "150.00", "0"}, {"9003", "2", "45.00", "0"}});
    document("PRI", "902", "2026-03-10", "*", {{"9001", "5", "106.00", "0"}});
    document("N", "1", "2026-06-30", "", {});
    tx.commit();
}

// {sifra, kolicina, cena, stara_cena, izn_niv} of every item of levelling document N 3/`broj`.
inline QList<QStringList> levellingItems(const ZuvServerProcess& server, const QString& broj = QStringLiteral("1"))
{
    return demoYearDb(server).query(QStringLiteral("SELECT sifra, kolicina, cena, json_extract(extra, '$.stara_cena.\"$number\"'), "
                                                   "json_extract(extra, '$.izn_niv.\"$number\"') FROM rob_stavke WHERE vrsta = 'N' "
                                                   "AND sifoj = '   3' AND broj = ? ORDER BY rbr"),
                                    {broj});
}

// The goods operations' suites against a demo firm of their own: the two phases of an operation,
// the documents of an order and the items of a document as the server reads them back.
namespace rob_operations {

class RobOperations : public ZuvServerOperatorsSuite
{
protected:
    // The first phase; the body with its token, ready for the second.
    static QJsonObject preview(const QString& path, QJsonObject body, ServerAnswer* answer = nullptr)
    {
        body.insert(QStringLiteral("preview"), true);
        const ServerAnswer a = post(path, body);
        if (answer)
            *answer = a;
        EXPECT_EQ(a.status, 200) << a.detail().toStdString();
        EXPECT_FALSE(a.body.value(QStringLiteral("preview_token")).toString().isEmpty());
        body.insert(QStringLiteral("preview"), false);
        body.insert(QStringLiteral("preview_token"), a.body.value(QStringLiteral("preview_token")));
        return body;
    }
    static QJsonArray documents(const QString& vnal, const QString& nalog)
    {
        return get(QStringLiteral("/rob/nalozi/dokumenti"), {{"vnal", vnal}, {"nalog", nalog}}).body.value(QStringLiteral("rows")).toArray();
    }
    static QStringList documentKeys(const QString& vnal, const QString& nalog)
    {
        QStringList keys;
        for (const QJsonValue& d : documents(vnal, nalog))
            keys.append(d["vrsta"].toString() + u' ' + d["sifoj"].toString().trimmed() + u'/' + d["broj"].toString().trimmed());
        return keys;
    }
    static QJsonArray items(const QString& vrsta, const QString& sifoj, const QString& broj)
    {
        return get(QStringLiteral("/rob/dokument"), {{"vrsta", vrsta}, {"sifoj", sifoj}, {"broj", broj}}).body.value(QStringLiteral("rows")).toArray();
    }
    // The storno of FAK 1/1 into OTP/2 formed, both phases: the formed document's number (empty when refused).
    static QString formStornoOfTheFirstInvoice()
    {
        ServerAnswer first;
        const QJsonObject apply = preview(kStornoPath, stornoBody(QStringLiteral("1")), &first);
        const ServerAnswer done = post(kStornoPath, apply);
        EXPECT_EQ(done.status, 200) << done.detail().toStdString();
        return done.status == 200 ? first.body["document"].toObject()["BROJ"].toString() : QString();
    }
    // A formed FAK of warehouse 1 removed with its items.
    static void removeInvoice(sql::Database& db, const QString& broj)
    {
        db.execute(QStringLiteral("DELETE FROM rob_stavke WHERE vrsta = 'FAK' AND sifoj = '   1' AND broj = ?"), {broj});
        db.execute(QStringLiteral("DELETE FROM rob_dokumenti WHERE vrsta = 'FAK' AND sifoj = '   1' AND broj = ?"), {broj});
    }
    static inline const QString kStornoPath = QStringLiteral("/rob/nalozi/storno");
    static QJsonObject stornoBody(const QString& broj, const QString& nalog = QStringLiteral("2"))
    {
        return {{"source", QJsonObject{{"SIFOJ", "   1"}, {"VRSTA", "FAK"}, {"BROJ", broj}}},
                {"target", QJsonObject{{"VNAL", "OTP"}, {"NALOG", nalog}}}};
    }

};

} // namespace rob_operations

} // namespace zuv::test
