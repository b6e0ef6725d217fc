// The demo receipt kept with its XML: bought in the shop of the supplier whose invoices the firm
// posts with a schema (the same schema takes the receipt), so that "eKnjiženje" of received fiscal
// receipts prepares and posts it.

#include "appserver/demo/demo_data.h"
#include "appserver/demo/demo_work_data.h"
#include "fiscal/buyer_identity/fiscal_buyer_identity.h"

#include <QJsonValue>

namespace zuv::appserver {

namespace {

QString escaped(const QString& text)
{
    return text.toHtmlEscaped();
}

} // namespace

DemoFiscalSeller demoFiscalSeller()
{
    return {demoAutoPostingSupplierPib(), demoPartnerName(1)};
}

QString demoFiscalReceiptXml(const QString& firmId, const QJsonObject& receipt)
{
    const auto field = [&receipt](const char* name) { return escaped(receipt.value(QLatin1StringView(name)).toString()); };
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
    xml += QStringLiteral("</stavke><porezi><item><oznaka>Ђ</oznaka><stopa>20</stopa><ukupno_iznos>6000.00</ukupno_iznos>"
                          "<ukupno_porez>1000.00</ukupno_porez></item></porezi></Data></FiskalniRacun>\n");
    return xml;
}

} // namespace zuv::appserver
