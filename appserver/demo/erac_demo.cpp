// The demo firm's e-invoice data: goods tariffs whose names carry the SEF tax markers, articles
// under them, a budget user among the partners, and sales invoices a firm sends to SEF: a
// domestic one with a discount, exempt goods and a PDF attachment, one in euros at the day's
// rate, an advance invoice with the final invoice that uses it up, one to the budget user and one
// whose exemption no longer applies.

#include "appserver/demo/demo_data.h"
#include "appserver/demo/demo_work_data.h"
#include "appserver/erac/erac_document_session.h"
#include "appserver/goods/rob_schema.h"
#include "appserver/http/endpoint_support.h"
#include "appserver/http/server_state.h"

#include <QByteArray>
#include <QString>
#include <QVariantList>

namespace zuv::appserver {

namespace {

struct Tariff
{
    const char* sifra;
    const char* naziv;
    const char* stopa;
};

// The category in parentheses, "#" and a reason id of the SEF catalogue, "RS-" and the end of a
// reason key, and the marker of the transfer of newly built objects.
const Tariff kTariffs[] = {
    {"1", "Opšta stopa (S)", "20.00"},
    {"2", "Posebna stopa (S)", "10.00"},
    {"3", "Knjige i udžbenici (E) #11", "0.00"},
    {"4", "Izvoz dobara RS-24-1-2", "0.00"},
    {"5", "Promet novih objekata (AE) #PDV-RS-OBJ", "0.00"},
    {"6", "Promet van sistema PDV RS-O", "0.00"},
    {"7", "Ranije oslobođen promet (E) #13", "0.00"},
    {"8", "Posebni postupci (SS) #51", "0.00"},
};

// Six of the firm's articles that go under the marked tariffs: the last ones of the list, their
// codes and prices kept.
struct Article
{
    int autoId;
    const char* naziv;
    const char* jm;
    const char* fax;
};

const Article kArticles[] = {
    {281, "Udžbenik matematike", "kom", "3"},
    {282, "Izvozni paket brašna", "kg", "4"},
    {283, "Stan u izgradnji, lamela A", "kom", "5"},
    {284, "Posredovanje van sistema PDV", "kom", "6"},
    {285, "Stara zbirka zadataka", "kom", "7"},
    {286, "Polovni automobil", "kom", "8"},
};

struct Line
{
    const char* sifra;
    const char* naziv;
    const char* jm;
    const char* kolicina;
    const char* cena;
    const char* rabat;
    const char* porez;
    const char* tbr;
};

struct Invoice
{
    int broj;
    const char* sifpp;
    const char* monthDay;
    const char* cccode;
    const char* valuta;
    const char* kurs;
    int advanceOf; // the broj of the advance invoice this one uses up, 0 for none
    const char* attachment;
    std::initializer_list<Line> lines;
};

const Invoice kInvoices[] = {
    // 2 × 1000 less 10 % at 20 %, 3 × 550 at 10 %, 2 exempt textbooks; the delivery list attached.
    {10, "   41", "03-02", "380", "RSD", "", 0, "@TMP/SPECIFIKACIJA.PDF",
     {{"1010", "Brašno T-400 10", "kg", "2", "1000.00", "10.00", "20.00", "1"},
      {"1012", "Šećer kristal 12", "kg", "3", "550.00", "0", "10.00", "2"},
      {"1281", "Udžbenik matematike", "kom", "2", "1250.00", "0", "0.00", "3"}}},
    // Three services of 100 RSD invoiced in euros at 117.2345.
    {11, "   42", "03-03", "380", "EUR", "117.2345", 0, "",
     {{"1001", "Konsultantske usluge", "kom", "1", "100.00", "0", "20.00", "1"},
      {"1001", "Konsultantske usluge", "kom", "1", "100.00", "0", "20.00", "1"},
      {"1001", "Konsultantske usluge", "kom", "1", "100.00", "0", "20.00", "1"}}},
    // An advance of 400 + 20 %, then the delivery of 1000 + 20 % that uses it up.
    {12, "   43", "02-20", "386", "RSD", "", 0, "",
     {{"1001", "Avans za isporuku robe", "kom", "1", "400.00", "0", "20.00", "1"}}},
    {13, "   43", "03-04", "380", "RSD", "", 12, "",
     {{"1001", "Isporuka robe po ugovoru", "kom", "1", "1000.00", "0", "20.00", "1"}}},
    // The school's textbooks: SEF knows the buyer as a budget user.
    {14, "  901", "03-05", "380", "RSD", "", 0, "",
     {{"1281", "Udžbenik matematike", "kom", "30", "1250.00", "5.00", "0.00", "3"}}},
    // An exemption that ended in 2023.
    {15, "   45", "03-06", "380", "RSD", "", 0, "",
     {{"1285", "Stara zbirka zadataka", "kom", "4", "600.00", "0", "0.00", "7"}}},
};

// The one-page delivery list the first invoice carries as its attachment.
QByteArray deliveryListPdf()
{
    return support::onePageTextPdf({QStringLiteral("Specifikacija isporuke uz račun PO-10")});
}

} // namespace

void addDemoEracData(sql::Database& db, const QString& year)
{
    ensureRobTables(db);
    ensureEracDocumentTables(db);
    sql::Transaction tx(db);
    const qint64 rev = ServerState::nextRevision(db);
    for (const Tariff& t : kTariffs)
        db.execute(QStringLiteral("INSERT OR REPLACE INTO s_tbr(sifra, naziv, stopa, _rev) VALUES(?,?,?,?)"),
            {QString::fromLatin1(t.sifra), QString::fromUtf8(t.naziv), QString::fromLatin1(t.stopa), rev});
    for (const Article& a : kArticles)
        db.execute(QStringLiteral("UPDATE s_roba SET naziv = ?, jm = ?, fax = ?, porez = '0.00', _rev = ? WHERE auto = ?"),
            {QString::fromUtf8(a.naziv), QString::fromLatin1(a.jm), QString::fromLatin1(a.fax), rev, a.autoId});
    // A school: a budget user, known to SEF by its JBKJS (the partner's ID).
    db.execute(QStringLiteral("INSERT OR REPLACE INTO s_pp(sifra, naziv, adresa, posta, pib, matbr, id, pdv, email, dt_last, _rev) "
                              "VALUES(?,?,?,?,?,?,?,?,?,?,?)"),
        {QStringLiteral("  901"), QStringLiteral("Osnovna škola \"Vuk Karadžić\""), QStringLiteral("Školska 3"),
            QStringLiteral("21000 Novi Sad"), pibWithCheckDigit(QStringLiteral("10888123")), maticniWithCheckDigit(QStringLiteral("0800123")),
            QStringLiteral("10520"), QStringLiteral("N"), QStringLiteral("skola@example.invalid"), year + QStringLiteral("-01-02 08:00:00"),
            rev});

    const QByteArray pdf = deliveryListPdf();
    for (const Invoice& inv : kInvoices) {
        const QString broj = QString::number(inv.broj);
        const QString date = year + u'-' + QString::fromLatin1(inv.monthDay);
        db.execute(QStringLiteral("INSERT OR REPLACE INTO rob_dokumenti(vrsta, sifoj, broj, vnal, nalog, sifpp, datum, brdok, status) "
                                  "VALUES(?,?,?,?,?,?,?,?,?)"),
            {QStringLiteral("FAK"), QStringLiteral("   1"), broj, QStringLiteral("OTP"), QStringLiteral("2"), QString::fromLatin1(inv.sifpp),
                date, QStringLiteral("PO-%1/%2").arg(broj, year), QString()});
        db.execute(QStringLiteral("DELETE FROM rob_stavke WHERE vrsta = 'FAK' AND sifoj = '   1' AND broj = ?"), {broj});
        int rbr = 0;
        for (const Line& l : inv.lines)
            db.execute(QStringLiteral("INSERT INTO rob_stavke(vrsta, sifoj, broj, rbr, sifra, naziv, jm, kolicina, cena, rabat, porez, tbr) "
                                      "VALUES('FAK', '   1', ?,?,?,?,?,?,?,?,?,?)"),
                {broj, ++rbr, QString::fromLatin1(l.sifra), QString::fromUtf8(l.naziv), QString::fromLatin1(l.jm),
                    QString::fromLatin1(l.kolicina), QString::fromLatin1(l.cena), QString::fromLatin1(l.rabat),
                    QString::fromLatin1(l.porez), QString::fromLatin1(l.tbr)});
        const bool attached = *inv.attachment != '\0';
        db.execute(QStringLiteral("INSERT OR REPLACE INTO _zuv_erac_doc_terms(vrsta, sifoj, broj, cccode, valuta, kurs, avans_vrsta, "
                                  "avans_sifoj, avans_broj, prilog, prilog_bytes) VALUES('FAK', '1', ?,?,?,?,?,?,?,?,?)"),
            {broj, QString::fromLatin1(inv.cccode), QString::fromLatin1(inv.valuta), QString::fromLatin1(inv.kurs),
                inv.advanceOf ? QStringLiteral("FAK") : QString(), inv.advanceOf ? QStringLiteral("1") : QString(),
                inv.advanceOf ? QString::number(inv.advanceOf) : QString(), QString::fromLatin1(inv.attachment),
                attached ? QString::fromLatin1(pdf.toBase64()) : QString()});
    }
    tx.commit();
}

} // namespace zuv::appserver
