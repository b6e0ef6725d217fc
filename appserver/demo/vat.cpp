// The demo firm's VAT: the tariffs with their tax accounts, the rates by numeric tariff (S_SS) with
// the 10 % rate's history, the tax accounts (the analytics the VAT programs look up are the bank
// settings' S_SUB rows of the group RAD), and the firm's own VAT programs in the signed asset tree
// that the login brings to the workstation: the calculation PDV_OBR.IO with its parameter program
// and sub-programs (the system's own texts, vat/legacy), the books, POPDV and PP PDV prints, the
// firm's PDV.INI, and SYS/POPDV.INI, PPPDV.INI; the recapitulation's programs (PDV_RKUP, PDV_REK, PDV_EVSG)
// with its rules PDV_REKS.VAR and the return's schema PDV_PRSC.VAR, and those of its reviews (the
// proposal analytics, the SEF link check, the Appendix 1 forecast and its print, the comparison with
// a saved return, the input-invoice comparison PDV_TPP with its report).
// The year before also holds its VAT documents from April on, one order a month (and the current
// year its January), on the accounts the firm's PDV.INI gives each book.

#include "appserver/demo/demo_data.h"
#include "appserver/demo/demo_work_data.h"
#include "appserver/erac/erac_register.h"
#include "appserver/http/server_state.h"
#include "appserver/ledger/ledger.h"
#include "appserver/vat/fin_pdv_support.h"
#include "legacy/interpreter/zuv_xbase_binary.h"
#include "platform/decimal/zuv_decimal.h"
#include "platform/sql/sqlite_db.h"

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>

#include <map>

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
    // The exempt tariff carries no tax, so no tax accounts either.
    db.execute(QStringLiteral("UPDATE s_tbr SET sifoj = '', datum = ?, _rev = ? WHERE TRIM(sifra) = '3'"), {from, rev});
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

void addDemoVatLedger(sql::Database& db, const QString& year, int firstMonth, int lastMonth)
{
    sql::Transaction tx(db);
    const qint64 rev = ServerState::nextRevision(db);
    // The accounts the firm's PDV.INI gives each book: the tax accounts of advances, imports, the
    // firm's own (internal) calculation and retail, and the partner accounts (kept by partner) of
    // advances, the internal calculation, foreign suppliers and customers; the day's takings, the
    // retail revenue and the account of the POPDV corrections.
    const char* const accounts[][3] = {{"2701", "PDV u datim avansima", "3"},
                                       {"2702", "PDV plaćen pri uvozu", "3"},
                                       {"2703", "PDV iz internog obračuna — prethodni", "3"},
                                       {"4701", "PDV u primljenim avansima", "3"},
                                       {"4702", "PDV iz internog obračuna", "3"},
                                       {"4703", "PDV u maloprodaji", "3"},
                                       {"6120", "Prihodi od prodaje robe na stranom tržištu", "3"},
                                       {"1500", "Dati avansi dobavljačima", "2"},
                                       {"4300", "Primljeni avansi od kupaca", "2"},
                                       {"4351", "Dobavljači — interni obračun PDV-a", "2"},
                                       {"4330", "Dobavljači — uvoz robe", "2"},
                                       {"2050", "Kupci u inostranstvu", "2"},
                                       {"2430", "Dnevni pazar", "3"},
                                       {"6041", "Prihodi od prodaje robe u maloprodaji", "3"},
                                       {"8000", "Korekcije POPDV stavova", "3"},
                                       {"2708", "PDV nadoknada poljoprivredniku", "3"}};
    for (const auto& a : accounts)
        db.execute(QStringLiteral("INSERT INTO s_kp(sifra, naziv, fax, amg, _rev) SELECT ?, ?, ?, '', ? "
                                  "WHERE NOT EXISTS (SELECT 1 FROM s_kp WHERE TRIM(sifra) = ?)"),
                   {QString::fromLatin1(a[0]), QString::fromUtf8(a[1]), QString::fromLatin1(a[2]), rev, QString::fromLatin1(a[0])});
    db.execute(QStringLiteral("INSERT OR IGNORE INTO f_vnal(vnal, naziv, _rev) VALUES('80', 'Knjiženja PDV-a', ?)"), {rev});
    struct Line
    {
        const char* konto;
        const char* partner;
        const char* document; // "%M" is the month
        const char* day;
        const char* debit;
        const char* credit;
        const char* text; // the posting text, which carries the calculation's marks
        const char* position = ""; // a POPDV position the bookkeeper gave the item
    };
    // One order a month. Every document has its partner's line (but the day's
    // takings and the correction), the tax on the account PDV.INI gives its book: a sale and a
    // purchase at 20 % and at 10 %, a purchase whose base the text gives ("OSN18:"), an advance
    // received (4300) and given (1500), an import from a foreign supplier (4330), the firm's own
    // calculation of a supplier's tax ("INT.OBR"), the day's retail takings, a purchase without
    // tax, the cancellations of a purchase and of a sale ("STORNO"), an export to a foreign
    // customer (2050), a purchase from a farmer, a membership fee outside VAT ("NEUPDV" with its
    // own position) and a
    // correction of a POPDV position ("$3.2=").
    const Line lines[] = {
        {"2020", "   32", "IF-2%M", "05", "12000.00", "0.00", "Faktura kupcu"},
        {"6040", "", "IF-2%M", "05", "0.00", "10000.00", "Faktura kupcu"},
        {"4700", "", "IF-2%M", "05", "0.00", "2000.00", "Faktura kupcu"},
        {"4350", "   37", "UF-5%M", "08", "0.00", "6000.00", "Račun dobavljača"},
        {"2700", "", "UF-5%M", "08", "1000.00", "0.00", "Račun dobavljača"},
        {"5400", "", "UF-5%M", "08", "5000.00", "0.00", "Račun dobavljača"},
        {"4350", "   39", "UF-4%M", "09", "0.00", "610.00", "Račun OSN18:500"},
        {"2700", "", "UF-4%M", "09", "100.00", "0.00", "Račun OSN18:500"},
        {"5400", "", "UF-4%M", "09", "510.00", "0.00", "Račun OSN18:500"},
        {"4300", "   36", "AV-1%M", "10", "0.00", "2400.00", "Avans primljen"},
        {"4701", "", "AV-1%M", "10", "0.00", "400.00", "Avans primljen"},
        {"2410", "", "AV-1%M", "10", "2800.00", "0.00", "Avans primljen"},
        {"1500", "   39", "AD-1%M", "12", "1200.00", "0.00", "Avans 20%"},
        {"2701", "", "AD-1%M", "12", "200.00", "0.00", "Avans 20%"},
        {"2410", "", "AD-1%M", "12", "0.00", "1400.00", "Avans 20%"},
        {"4330", "   48", "JCI-%M", "15", "0.00", "10000.00", "Uvoz robe"},
        {"2702", "", "JCI-%M", "15", "2000.00", "0.00", "Uvoz robe"},
        {"1320", "", "JCI-%M", "15", "8000.00", "0.00", "Uvoz robe"},
        {"4351", "   38", "IO-%M", "18", "0.00", "4000.00", "INT.OBR građevinske usluge"},
        {"2703", "", "IO-%M", "18", "800.00", "0.00", "INT.OBR građevinske usluge"},
        {"4702", "", "IO-%M", "18", "0.00", "800.00", "INT.OBR građevinske usluge"},
        {"5400", "", "IO-%M", "18", "4000.00", "0.00", "INT.OBR građevinske usluge"},
        {"2430", "", "MP-%M", "25", "1200.00", "0.00", "Pazar"},
        {"4703", "", "MP-%M", "25", "0.00", "200.00", "Pazar"},
        {"6041", "", "MP-%M", "25", "0.00", "1000.00", "Pazar"},
        {"4350", "   37", "UF-6%M", "20", "0.00", "600.00", "Račun bez PDV"},
        {"5400", "", "UF-6%M", "20", "600.00", "0.00", "Račun bez PDV"},
        {"4350", "   37", "OD-%M", "22", "0.00", "-600.00", "STORNO račun"},
        {"2700", "", "OD-%M", "22", "-100.00", "0.00", "STORNO račun"},
        {"5400", "", "OD-%M", "22", "-500.00", "0.00", "STORNO račun"},
        {"2020", "   32", "KO-%M", "27", "-600.00", "0.00", "STORNO faktura"},
        {"6040", "", "KO-%M", "27", "0.00", "-500.00", "STORNO faktura"},
        {"4700", "", "KO-%M", "27", "0.00", "-100.00", "STORNO faktura"},
        // At 10 %: a sale and a purchase on the special rate's tax accounts.
        {"2020", "   36", "IF-3%M", "06", "11000.00", "0.00", "Faktura kupcu"},
        {"6040", "", "IF-3%M", "06", "0.00", "10000.00", "Faktura kupcu"},
        {"4706", "", "IF-3%M", "06", "0.00", "1000.00", "Faktura kupcu"},
        {"4350", "   39", "UF-7%M", "09", "0.00", "2200.00", "Račun dobavljača"},
        {"2706", "", "UF-7%M", "09", "200.00", "0.00", "Račun dobavljača"},
        {"5400", "", "UF-7%M", "09", "2000.00", "0.00", "Račun dobavljača"},
        {"2050", "   49", "IZ-%M", "14", "8000.00", "0.00", "Izvoz"},
        {"6120", "", "IZ-%M", "14", "0.00", "8000.00", "Izvoz"},
        {"4350", "   39", "PO-%M", "26", "0.00", "1080.00", "Otkup POLJOPR"},
        {"2708", "", "PO-%M", "26", "80.00", "0.00", "Otkup POLJOPR"},
        {"5400", "", "PO-%M", "26", "1000.00", "0.00", "Otkup POLJOPR"},
        {"4350", "   37", "UF-8%M", "24", "0.00", "50.00", "Članarina NEUPDV #8g.1", "8g.1"},
        {"5400", "", "UF-8%M", "24", "50.00", "0.00", "Članarina NEUPDV #8g.1"},
        {"8000", "", "KR-%M", "28", "0.00", "0.00", "$3.2=1500"}};
    for (int month = firstMonth; month <= lastMonth; ++month) {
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
            written.vk = QString::fromUtf8(line.text);
            written.popdvStav = QString::fromLatin1(line.position);
            posting.lines.push_back(std::move(written));
        }
        writeLedgerPosting(db, posting);
        db.execute(QStringLiteral("UPDATE f_nalog SET opis = ?, _rev = ? WHERE TRIM(vnal) = '80' AND TRIM(brnal) = ?"),
                   {QStringLiteral("PDV stavke ") + mm + u'/' + year, rev, QString::number(month)});
    }
    tx.commit();
}

void addDemoVatEinvoices(sql::Database& db, const QString& year, const QString& firmPib, const QString& firmName)
{
    ensureEracTables(db);
    sql::Transaction tx(db);
    // The firm works in SEF's production environment. The sales at both rates went out as
    // e-invoices and were accepted the next day; the supplier's invoices at both rates came in.
    const QString eserv = QStringLiteral("M");
    const EracParty firm{firmPib, firmName};
    const struct
    {
        const char* box;
        const char* id;
        const char* document; // "%Y" is the year
        int day;
        const char* partner;
    } invoices[] = {{"O", "70010201", "IF-201/%Y", 5, "32"}, {"O", "70010301", "IF-301/%Y", 6, "36"},
                    {"I", "90010501", "UF-501/%Y", 8, "37"}, {"I", "90010701", "UF-701/%Y", 9, "39"}};
    for (const auto& invoice : invoices) {
        const QDate day(year.toInt(), 1, invoice.day);
        const QString box = QString::fromLatin1(invoice.box);
        const QString id = QString::fromLatin1(invoice.id);
        const QString number = QString::fromLatin1(invoice.document).replace(QStringLiteral("%Y"), year);
        const QStringList partner =
            db.query(QStringLiteral("SELECT pib, naziv FROM s_pp WHERE CAST(TRIM(sifra) AS INTEGER) = ?"), {QString::fromLatin1(invoice.partner)})
                .value(0);
        const bool received = box == u"I";
        putEracSefDocument(db, {eserv, box, id, day,
                                eracFixtureDocument(QStringLiteral("invoice_380"), number, day, received, firm,
                                                    {partner.value(0).trimmed(), partner.value(1).trimmed()}),
                                QString()});
        const QString stamp = QDateTime(day, QTime(received ? 10 : 9, 0)).toString(QStringLiteral("yyyyMMddHHmmss"));
        addEracSefEvent(db, eserv, box, id, QStringLiteral("30"), stamp);
        if (!received)
            addEracSefEvent(db, eserv, box, id, QStringLiteral("50"),
                            QDateTime(day.addDays(1), QTime(11, 0)).toString(QStringLiteral("yyyyMMddHHmmss")));
        applyEracSefDay(db, eserv, day);
        applyEracSefDay(db, eserv, day.addDays(1));
        // Booked: the register row names the order line of the document's partner.
        const QString rbr = db.scalar(QStringLiteral("SELECT MIN(rbr) FROM fin_glk WHERE TRIM(vnal) = '80' AND TRIM(nalog) = '1' "
                                                     "AND TRIM(brdok) = ?"),
                                      {number});
        db.execute(QStringLiteral("UPDATE erac SET vnal = '80', nalog = '1', rbr = ? WHERE eserv = ? AND box = ? AND id = ?"),
                   {rbr, eserv, box, id});
    }
    // Invoice 27 of February went to a buyer outside SEF, so the firm recorded it individually
    // (PE 3002 among SEF's records): its customer's line names that record, and the firm's own
    // hook PDV_STSU.CMD carries the link into the output book.
    pdv::ensureLedgerColumns(db);
    db.execute(QStringLiteral("UPDATE fin_glk SET sef = '3002', sef_box = 'PE' WHERE TRIM(vnal) = '30' AND TRIM(nalog) = '1' "
                              "AND TRIM(konto) = '2020' AND TRIM(brdok) = ?"),
               {QStringLiteral("27-") + year});
    tx.commit();
}

namespace {

// An amount as a return writes it: two decimals as text.
QString returnAmount(const ZuvDecimal& value)
{
    return value.toFixed(2);
}

} // namespace

void addDemoVatReturns(sql::Database& db, const QString& year, const QString& firmPib, const QString& firmName)
{
    // January's monthly return as SEF made it from the firm's own e-invoice data: each tax line of
    // the month's VAT order is a document at its rate (its base the tax at that rate), on the
    // Appendix 1 position of its book: sales 1.2 and their decreases 1.6, advances received 1.8,
    // purchases 6a.2 and their decreases 6a.4, advances given 6a.6. The return's own positions
    // total them, and its analytics list the documents behind each position.
    struct TaxAccount
    {
        const char* konto;
        const char* position; // the decrease's position follows after "/"
        int percent;
        bool output;
        const char* what; // the analytics' description
    };
    const TaxAccount accounts[] = {{"4700", "1.2/1.6", 20, true, "Izdati racun"},     {"4706", "1.2/1.6", 10, true, "Izdati racun"},
                                   {"4701", "1.8", 20, true, "Primljeni avans"},      {"2700", "6a.2/6a.4", 20, false, "Primljeni racun"},
                                   {"2706", "6a.2/6a.4", 10, false, "Primljeni racun"}, {"2701", "6a.6", 20, false, "Dati avans"}};
    struct Amounts
    {
        ZuvDecimal base20, vat20, base10, vat10;
    };
    std::map<QString, Amounts> positions;
    // The analytics in SEF's own columns, one line a document.
    QStringList analytics{QStringLiteral("Pozicija u Prilogu 1;Broj dokumenta;SEF ID;Izvor;Opis;PIB;Datum;Napomena;Osnovica 20%;PDV 20%;"
                                         "Osnovica 10%;PDV 10%;PDV")};
    for (const TaxAccount& account : accounts) {
        for (const QStringList& line : db.query(
                 QStringLiteral("SELECT TRIM(t.brdok), t.datum, t.dug, t.pot, COALESCE((SELECT TRIM(p.pib) FROM fin_glk d JOIN s_pp p "
                                "ON CAST(TRIM(p.sifra) AS INTEGER) = CAST(TRIM(d.subanal) AS INTEGER) WHERE TRIM(d.vnal) = '80' "
                                "AND TRIM(d.nalog) = '1' AND d.brdok = t.brdok AND TRIM(d.subanal) <> '' LIMIT 1), ''), "
                                "COALESCE((SELECT TRIM(e.id) FROM erac e WHERE TRIM(e.brdok) = TRIM(t.brdok) AND e.box = ? LIMIT 1), '') "
                                "FROM fin_glk t WHERE TRIM(t.vnal) = '80' AND TRIM(t.nalog) = '1' AND TRIM(t.konto) = ? ORDER BY t.rbr"),
                 {account.output ? QStringLiteral("O") : QStringLiteral("I"), QString::fromLatin1(account.konto)})) {
            ZuvDecimal vat = account.output ? ZuvDecimal::parse(line[3]) - ZuvDecimal::parse(line[2])
                                            : ZuvDecimal::parse(line[2]) - ZuvDecimal::parse(line[3]);
            if (vat.isZero())
                continue;
            const QStringList named = QString::fromLatin1(account.position).split(u'/');
            const QString position = vat.sign() < 0 && named.size() > 1 ? named[1] : named[0];
            if (vat.sign() < 0 && named.size() > 1)
                vat = -vat; // a decrease is written as its own amount
            const ZuvDecimal base = vat * ZuvDecimal::fromInteger(account.percent == 20 ? 5 : 10);
            Amounts& sum = positions[position];
            ZuvDecimal& sumBase = account.percent == 20 ? sum.base20 : sum.base10;
            ZuvDecimal& sumVat = account.percent == 20 ? sum.vat20 : sum.vat10;
            sumBase = sumBase + base;
            sumVat = sumVat + vat;
            const QString none = QStringLiteral("0.00");
            const QString what = QString::fromLatin1(account.what);
            analytics << QStringList{position, line[0], line[5], QStringLiteral("Elektronska faktura"),
                                     position == named.value(1) ? QStringLiteral("Umanjenje - ") + what : what, line[4],
                                     QDate::fromString(line[1].left(10), Qt::ISODate).toString(QStringLiteral("dd.MM.yyyy")), QString(),
                                     account.percent == 20 ? returnAmount(base) : none, account.percent == 20 ? returnAmount(vat) : none,
                                     account.percent == 10 ? returnAmount(base) : none, account.percent == 10 ? returnAmount(vat) : none, QString()}
                             .join(u';');
        }
    }
    const QDate from(year.toInt(), 1, 1);
    const QDate to = from.addMonths(1).addDays(-1);
    const auto key = [](const QString& position) { return u'_' + QString(position).replace(u'.', u'_') + u'_'; };
    QJsonObject appendix{{"DataDate", to.toString(Qt::ISODate)}};
    QJsonObject record{{"Id", 1003},
                       {"Status", "Recorded"},
                       {"VatPeriodStart", from.toString(Qt::ISODate)},
                       {"VatPeriodEnd", to.toString(Qt::ISODate)},
                       {"DataDate", to.toString(Qt::ISODate)},
                       {"CreationDate", to.addDays(10).toString(Qt::ISODate)},
                       {"TaxId", firmPib},
                       {"CompanyDetails", firmName},
                       {"NvxAdministrationStatus", ""}};
    const auto put = [&](QJsonObject& into, const QString& position, const Amounts& a, bool bases = true) {
        if (bases) {
            into.insert(key(position) + QStringLiteral("TaxableAmount20"), returnAmount(a.base20));
            into.insert(key(position) + QStringLiteral("TaxableAmount10"), returnAmount(a.base10));
        }
        into.insert(key(position) + QStringLiteral("Vat20"), returnAmount(a.vat20));
        into.insert(key(position) + QStringLiteral("Vat10"), returnAmount(a.vat10));
    };
    for (const auto& [position, amounts] : positions) {
        put(appendix, position, amounts);
        put(record, position, amounts);
    }
    const auto at = [&](const char* position) { return positions[QString::fromLatin1(position)]; };
    const auto less = [](const Amounts& a, const Amounts& b) {
        return Amounts{a.base20 - b.base20, a.vat20 - b.vat20, a.base10 - b.base10, a.vat10 - b.vat10};
    };
    const Amounts sales = less(at("1.2"), at("1.6"));
    const Amounts salesVat = {{}, sales.vat20 + at("1.8").vat20, {}, sales.vat10 + at("1.8").vat10};
    const Amounts purchases = less(at("6a.2"), at("6a.4"));
    const Amounts purchasesVat = {{}, purchases.vat20 + at("6a.6").vat20, {}, purchases.vat10 + at("6a.6").vat10};
    put(record, QStringLiteral("1.7"), sales);
    put(record, QStringLiteral("1.10"), salesVat, false);
    put(record, QStringLiteral("6a.5"), purchases);
    put(record, QStringLiteral("6a.8"), purchasesVat, false);
    const ZuvDecimal charged = salesVat.vat20 + salesVat.vat10;
    const ZuvDecimal deducted = purchasesVat.vat20 + purchasesVat.vat10;
    const std::pair<const char*, ZuvDecimal> totals[] = {
        {"_9_1_Amount", sales.base20}, {"_9_2_Amount", salesVat.vat20}, {"_9_3_Amount", sales.base10}, {"_9_4_Amount", salesVat.vat10},
        {"_9_5_Amount", sales.base20 + sales.base10}, {"_9_6_Amount", sales.base20 + sales.base10}, {"_9_7_Amount", charged},
        {"_10_1_Amount", deducted}, {"_10_9_Amount", deducted},
        {"_11_1_Amount", (charged - deducted).sign() > 0 ? charged - deducted : ZuvDecimal()},
        {"_11_2_Amount", (deducted - charged).sign() > 0 ? deducted - charged : ZuvDecimal()}};
    for (const auto& [name, value] : totals)
        record.insert(QString::fromLatin1(name), returnAmount(value));
    record.insert(QStringLiteral("Appendix1"), appendix);
    pdv::putSefRecord(db, {QStringLiteral("PPP"), QStringLiteral("1003"), from, to, record}, (analytics.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n")).toUtf8(),
                      QStringLiteral("csv"));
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
    // The schema: each key of the position map (PDV_PRMP) with its formula over the books' POPDV
    // columns (1 and 2 the base and tax at 20 %, 3 and 4 at 10 %): sales of 3.2, purchases of 8a.2.
    const ZuvValue schema(zuvNewArray({row({"IR.O20", "3.2:1"}), row({"IR.P20", "3.2:2"}), row({"IR.O10", "3.2:3"}),
                                       row({"IR.P10", "3.2:4"}), row({"UR.O20", "8a.2:1"}), row({"UR.P20", "8a.2:2"}),
                                       row({"UR.O10", "8a.2:3"}), row({"UR.P10", "8a.2:4"})}));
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
    // The calculation program, its parameter reader and sub-programs: the system's own texts.
    copyTree(QStringLiteral(":/zuv_server/vat_programs"), QDir(dataDir).filePath(QStringLiteral("assets/APL")));
    writeDemoVatArrays(QDir(dataDir).filePath(QStringLiteral("assets/APL")));
}

} // namespace zuv::appserver
