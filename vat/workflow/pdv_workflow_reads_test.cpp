// The run's JSON reader against python3's json, and its XML tree against python3's xml.etree,
// both over the same inputs.

#include "legacy/interpreter/zuv_cp852.h"
#include "legacy/interpreter/zuv_test_util.h"
#include "testing/zuv_server_tool_checks.h"
#include "testing/zuv_test_support.h"
#include "vat/workflow/pdv_workflow_test_support.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace zuv;
using namespace zuv::pdv_workflow_test;

namespace {

// A parsed value as JSON: numbers as {"$n": text}, texts (bytes of escapes in code page 852 form)
// as their UTF-8 reading.
QJsonValue canonical(const ZuvValue& v)
{
    if (v.isNil())
        return QJsonValue::Null;
    if (v.isLogical())
        return v.logical();
    // A number stays as its decimal text because a JSON number in Qt is a double for large or
    // fractional values: 123456789012345678901234567890 would lose its last digits before the
    // comparison.
    if (v.isNumber())
        return QJsonObject{{QStringLiteral("$n"), v.number().toString()}};
    if (v.isText())
        return QString::fromUtf8(encode852(v.text()));
    // An object arrives as an array of {key, value} pairs, so {"a":1} becomes [["a", {"$n":
    // "1"}]], and the python side builds the same shape. An empty object and an empty array
    // therefore both become [].
    QJsonArray items;
    if (v.isArray())
        for (const ZuvValue& item : v.array()->items)
            items.append(canonical(item));
    return items;
}

QByteArray python(const QString& script, const QStringList& arguments)
{
    // The arguments follow the script, so they are sys.argv[1] onwards. A failed run is reported
    // with python's own error output and whatever was printed is still returned, as ASSERT cannot
    // be used in a function with a result.
    QProcess p;
    p.start(s("python3"), QStringList{s("-c"), script} + arguments);
    p.waitForFinished(60000);
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    return p.readAllStandardOutput();
}

// A document beyond 4 MB is no answer: PDV_JSON refuses the text, AGETRESPONSE gives NIL.
TEST(PdvWorkflowJsonTest, DocumentsBeyondTheCapAreRefused)
{
    Firm firm;
    firm.programs->files.insert(s("T_JSON.CMD"), s("PARAM cText\nRETURN PDV_JSON(cText)\n"));
    firm.programs->files.insert(s("T_GET.CMD"), s("PARAM cName\nRETURN AGETRESPONSE(cName)\n"));
    PdvWorkflowRuntime run(firm.setup());
    run.initialize();
    // This is well-formed JSON of 4194304 + 4 = 4194308 bytes, four over 4 MB, so its size is the
    // only ground for refusal.
    const QByteArray large = "[\"" + QByteArray(4194304, 'a') + "\"]";
    // PDV_JSON answers {ok, value, error}; a refusal has an empty array for the value and the
    // reason as the third item.
    const ZuvValue refused = run.command(s("T_JSON.CMD"), {ZuvValue(QString::fromLatin1(large))});
    EXPECT_EQ(legacyText(refused), R"({.F., {}, "JSON odgovor je veći od 4 MB"})");
    run.files().writeBytes(s("/pdv/large.json"), large);
    EXPECT_TRUE(run.command(s("T_GET.CMD"), {ZuvValue(s("/pdv/large.json"))}).isNil());
    // The small file goes the same way and is read, which ties the NIL above to the size and not
    // to the path or the call. AGETRESPONSE gives the parsed value itself, without the ok and
    // error items.
    run.files().writeBytes(s("/pdv/small.json"), "[\"a\"]");
    EXPECT_EQ(legacyText(run.command(s("T_GET.CMD"), {ZuvValue(s("/pdv/small.json"))})), R"({"a"})");
}

TEST(PdvWorkflowJsonTest, AgreesWithPythonJson)
{
    Firm firm;
    firm.programs->files.insert(s("T_JSON.CMD"), s("PARAM cText\nRETURN PDV_JSON(cText)\n"));
    PdvWorkflowRuntime run(firm.setup());
    run.initialize();

    // Texts both readers take the same way, then the reader's stricter rules.
    const QStringList tokens{
        s("{\"a\": 1, \"b\": [true, false, null], \"c\": {\"d\": \"x\"}}"), s("  [ ]  "), s("{}"), s("\"\""),
        s("-0"), s("0.5"), s("1E+300"), s("-12.345e-3"), s("123456789012345678901234567890"),
        s("\"\\u010d\\u00e9\\ud83d\\ude00 \\\" \\\\ \\/ \\b\\f\\n\\r\\t\""), s("{\"a\":1,\"A\":2}"),
        s("[[[[[[[[[[[]]]]]]]]]]]"), s(""), s("1 2"), s("01"), s("1."), s(".5"), s("1e"), s("[1,]"), s("{\"a\" 1}"),
        s("{1: 2}"), s("\"a\nb\""), s("\"\\x\""), s("\"\\ud83d\""), s("\"\\ude00\""), s("\"\\u12\""), s("[1 2]"),
        s("tru"), s("\"abc"), s("nul"), s("-"), s("+1"),
        // Stricter than python: repeated keys, deep nesting, long or huge numbers (a legacy number
        // has no negative zero: -0 reads as 0).
        s("{\"a\":1,\"a\":2}"), QString(64, QLatin1Char('[')) + QString(64, QLatin1Char(']')),
        QString(64, QLatin1Char('[')) + s("1") + QString(64, QLatin1Char(']')), s("1") + QString(64, QLatin1Char('0')),
        s("1e301")};
    // Lone surrogates (23, 24) are accepted by python, refused here.
    const QSet<int> stricter{23, 24, 32, 34, 35, 36};

    // One entry for each token, in the same order: python pairs the two lists by position and
    // prints that position, and the set above holds the same positions. A token put in before the
    // end shifts the numbers after it, so the set must follow.
    QJsonArray ours;
    for (const QString& token : tokens) {
        const ZuvValue answer = run.command(s("T_JSON.CMD"), {ZuvValue(token)});
        // The items are read without further checks, so any answer but an array has to end the
        // test here.
        ASSERT_TRUE(answer.isArray());
        const ZuvList& items = answer.array()->items;
        ours.append(QJsonObject{{s("ok"), items[0].logical()},
                                {s("value"), items[0].logical() ? canonical(items[1]) : QJsonValue::Null},
                                {s("error"), items[2].text()}});
    }
    // The directory is deleted with this object, so it has to live until python has read the file.
    QTemporaryDir dir;
    QFile file(dir.filePath(s("cases.json")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QJsonDocument(QJsonObject{{s("tokens"), QJsonArray::fromStringList(tokens)}, {s("ours"), ours}}).toJson());
    // Closing writes out what is still buffered; python opens the file by name and needs it whole.
    file.close();

    // The script prints one line per disagreement, starting with the token's position, and nothing
    // where both agree. Numbers are compared as Decimal after normalize(), so 1E+300 matches
    // however its zeros are written, and abs() turns python's -0 into 0. Under the default context
    // normalize() rounds both sides to 28 significant digits. The bool test comes first because a
    // python bool is also an int.
    const QByteArray report = python(s(R"py(
import json, sys
from decimal import Decimal
data = json.load(open(sys.argv[1], encoding='utf-8'))
def canon(v):
    if isinstance(v, bool) or v is None: return v
    if isinstance(v, (int, Decimal)): return {'$n': str(abs(Decimal(v)) if Decimal(v) == 0 else Decimal(v).normalize())}
    if isinstance(v, str): return v
    if isinstance(v, dict): return [[k, canon(x)] for k, x in v.items()]
    return [canon(x) for x in v]
def norm(v):
    if isinstance(v, dict) and '$n' in v: return {'$n': str(Decimal(v['$n']).normalize())}
    if isinstance(v, list): return [norm(x) for x in v]
    return v
for i, (text, mine) in enumerate(zip(data['tokens'], data['ours'])):
    try:
        value = canon(json.loads(text, parse_float=Decimal, parse_int=Decimal))
        theirs = True
    except (ValueError, RecursionError):
        value, theirs = None, False
    if theirs != mine['ok']:
        print(i, 'accept' if theirs else 'reject', mine['error'])
    elif theirs and value != norm(mine['value']):
        print(i, 'value', json.dumps(value), json.dumps(mine['value']))
)py"),
                                       {file.fileName()});
    QStringList differences;
    for (const QByteArray& line : report.split('\n')) {
        if (line.isEmpty())
            continue;
        const int index = line.split(' ').first().toInt();
        // Unexpected lines are collected so that one failure shows them all. A line for a listed
        // token must say "accept": python took the text and this reader refused it.
        if (!stricter.contains(index))
            differences.append(QString::fromUtf8(line));
        EXPECT_TRUE(!stricter.contains(index) || line.contains("accept")) << line.toStdString();
    }
    EXPECT_TRUE(differences.isEmpty()) << differences.join(s("\n")).toStdString();
    // With no unexpected lines, a count of six means that each listed token did differ. If the
    // reader began to accept one of them, its line would vanish and this check would fail.
    EXPECT_EQ(report.count('\n'), stricter.size()) << report.toStdString();
}

TEST(PdvWorkflowXmlTest, TreeIsTheBreadthFirstWalk)
{
    const QDir fixtures(zuv::test::sourceDir() + s("/appserver/resources/sef"));
    const QStringList names = fixtures.entryList({s("*.xml")}, QDir::Files, QDir::Name);
    // Without a minimum, an empty or moved fixture directory would leave the loop below unrun and
    // the test green.
    ASSERT_GE(names.size(), 5);
    Firm firm;
    firm.programs->files.insert(s("T_TREE.CMD"), s("PARAM cFile\nRETURN RunCMD('PDV_XTREE.CMD', cFile)\n"));
    PdvWorkflowRuntime run(firm.setup());
    run.initialize();
    for (const QString& name : names) {
        const QString path = fixtures.filePath(name);
        QFile in(path);
        ASSERT_TRUE(in.open(QIODevice::ReadOnly));
        const QByteArray bytes = in.readAll();
        // The fixtures are valid UBL documents.
        const QString kind = bytes.left(400).contains("CreditNote") ? s("CreditNote") : s("Invoice");
        QProcess lint;
        lint.start(s("xmllint"), {s("--noout"), s("--schema"), test::tools::schemaDir() + s("/maindoc/UBL-") + kind + s("-2.1.xsd"), path});
        // The exit code has no meaning until the process has ended, hence ASSERT here and EXPECT
        // for the code.
        ASSERT_TRUE(lint.waitForFinished(60000));
        EXPECT_EQ(lint.exitCode(), 0) << name.toStdString() << lint.readAllStandardError().toStdString();

        // The runtime reads its own copy of the bytes, while xmllint and python read the fixture
        // from disk.
        run.files().writeBytes(s("/pdv/") + name, bytes);
        const ZuvValue tree = run.command(s("T_TREE.CMD"), {ZuvValue(s("/pdv/") + name)});
        QJsonArray ours;
        for (const ZuvValue& row : tree.array()->items) {
            const ZuvList& r = row.array()->items;
            QJsonArray attributes;
            // xml.etree takes namespace declarations as no attributes: they are left out here.
            for (const ZuvValue& a : r[3].array()->items) {
                const QString attribute = a.array()->items[0].text();
                // The bare name and the prefix with its colon are tested apart, so an attribute
                // that merely begins with these letters stays in the comparison.
                if (attribute == s("xmlns") || attribute.startsWith(s("xmlns:")))
                    continue;
                attributes.append(QJsonArray{attribute, a.array()->items[1].text()});
            }
            // A row is name, text, parent and attributes. The parent is the row number counted
            // from 1, with 0 for the root.
            ours.append(QJsonArray{r[0].text(), r[1].text(), int(r[2].number().toInt()), attributes});
        }
        // The queue gives breadth-first order, and i is raised before the children are queued, so
        // they carry their parent's number from 1. An element's text is its own plus what follows
        // each child: <a>x<b/>y</a> gives a with "xy" and parent 0, then b with "" and parent 1.
        const QByteArray theirs = python(s(R"py(
import json, sys, xml.etree.ElementTree as ET
root = ET.parse(sys.argv[1]).getroot()
rows, queue = [], [(root, 0)]
i = 0
while i < len(queue):
    e, parent = queue[i]
    i += 1
    text = (e.text or '') + ''.join(c.tail or '' for c in e)
    attrs = [[k, v] for k, v in e.attrib.items()]
    rows.append([e.tag.split('}')[-1], text, parent, attrs])
    queue.extend((c, i) for c in e)
print(json.dumps(rows, ensure_ascii=False))
)py"),
                                         {path});
        const QByteArray mine = QJsonDocument(ours).toJson(QJsonDocument::Compact);
        // Python's output is parsed and written again by Qt, so that spacing and escapes are the
        // same on both sides and the bytes can be compared.
        const QByteArray expected = QJsonDocument(QJsonDocument::fromJson(theirs).array()).toJson(QJsonDocument::Compact);
        // This counts the equal leading bytes; the documents are equal only if it reaches both
        // sizes. Where one is a prefix of the other, just one of the two size checks fails, so
        // both are needed.
        qsizetype at = 0;
        while (at < mine.size() && at < expected.size() && mine[at] == expected[at])
            ++at;
        EXPECT_EQ(mine.size(), at) << name.toStdString() << " differs at " << at << ": "
                                   << mine.mid(std::max<qsizetype>(0, at - 80), 160).toStdString() << " / "
                                   << expected.mid(std::max<qsizetype>(0, at - 80), 160).toStdString();
        EXPECT_EQ(expected.size(), at) << name.toStdString();
        // Two empty results would also agree, so a real number of rows is required.
        EXPECT_GT(ours.size(), 10) << name.toStdString();
        // The declarations left out of the comparison must still be in the tree: the root's first
        // attribute is one.
        EXPECT_EQ(tree.array()->items[0].array()->items[3].array()->items[0].array()->items[0].text().left(5), s("xmlns"));
    }
    // A document that is no XML gives no rows.
    run.files().writeBytes(s("/pdv/bad.xml"), QByteArray("<a><b></a>"));
    EXPECT_EQ(run.command(s("T_TREE.CMD"), {ZuvValue(s("/pdv/bad.xml"))}).array()->items.size(), 0u);
}

} // namespace

// The analytics CSV the workflow dialog writes is UTF-8; the firm's older files are code page 852.
// Either reads back as its letters, Cyrillic and Latin alike.
TEST(PdvWorkflowFileTest, FileReadTakesUtf8ElseCodePage852)
{
    Firm firm;
    firm.programs->files.insert(s("T_READ.CMD"), s("PARAM cName\nRETURN FILE_READ(cName)\n"));
    PdvWorkflowRuntime run(firm.setup());
    run.initialize();
    const QString cyrillic = s("Позиција;Износ\r\n3.2;1.200,00 Ђорђевић\r\n");
    const QString latin = s("Pozicija;Iznos\r\n3.2;Đorđević čšž\r\n");
    // The same Latin text is stored in both encodings and must read back alike. In code page 852
    // the letter Đ is the byte D1, which in UTF-8 would need a continuation byte, but an "o"
    // follows, so those bytes are not valid UTF-8. A byte order mark is not part of the text
    // returned, and line ends stay CR LF.
    const struct
    {
        const char* file;
        QByteArray bytes;
        QString text;
    } cases[] = {
        {"/pdv/analitika.csv", cyrillic.toUtf8(), cyrillic},
        {"/pdv/bom.csv", "\xEF\xBB\xBF" + cyrillic.toUtf8(), cyrillic},
        {"/pdv/latin.csv", latin.toUtf8(), latin},
        {"/pdv/stari.csv", encode852(latin), latin},
        {"/pdv/prazan.csv", QByteArray(), QString()},
    };
    for (const auto& c : cases) {
        run.files().writeBytes(s(c.file), c.bytes);
        EXPECT_EQ(run.command(s("T_READ.CMD"), {ZuvValue(s(c.file))}), ZuvValue(c.text)) << c.file;
    }
    // A file that does not exist reads as empty text, just as an empty one does, so a caller
    // cannot tell the two apart by the result.
    EXPECT_EQ(run.command(s("T_READ.CMD"), {ZuvValue(s("/pdv/nema.csv"))}), ZuvValue(QString()));
}
