// The demo firm's shared documents, as a firm at work keeps them in "Zajednička dokumenta": its
// contracts (a text and two PDFs), this year's printed retail price list and a few scanned
// receipts (JPEG pictures as a phone or a scanner gives them), each dated as when it was put there.

#include "appserver/demo/demo_work_data.h"

#include "app/export/zuv_export_font.h"
#include "app/export/zuv_pdf_table_writer.h"
#include "fiscal/sales_money/fiscal_sales_money.h"

#include <QBuffer>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFont>
#include <QImage>
#include <QPainter>
#include <QSaveFile>

namespace zuv::appserver {

namespace {

// A document is replaced as a whole or left as it was. Any failure ends the call without a report,
// so the caller goes on with its next document.
void writeDocument(const QString& folder, const QString& name, const QByteArray& bytes, const QDateTime& modified)
{
    QSaveFile file(QDir(folder).filePath(name));
    // The order of the tests matters: commit() is reached only when every byte was accepted, and
    // it alone puts the new content under the final name. On an early return the QSaveFile drops
    // its temporary file.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        return;
    // The time is set on the committed file, as the last step, because writing would move it
    // again. Setting it needs an open file, and ReadWrite opens without emptying it, which
    // WriteOnly alone would do.
    QFile stored(QDir(folder).filePath(name));
    if (stored.open(QIODevice::ReadWrite))
        stored.setFileTime(modified, QFileDevice::FileModificationTime);
}

// Month comes before day, and the minutes are fixed: at(1, 12, 10) is 12 January 2026, 10:15 local
// time.
QDateTime at(int month, int day, int hour)
{
    return QDateTime(QDate(2026, month, day), QTime(hour, 15));
}

// Both lists print in the order given. The clauses carry no numbers of their own, since
// contractPdf counts them.
struct Contract
{
    QString title;
    QList<std::pair<QString, QString>> terms;
    QStringList clauses;
};

QByteArray contractPdf(const Contract& contract)
{
    ZuvPdfTableWriter pdf(zuvExportFace(), zuvA4Portrait(), 48);
    pdf.setBoldFace(zuvExportBoldFace());
    pdf.setDocumentTitle(contract.title);
    pdf.startSection({});
    pdf.addText(contract.title, 14, 0, 14, true, ZuvAlign::Center);
    for (const auto& [label, value] : contract.terms)
        pdf.addLabelledText(label, value, 130, 10, 4);
    // The article number is the clause's place in the list plus one, so the first prints as "Član
    // 1." and a clause put in between renumbers those after it.
    for (int i = 0; i < contract.clauses.size(); ++i) {
        pdf.addText(QStringLiteral("Član %1.").arg(i + 1), 10, 10, 2, true, ZuvAlign::Center);
        pdf.addText(contract.clauses[i], 10);
    }
    pdf.addColumns({QStringLiteral("Za Davaoca\n\n______________________"), QStringLiteral("Za Primaoca\n\n______________________")},
                   {ZuvAlign::Left, ZuvAlign::Right}, 10, 36);
    return pdf.finish();
}

// The retail price list "M" of the year as it was printed for the shop: code, name and its three
// prices (the wholesale price of the standard list is the article's own).
QByteArray priceListPdf(sql::Database& firmYearDb)
{
    // Codes are trimmed on both sides so that padded ones still match. The left join keeps a price
    // row whose article is not in s_roba, with an empty name. A blank cena1 gives way to the
    // article's cena. The cast sorts auto as a number, so 10 comes after 9 and not after 1.
    const QList<QStringList> rows = firmYearDb.query(QStringLiteral(
        "SELECT trim(c.sifra), coalesce(r.naziv, ''), coalesce(nullif(trim(c.cena1), ''), r.cena), c.cena2, c.cena3 FROM cenovnik c "
        "LEFT JOIN s_roba r ON trim(r.sifra) = trim(c.sifra) WHERE c.sifcen = 'M' ORDER BY CAST(c.auto AS INTEGER)"));
    ZuvPdfTableWriter pdf(zuvExportFace(), zuvA4Portrait(), 36);
    pdf.setBoldFace(zuvExportBoldFace());
    const QString title = QStringLiteral("Cenovnik M – Maloprodajni cenovnik, važi od 01.01.2026.");
    pdf.setDocumentTitle(title);
    pdf.startSection({{title, 11, true}});
    ZuvPdfRowStyle head;
    // Widths, alignments, heading texts and the cells of each row go by position, five of each in
    // the order of the SELECT. A new column has to be added in all of them.
    head.widths = zuvPdfScaledWidths({60, 230, 80, 80, 80}, pdf.contentWidth());
    head.alignments = {ZuvAlign::Left, ZuvAlign::Left, ZuvAlign::Right, ZuvAlign::Right, ZuvAlign::Right};
    head.size = 9;
    head.bold = true;
    head.fill = QColor(224, 224, 224);
    // Copied once the heading style is complete, so both share widths, alignments and size; only
    // the bold face and the grey fill are taken back.
    ZuvPdfRowStyle body = head;
    body.bold = false;
    body.fill.reset();
    pdf.startTable({{head, {QStringLiteral("Šifra"), QStringLiteral("Naziv"), QStringLiteral("VP cena"), QStringLiteral("MP cena"),
                            QStringLiteral("Akcija")}}},
                   body);
    for (const QStringList& r : rows) {
        QStringList cells{r.value(0), r.value(1)};
        // Columns 2 to 4 are the prices. A blank one stays an empty cell and does not go through
        // the money formatting.
        for (int i = 2; i < 5; ++i)
            cells << (r.value(i).trimmed().isEmpty() ? QString() : salesDisplayMoney(r.value(i)));
        pdf.addRow(cells);
    }
    pdf.endTable();
    return pdf.finish();
}

// All fields are ready text, printed as they stand. The total is not added up from the items, so
// whoever fills in a receipt must keep the two in agreement.
struct Receipt
{
    QString shop;
    QString address;
    QString when;
    QList<std::pair<QString, QString>> items; // name, amount
    QString total;
};

// A receipt as a scan of it looks: greyish paper, slightly turned, the shop's lines and the items.
QByteArray scannedReceipt(const Receipt& receipt)
{
    QImage paper(900, 1400, QImage::Format_RGB32);
    // A new QImage holds undefined pixels, so the whole background is filled before anything is
    // drawn.
    paper.fill(QColor(236, 233, 226));
    QPainter p(&paper);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    // The turn is made about the picture's centre, (450, 700) being half of 900 x 1400; without
    // the two shifts it would go about the top left corner. Everything painted from here on is
    // tilted, while the background filled before stays straight.
    p.translate(450, 700);
    p.rotate(-1.2);
    p.translate(-450, -700);
    // The strip spans x 140 to 760, and the text boxes below span 170 to 730, which leaves 30
    // pixels on either side.
    p.fillRect(QRect(140, 60, 620, 1280), QColor(250, 249, 245));
    // A picture drawn into a demo file, not a screen text.
    QFont font(QStringLiteral("DejaVu Sans Mono"));
    // A size in pixels keeps the text in proportion to the fixed boxes, whatever resolution the
    // image reports.
    font.setPixelSize(26);
    p.setFont(font);
    p.setPen(QColor(40, 40, 40));
    // The top of the next row, moved on by the lambda and by the code between its calls. The last
    // row starts at 430 + 40 per item: 550 for three items. Nothing checks the height, and up to
    // 21 items end above the strip's lower edge at 1340.
    int y = 130;
    const auto line = [&](const QString& text, Qt::Alignment align = Qt::AlignHCenter) {
        p.drawText(QRect(170, y, 560, 36), int(align | Qt::AlignVCenter), text);
        y += 40;
    };
    line(receipt.shop);
    line(receipt.address);
    line(QStringLiteral("PIB: 100200300"));
    line(QStringLiteral("======== FISKALNI RAČUN ========"));
    for (const auto& [name, amount] : receipt.items) {
        // Name and amount share one box, aligned to opposite edges, so y moves only after both;
        // line() would put the amount a row lower.
        p.drawText(QRect(170, y, 560, 36), int(Qt::AlignLeft | Qt::AlignVCenter), name);
        p.drawText(QRect(170, y, 560, 36), int(Qt::AlignRight | Qt::AlignVCenter), amount);
        y += 40;
    }
    line(QStringLiteral("--------------------------------"));
    p.drawText(QRect(170, y, 560, 36), int(Qt::AlignLeft | Qt::AlignVCenter), QStringLiteral("Ukupan iznos:"));
    p.drawText(QRect(170, y, 560, 36), int(Qt::AlignRight | Qt::AlignVCenter), receipt.total);
    y += 60;
    line(receipt.when);
    line(QStringLiteral("===== KRAJ FISKALNOG RAČUNA ====="));
    // Painting has to be finished before the image is encoded.
    p.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // The format is named because a buffer has no file extension to tell it.
    paper.save(&buffer, "JPEG", 80);
    return bytes;
}

} // namespace

// The firm's database is read for the price list alone; the other documents are built from the
// texts here. Calling it again writes the same names anew with the same dates.
void addDemoSharedDocuments(const QString& dataDir, const QString& firmId, sql::Database& firmYearDb)
{
    const QString folder = QDir(dataDir).filePath(QStringLiteral("container/") + firmId);
    // Creates the missing parent folders too, and an existing folder is no error. QSaveFile would
    // not create them.
    QDir().mkpath(folder);
    writeDocument(folder, QStringLiteral("Ugovor o zakupu magacina.txt"),
                  QStringLiteral("Ugovor o zakupu magacina\nZakupodavac: Demo Trgovina d.o.o.\nRok: 12 meseci\n").toUtf8(), at(1, 12, 10));
    // The file's date follows the contract's own: concluded 02.02.2026, stored at(2, 2, 11).
    writeDocument(folder, QStringLiteral("Ugovor o distribuciji - Trgovinski lanac.pdf"),
                  contractPdf({QStringLiteral("UGOVOR O DISTRIBUCIJI ROBE br. 14/2026"),
                               {{QStringLiteral("Davalac:"), QStringLiteral("Demo Trgovina d.o.o., Novi Sad")},
                                {QStringLiteral("Primalac:"), QStringLiteral("Trgovinski lanac d.o.o., Beograd")},
                                {QStringLiteral("Zaključen:"), QStringLiteral("02.02.2026.")},
                                {QStringLiteral("Važi do:"), QStringLiteral("31.12.2026.")}},
                               {QStringLiteral("Davalac isporučuje robu iz svog asortimana po cenama iz važećeg maloprodajnog "
                                               "cenovnika, umanjenim za rabat od 8 %."),
                                QStringLiteral("Primalac plaća isporučenu robu u roku od 30 dana od dana prometa, na tekući račun "
                                               "Davaoca naveden na fakturi."),
                                QStringLiteral("Za sporove iz ovog ugovora nadležan je Privredni sud u Novom Sadu.")}}),
                  at(2, 2, 11));
    writeDocument(folder, QStringLiteral("Ugovor o održavanju opreme.pdf"),
                  contractPdf({QStringLiteral("UGOVOR O ODRŽAVANJU OPREME br. 3/2026"),
                               {{QStringLiteral("Naručilac:"), QStringLiteral("Demo Trgovina d.o.o., Novi Sad")},
                                {QStringLiteral("Izvršilac:"), QStringLiteral("Servis Frigo d.o.o., Novi Sad")},
                                {QStringLiteral("Zaključen:"), QStringLiteral("15.01.2026.")},
                                {QStringLiteral("Mesečna naknada:"), QStringLiteral("18.000,00 RSD bez PDV-a")}},
                               {QStringLiteral("Izvršilac redovno održava rashladne vitrine i komore Naručioca u magacinu i "
                                               "prodavnicama, jednom mesečno."),
                                QStringLiteral("Kvar prijavljen do 12 časova Izvršilac otklanja istog dana."),
                                QStringLiteral("Ugovor se zaključuje na godinu dana i produžava se ako ga nijedna strana ne otkaže "
                                               "30 dana pre isteka.")}}),
                  at(1, 15, 9));
    // The prices are those in the database at the time of the call, while the file's date is fixed
    // at 2 January.
    writeDocument(folder, QStringLiteral("Cenovnik M 2026.pdf"), priceListPdf(firmYearDb), at(1, 2, 8));
    writeDocument(folder, QStringLiteral("Račun gorivo 2026-03-14.jpg"),
                  scannedReceipt({QStringLiteral("PUMPA NAFTA PROMET"), QStringLiteral("Novi Sad, Bulevar Evrope 12"),
                                  QStringLiteral("14.03.2026. 07:42:10"),
                                  {{QStringLiteral("Evro dizel 42,5 l"), QStringLiteral("8.287,50")}},
                                  QStringLiteral("8.287,50")}),
                  at(3, 14, 12));
    // The total is the sum of the items: 3.450 + 1.890 + 6.200 = 11.540. The file's time, 14:15,
    // falls after the 10:05 printed on the receipt.
    writeDocument(folder, QStringLiteral("Račun kancelarijski materijal 2026-04-02.jpg"),
                  scannedReceipt({QStringLiteral("PAPIRNICA OLOVKA"), QStringLiteral("Novi Sad, Zmaj Jovina 5"),
                                  QStringLiteral("02.04.2026. 10:05:33"),
                                  {{QStringLiteral("Papir A4 5 x 500"), QStringLiteral("3.450,00")},
                                   {QStringLiteral("Registrator 10 kom"), QStringLiteral("1.890,00")},
                                   {QStringLiteral("Toner crni"), QStringLiteral("6.200,00")}},
                                  QStringLiteral("11.540,00")}),
                  at(4, 2, 14));
    writeDocument(folder, QStringLiteral("Račun reprezentacija 2026-04-20.jpg"),
                  scannedReceipt({QStringLiteral("RESTORAN DUNAV"), QStringLiteral("Novi Sad, Kej žrtava racije 3"),
                                  QStringLiteral("20.04.2026. 14:31:08"),
                                  {{QStringLiteral("Poslovni ručak 3 x"), QStringLiteral("5.400,00")},
                                   {QStringLiteral("Mineralna voda 3 x"), QStringLiteral("630,00")}},
                                  QStringLiteral("6.030,00")}),
                  at(4, 20, 16));
}

} // namespace zuv::appserver
