// The AOP.INI mapping, the control rules over stored position values and the state form XML,
// each XML read back by xmllint and python3's xml.etree.

#include "finance/aop/zuv_aop_calculation.h"
#include "finance/aop/zuv_aop_formats.h"
#include "finance/aop/zuv_aop_xml_names.h"
#include "legacy/interpreter/zuv_error.h"

#include <gtest/gtest.h>

#include <QProcess>
#include <QTemporaryDir>
#include <QFile>

#include <functional>

using namespace zuv;
using namespace zuv::aop;

namespace {

// An empty tip marks the row of a form itself, so positions() leaves it out, and naziv becomes the
// title in that form's XML document.
QJsonObject form(const char* code, const char* name = "Obrazac")
{
    return {{"tip", ""}, {"sifra", code}, {"naziv", name}};
}

// The code is the form, a four-digit number, "-" and a suffix that is blank for the plain
// position. Amounts are JSON text, as in "1234.5", so a test can also store text that is no
// number. Prices left out are "0", which the XML export writes as an empty value.
QJsonObject position(const QString& code, const QString& cena1, const QString& cenap = "0", const QString& cena2 = "0",
                     const QString& naziv = {})
{
    return {{"tip", "*"}, {"sifra", code}, {"cena1", cena1}, {"cenap", cenap}, {"cena2", cena2}, {"naziv", naziv}};
}

// An entry such as '2$.-' reads as column label 2, then after "$" the field and the code suffix:
// ":" takes cena1, "." cenap and "%" cena2, and "-" is the plain position. The lines end in LF, CR
// LF and a lone CR on purpose, since each of these must end a line. The text after the closing
// brace is ignored.
const char* kMapping = "[AOP]\n"
                       "; komentar\n"
                       "BS:0001-0999 -> {'1$:-', '2$.-', '3$%-'} ostatak\r\n"
                       "BS:0500-0600 -> {'9$:-'}\r"
                       "BU:1001-1099 -> {'X$:-'}\n";

// Turns the outcome of a call into one text to compare: the message of a ZuvError, "missing " with
// the reference of a MissingAop, or empty text when nothing was thrown. Another exception type
// passes through and fails the test.
QString error(const std::function<void()>& call)
{
    try {
        call();
    } catch (const ZuvError& e) {
        return e.message();
    } catch (const MissingAop& e) {
        return QStringLiteral("missing ") + e.reference();
    }
    return {};
}

// The amounts are picked so that rules can be worked out by hand: 0001 = 0002 + 0003 is 100 = 40 +
// 60 in the first column. BS0003-2 is a second position of number 0003 with its own suffix, there
// to show where a suffixed code is used and where it is passed over.
QJsonArray demoRows()
{
    return QJsonArray{form("BS", "Bilans stanja"),
                      position("BS0001- ", "100", "90", "80"),
                      position("BS0002- ", "40", "30", "20"),
                      position("BS0003- ", "60", "60", "60"),
                      position("BS0003-2", "7"),
                      position("BS0010- ", "-3"),
                      form("BU", "Bilans uspeha"),
                      position("BU1001- ", "1234.5"),
                      position("BU1002- ", "-0.5", "0", "0", " Prihodi & rashodi "),
                      position("BU1003- ", "0.4", "0", "0", "   ")};
}

} // namespace

// The first line whose range holds the number decides, so 0550 keeps the three columns of
// 0001-0999. Both a number past the end of a range (1100 after 1099) and an unknown form give a
// null pointer, not an exception.
TEST(AopFormats, MappingLinesAreReadInFileOrder)
{
    ZuvAopFormats f(QJsonArray{}, kMapping);
    f.initialize();
    ASSERT_EQ(f.mappings().size(), 3u);
    EXPECT_EQ(f.mappings()[0].columns, (QStringList{"1$:-", "2$.-", "3$%-"}));
    // The overlapping second line of BS changes nothing inside the first range.
    ASSERT_NE(f.mapping("BS", "0550"), nullptr);
    EXPECT_EQ(f.mapping("BS", "0550")->columns.size(), 3);
    EXPECT_EQ(f.mapping("BU", "1050")->columns, QStringList{"X$:-"});
    EXPECT_EQ(f.mapping("BU", "1100"), nullptr);
    EXPECT_EQ(f.mapping("NT", "0001"), nullptr);
}

// A line without the shape form, colon, range, arrow and braces is skipped, as with "BS 0001-0999"
// or a bare 'a', and only a file with no mapping left is refused. A line that has the shape but a
// bad group is refused at once. The reported row counts from 1 and includes comments and blank
// lines, which is why the third case names row 3.
TEST(AopFormats, MappingFailures)
{
    struct Case
    {
        const char* text;
        const char* message;
    } cases[] = {
        {"", "AOP.INI nema definisana mapiranja"},
        {"[AOP]\n; BS:0001-0999\nBS 0001-0999 -> {'1$:-'}\n", "AOP.INI nema definisana mapiranja"},
        {"BS:0001-0999 -> {'1$:-'}\nBU:1001-1099 -> {1, 2}\n", "Neispravno AOP.INI mapiranje u redu 2"},
        {"BS:0001-0999 -> {'1$:-'}\n\nBU:1001-1099 -> {'a', .T.}\n", "Neispravno AOP.INI mapiranje u redu 3"},
        // A type failure of the group's expression, which the interpreter does not throw as its error.
        {"; mapiranje\nBS:0001-0999 -> {'2$.'$3}\n", "Neispravno AOP.INI mapiranje u redu 2: Neispravan tip operanda za $"},
        {"BS:0001-0999 -> {'1$:-',}", "Neispravno AOP.INI mapiranje u redu 1"},
        {"BS:0001-0999 -> {'1$:-'}\nBU:1001-1099 -> {'a' +}\n", "Neispravno AOP.INI mapiranje u redu 2: "},
        {"BS:0001-0999 -> 'a'\n", "AOP.INI nema definisana mapiranja"},
    };
    for (const Case& c : cases) {
        ZuvAopFormats f(QJsonArray{}, QString::fromUtf8(c.text));
        const QString message = QString::fromUtf8(c.message);
        // The message is taken from a fresh object for each case, so one refused mapping cannot
        // affect the next.
        const QString got = error([&] { f.initialize(); });
        // A message ending in ": " is followed by the interpreter's own text.
        if (message.endsWith(QStringLiteral(": ")))
            EXPECT_TRUE(got.startsWith(message) && got.size() > message.size()) << c.text << " " << got.toStdString();
        else
            EXPECT_EQ(got, message) << c.text;
    }
}

// The braces are evaluated as an expression of the interpreter, so LOWER and "+" produce ordinary
// entries. RUNCMD has to be refused, but the wording of the refusal is left open.
TEST(AopFormats, CoreFunctionsWorkInsideAMappingGroupButNoProgramRuns)
{
    ZuvAopFormats f(QJsonArray{}, "BS:0001-0999 -> {LOWER('1$:-'), '2' + '$.-'}");
    f.initialize();
    EXPECT_EQ(f.mappings()[0].columns, (QStringList{"1$:-", "2$.-"}));
    ZuvAopFormats run(QJsonArray{}, "BS:0001-0999 -> {RUNCMD('X')}");
    EXPECT_FALSE(error([&] { run.initialize(); }).isEmpty());
}

// Codes are compared without their trailing spaces, and only spaces count: a tab makes a code
// different and a value not blank. A null amount counts as 0, and a decimal comma raises
// ZuvNumberError instead of being read as 12 or 125.
TEST(AopFormats, CodeComparisons)
{
    EXPECT_TRUE(aopSame(u"BS0001- ", u"BS0001-"));
    EXPECT_TRUE(aopSame(u"BS0001-   ", u"BS0001- "));
    EXPECT_FALSE(aopSame(u"BS0001-1", u"BS0001-"));
    EXPECT_FALSE(aopSame(u"BS0001-\t", u"BS0001-"));
    EXPECT_TRUE(aopBlank(QJsonValue()));
    EXPECT_TRUE(aopBlank(QJsonValue(QJsonValue::Undefined)));
    EXPECT_TRUE(aopBlank(QString()));
    EXPECT_TRUE(aopBlank(QStringLiteral("   ")));
    EXPECT_FALSE(aopBlank(QStringLiteral(" \t")));
    EXPECT_EQ(aopNumber(QJsonValue()).toString(), "0");
    EXPECT_EQ(aopNumber(QStringLiteral("12.50")).toString(), "12.5");
    EXPECT_THROW(aopNumber(QStringLiteral("12,5")), ZuvNumberError);
}

// convert() drops the spaces, puts the value in place of each four-digit reference and keeps the
// rest as text to be evaluated later. Without a column the first mapped one is read. A range adds
// up plain positions only: 0001 to 0003 is 100 + 40 + 60 = 200, without the 7 of BS0003-2.
TEST(AopFormats, RuleSidesConvertToValues)
{
    ZuvAopFormats f(demoRows(), kMapping);
    f.initialize();
    struct Case
    {
        const char* side;
        const char* converted;
    } cases[] = {
        {"AOP 0001", "100"},
        {"aop-0001", "100"},
        {"0001 KOL. 2", "90"},
        {"0001 kol. 3", "80"},
        {"0001:2", "90"},
        {"AOP 0001 DO AOP 0003", "200"},
        {"0001..0003", "200"},
        {"0002 + 0003 KOL. 2", "30+60"},     // the column of the next ":" counts for both
        {"0001 + #15 - 7", "100+15-7"},      // literal numbers
        {"00010", "1000"},                   // four digits are a reference, the rest literal
        {"0001*2", "100*2"},                 // "*" and "/" stay operators
        {"0001 / 4", "100/4"},
        {"(0001 - 0002) >= 0", "(100-40)>=0"},
        {"0010", "-3"},
        {"1001 + 1002", "1234.5+-0.5"},      // a number found only in the second form
    };
    for (const Case& c : cases)
        EXPECT_EQ(f.convert(QString::fromUtf8(c.side)), QString::fromUtf8(c.converted)) << c.side;

    // A range whose end has fewer than four digits is refused with a ZuvError, while a number
    // found in no row raises MissingAop. check() depends on the difference: the first is an error
    // of the rule, the second only skips it.
    EXPECT_EQ(error([&] { f.convert("0001..00"); }), "Nepotpun AOP opseg");
    EXPECT_EQ(error([&] { f.convert("0777"); }), "missing 0777");
    // The column-2 position has its own code: column 2 of number 3 reads cenap of the plain one.
    EXPECT_EQ(f.value("0003", std::nullopt, "2").toString(), "60");
    EXPECT_EQ(error([&] { f.value("0003", std::nullopt, "7"); }), "Nema kolone 7 za BS-0003");
}

// Number 1500 has a row but no mapping line, so it is a mapping error and not a missing position.
TEST(AopFormats, ReferenceOutsideTheMappedRangeOrSuffix)
{
    QJsonArray rows = demoRows();
    rows.append(position("BS1500- ", "5"));
    rows.append(position("NT0001-1", "5"));
    ZuvAopFormats f(rows, "BS:0001-0999 -> {'1$:-', '2$.-1'}\nNT:0001-0002 -> {'1$:-'}\n");
    f.initialize();
    EXPECT_EQ(error([&] { f.value("1500", std::nullopt, ""); }), "Nema mapiranja kolone za BS-1500");
    // NT0001 exists only as a column-1 position: the mapped suffix "-" finds nothing.
    EXPECT_EQ(f.value("0001", std::nullopt, "1").toString(), "100");
    // With only the NT row present, the search cannot end at BS as it did above. The number exists
    // under another suffix, so the missing reference carries its form, unlike the bare 0777.
    ZuvAopFormats nt(QJsonArray{position("NT0001-1", "5")}, "NT:0001-0002 -> {'1$:-'}\n");
    nt.initialize();
    EXPECT_EQ(error([&] { nt.value("0001", std::nullopt, ""); }), "missing NT:0001");
    // An entry without the field sign and suffix passes initialize() and is refused only when a
    // value is read through it.
    ZuvAopFormats shortEntry(demoRows(), "BS:0001-0999 -> {'1$'}\n");
    shortEntry.initialize();
    EXPECT_TRUE(error([&] { shortEntry.value("0001", std::nullopt, ""); }).startsWith("Neispravna kolona"));
}

// Of the thirteen rules, 1, 5, 10 and 11 hold and leave no result, so nine are reported. An unmet
// condition makes a rule hold before its comparison is read: in rule 5, 40 > 1000 is false and
// 0777 is never looked up. Likewise rule 7 stops at 40 > 60. Rule 9 passes 40 <= 100 and fails at
// 100 <= 60.
TEST(AopFormats, ControlRulesReportFailedSkippedAndErroneousRules)
{
    ZuvAopFormats f(demoRows(), kMapping);
    f.initialize();
    const QString control = QString::fromUtf8(
        "Obrazac BS\n"
        "AOP: 0001 = 0777\n"                          // before any rule: ignored
        "Br.pravila: 1\n"
        "AOP: AOP 0001 = AOP 0002 + AOP 0003\n"       // holds
        "Komentar: Zbir\n"
        "Br.pravila: 2\n"
        "AOP: 0002 > 0003\n"
        "Komentar: Manje\n"
        "Napomena: Proveriti\n"
        "Odgovor: Stop i ispravka\n"
        "Br.pravila: 3\n"
        "AOP: 0001 = 0777\n"
        "Br.pravila: 4\n"
        "Komentar: bez AOP reda\n"
        "  Br.pravila: 5\n"
        "AOP: ako je 0002 > #1000 onda je 0777 = 0\n"  // condition false: holds despite the missing number
        "Br.pravila: 6\n"
        "AOP: 0003 > 0 i obrnuto\n"                   // the empty part after the keyword
        "Br.pravila: 7\n"
        "AOP: 0002 > 0003 i obrnuto 0777 = 1\n"       // the first part fails: failed, not skipped
        "Odgovor: STOP\n"
        "Br.pravila: 8\n"
        "AOP: 0001 \xe2\x89\xa5 0002\n"               // a sign outside the six operators
        "Br.pravila: 9\n"
        "AOP: 0002 <= 0001 <= 0003\n"                 // the second comparison fails
        "Br.pravila: 10\n"
        "AOP: 0001*2 = 200 i obrnuto 0001/4 = 25\n"
        "Br.pravila: 11\n"
        "AOP: 0003 = 0 ako je 0002 > 50\n"            // reverse order, condition false
        "Br.pravila: 12\n"
        "AOP: 0001 = 0999 + 1\n"
        "Br.pravila: 13\n"
        "AOP: 0001 = (0002\n");
    const QList<AopRuleResult> results = f.check(control);
    QStringList got;
    for (const AopRuleResult& r : results)
        got.append(r.pravilo + "|" + r.status + "|" + r.rezultat);
    // An assertion that ends the test, because the lines below index up to results[8].
    ASSERT_EQ(got.size(), 9) << got.join("\n").toStdString();
    // The status of a failed rule comes from its answer line: "Stop i ispravka" gives Stop, while
    // "STOP" in capitals (rule 7) and no answer at all (rule 9) give Upozorenje. Rule 13 is
    // compared separately, since its text comes from evaluating the open bracket and is only
    // required to be present.
    EXPECT_EQ(got.mid(0, 8), (QStringList{
                                 "2|Stop|",
                                 "3|Preskočeno|AOP 0777 ne postoji u bazi",
                                 "4|Greška pravila|Kontrolno pravilo nema poređenje",
                                 "6|Greška pravila|Kontrolno pravilo nema poređenje",
                                 "7|Upozorenje|",
                                 "8|Greška pravila|Kontrolno pravilo nema poređenje",
                                 "9|Upozorenje|",
                                 "12|Preskočeno|AOP 0999 ne postoji u bazi",
                             }))
        << got.join("\n").toStdString();
    EXPECT_EQ(results[8].pravilo, "13");
    EXPECT_EQ(results[8].status, "Greška pravila");
    EXPECT_FALSE(results[8].rezultat.isEmpty());
    EXPECT_EQ(results[0].uslov, "0002 > 0003");
    EXPECT_EQ(results[0].komentar, "Manje");
    EXPECT_EQ(results[0].napomena, "Proveriti");
    EXPECT_EQ(AopRuleResult::keys(), (QStringList{"Pravilo", "Status", "Uslov", "Komentar", "Napomena", "Rezultat"}));
}

// An empty control text and a text without a readable rule raise different messages. An AOP line
// counts only after a "Br.pravila:" line. An empty list therefore means that rules were read and
// all of them held.
TEST(AopFormats, ControlFileWithoutRules)
{
    ZuvAopFormats f(demoRows(), kMapping);
    f.initialize();
    EXPECT_EQ(error([&] { f.check(""); }), "Nema kontrolnih pravila za izabrani obrazac u APL folderu");
    EXPECT_EQ(error([&] { f.check("\n\n  \n"); }), "Kontrolni fajl nema čitljiva pravila");
    EXPECT_EQ(error([&] { f.check("AOP: 0001 = 100\n"); }), "Kontrolni fajl nema čitljiva pravila");
    EXPECT_TRUE(f.check("Br.pravila: 1\nAOP: 0001 = 100\n").isEmpty());
}

// The bad stored amount must end as a result of the one rule that reads it, with the offending
// text shown, and must not escape from check() and lose the other results.
TEST(AopFormats, StoredValueOfTextThatIsNoNumberIsARuleError)
{
    ZuvAopFormats f(QJsonArray{position("BS0001- ", "12,5")}, kMapping);
    f.initialize();
    const auto results = f.check("Br.pravila: 1\nAOP: 0001 = 0\n");
    ASSERT_EQ(results.size(), 1);
    EXPECT_EQ(results[0].status, "Greška pravila");
    EXPECT_TRUE(results[0].rezultat.contains("12,5"));
}

namespace {

// xmllint and python3 read the document; python prints what it found through the namespaces.
QString readBack(const QString& xml)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("form.xml");
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(xml.toUtf8());
    // Closed before the two programs start, so that the buffered text is in the file when they
    // read it.
    file.close();
    QProcess lint;
    lint.start("xmllint", {"--noout", path});
    EXPECT_TRUE(lint.waitForFinished(30000));
    EXPECT_EQ(lint.exitCode(), 0) << lint.readAllStandardError().toStdString();
    // Every lookup names its namespace, so an element put in the wrong one is not found and python
    // ends with an error. The numeric fields lie in the second namespace inside a container of the
    // first, while the text fields are wholly in the first. The output is one line: title, then
    // name=value pairs, with "nil" for an empty number.
    const QString script = QStringLiteral(R"(
import sys, xml.etree.ElementTree as ET
m = '{%1}'; a = '{%2}'; i = '{%3}'
root = ET.parse(sys.argv[1]).getroot()
assert root.tag == m + 'FiForma', root.tag
out = [root.find(m + 'Naziv').text]
for p in root.find(m + 'NumerickaPoljaForme').findall(a + 'NumerickoPolje'):
    v = p.find(a + 'Vrednosti')
    out.append(p.find(a + 'Naziv').text + '=' + ('nil' if v.get(i + 'nil') == 'true' else v.text))
for p in root.find(m + 'TekstualnaPoljaForme').findall(m + 'TekstualnoPolje'):
    out.append(p.find(m + 'Naziv').text + '=' + p.find(m + 'Vrednosti').text)
print('|'.join(out))
)")
                               .arg(kAopModelNamespace, kAopAppDefNamespace, kAopInstanceNamespace);
    QProcess py;
    py.start("python3", {"-c", script, path});
    EXPECT_TRUE(py.waitForFinished(30000));
    EXPECT_EQ(py.exitCode(), 0) << py.readAllStandardError().toStdString();
    return QString::fromUtf8(py.readAllStandardOutput()).trimmed();
}

} // namespace

// The XP row stands between the BS row and the BS positions, yet these still reach the BS
// document, so positions are assigned by their code and not by the row above them. XP itself has
// no positions and gives no document.
TEST(AopFormats, XmlDocumentsOfEveryForm)
{
    QJsonArray rows = demoRows();
    rows.insert(1, form("XP"));
    ZuvAopFormats f(rows, kMapping);
    f.initialize();
    const auto docs = f.exportXml("2026");
    ASSERT_EQ(docs.size(), 2u);
    EXPECT_EQ(docs[0].first, "BS_2026.XML");
    EXPECT_EQ(docs[1].first, "BU_2026.XML");
    EXPECT_TRUE(docs[0].second.startsWith("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<FiForma xmlns=\""));
    EXPECT_FALSE(docs[0].second.contains("\n<Naziv"));
    // Here column 2 of 0003 is 7, from the suffixed position BS0003-2, although a control rule
    // reads 60 from cenap of the plain one. Amounts of 0 come out as nil, as in columns 2 and 3 of
    // 0010.
    EXPECT_EQ(readBack(docs[0].second),
              "Bilans stanja|aop-0001-1=100|aop-0001-2=90|aop-0001-3=80|aop-0002-1=40|aop-0002-2=30|aop-0002-3=20"
              "|aop-0003-1=60|aop-0003-2=7|aop-0003-3=60|aop-0010-1=-3|aop-0010-2=nil|aop-0010-3=nil");
    // 1234.5 is 1235, -0.5 is -1, 0.4 rounds to nothing; a note of spaces gives no text field.
    EXPECT_EQ(readBack(docs[1].second),
              "Bilans uspeha|aop-1001-1=1235|aop-1002-1=-1|aop-1003-1=nil|aop-1002-4=Prihodi & rashodi");
    EXPECT_TRUE(docs[1].second.contains("<Vrednosti>Prihodi &amp; rashodi</Vrednosti>"));
    EXPECT_TRUE(docs[1].second.contains("<a:Vrednosti i:nil=\"true\"/>"));
}

// In the first case the BS form is complete before QQ is refused; the exception still leaves the
// caller without any document, so a partial set cannot be saved. BS01 lacks the four digits of a
// number, and 1500 lies outside every mapped BS range.
TEST(AopFormats, XmlFailuresGiveNoDocuments)
{
    struct Case
    {
        QJsonArray rows;
        const char* message;
    } cases[] = {
        {QJsonArray{form("BS"), position("BS0001- ", "1"), form("QQ")}, "Obrazac QQ nije u XML definicijama"},
        {QJsonArray{form("BS"), position("BS01", "1")}, "Neispravan AOP broj BS01"},
        {QJsonArray{form("BS"), position("BS1500- ", "1")}, "AOP BS-1500 nije pronađen u AOP.INI"},
    };
    for (const Case& c : cases) {
        ZuvAopFormats f(c.rows, kMapping);
        f.initialize();
        EXPECT_EQ(error([&] { f.exportXml("2026"); }), QString::fromUtf8(c.message));
    }
}

// Quotes stay as they are, so the result suits the text of an element and not an attribute value.
TEST(AopFormats, TextEscaping)
{
    EXPECT_EQ(ZuvAopFormats::xml("a & b <c> \"d\" 'e'"), "a &amp; b &lt;c&gt; \"d\" 'e'");
}
