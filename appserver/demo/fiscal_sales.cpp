// The demo firm's fiscal sales: its retail warehouses know their cash registers (one register at
// two of them), an export waits in the container, and two documents of earlier days are imported.

#include "appserver/fiscal/fiscal_sales_schema.h"
#include "appserver/http/server_state.h"
#include "fiscal/sales/fiscal_sales_plan.h"
#include "platform/zuv_ordered_json.h"

#include <QDateTime>

namespace zuv::appserver {

// Repeating the call leaves existing tables and their rows as they are, so addDemoFiscalSales can
// call it first without knowing whether the tables are there.
void ensureFiscalSalesTables(sql::Database& db)
{
    // pfr is the primary key of fs_receipts, so a receipt can belong to one imported document and
    // a second insert of it fails. Gross amounts are kept as text, as the plan delivers them.
    // posted_vnal and posted_nalog default to an empty string, which lets an insert leave them
    // out.
    db.execute(QStringLiteral(
        "CREATE TABLE IF NOT EXISTS fs_staged(id INTEGER PRIMARY KEY AUTOINCREMENT, created TEXT NOT NULL, oper_id TEXT NOT NULL,"
        " xml TEXT NOT NULL, xml_hash TEXT NOT NULL, receipts INTEGER NOT NULL, gross TEXT NOT NULL, first_date TEXT NOT NULL);"
        "CREATE TABLE IF NOT EXISTS fs_documents(id TEXT PRIMARY KEY, number TEXT NOT NULL, date TEXT NOT NULL,"
        " warehouse TEXT NOT NULL, kind TEXT NOT NULL, vnal TEXT NOT NULL, gross TEXT NOT NULL, xml_hash TEXT NOT NULL,"
        " document_json TEXT NOT NULL, created TEXT NOT NULL, oper_id TEXT NOT NULL,"
        " posted_vnal TEXT NOT NULL DEFAULT '', posted_nalog TEXT NOT NULL DEFAULT '');"
        "CREATE TABLE IF NOT EXISTS fs_receipts(pfr TEXT PRIMARY KEY, document_id TEXT NOT NULL, cash TEXT NOT NULL,"
        " date TEXT NOT NULL, location TEXT NOT NULL);"
        "CREATE TABLE IF NOT EXISTS fs_options(oper_id TEXT PRIMARY KEY, settings_json TEXT NOT NULL);"));
}

// Joins the number of receipts and the highest rowid: three rows numbered 1 to 3 give "3:3", and
// an empty table gives "0:0" because IFNULL replaces the null maximum. Changing a row in place
// leaves the string as it was.
QString fiscalSalesRevision(sql::Database& db)
{
    return db.scalar(QStringLiteral("SELECT COUNT(*) || ':' || IFNULL(MAX(rowid), 0) FROM fs_receipts"));
}

namespace {

// One receipt as the portal exports it: bread and milk at 20 and 10 %, paid in cash or by card.
QString demoReceipt(const QString& cash, int number, const QString& day, const QString& pib, bool card)
{
    // The arg calls follow the order of the marker numbers, since each call fills the lowest ones
    // left. The amounts agree with each other: 120.00 at 20 % holds 20.00 of tax, 110.00 at 10 %
    // holds 10.00, and together they make 230.00. The hour is 8 + number % 10, so receipt 1 is
    // issued at 9:15 and receipt 10 at 8:15.
    return QStringLiteral(
               "<Invoice><InvoiceNumber>%1-EF56GH78-%2</InvoiceNumber><RequestedBy>%1</RequestedBy><SignedBy>EF56GH78</SignedBy>"
               "<TIN>%3</TIN><LocationName>Maloprodaja Centar</LocationName><SDCTime_ServerTimeZone>%4 %5:15:00</SDCTime_ServerTimeZone>"
               "<InvoiceType>Promet</InvoiceType><TransactionType>Prodaja</TransactionType><Cashier>Marija</Cashier>"
               "<InvoiceCounter>%2/%2ПП</InvoiceCounter><TotalAmount>230.00</TotalAmount><PaymentsAmount>230.00</PaymentsAmount>"
               "<TaxItems><TaxItem><Label>Ђ</Label><Rate>20.00</Rate><Amount>20.00</Amount><CategoryName>ECAL</CategoryName></TaxItem>"
               "<TaxItem><Label>Е</Label><Rate>10.00</Rate><Amount>10.00</Amount><CategoryName>ECAL</CategoryName></TaxItem></TaxItems>"
               "<Items><Item><GTIN>8600000000017</GTIN><Name>Hleb beli 500g (kom)</Name><Quantity>2</Quantity><UnitPrice>60.00</UnitPrice>"
               "<TotalAmount>120.00</TotalAmount><Labels><string>Ђ</string></Labels></Item>"
               "<Item><GTIN>8600000000024</GTIN><Name>Mleko 1l (l)</Name><Quantity>1</Quantity><UnitPrice>110.00</UnitPrice>"
               "<TotalAmount>110.00</TotalAmount><Labels><string>Е</string></Labels></Item></Items>"
               "<Payments><Payment><Type>%6</Type><Amount>230.00</Amount></Payment></Payments>"
               "<VerificationUrl>https://suf.example.invalid/v/?vl=%1%2</VerificationUrl></Invoice>\n")
        .arg(cash)
        .arg(number)
        .arg(pib, day)
        .arg(8 + number % 10)
        .arg(card ? QStringLiteral("Platna kartica") : QStringLiteral("Gotovina"));
}

// Writes three receipts a day and numbers them on across the days: two days from number 1 give 1
// to 6. The same register, number and day always produce the same receipt, which lets two exports
// overlap.
QString demoExport(const QString& pib, const QString& year, const QStringList& days, int firstNumber)
{
    QString xml = QStringLiteral("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<ArrayOfInvoice>\n");
    int number = firstNumber;
    for (const QString& day : days) {
        for (int i = 0; i < 3; ++i) {
            // Within a day the first two receipts come from AB12CD34 and the third from CD34EF56;
            // the second is paid by card. The day "12.01" becomes "12.01.year." in the export's
            // date form.
            xml += demoReceipt(i == 2 ? QStringLiteral("CD34EF56") : QStringLiteral("AB12CD34"), number, day + u'.' + year + u'.', pib, i == 1);
            ++number;
        }
    }
    return xml + QStringLiteral("</ArrayOfInvoice>\n");
}

} // namespace

// Expects s_mag to hold the warehouses already, because the two updates below change rows and do
// not add them.
void addDemoFiscalSales(sql::Database& db, const QString& year, const QString& firmPib)
{
    ensureFiscalSalesTables(db);
    sql::Transaction tx(db);
    // One revision number marks both changed warehouses as a single change.
    const qint64 rev = ServerState::nextRevision(db);
    // Register AB12CD34 sells for both retail warehouses: the import asks which one.
    db.execute(QStringLiteral("UPDATE s_mag SET tel = ?, _rev = ? WHERE sifra = ?"), {QStringLiteral("AB12CD34"), rev, QStringLiteral("   2")});
    // A semicolon separates the registers of one warehouse. The codes are compared with their
    // leading blanks, so "3" alone would match no padded row.
    db.execute(QStringLiteral("UPDATE s_mag SET tel = ?, _rev = ? WHERE sifra = ?"), {QStringLiteral("AB12CD34;CD34EF56"), rev, QStringLiteral("   3")});

    const QString stamp = QDateTime::currentDateTime().toString(Qt::ISODate);
    const QString imported = demoExport(firmPib, year, {QStringLiteral("12.01"), QStringLiteral("13.01")}, 1);
    const FiscalSalesExport read = FiscalSalesExport::read(imported);
    // The map answers the question of which warehouse a register sells for: AB12CD34 goes to 2
    // here, although warehouse 3 lists it as well.
    const FiscalSalesPlan plan = FiscalSalesPlan::build(read, {{"AB12CD34", "   2"}, {"CD34EF56", "   3"}}, FiscalSalesOptions(), firmPib,
                                                        std::nullopt, {}, std::nullopt, year);
    // The continue stands before both inserts, so a skipped document leaves no receipts in
    // fs_receipts either.
    for (const FiscalSalesDocument& document : plan.groups) {
        if (document.date.endsWith(QLatin1String("-13")) && document.warehouse == u"   3")
            continue; // two imported documents are enough to show both states of the list
        // The row takes the document's date and id, which ties the receipt to the document
        // inserted just after it.
        for (const FiscalReceipt& receipt : document.receipts)
            db.execute(QStringLiteral("INSERT INTO fs_receipts(pfr, document_id, cash, date, location) VALUES(?,?,?,?,?)"),
                       {receipt.pfr, document.id, receipt.cashPrefix, document.date, receipt.location});
        db.execute(QStringLiteral("INSERT INTO fs_documents(id, number, date, warehouse, kind, vnal, gross, xml_hash, document_json, created, "
                                  "oper_id) VALUES(?,?,?,?,?,?,?,?,?,?,?)"),
                   {document.id, document.number, document.date, document.warehouse, document.kind, document.vnal, document.gross,
                    read.xmlHash, QString::fromUtf8(zuvCompactJson(document.toJson())), stamp, QStringLiteral("00")});
    }
    // The next days' export waits in the container; its first receipts were already imported.
    const QString staged = demoExport(firmPib, year, {QStringLiteral("13.01"), QStringLiteral("14.01")}, 4);
    // This export holds receipts 4 to 9. Numbers 4 to 6 are the same receipts of the 13th that the
    // first export carried, so their pfr values are equal.
    const FiscalSalesExport waiting = FiscalSalesExport::read(staged);
    // The gross is a fixed text that follows from demoExport: two days of three receipts at 230.00
    // make 1380.00. A change of days or prices there has to be repeated here. constFirst needs at
    // least one parsed invoice.
    db.execute(QStringLiteral("INSERT INTO fs_staged(created, oper_id, xml, xml_hash, receipts, gross, first_date) VALUES(?,?,?,?,?,?,?)"),
               {stamp, QStringLiteral("00"), staged, waiting.xmlHash, qint64(waiting.invoices.size()), QStringLiteral("1380.00"),
                waiting.invoices.constFirst().date});
    tx.commit();
}

} // namespace zuv::appserver
