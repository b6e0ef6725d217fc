// The demo firm's financial code lists: exchange-rate lists EUR and USD with their rates by date,
// the statutory default interest by date, the firm's bank accounts with their ledger account, and
// the state financial statements: the balance sheet "BS" and the income statement "BU" over the
// demo ledger, with their column mapping (AOP.INI) and control rules of our own in the firm's APL
// folder. The balance sheet's rule that assets equal liabilities does not hold in the demo (the
// year's result is not closed), so a control shows one failed rule.

#include "appserver/http/code_list_tables.h"
#include "appserver/demo/demo_data.h"
#include "appserver/http/server_state.h"
#include "platform/sql/sqlite_db.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>

namespace zuv::appserver {

namespace {

// Fills each yearly database of one firm with fixed tables of rows, then writes the statement
// files and widens the operators' rights once for the firm. The public function at the end drives
// everything: for each year it runs three loaders, each in its own transaction and under its own
// fresh revision number. The loaders empty the lists they own before filling them, and only update
// the group lists, whose rows must already be there. Form codes and position numbers tie the
// constants together: the rows, the column mapping and the control rules refer to the same ones,
// so a renumbering has to be made in all of them.
struct DemoPosition
{
    // Form code, four-digit position number, then a hyphen and a space: "BS0010- " is position
    // 0010 of form BS. Definitions and control rules refer to a position by the four digits alone.
    const char* code;
    const char* note;
    const char* previousEnd;   // cenap
    const char* previousStart; // cena2
    // A definition starting with "A-" takes the value of another position of the same form, so
    // "A-0001" in form BS means BS0001. The others name an account prefix after "1-" (used here
    // for assets and expenses) or "2-" (capital, liabilities and income).
    QList<std::pair<const char*, const char*>> lines; // sign, definition
};

// The previous-year figures are typed in, not calculated, so they must add up by the same
// definitions as the lines. At the year's end assets are 250 + 50 + 0 + 0 = 300 and liabilities
// 276 + 24 + 0 = 300; at its start 180 + 42 = 222 and 200 + 22 = 222. In BU the profit is 120 - 90
// = 30. Changing one position means changing its total too.
const QList<std::pair<const char*, QList<DemoPosition>>> kForms{
    {"BS",
     {{"BS0001- ", "Gotovina i gotovinski ekvivalenti", "250", "180", {{"+", "1-241"}}},
      {"BS0002- ", "Potraživanja od kupaca", "50", "42", {{"+", "1-202"}}},
      {"BS0003- ", "Plaćeni porez na dodatu vrednost", "0", "0", {{"+", "1-27"}}},
      {"BS0004- ", "Zalihe", "0", "0", {{"+", "1-13"}}},
      {"BS0010- ", "Ukupna aktiva", "300", "222", {{"+", "A-0001"}, {"+", "A-0002"}, {"+", "A-0003"}, {"+", "A-0004"}}},
      {"BS0020- ", "Kapital", "276", "200", {{"+", "2-34"}}},
      {"BS0021- ", "Obaveze prema dobavljačima", "24", "22", {{"+", "2-435"}}},
      {"BS0022- ", "Obaveze za porez na dodatu vrednost", "0", "0", {{"+", "2-47"}}},
      {"BS0030- ", "Ukupna pasiva", "300", "222", {{"+", "A-0020"}, {"+", "A-0021"}, {"+", "A-0022"}}}}},
    {"BU",
     {{"BU1001- ", "Poslovni prihodi", "120", "0", {{"+", "2-6"}}},
      {"BU1002- ", "Poslovni rashodi", "90", "0", {{"+", "1-5"}}},
      {"BU1050- ", "Poslovni dobitak", "30", "0", {{"+", "A-1001"}, {"-", "A-1002"}}}}},
};

// BS is given three columns and BU two, which is why the BU positions above have "0" as their
// figure for the start of the previous year. The number ranges must cover the positions of each
// form: 0001 to 0030 lie in the first, 1001 to 1050 in the second.
const char kMapping[] = "; Kolone državnih obrazaca: tekuća godina, prethodna godina na kraju, prethodna na početku\n"
                        "[AOP]\n"
                        "BS:0001-0999 -> {'1$:-', '2$.-', '3$%-'}\n"
                        "BU:1001-1999 -> {'1$:-', '2$.-'}\n";

// Rule 1 repeats the definition of BS0010, so it holds as long as that sum and the rule name the
// same four positions. Rule 2 compares two totals, and BS0030 adds only 0020, 0021 and 0022, with
// no position for the current result. The typed previous-year figures satisfy it: 300 = 300 and
// 222 = 222.
const char kControlBs[] = "Br.pravila: 1\n"
                          "AOP: AOP 0010 = AOP 0001 DO AOP 0004\n"
                          "Komentar: Ukupna aktiva je zbir pozicija aktive\n"
                          "Odgovor: Stop\n"
                          "Br.pravila: 2\n"
                          "AOP: AOP 0010 = AOP 0030\n"
                          "Komentar: Ukupna aktiva jednaka je ukupnoj pasivi\n"
                          "Napomena: Rezultat tekuće godine još nije zaključen\n"
                          "Odgovor: Stop\n"
                          "Br.pravila: 3\n"
                          "AOP: Ako je AOP 0021 > 0 onda je AOP 0010 > 0\n"
                          "Komentar: Obaveze bez imovine\n"
                          "Odgovor: Upozorenje\n";

// Position 1050 is 1001 less 1002, so the rule fails only when expenses exceed income. The
// previous year gives 120 - 90 = 30 and passes.
const char kControlBu[] = "Br.pravila: 1\n"
                          "AOP: AOP 1050 >= 0\n"
                          "Komentar: Dobitak nije negativan\n"
                          "Odgovor: Upozorenje\n";

// Replaces the whole content, so a longer earlier text leaves no tail behind. The bytes go out as
// they stand in the constant, up to its terminating zero. QFile does not create folders, so the
// caller must have made the folder first.
void writeFile(const QString& path, const char* text)
{
    QFile file(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write(text);
}

// Writes three kinds of row, told apart by tip: a blank for the form's heading, "*" for a position
// and "Z" for one line of its definition. The rows of a position share its sifra, and all rows get
// the same revision.
void addDemoAop(sql::Database& firmYearDb, qint64 rev)
{
    sql::Transaction tx(firmYearDb);
    firmYearDb.execute(QStringLiteral("DELETE FROM s_aop"));
    qint64 number = 0;
    auto insert = [&](const QString& tip, const QString& code, int rbr, const QString& naziv, const QString& tel,
                      const QString& fax, const QString& cenap, const QString& cena2) {
        firmYearDb.execute(QStringLiteral("INSERT INTO s_aop(auto, tip, sifra, rbr, naziv, tel, fax, cena1, cenap, cena2, lkp_1, _rev) "
                                          "VALUES(?,?,?,?,?,?,?,'0',?,?,'F',?)"),
                           {QString::number(++number), tip, code, QString::number(rbr), naziv, tel, fax, cenap, cena2, rev});
    };
    for (const auto& [form, positions] : kForms) {
        const QString code = QString::fromLatin1(form);
        // Any code other than BS gets the income statement's title, so a third form in kForms
        // would need a case of its own here.
        insert(QStringLiteral(" "), code, 0, code == u"BS" ? QStringLiteral("Bilans stanja") : QStringLiteral("Bilans uspeha"), {}, {},
               QStringLiteral("0"), QStringLiteral("0"));
        for (const DemoPosition& p : positions) {
            insert(QStringLiteral("*"), QString::fromLatin1(p.code), 0, QString::fromUtf8(p.note), {}, {},
                   QString::fromLatin1(p.previousEnd), QString::fromLatin1(p.previousStart));
            // Restarts for each position and is raised before use, so lines count from 1, while
            // headings and positions keep 0. The sign goes into tel and the definition into fax.
            int rbr = 0;
            for (const auto& [sign, definition] : p.lines)
                insert(QStringLiteral("Z"), QString::fromLatin1(p.code), ++rbr, {}, QString::fromLatin1(sign),
                       QString::fromLatin1(definition), QStringLiteral("0"), QStringLiteral("0"));
        }
    }
    tx.commit();
}

// Heading rows have a blank tip and dated values have "D", with the rate in porez. The bank
// account list differs: "Z" holds an account and "*" its ledger account, joined by the same
// zirorac, so both rows must carry the identical number.
void addDemoRateLists(sql::Database& db, qint64 rev)
{
    sql::Transaction tx(db);
    // Builds the statement from the keys of the row, so rows of different tables can share it. A
    // row with naziv, sifra and tip becomes INSERT INTO s_kl(_rev,naziv,sifra,tip)
    // VALUES(?,?,?,?). Table and column names enter the SQL text unbound and must be constants of
    // the code.
    auto insert = [&](const QString& table, const QJsonObject& row) {
        QStringList names{QStringLiteral("_rev")};
        QVariantList values{rev};
        for (auto it = row.begin(); it != row.end(); ++it) {
            names.append(it.key());
            // toString() gives an empty string for a JSON number or boolean, so every value in the
            // rows has to be written as a string, numbers included.
            values.append(it.value().toString());
        }
        db.execute(QStringLiteral("INSERT INTO %1(%2) VALUES(%3)")
                       .arg(table, names.join(u','), QStringList(names.size(), QStringLiteral("?")).join(u',')),
                   values);
    };
    for (const char* table : {"s_kl", "s_ks", "s_zr"})
        db.execute(QStringLiteral("DELETE FROM %1").arg(QLatin1String(table)));
    insert("s_kl", {{"tip", " "}, {"sifra", "EUR"}, {"naziv", "Evro — srednji kurs NBS"}});
    insert("s_kl", {{"tip", " "}, {"sifra", "USD"}, {"naziv", "Američki dolar — srednji kurs NBS"}});
    const char* const rates[][3] = {{"EUR", "2026-01-05", "117.1700"}, {"EUR", "2026-03-31", "117.1400"},
                                    {"EUR", "2026-06-30", "117.2100"}, {"USD", "2026-01-05", "100.4900"},
                                    {"USD", "2026-03-31", "101.0800"}, {"USD", "2026-06-30", "99.8700"}};
    for (const auto& r : rates)
        insert("s_kl", {{"tip", "D"}, {"sifra", r[0]}, {"datum", r[1]}, {"porez", r[2]}});
    insert("s_ks", {{"tip", " "}, {"sifra", "ZK"}, {"naziv", "Zakonska zatezna kamata"}});
    insert("s_ks", {{"tip", "D"}, {"sifra", "ZK"}, {"datum", "2025-07-01"}, {"porez", "12.2500"}, {"tel", "G"}});
    insert("s_ks", {{"tip", "D"}, {"sifra", "ZK"}, {"datum", "2026-01-01"}, {"porez", "11.7500"}, {"tel", "G"}});
    insert("s_zr", {{"tip", " "}, {"sifra", "01"}, {"naziv", "Tekući računi firme"}});
    insert("s_zr", {{"tip", "Z"}, {"sifra", "01"}, {"zirorac", "160-0000000123456-78"}, {"naziv", "Banca Intesa — dinarski"}});
    insert("s_zr", {{"tip", "*"}, {"sifra", "01"}, {"zirorac", "160-0000000123456-78"}, {"konto", "2410"}, {"dp", ""}});
    // The lists of one row kind each: groups of subanalytics, standard documents, the user lists.
    const struct
    {
        const char* table;
        QJsonObject row;
    } plain[] = {
        {"s_gs", {{"sifra", "1"}, {"naziv", "Kupci"}}},
        {"s_gs", {{"sifra", "2"}, {"naziv", "Dobavljači"}}},
        {"s_sd", {{"sifra", "01"}, {"naziv", "Ugovor o prodaji"}}},
        {"s_sd", {{"sifra", "02"}, {"naziv", "Ugovor o zakupu"}}},
        {"s_s1", {{"sifra", "1"}, {"naziv", "Projekat Novi Sad"}, {"opis_1", "Izgradnja magacina"}, {"iznos_1", "1500000.00"}}},
        {"s_s2", {{"sifra", "1"}, {"naziv", "Region Sever"}, {"opis_1", "Vojvodina"}}},
        {"s_s3", {{"sifra", "1"}, {"naziv", "Dostavno vozilo"}, {"opis_1", "NS-123-AB"}}},
        {"s_obj", {{"sifra", "1"}, {"naziv", "Prodavnica Centar"}, {"adresa", "Zmaj Jovina 12"}, {"posta", "21000 Novi Sad"}}},
        {"s_obj", {{"sifra", "2"}, {"naziv", "Magacin Liman"}, {"adresa", "Bulevar cara Lazara 5"}, {"posta", "21000 Novi Sad"}}},
    };
    for (const char* table : {"s_gs", "s_sd", "s_s1", "s_s2", "s_s3", "s_obj"})
        db.execute(QStringLiteral("DELETE FROM %1").arg(QLatin1String(table)));
    for (const auto& p : plain) {
        if (db.tableExists(QLatin1String(p.table)))
            insert(QLatin1String(p.table), p.row);
    }
    tx.commit();
}

// The goods lists of the financial page: the tariffs' validity and rates (general 20 %, reduced
// 10 %), a work order with its finished products and
// the year-end inventory of the central warehouse.
void addDemoGoodsCodeLists(sql::Database& db, qint64 rev)
{
    // Runs before the transaction is opened, since the DELETE below needs the table to exist.
    ensureTariffItemsTable(db);
    sql::Transaction tx(db);
    auto insert = [&](const QString& table, const QJsonObject& row) {
        QStringList names{QStringLiteral("_rev")};
        QVariantList values{rev};
        for (auto it = row.begin(); it != row.end(); ++it) {
            names.append(it.key());
            values.append(it.value().toString());
        }
        db.execute(QStringLiteral("INSERT INTO %1(%2) VALUES(%3)")
                       .arg(table, names.join(u','), QStringList(names.size(), QStringLiteral("?")).join(u',')),
                   values);
    };
    const QString items = tariffItemsTable();
    db.execute(QStringLiteral("DELETE FROM %1").arg(items));
    // The goods postings take a tariff's tax accounts from the date valid on the document's day:
    // input (U) and output (I) tax of each rate on accounts of its own.
    const char* const tariffs[][6] = {{"1", "2025-01-01", "Opšta stopa PDV", "20.00", "2700", "4700"},
                                      {"2", "2025-01-01", "Posebna stopa PDV", "10.00", "2706", "4706"}};
    // Each tariff takes three rows: "O" for the tariff itself, "*" for a date from which it is
    // valid, and "P" for a rate of that date. The last two are tied by sifra, sifoj and datum, so
    // a further date needs both of them.
    for (const char* tariff : {"1", "2"})
        insert(items, {{"tip", "O"}, {"sifra", tariff}, {"sifoj", ""}});
    for (const auto& t : tariffs) {
        insert(items, {{"tip", "*"}, {"sifra", t[0]}, {"sifoj", ""}, {"datum", t[1]}, {"naziv", QString::fromUtf8(t[2])}, {"stopa", t[3]},
                       {"konto_u1", t[4]}, {"konto_i1", t[5]}});
        // The rate line repeats the rate and accounts of its date row. Both are filled from the
        // same entry of tariffs, so they cannot differ: tariff 2 has 10.00 with 2706 and 4706 in
        // each.
        insert(items, {{"tip", "P"}, {"sifra", t[0]}, {"sifoj", ""}, {"datum", t[1]}, {"rbr", "1"}, {"stopa", t[3]},
                       {"naziv", QString::fromUtf8(t[2])}, {"konto_u1", t[4]}, {"konto_i1", t[5]}});
    }
    // The yearly depreciation rates of the groups and the groups' discounts.
    if (db.columns(QStringLiteral("s_amg")).contains(QStringLiteral("porez"))) {
        const char* const rates[][2] = {{"1", "2.50"}, {"2", "14.30"}, {"3", "20.00"}, {"4", "10.00"}};
        // Only groups already in the list get a rate; an absent one is passed over, because an
        // UPDATE adds no rows. TRIM lets "1" match a code stored with padding.
        for (const auto& r : rates)
            db.execute(QStringLiteral("UPDATE s_amg SET porez = ?, _rev = ? WHERE TRIM(sifra) = ?"), {QString::fromLatin1(r[1]), rev,
                                                                                                   QString::fromLatin1(r[0])});
    }
    if (db.columns(QStringLiteral("s_gr")).contains(QStringLiteral("rabat")))
        db.execute(QStringLiteral("UPDATE s_gr SET rabat = '5.00', _rev = ? WHERE TRIM(sifra) = '1'"), {rev});
    if (db.tableExists(QStringLiteral("s_rn")) && db.columns(QStringLiteral("s_rn")).contains(QStringLiteral("tip"))) {
        db.execute(QStringLiteral("DELETE FROM s_rn"));
        // In the product rows naziv holds an article code, such as 1001, and not a name as in the
        // heading row.
        insert(QStringLiteral("s_rn"), {{"tip", " "}, {"sifra", "RN-2026-001"}, {"naziv", "Izrada polica za magacin"}});
        insert(QStringLiteral("s_rn"), {{"tip", "*"}, {"sifra", "RN-2026-001"}, {"rbr", "1"}, {"naziv", "1001"}, {"porez", "10.000"}});
        insert(QStringLiteral("s_rn"), {{"tip", "*"}, {"sifra", "RN-2026-001"}, {"rbr", "2"}, {"naziv", "1002"}, {"porez", "4.000"}});
    }
    if (db.tableExists(QStringLiteral("popis"))) {
        db.execute(QStringLiteral("DELETE FROM popis"));
        insert(QStringLiteral("popis"), {{"status", "D"}, {"datum", "2026-12-31"}});
        // The inventory is layered by status: "D" for the date, "M" for a warehouse on it and "P"
        // for an article in that warehouse. The layers are joined by datum and mag, so the padded
        // "   1" must be spelled alike in the "M" and "P" rows.
        insert(QStringLiteral("popis"), {{"status", "M"}, {"datum", "2026-12-31"}, {"mag", "   1"}, {"naziv", "Centralni magacin"}});
        // The columns are sifra, kol, cena, k_kol and k_cena. Only article 1002 has unequal
        // quantities, 7.000 against 8.000 at 210.00, so the inventory shows a single difference,
        // of one piece.
        const char* const counted[][5] = {{"1001", "12.000", "150.00", "12.000", "150.00"},
                                          {"1002", "7.000", "210.00", "8.000", "210.00"},
                                          {"1003", "20.000", "95.00", "20.000", "95.00"}};
        int rbr = 0;
        for (const auto& c : counted)
            insert(QStringLiteral("popis"), {{"status", "P"}, {"datum", "2026-12-31"}, {"mag", "   1"}, {"rbr", QString::number(++rbr)},
                                             {"sifra", c[0]}, {"kol", c[1]}, {"cena", c[2]}, {"tip_cen", " "}, {"k_kol", c[3]},
                                             {"k_cena", c[4]}, {"tip_kcen", " "}});
        // Names come from the firm's own article list, which must be loaded by now; an article not
        // found there gets an empty name. The status filter keeps the warehouse name in the "M"
        // row from being overwritten.
        db.execute(QStringLiteral("UPDATE popis SET naziv = COALESCE((SELECT naziv FROM s_roba WHERE TRIM(s_roba.sifra) = TRIM(popis.sifra)), '') "
                                  "WHERE TRIM(status) = 'P'"));
    }
    tx.commit();
}

// The control files are named after the form codes of kForms, AOP_BS.KTR for BS. Existing files of
// these names are overwritten.
void writeDemoAopFiles(const QString& dataDir, const QString& firmId)
{
    const QString folder = QDir(dataDir).filePath(QStringLiteral("firms/") + firmId + QStringLiteral("/APL"));
    QDir().mkpath(folder);
    writeFile(QDir(folder).filePath(QStringLiteral("AOP.INI")), kMapping);
    writeFile(QDir(folder).filePath(QStringLiteral("AOP_BS.KTR")), kControlBs);
    writeFile(QDir(folder).filePath(QStringLiteral("AOP_BU.KTR")), kControlBu);
}

// Reaches only the operators who already have a firm_access row for this firm, so those rows must
// be inserted first.
void addDemoAopRights(sql::Database& central, const QString& userId, const QString& firmId)
{
    // The main operator calculates the statements and keeps the lists; the others may read them.
    for (const QStringList& r : central.query(QStringLiteral("SELECT oper_id, rights FROM firm_access WHERE user_id = ? AND firm_id = ?"),
                                              {userId, firmId})) {
        QJsonObject rights = QJsonDocument::fromJson(r[1].toUtf8()).object();
        // A missing sif_prava gives an empty object, so the loop below then sets every list in it.
        QJsonObject prava = rights.value(QStringLiteral("sif_prava")).toObject();
        const bool main = r[0] == u"00";
        for (const char* table : {"s_aop", "s_kl", "s_ks", "s_zr", "s_gs", "s_sub", "s_sd", "s_gr", "s_tbr", "s_rn", "s_s1", "s_s2",
                                  "s_s3", "s_obj", "s_ss", "s_amg", "s_rvg", "popis"}) {
            // A right the firm's other lists already set stays as it is.
            if (!prava.contains(QLatin1String(table)))
                prava.insert(QLatin1String(table), QJsonObject{{"active", true}, {"add", main}, {"edit", main}, {"delete", main}});
        }
        // toObject() returned a copy, so the additions reach rights only through this insert. The
        // other keys of rights are written back unchanged.
        rights.insert(QStringLiteral("sif_prava"), prava);
        central.execute(QStringLiteral("UPDATE firm_access SET rights = ? WHERE user_id = ? AND firm_id = ? AND oper_id = ?"),
                        {QString::fromUtf8(QJsonDocument(rights).toJson(QJsonDocument::Compact)), userId, firmId, r[0]});
    }
}

} // namespace

// Both years get the same content, each in a database of its own. The articles, asset groups and
// goods groups must be loaded beforehand, as the goods lists look up or update their rows.
void addDemoFinancialCodeLists(ServerState& state, const QString& dataDir, const QString& userId, const QString& firmId)
{
    for (const char* year : {"2025", "2026"}) {
        sql::Database& db = state.firmDb(firmId, QString::fromLatin1(year));
        addDemoAop(db, ServerState::nextRevision(db));
        addDemoRateLists(db, ServerState::nextRevision(db));
        addDemoGoodsCodeLists(db, ServerState::nextRevision(db));
    }
    // The files and rights belong to the firm and not to a year, so they stay outside the loop.
    writeDemoAopFiles(dataDir, firmId);
    addDemoAopRights(state.central(), userId, firmId);
}

} // namespace zuv::appserver
