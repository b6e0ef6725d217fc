/*
 * Checks the XML reader from the outside: generated samples of each dialect must give their
 * expected documents, short handwritten files pin the rules for aliases, text, directions and
 * totals, and broken or oversized ones must fail with an exact message. Most failure tests go
 * through readError, which turns the exception into text that can be compared. The file builders
 * in the middle, such as intesa and genericHead, produce otherwise acceptable input, so that a
 * test changes just the part it is about.
 */
#include "bank/readers/bank_xml_reader.h"
#include "bank/readers/bank_text_decoding.h"
#include "testing/bank/bank_text_samples.h"
#include "testing/bank/bank_tools.h"
#include "testing/zuv_test_support.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace zuv {
namespace {

using test::BankSampleEncoding;

// Returns a marker instead of failing when nothing is thrown, so the comparison in the test prints
// which text was wrongly accepted. Other exception types are not caught and fail the test by
// themselves.
QString readError(const QString& text)
{
    try {
        BankXmlReader::read(text);
    } catch (const BankFormatError& error) {
        return error.message();
    }
    return QStringLiteral("<no error>");
}

const BankValue& value(const BankMap& map, const char* key)
{
    // Static because the function returns a reference, which must outlive the call when the key is
    // absent.
    static const BankValue missing;
    const BankValue* found = map.find(QString::fromLatin1(key));
    return found != nullptr ? *found : missing;
}

QString docText(const BankStatement& statement, const char* key)
{
    return value(statement.document(), key).text();
}

qint64 docInteger(const BankStatement& statement, const char* key)
{
    return value(statement.document(), key).toInteger();
}

// The index is not checked here; the caller has to know that the item exists, usually by an ASSERT
// on the size.
QString itemText(const BankStatement& statement, int index, const char* key)
{
    return value(statement.items()[size_t(index)].map(), key).text();
}

// Pairs two builders that take the same sample: one writes it as XML, the other gives the document
// the reader should make of it.
struct DialectCase
{
    const char* name;
    QString (*xml)(const test::BankSampleStatement&);
    BankMap (*document)(const test::BankSampleStatement&);
};

// A row added here is covered by both the document test and the xmllint test.
const QList<DialectCase> kDialects = {
    {"generic", &test::bankSampleGenericXml, &test::bankSampleGenericDocument},
    {"addiko", &test::bankSampleAddikoXml, &test::bankSampleAddikoDocument},
    {"intesa", &test::bankSampleIntesaXml, &test::bankSampleIntesaDocument},
};

TEST(BankXmlReader, ReadsEachDialectsSampleToItsDocument)
{
    const test::BankSampleStatement sample = test::bankSampleStatement(11, 160);
    for (const DialectCase& dialect : kDialects) {
        const QString xml = dialect.xml(sample);
        const QByteArray expected = bankJson(dialect.document(sample));
        // The expected document is built once per dialect, since the encoding of the bytes must
        // not show in the result. Decoding happens in decodeBankText; the reader sees the same
        // kind of text each time.
        for (BankSampleEncoding encoding : {BankSampleEncoding::Utf8, BankSampleEncoding::Utf8Bom,
                                            BankSampleEncoding::Utf16Le, BankSampleEncoding::Utf16Be,
                                            BankSampleEncoding::Windows1250}) {
            const BankStatement statement = BankXmlReader::read(decodeBankText(test::bankSampleEncode(xml, encoding)));
            // Comparing the JSON covers the whole document, so an extra or missing key fails as
            // well as a wrong value.
            EXPECT_EQ(bankJson(statement.document()), expected) << dialect.name << int(encoding);
            EXPECT_NO_THROW(statement.validateArithmetic()) << dialect.name;
        }
    }
}

// Runs the samples through a second parser, so that a mistake in the builders is not hidden by
// pugixml accepting it.
TEST(BankXmlReader, SamplesAreWellFormedForXmllint)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QStringList paths;
    for (const DialectCase& dialect : kDialects) {
        const QString path = dir.filePath(QString::fromLatin1(dialect.name) + QStringLiteral(".xml"));
        // Declared inside the loop so that its destructor flushes and closes each file before
        // xmllint opens it.
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(dialect.xml(test::bankSampleStatement(6)).toUtf8());
        paths.append(path);
    }
    // All files go into one run; with --noout xmllint prints no document, and a nonzero exit code
    // means that at least one file failed.
    const test::BankToolRun run = test::runBankTool(QStringLiteral("xmllint"), QStringList{QStringLiteral("--noout")} + paths);
    EXPECT_EQ(run.exitCode, 0) << run.err.constData();
}

TEST(BankXmlReader, GenericHeaderPrefersAttributesAndFallsThroughAliases)
{
    const QString account = test::bankSampleAccount(205, 42);
    // Each header field tests one step of the lookup: the BrojIzvoda attribute 7 beats the child 8
    // and the later alias 9, the empty PIB attribute falls through to Pib, and the empty Racun
    // falls through to Partija.
    const BankStatement statement = BankXmlReader::read(QStringLiteral(
        "<TransakcioniRacunPrivredaIzvod>"
        "<Zaglavlje BrojIzvoda=\"7\" PIB=\"\"><Racun></Racun><Partija>%1</Partija><BrojIzvoda>8</BrojIzvoda>"
        "<IzvodID>9</IzvodID><DatumIzvoda>2024-01-31</DatumIzvoda><Pib>101</Pib><KomitentNaziv>Firma</KomitentNaziv>"
        "<NovoStanje>10,00</NovoStanje><UkupnoOdobrenje>10,00</UkupnoOdobrenje></Zaglavlje>"
        "<Stavke><Potrazuje>10,00</Potrazuje><Opis1>drugi</Opis1></Stavke>"
        "<Prom><Opis>prvi</Opis><Opis>ne</Opis></Prom>"
        "</TransakcioniRacunPrivredaIzvod>").arg(account));
    EXPECT_EQ(docText(statement, "parser_id"), QStringLiteral("xml-TransakcioniRacunPrivredaIzvod-1"));
    EXPECT_EQ(docText(statement, "account"), test::bankSampleHyphenated(account));
    EXPECT_EQ(docText(statement, "number"), QStringLiteral("7"));
    EXPECT_EQ(docText(statement, "currency"), QStringLiteral("RSD"));
    EXPECT_EQ(docText(statement, "pib"), QStringLiteral("101"));
    EXPECT_EQ(docText(statement, "company_name"), QStringLiteral("Firma"));
    // No PrethodnoStanje is given, so opening is 0; with a credit of 1000 and no debit the closing
    // balance of 1000 adds up, which validateArithmetic confirms at the end.
    EXPECT_EQ(docInteger(statement, "opening_minor"), 0);
    EXPECT_EQ(docInteger(statement, "credit_minor"), 1000);
    EXPECT_FALSE(statement.document().contains(QStringLiteral("pib_source")));
    ASSERT_EQ(statement.items().size(), 2u);
    // Prom items come before Stavke items, whatever the document order.
    EXPECT_EQ(itemText(statement, 0, "description"), QStringLiteral("prvi"));
    // This Stavke item stands first in the file and still comes second. Its text arrives through
    // Opis1, the second alias of the description.
    EXPECT_EQ(itemText(statement, 1, "description"), QStringLiteral("drugi"));
    EXPECT_EQ(value(statement.items()[1].map(), "credit_minor").toInteger(), 1000);
    EXPECT_NO_THROW(statement.validateArithmetic());
}

// Without a Zaglavlje the root itself serves as the header, and a statement with no items is valid
// input for the reader.
TEST(BankXmlReader, GenericHeaderWithoutZaglavljeAndWithoutItems)
{
    const QString account = test::bankSampleAccount(160, 99);
    const BankStatement statement = BankXmlReader::read(
        QStringLiteral("<Izvod><Racun>%1</Racun><BrojIzvoda>3</BrojIzvoda><DatumIzvoda>1.2.2024</DatumIzvoda>"
                       "<Valuta>EUR</Valuta><PrethodnoStanje>-5,00</PrethodnoStanje><NovoStanje>-5,00</NovoStanje></Izvod>")
            .arg(account));
    // The day comes first in the dotted form: 1.2.2024 is the first of February.
    EXPECT_EQ(docText(statement, "date"), QStringLiteral("2024-02-01"));
    EXPECT_EQ(docText(statement, "currency"), QStringLiteral("EUR"));
    // The minus sign survives the conversion, so "-5,00" is -500.
    EXPECT_EQ(docInteger(statement, "opening_minor"), -500);
    EXPECT_TRUE(statement.items().empty());
}

TEST(BankXmlReader, TextIsEveryTextAndCdataInsideUntrimmed)
{
    const QString account = test::bankSampleAccount(160, 99);
    const BankStatement statement = BankXmlReader::read(QStringLiteral(
        "<Izvod><Racun>%1</Racun><BrojIzvoda>3</BrojIzvoda><DatumIzvoda>1.2.2024</DatumIzvoda>"
        "<Prom Opis=\"atribut\" x:dodatak=\"1\" xmlns:x=\"urn:x\"><NazivNal> A <b>B</b><![CDATA[<C>]]> </NazivNal>"
        "<RacunNal>RS35160000000000009912</RacunNal><Opis9>x</Opis9><DatumValute>bilo šta</DatumValute>"
        "<x:dodatak>2</x:dodatak></Prom></Izvod>").arg(account));
    const BankMap& item = statement.items()[0].map();
    // The text nodes " A ", "B", the CDATA "<C>" and the closing blank are joined in document
    // order, and the blanks at both ends stay.
    EXPECT_EQ(value(item, "partner_name").text(), QStringLiteral(" A B<C> "));
    // The letters keep this account from being normalized, so it must come back as written instead
    // of failing the whole statement.
    EXPECT_EQ(value(item, "partner_account").text(), QStringLiteral("RS35160000000000009912"));
    EXPECT_EQ(value(item, "description").text(), QStringLiteral("atribut"));
    EXPECT_EQ(value(item, "value_date").text(), QStringLiteral("bilo šta"));
    const BankMap& fields = value(item, "source_fields").map();
    // Attributes come first, then children, each under its local name. The namespace declaration
    // is an attribute like the others, so "xmlns:x" ends up as the key "x"; the replacement puts
    // that into the expected list. The name dodatak occurs twice in the item but once as a key.
    EXPECT_EQ(fields.keys(), (QStringList{QStringLiteral("Opis"), QStringLiteral("dodatak"), QStringLiteral("xmlns:x"),
                                          QStringLiteral("NazivNal"), QStringLiteral("RacunNal"), QStringLiteral("Opis9"),
                                          QStringLiteral("DatumValute")}).replaceInStrings(QStringLiteral("xmlns:x"), QStringLiteral("x")));
    // The child of the same local name replaces the attribute's value in its place.
    EXPECT_EQ(value(fields, "dodatak").text(), QStringLiteral("2"));
}

// The root is matched by its local name, so the generic reader is chosen; its fields are looked up
// by full name, so b:Racun is not found. The error is therefore about the account and not about
// the format.
TEST(BankXmlReader, PrefixedNamesAreNotFound)
{
    EXPECT_EQ(readError(QStringLiteral("<b:Izvod xmlns:b=\"urn:b\"><b:Racun>160000000000009999</b:Racun></b:Izvod>")),
              QStringLiteral("Neispravan broj računa."));
}

TEST(BankXmlReader, AddikoPaymentCodeAndItems)
{
    const QString account = test::bankSampleAccount(165, 7);
    // Ukupno stands between the items to show that an unknown element is skipped without using up
    // a number: the last Odliv is still item 3.
    const BankStatement statement = BankXmlReader::read(QStringLiteral(
        "<Izvod><Racun>%1</Racun><BrojIzvoda>2</BrojIzvoda><DatumIzvoda>2024-05-06</DatumIzvoda>"
        "<Izvrseni><Priliv><Svrha>289 Uplata</Svrha><Iznos>1.000,00</Iznos><TekuciRacun>160-99-45</TekuciRacun></Priliv>"
        "<Ukupno>x</Ukupno><Odliv><Svrha>Provizija</Svrha><Iznos>2,50</Iznos></Odliv>"
        "<Odliv><Svrha>12 kratko</Svrha></Odliv></Izvrseni></Izvod>").arg(account));
    // A root named like the generic one: the child Izvrseni makes it an Addiko file.
    EXPECT_EQ(docText(statement, "parser_id"), QStringLiteral("xml-addiko-1"));
    ASSERT_EQ(statement.items().size(), 3u);
    EXPECT_EQ(itemText(statement, 0, "payment_code"), QStringLiteral("289"));
    // The short middle part is filled with zeros to 13 digits, giving 18 digits in all.
    EXPECT_EQ(itemText(statement, 0, "partner_account"), QStringLiteral("160-0000000000099-45"));
    EXPECT_EQ(value(statement.items()[0].map(), "credit_minor").toInteger(), 100000);
    EXPECT_EQ(itemText(statement, 1, "payment_code"), QString());
    EXPECT_EQ(value(statement.items()[1].map(), "debit_minor").toInteger(), 250);
    EXPECT_EQ(itemText(statement, 2, "payment_code"), QString());
    // An item without Iznos is kept with an amount of 0.
    EXPECT_EQ(value(statement.items()[2].map(), "debit_minor").toInteger(), 0);
    EXPECT_EQ(value(statement.items()[2].map(), "sequence").toInteger(), 3);
}

// Builds one Intesa statement around the given items. By default the count attribute is right,
// because %n is replaced by the number of stmttrn elements; a test passes other text for count or
// ledger to break just that part.
QString intesa(const QString& transactions, const QString& count = QStringLiteral("count=\"%n\""),
               const QString& ledger = QStringLiteral("<ledgerbal><balamt>100.00</balamt><dtasof>2024-03-05T12:00:00</dtasof></ledgerbal>"))
{
    const int items = int(transactions.count(QStringLiteral("<stmttrn>")));
    QString countText = count;
    countText.replace(QStringLiteral("%n"), QString::number(items));
    // One arg call with four strings replaces all places in a single pass, so a percent sign
    // inside the transactions is not taken for a placeholder.
    return QStringLiteral("<stmtrs><acctid>%1</acctid><stmtnumber>4</stmtnumber><curdef>RSD</curdef>"
                          "<trnlist %2>%3</trnlist>%4<PID>101234567</PID></stmtrs>")
        .arg(test::bankSampleAccount(160, 4), countText, transactions, ledger);
}

// One item holds its name directly and the other in a payeeinfo block, so together they cover both
// places where the reader looks for the partner.
const QString kDebit30 = QStringLiteral("<stmttrn><benefit>debit</benefit><trnamt>30.00</trnamt><name>A</name></stmttrn>");
const QString kCredit50 = QStringLiteral("<stmttrn><benefit>credit</benefit><trnamt>50.00</trnamt>"
                                         "<payeeinfo><name>B</name></payeeinfo></stmttrn>");

TEST(BankXmlReader, IntesaDerivesOpeningAndTurnovers)
{
    const BankStatement statement = BankXmlReader::read(intesa(kDebit30 + kCredit50));
    // Closing 10000 plus debit 3000 minus credit 5000 gives 8000; the file itself states just the
    // closing balance.
    EXPECT_EQ(docInteger(statement, "opening_minor"), 8000);
    EXPECT_EQ(docInteger(statement, "debit_minor"), 3000);
    EXPECT_EQ(docInteger(statement, "credit_minor"), 5000);
    EXPECT_EQ(docInteger(statement, "closing_minor"), 10000);
    // The ledger date carries a time of day, which is dropped.
    EXPECT_EQ(docText(statement, "date"), QStringLiteral("2024-03-05"));
    // Without an extension block the statement element itself holds the PID.
    EXPECT_EQ(docText(statement, "pib"), QStringLiteral("101234567"));
    EXPECT_EQ(itemText(statement, 0, "partner_name"), QStringLiteral("A"));
    EXPECT_EQ(itemText(statement, 1, "partner_name"), QStringLiteral("B"));
    EXPECT_EQ(value(statement.document(), "derived_fields").list().size(), 3u);
    EXPECT_NO_THROW(statement.validateArithmetic());
}

TEST(BankXmlReader, BrokenFilesFailWithTheirMessage)
{
    const QString account = test::bankSampleAccount(160, 1);
    // The cases follow the reader's checks, and the expected text tells which check stopped the
    // file. An earlier check must not fire first: the generic file with the amount 1.2.3, for
    // instance, needs a good account and date to get that far. The last three show that
    // declarations are sought in the raw text, in any letter case and even inside a comment or
    // CDATA.
    const QList<std::pair<QString, QString>> cases = {
        {QStringLiteral("<Racuni><Racun>1</Racun></Racuni>"), QStringLiteral("Nepodržan XML format izvoda.")},
        {QStringLiteral("<stmtrslist>%1%1</stmtrslist>").arg(intesa(kDebit30)),
         QStringLiteral("XML mora sadržati tačno jedan izvod.")},
        {QStringLiteral("<stmtrslist></stmtrslist>"), QStringLiteral("XML mora sadržati tačno jedan izvod.")},
        {QStringLiteral("<stmtrs><acctid>%1</acctid></stmtrs>").arg(account), QStringLiteral("Nedostaju stavke izvoda.")},
        {intesa(QString(kCredit50).replace(QStringLiteral(">credit<"), QStringLiteral(">Credit<"))),
         QStringLiteral("Nepoznat smer stavke izvoda.")},
        {intesa(QStringLiteral("<stmttrn><trnamt>1.00</trnamt></stmttrn>")), QStringLiteral("Nepoznat smer stavke izvoda.")},
        {intesa(kDebit30 + kCredit50, QStringLiteral("count=\"3\"")), QStringLiteral("Broj XML stavki nije usaglašen.")},
        {intesa(kDebit30, QString()), QStringLiteral("Broj XML stavki nije usaglašen.")},
        {intesa(kDebit30, QStringLiteral("count=\"jedan\"")), QStringLiteral("Broj XML stavki nije usaglašen.")},
        {intesa(kDebit30, QStringLiteral("count=\"%n\""), QString()), QStringLiteral("Nedostaje završno stanje izvoda.")},
        {intesa(QString(kDebit30).replace(QStringLiteral("30.00"), QStringLiteral("30.001"))),
         QStringLiteral("Neispravan iznos: 30.001")},
        {intesa(kDebit30, QStringLiteral("count=\"%n\""), QStringLiteral("<ledgerbal><dtasof>1999-01-01</dtasof></ledgerbal>")),
         QStringLiteral("Neispravan datum izvoda.")},
        {QStringLiteral("<Izvod><Racun>%1</Racun><DatumIzvoda>2024-02-30</DatumIzvoda></Izvod>").arg(account),
         QStringLiteral("Neispravan datum izvoda.")},
        {QStringLiteral("<Izvod><Racun>12345</Racun></Izvod>"), QStringLiteral("Neispravan broj računa.")},
        {QStringLiteral("<Izvod><Racun>%1</Racun><DatumIzvoda>2024-02-03</DatumIzvoda><NovoStanje>1.2.3</NovoStanje></Izvod>")
             .arg(account),
         QStringLiteral("Neispravan iznos: 1.2.3")},
        {QStringLiteral("<?xml version=\"1.0\"?><!DOCTYPE Izvod [<!ENTITY a \"b\">]><Izvod/>"),
         QStringLiteral("XML entiteti nisu podržani.")},
        {QStringLiteral("<!-- <!doctype x> --><Izvod/>"), QStringLiteral("XML entiteti nisu podržani.")},
        {QStringLiteral("<Izvod><![CDATA[<! ENTITY]]></Izvod>"), QStringLiteral("XML entiteti nisu podržani.")},
    };
    // The XML is added to the failure output because the loop would otherwise not tell which case
    // broke.
    for (const auto& [xml, message] : cases)
        EXPECT_EQ(readError(xml), message) << xml.toStdString();
}

TEST(BankXmlReader, TextThatIsNoXmlFailsWithTheParsersMessage)
{
    // The two roots get through the parser and are stopped by the root count in read, whose
    // message begins the same way. The prefix alone is compared, as the rest holds the parser's
    // own description and the byte position.
    for (const QString& text : {QString(), QStringLiteral("<Izvod>"), QStringLiteral("<a></b>"),
                                QStringLiteral("<Izvod/><Izvod/>"), QStringLiteral("obican tekst")})
        EXPECT_TRUE(readError(text).startsWith(QStringLiteral("XML izvoda nije ispravan: "))) << readError(text).toStdString();
}

// A hostile file is refused with its own text within a second and well under 100 MB.
void expectRefusedCheaply(const QString& xml, const QString& message)
{
    // Started after the caller has built the text, so the probe measures the reader's cost and not
    // that of building the input.
    const test::CostProbe probe;
    EXPECT_EQ(readError(xml), message);
    EXPECT_LT(probe.elapsedMs(), 1000) << message.toStdString();
    EXPECT_LT(probe.peakGrowthBytes(), 100 << 20) << message.toStdString();
}

// Leaves the Izvod element open; callers append their items and the closing tag. Account and date
// are valid because the reader parses them before it counts items, and a bad one would hide the
// limit under test.
QString genericHead()
{
    return QStringLiteral("<Izvod><Racun>%1</Racun><DatumIzvoda>2024-02-03</DatumIzvoda>").arg(test::bankSampleAccount(160, 1));
}

QString repeated(const QString& piece, int count)
{
    QString out;
    // The final size is known, so the text is built in one allocation even for millions of pieces.
    out.reserve(piece.size() * count);
    for (int i = 0; i < count; ++i)
        out += piece;
    return out;
}

TEST(BankXmlReader, RefusesDeepNestingBeforeWalkingIt)
{
    // The text of an element once recursed per level and ran off the stack from 250,000 levels on.
    const QString deep = QString::fromUtf8(test::nestedXml(400000, "Opis", genericHead().toUtf8() + "<Prom>", "</Prom></Izvod>"));
    // 400,000 nested elements stay below the limit of 1,000,000 elements, so it is the depth check
    // that has to refuse the file.
    expectRefusedCheaply(deep, QStringLiteral("XML izvoda nije ispravan: previše ugnježdenih elemenata (najviše 256)."));
}

TEST(BankXmlReader, RefusesMoreItemsFieldsAndElementsThanAStatementHolds)
{
    // Four million empty items under the size cap once took gigabytes; they are counted unparsed.
    expectRefusedCheaply(genericHead() + repeated(QStringLiteral("<Prom/>"), 4000000) + "</Izvod>",
                         QStringLiteral("XML izvoda ima previše elemenata (najviše 1000000)."));
    const QString tooMany = QStringLiteral("Izvod ima previše stavki (najviše 100000).");
    // One item above the limit, and far below the element limit, so the file is parsed and then
    // stopped by the item count.
    expectRefusedCheaply(genericHead() + repeated(QStringLiteral("<Prom/>"), 100001) + "</Izvod>", tooMany);
    // Neither name is over the limit alone; the sum of 50001 and 50000 is.
    expectRefusedCheaply(genericHead() + repeated(QStringLiteral("<Stavke/>"), 50001) + repeated(QStringLiteral("<Prom/>"), 50000)
                             + "</Izvod>",
                         tooMany);
    // Each of these items has four elements, about 400,000 in all, which still passes the element
    // check and reaches the item count.
    expectRefusedCheaply(intesa(repeated(kDebit30, 100001)), tooMany);
    expectRefusedCheaply(QStringLiteral("<Izvod><Izvrseni>%1</Izvrseni></Izvod>").arg(repeated(QStringLiteral("<Priliv/>"), 100001)),
                         tooMany);
    // One item with 80,000 fields once took seconds: every field scanned the ones before it.
    const QString tooWide = QStringLiteral("Stavka izvoda ima previše polja (najviše 200).");
    QString wide;
    for (int i = 0; i < 80000; ++i)
        wide += QStringLiteral("<F%1/>").arg(i);
    // The 80,000 fields are below the element limit, so the count per item has to catch them
    // before they are copied.
    expectRefusedCheaply(genericHead() + "<Prom>" + wide + "</Prom></Izvod>", tooWide);
    expectRefusedCheaply(intesa("<stmttrn><benefit>debit</benefit>" + wide + "</stmttrn>"), tooWide);
    QString attributes;
    // Attributes count like child elements: 201 of them are one too many although the item has no
    // children.
    for (int i = 0; i < 201; ++i)
        attributes += QStringLiteral(" a%1=\"x\"").arg(i);
    EXPECT_EQ(readError(genericHead() + "<Prom" + attributes + "/></Izvod>"), tooWide);
    // Exactly at the limits a statement is read.
    EXPECT_EQ(BankXmlReader::read(genericHead() + repeated(QStringLiteral("<Prom/>"), 100000) + "</Izvod>").items().size(),
              size_t(100000));
    QString widest;
    // The names must differ, because equal ones would fall together in the map and the size below
    // would be under 200.
    for (int i = 0; i < 200; ++i)
        widest += QStringLiteral("<F%1>%1</F%1>").arg(i);
    const BankStatement statement = BankXmlReader::read(genericHead() + "<Prom>" + widest + "</Prom></Izvod>");
    EXPECT_EQ(statement.items()[0].map().find(QStringLiteral("source_fields"))->map().size(), 200);
}

TEST(BankXmlReader, DoesNotValidateTheArithmetic)
{
    test::BankSampleStatement sample = test::bankSampleStatement(3, 160);
    QString xml = test::bankSampleGenericXml(sample);
    // A 9 put before the closing balance leaves a readable amount that no longer fits the other
    // totals, so read accepts the file and the separate validation refuses it.
    xml.replace(QStringLiteral("<NovoStanje>"), QStringLiteral("<NovoStanje>9"));
    const BankStatement statement = BankXmlReader::read(xml);
    EXPECT_THROW(statement.validateArithmetic(), BankFormatError);
}

} // namespace
} // namespace zuv
