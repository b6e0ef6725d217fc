// The demo firm's e-dispatch register: notes and receipt advices in all four boxes and in every
// status, external and internal, some without a warehouse and two of the live environment; the
// last days of the year (up to today) not yet compared with the state system, which meanwhile holds
// two notes the register lacks and one changed status.

#include "appserver/demo/demo_data.h"
#include "appserver/zeva/zeva_schema.h"
#include "appserver/http/endpoint_support.h"
#include "appserver/http/server_state.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <QDate>

#include <algorithm>

namespace zuv::appserver {

namespace {

// Rows are filled by position, both in kDocs and in the temporary one inside addDemoZeva, so
// moving or inserting a field means changing both.
struct DemoDoc
{
    const char* eserv;
    // The second letter decides how a row is written: 'O' is a dispatch note and 'P' a receipt
    // advice, which gets a second id, a second number and a receipt time.
    const char* box;
    const char* ei;
    int number;      // document number within its box
    int partner;     // s_pp row, 0: the firm itself (internal)
    // Month and day are joined with whatever year is being filled, so they must exist in every
    // year; 29 February would not do.
    int month;
    int day;
    // "7", "8", "9" and "F" also give the row a time for the start of the drive.
    const char* oStat;
    // Filled only in the receipt advices, the rows of boxes IP and UP.
    const char* pStat;
    const char* tip;
    // The warehouse code right-aligned to four characters, as in "   1"; empty for a document
    // without a warehouse.
    const char* sifoj;
};

// The order counts: rows get their auto from 1 upwards in this sequence, and addDemoZeva picks
// kDocs[10] by position. Numbers 31, 39, 501, 505 and 93 are looked up by addDemoZevaDetails, so
// changing one there or here breaks the link. New rows belong at the end.
const DemoDoc kDocs[] = {
    {"D", "IO", "E", 31, 3, 1, 14, "2", "", "", "   1"},   {"D", "IO", "E", 32, 5, 2, 3, "3", "", "", "   1"},
    {"D", "IO", "E", 33, 8, 3, 21, "1", "", "", ""},       {"D", "IO", "I", 34, 0, 4, 9, "2", "", "", "   2"},
    {"D", "IO", "E", 35, 12, 5, 17, "6", "", "", "   1"},  {"D", "IO", "E", 36, 3, 6, 2, "5", "", "", ""},
    {"D", "IO", "E", 37, 14, 7, 11, "7", "", "DeliveryConfirmed", "   3"},
    {"D", "IO", "E", 38, 21, 8, 25, "9", "", "TransportationStarted", "   1"},
    {"D", "IO", "I", 39, 0, 9, 30, "8", "", "", ""},       {"D", "IO", "E", 40, 5, 11, 4, "2", "", "", "   2"},
    {"D", "IO", "E", 41, 8, 12, 8, "1", "", "", ""},
    {"D", "UO", "E", 501, 40, 1, 20, "2", "", "", "   1"}, {"D", "UO", "E", 502, 41, 3, 5, "3", "", "", ""},
    {"D", "UO", "E", 503, 42, 6, 15, "4", "", "", "   2"}, {"D", "UO", "E", 504, 43, 9, 1, "6", "", "", ""},
    {"D", "UO", "E", 505, 44, 11, 28, "F", "", "", ""},
    {"D", "IP", "E", 71, 40, 1, 21, "2", "2", "", "   1"}, {"D", "IP", "E", 72, 42, 6, 16, "3", "3", "", "   2"},
    {"D", "IP", "E", 73, 44, 11, 29, "1", "P", "", ""},
    {"D", "UP", "E", 91, 3, 1, 16, "2", "3", "", "   1"},  {"D", "UP", "E", 92, 5, 2, 5, "3", "6", "", ""},
    {"D", "UP", "E", 93, 14, 7, 13, "7", "4", "", "   3"},
    {"M", "IO", "E", 12, 3, 2, 10, "2", "", "", "   1"},  {"M", "UO", "E", 7, 40, 5, 6, "3", "", "", ""},
};

// Builds the id from the environment, box, year and number, the number padded with zeros to six
// digits: note 31 of 2026 becomes D-IO-2026-000031. The other fields are not read.
QString docId(const DemoDoc& d, const QString& year)
{
    return QStringLiteral("%1-%2-%3-%4").arg(QLatin1StringView(d.eserv), QLatin1StringView(d.box), year).arg(d.number, 6, 10, QChar(u'0'));
}

// Note 31 of 2026 becomes 01/00031-2026. The detail lookups spell this form out themselves, so a
// change here must be repeated there.
QString brdok(int number, const QString& year)
{
    return QStringLiteral("01/%1-%2").arg(number, 5, 10, QChar(u'0')).arg(year);
}

// Writes an array or an object as JSON on one line. Any other value turns into an empty object and
// comes out as "{}".
QString compact(const QJsonValue& v)
{
    return QString::fromUtf8(v.isArray() ? QJsonDocument(v.toArray()).toJson(QJsonDocument::Compact)
                                         : QJsonDocument(v.toObject()).toJson(QJsonDocument::Compact));
}

// The details the demo shows beyond the register row: an incoming note received physically with
// its signed PDF, an incoming receipt advice with goods sent back, an internal note of many goods
// rows, and the carriers, drivers and addresses of two notes.
void addDemoZevaDetails(sql::Database& db, const QString& year)
{
    ensureZevaDetailTables(db);
    // Finds the row by its printed number, so the register rows must be inserted before this
    // function runs. The lookups of the other four notes depend on the same order.
    const QString received = db.scalar(QStringLiteral("SELECT auto FROM zeva WHERE box = 'UO' AND o_brdok = ?"),
                                       {QStringLiteral("01/00505-%1").arg(year)});
    const QString pdfName = QStringLiteral("fizicki_prijem_505.pdf");
    const QByteArray pdf = support::onePageTextPdf({QStringLiteral("Fizički prijem robe"),
                                                    QStringLiteral("Otpremnica 01/00505-%1").arg(year),
                                                    QStringLiteral("Roba primljena bez primedbi.")});
    // The PDF is kept as base64 text. Its idx 0 and its name are repeated in the workflow below,
    // and the two must agree for the workflow to point at this attachment.
    db.execute(QStringLiteral("INSERT INTO _zeva_attachments(auto, idx, name, opis, content) VALUES(?, 0, ?, ?, ?)"),
               {received, pdfName, QStringLiteral("Fizički prijem"), QString::fromLatin1(pdf.toBase64())});
    const QJsonObject receivedWorkflow{{"physical_received", true},
                                       {"physical_receive_confirmed", true},
                                       {"physical_receive_status", "Fizički prijem"},
                                       {"physical_receive_pdf_source", "xml_attachment"},
                                       {"physical_receive_attachment_index", 0},
                                       {"physical_receive_pdf_name", pdfName}};
    // What the note sent: pieces, kilograms, litres and pallets counted in pieces, so that its
    // receipt advice meets every kind of unit and a quantity with decimals.
    QJsonArray receivedGoods;
    // The three arrays are read by the same index and the loop bound of 4 is written out, so
    // another article needs an entry in each and a higher bound. Quantities stay text, which keeps
    // "1045.25" exactly as written.
    const char* const sentNames[] = {"Šećer kristal 1 kg", "Brašno T-400 rinfuz", "Ulje suncokretovo rinfuz", "Palete EUR"};
    const char* const sentUnits[] = {"kom", "kg", "l", "kom"};
    const char* const sentQuantities[] = {"10", "41.5", "1045.25", "2"};
    for (int i = 0; i < 4; ++i)
        receivedGoods.append(QJsonObject{{"rb", i + 1}, {"sifra", QStringLiteral("ART-%1").arg(110 + i)},
                                         {"naziv", QString::fromUtf8(sentNames[i])}, {"jm", sentUnits[i]},
                                         {"kolicina", sentQuantities[i]}});
    // The note was issued on 28 November, so its physical receipt falls on the following morning.
    const QJsonArray receivedHistory{QJsonObject{{"vreme", QStringLiteral("%1-11-29 08:40:00").arg(year)}, {"dogadjaj", "Fizički prijem"}}};

    QJsonArray returnedGoods;
    const char* const names[] = {"Brašno T-400 25 kg", "Šećer kristal 1 kg", "Ulje suncokretovo 1 l"};
    // In each row the accepted and returned quantities add up to what arrived: 40 + 0 = 40, 117,5
    // + 2,5 = 120 and 55 + 5 = 60. Keep the sums when changing a figure.
    const char* const arrived[] = {"40", "120", "60"};
    const char* const accepted[] = {"40", "117,5", "55"};
    const char* const returned[] = {"0", "2,5", "5"};
    for (int i = 0; i < 3; ++i)
        returnedGoods.append(QJsonObject{{"rb", i + 1}, {"sifra", QStringLiteral("ART-%1").arg(100 + i)},
                                         {"naziv", QString::fromUtf8(names[i])}, {"jm", "kom"}, {"kolicina", arrived[i]},
                                         {"pristigla_kolicina", arrived[i]}, {"primljena_kolicina", accepted[i]},
                                         {"vraceno", returned[i]}});
    // An advice is found by its own number in p_brdok, written as PR-93/2026, and not by o_brdok
    // as the notes are.
    const QString returnedAuto = db.scalar(QStringLiteral("SELECT auto FROM zeva WHERE box = 'UP' AND p_brdok = ?"),
                                           {QStringLiteral("PR-93/%1").arg(year)});

    QJsonArray manyGoods;
    // Makes 2000 rows, M-00001 to M-02000, with quantities running from 1 to 25 and starting over:
    // i = 24 gives 25 and i = 25 gives 1.
    for (int i = 0; i < 2000; ++i)
        manyGoods.append(QJsonObject{{"rb", i + 1}, {"sifra", QStringLiteral("M-%1").arg(i + 1, 5, 10, QChar(u'0'))},
                                     {"naziv", QStringLiteral("Rezervni deo %1").arg(i + 1)}, {"jm", "kom"},
                                     {"kolicina", QString::number(1 + i % 25)}});
    const QString manyAuto = db.scalar(QStringLiteral("SELECT auto FROM zeva WHERE box = 'IO' AND o_brdok = ?"),
                                       {QStringLiteral("01/00039-%1").arg(year)});

    // The note as it was made: an outgoing note with its carrier, driver, vehicle, addresses and
    // contacts, and an incoming one whose goods the firm collected itself.
    const QString carried = db.scalar(QStringLiteral("SELECT auto FROM zeva WHERE box = 'IO' AND o_brdok = ?"),
                                      {QStringLiteral("01/00031-%1").arg(year)});
    // The groups are nested as they are stored under "dokument". The dispatch warehouse "   1" is
    // the one note 31 carries in the register, so the two should be changed together.
    const QJsonObject carriedNote{
        {"osnovno", QJsonObject{{"broj_paketa", "12"}, {"broj_ugovora", "UG-14/2026"}, {"broj_narudzbenice", "NAR-311"},
                                {"napomena", QString::fromUtf8("Roba na paletama, ne slagati.")}, {"jm_tezine", "KGM"},
                                {"tezina_bruto", "640.000"}, {"stvarni_datum_otpreme", QStringLiteral("%1-01-14 11:00:00").arg(year)}}},
        {"posiljalac", QJsonObject{{"kontakt", QString::fromUtf8("Milica Đorđević")}, {"telefon", "021 455 120"}, {"email", "magacin@demo.rs"}}},
        {"primalac", QJsonObject{{"kontakt", QString::fromUtf8("Nenad Ilić")}, {"telefon", "011 320 44 10"}, {"email", "nabavka@kupac.rs"}}},
        {"transport", QJsonObject{{"nacin_otpreme", "Prevoz prevoznika"}, {"nacin_otpreme_code", "2"}}},
        {"prevoznik", QJsonObject{{"naziv", "Brzi transport doo"}, {"adresa", "Industrijska zona bb"}, {"mesto", "Inđija"},
                                  {"pib", "104455779"}, {"maticni_broj", "20811456"}, {"jbkjs", ""}}},
        {"vozac", QJsonObject{{"ime", QString::fromUtf8("Petar Petrović Njegoš")}, {"email", "petar@brzi.rs"}, {"telefon", "064 111 2233"},
                              {"vozacka_dozvola", "VD-0042117"}}},
        {"vozilo", QJsonObject{{"registracija", "NS 123-AB"}}},
        {"odrediste", QJsonObject{{"ulica_otpreme", QString::fromUtf8("Bulevar oslobođenja")}, {"adresa_otpreme", QString::fromUtf8("Bulevar oslobođenja 12")},
                                  {"mesto_otpreme", "Novi Sad"}, {"postanski_broj_otpreme", "21000"}, {"sifra_objekta_otpreme", "   1"},
                                  {"ulica_odredista", "Nemanjina"}, {"adresa_odredista", "Nemanjina 4-6, Beograd"}, {"mesto_odredista", "Beograd"},
                                  {"postanski_broj_odredista", "11000"}, {"sifra_objekta_odredista", "M-02"},
                                  {"napomena_o_isporuci", QString::fromUtf8("Isporuka radnim danom od 8 do 14 časova.")}}}};
    // This note has no carrier or vehicle group, and its destination gives street and number apart
    // where the other note has one address line. The firm is the receiver here, so its warehouse "
    // 1" stands at the destination, matching the register row of note 501.
    const QJsonObject collectedNote{
        {"transport", QJsonObject{{"nacin_otpreme", QString::fromUtf8("Lično preuzimanje")}, {"nacin_otpreme_code", "4"}}},
        {"vozac", QJsonObject{{"ime_samo", "Ana"}, {"ime", QString::fromUtf8("Ana Anić")}, {"broj_licne_karte", "009912345"}}},
        {"odrediste", QJsonObject{{"adresa_otpreme", "Bulevar 12a/3, Beograd"}, {"mesto_otpreme", "Beograd"}, {"postanski_broj_otpreme", "11000"},
                                  {"ulica_odredista", QString::fromUtf8("Bulevar oslobođenja")}, {"broj_odredista", "12"}, {"mesto_odredista", "Novi Sad"},
                                  {"postanski_broj_odredista", "21000"}, {"sifra_objekta_odredista", "   1"}}}};
    const QString collected = db.scalar(QStringLiteral("SELECT auto FROM zeva WHERE box = 'UO' AND o_brdok = ?"),
                                        {QStringLiteral("01/00501-%1").arg(year)});

    // One statement serves all five notes. Each is a different register row and gets a single
    // workflow row, so everything known about a note has to go into one object.
    const QString insert = QStringLiteral("INSERT INTO _zeva_workflow(auto, workflow, history) VALUES(?, ?, ?)");
    db.execute(insert, {carried, compact(QJsonObject{{"dokument", carriedNote}}), QStringLiteral("[]")});
    db.execute(insert, {collected, compact(QJsonObject{{"dokument", collectedNote}}), QStringLiteral("[]")});
    // The goods are added to a copy of the workflow, beside the physical receipt keys, so that
    // note 505 has both in its one row. It is also the only one of the five with a history that is
    // not empty.
    QJsonObject receivedWithGoods = receivedWorkflow;
    receivedWithGoods.insert(QStringLiteral("roba"), receivedGoods);
    db.execute(insert, {received, compact(receivedWithGoods), compact(receivedHistory)});
    db.execute(insert, {returnedAuto, compact(QJsonObject{{"roba", returnedGoods}}), QStringLiteral("[]")});
    db.execute(insert, {manyAuto, compact(QJsonObject{{"roba", manyGoods}}), QStringLiteral("[]")});
}

} // namespace

// Fills the register from kDocs, records how far it was compared, gives the state system its
// differing rows and adds the details last. The partners in s_pp and the firm in fglobal must be
// there beforehand, since names and tax numbers are copied from them.
void addDemoZeva(sql::Database& db, const QString& year)
{
    ensureZevaTables(db);
    // The sort fixes which partner each number means: DemoDoc::partner is a position in this list
    // counted from 1, not the partner's code. A partner added earlier in the order shifts those
    // after it.
    const auto partners = db.query(QStringLiteral("SELECT naziv, pib FROM s_pp ORDER BY sifra"));
    const auto firm = db.query(QStringLiteral("SELECT gnaziv, gpib FROM fglobal LIMIT 1"));
    const auto party = [&](int i) -> QStringList {
        // Zero means the firm itself, and a number past the end of the list falls back to the firm
        // too: with 35 partners, party(40) gives the firm while party(3) gives partners[2].
        // Without a firm row the result is two empty strings, so callers can still read both
        // values.
        if (i == 0 || i > partners.size())
            return firm.isEmpty() ? QStringList{QString(), QString()} : QStringList{firm[0].value(0), firm[0].value(1)};
        return partners[i - 1];
    };
    // The year must be a number in text form. Anything else gives 0, a year QDate does not have,
    // and the dates built from it would be invalid.
    const int y = year.toInt();
    sql::Transaction tx(db);
    // Taken once, so all register rows written here share the same revision.
    const qint64 rev = ServerState::nextRevision(db);
    int autoNo = 0;
    // Only a note whose drive has started (started, delivered, fulfilled, received) has its start.
    const auto driveStarted = [](const DemoDoc& d) {
        static const QStringList started{"7", "8", "9", "F"};
        return started.contains(QString::fromLatin1(d.oStat));
    };
    for (const DemoDoc& d : kDocs) {
        const QDate issued(y, d.month, d.day);
        const bool receipt = d.box[1] == 'P';
        const QString issuedText = issued.toString(Qt::ISODate) + QStringLiteral(" 09:30:00");
        // A receipt advice carries two ids. For number 91 of 2026 the note's is D-IO-2026-000091
        // and its own, stored in p_id, is D-UP-2026-000091. The temporary row exists only to swap
        // the box; docId ignores its blank fields.
        const QString oId = receipt ? docId(DemoDoc{d.eserv, "IO", d.ei, d.number, 0, 0, 0, "", "", "", ""}, year) : docId(d, year);
        const QStringList p = party(d.partner);
        // The 21 values follow the column list by position. The three times are issue at 09:30,
        // start of the drive at 11:00 the same day if it has started, and for an advice the
        // receipt at 08:15 the next day; those that do not apply stay empty.
        db.execute(QStringLiteral("INSERT INTO zeva(auto, eserv, box, ei, o_id, p_id, o_brdok, p_brdok, naziv, pib, dt_izd,"
                                  " dt_sot, dt_pot, o_stat, p_stat, tip, sifoj, oper, dt_last, dtime, _rev)"
                                  " VALUES(?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)"),
                   {QString::number(++autoNo), QString::fromLatin1(d.eserv), QString::fromLatin1(d.box),
                    QString::fromLatin1(d.ei), oId, receipt ? docId(d, year) : QString(), brdok(d.number, year),
                    receipt ? QStringLiteral("PR-%1/%2").arg(d.number).arg(year) : QString(), p.value(0), p.value(1),
                    issuedText, driveStarted(d) ? issued.toString(Qt::ISODate) + QStringLiteral(" 11:00:00") : QString(),
                    receipt ? issued.addDays(1).toString(Qt::ISODate) + QStringLiteral(" 08:15:00") : QString(),
                    QString::fromLatin1(d.oStat), QString::fromLatin1(d.pStat), QString::fromLatin1(d.tip),
                    QString::fromLatin1(d.sifoj), QStringLiteral("00"), issuedText, issuedText, rev});
    }
    // The register was last compared two weeks before the last day there is to compare (today, or
    // the year's end once the year is over), so the demo always has days to bring in, in any year.
    const QDate lastDay = std::min(QDate::currentDate(), QDate(y, 12, 31));
    // On 20 March of the demo year this gives 6 March; once the year is over it stays at 17
    // December.
    const QDate syncedTo = lastDay.addDays(-14);
    setZevaMeta(db, QStringLiteral("eserv"), QStringLiteral("D"));
    // A partner the state system does not know: a note to it is refused.
    setZevaMeta(db, QStringLiteral("unregistered_pibs"), party(7).value(1));
    setZevaMeta(db, QStringLiteral("synced_to"), syncedTo.toString(Qt::ISODate));
    setZevaMeta(db, QStringLiteral("last_success_at"), syncedTo.toString(Qt::ISODate) + QStringLiteral("T22:00:00"));
    // What the state system knows beyond the register: two new notes in the missing days and a
    // note it has meanwhile accepted.
    const QDate fresh = lastDay.addDays(-5);
    // The two notes are dated five and three days before the last day, both inside the fourteen
    // days not yet compared. Their numbers 900 and 901 keep clear of the 501 to 505 used in the
    // same box.
    for (int i = 0; i < 2; ++i) {
        const QDate day = fresh.addDays(i * 2);
        const QStringList p = party(30 + i);
        db.execute(QStringLiteral("INSERT INTO _zeva_state_store(eserv, box, ei, o_id, p_id, o_brdok, naziv, pib, dt_izd,"
                                  " dt_sot, o_stat) VALUES('D','UO','E',?,'',?,?,?,?,?,'1')"),
                   {QStringLiteral("D-UO-%1-%2").arg(year).arg(900 + i, 6, 10, QChar(u'0')), QStringLiteral("UL-%1/%2").arg(900 + i).arg(year),
                    p.value(0), p.value(1), day.toString(Qt::ISODate) + QStringLiteral(" 10:00:00"), QString()});
    }
    // This is outgoing note 41, which the register holds with status 1. Inserting a row before it
    // in kDocs would make this pick another note.
    const DemoDoc& accepted = kDocs[10];
    // Copies the register row, so it must run after the loop above. The o_id stays the same and
    // marks it as the same note, the status becomes 3, and the issue date is moved to five days
    // before the last day so that it falls among the days still to compare.
    db.execute(QStringLiteral("INSERT INTO _zeva_state_store(eserv, box, ei, o_id, p_id, o_brdok, naziv, pib, dt_izd, dt_sot,"
                              " o_stat) SELECT eserv, box, ei, o_id, p_id, o_brdok, naziv, pib, ?, dt_sot, '3' FROM zeva"
                              " WHERE o_id = ?"),
               {fresh.toString(Qt::ISODate) + QStringLiteral(" 09:30:00"), docId(accepted, year)});
    // Runs inside the same transaction and after all register rows, whose auto values it looks up.
    // The commit follows it so that the register and its details are stored together.
    addDemoZevaDetails(db, year);
    tx.commit();
}

} // namespace zuv::appserver
