// Writes the seed corpus of every libFuzzer harness from the fixtures the tests use: the files under
// testdata/ and the statements, exports and values the test support generates. Built only by the
// fuzz preset; scripts/fuzz.sh runs it before the harnesses.
//
//     zuv_fuzz_seeds <corpus folder> <source folder>

#include "admin/archive/zuv_portable_archive.h"
#include "admin/data/zuv_transfer_codec.h"
#include "bank/readers/bank_document.h"
#include "fiscal/sales/fiscal_sales_test_support.h"
#include "legacy/interpreter/zuv_xbase_binary.h"
#include "legacy/layout/zuv_pdf_barcode.h"
#include "testing/bank/bank_pdf_layouts.h"
#include "testing/bank/bank_pdf_samples.h"
#include "testing/bank/bank_text_samples.h"
#include "vat/engine/pdv_bundle.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QGuiApplication>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QPainter>
#include <QTemporaryDir>

#include <cstdio>

namespace {

using namespace zuv;

// Fills one folder per harness below the corpus root. A Corpus stands for one such folder, and the
// functions after it each open the ones they feed by harness name and pass in bytes they generate
// or files of the source tree. Both routes end in Corpus::add, which writes one file per distinct
// content. Harnesses that pick a mode from their first byte get seeds with that byte in front. The
// functions share nothing but the folders on disk, so main may call them in any order.
class Corpus
{
public:
    // The harness name is the folder name, so a changed name sends the seeds to another folder.
    // mkpath accepts a folder that exists already, which lets two functions feed the same harness.
    // Nothing is cleared here: seeds of a former run stay.
    Corpus(const QString& root, const QString& harness) : m_dir(root + u'/' + harness) { QDir().mkpath(m_dir); }

    // Named by content, as libFuzzer names what it adds: a seed given twice is one file.
    void add(const QByteArray& bytes)
    {
        // The name depends on the whole content, selector byte included: one invoice added behind
        // byte 0 and again behind byte 1 makes two files.
        const QString name = QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha1).toHex());
        QFile file(m_dir + QStringLiteral("/seed-") + name);
        // A short write counts as a failure like a failed open. Either is reported and the run
        // goes on with the next seed.
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
            std::fprintf(stderr, "not written: %s\n", qPrintable(file.fileName()));
    }

    // Every file of the folder that ends so, optionally after a prefix (a harness's selector byte).
    void addFiles(const QString& folder, const QStringList& patterns, const QByteArray& prefix = {})
    {
        // Only the folder itself is listed, not its subfolders. A folder that does not exist gives
        // an empty list and so no seeds. Name filters ignore case unless QDir::CaseSensitive is
        // set, and a file met through two patterns would still be one seed, since add names it by
        // content.
        for (const QFileInfo& info : QDir(folder).entryInfoList(patterns, QDir::Files)) {
            QFile file(info.filePath());
            if (file.open(QIODevice::ReadOnly))
                add(prefix + file.readAll());
        }
    }

private:
    // Root and harness joined by a slash, without one at the end: add puts it before "seed-".
    QString m_dir;
};

// The statements that bankSeeds turns into text, XML and JSON. Each one more here means nine more
// calls of add: four encodings of the text, three XML forms and two JSON documents.
QList<test::BankSampleStatement> statements()
{
    return {test::bankSampleStatement(0), test::bankSampleStatement(1, 160), test::bankSampleStatement(4, 205),
            test::bankSampleStatement(12, 340)};
}

// Feeds three harnesses from the same sample statements, so that the text, XML and JSON seeds
// describe the same content. The PDFs come from a statement of their own.
void bankSeeds(const QString& root)
{
    // Plain text and the three XML forms go into this one corpus, with no selector byte to tell
    // them apart.
    Corpus text(root, QStringLiteral("zuv_bank_text_readers_fuzz"));
    Corpus pdf(root, QStringLiteral("zuv_bank_pdf_loader_fuzz"));
    Corpus json(root, QStringLiteral("zuv_ordered_json_fuzz"));
    // Deduced as a std::initializer_list, whose array lives as long as this variable, so the loops
    // below can walk it once per statement.
    const auto encodings = {test::BankSampleEncoding::Utf8, test::BankSampleEncoding::Utf8Bom,
                            test::BankSampleEncoding::Utf16Le, test::BankSampleEncoding::Windows1250};
    for (const test::BankSampleStatement& statement : statements()) {
        for (const test::BankSampleEncoding encoding : encodings)
            text.add(test::bankSampleEncode(test::bankSampleTxt(statement), encoding));
        for (const QString& xml : {test::bankSampleGenericXml(statement), test::bankSampleAddikoXml(statement),
                                   test::bankSampleIntesaXml(statement)})
            text.add(test::bankSampleEncode(xml, test::BankSampleEncoding::Utf8));
        json.add(bankJson(test::bankSampleTxtDocument(statement)));
        json.add(bankJson(test::bankSampleGenericDocument(statement)));
    }
    // One statement is enough here, as the variety comes from the five bank layouts it is drawn
    // in.
    const test::BankSampleStatement statement = test::bankSampleStatement(5, 160);
    for (const test::BankSamplePdfStatement& layout :
         {test::bankSampleRaiffeisen(statement), test::bankSampleUnicredit(statement), test::bankSampleAik(statement),
          test::bankSampleErste(statement), test::bankSampleOtp(statement, true)})
        pdf.add(test::bankSamplePdf(layout.pages));
}

// Builds three receipts and exports them in three ways: one alone, all in a single export, and one
// with another name passed for the root. The untouched ReceiptSpec gives the plain case, and the
// others change only the fields that make them differ.
void fiscalSeeds(const QString& root)
{
    Corpus exports(root, QStringLiteral("zuv_fiscal_sales_export_fuzz"));
    testing::ReceiptSpec plain;
    testing::ReceiptSpec refund;
    refund.pfr = QStringLiteral("AB12CD34-EF56GH78-101");
    refund.transactionType = QStringLiteral("Refund");
    refund.extra = QStringLiteral("<VerificationUrl>https://suf.example.invalid/v/?vl=A1</VerificationUrl>");
    testing::ReceiptSpec buyer;
    buyer.pfr = QStringLiteral("AB12CD34-EF56GH78-102");
    buyer.buyerTin = QStringLiteral("10:101234567");
    // Appended to whatever lines a fresh ReceiptSpec has. The amounts agree: 2 at 60.00 make
    // 120.00.
    buyer.lines.push_back(testing::LineSpec{QStringLiteral("Mleko"), QStringLiteral("8600000000024"), QStringLiteral("2"),
                                            QStringLiteral("60.00"), QStringLiteral("120.00"), {QStringLiteral("Е")}});
    exports.add(testing::exportXml({plain}).toUtf8());
    exports.add(testing::exportXml({plain, refund, buyer}).toUtf8());
    exports.add(testing::exportXml({buyer}, QStringLiteral("a:ArrayOfInvoice")).toUtf8());
}

// Encodes values of different types with the codec itself, so each seed is a well-formed start for
// the mutations. The array holds another array, which brings in nesting.
void xbaseSeeds(const QString& root)
{
    Corpus binary(root, QStringLiteral("zuv_xbase_binary_fuzz"));
    const ZuvXbaseBinary codec;
    const QList<ZuvValue> values = {
        ZuvValue(), ZuvValue(true), ZuvValue(42), ZuvValue(ZuvNumber::parse(QStringLiteral("1.5"))),
        ZuvValue(QStringLiteral("Šifra ČĆŽ")), ZuvValue(QDate(2024, 3, 5)),
        ZuvValue(zuvNewArray({ZuvValue(1), ZuvValue(QStringLiteral("a")), ZuvValue(zuvNewArray({ZuvValue(false)}))})),
    };
    // The encoder returns text, while a seed is bytes: toLatin1 turns each character up to U+00FF
    // into the single byte of the same number.
    for (const ZuvValue& value : values)
        binary.add(codec.encode(value).toLatin1());
}

// Reads the same invoice files for two harnesses: as they are for the UBL one, and behind a
// selector byte for the posting reader. Three invoices would give three seeds in the first and six
// in the second, next to the receipt written out below.
void documentSeeds(const QString& root, const QString& source)
{
    const QString invoices = source + QStringLiteral("/testdata/auto_posting");
    Corpus ubl(root, QStringLiteral("zuv_erac_ubl_fuzz"));
    ubl.addFiles(invoices, {QStringLiteral("*.xml")});
    Corpus posting(root, QStringLiteral("zuv_auto_posting_reader_fuzz"));
    // The byte is built by count and value because a "\0" literal passed as a C string would end
    // at once and give an empty prefix.
    posting.addFiles(invoices, {QStringLiteral("*.xml")}, QByteArray(1, '\0'));
    posting.addFiles(invoices, {QStringLiteral("*.xml")}, QByteArray(1, '\1'));
    posting.add(QByteArray(1, '\2')
                + "<Racun><Meta><pfr>AB12CD34-EF56GH78-1</pfr><tip>Normal</tip></Meta><Data><stavke><item><rbr>1</rbr>"
                  "<naziv>Hleb</naziv><kolicina>1</kolicina><cena>120</cena><iznos>120</iznos><oznaka>Ђ</oznaka></item>"
                  "</stavke><porezi><item><oznaka>Ђ</oznaka><stopa>20</stopa><iznos>20</iznos></item></porezi></Data></Racun>");
    // The same folder that bankSeeds feeds: the seeds of both add up there.
    Corpus json(root, QStringLiteral("zuv_ordered_json_fuzz"));
    json.addFiles(source + QStringLiteral("/testdata/erac"), {QStringLiteral("*.json")});
    Corpus pos(root, QStringLiteral("zuv_pos_numbers_fuzz"));
    // Point and comma appear in both roles, as in "1.234,50" and "1,234.5", beside a space between
    // thousands, a minus sign and a long whole part.
    for (const char* typed : {"1 234,5", "1.234,50", "1234.5", "", "-2,5", "0.0001", "999999999999,9999", "1,234.5"})
        pos.add(QByteArray(typed));
}

// The verification site's pages the server plays, a page without a receipt, and what the page
// gives the workstation: its data in any naming, the receipt's XML as text, the journal.
void receiptPageSeeds(const QString& root, const QString& source)
{
    Corpus pages(root, QStringLiteral("zuv_fisk_verification_page_fuzz"));
    pages.addFiles(source + QStringLiteral("/appserver/resources/fisk"), {QStringLiteral("*.html")});
    Corpus lookups(root, QStringLiteral("zuv_fisk_receipt_lookups_fuzz"));
    const QByteArray xml = "<r><pfr>AB12CD34-EF56GH78-1</pfr><fnaziv>Maxi</fnaziv><za_uplatu>1.234,5</za_uplatu><tip>PR</tip>"
                           "<url>https://suf.purs.gov.rs/v/?vl=A1</url><t:brojac>9</t:brojac></r>";
    lookups.add(xml);
    // The same kinds of field in other shapes: the number inside an object with display, raw and
    // value, the seller's number inside an array. The doubled backslashes put JSON escapes into
    // the seed, not real line ends.
    lookups.add("{\"pfr\":{\"display\":\"\",\"raw\":null,\"value\":\"AB12CD34-EF56GH78-1\"},\"journal\":\"a\\r\\nb\",\"data\":"
                "{\"pib_prodavca\":[\"3\"],\"fnaziv\":\"Maxi\",\"tip\":\"Normal\",\"za_uplatu\":\"120,00\"}}");
    lookups.add("{\"Journal\":\"  \",\"sourceUrl\":\"https://suf.purs.gov.rs/v/?vl=A1\",\"inner\":{\"pib_prodavca\":\"4\"}}");
    // The whole XML as one JSON string, so its quotes have to be escaped. replace() works in
    // place, hence the copy of the const array.
    lookups.add("{\"raw\":\"" + QByteArray(xml).replace('"', "\\\"") + "\"}");
}

// Prepared e-dispatch drafts: the elements alone, and with the form's comment.
void draftSeeds(const QString& root)
{
    Corpus drafts(root, QStringLiteral("zuv_zeva_drafts_fuzz"));
    const QByteArray ubl =
        "<DespatchAdvice xmlns:cbc=\"urn:oasis:names:specification:ubl:schema:xsd:CommonBasicComponents-2\" "
        "xmlns:cac=\"urn:oasis:names:specification:ubl:schema:xsd:CommonAggregateComponents-2\">"
        "<cbc:ID>01/00077-2026</cbc:ID><cbc:IssueDate>2026-03-05</cbc:IssueDate><cbc:DespatchAdviceTypeCode>351</cbc:DespatchAdviceTypeCode>"
        "<cbc:Note>Lomljivo</cbc:Note><cac:OrderReference><cbc:ID>NAR-9</cbc:ID></cac:OrderReference>"
        "<cac:DespatchSupplierParty><cac:Party><cac:PartyTaxScheme><cbc:CompanyID>RS101234567</cbc:CompanyID></cac:PartyTaxScheme>"
        "</cac:Party></cac:DespatchSupplierParty><cac:Shipment><cbc:ID>1</cbc:ID>"
        "<cbc:GrossWeightMeasure unitCode=\"KGM\">640</cbc:GrossWeightMeasure>"
        "<cac:Consignment><cbc:ID>1</cbc:ID><cbc:SummaryDescription>UN1203</cbc:SummaryDescription>"
        "<cbc:HazardousRiskIndicator>true</cbc:HazardousRiskIndicator></cac:Consignment><cac:Delivery><cac:DeliveryAddress>"
        "<cbc:ID>M-02</cbc:ID><cbc:StreetName>Nemanjina</cbc:StreetName></cac:DeliveryAddress><cac:EstimatedDeliveryPeriod>"
        "<cbc:StartDate>2026-03-06</cbc:StartDate><cbc:StartTime>10:15:00</cbc:StartTime></cac:EstimatedDeliveryPeriod>"
        "</cac:Delivery></cac:Shipment><cac:DespatchLine><cbc:ID>1</cbc:ID><cbc:DeliveredQuantity unitCode=\"H87\">2.5"
        "</cbc:DeliveredQuantity><cac:Item><cbc:Name>Hleb</cbc:Name><cac:SellersItemIdentification><cbc:ID>1001</cbc:ID>"
        "</cac:SellersItemIdentification><cac:AdditionalItemProperty><cbc:Name>AKCIZNA_KATEGORIJA</cbc:Name>"
        "<cbc:Value>Kafa</cbc:Value></cac:AdditionalItemProperty></cac:Item></cac:DespatchLine></DespatchAdvice>";
    drafts.add(ubl);
    // The values differ on purpose from those of the elements, a quantity of 2 against 2.5 for
    // item 1001, so the form and the elements stay distinguishable in one draft.
    const QByteArray form = "{\"broj_otpremnice\":\"ZAPISANO\",\"magacin\":\"01\",\"roba\":[{\"sifra\":\"1001\",\"kolicina\":\"2\"}]}";
    // The search text includes the number because replace() changes every match and "<cbc:ID>"
    // alone occurs many times. Base64 has no hyphen, so the form cannot bring a "--" into the XML
    // comment, where it is forbidden.
    drafts.add(QByteArray(ubl).replace("<cbc:ID>01/00077", "<!-- ZUV_ZEVA_DRAFT:" + form.toBase64() + " --><cbc:ID>01/00077"));
    drafts.add("<DespatchAdvice><!-- ZUV_ZEVA_DRAFT:" + form.toBase64() + " --><a/></DespatchAdvice>");
}

// The rich document's JSON and RTF, an AOP.INI mapping, SEF's analytics, a portable archive, legacy
// programs and the report editor's files.
void readerSeeds(const QString& root, const QString& source)
{
    Corpus documents(root, QStringLiteral("zuv_help_json_fuzz"));
    documents.addFiles(source + QStringLiteral("/ui/help/document/testdata"), {QStringLiteral("*.json")});
    documents.add("{\"title\":\"Prilog\",\"delta\":[{\"insert\":\"jako\",\"attributes\":{\"bold\":true,\"width\":50.0}},{\"insert\":\"\\n\"}]}");
    Corpus rtf(root, QStringLiteral("zuv_aop_rtf_fuzz"));
    rtf.addFiles(source + QStringLiteral("/ui/help/document/testdata"), {QStringLiteral("*.rtf")});
    rtf.add("{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\f0\\b Jako\\b0 i \\i koso\\i0\\par\\trowd\\cellx1000 a\\cell\\row}");
    Corpus aop(root, QStringLiteral("zuv_aop_formats_fuzz"));
    aop.add("[AOP]\nBS:0001-0999 -> {'1$:-', '2$.-', '3$%-'}\nBU:1001-1099 -> {LOWER('X$:-')}\n");
    Corpus analytics(root, QStringLiteral("zuv_pdv_position_analytics_fuzz"));
    // A quoted field with doubled quotes and a comma inside, separated by semicolons, with CRLF
    // line ends. 1.1 and 1.10 would be equal as numbers and differ only as text.
    analytics.add("Pozicija;Opis;Osnovica\r\n1.1;\"Re\xc4\x8d \"\"x\"\", y\";1234.5\r\n1.10;a;0\r\n");
    // The other dialect: a UTF-8 byte order mark, commas and bare LF. The last hex escape ends
    // before "Position" because P is no hex digit; a name starting with A to F would be swallowed
    // by it.
    analytics.add("\xef\xbb\xbfPosition,X\n3.2,\"\"\n");
    Corpus archives(root, QStringLiteral("zuv_portable_archive_fuzz"));
    // Removed with everything in it when the function returns, so the archive has to be copied
    // into the corpus before that.
    QTemporaryDir dir;
    {
        // The braces end the writer's life before the folder is read below.
        admin::PortableArchiveWriter writer(dir.filePath(QStringLiteral("a.zip")));
        TableDef partners;
        partners.name = QStringLiteral("s_pp");
        partners.fields = {{QStringLiteral("sifra"), QStringLiteral("C"), 5, 0}, {QStringLiteral("rabat"), QStringLiteral("N"), 15, 4}};
        writer.beginTable(partners);
        writer.addRow({QStringLiteral("00001"), QStringLiteral("12345678901.1234")});
        writer.addRow({QStringLiteral("00002"), QString()});
        writer.finish({{"firm_id", "00123"}});
    }
    archives.addFiles(dir.path(), {QStringLiteral("*.zip")});
    Corpus programs(root, QStringLiteral("zuv_program_text_fuzz"));
    for (const char* folder : {"/testdata/workloads", "/appserver/resources/demo_apl"})
        programs.addFiles(source + QLatin1String(folder), {QStringLiteral("*.cmd"), QStringLiteral("*.CMD")});
    // The report editor's harness takes the kind of file from its first byte: 0 CMD, 2 MNU, 4 FRP.
    Corpus editor(root, QStringLiteral("zuv_report_editor_check_fuzz"));
    const QString demo = source + QStringLiteral("/appserver/resources/demo_apl");
    // The same programs as in the corpus above, here behind the byte that selects their kind.
    editor.addFiles(demo, {QStringLiteral("*.CMD"), QStringLiteral("*.cmd")}, QByteArray(1, '\0'));
    editor.addFiles(demo, {QStringLiteral("*.MNU"), QStringLiteral("*.mnu")}, QByteArray(1, '\2'));
    editor.addFiles(demo, {QStringLiteral("*.FRP"), QStringLiteral("*.frp")}, QByteArray(1, '\4'));
    editor.add(QByteArray(1, '\0') + "IF a > 1\nDO WHILE .T.\nx := {'D2', 'm-y:Magacin', cPar}\nENDDO\nENDIF\n");
}

// A help paste's HTML, an upload's body, a data package, a calculation archive, report menus and
// layouts, Access files and a picture of a receipt's QR code.
void uploadSeeds(const QString& root, const QString& source)
{
    Corpus paste(root, QStringLiteral("zuv_pasted_html_fuzz"));
    paste.add("<html><body><p><b>Jako</b> i <i>koso</i>, <u>crta</u> <s>precrtano</s></p>"
              "<p style=\"font-family:Arial\"><a href=\"https://zuv.example/\">veza</a><br/>drugi red</p></body></html>");
    paste.add("<table><tr><td>a</td><td><img src=\"x.png\">b</td></tr></table><ul><li>jedan<li>dva</ul>");
    Corpus upload(root, QStringLiteral("zuv_multipart_form_fuzz"));
    // The first line carries the content type with the boundary, and the body follows. In the body
    // each part starts with "--zuv" and the closing line is "--zuv--", so a new boundary must be
    // changed in all these places.
    upload.add("multipart/form-data; boundary=\"zuv\"\n--zuv\r\nContent-Disposition: form-data; name=\"firm\"\r\n\r\n00123\r\n"
               "--zuv\r\nContent-Disposition: form-data; name=\"file\"; filename=\"izvod.xml\"\r\n"
               "Content-Type: text/xml\r\n\r\n<a>1</a>\r\n--zuv--\r\n");
    Corpus packages(root, QStringLiteral("zuv_transfer_codec_fuzz"));
    const admin::ZuvTransferTable partners{
        QStringLiteral("s_pp"),
        QJsonArray{QJsonArray{"sifra", "C", 5, 0}, QJsonArray{"naziv", "C", 12, 0}, QJsonArray{"rabat", "N", 6, 2},
                   QJsonArray{"pdv", "L", 1, 0}, QJsonArray{"datum", "D", 8, 0}},
        QJsonArray{QJsonObject{{"sifra", "2020"}, {"naziv", "Kupac d.o.o."}, {"rabat", "12.50"}, {"pdv", true}, {"datum", "2026-03-14"}},
                   QJsonObject{{"sifra", "21"}, {"naziv", "Đak"}, {"rabat", QJsonValue::Null}, {"pdv", "T"}, {"datum", ""}}}};
    // Column names are in upper case and the row keys in lower case, and the number is a JSON
    // number, unlike the text values of the table above.
    const admin::ZuvTransferTable orders{QStringLiteral("r_nalog"),
                                         QJsonArray{QJsonArray{"VN", "C", 2, 0}, QJsonArray{"BROJ", "N", 8, 0}, QJsonArray{"DATUM", "D", 8, 0}},
                                         QJsonArray{QJsonObject{{"vn", "10"}, {"broj", 17}, {"datum", "2026-02-01"}}}};
    // The harness takes the kind from the first byte: 0 "sif", 1 "fin", 2 "rob".
    packages.add(QByteArray(1, '\2') + admin::ZuvTransferCodec::encode(QStringLiteral("rob"), {partners, orders}));
    Corpus bundles(root, QStringLiteral("zuv_pdv_bundle_fuzz"));
    bundles.add(pdvWriteBundle({{QStringLiteral("obracun/PDV.DBF"), QByteArray("\x03\x7e\x01\x01", 4)},
                                {QStringLiteral("knjige/KIR.pdf"), QByteArray("%PDF-1.4\n%%EOF\n")}},
                               {QStringLiteral("123"), QStringLiteral("100000024"), QStringLiteral("2026-01-01"),
                                QStringLiteral("2026-01-31"), QString(64, u'a')}));
    // The menu harness reads an ICH choice file when the first byte is odd.
    Corpus menus(root, QStringLiteral("zuv_menu_fuzz"));
    Corpus layouts(root, QStringLiteral("zuv_frp_fuzz"));
    for (const char* folder : {"/appserver/resources/demo_apl", "/appserver/resources/demo_vat/APL"}) {
        menus.addFiles(source + QLatin1String(folder), {QStringLiteral("*.MNU"), QStringLiteral("*.mnu")}, QByteArray(1, '\0'));
        menus.addFiles(source + QLatin1String(folder), {QStringLiteral("*.ICH"), QStringLiteral("*.ich")}, QByteArray(1, '\1'));
        layouts.addFiles(source + QLatin1String(folder), {QStringLiteral("*.FRP"), QStringLiteral("*.frp")});
    }
    layouts.add("COLUMNS={'Šifra','Količina'}\nFIELDS={'SIFRA','KOL'}\nTRANS={'',''}\nTOTAL={'','KOL'}\nTITLE\nTEXT=Naslov #X10\n");
    Corpus access(root, QStringLiteral("zuv_access_reader_fuzz"));
    access.addFiles(source + QStringLiteral("/testdata/access"), {QStringLiteral("*.mdb")});
    // Listed separately because addFiles does not go into subfolders.
    access.addFiles(source + QStringLiteral("/testdata/access/damaged"), {QStringLiteral("*.mdb")});
    Corpus pictures(root, QStringLiteral("zuv_fisk_qr_decode_fuzz"));
    // The pixels of a new QImage are undefined until fill(). The code is drawn into 140 of 160
    // pixels, which leaves 10 white ones on each side as the light border a QR code needs.
    QImage qr(160, 160, QImage::Format_RGB32);
    qr.fill(Qt::white);
    {
        // The painter has to be gone before the image is saved, hence the block.
        QPainter painter(&qr);
        zuvPaintBarcode(painter, QRectF(10, 10, 140, 140), ZuvBarcodeKind::Qr,
                        QStringLiteral("https://suf.purs.gov.rs/v/?vl=A0FBQUFBQUFBQUFBQUFBQUFBQUFBQUE="), false, ZuvPdfFace());
    }
    // PNG and BMP keep the drawn pixels exactly, while JPG blurs the edges of the modules. The
    // array is new in each round, so every seed holds one picture.
    for (const char* format : {"PNG", "BMP", "JPG"}) {
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        qr.save(&buffer, format);
        pictures.add(bytes);
    }
}

} // namespace

int main(int argc, char** argv)
{
    // The sample PDFs are drawn with fonts, which need the (offscreen) GUI application.
    QGuiApplication app(argc, argv);
    // Checked only after the application object exists: Qt takes its own options, such as
    // -platform offscreen, out of argc and argv, and just the two folders should be left.
    if (argc != 3) {
        std::fprintf(stderr, "usage: zuv_fuzz_seeds <corpus folder> <source folder>\n");
        return 2;
    }
    // Arguments arrive in the system's 8-bit encoding, so folder names beyond ASCII need this
    // conversion.
    const QString root = QString::fromLocal8Bit(argv[1]);
    const QString source = QString::fromLocal8Bit(argv[2]);
    bankSeeds(root);
    fiscalSeeds(root);
    xbaseSeeds(root);
    documentSeeds(root, source);
    receiptPageSeeds(root, source);
    draftSeeds(root);
    readerSeeds(root, source);
    uploadSeeds(root, source);
    return 0;
}
