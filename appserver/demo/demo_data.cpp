/*
 * Builds a demo server in a data directory that holds none yet: a central database with users,
 * operators, firms and access rights, a database for each firm and year, report programs and a
 * sheet of logins. initDemo runs the steps over one ServerState, which gives them the databases,
 * and one DemoLogins, which carries the names and fresh passwords. Central rows come first, then
 * the firms' basic data and the modules' data that build on it. The login sheet is last, because
 * earlier steps contribute lines to it. The partners and articles made here follow from the loop
 * index, so they come out alike on each run, while passwords and device tokens do not.
 */
#include "appserver/reports/master_grant.h"
#include "appserver/demo/demo_data.h"

#include "platform/sql/sifarnik_schema.h"
#include "appserver/auto_posting/bank_source.h"
#include "appserver/demo/erac_register.h"
#include "appserver/demo/demo_work_data.h"
#include "appserver/fiscal/fiscal_sales_schema.h"
#include "appserver/http/endpoint_support.h"
#include "appserver/http/password_hash.h"
#include "appserver/pos/pos_schema.h"
#include "appserver/goods/rob_schema.h"
#include "appserver/zeva/zeva_schema.h"

#include <QCryptographicHash>
#include "appserver/goods_posting/rob_kontiranje_schema.h"
#include "appserver/http/server_state.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <QTextStream>

#include <cstdio>

namespace zuv::appserver {

namespace {

// These lists are read by remainder, so adding, removing or moving an entry changes names,
// addresses and units throughout the demo data.
const char* const kPrezimena[] = {"Jovanović", "Petrović", "Nikolić", "Marković", "Đorđević", "Stojanović",
                                  "Ilić", "Stanković", "Pavlović", "Milošević", "Živković", "Šarić",
                                  "Čolić", "Kovačević", "Tomić", "Lazić"};
const char* const kDelatnosti[] = {"Trgovina", "Građevina", "Prevoz", "Pekara", "Štamparija", "Apoteka",
                                   "Auto servis", "Knjižara", "Mlekara", "Ugostiteljstvo"};
const char* const kOblici[] = {"d.o.o.", "a.d.", "preduzetnik", "d.o.o."};
const char* const kUlice[] = {"Bulevar oslobođenja", "Kneza Miloša", "Njegoševa", "Cara Dušana",
                              "Železnička", "Vojvode Stepe", "Šumadijska", "Kralja Petra I"};
const char* const kMesta[] = {"21000 Novi Sad", "11000 Beograd", "18000 Niš", "34000 Kragujevac",
                              "24000 Subotica", "32000 Čačak", "14000 Valjevo", "31000 Užice"};
const char* const kRoba[] = {"Brašno T-400", "Šećer kristal", "Ulje suncokretovo", "Mleko 2,8%", "Jogurt",
                             "Čokolada za kuvanje", "Kafa mlevena", "Sok od jabuke", "Žito", "Pasulj beli",
                             "Džem od šljiva", "Ćevapi smrznuti", "Hleb polubeli", "Sir trapist",
                             "Deterdžent", "Šampon", "Sijalica LED", "Kabl PGP 3x1,5", "Cement", "Crep"};
const char* const kJm[] = {"kom", "kg", "l", "kom", "m"};

// N comes from the array itself, so an index past the end wraps round: with the ten trades, 12
// gives the third entry. The literals are UTF-8, hence fromUtf8.
template <size_t N>
QString pick(const char* const (&list)[N], int i)
{
    return QString::fromUtf8(list[size_t(i) % N]);
}

// Counts seconds from a fixed moment and not from now, so a row gets the same dt_last on each run:
// stamp(1) is 08:00:01 and stamp(1000) is 08:16:40, both on 2 January 2026. The rows of business
// year 2025 get these times too.
QString stamp(int i)
{
    return QDateTime(QDate(2026, 1, 2), QTime(8, 0)).addSecs(i).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

// Names and values are collected in one pass, so they stay paired whatever order the object keeps
// its keys in. row must not hold _rev itself, or the column would be named twice. OR REPLACE swaps
// the whole row, so a column missing from row loses what an older row held. The table name goes
// into the SQL as given; the values are bound.
void insertRow(sql::Database& db, const QString& table, const QJsonObject& row, qint64 rev)
{
    QStringList names;
    QVariantList values;
    for (auto it = row.begin(); it != row.end(); ++it) {
        names.append(sifarnik::safeName(it.key()));
        values.append(sifarnik::jsonText(it.value()));
    }
    names.append(QStringLiteral("_rev"));
    values.append(rev);
    db.execute(QStringLiteral("INSERT OR REPLACE INTO %1(%2) VALUES(%3)")
                   .arg(table, names.join(u','), QStringList(names.size(), QStringLiteral("?")).join(u',')),
               values);
}

} // namespace

// Trade, surname and legal form advance at different speeds, so neighbours differ: 7 takes the
// eighth trade, the third surname and the fourth form. The pattern returns after 240, which gives
// partner 241 the name of partner 1; only the code and the numbers tell them apart.
QString demoPartnerName(int i)
{
    return pick(kDelatnosti, i) + u' ' + pick(kPrezimena, i / 3) + u' ' + pick(kOblici, i);
}

// A leading 1 and seven digits make eight before the check digit: partner 1 starts from 11000037,
// partner 300 from 11011100. Name and PIB depend on the index alone, so a caller can work them out
// without reading s_pp.
QString demoPartnerPib(int i)
{
    return pibWithCheckDigit(QStringLiteral("1%1").arg(1000000 + i * 37, 7, 10, QChar(u'0')));
}

namespace {

// Without full, s_kp is inactive, s_pp may be added to and edited, the other lists are active with
// no right to change them, and nothing may be deleted. can_open, can_add, can_edit and direct_zuv
// are true in both cases, so these four do not tell a supervisor from a plain operator.
QJsonObject rights(bool full)
{
    QJsonObject prava;
    const QStringList all{"s_pp", "s_roba", "s_mag", "s_kp", "s_tbr", "s_gr", "s_pp_posl", "s_kom", "s_pp_voz", "popis"};
    for (const QString& key : all) {
        const bool hidden = !full && key == u"s_kp";
        const bool writable = full || key == u"s_pp";
        prava.insert(key, QJsonObject{{"active", !hidden}, {"add", writable}, {"edit", writable},
                                      {"delete", full}});
    }
    return QJsonObject{{"can_open", true}, {"can_add", true}, {"can_edit", true}, {"can_delete", full},
                       {"is_supervisor", full}, {"direct_zuv", true}, {"sif_prava", prava}};
}

// Writes the code lists and a few documents of one year in one transaction and under one revision.
// Other steps look these rows up by code, as addDemoBankStatements does with partners 3, 42 and
// 43, so this has to run first for a year.
void fillFirmYear(ServerState& state, const QString& firmId, const QString& year, const QString& firmName,
                  const QString& pib, const QString& mb)
{
    sql::Database& db = state.firmDb(firmId, year);
    sql::Transaction tx(db);
    qint64 rev = ServerState::nextRevision(db);
    for (int i = 1; i <= 300; ++i) {
        const QString name = demoPartnerName(i);
        // Codes are right-aligned with spaces: five places for partners, two for salespeople, four
        // for warehouses. The salesperson on every fifth card must be written just as in s_kom:
        // partner 5 gets 5 % 3 + 1 = 3, stored with a space before it. Every fourth partner has
        // pdv N.
        insertRow(db, QStringLiteral("s_pp"),
                  {{"sifra", QStringLiteral("%1").arg(i, 5)}, {"naziv", name},
                   {"adresa", pick(kUlice, i) + u' ' + QString::number(i % 90 + 1)}, {"posta", pick(kMesta, i / 2)},
                   {"pib", demoPartnerPib(i)},
                   {"matbr", maticniWithCheckDigit(QStringLiteral("%1").arg(2000000 + i * 53))},
                   {"pdv", i % 4 == 0 ? "N" : "D"}, {"komer", i % 5 == 0 ? QStringLiteral("%1").arg(i % 3 + 1, 2) : QString()},
                   {"dt_last", stamp(i)}},
                  rev);
    }
    // Salespeople, partners of theirs above, and branches of the first partners (a partner with
    // branches cannot be deleted).
    const char* const komercijalisti[] = {"Marko Petrović", "Jelena Nikolić", "Stefan Jovanović"};
    // Codes 1 to 3 are the whole range of i % 3 + 1 above, so each salesperson named on a partner
    // card exists. The commissions come out as 2.50, 3.50 and 4.50.
    for (int i = 0; i < 3; ++i)
        insertRow(db, QStringLiteral("s_kom"),
                  {{"sifra", QStringLiteral("%1").arg(i + 1, 2)}, {"naziv", QString::fromUtf8(komercijalisti[i])},
                   {"proviz", QStringLiteral("%1.50").arg(2 + i)}, {"grupa", QStringLiteral("%1").arg(i + 1)}, {"dt_last", stamp(i)}},
                  rev);
    // Partners 1 to 3 get two branches each: i = 3 is branch 1 of partner 2, and i = 4 is its
    // branch 2.
    for (int i = 1; i <= 6; ++i)
        insertRow(db, QStringLiteral("s_pp_posl"),
                  {{"auto", i}, {"sifpp", QStringLiteral("%1").arg((i + 1) / 2, 5)}, {"sifra", QString::number((i + 1) % 2 + 1)},
                   {"naziv", QStringLiteral("Objekat %1").arg(i)}, {"posta", pick(kMesta, i)},
                   {"adresa", pick(kUlice, i + 3) + QStringLiteral(" 1")}, {"dt_last", stamp(i)}},
                  rev);
    for (int i = 1; i <= 300; ++i) {
        // fax holds the tariff code and porez its rate. Both use the same tests in the same order
        // and must keep to it: article 27 meets both tests, the exempt one wins, and it gets 3
        // with 0.00. Its price is 131.27, from 50 + 3 * 27 and the index as hundredths. The first
        // twenty names are all different, so the number is added only after them.
        insertRow(db, QStringLiteral("s_roba"),
                  {{"auto", i}, {"sifra", QString::number(1000 + i)},
                   {"naziv", pick(kRoba, i) + (i > 20 ? QStringLiteral(" %1").arg(i) : QString())},
                   // Every twentieth article from the seventh on is exempt: the exempt tariff, 0 %.
                   {"jm", pick(kJm, i)}, {"fax", i % 20 == 7 ? "3" : i % 3 == 0 ? "2" : "1"}, {"grupa", QString::number(i % 7 + 1)},
                   {"cena", QStringLiteral("%1.%2").arg(50 + i * 3).arg(i % 100, 2, 10, QChar(u'0'))},
                   {"porez", i % 20 == 7 ? "0.00" : i % 3 == 0 ? "10.00" : "20.00"}, {"dt_last", stamp(i)}},
                  rev);
    }
    const char* const magacini[] = {"Centralni magacin", "Maloprodaja Centar", "Maloprodaja Liman", "Skladište Čukarica"};
    for (int i = 0; i < 4; ++i)
        insertRow(db, QStringLiteral("s_mag"),
                  {{"sifra", QStringLiteral("%1").arg(i + 1, 4)}, {"naziv", QString::fromUtf8(magacini[i])},
                   // Operator 01 (position 2) may not use the last warehouse.
                   {"privileg", i == 3 ? "-*" : ""}, {"dt_last", stamp(i)}},
                  rev);
    const char* const konta[][2] = {{"2020", "Kupci u zemlji"}, {"4350", "Dobavljači u zemlji"},
                                    {"2410", "Tekući račun"}, {"6040", "Prihodi od prodaje robe"}};
    // Customers and suppliers are kept by partner (analytics kind 2); the bank account and the
    // income account by no subanalytic (kind 1), as the demo's ledger posts them.
    for (const auto& k : konta) {
        // The first two digits decide: 2020 and 4350 get 2, while 2410 and 6040 get 1. An account
        // added to konta is sorted by the same test.
        const bool byPartner = QByteArray(k[0]).startsWith("20") || QByteArray(k[0]).startsWith("43");
        insertRow(db, QStringLiteral("s_kp"),
                  {{"sifra", k[0]}, {"naziv", QString::fromUtf8(k[1])}, {"fax", byPartner ? "2" : "1"}, {"dt_last", stamp(1)}}, rev);
    }
    // Codes 1, 2 and 3 are those the article loop puts in fax, and the rates here must equal its
    // porez values.
    insertRow(db, QStringLiteral("s_tbr"), {{"sifra", "1"}, {"naziv", "Opšta stopa"}, {"stopa", "20.00"}}, rev);
    insertRow(db, QStringLiteral("s_tbr"), {{"sifra", "2"}, {"naziv", "Posebna stopa"}, {"stopa", "10.00"}}, rev);
    // The exempt goods: their category and the SEF reason in the name, as an e-invoice needs them.
    insertRow(db, QStringLiteral("s_tbr"), {{"sifra", "3"}, {"naziv", "Knjige i udžbenici (E) #11"}, {"stopa", "0.00"}}, rev);
    // Kind 10 is the one the bank settings give for the demo accounts and the posted bank
    // statement names, so its code cannot change here alone.
    insertRow(db, QStringLiteral("f_vnal"), {{"vnal", "10"}, {"naziv", "Izvodi"}}, rev);
    insertRow(db, QStringLiteral("f_vnal"), {{"vnal", "20"}, {"naziv", "Ulazne fakture"}}, rev);
    insertRow(db, QStringLiteral("r_vnal"), {{"vnal", "KAL"}, {"naziv", "Kalkulacija"}, {"vrdok", "KAL"}}, rev);
    insertRow(db, QStringLiteral("r_vnal"), {{"vnal", "OTP"}, {"naziv", "Otpremnica"}, {"vrdok", "OTP"}}, rev);
    for (int i = 1; i <= 6; ++i) {
        // Month and day both grow with i: 1 gives 3 February and 6 gives 18 July, so the six dates
        // are valid and lie inside the business year.
        const QString date = QStringLiteral("%1-%2-%3").arg(year).arg((i % 12) + 1, 2, 10, QChar(u'0')).arg(i * 3, 2, 10, QChar(u'0'));
        insertRow(db, QStringLiteral("r_nalog"), {{"auto", i}, {"vnal", i % 2 ? "KAL" : "OTP"}, {"brnal", QString::number(i)},
                                                  {"datum", date}, {"opis", QStringLiteral("Nalog %1").arg(i)}}, rev);
        // Odd numbers are of kind 10 and even ones of kind 20. The row 10/1 is the one bank
        // statement 1 names as its posting, so another split would take away the row it refers to.
        insertRow(db, QStringLiteral("f_nalog"), {{"auto", i}, {"vnal", i % 2 ? "10" : "20"}, {"brnal", QString::number(i)},
                                                  {"datum", date}, {"opis", QStringLiteral("Nalog %1").arg(i)}}, rev);
    }
    // Seven groups, because the articles above are given groups i % 7 + 1.
    for (int i = 1; i <= 7; ++i)
        insertRow(db, QStringLiteral("s_gr"), {{"sifra", QString::number(i)}, {"naziv", QStringLiteral("Grupa %1").arg(i)}}, rev);
    // Fixed-asset groups, and the last five articles as finished products made of the first ones.
    const char* const amortizacione[][2] = {{"1", "Građevinski objekti"}, {"2", "Oprema"}, {"3", "Računarska oprema"},
                                            {"4", "Vozila"}};
    for (const auto& g : amortizacione)
        insertRow(db, QStringLiteral("s_amg"), {{"sifra", g[0]}, {"naziv", QString::fromUtf8(g[1])}, {"dt_last", stamp(2)}}, rev);
    const char* const poreske[][2] = {{"I", "Prva poreska grupa"}, {"II", "Druga poreska grupa"}, {"III", "Treća poreska grupa"},
                                      {"IV", "Četvrta poreska grupa"}, {"V", "Peta poreska grupa"}};
    for (const auto& g : poreske)
        insertRow(db, QStringLiteral("s_rvg"), {{"sifra", g[0]}, {"naziv", QString::fromUtf8(g[1])}, {"dt_last", stamp(2)}}, rev);
    // Each product is made of three neighbouring articles: 296 % 5 is 1, so 1296 takes 1002, 1003
    // and 1004 in the quantities 1.500, 2.500 and 3.500. Over the five products the components
    // stay within 1001 to 1007, so no product is made of itself or of another one.
    for (int i = 296; i <= 300; ++i) {
        // Has to follow the article loop, since insertRow replaces whole rows and would drop both
        // values. The rows already carry this transaction's revision, so _rev stays as it is.
        db.execute(QStringLiteral("UPDATE s_roba SET zirorac = 'D', proizv = '00001' WHERE auto = ?"), {i});
        QJsonArray normativ;
        for (int c = 1; c <= 3; ++c)
            normativ.append(QJsonObject{{"rbr", c}, {"naziv", QString::number(1000 + c + i % 5)},
                                        {"kolicina", QStringLiteral("%1.500").arg(c)}, {"tip_kol", ""}, {"mark", ""}});
        db.execute(QStringLiteral("INSERT OR REPLACE INTO _zuv_roba_details(sifra, normativ, regbr) VALUES(?, ?, '10')"),
                   {QString::number(1000 + i), QString::fromUtf8(QJsonDocument(normativ).toJson(QJsonDocument::Compact))});
    }
    // The firm's own data are the row with id *. addDemoOtherFirms writes the same row for the
    // other firms, with fewer columns.
    insertRow(db, QStringLiteral("fglobal"),
              {{"id", "*"}, {"gnaziv", firmName}, {"gpib", pib}, {"gmatbr", mb}, {"gadresa", "Bulevar oslobođenja 12"},
               {"gposta", "21000 Novi Sad"}, {"gsw_num_oj", "T"}, {"gsw_num_pp", "T"}, {"gsw_num_ro", "F"},
               {"gsw_m11_oj", "F"}, {"gsw_m11_pp", "F"}, {"gsw_m11_ro", "F"}},
              rev);
    tx.commit();
}

} // namespace

// Codes start at 100000, clear of the 1001 to 1300 that fillFirmYear uses, so the added articles
// replace none of those. A second call writes over its own rows. With rows at 0 or below no
// article is added.
void addGeneratedRows(ServerState& state, const QString& firmId, const QString& year, int rows)
{
    sql::Database& db = state.firmDb(firmId, year);
    sql::Transaction tx(db);
    const qint64 rev = ServerState::nextRevision(db);
    // Prepared once and bound again for each row, where insertRow would build its SQL text every
    // time. The places count from 1 in the order of the column list, so a column put in the middle
    // moves the number of each bind after it.
    sql::Statement goods(db, QStringLiteral("INSERT OR REPLACE INTO s_roba(auto, sifra, naziv, matbr, jm, fax, grupa, "
                                            "cena, porez, barkod, dt_last, _rev) VALUES(?,?,?,?,?,?,?,?,?,?,?,?)"));
    for (int i = 0; i < rows; ++i) {
        const int n = 100000 + i;
        goods.bind(1, qint64(n));
        goods.bind(2, QString::number(n));
        goods.bind(3, pick(kRoba, i) + QStringLiteral(" pakovanje %1").arg(i));
        goods.bind(4, QString());
        goods.bind(5, pick(kJm, i));
        goods.bind(6, i % 3 == 0 ? QStringLiteral("2") : QStringLiteral("1"));
        goods.bind(7, QString::number(i % 50));
        // Prices run from 10.00 at i = 0 to 9009.99 at i = 8999 and then start again.
        goods.bind(8, QStringLiteral("%1.%2").arg(10 + i % 9000).arg(i % 100, 2, 10, QChar(u'0')));
        goods.bind(9, QStringLiteral("20.00"));
        // 860 and the code padded to ten places make thirteen digits, 8600000100000 for the first
        // article, and the code keeps them different from row to row.
        goods.bind(10, QStringLiteral("860%1").arg(n, 10, 10, QChar(u'0')));
        goods.bind(11, stamp(1000 + i));
        goods.bind(12, rev);
        goods.exec();
    }
    tx.commit();
}

// The firm's own report programs, which the server's report service runs: a goods order report,
// a partner card and a report that asks every question a program can ask.
static void writeDemoReports(const QString& dataDir, const QString& firmId)
{
    const QString folder = QDir(dataDir).filePath(QStringLiteral("firms/") + firmId + QStringLiteral("/APL"));
    QDir().mkpath(folder);
    // The programs come from the Qt resources built into the server. QFile::copy does not
    // overwrite, so a program already in the folder keeps its content.
    for (const QString& name : QDir(QStringLiteral(":/zuv_server/demo_apl")).entryList(QDir::Files)) {
        QFile::copy(QStringLiteral(":/zuv_server/demo_apl/") + name, QDir(folder).filePath(name));
        // A file copied out of the resources is read-only; without the owner's write permission
        // the program could not be edited in place.
        QFile::setPermissions(QDir(folder).filePath(name), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    }
}

namespace {

// The demo's names and the passwords made for this run: written into DEMO.txt at the end.
struct DemoLogins
{
    // The passwords are made when the object is created, so one and the same object must go
    // through all the steps: the databases take hashes from it, and writeDemoLogins prints the
    // text. A second DemoLogins would hold other passwords.
    QString password00 = randomPassword();
    QString password01 = randomPassword();
    QString password05 = randomPassword();
    QString passwordP00 = randomPassword();
    QString passwordP01 = randomPassword();
    QString masterPassword = randomPassword();
    QString password06 = randomPassword();
    // Filled on the way: viewerLine by addDemoCentral, the other two by addDemoFirmData. They are
    // printed as they are, so line breaks must already be in them.
    QString viewerLine;
    QString adminLines;
    QString supportLines;
    const QString userId = QString::fromLatin1(kDemoUserId);
    const QString firmId = QString::fromLatin1(kDemoFirmId);
    // Given without the check digit, which the helper adds. The firms table, fglobal and the bank
    // statements all take the result from here, so the PIB is the same in each of them.
    const QString pib = pibWithCheckDigit(QStringLiteral("10123456"));
    const QString mb = maticniWithCheckDigit(QStringLiteral("2012345"));
    const QString firmName = QStringLiteral("Demo Trgovina d.o.o.");
    const QString secondPib = pibWithCheckDigit(QStringLiteral("10555555"));
    const QString secondMb = maticniWithCheckDigit(QStringLiteral("2055555"));
    const QString secondName = QStringLiteral("Druga Demo d.o.o.");
    const QString samePibName = QStringLiteral("Demo Trgovina d.o.o. — ogranak Beograd");
    // The address the device's activation asks for, with the PIB.
    const QString email = QStringLiteral("demo@example.invalid");
};

// The central database: the user, the operators, the firms and their access, the cashier's
// devices and the bookkeeping office.
void addDemoCentral(sql::Database& c, ServerState& state, DemoLogins& d)
{
    // The inserts are plain, with no OR REPLACE, so they expect a central database without these
    // rows; initDemo sees to that by refusing a directory that already holds one.
    sql::Transaction tx(c);
    c.execute(QStringLiteral("INSERT INTO users(user_id, user_name, naziv, pib, email) VALUES(?,?,?,?,?)"),
              {d.userId, QString::fromLatin1(kDemoUserName), QStringLiteral("Demo Korisnik"), d.pib,
               d.email});
    // The applications the user's operators may be given: all of them.
    c.execute(QStringLiteral("UPDATE users SET apl = 'RFKZrfeox' WHERE user_id = ?"), {d.userId});
    // The database receives only the hash. The password itself stays in d until DEMO.txt is
    // written.
    c.execute(QStringLiteral("INSERT INTO operators(user_id, oper_id, user_name, fullname, email, apl, password_hash) "
                             "VALUES(?,?,?,?,?,?,?)"),
              {d.userId, QStringLiteral("00"), QString::fromLatin1(kDemoUserName), QStringLiteral("Glavni operater"),
               d.email, QStringLiteral("RFKZrfeox"),
               QString::fromLatin1(hashPassword(d.password00))});
    c.execute(QStringLiteral("INSERT INTO operators(user_id, oper_id, user_name, fullname, email, apl, password_hash) "
                             "VALUES(?,?,?,?,?,?,?)"),
              {d.userId, QStringLiteral("01"), QStringLiteral("magacin"), QStringLiteral("Magacioner Šarić"),
               QStringLiteral("magacin@example.invalid"), QStringLiteral("Rr"),
               QString::fromLatin1(hashPassword(d.password01))});
    // The shop's cashier: the point of sale only, at the register the main operator gave him.
    c.execute(QStringLiteral("INSERT INTO operators(user_id, oper_id, user_name, fullname, email, apl, password_hash) "
                             "VALUES(?,?,?,?,?,?,?)"),
              {d.userId, QStringLiteral("05"), QStringLiteral("kasir"), QStringLiteral("Kasir Jovanović"),
               QStringLiteral("kasir@example.invalid"), QStringLiteral("K"), QString::fromLatin1(hashPassword(d.password05))});
    c.execute(QStringLiteral("INSERT INTO firms(firm_id, naziv, pib, mb, adresa, mesto, tel, email, web) "
                             "VALUES(?,?,?,?,?,?,?,?,?)"),
              {d.firmId, d.firmName, d.pib, d.mb, QStringLiteral("Bulevar oslobođenja 12"), QStringLiteral("Novi Sad"),
               QStringLiteral("021 123 456"), QStringLiteral("office@example.invalid"), QString()});
    for (const char* year : {"2025", "2026"})
        c.execute(QStringLiteral("INSERT INTO firm_years(firm_id, year) VALUES(?,?)"), {d.firmId, QString::fromLatin1(year)});
    const auto rightsText = [](bool full) {
        return QString::fromUtf8(QJsonDocument(rights(full)).toJson(QJsonDocument::Compact));
    };
    // apl stands on the operator and again for each firm he may open. For the first firm the two
    // are equal, while the second firm's row further down narrows operator 00 to x. Of the rows
    // written here, this is the one with full rights.
    c.execute(QStringLiteral("INSERT INTO firm_access(user_id, oper_id, firm_id, apl, readonly, rights) VALUES(?,?,?,?,?,?)"),
              {d.userId, QStringLiteral("00"), d.firmId, QStringLiteral("RFKZrfeox"), 0, rightsText(true)});
    c.execute(QStringLiteral("INSERT INTO firm_access(user_id, oper_id, firm_id, apl, readonly, rights) VALUES(?,?,?,?,?,?)"),
              {d.userId, QStringLiteral("01"), d.firmId, QStringLiteral("Rr"), 0, rightsText(false)});
    c.execute(QStringLiteral("INSERT INTO firm_access(user_id, oper_id, firm_id, apl, readonly, rights) VALUES(?,?,?,?,?,?)"),
              {d.userId, QStringLiteral("05"), d.firmId, QStringLiteral("K"), 0, rightsText(false)});
    addDemoVnalPrivileges(c, d.userId, d.firmId);
    addDemoReportOperator(c, d.userId, d.firmId, d.password06, rights(false));
    d.viewerLine = addDemoReportViewer(c, d.userId, d.firmId, rights(false));
    // The cashier works on two enrolled devices, which the supervisor sees and may sign off.
    support::operatorDevices(state, d.userId, QStringLiteral("05"));
    // Thirty days back, in seconds. at++ below makes the second device one second younger, which
    // gives the two a definite order.
    const qint64 enrolled = QDateTime::currentSecsSinceEpoch() - 30 * 86400;
    const struct
    {
        const char* id;
        const char* name;
        const char* platform;
    } devices[] = {{"kasa-1-pc", "Kasa 1", "windows"}, {"kasa-tablet", "Tablet kase", "android"}};
    qint64 at = enrolled;
    // A fresh token is hashed and then dropped, so no device holds the token that belongs to these
    // rows.
    for (const auto& device : devices)
        c.execute(QStringLiteral("INSERT INTO devices(token_hash, user_id, oper_id, device_id, device_name, device_platform, created) "
                                 "VALUES(?,?,?,?,?,?,?)"),
                  {QString::fromLatin1(QCryptographicHash::hash(randomToken().toUtf8(), QCryptographicHash::Sha256).toHex()), d.userId,
                   QStringLiteral("05"), QString::fromLatin1(device.id), QString::fromLatin1(device.name),
                   QString::fromLatin1(device.platform), at++});
    // A second firm of the same user, where the main operator reads received fiscal receipts
    // only: a receipt bought for it is saved there from the first firm's screen.
    c.execute(QStringLiteral("INSERT INTO firms(firm_id, naziv, pib, mb, adresa, mesto, tel, email, web) "
                             "VALUES(?,?,?,?,?,?,?,?,?)"),
              {QString::fromLatin1(kDemoSecondFirmId), d.secondName, d.secondPib, d.secondMb, QStringLiteral("Njegoševa 7"),
               QStringLiteral("Beograd"), QStringLiteral("011 765 432"), QStringLiteral("druga@example.invalid"), QString()});
    // The same business years as the first firm, so a receipt read there for either year has
    // its year in the second firm too.
    for (const char* year : {"2025", "2026"})
        c.execute(QStringLiteral("INSERT INTO firm_years(firm_id, year) VALUES(?,?)"),
                  {QString::fromLatin1(kDemoSecondFirmId), QString::fromLatin1(year)});
    c.execute(QStringLiteral("INSERT INTO firm_access(user_id, oper_id, firm_id, apl, readonly, rights) VALUES(?,?,?,?,?,?)"),
              {d.userId, QStringLiteral("00"), QString::fromLatin1(kDemoSecondFirmId), QStringLiteral("x"), 0, rightsText(false)});
    // This firm has the PIB and mb of the first one, so a PIB alone does not identify a firm: a
    // search by it must be ready for two rows. The inserts in this function give no operator
    // access to it.
    c.execute(QStringLiteral("INSERT INTO firms(firm_id, naziv, pib, mb, adresa, mesto, tel, email, web) "
                             "VALUES(?,?,?,?,?,?,?,?,?)"),
              {QString::fromLatin1(kDemoSamePibFirmId), d.samePibName, d.pib, d.mb, QStringLiteral("Knez Mihailova 20"), QStringLiteral("Beograd"),
               QStringLiteral("011 222 333"), QStringLiteral("ogranak@example.invalid"), QString()});
    for (const char* year : {"2025", "2026"})
        c.execute(QStringLiteral("INSERT INTO firm_years(firm_id, year) VALUES(?,?)"),
                  {QString::fromLatin1(kDemoSamePibFirmId), QString::fromLatin1(year)});
    // Must come after the three firms are inserted, since an update changes only rows that exist.
    c.execute(QStringLiteral("UPDATE firms SET vlasnik_id = ? WHERE firm_id IN (?, ?, ?)"),
              {d.userId, d.firmId, QString::fromLatin1(kDemoSecondFirmId), QString::fromLatin1(kDemoSamePibFirmId)});
    // Another user, a bookkeeping office, whose operators the owner may offer access to his firms.
    c.execute(QStringLiteral("INSERT INTO users(user_id, user_name, naziv, pib, email, apl) VALUES(?,?,?,?,?,?)"),
              {QString::fromLatin1(kDemoPartnerUserId), QStringLiteral("partner"), QStringLiteral("Knjigovodstvo Partner"),
               pibWithCheckDigit(QStringLiteral("10777777")), QStringLiteral("partner@example.invalid"), QStringLiteral("RFKZrfeox")});
    // Operator 00 exists under both users, so an operator is known by user_id and oper_id
    // together, never by oper_id alone.
    c.execute(QStringLiteral("INSERT INTO operators(user_id, oper_id, user_name, fullname, email, apl, password_hash) VALUES(?,?,?,?,?,?,?)"),
              {QString::fromLatin1(kDemoPartnerUserId), QStringLiteral("00"), QStringLiteral("partner"), QStringLiteral("Vera Knjigovođa"),
               QStringLiteral("partner@example.invalid"), QStringLiteral("RFKZrfeox"), QString::fromLatin1(hashPassword(d.passwordP00))});
    c.execute(QStringLiteral("INSERT INTO operators(user_id, oper_id, user_name, fullname, email, apl, password_hash) VALUES(?,?,?,?,?,?,?)"),
              {QString::fromLatin1(kDemoPartnerUserId), QStringLiteral("01"), QStringLiteral("partner01"), QStringLiteral("Ivan Saradnik"),
               QStringLiteral("ivan@example.invalid"), QStringLiteral("Ff"), QString::fromLatin1(hashPassword(d.passwordP01))});
    tx.commit();
}

// The basic data of the user's other firms, in both years.
void addDemoOtherFirms(ServerState& state, const DemoLogins& d)
{
    // The names and numbers are references into d, which belongs to the caller and outlives the
    // loop. The addresses are typed a second time here and must be kept equal to those in
    // addDemoCentral by hand.
    const struct
    {
        const char* id;
        const QString& name;
        const QString& pib;
        const QString& mb;
        const char* address;
    } others[] = {{kDemoSecondFirmId, d.secondName, d.secondPib, d.secondMb, "Njegoševa 7"},
                  {kDemoSamePibFirmId, d.samePibName, d.pib, d.mb, "Knez Mihailova 20"}};
    for (const auto& other : others)
        for (const char* year : {"2025", "2026"}) {
            // Two firms and two years make four databases, each with a transaction and a revision
            // of its own, as a transaction covers only the database it was opened on.
            sql::Database& db = state.firmDb(QString::fromLatin1(other.id), QString::fromLatin1(year));
            sql::Transaction tx(db);
            insertRow(db, QStringLiteral("fglobal"),
                      {{"id", "*"}, {"gnaziv", other.name}, {"gpib", other.pib}, {"gmatbr", other.mb}, {"gadresa", QString::fromUtf8(other.address)},
                       {"gposta", "11000 Beograd"}},
                      ServerState::nextRevision(db));
            tx.commit();
        }
}

// Every module's data of the demo firm, year by year and for the years they belong to.
void addDemoFirmData(ServerState& state, const QString& dataDir, DemoLogins& d, int extraRows)
{
    // fillFirmYear has to stay first within a year. addDemoBankStatements, for one, sets accounts
    // on partner cards that must exist by then, and is given the same PIB and firm name that
    // fillFirmYear puts in fglobal.
    for (const char* year : {"2025", "2026"}) {
        fillFirmYear(state, d.firmId, QString::fromLatin1(year), d.firmName, d.pib, d.mb);
        addDemoGoods(state.firmDb(d.firmId, QString::fromLatin1(year)), QString::fromLatin1(year));
        addDemoAutoPosting(state.firmDb(d.firmId, QString::fromLatin1(year)), QString::fromLatin1(year));
        addDemoZeva(state.firmDb(d.firmId, QString::fromLatin1(year)), QString::fromLatin1(year));
        addDemoFiscalSales(state.firmDb(d.firmId, QString::fromLatin1(year)), QString::fromLatin1(year), d.pib);
        addDemoPosting(state.firmDb(d.firmId, QString::fromLatin1(year)), QString::fromLatin1(year));
        addDemoPos(state.firmDb(d.firmId, QString::fromLatin1(year)), QString::fromLatin1(year), d.pib);
        addDemoBankStatements(state.firmDb(d.firmId, QString::fromLatin1(year)), QString::fromLatin1(year), d.pib, d.firmName);
        addDemoLedger(state.firmDb(d.firmId, QString::fromLatin1(year)), QString::fromLatin1(year));
        addDemoPriceLists(state.firmDb(d.firmId, QString::fromLatin1(year)), QString::fromLatin1(year));
        addDemoFixedAssets(state.firmDb(d.firmId, QString::fromLatin1(year)), QString::fromLatin1(year));
    }
    // Gives back text for DEMO.txt, as addDemoMakerSupport does further down; that is why d is not
    // const here and why writeDemoLogins must wait for this function.
    d.adminLines = addDemoAdmin(state, d.pib, rights(false));
    // Bank settings are kept once in the central database, by user and by firm, while the
    // statements they apply to lie in each year's own database.
    addDemoBankSettings(state.central(), d.userId, d.firmId);
    addDemoEmail(state.central(), d.userId);
    setMasterPassword(state.central(), d.masterPassword);
    addDemoAutoPostingTemplates(state.central(), d.userId);
    addDemoFiscalReceipts(state.firmDb(d.firmId, QStringLiteral("2026")), d.firmId, d.pib);
    addDemoEracRegister(state.firmDb(d.firmId, QStringLiteral("2025")), d.pib, d.firmName);
    addDemoAutoPostingInvoices(state.firmDb(d.firmId, QStringLiteral("2026")), d.pib, d.firmName);
    addDemoGoodsEracLinks(state.firmDb(d.firmId, QStringLiteral("2026")));
    addDemoFinance(state.firmDb(d.firmId, QStringLiteral("2026")), QStringLiteral("2026"));
    addDemoPartnerReports(state.firmDb(d.firmId, QStringLiteral("2026")), QStringLiteral("2026"));
    for (const char* year : {"2025", "2026"})
        addDemoFinanceReportSettings(state.firmDb(d.firmId, QString::fromLatin1(year)));
    // The year before: the current year's goods stay as its own screens and reports know them.
    addDemoEracData(state.firmDb(d.firmId, QStringLiteral("2025")), QStringLiteral("2025"));
    addDemoSharedDocuments(dataDir, d.firmId, state.firmDb(d.firmId, QStringLiteral("2026")));
    addDemoStorage(state, d.firmId, 50LL * 1024 * 1024);
    writeDemoReports(dataDir, d.firmId);
    for (const char* year : {"2025", "2026"})
        addDemoVat(state.firmDb(d.firmId, QString::fromLatin1(year)), QString::fromLatin1(year));
    // The year before carries the VAT items of every kind the firm posts, from April on; the
    // current year's January too, the month the VAT page opens on.
    addDemoVatLedger(state.firmDb(d.firmId, QStringLiteral("2025")), QStringLiteral("2025"));
    addDemoVatLedger(state.firmDb(d.firmId, QStringLiteral("2026")), QStringLiteral("2026"), 1, 1);
    addDemoVatEinvoices(state.firmDb(d.firmId, QStringLiteral("2026")), QStringLiteral("2026"), d.pib, d.firmName);
    addDemoVatReturns(state.firmDb(d.firmId, QStringLiteral("2026")), QStringLiteral("2026"), d.pib, d.firmName);
    writeDemoVatPrograms(dataDir);
    writeDemoHelp(dataDir);
    addDemoLegacyRegister(dataDir, QString::fromLatin1(kDemoSecondFirmId), QStringLiteral("2026"));
    d.supportLines = addDemoMakerSupport(state, d.userId, d.firmId);
    addDemoFinancialCodeLists(state, dataDir, d.userId, d.firmId);
    for (const char* year : {"2025", "2026"})
        addDemoProduction(state.firmDb(d.firmId, QString::fromLatin1(year)), QString::fromLatin1(year));
    addDemoIosInterest(state, d.firmId);
    // Generated articles go into 2026 alone, and 0 or a negative number adds none. They are in
    // place before addDemoGoodsStamps below goes over both years.
    if (extraRows > 0)
        addGeneratedRows(state, d.firmId, QStringLiteral("2026"), extraRows);
    for (const char* year : {"2025", "2026"})
        addDemoGoodsStamps(state.firmDb(d.firmId, QString::fromLatin1(year)));
}

// DEMO.txt: the logins of this run, readable by the owner only.
bool writeDemoLogins(const QString& dataDir, const DemoLogins& d)
{
    // QSaveFile writes to a temporary file and gives it its name at commit, so a failed write
    // leaves no half-written sheet. The stored hashes cannot be turned back into passwords: after
    // a false here the accounts exist, but their logins are lost.
    QSaveFile demo(QDir(dataDir).filePath(QStringLiteral("DEMO.txt")));
    if (!demo.open(QIODevice::WriteOnly))
        return false;
    QTextStream out(&demo);
    // Operator names such as magacin and kasir are typed here again and not taken from the
    // database, so a change in addDemoCentral needs the same change in this text.
    out << "Demo prijava za zuv_server (lozinke su napravljene pri pokretanju --init-demo;\n"
           "server ih čuva samo kao argon2id otisak)\n\n"
        << "korisnik (user_id): " << d.userId << "\n"
        << "PIB: " << d.pib << "\n"
        << "e-mail: " << d.email << "\n"
        << "aktivacioni kod: zuv_server ga upisuje u mail/activation-" << d.pib << ".txt u ovoj fascikli\n"
        << "operater 00: korisničko ime " << kDemoUserName << ", lozinka " << d.password00 << "\n"
        << "operater 01: korisničko ime magacin, lozinka " << d.password01 << "\n"
        << "operater 05: korisničko ime kasir, lozinka " << d.password05 << " (Kasa (POS), kasa 0001)\n"
        << "operater 06: korisničko ime komercijala, lozinka " << d.password06 << " (Finansijski izveštaji, komercijalista 1)\n"
        << d.viewerLine
        << "firma: " << d.firmId << " " << d.firmName << ", poslovne godine 2025 i 2026\n"
        << "druga firma (operater 00, samo Fiskalni računi): " << kDemoSecondFirmId << " " << d.secondName << ", PIB " << d.secondPib
        << ", poslovne godine 2025 i 2026\n"
        << "firma istog PIB-a (operater 08, Finansijsko): " << kDemoSamePibFirmId << " " << d.samePibName << ", PIB " << d.pib << "\n"
        << "spoljni korisnik " << kDemoPartnerUserId << " Knjigovodstvo Partner (prima ponude pristupa; vlasnik firme " << kDemoForeignFirmId << "):\n"
        << "spoljni 00: korisničko ime partner, lozinka " << d.passwordP00 << "\n"
        << "spoljni 01: korisničko ime partner01, lozinka " << d.passwordP01 << "\n"
        << "MASTER lozinka centrale (izmena zajedničkih izveštaja): " << d.masterPassword << "\n"
        << d.adminLines << d.supportLines;
    // The stream has a buffer of its own and is still alive at commit, so without the flush the
    // end of the sheet could be missing.
    out.flush();
    // Done before commit, while the file still has its temporary name, so DEMO.txt does not appear
    // with wider permissions even for a moment.
    demo.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    return demo.commit();
}

} // namespace

bool initDemo(const QString& dataDir, int extraRows)
{
    // Tested before ServerState is given the directory, so an existing server is left as it is.
    // Only central.db counts; other files in the directory do not stop the run.
    if (QFile::exists(QDir(dataDir).filePath(QStringLiteral("central.db")))) {
        std::fprintf(stderr, "zuv_server: %s already holds a server; remove it first\n", qPrintable(dataDir));
        return false;
    }
    ServerState state(ServerConfig{dataDir, QStringLiteral("demo-server"), {}, false});
    DemoLogins logins;
    addDemoCentral(state.central(), state, logins);
    addDemoOtherFirms(state, logins);
    addDemoFirmData(state, dataDir, logins, extraRows);
    // If the sheet cannot be written the result is false, but the databases stay, and the test
    // above refuses another run until they are removed.
    return writeDemoLogins(dataDir, logins);
}

} // namespace zuv::appserver
