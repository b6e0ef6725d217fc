// The demo receipt kept with its XML: bought in the shop of the supplier whose invoices the firm
// posts with a schema (the same schema takes the receipt), so that "eKnjiženje" of received fiscal
// receipts prepares and posts it.

#include "appserver/demo/demo_data.h"
#include "appserver/demo/demo_work_data.h"
#include "appserver/fiscal/fisk_receipts.h"
#include "fiscal/buyer_identity/fiscal_buyer_identity.h"
#include "platform/sql/sqlite_db.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonValue>

namespace zuv::appserver {

namespace {

// Turns <, >, & and double quotes into entities, so a name such as "A & B" can stand between XML
// tags without breaking the document.
QString escaped(const QString& text)
{
    return text.toHtmlEscaped();
}

} // namespace

// Stands in wherever a receipt row leaves its seller out, giving the tax number and the name
// together so that the stored receipt and its XML agree on both.
DemoFiscalSeller demoFiscalSeller()
{
    return {demoAutoPostingSupplierPib(), demoPartnerName(1)};
}

// Reads the JSON object that addDemoFiscalReceipts builds. The items and tax totals below are
// fixed, so the result is consistent just for a receipt whose za_uplatu is 6000.00.
QString demoFiscalReceiptXml(const QString& firmId, const QJsonObject& receipt)
{
    // A key that is missing or holds something other than a string gives an empty element, so
    // amounts must be kept in the JSON as strings.
    const auto field = [&receipt](const char* name) { return escaped(receipt.value(QLatin1StringView(name)).toString()); };
    // id_kupca holds the buyer with the "10:" prefix, while buyer_pib takes the bare tax number
    // parsed out of it.
    const QString buyer = escaped(FiscalBuyerIdentity::fromText(receipt.value(QStringLiteral("id_kupca")).toString()).pib);
    // Two items at the general rate (label Ђ, 20 %); their amounts include the tax and add up to
    // the receipt's total of 6 000.00.
    const struct
    {
        const char* name;
        const char* quantity;
        const char* amount;
        const char* tax;
    } items[] = {{"Cement PC 20M 25 kg", "8", "4800.00", "800.00"}, {"Lepak za pločice 25 kg", "2", "1200.00", "200.00"}};
    // The eight values go into one arg call, which replaces them in a single pass, so a percent
    // sign and digit inside a name is not taken for a marker. %3 and %6 each fill two elements,
    // keeping Meta and Data equal.
    QString xml = QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<FiskalniRacun version=\"1\"><Meta><pfr>%1</pfr>"
                                 "<firm_id>%2</firm_id><fpib>%3</fpib><tip>%4</tip><datum>%5</datum><iznos>%6</iznos></Meta>"
                                 "<Data><pib_prodavca>%3</pib_prodavca><naziv_prodavca>%7</naziv_prodavca><buyer_pib>%8</buyer_pib>"
                                 "<za_uplatu>%6</za_uplatu><stavke>")
                      .arg(field("pfr"), escaped(firmId), field("fpib"), field("tip"), field("datum"), field("za_uplatu"),
                           field("fnaziv"), buyer);
    int number = 0;
    for (const auto& item : items)
        xml += QStringLiteral("<item><rbr>%1</rbr><naziv>%2</naziv><jm>kom</jm><kolicina>%3</kolicina><iznos>%4</iznos>"
                              "<porez>%5</porez><stopa>20</stopa><poreska_kategorija>Ђ</poreska_kategorija></item>")
                   .arg(QString::number(++number), escaped(QString::fromUtf8(item.name)), QString::fromLatin1(item.quantity),
                        QString::fromLatin1(item.amount), QString::fromLatin1(item.tax));
    // These totals repeat the sums of the items above: 4800.00 + 1200.00 = 6000.00, and 800.00 +
    // 200.00 = 1000.00 of tax. Changing an item means changing them and the receipt's iznos too.
    xml += QStringLiteral("</stavke><porezi><item><oznaka>Ђ</oznaka><stopa>20</stopa><ukupno_iznos>6000.00</ukupno_iznos>"
                          "<ukupno_porez>1000.00</ukupno_porez></item></porezi></Data></FiskalniRacun>\n");
    return xml;
}

// Can be run again on the same database: a receipt the firm already has is skipped, not rewritten.
void addDemoFiscalReceipts(sql::Database& db, const QString& firmId, const QString& buyerPib)
{
    ensureFiscalReceiptTable(db);
    struct Demo
    {
        const char* pfr;
        const char* datum;
        const char* vreme;
        // A null fpib or fnaziv is filled from demoFiscalSeller when the row is stored.
        const char* fpib;
        const char* fnaziv;
        const char* tip;
        const char* iznos;
        bool posted;
        bool xml; // stored with its receipt XML, as a posting reads it
    };
    // The row with xml set must keep the amount 6000.00, because demoFiscalReceiptXml writes items
    // that add up to it.
    const Demo receipts[] = {
        {"X7K2M9P4-X7K2M9P4-1021", "20260114", "09:12:40", "108200006", "Agro Bačka d.o.o.", "PP", "3480.00", true, false},
        {"Q3W8E5R1-Q3W8E5R1-2210", "20260203", "16:05:11", "109071099", "IT Rešenja d.o.o.", "PP", "12600.00", false, false},
        {"Q3W8E5R1-Q3W8E5R1-2231", "20260211", "11:40:02", "109071099", "IT Rešenja d.o.o.", "PR", "-1200.00", false, false},
        {"K4L7N2P8-K4L7N2P8-3105", "20260109", "10:05:33", nullptr, nullptr, "PP", "6000.00", false, true},
    };
    sql::Transaction tx(db);
    for (const Demo& r : receipts) {
        const QString pfr = QString::fromUtf8(r.pfr);
        // The seller of the receipt with its XML is the partner the firm's posting schemas know.
        const QString fpib = r.fpib ? QString::fromUtf8(r.fpib) : demoFiscalSeller().pib;
        const QString fnaziv = r.fnaziv ? QString::fromUtf8(r.fnaziv) : demoFiscalSeller().name;
        // The firm and pfr together identify a receipt, so another firm may hold the same pfr. A
        // null answer means that no such row exists yet.
        if (!db.scalar(QStringLiteral("SELECT 1 FROM fisk WHERE firm_id = ? AND pfr = ?"), {firmId, pfr}).isNull())
            continue;
        // brojac is made from the third part of pfr: X7K2M9P4-X7K2M9P4-1021 with type PP gives
        // 1021/1021PP.
        QJsonObject data{{"ok", true},
                         {"exists", true},
                         {"pfr", pfr},
                         {"id_kupca", QStringLiteral("10:") + buyerPib},
                         {"fpib", fpib},
                         {"fnaziv", fnaziv},
                         {"brojac", pfr.section(u'-', 2) + QStringLiteral("/") + pfr.section(u'-', 2) + QString::fromLatin1(r.tip)},
                         {"tip", r.tip},
                         {"za_uplatu", r.iznos},
                         {"datum", r.datum},
                         {"vreme", r.vreme},
                         {"url", QStringLiteral("https://suf.purs.gov.rs/v/?vl=") + pfr}};
        // A receipt that is not posted gets no posting_links key at all, rather than an empty
        // array.
        if (r.posted)
            data.insert(QStringLiteral("posting_links"),
                        QJsonArray{QJsonObject{{"app", "R"}, {"vnal", "40"}, {"nalog", "3"}, {"vrsta", "KA"}, {"sifoj", "01"}, {"broj", "12"}}});
        const QString journal = QStringLiteral("============ FISKALNI RAČUN ============\n") + fnaziv
                                + QStringLiteral("\nUkupan iznos: ") + QString::fromUtf8(r.iznos)
                                + QStringLiteral("\n======== KRAJ FISKALNOG RAČUNA =========");
        // The journal and the posting links have to be in data before storing, since the json
        // branch below serialises the whole object as the receipt's source text.
        data.insert(QStringLiteral("journal"), journal);
        // Both branches store the same data object; they differ in the format name and in the
        // source text kept beside it.
        if (r.xml)
            storeFiscalReceipt(db, {firmId, QStringLiteral("demo"), QStringLiteral("00"), data, QStringLiteral("xml"),
                              demoFiscalReceiptXml(firmId, data)});
        else
            storeFiscalReceipt(db, {firmId, QStringLiteral("demo"), QStringLiteral("00"), data, QStringLiteral("json"),
                              QString::fromUtf8(QJsonDocument(data).toJson(QJsonDocument::Compact))});
    }
    tx.commit();
}

} // namespace zuv::appserver
