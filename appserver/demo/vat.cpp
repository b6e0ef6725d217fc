// The demo firm's VAT: the tariffs with their tax accounts, the rates by numeric tariff (S_SS) with
// the 10 % rate's history, the tax accounts (the analytics the VAT programs look up are the bank
// settings' S_SUB rows of the group RAD), and the firm's own VAT programs in the signed asset tree
// that the login brings to the workstation: the calculation PDV_OBR.IO with its parameter program
// and sub-programs, the books, POPDV and PP PDV prints, the firm's variant of one sub-program and
// PDV.INI, and SYS/POPDV.INI, PPPDV.INI; the recapitulation's programs (PDV_RKUP, PDV_REK, PDV_EVSG)
// with its rules PDV_REKS.VAR and the return's schema PDV_PRSC.VAR, and those of its reviews (the
// proposal analytics, the SEF link check, the Appendix 1 forecast and its print, the comparison with
// a saved return, the input-invoice comparison PDV_TPP with its report).
// The year before also holds its VAT items from April on, one order a month, on the tax accounts
// that give each kind its book.

#include "appserver/demo/demo_data.h"
#include "appserver/http/server_state.h"
#include "appserver/ledger/ledger.h"
#include "legacy/interpreter/zuv_xbase_binary.h"
#include "platform/sql/sqlite_db.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

namespace zuv::appserver {

namespace {

void copyTree(const QString& from, const QString& to)
{
    QDirIterator it(from, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString source = it.next();
        const QString target = QDir(to).filePath(QDir(from).relativeFilePath(source));
        QDir().mkpath(QFileInfo(target).path());
        if (QFile::exists(target))
            continue; // a program someone put there stays theirs
        QFile::copy(source, target);
        QFile::setPermissions(target, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    }
}

} // namespace

void addDemoVat(sql::Database& db, const QString& year)
{
    sql::Transaction tx(db);
    const qint64 rev = ServerState::nextRevision(db);
    // The goods tariffs (TIP blank) carry the accounts of their input (U) and output (I) tax, valid
    // from the start of the year before. Their rates by date are in S_SS: the rate rows of S_TBR
    // ("*" and "P" under the tariff's code) cannot stand beside the tariff under its one key.
    const QString from = QString::number(year.toInt() - 1) + QStringLiteral("-01-01");
    db.execute(QStringLiteral("UPDATE s_tbr SET sifoj = '', datum = ?, konto_u1 = '2700', konto_i1 = '4700', _rev = ? WHERE TRIM(sifra) = '1'"),
               {from, rev});
    // The special rate has tax accounts of its own, so the calculation finds its rate by them.
    db.execute(QStringLiteral("UPDATE s_tbr SET sifoj = '', datum = ?, konto_u1 = '2706', konto_i1 = '4706', _rev = ? WHERE TRIM(sifra) = '2'"),
               {from, rev});
    // Rates by numeric tariff: a header ("*") and its rate rows ("P") from each date on. The
    // special rate was 8 % before the year before.
    struct Rate
    {
        const char* sifra;
        const char* datum;
        const char* stopa;
        const char* naziv;
    };
    const QString older = QString::number(year.toInt() - 3) + QStringLiteral("-01-01");
    const Rate rates[] = {{" 20", nullptr, "20.00", "Opšta stopa"}, {" 10", nullptr, "10.00", "Posebna stopa"},
                          {" 10", "old", "8.00", "Posebna stopa (ranije)"}};
    qint64 next = db.scalar(QStringLiteral("SELECT COALESCE(MAX(CAST(auto AS INTEGER)), 0) FROM s_ss")).toLongLong();
    for (const Rate& r : rates) {
        const QString day = r.datum ? older : from;
        for (const char* tip : {"*", "P"})
            db.execute(QStringLiteral("INSERT INTO s_ss(auto, tip, sifra, datum, stopa, naziv, _rev) VALUES(?,?,?,?,?,?,?)"),
                       {QString::number(++next), QString::fromLatin1(tip), QString::fromLatin1(r.sifra), day,
                        QString::fromLatin1(r.stopa), QString::fromUtf8(r.naziv), rev});
    }
    // The tax accounts (kept by no analytics, blank group) where an older year lacks them; the
    // employees' account keeps its analytics group RAD from the bank's settings.
    const char* const accounts[][2] = {{"2700", "Prethodni PDV"}, {"4700", "Obaveze za PDV po izdatim fakturama"},
                                       {"2706", "Prethodni PDV po posebnoj stopi"}, {"4706", "Obaveze za PDV po posebnoj stopi"}};
    for (const auto& a : accounts)
        db.execute(QStringLiteral("INSERT INTO s_kp(sifra, naziv, fax, amg, _rev) SELECT ?, ?, '3', '', ? "
                                  "WHERE NOT EXISTS (SELECT 1 FROM s_kp WHERE TRIM(sifra) = ?)"),
                   {QString::fromLatin1(a[0]), QString::fromUtf8(a[1]), rev, QString::fromLatin1(a[0])});
    // A monthly VAT payer.
    if (db.columns(QStringLiteral("fglobal")).contains(QStringLiteral("gz_br_ppp")))
        db.execute(QStringLiteral("UPDATE fglobal SET gz_br_ppp = '1', _rev = ? WHERE id = '*'"), {rev});
    tx.commit();
}

void addDemoVatLedger(sql::Database& db, const QString& year)
{
    sql::Transaction tx(db);
    const qint64 rev = ServerState::nextRevision(db);
    // The tax accounts of advances, imports, the firm's own (internal) calculation and retail: the
    // firm's VAT programs give each its book.
    const char* const accounts[][2] = {{"2701", "PDV u datim avansima"}, {"2702", "PDV plaćen pri uvozu"},
                                       {"2703", "PDV iz internog obračuna — prethodni"}, {"4701", "PDV u primljenim avansima"},
                                       {"4702", "PDV iz internog obračuna"}, {"4703", "PDV u maloprodaji"},
                                       {"2704", "PDV bez prava na odbitak"}, {"2705", "Ispravka prethodnog PDV-a za vraćenu robu"},
                                       {"4705", "Ispravka PDV-a za robu koju su kupci vratili"},
                                       {"4709", "Naknadna ispravka obračunatog PDV-a"},
                                       {"6120", "Prihodi od prodaje robe na stranom tržištu"}};
    for (const auto& a : accounts)
        db.execute(QStringLiteral("INSERT INTO s_kp(sifra, naziv, fax, amg, _rev) SELECT ?, ?, '3', '', ? "
                                  "WHERE NOT EXISTS (SELECT 1 FROM s_kp WHERE TRIM(sifra) = ?)"),
                   {QString::fromLatin1(a[0]), QString::fromUtf8(a[1]), rev, QString::fromLatin1(a[0])});
    db.execute(QStringLiteral("INSERT OR IGNORE INTO f_vnal(vnal, naziv, _rev) VALUES('80', 'Knjiženja PDV-a', ?)"), {rev});
    struct Line
    {
        const char* konto;
        const char* partner;
        const char* document; // "%M" is the month
        const char* day;
        const char* debit;
        const char* credit;
        bool outsideVat = false; // an item the bookkeeper marked as not entering the VAT calculation
    };
    // One order a month from April on, at 20 %: a sale, a purchase, an advance received and one
    // given, an import's VAT, a reverse charge calculated by the firm, a day's retail, a purchase
    // without the right to deduct its tax, goods sent back to a supplier and back from a customer;
    // beside them the items of the export, correction and outside-the-calculation books and the
    // items at 10 %.
    const Line lines[] = {{"2020", "   42", "IF-2%M", "05", "12000.00", "0.00"},   {"6040", "", "IF-2%M", "05", "0.00", "10000.00"},
                          {"4700", "", "IF-2%M", "05", "0.00", "2000.00"},        {"5400", "", "UF-5%M", "08", "5000.00", "0.00"},
                          {"2700", "", "UF-5%M", "08", "1000.00", "0.00"},        {"4350", "   12", "UF-5%M", "08", "0.00", "6000.00"},
                          {"2410", "", "AV-1%M", "10", "2400.00", "0.00"},        {"4701", "", "AV-1%M", "10", "0.00", "400.00"},
                          {"2020", "   43", "AV-1%M", "10", "0.00", "2000.00"},   {"4350", "   15", "AD-1%M", "12", "1000.00", "0.00"},
                          {"2701", "", "AD-1%M", "12", "200.00", "0.00"},         {"2410", "", "AD-1%M", "12", "0.00", "1200.00"},
                          {"2702", "", "JCI-%M", "15", "3000.00", "0.00"},        {"2410", "", "JCI-%M", "15", "0.00", "3000.00"},
                          {"2703", "", "IO-%M", "18", "800.00", "0.00"},          {"4702", "", "IO-%M", "18", "0.00", "800.00"},
                          {"2410", "", "MP-%M", "25", "1200.00", "0.00"},         {"6040", "", "MP-%M", "25", "0.00", "1000.00"},
                          {"4703", "", "MP-%M", "25", "0.00", "200.00"},        {"5400", "", "UF-6%M", "20", "500.00", "0.00"},
                          {"2704", "", "UF-6%M", "20", "100.00", "0.00"},         {"4350", "   12", "UF-6%M", "20", "0.00", "600.00"},
                          {"4350", "   12", "OD-%M", "22", "600.00", "0.00"},   {"5400", "", "OD-%M", "22", "0.00", "500.00"},
                          {"2705", "", "OD-%M", "22", "0.00", "100.00"},         {"6040", "", "KO-%M", "27", "500.00", "0.00"},
                          {"4705", "", "KO-%M", "27", "100.00", "0.00"},         {"2020", "   42", "KO-%M", "27", "0.00", "600.00"},
                          // At 10 %: a sale and a purchase on the special rate's tax accounts.
                          {"2020", "   43", "IF-3%M", "06", "11000.00", "0.00"},  {"6040", "", "IF-3%M", "06", "0.00", "10000.00"},
                          {"4706", "", "IF-3%M", "06", "0.00", "1000.00"},        {"5400", "", "UF-7%M", "09", "2000.00", "0.00"},
                          {"2706", "", "UF-7%M", "09", "200.00", "0.00"},         {"4350", "   15", "UF-7%M", "09", "0.00", "2200.00"},
                          // An export, free of VAT; a later correction of the output tax; and a
                          // purchase whose tax the bookkeeper left out of the calculation.
                          {"2020", "   42", "IZ-%M", "14", "8000.00", "0.00"},    {"6120", "", "IZ-%M", "14", "0.00", "8000.00"},
                          {"2020", "   42", "KR-%M", "28", "60.00", "0.00"},      {"4709", "", "KR-%M", "28", "0.00", "60.00"},
                          {"5400", "", "UF-8%M", "24", "300.00", "0.00"},         {"2700", "", "UF-8%M", "24", "60.00", "0.00", true},
                          {"4350", "   12", "UF-8%M", "24", "0.00", "360.00"}};
    for (int month = 4; month <= 12; ++month) {
        const QString mm = QStringLiteral("%1").arg(month, 2, 10, QLatin1Char('0'));
        LedgerPosting posting{QStringLiteral("demo-pdv"), QStringLiteral("*"), {}};
        for (const Line& line : lines) {
            LedgerLine written;
            written.vnal = QStringLiteral("80");
            written.nalog = QString::number(month);
            written.konto = QString::fromLatin1(line.konto);
            written.subanal = QString::fromLatin1(line.partner);
            written.brdok = QString::fromLatin1(line.document).replace(QStringLiteral("%M"), mm) + u'/' + year;
            written.datum = year + u'-' + mm + u'-' + QString::fromLatin1(line.day);
            written.datval = written.datum;
            written.dug = QString::fromLatin1(line.debit);
            written.pot = QString::fromLatin1(line.credit);
            if (line.outsideVat)
                written.details.insert(QStringLiteral("ne_u_pdv"), QStringLiteral("1"));
            posting.lines.push_back(std::move(written));
        }
        writeLedgerPosting(db, posting);
        db.execute(QStringLiteral("UPDATE f_nalog SET opis = ?, _rev = ? WHERE TRIM(vnal) = '80' AND TRIM(brnal) = ?"),
                   {QStringLiteral("PDV stavke ") + mm + u'/' + year, rev, QString::number(month)});
    }
    tx.commit();
}

// The firm's own folders of the tree (FIRMA_00123) are the demo firm's.
namespace {

// The recapitulation's binary files as the legacy programs save them: the rules PDV_REKS.VAR (record
// kind, book and column of each rule) and the schema PDV_PRSC.VAR of the return's positions.
void writeDemoVatArrays(const QString& aplDir)
{
    auto row = [](std::initializer_list<ZuvValue> values) { return ZuvValue(zuvNewArray(ZuvList(values))); };
    const ZuvValue rules(zuvNewArray({row({"ZE", "IR", 1}), row({"ZE", "IR", 2}), row({"EP", "UR", 1}), row({"EP", "UR", 2}),
                                      row({"EP", "UV", 2})}));
    const ZuvValue schema(zuvNewArray({row({"POS", "C", 10}), row({"O20", "N", 15}), row({"P20", "N", 15}),
                                       row({"O10", "N", 15}), row({"P10", "N", 15})}));
    const std::pair<const char*, const ZuvValue*> files[] = {{"PDV_REKS.VAR", &rules}, {"PDV_PRSC.VAR", &schema}};
    for (const auto& [name, value] : files) {
        const QString path = QDir(aplDir).filePath(QString::fromLatin1(name));
        if (QFile::exists(path))
            continue; // a file someone put there stays theirs
        QFile out(path);
        if (!out.open(QIODevice::WriteOnly))
            continue;
        out.write(ZuvXbaseBinary().encode(*value).toLatin1());
        out.close();
        QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    }
}

} // namespace

void writeDemoVatPrograms(const QString& dataDir)
{
    copyTree(QStringLiteral(":/zuv_server/demo_vat"), QDir(dataDir).filePath(QStringLiteral("assets")));
    writeDemoVatArrays(QDir(dataDir).filePath(QStringLiteral("assets/APL")));
}

} // namespace zuv::appserver
