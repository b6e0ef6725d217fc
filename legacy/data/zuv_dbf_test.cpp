#include "legacy/data/zuv_dbf.h"

#include "legacy/data/data_test_support.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <numeric>
#include <thread>

namespace zuv {
namespace {

using test::errorOf;

QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void writeAll(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

ZuvValue arr(ZuvList items)
{
    return zuvNewArray(std::move(items));
}

ZuvValue structure()
{
    return arr({arr({QStringLiteral("SIFRA"), QStringLiteral("C"), 5, 0}),
                arr({QStringLiteral("NAZIV"), QStringLiteral("C"), 10, 0}),
                arr({QStringLiteral("CENA"), QStringLiteral("N"), 9, 2})});
}

QByteArray sampleTable(const QStringList& names)
{
    QList<ZuvField> fields{ZuvField::from(QStringLiteral("SIFRA"), QStringLiteral("C"), 5, 0),
                           ZuvField::from(QStringLiteral("NAZIV"), QStringLiteral("C"), 10, 0),
                           ZuvField::from(QStringLiteral("CENA"), QStringLiteral("N"), 9, 2)};
    std::vector<ZuvRecord> rows;
    int i = 1;
    for (const QString& n : names) {
        rows.push_back(zuvNewRecord({{QStringLiteral("SIFRA"), QString::number(i)},
                                     {QStringLiteral("NAZIV"), n},
                                     {QStringLiteral("CENA"), ZuvNumber::fromInt(i * 10)}}));
        ++i;
    }
    return ZuvDbfFile::encode(fields, rows);
}

class ZuvDbfTest : public ::testing::Test
{
protected:
    ZuvDbfTest()
        : dbf(rt, dir.path())
    {}
    QString path(const QString& rel) const { return dir.filePath(rel); }
    ZuvValue eval(const char* expression) { return rt.expression(QString::fromUtf8(expression)); }
    void run(const char* program) { rt.run(QStringLiteral("TEST.CMD"), {}, QString::fromUtf8(program)); }
    QString naziv() { return eval("NAZIV").text().trimmed(); }

    QTemporaryDir dir;
    ZuvRuntime rt;
    ZuvDbf dbf;
};

TEST_F(ZuvDbfTest, OpensAFileByItsNameInAnyCaseUnderTheRoot)
{
    writeAll(path(QStringLiteral("DATA/PARTNERI.DBF")), sampleTable({QStringLiteral("Alfa")}));
    run("DBF_OPEN 'data\\Partneri.dbf'");
    ASSERT_NE(dbf.table(QStringLiteral("PARTNERI")), nullptr);
    EXPECT_EQ(dbf.table(QStringLiteral("PARTNERI"))->file, path(QStringLiteral("DATA/PARTNERI.DBF")));
    EXPECT_EQ(rt.selectedAlias(), QStringLiteral("PARTNERI"));
    EXPECT_EQ(naziv(), QStringLiteral("Alfa"));
    EXPECT_TRUE(QFileInfo::exists(path(QStringLiteral("DATA/PARTNERI.DBF.zuvlock"))));
}

// A text grown over an open table: a variable named like a field reads the field until the table
// is closed, and the variable once it is; another variable is the variable throughout.
TEST_F(ZuvDbfTest, ATextGrownOverAnOpenTableReadsItsFieldsAsBefore)
{
    writeAll(path(QStringLiteral("A.DBF")), sampleTable({QStringLiteral("Alfa"), QStringLiteral("Beta")}));
    const ZuvValue result = rt.run(QStringLiteral("TEST.CMD"), {},
                                   QStringLiteral("naziv := 'v'\nc := ''\nDBF_OPEN 'a.dbf'\nDO WHILE !EOF()\n"
                                                  "  c := c + ALLTRIM(NAZIV) + ';' + A->SIFRA\n  naziv := naziv + 'x'\n  DBSKIP()\nENDDO\n"
                                                  "DBF_CLOSE\nnaziv := naziv + 'y'\nc := c + naziv\nDBF_OPEN 'a.dbf'\n"
                                                  "c := c + '|' + NAZIV\nnaziv := naziv + 'z'\nDBF_CLOSE\nRETURN c + '|' + naziv"));
    EXPECT_EQ(result.text(), QStringLiteral("Alfa;1    Beta;2    Beta      xy|Alfa      |Alfa      z"));
}

TEST_F(ZuvDbfTest, CreatingATableWritesItAtOnce)
{
    dbf.open(arr({QStringLiteral("nova.dbf"), true, structure()}));
    const QByteArray bytes = readAll(path(QStringLiteral("nova.dbf")));
    EXPECT_EQ(bytes.size(), 32 * 4 + 1 + 1);
    EXPECT_EQ(errorOf([&] { dbf.open(arr({QStringLiteral("druga.dbf")})); }), QStringLiteral("DBF: neispravna struktura"));
    EXPECT_FALSE(rt.hasArea(QStringLiteral("DRUGA")));
}

TEST_F(ZuvDbfTest, AppendReplaceCommitAndReadBack)
{
    run("DBF_OPEN {'art.dbf', .T., {{'SIFRA','C',5,0},{'NAZIV','C',10,0},{'CENA','N',9,2}}}\n"
        "DBF_ADDREC {{'SIFRA','1'},{'NAZIV','Šećer'},{'CENA',12.345}}\n"
        "DBF_ADDREC {'SIFRA','2'}\n"
        "DBF_REPL {'NAZIV','So'}\n"
        "DBF_CLOSE\n");
    EXPECT_FALSE(rt.hasArea(QStringLiteral("ART")));
    const ZuvDbfTable t = ZuvDbfFile::decode(readAll(path(QStringLiteral("art.dbf"))));
    ASSERT_EQ(t.rows.size(), 2u);
    EXPECT_EQ(t.rows[0]->find(u"NAZIV")->text(), QStringLiteral("Šećer     "));
    EXPECT_EQ(t.rows[0]->find(u"CENA")->number(), ZuvNumber::parse(u"12.35"));
    EXPECT_EQ(t.rows[1]->find(u"NAZIV")->text(), QStringLiteral("So        "));
    EXPECT_EQ(t.rows[1]->find(u"CENA")->number(), ZuvNumber::fromInt(0));
}

TEST_F(ZuvDbfTest, AReplaceWithOneBadPairChangesNothing)
{
    dbf.open(arr({QStringLiteral("art.dbf"), true, structure()}));
    dbf.modify(arr({QStringLiteral("NAZIV"), QStringLiteral("Prvi")}), true);
    EXPECT_EQ(errorOf([&] {
                  dbf.modify(arr({arr({QStringLiteral("NAZIV"), QStringLiteral("Drugi")}), arr({QStringLiteral("nema"), 1})}),
                             false);
              }),
              QStringLiteral("DBF: nepoznato polje nema"));
    EXPECT_EQ(naziv(), QStringLiteral("Prvi"));
    EXPECT_EQ(errorOf([&] { dbf.modify(arr({arr({QStringLiteral("CENA"), ZuvNumber::fromInt(1234567)})}), false); }),
              QStringLiteral("CENA: broj ne staje u polje"));
    EXPECT_EQ(errorOf([&] { dbf.modify(arr({arr({QStringLiteral("CENA")})}), false); }),
              QStringLiteral("DBF: očekivan par polje/vrednost"));
    rt.area().recno = 2;
    EXPECT_EQ(errorOf([&] { dbf.modify(arr({QStringLiteral("NAZIV"), QStringLiteral("x")}), false); }),
              QStringLiteral("DBF: nema reda"));
}

// A change written as a literal list of pairs takes the shortcut that builds no arrays: it must
// change the table exactly as the same list built at run time, fail with the same messages, and
// count as many expressions.
TEST_F(ZuvDbfTest, ALiteralListOfPairsChangesTheTableAsABuiltListDoes)
{
    const auto rows = [](const char* program) {
        ZuvRuntime runtime;
        QTemporaryDir folder;
        ZuvDbf driver(runtime, folder.path());
        runtime.run(QStringLiteral("TEST.CMD"), {},
                    QStringLiteral("DBF_OPEN {'art.dbf', .T., {{'SIFRA','C',5,0},{'NAZIV','C',10,0},{'CENA','N',9,2}}}\n")
                        + QString::fromUtf8(program) + QStringLiteral("\nDBF_CLOSE\n"));
        QStringList out;
        for (const ZuvRecord& row : ZuvDbfFile::decode(readAll(folder.filePath(QStringLiteral("art.dbf")))).rows) {
            QStringList fields;
            for (const auto& [name, value] : row->fields())
                fields.append(name + u'=' + zuvDisplayText(value));
            out.append(fields.join(u','));
        }
        return out;
    };
    const QList<std::tuple<const char*, const char*, qsizetype>> cases = {
        {"x := 'Šećer'\nDBF_ADDREC {{'SIFRA','1'},{'naziv', x},{'CENA', 12.345}}\nDBF_ADDREC {{'CENA', 2}, {'CENA', 3}}",
         "x := 'Šećer'\np := {{'SIFRA','1'},{'naziv', x},{'CENA', 12.345}}\nDBF_ADDREC p\np := {{'CENA', 2}, {'CENA', 3}}\n"
         "DBF_ADDREC p", 2},
        {"DBF_ADDREC {{'CENA', 4}}\nDBF_REPL {{'CENA', CENA * 2}, {'SIFRA', STR(CENA, 3)}}",
         "DBF_ADDREC {{'CENA', 4}}\np := {{'CENA', CENA * 2}, {'SIFRA', STR(CENA, 3)}}\nDBF_REPL p", 1},
        // The same lists again and again, taking turns with another one.
        {"FOR i := 1 TO 3\nDBF_ADDREC {{'SIFRA', STR(i, 1)}, {'CENA', i}}\nDBF_ADDREC {{'CENA', i * 10}}\nNEXT",
         "FOR i := 1 TO 3\np := {{'SIFRA', STR(i, 1)}, {'CENA', i}}\nDBF_ADDREC p\np := {{'CENA', i * 10}}\nDBF_ADDREC p\nNEXT", 6},
        // A value whose function adds a row of its own with a list of its own.
        {"FOR i := 1 TO 2\nDBF_ADDREC {{'SIFRA', dodaj(i)}, {'CENA', i}}\nNEXT\nDBF_CLOSE\nRETURN NIL\n"
         "FUNCTION dodaj(n)\nDBF_ADDREC {{'NAZIV', 'u' + STR(n, 1)}}\nRETURN STR(n, 1)",
         "FOR i := 1 TO 2\np := {{'SIFRA', dodaj(i)}, {'CENA', i}}\nDBF_ADDREC p\nNEXT\nDBF_CLOSE\nRETURN NIL\n"
         "FUNCTION dodaj(n)\nq := {{'NAZIV', 'u' + STR(n, 1)}}\nDBF_ADDREC q\nRETURN STR(n, 1)", 4},
    };
    for (const auto& [literal, built, count] : cases) {
        const QStringList written = rows(literal);
        EXPECT_EQ(written, rows(built)) << literal;
        EXPECT_EQ(written.size(), count) << literal;
    }

    dbf.open(arr({QStringLiteral("art.dbf"), true, structure()}));
    EXPECT_EQ(errorOf([&] { run("DBF_ADDREC {{'SIFRA','1'},{'nema', 1}}"); }), QStringLiteral("TEST.CMD:1: DBF: nepoznato polje nema"));
    EXPECT_EQ(errorOf([&] { run("DBF_ADDREC {{'SIFRA','1'}, 5}"); }), QStringLiteral("TEST.CMD:1: DBF: očekivan par polje/vrednost"));
    EXPECT_EQ(errorOf([&] { run("DBF_ADDREC {{'CENA'}}"); }), QStringLiteral("TEST.CMD:1: DBF: očekivan par polje/vrednost"));
    EXPECT_EQ(errorOf([&] { run("DBF_ADDREC {{'CENA', 1 / 'a'}}"); }), errorOf([&] { run("x := 1 / 'a'"); }));
    EXPECT_EQ(rt.area().rowCount(), 0);

    const char* list = "{{'SIFRA', '7'}, {'CENA', 1 + 2}}";
    const std::int64_t before = rt.expressionCount;
    eval(list);
    const std::int64_t asExpression = rt.expressionCount - before;
    const std::int64_t start = rt.expressionCount;
    run((QByteArray("DBF_ADDREC ") + list).constData());
    EXPECT_EQ(rt.expressionCount - start, asExpression);
}

TEST_F(ZuvDbfTest, InMemoryTablesLiveOnAfterClose)
{
    dbf.open(arr({QStringLiteral("radna"), true, structure()}));
    dbf.modify(arr({QStringLiteral("NAZIV"), QStringLiteral("Zapamti")}), true);
    dbf.close(QStringLiteral("RADNA"));
    EXPECT_TRUE(dbf.virtualTables.contains(QStringLiteral("RADNA")));
    dbf.open(QStringLiteral("radna"));
    EXPECT_EQ(naziv(), QStringLiteral("Zapamti"));
    EXPECT_TRUE(QDir(dir.path()).entryList(QDir::Files).isEmpty());
    EXPECT_EQ(errorOf([&] { dbf.open(QStringLiteral("nema")); }), QStringLiteral("Virtuelna tabela ne postoji: nema"));
}

// A replace of an in-memory row writes each field named in the row's own place, once: a field
// named twice takes its last value, the fields not named keep theirs.
TEST_F(ZuvDbfTest, AReplaceOfAnInMemoryRowWritesTheFieldsNamedOnly)
{
    dbf.open(arr({QStringLiteral("radna"), true, structure()}));
    dbf.modify(arr({arr({QStringLiteral("SIFRA"), QStringLiteral("1")}), arr({QStringLiteral("CENA"), ZuvNumber::fromInt(5)})}), true);
    const ZuvRecordData* before = rt.area().currentRecord().get();
    dbf.modify(arr({arr({QStringLiteral("CENA"), ZuvNumber::fromInt(7)}), arr({QStringLiteral("naziv"), QStringLiteral("Prvo")}),
                    arr({QStringLiteral("CENA"), ZuvNumber::fromInt(9)})}),
               false);
    const ZuvRecord& row = rt.area().currentRecord();
    EXPECT_EQ(row.get(), before); // nothing else holds it: written in place
    EXPECT_EQ(row->find(QStringLiteral("SIFRA"))->text(), QStringLiteral("1    "));
    EXPECT_EQ(row->find(QStringLiteral("NAZIV"))->text(), QStringLiteral("Prvo      "));
    EXPECT_EQ(row->find(QStringLiteral("CENA"))->number().compareTo(ZuvNumber::fromInt(9)), 0);
    // The next replace starts afresh: only its own field changes.
    dbf.modify(arr({QStringLiteral("SIFRA"), QStringLiteral("2")}), false);
    EXPECT_EQ(row->find(QStringLiteral("NAZIV"))->text(), QStringLiteral("Prvo      "));
    EXPECT_EQ(row->find(QStringLiteral("CENA"))->number().compareTo(ZuvNumber::fromInt(9)), 0);
    EXPECT_EQ(row->find(QStringLiteral("SIFRA"))->text(), QStringLiteral("2    "));
}

TEST_F(ZuvDbfTest, OpenWithoutSelectingKeepsTheRuntimesArea)
{
    rt.openArea(QStringLiteral("STARA"), {zuvNewRecord({{QStringLiteral("X"), 1}})});
    rt.select(ZuvValue(QStringLiteral("STARA")));
    run("DBF_OPEN {'nova', .T., {{'NAZIV','C',10,0}}, NIL, .F.}\n"
        "DBF_ADDREC {'NAZIV','u novoj'}\n"
        "DBF_INDEX 'NAZIV'\n");
    EXPECT_EQ(rt.selectedAlias(), QStringLiteral("STARA"));
    EXPECT_EQ(dbf.selected, QStringLiteral("NOVA"));
    EXPECT_EQ(rt.area(ZuvValue(QStringLiteral("NOVA"))).rowCount(), 1);
    EXPECT_EQ(dbf.table(QStringLiteral("NOVA"))->activeKey, 1);
    dbf.close(QStringLiteral("NOVA"));
    EXPECT_EQ(rt.selectedAlias(), QStringLiteral("STARA"));
}

TEST_F(ZuvDbfTest, SkipAndTopFollowTheKeyOrder)
{
    writeAll(path(QStringLiteral("t.dbf")), sampleTable({QStringLiteral("BA"), QStringLiteral("ABD"), QStringLiteral("ABC")}));
    dbf.open(arr({QStringLiteral("t.dbf"), false, ZuvValue(), QStringLiteral("NAZIV")}));
    run("DBGOTOP()");
    EXPECT_EQ(naziv(), QStringLiteral("ABC"));
    run("DBSKIP(-1)");
    EXPECT_EQ(naziv(), QStringLiteral("ABC"));
    EXPECT_TRUE(eval("BOF()").logical());
    run("DBGOBOTTOM()");
    EXPECT_EQ(naziv(), QStringLiteral("BA"));
    run("DBSKIP(1)");
    EXPECT_TRUE(eval("EOF()").logical());
    EXPECT_EQ(dbf.sequence(), (std::vector<std::int64_t>{3, 2, 1}));
    EXPECT_EQ(eval("ORDSETFOCUS()").number(), ZuvNumber::fromInt(1));
    EXPECT_EQ(eval("ORDSETFOCUS(0)").number(), ZuvNumber::fromInt(1));
    EXPECT_EQ(dbf.sequence(), (std::vector<std::int64_t>{1, 2, 3}));
    EXPECT_EQ(errorOf([&] { eval("ORDSETFOCUS(2)"); }), QStringLiteral("DBF: nepostojeći indeks"));
}

TEST_F(ZuvDbfTest, IndexOrdersKeysByTheirBytesAndEqualKeysByRecord)
{
    // Keys of five bytes are ordered by their first eight alone; keys of ten that share the first
    // eight are ordered by the rest. CP852 letters sort by their byte, above ASCII.
    const QList<ZuvField> fields{ZuvField::from(QStringLiteral("SIFRA"), QStringLiteral("C"), 5, 0),
                                 ZuvField::from(QStringLiteral("NAZIV"), QStringLiteral("C"), 10, 0)};
    const std::pair<const char*, const char*> records[] = {
        {"20", "ABCDEFGHIZ"}, {"10", "ABCDEFGHIA"}, {"20", "Šećer"}, {"1", "ABCDEFGHIA"}, {"Č", "B"}, {"20", "ABCDEFGH"},
    };
    std::vector<ZuvRecord> rows;
    for (const auto& [sifra, naziv] : records)
        rows.push_back(zuvNewRecord({{QStringLiteral("SIFRA"), QString::fromUtf8(sifra)}, {QStringLiteral("NAZIV"), QString::fromUtf8(naziv)}}));
    writeAll(path(QStringLiteral("t.dbf")), ZuvDbfFile::encode(fields, rows));
    dbf.open(arr({QStringLiteral("t.dbf"), false, ZuvValue(), QStringLiteral("SIFRA")}));
    EXPECT_EQ(dbf.sequence(), (std::vector<std::int64_t>{4, 2, 1, 3, 6, 5}));
    run("DBF_CLOSE");
    dbf.open(arr({QStringLiteral("t.dbf"), false, ZuvValue(), QStringLiteral("NAZIV")}));
    EXPECT_EQ(dbf.sequence(), (std::vector<std::int64_t>{6, 2, 4, 1, 5, 3}));
    run("DBGOTOP()");
    EXPECT_EQ(naziv(), QStringLiteral("ABCDEFGH"));
    run("DBF_CLOSE");
}

// Keys that share their leading bytes (the zeros of numbered codes, a common account class) are
// ordered by the bytes after them, as a plain byte comparison orders them: in order, reversed,
// mixed, with equal keys in record order, and keys of several lengths where one is the start of
// another.
TEST_F(ZuvDbfTest, KeysSharingTheirLeadingBytesAreOrderedAsTheirBytes)
{
    QStringList codes;
    for (int i = 1; i <= 300; ++i)
        codes.append(QStringLiteral("%1").arg((i * 7919) % 1000, 13, 10, QChar(u'0')));
    QStringList ascending = codes;
    std::sort(ascending.begin(), ascending.end());
    QStringList descending = ascending;
    std::reverse(descending.begin(), descending.end());
    const QString longer = QStringLiteral("20ABCDEFGHIJ");
    const QList<std::pair<QStringList, const char*>> cases = {
        {ascending, "SIFRA"},
        {descending, "SIFRA"},
        {codes + codes, "SIFRA"},
        {{longer + u'K', longer, longer + QStringLiteral("KL"), longer, longer + u'A', QStringLiteral("20AB"), longer + u'K'},
         "RTRIM(SIFRA)"},
        {{QStringLiteral("20Š"), QStringLiteral("20Z"), QStringLiteral("20"), QStringLiteral("20Č1")}, "RTRIM(SIFRA)"},
        {{QStringLiteral("X")}, "SIFRA"},
    };
    const QList<ZuvField> fields{ZuvField::from(QStringLiteral("SIFRA"), QStringLiteral("C"), 15, 0)};
    for (const auto& [keys, expression] : cases) {
        std::vector<ZuvRecord> rows;
        for (const QString& key : keys)
            rows.push_back(zuvNewRecord({{QStringLiteral("SIFRA"), key}}));
        writeAll(path(QStringLiteral("k.dbf")), ZuvDbfFile::encode(fields, rows));
        std::vector<std::int64_t> expected(size_t(keys.size()));
        std::iota(expected.begin(), expected.end(), std::int64_t(1));
        const bool trimmed = QByteArray(expression).startsWith("RTRIM");
        std::stable_sort(expected.begin(), expected.end(), [&](std::int64_t a, std::int64_t b) {
            const QString x = trimmed ? keys[a - 1] : keys[a - 1].leftJustified(15);
            const QString y = trimmed ? keys[b - 1] : keys[b - 1].leftJustified(15);
            return ZuvDbf::compare(ZuvValue(x), ZuvValue(y)) < 0;
        });
        dbf.open(arr({QStringLiteral("k.dbf"), false, ZuvValue(), QString::fromUtf8(expression)}));
        EXPECT_EQ(dbf.sequence(), expected) << expression << " " << keys.first().toStdString();
        run("DBF_CLOSE");
    }
}

TEST_F(ZuvDbfTest, SeekFindsPrefixesSoftPositionsAndTheLastMatch)
{
    writeAll(path(QStringLiteral("t.dbf")), sampleTable({QStringLiteral("BA"), QStringLiteral("ABD"), QStringLiteral("ABC")}));
    dbf.open(arr({QStringLiteral("t.dbf"), false, ZuvValue(), QStringLiteral("NAZIV")}));
    EXPECT_TRUE(eval("DBSEEK('AB')").logical());
    EXPECT_EQ(naziv(), QStringLiteral("ABC"));
    EXPECT_TRUE(eval("FOUND()").logical());
    EXPECT_TRUE(eval("DBSEEK('AB', .F., .T.)").logical());
    EXPECT_EQ(naziv(), QStringLiteral("ABD"));
    EXPECT_FALSE(eval("DBSEEK('AC', .T.)").logical());
    EXPECT_EQ(naziv(), QStringLiteral("BA"));
    EXPECT_FALSE(eval("FOUND()").logical());
    EXPECT_FALSE(eval("DBSEEK('AC')").logical());
    EXPECT_TRUE(eval("EOF()").logical());
    // After a change the order is built again.
    rt.area().recno = 1;
    dbf.modify(arr({QStringLiteral("NAZIV"), QStringLiteral("AAA")}), false);
    EXPECT_TRUE(eval("DBSEEK('AA')").logical());
    EXPECT_EQ(eval("RECNO()").number(), ZuvNumber::fromInt(1));
}

TEST_F(ZuvDbfTest, SeekOnNumbersAndWithoutAKey)
{
    writeAll(path(QStringLiteral("t.dbf")), sampleTable({QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}));
    dbf.open(QStringLiteral("t.dbf"));
    EXPECT_EQ(errorOf([&] { eval("DBSEEK('a')"); }), QStringLiteral("DbSeek zahteva indeks"));
    dbf.index(QStringLiteral("CENA"));
    EXPECT_TRUE(eval("DBSEEK(20)").logical());
    EXPECT_EQ(naziv(), QStringLiteral("b"));
    EXPECT_FALSE(eval("DBSEEK(25, .T.)").logical());
    EXPECT_EQ(naziv(), QStringLiteral("c"));
}

TEST_F(ZuvDbfTest, KeyExpressionsThatCouldChangeDataAreRefusedWhenSet)
{
    dbf.open(arr({QStringLiteral("t"), true, structure()}));
    for (const char* key : {"NAZIV := 'x'", "FERASE('a')", "&x", "CENA += 1"})
        EXPECT_EQ(errorOf([&] { dbf.index(QString::fromLatin1(key)); }),
                  QStringLiteral("DBF_INDEX: izraz mora biti bez izmene podataka"))
            << key;
    dbf.index(arr({QStringLiteral("UPPER(NAZIV) + STR(CENA, 9, 2)"), QStringLiteral("IIF(CENA > 0, SIFRA, NAZIV)")}));
    EXPECT_EQ(dbf.table(QStringLiteral("T"))->keys.size(), 2);
}

TEST_F(ZuvDbfTest, EmptyTableStandsPastTheEnd)
{
    dbf.open(arr({QStringLiteral("t"), true, structure()}));
    run("DBGOTOP()");
    EXPECT_EQ(eval("RECNO()").number(), ZuvNumber::fromInt(1));
    EXPECT_TRUE(eval("BOF()").logical());
    EXPECT_TRUE(eval("EOF()").logical());
}

// One statement's literal pairs name the fields of whichever table is selected when it runs, in
// that table's order, also in turn with another statement naming other fields at the same places.
TEST_F(ZuvDbfTest, LiteralPairsNameTheFieldsOfTheTableTheyAreGivenTo)
{
    const ZuvValue got = rt.run(QStringLiteral("TEST.CMD"), {}, QStringLiteral(
        "DBF_OPEN {'a.dbf', .T., {{'X','N',5,0},{'Y','N',5,0},{'Z','C',3,0}}}\n"
        "DBF_OPEN {'b.dbf', .T., {{'Z','C',3,0},{'Y','N',5,0},{'X','N',5,0}}}\n"
        "FOR i := 1 TO 6\n"
        "  DBF_SELECT IIF(i % 2 == 0, 'A', 'B')\n"
        "  IF i % 3 == 0\n"
        "    DBF_ADDREC {{'Z', 'z' + STR(i, 1)}, {'X', -i}}\n"
        "  ELSE\n"
        "    DBF_ADDREC {{'X', i}, {'Y', 10 * i}}\n"
        "  ENDIF\n"
        "NEXT\n"
        "r := ''\n"
        "FOR k := 1 TO 2\n"
        "  DBF_SELECT IIF(k == 1, 'A', 'B')\n"
        "  DBGOTOP()\n"
        "  DO WHILE !EOF()\n"
        "    r := r + ALIAS() + STR(X, 3) + STR(Y, 4) + '[' + Z + '] '\n"
        "    DBSKIP()\n"
        "  ENDDO\n"
        "NEXT\n"
        "DBF_CLOSE\n"
        "RETURN r"));
    EXPECT_EQ(got.text(), QStringLiteral("A  2  20[   ] A  4  40[   ] A -6   0[z6 ] "
                                         "B  1  10[   ] B -3   0[z3 ] B  5  50[   ] "));
    const ZuvDbfTable b = ZuvDbfFile::decode(readAll(path(QStringLiteral("b.dbf"))));
    ASSERT_EQ(b.rows.size(), 3u);
    EXPECT_EQ(b.rows[1]->find(u"Z")->text(), QStringLiteral("z3 "));
    EXPECT_EQ(b.rows[2]->find(u"Y")->number(), ZuvNumber::fromInt(50));
}

// A number given to a column again is stored as it was the first time, rounded to the column's
// decimals; the same value written to other decimals, or another column, is judged on its own,
// and a number that does not fit is refused every time.
TEST_F(ZuvDbfTest, ANumberGivenAgainIsStoredAsTheFirstTime)
{
    dbf.open(arr({QStringLiteral("radna"), true,
                  arr({arr({QStringLiteral("CENA"), QStringLiteral("N"), 9, 2}), arr({QStringLiteral("KOL"), QStringLiteral("N"), 4, 0}),
                       arr({QStringLiteral("NAZIV"), QStringLiteral("C"), 4, 0})})}));
    const struct
    {
        const char* field;
        const char* given;
        const char* stored; // or the error
    } cases[] = {
        {"CENA", "1.005", "1.01"}, {"CENA", "1.005", "1.01"},   {"KOL", "1.005", "1"},
        {"CENA", "5", "5"},        {"CENA", "5.000", "5"},      {"CENA", "5", "5"},
        {"KOL", "12345", "KOL: broj ne staje u polje"},          {"KOL", "12345", "KOL: broj ne staje u polje"},
        {"KOL", "-12", "-12"},     {"NAZIV", "7", "NAZIV: očekivan tekst"}, {"NAZIV", "7", "NAZIV: očekivan tekst"},
    };
    for (const auto& c : cases) {
        const QString field = QString::fromLatin1(c.field);
        const ZuvValue pairs = arr({arr({field, ZuvNumber::parse(QString::fromLatin1(c.given))})});
        const QString error = errorOf([&] { dbf.modify(pairs, true); });
        const QString got = error == QStringLiteral("<no error>") ? zuvDisplayText(*rt.area().currentRecord()->find(field)) : error;
        EXPECT_EQ(got, QString::fromUtf8(c.stored)) << c.field << " " << c.given;
    }
}

// A change site keeps the fields its names found, for the table it found them in: the very same
// names given to another table, or to a table opened in the place of a closed one, find that
// table's own fields, and a name no field has is still refused.
TEST_F(ZuvDbfTest, AChangeSiteNamesTheFieldsOfTheTableItIsGivenTo)
{
    auto columns = [](const char* first, const char* second) {
        return arr({arr({QString::fromLatin1(first), QStringLiteral("C"), 4, 0}),
                    arr({QString::fromLatin1(second), QStringLiteral("C"), 4, 0})});
    };
    const ZuvValue x = QStringLiteral("X");
    const ZuvValue y = QStringLiteral("Y");
    auto change = [&](ZuvDbf::PairFields& site, const char* a, const char* b, bool append) {
        const ZuvValue pairs = arr({arr({x, QString::fromLatin1(a)}), arr({y, QString::fromLatin1(b)})});
        dbf.modify(pairs, append, &site);
    };
    auto fieldsOf = [&]() {
        const ZuvRecord& row = rt.area().currentRecord();
        return row->fields()[0].second.text() + u'|' + row->fields()[1].second.text();
    };
    dbf.open(arr({QStringLiteral("PRVA"), true, columns("X", "Y")}));
    dbf.open(arr({QStringLiteral("DRUGA"), true, columns("Y", "X")}));
    ZuvDbf::PairFields site;
    for (int pass = 0; pass < 2; ++pass) {
        dbf.select(QStringLiteral("PRVA"));
        change(site, "x1", "y1", true);
        EXPECT_EQ(fieldsOf(), QStringLiteral("x1  |y1  "));
        dbf.select(QStringLiteral("DRUGA"));
        change(site, "x2", "y2", true);
        EXPECT_EQ(fieldsOf(), QStringLiteral("y2  |x2  "));
        change(site, "x3", "y3", false);
        EXPECT_EQ(fieldsOf(), QStringLiteral("y3  |x3  "));
    }
    dbf.close(QStringLiteral("DRUGA"));
    dbf.open(arr({QStringLiteral("TRECA"), true, arr({arr({QStringLiteral("Z"), QStringLiteral("C"), 4, 0}),
                                                      arr({QStringLiteral("Y"), QStringLiteral("C"), 4, 0}),
                                                      arr({QStringLiteral("X"), QStringLiteral("C"), 4, 0})})}));
    dbf.select(QStringLiteral("TRECA"));
    change(site, "x4", "y4", true);
    const ZuvRecord& row = rt.area().currentRecord();
    EXPECT_EQ(row->find(u"X")->text(), QStringLiteral("x4  "));
    EXPECT_EQ(row->find(u"Y")->text(), QStringLiteral("y4  "));
    EXPECT_EQ(row->find(u"Z")->text(), QStringLiteral("    "));
    dbf.close(QStringLiteral("TRECA"));
    dbf.open(arr({QStringLiteral("CETVRTA"), true, columns("X", "W")}));
    dbf.select(QStringLiteral("CETVRTA"));
    EXPECT_EQ(errorOf([&] { change(site, "x5", "y5", true); }), QStringLiteral("DBF: nepoznato polje Y"));
}

// A list whose value's function fails in an append of its own leaves nothing behind: the next
// appends in a loop take their values as before.
TEST_F(ZuvDbfTest, AnAppendFailingInsideAnotherOnesValuesLeavesTheNextAppendsAsBefore)
{
    run("DBF_OPEN {'t', .T., {{'A','N',3,0},{'B','C',2,0}}}");
    const QString error = errorOf([&] {
        run("DBF_ADDREC {{'A', bad()}, {'B', 'x'}}\nRETURN NIL\nFUNCTION bad\nDBF_ADDREC {{'nema', 1}}\nRETURN 1");
    });
    EXPECT_TRUE(error.contains(QStringLiteral("DBF: nepoznato polje nema"))) << error.toStdString();
    EXPECT_EQ(rt.area().rowCount(), 0);
    run("FOR i := 1 TO 3\n  DBF_ADDREC {{'A', i}, {'B', 'y' + STR(i, 1)}}\nNEXT");
    ASSERT_EQ(rt.area().rowCount(), 3);
    EXPECT_EQ(eval("STR(A, 3) + B").text(), QStringLiteral("  3y3"));
    rt.go(1);
    EXPECT_EQ(eval("STR(A, 3) + B").text(), QStringLiteral("  1y1"));
}

// Appends in a loop stop at the very expression the limit allows, also one past a whole period of
// checks, with the records before it added and none after.
TEST_F(ZuvDbfTest, AppendsInALoopStopAtTheExactExpressionLimit)
{
    struct Case
    {
        std::int64_t limit;
        std::int64_t rows; // appended before the limit stops the loop
    };
    for (const auto& [limit, added] : {Case{20, 0}, Case{40, 3}, Case{1030, 144}, Case{2500, 354}}) {
        SCOPED_TRACE(limit);
        ZuvRuntime runtime;
        ZuvDbf driver(runtime, dir.path());
        runtime.run(QStringLiteral("TEST.CMD"), {}, QStringLiteral("DBF_OPEN {'t', .T., {{'A','N',5,0},{'B','C',4,0}}}"));
        runtime.configureExecutionLimits(1000000, limit);
        const QString error = errorOf([&] {
            runtime.run(QStringLiteral("TEST.CMD"), {},
                        QStringLiteral("FOR i := 1 TO 10000\n  DBF_ADDREC {{'A', i}, {'B', 'x'}}\nNEXT"));
        });
        EXPECT_TRUE(error.contains(QStringLiteral("Prekoračen limit izraza"))) << error.toStdString();
        EXPECT_EQ(runtime.expressionCount, limit + 1);
        const std::int64_t rows = runtime.area().rowCount();
        EXPECT_EQ(rows, added);
        runtime.configureExecutionLimits(1000000, 1000000000);
        if (rows > 0) {
            runtime.go(rows);
            EXPECT_EQ(runtime.expression(QStringLiteral("A")).number(), ZuvNumber::fromInt(rows));
        }
    }
}

TEST_F(ZuvDbfTest, AppendStopsAtTheRecordLimit)
{
    dbf.open(arr({QStringLiteral("t"), true, arr({arr({QStringLiteral("A"), QStringLiteral("L"), 1, 0})})}));
    ZuvArea& area = rt.area();
    const ZuvRecord row = zuvNewRecord({{QStringLiteral("A"), false}});
    area.rows.assign(100000, row);
    EXPECT_EQ(errorOf([&] { dbf.modify(zuvNewArray(), true); }), QStringLiteral("DBF: prekoračeno 100000 redova"));
    EXPECT_EQ(area.rowCount(), 100000);
}

TEST_F(ZuvDbfTest, OpenRefusals)
{
    writeAll(path(QStringLiteral("a.dbf")), sampleTable({}));
    writeAll(path(QStringLiteral("A.DBF")), sampleTable({}));
    QDir().mkpath(path(QStringLiteral("folder.dbf")));
    QFile::link(path(QStringLiteral("a.dbf")), path(QStringLiteral("veza.dbf")));
    struct Case { ZuvValue params; const char* message; };
    const Case cases[] = {
        {arr({}), "DBF_OPEN: do 7 parametara"},
        {arr({QStringLiteral("x"), 1, 2, 3, 4, 5, 6, 7}), "DBF_OPEN: do 7 parametara"},
        {arr({QStringLiteral("x.dbf"), false, ZuvValue(), ZuvValue(), ZuvValue(), ZuvValue(), true}), "DBF: deljeni upis nije podržan"},
        {QStringLiteral("/etc/x.dbf"), "DBF: očekivana relativna putanja"},
        {QStringLiteral("..\\x.dbf"), "DBF: očekivana relativna putanja"},
        {QStringLiteral("c:x.dbf"), "DBF: očekivana relativna putanja"},
        {QStringLiteral("1abc.dbf"), "DBF: neispravan ili zauzet alias"},
        {QStringLiteral("a//b.dbf"), "DBF: nedozvoljena putanja"},
        {QStringLiteral("a.dbf"), "DBF: dupli nazivi fajlova"},
        {QStringLiteral("veza.dbf"), "DBF: simbolički link nije dozvoljen"},
        {QStringLiteral("folder.dbf"), "DBF: putanja nije fajl"},
        {QStringLiteral("a.dbf/x.dbf"), "DBF: dupli nazivi fajlova"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(errorOf([&] { dbf.open(c.params); }), QString::fromUtf8(c.message)) << zuvDisplayText(c.params).toStdString();
    EXPECT_TRUE(dbf.tables().empty());
    EXPECT_TRUE(rt.aliases().isEmpty());
}

TEST_F(ZuvDbfTest, MalformedFileLeavesNoTableAreaOrLock)
{
    writeAll(path(QStringLiteral("los.dbf")), QByteArray("not a table at all, really not one"));
    EXPECT_EQ(errorOf([&] { dbf.open(QStringLiteral("los.dbf")); }), QStringLiteral("DBF: očekivan dBASE III"));
    EXPECT_TRUE(dbf.tables().empty());
    EXPECT_FALSE(rt.hasArea(QStringLiteral("LOS")));
    writeAll(path(QStringLiteral("los.dbf")), sampleTable({QStringLiteral("x")}));
    dbf.open(QStringLiteral("los.dbf")); // the lock was given back
    EXPECT_EQ(naziv(), QStringLiteral("x"));
}

// Every record is checked when the table is opened, on whichever page of the file it lies.
TEST_F(ZuvDbfTest, ABadNumberOnAnyPageStopsTheOpen)
{
    const QList<ZuvField> fields{ZuvField::from(QStringLiteral("OPIS"), QStringLiteral("C"), 30, 0),
                                 ZuvField::from(QStringLiteral("IZNOS"), QStringLiteral("N"), 12, 2)};
    std::vector<ZuvRecord> rows;
    for (int i = 0; i < 5000; ++i)
        rows.push_back(zuvNewRecord({{QStringLiteral("OPIS"), QStringLiteral("red")}, {QStringLiteral("IZNOS"), ZuvNumber::fromInt(i, 2)}}));
    const QByteArray good = ZuvDbfFile::encode(fields, rows);
    const qint64 header = 32 * 2 + 33;
    const qint64 length = ZuvDbfFile::recordLength(fields);
    const QByteArray bad("      1.2.3");
    const QString refused = errorOf([&] { (void)ZuvDbfFile::slotValue(fields[1], (" " + bad).constData()); });
    ASSERT_NE(refused, QStringLiteral("<no error>"));
    const qint64 perPage = ZuvDbfPagedFile::kPageBytes / length;
    for (const qint64 r : {qint64(0), perPage - 1, perPage, 2 * perPage + 7, qint64(4999)}) {
        QByteArray bytes = good;
        bytes.replace(header + r * length + 1 + 30 + 1, bad.size(), bad);
        writeAll(path(QStringLiteral("iznosi.dbf")), bytes);
        EXPECT_EQ(errorOf([&] { dbf.open(QStringLiteral("iznosi.dbf")); }), refused) << r;
        EXPECT_TRUE(dbf.tables().empty()) << r;
    }
    writeAll(path(QStringLiteral("iznosi.dbf")), good);
    dbf.open(QStringLiteral("iznosi.dbf"));
    EXPECT_EQ(rt.area().rowCount(), 5000);
}

TEST_F(ZuvDbfTest, ASecondDriverCannotOpenAnOpenTable)
{
    writeAll(path(QStringLiteral("t.dbf")), sampleTable({QStringLiteral("x")}));
    dbf.open(QStringLiteral("t.dbf"));
    ZuvRuntime other;
    ZuvDbf second(other, dir.path());
    EXPECT_TRUE(errorOf([&] { second.open(QStringLiteral("t.dbf")); }).startsWith(QStringLiteral("DBF: tabela je zauzeta")));
    EXPECT_FALSE(other.hasArea(QStringLiteral("T")));
    dbf.close();
    second.open(QStringLiteral("t.dbf"));
    EXPECT_TRUE(other.hasArea(QStringLiteral("T")));
}

TEST_F(ZuvDbfTest, ALockHeldByAnotherProcessStopsTheOpen)
{
    const QString table = path(QStringLiteral("t.dbf"));
    writeAll(table, sampleTable({QStringLiteral("x")}));
    QProcess holder;
    holder.start(QStringLiteral("/usr/bin/python3"),
                 {QStringLiteral("-c"), QStringLiteral("import fcntl,sys\nf=open(sys.argv[1],'a')\nfcntl.flock(f,fcntl.LOCK_EX)\n"
                                                       "print('held',flush=True)\nsys.stdin.read()\n"),
                  table + QStringLiteral(".zuvlock")});
    ASSERT_TRUE(holder.waitForReadyRead(10000));
    ASSERT_EQ(holder.readLine().trimmed(), QByteArray("held"));
    EXPECT_TRUE(errorOf([&] { dbf.open(QStringLiteral("t.dbf")); }).startsWith(QStringLiteral("DBF: tabela je zauzeta")));
    holder.closeWriteChannel();
    ASSERT_TRUE(holder.waitForFinished(10000));
    dbf.open(QStringLiteral("t.dbf"));
    EXPECT_EQ(naziv(), QStringLiteral("x"));
}

TEST_F(ZuvDbfTest, AWriteBrokenBeforeTheRenameLeavesTheOldFile)
{
    const QString table = path(QStringLiteral("t.dbf"));
    const QByteArray old = sampleTable({QStringLiteral("staro")});
    writeAll(table, old);
    dbf.open(QStringLiteral("t.dbf"));
    dbf.modify(arr({QStringLiteral("NAZIV"), QStringLiteral("novo")}), false);
    QString seen;
    dbf.beforeReplace = [&](const QString& fresh) {
        seen = fresh;
        throw ZuvError(QStringLiteral("prekid"));
    };
    EXPECT_EQ(errorOf([&] { dbf.commit(); }), QStringLiteral("prekid"));
    EXPECT_EQ(readAll(table), old);
    EXPECT_TRUE(seen.contains(QStringLiteral("/.zuv-write-")));
    EXPECT_FALSE(QFileInfo::exists(seen)); // the temporary folder is gone
    EXPECT_TRUE(QDir(dir.path()).entryList({QStringLiteral(".zuv-write-*")}, QDir::AllEntries | QDir::Hidden).isEmpty());
    dbf.beforeReplace = nullptr;
    dbf.commit();
    EXPECT_EQ(ZuvDbfFile::decode(readAll(table)).rows[0]->find(u"NAZIV")->text().trimmed(), QStringLiteral("novo"));
}

TEST_F(ZuvDbfTest, ClosingAllWritesTheOthersWhenOneWriteFails)
{
    dbf.open(arr({QStringLiteral("a.dbf"), true, structure()}));
    dbf.modify(arr({QStringLiteral("NAZIV"), QStringLiteral("a")}), true);
    dbf.open(arr({QStringLiteral("b.dbf"), true, structure()}));
    dbf.modify(arr({QStringLiteral("NAZIV"), QStringLiteral("b")}), true);
    dbf.beforeReplace = [&](const QString&) {
        if (dbf.tables().size() == 2)
            throw ZuvError(QStringLiteral("disk pun"));
    };
    // Newest first: b fails, a is still written; everything is closed.
    EXPECT_EQ(errorOf([&] { dbf.close(); }), QStringLiteral("disk pun"));
    EXPECT_TRUE(dbf.tables().empty());
    EXPECT_TRUE(rt.aliases().isEmpty());
    EXPECT_EQ(ZuvDbfFile::decode(readAll(path(QStringLiteral("a.dbf")))).rows.size(), 1u);
    EXPECT_EQ(ZuvDbfFile::decode(readAll(path(QStringLiteral("b.dbf")))).rows.size(), 0u);
}

TEST_F(ZuvDbfTest, OtherWorkAreasKeepTheRuntimesOwnFunctions)
{
    rt.openArea(QStringLiteral("OBICNA"), {zuvNewRecord({{QStringLiteral("X"), 1}}), zuvNewRecord({{QStringLiteral("X"), 2}})});
    rt.select(ZuvValue(QStringLiteral("OBICNA")));
    run("DBSKIP()");
    EXPECT_EQ(eval("X").number(), ZuvNumber::fromInt(2));
    EXPECT_FALSE(eval("FOUND()").logical());
    EXPECT_EQ(errorOf([&] { eval("DBSEEK(1)"); }), QStringLiteral("DbSeek zahteva indeks"));
    run("_REPL('X', 5)");
    EXPECT_EQ(eval("X").number(), ZuvNumber::fromInt(5));
}

TEST_F(ZuvDbfTest, ReplOnADriverTableChecksTheField)
{
    dbf.open(arr({QStringLiteral("t"), true, structure()}));
    dbf.modify(zuvNewArray(), true);
    run("_REPL({{'NAZIV', {|| 'iz bloka'}}, {'CENA', 3}})");
    EXPECT_EQ(naziv(), QStringLiteral("iz bloka"));
    EXPECT_EQ(errorOf([&] { run("_REPL('NAZIV', 5)"); }), QStringLiteral("TEST.CMD:1: NAZIV: očekivan tekst"));
}

// A table whose slots are not in the form the driver writes: a number without its trailing zero,
// a logical Y, a date that rolls over, a character slot the program never assigns.
QByteArray handMadeTable()
{
    const QList<ZuvField> fields{ZuvField::from(QStringLiteral("SIFRA"), QStringLiteral("C"), 5, 0),
                                 ZuvField::from(QStringLiteral("CENA"), QStringLiteral("N"), 9, 2),
                                 ZuvField::from(QStringLiteral("AKT"), QStringLiteral("L"), 1, 0),
                                 ZuvField::from(QStringLiteral("DAT"), QStringLiteral("D"), 8, 0),
                                 ZuvField::from(QStringLiteral("NAPOMENA"), QStringLiteral("C"), 6, 0)};
    QByteArray bytes = ZuvDbfFile::encode(fields, {});
    bytes.chop(1);
    bytes[29] = 0; // language byte of an older writer
    //            flag SIFRA    CENA         AKT  DAT          NAPOMENA
    bytes.append(QByteArray(" " "1    " "     12.5" "Y" "20250230" "  x   "));
    bytes.append(QByteArray(" " "2    " "    7.5  " "y" "20251301" "\tn\tx  "));
    bytes.append(QByteArray(" " "3    " "       -0" " " "        " "a\x9f\x86   "));
    bytes[4] = 3;
    bytes.append('\x1a');
    return bytes;
}

QByteArray recordBytes(const QByteArray& file, int index)
{
    const int headerLength = quint8(file[8]) | quint8(file[9]) << 8;
    const int recordLength = quint8(file[10]) | quint8(file[11]) << 8;
    return file.mid(headerLength + index * recordLength, recordLength);
}

TEST_F(ZuvDbfTest, ATableThatWasOnlyReadKeepsItsBytesAndTime)
{
    const QString table = path(QStringLiteral("t.dbf"));
    const QByteArray old = handMadeTable();
    writeAll(table, old);
    const QDateTime longAgo(QDate(2020, 5, 4), QTime(3, 2, 1), Qt::UTC);
    {
        QFile f(table);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        ASSERT_TRUE(f.setFileTime(longAgo, QFileDevice::FileModificationTime));
    }
    const ZuvValue sum = rt.run(QStringLiteral("TEST.CMD"), {}, QStringLiteral(
        "DBF_OPEN 't.dbf'\n"
        "N := 0\n"
        "DO WHILE !EOF()\n"
        "  N := N + CENA\n"
        "  DBSKIP()\n"
        "ENDDO\n"
        "DBF_INDEX 'SIFRA'\n"
        "DBSEEK('2')\n"
        "DBCOMMIT()\n"
        "DBF_CLOSE\n"
        "RETURN N"));
    EXPECT_EQ(sum.number(), ZuvNumber::parse(u"20"));
    EXPECT_EQ(readAll(table), old);
    EXPECT_EQ(QFileInfo(table).lastModified().toUTC(), longAgo);
    EXPECT_TRUE(QDir(dir.path()).entryList({QStringLiteral(".zuv-write-*")}, QDir::AllEntries | QDir::Hidden).isEmpty());
}

TEST_F(ZuvDbfTest, UntouchedRecordsAndFieldsKeepTheirBytesWhenAnotherRecordChanges)
{
    const QString table = path(QStringLiteral("t.dbf"));
    const QByteArray old = handMadeTable();
    writeAll(table, old);
    dbf.open(QStringLiteral("t.dbf"));
    EXPECT_EQ(eval("DAT").date(), QDate(2025, 3, 2)); // 30 February rolls over
    run("DBSKIP()\n"
        "DBF_REPL {'SIFRA', '22'}\n"
        "DBF_ADDREC {{'SIFRA', '4'}, {'CENA', 12.5}}\n"
        "DBF_CLOSE\n");
    const QByteArray now = readAll(table);
    const ZuvDbfTable t = ZuvDbfFile::decode(now);
    ASSERT_EQ(t.rows.size(), 4u);
    // Records 1 and 3 were never touched: byte for byte as before.
    EXPECT_EQ(recordBytes(now, 0), recordBytes(old, 0));
    EXPECT_EQ(recordBytes(now, 2), recordBytes(old, 2));
    // Record 2 changed only its code; its other slots keep the file's own forms.
    EXPECT_EQ(recordBytes(now, 1), QByteArray(" " "22   " "    7.5  " "y" "20251301" "\tn\tx  "));
    // The new record is written in the standard forms.
    EXPECT_EQ(recordBytes(now, 3), QByteArray(" " "4    " "    12.50" "F" "        " "      "));
    EXPECT_EQ(now[29], char(100));
}

TEST_F(ZuvDbfTest, AWriteBrokenInTheMiddleLeavesTheOldTableWhole)
{
    const QString table = path(QStringLiteral("t.dbf"));
    QStringList names;
    for (int i = 0; i < 30000; ++i)
        names.append(QStringLiteral("n%1").arg(i));
    const QByteArray old = sampleTable(names); // 750 KB: written in more than one part
    ASSERT_GT(old.size(), 2 * ZuvDbf::kWritePartBytes);
    writeAll(table, old);
    dbf.open(QStringLiteral("t.dbf"));
    dbf.modify(arr({QStringLiteral("NAZIV"), QStringLiteral("novo")}), false);
    qint64 brokenAt = 0;
    QString fresh;
    dbf.afterWritePart = [&](const QString& file, qint64 written) {
        fresh = file;
        brokenAt = written;
        throw ZuvError(QStringLiteral("disk pun"));
    };
    EXPECT_EQ(errorOf([&] { dbf.close(); }), QStringLiteral("disk pun"));
    EXPECT_GT(brokenAt, 0);
    EXPECT_LT(brokenAt, old.size());
    EXPECT_EQ(readAll(table), old);
    EXPECT_FALSE(QFileInfo::exists(fresh));
    EXPECT_TRUE(QDir(dir.path()).entryList({QStringLiteral(".zuv-write-*")}, QDir::AllEntries | QDir::Hidden).isEmpty());
    EXPECT_TRUE(dbf.tables().empty());

    // Without the fault the same change is written, every part of it.
    dbf.afterWritePart = nullptr;
    dbf.open(QStringLiteral("t.dbf"));
    dbf.modify(arr({QStringLiteral("NAZIV"), QStringLiteral("novo")}), false);
    dbf.close();
    const QByteArray now = readAll(table);
    ASSERT_EQ(now.size(), old.size());
    const ZuvDbfTable t = ZuvDbfFile::decode(now);
    EXPECT_EQ(t.rows[0]->find(u"NAZIV")->text().trimmed(), QStringLiteral("novo"));
    EXPECT_EQ(now.mid(32 * 4 + 1 + 25), old.mid(32 * 4 + 1 + 25)); // every other record as it was
}

TEST_F(ZuvDbfTest, RowsDroppedBehindTheDriversBackAreWrittenToo)
{
    const QString table = path(QStringLiteral("t.dbf"));
    writeAll(table, sampleTable({QStringLiteral("a"), QStringLiteral("b")}));
    dbf.open(QStringLiteral("t.dbf"));
    rt.area().rows.pop_back();
    dbf.close();
    EXPECT_EQ(ZuvDbfFile::decode(readAll(table)).rows.size(), 1u);
}

TEST_F(ZuvDbfTest, ARecordReplacedFromOutsideAndThenThroughTheDriverKeepsBothChanges)
{
    const QString table = path(QStringLiteral("t.dbf"));
    writeAll(table, sampleTable({QStringLiteral("a"), QStringLiteral("b")}));
    dbf.open(QStringLiteral("t.dbf"));
    // As the VAT engines do: a row of the work area replaced by a record of their own.
    ZuvArea& area = rt.area();
    area.rows[0] = zuvNewRecord({{QStringLiteral("SIFRA"), QStringLiteral("1    ")},
                                 {QStringLiteral("NAZIV"), QStringLiteral("spolja    ")},
                                 {QStringLiteral("CENA"), ZuvNumber::fromInt(77)}});
    dbf.modify(arr({QStringLiteral("SIFRA"), QStringLiteral("9")}), false);
    dbf.close();
    const ZuvDbfTable t = ZuvDbfFile::decode(readAll(table));
    ASSERT_EQ(t.rows.size(), 2u);
    EXPECT_EQ(t.rows[0]->find(u"SIFRA")->text(), QStringLiteral("9    "));
    EXPECT_EQ(t.rows[0]->find(u"NAZIV")->text(), QStringLiteral("spolja    "));
    EXPECT_EQ(t.rows[0]->find(u"CENA")->number(), ZuvNumber::fromInt(77));
    EXPECT_EQ(t.rows[1]->find(u"NAZIV")->text(), QStringLiteral("b         "));
}

TEST_F(ZuvDbfTest, ReplacingEveryRecordInRecordOrderVisitsEachOnce)
{
    dbf.open(arr({QStringLiteral("t"), true, structure()}));
    for (int i = 0; i < 3; ++i)
        dbf.modify(arr({QStringLiteral("CENA"), i}), true);
    const ZuvValue visited = rt.run(QStringLiteral("TEST.CMD"), {}, QStringLiteral(
        "N := 0\n"
        "DBGOTOP()\n"
        "DO WHILE !EOF()\n"
        "  DBF_REPL {'CENA', CENA + 10}\n"
        "  N := N + 1\n"
        "  DBSKIP()\n"
        "ENDDO\n"
        "RETURN N"));
    EXPECT_EQ(visited.number(), ZuvNumber::fromInt(3));
    EXPECT_EQ(eval("RECNO()").number(), ZuvNumber::fromInt(4));
    run("DBGOBOTTOM()");
    EXPECT_EQ(eval("CENA").number(), ZuvNumber::fromInt(12));
    run("DBSKIP(-5)");
    EXPECT_TRUE(eval("BOF()").logical());
    EXPECT_EQ(eval("CENA").number(), ZuvNumber::fromInt(10));
}

// Rows of the area that hold their fields now.
size_t rowsRead(const ZuvArea& area)
{
    size_t read = 0;
    for (size_t i = 0; i < area.rows.size(); ++i)
        read += area.rows.peek(i) && area.rows.peek(i)->isRead() ? 1 : 0;
    return read;
}

// Rows of the area whose records are made now.
size_t rowsMade(const ZuvArea& area)
{
    size_t made = 0;
    for (size_t i = 0; i < area.rows.size(); ++i)
        made += area.rows.peek(i) ? 1 : 0;
    return made;
}

QStringList names(int count)
{
    QStringList list;
    for (int i = 1; i <= count; ++i)
        list.append(QStringLiteral("N%1").arg(i));
    return list;
}

TEST_F(ZuvDbfTest, ALargeTableIsReadOnUseAndOnlyABoundedPartIsHeld)
{
    writeAll(path(QStringLiteral("big.dbf")), sampleTable(names(6000)));
    run("DBF_OPEN 'big.dbf'");
    EXPECT_EQ(rowsRead(rt.area()), 0u);
    const ZuvValue sum = rt.run(QStringLiteral("TEST.CMD"), {}, QStringLiteral(
        "s := 0\nDO WHILE !EOF()\n  s := s + CENA\n  DBSKIP()\nENDDO\nRETURN s"));
    EXPECT_EQ(sum.number(), ZuvNumber::fromInt(10LL * 6000 * 6001 / 2));
    // Each field read once on its row: read from the record, no row made.
    EXPECT_EQ(rowsRead(rt.area()), 0u);
    EXPECT_EQ(rowsMade(rt.area()), 0u);
    // A field read twice on its row makes the row, and only a bounded number stay.
    const ZuvValue twice = rt.run(QStringLiteral("TEST.CMD"), {}, QStringLiteral(
        "s := 0\nDBGOTOP()\nDO WHILE !EOF()\n  s := s + CENA - CENA / 2 + LEN(TRIM(NAZIV))\n  DBSKIP()\nENDDO\nRETURN s"));
    std::int64_t lengths = 0;
    for (int i = 1; i <= 6000; ++i)
        lengths += QString::number(i).size() + 1;
    EXPECT_EQ(twice.number(), ZuvNumber::fromInt(5LL * 6000 * 6001 / 2 + lengths));
    EXPECT_GT(rowsRead(rt.area()), 0u);
    EXPECT_LE(rowsRead(rt.area()), 2500u);
    EXPECT_LE(rowsMade(rt.area()), 2500u);
    EXPECT_LE(rt.area().rows.rowsHeld(), 3000u);
    // A row let go reads back the same; an index and a seek need no row read.
    run("DBGOTO(17)");
    EXPECT_EQ(naziv(), QStringLiteral("N17"));
    run("DBF_INDEX 'NAZIV'");
    EXPECT_TRUE(dbf.seek(ZuvValue(QStringLiteral("N5999")), false, false));
    EXPECT_EQ(eval("CENA").number(), ZuvNumber::fromInt(59990));
    run("DBF_CLOSE");
    EXPECT_EQ(readAll(path(QStringLiteral("big.dbf"))), sampleTable(names(6000)));
}

// A walk that reads no field makes no record; one that reads and changes every row holds only a
// bounded number of the rows' records, and what it let go is made again, changed, when it is used.
TEST_F(ZuvDbfTest, AWalkOverALargeTableHoldsABoundedNumberOfRecords)
{
    writeAll(path(QStringLiteral("big.dbf")), sampleTable(names(6000)));
    run("DBF_OPEN 'big.dbf'");
    EXPECT_EQ(rowsMade(rt.area()), 0u);
    const ZuvValue count = rt.run(QStringLiteral("TEST.CMD"), {}, QStringLiteral(
        "n := 0\nDO WHILE !EOF()\n  n := n + 1\n  DBSKIP()\nENDDO\nRETURN n"));
    EXPECT_EQ(count.number(), ZuvNumber::fromInt(6000));
    // The program's own variables are told from the fields without making a record.
    EXPECT_EQ(rowsMade(rt.area()), 0u);
    EXPECT_EQ(rt.area().rows.rowsHeld(), 0u);
    const ZuvValue sum = rt.run(QStringLiteral("TEST.CMD"), {}, QStringLiteral(
        "s := 0\nDBGOTOP()\nDO WHILE !EOF()\n  DBF_REPL {'CENA', CENA + 1}\n  s := s + CENA\n  DBSKIP()\nENDDO\nRETURN s"));
    EXPECT_EQ(sum.number(), ZuvNumber::fromInt(10LL * 6000 * 6001 / 2 + 6000));
    EXPECT_LE(rowsMade(rt.area()), 2500u);
    run("DBGOTO(17)");
    EXPECT_EQ(naziv(), QStringLiteral("N17"));
    EXPECT_EQ(eval("CENA").number(), ZuvNumber::fromInt(171));
    run("DBF_CLOSE");
    const ZuvDbfTable t = ZuvDbfFile::decode(readAll(path(QStringLiteral("big.dbf"))));
    ASSERT_EQ(t.rows.size(), 6000u);
    EXPECT_EQ(t.rows[0]->find(u"CENA")->number(), ZuvNumber::fromInt(11));
    EXPECT_EQ(t.rows[5999]->find(u"CENA")->number(), ZuvNumber::fromInt(60001));
    EXPECT_EQ(t.rows[5999]->find(u"NAZIV")->text().trimmed(), QStringLiteral("N6000"));
}

// A walk in key order over a file larger than the read-ahead room (here 1.2 MB) reads every record
// in its turn, those replaced before it too, and so does a seek back to a group read long ago.
TEST_F(ZuvDbfTest, AWalkInKeyOrderOverALargeFileReadsEveryRecordInItsTurn)
{
    const QList<ZuvField> fields{ZuvField::from(QStringLiteral("GRUPA"), QStringLiteral("C"), 4, 0),
                                 ZuvField::from(QStringLiteral("BROJ"), QStringLiteral("N"), 7, 0),
                                 ZuvField::from(QStringLiteral("OPIS"), QStringLiteral("C"), 68, 0)};
    std::vector<ZuvRecord> rows;
    const int n = 15000;
    for (int i = 1; i <= n; ++i) {
        rows.push_back(zuvNewRecord({{QStringLiteral("GRUPA"), QStringLiteral("G%1").arg((i * 37) % 100, 2, 10, QChar(u'0'))},
                                     {QStringLiteral("BROJ"), ZuvNumber::fromInt(i)},
                                     {QStringLiteral("OPIS"), QStringLiteral("Stavka %1").arg(i)}}));
    }
    writeAll(path(QStringLiteral("big.dbf")), ZuvDbfFile::encode(fields, rows));
    run("DBF_OPEN 'big.dbf'");
    for (int i = 700; i <= n; i += 700) {
        rt.area().recno = i;
        dbf.modify(arr({QStringLiteral("OPIS"), QStringLiteral("Stavka %1 *").arg(i)}), false);
    }
    run("DBF_INDEX 'GRUPA'\nDBGOTOP()");
    // Every group in turn, its records in record order.
    const ZuvValue walked = rt.run(QStringLiteral("TEST.CMD"), {}, QStringLiteral(
        "last := ''\nprev := 0\nbad := 0\nk := 0\nm := 0\nDO WHILE !EOF()\n"
        "  k := k + 1\n"
        "  o := TRIM(OPIS)\n"
        "  IF GRUPA < last .OR. (GRUPA == last .AND. BROJ <= prev) .OR. !(o == 'Stavka ' + LTRIM(STR(BROJ)) .OR. o == 'Stavka ' + LTRIM(STR(BROJ)) + ' *')\n"
        "    bad := bad + 1\n  ENDIF\n"
        "  IF o == 'Stavka ' + LTRIM(STR(BROJ)) + ' *'\n    m := m + 1\n  ENDIF\n"
        "  last := GRUPA\n  prev := BROJ\n"
        "  DBSKIP()\nENDDO\nRETURN {k, bad, m}"));
    ASSERT_TRUE(walked.isArray());
    EXPECT_EQ(walked.array()->items[0].number(), ZuvNumber::fromInt(n));
    EXPECT_EQ(walked.array()->items[1].number(), ZuvNumber::fromInt(0));
    EXPECT_EQ(walked.array()->items[2].number(), ZuvNumber::fromInt(n / 700));
    EXPECT_TRUE(dbf.seek(ZuvValue(QStringLiteral("G01")), false, false));
    const ZuvValue again = rt.run(QStringLiteral("TEST.CMD"), {}, QStringLiteral(
        "s := 0\nDO WHILE !EOF() .AND. TRIM(GRUPA) == 'G01'\n  s := s + BROJ\n  DBSKIP()\nENDDO\nRETURN s"));
    std::int64_t sum = 0;
    for (int i = 1; i <= n; ++i)
        sum += (i * 37) % 100 == 1 ? i : 0;
    EXPECT_EQ(again.number(), ZuvNumber::fromInt(sum));
}

TEST_F(ZuvDbfTest, ManyAppendedRowsAreWrittenBackAsGiven)
{
    // 12,000 records of 25 bytes: more than one part of the scratch file.
    dbf.open(arr({QStringLiteral("nova.dbf"), true, structure()}));
    for (int i = 1; i <= 12000; ++i) {
        if (i % 2 == 0)
            dbf.modify(arr({arr({QStringLiteral("SIFRA"), QString::number(i)}), arr({QStringLiteral("CENA"), ZuvNumber::fromInt(i, 2)})}), true);
        else
            dbf.modify(arr({arr({QStringLiteral("SIFRA"), QString::number(i)}), arr({QStringLiteral("NAZIV"), QStringLiteral("neparan")})}), true);
    }
    EXPECT_LE(rowsRead(rt.area()), 2500u + 6000u); // rows without CENA's decimals stay held
    const ZuvValue check = rt.run(QStringLiteral("TEST.CMD"), {}, QStringLiteral(
        "s := 0\nn := 0\nDBGOTOP()\nDO WHILE !EOF()\n  s := s + CENA\n  n := n + LEN(TRIM(NAZIV))\n  DBSKIP()\nENDDO\n"
        "DBGOTO(3)\nRETURN {s, n, STR(CENA)}"));
    const ZuvList& got = check.array()->items;
    EXPECT_EQ(got[0].number(), ZuvNumber::parse(u"360060.00")); // (2 + 4 + ... + 12000) / 100
    EXPECT_EQ(got[1].number(), ZuvNumber::fromInt(6000 * 7));
    EXPECT_EQ(got[2].text(), QStringLiteral("         0")); // a blank amount stays the 0 it was given as
    run("DBGOTO(10)\nDBF_REPL {'NAZIV', 'deseti'}\nDBF_CLOSE");
    const ZuvDbfTable t = ZuvDbfFile::decode(readAll(path(QStringLiteral("nova.dbf"))));
    ASSERT_EQ(t.rows.size(), 12000u);
    EXPECT_EQ(t.rows[0]->find(u"NAZIV")->text(), QStringLiteral("neparan   "));
    EXPECT_EQ(t.rows[9]->find(u"NAZIV")->text(), QStringLiteral("deseti    "));
    EXPECT_EQ(t.rows[9]->find(u"CENA")->number(), ZuvNumber::parse(u"0.10"));
    EXPECT_EQ(t.rows[11999]->find(u"SIFRA")->text(), QStringLiteral("12000"));
    EXPECT_EQ(t.rows[11999]->find(u"CENA")->number(), ZuvNumber::parse(u"120.00"));
}

TEST_F(ZuvDbfTest, RowsReadFromTwoThreadsAtOnceGiveTheSameValues)
{
    writeAll(path(QStringLiteral("big.dbf")), sampleTable(names(6000)));
    run("DBF_OPEN 'big.dbf'");
    const ZuvAreaRows& rows = rt.area().rows;
    auto sum = [&rows](std::int64_t& total) {
        total = 0;
        for (const ZuvRecord& row : rows)
            total += std::as_const(*row).find(u"CENA")->number().toInt();
    };
    std::int64_t first = 0;
    std::int64_t second = 0;
    std::thread a(sum, std::ref(first));
    std::thread b(sum, std::ref(second));
    a.join();
    b.join();
    EXPECT_EQ(first, 10LL * 6000 * 6001 / 2);
    EXPECT_EQ(second, first);
}

// A row whose program reads one field decodes that one; the rest follow when the whole row is
// needed, in their places, and a change to such a row keeps every field it did not name.
// While a row waits to be read, a counter is the program's variable, a field read twice on one row
// gives the same text, and a name that is neither stops the run with its message.
TEST_F(ZuvDbfTest, NamesReadOnAWaitingRowAreFieldsOrVariablesAsBefore)
{
    writeAll(path(QStringLiteral("A.DBF")), sampleTable({QStringLiteral("Alfa"), QStringLiteral("Beta")}));
    const ZuvValue walked = rt.run(QStringLiteral("TEST.CMD"), {},
                                   QStringLiteral("n := 0\ns := ''\nDBF_OPEN 'a.dbf'\nDO WHILE !EOF()\n  n := n + 1\n"
                                                  "  s := s + STR(n, 1) + TRIM(NAZIV) + '/' + TRIM(NAZIV) + SIFRA + STR(CENA * n, 4)\n"
                                                  "  DBSKIP()\nENDDO\nDBF_CLOSE\nRETURN s"));
    EXPECT_EQ(walked.text(), QStringLiteral("1Alfa/Alfa1      102Beta/Beta2      40"));
    EXPECT_EQ(errorOf([&] { run("DBF_OPEN 'a.dbf'\nx := nema + 1"); }), QStringLiteral("TEST.CMD:2: Nepoznata promenljiva: NEMA"));
}

TEST_F(ZuvDbfTest, AFieldReadAloneAgreesWithTheWholeRow)
{
    writeAll(path(QStringLiteral("t.dbf")), sampleTable({QStringLiteral("Alfa"), QStringLiteral("Beta"), QStringLiteral("Gama")}));
    run("DBF_OPEN 't.dbf'\nDBGOTO(2)");
    const ZuvRecordData& row = *rt.area().currentRecord();
    const ZuvValue* cena = row.find(u"CENA");
    ASSERT_NE(cena, nullptr);
    EXPECT_EQ(cena->number(), ZuvNumber::fromInt(20));
    EXPECT_EQ(row.find(u"NEMA"), nullptr);
    EXPECT_EQ(row.find(u"NAZIV")->text(), QStringLiteral("Beta      "));
    const auto& fields = row.fields();
    ASSERT_EQ(fields.size(), 3u);
    EXPECT_EQ(fields[0].first, QStringLiteral("SIFRA"));
    EXPECT_EQ(fields[0].second.text(), QStringLiteral("2    "));
    EXPECT_EQ(&fields[2].second, cena);
    EXPECT_EQ(cena->number(), ZuvNumber::fromInt(20));
    EXPECT_EQ(rt.run(QStringLiteral("TEST.CMD"), {}, QStringLiteral("DBGOTO(3)\nRETURN CENA + 1")).number(), ZuvNumber::fromInt(31));
    run("DBF_REPL {'SIFRA', 'X3'}\nDBF_CLOSE");
    const ZuvDbfTable t = ZuvDbfFile::decode(readAll(path(QStringLiteral("t.dbf"))));
    ASSERT_EQ(t.rows.size(), 3u);
    EXPECT_EQ(t.rows[2]->find(u"SIFRA")->text(), QStringLiteral("X3   "));
    EXPECT_EQ(t.rows[2]->find(u"NAZIV")->text(), QStringLiteral("Gama      "));
    EXPECT_EQ(t.rows[2]->find(u"CENA")->number(), ZuvNumber::fromInt(30));
    EXPECT_EQ(t.rows[1]->find(u"NAZIV")->text(), QStringLiteral("Beta      "));
}

TEST_F(ZuvDbfTest, TwoThreadsReadingDifferentFieldsOfTheSameRowsAgree)
{
    writeAll(path(QStringLiteral("big.dbf")), sampleTable(names(6000)));
    run("DBF_OPEN 'big.dbf'");
    const ZuvAreaRows& rows = rt.area().rows;
    std::int64_t total = 0;
    qsizetype letters = 0;
    std::thread a([&] {
        for (const ZuvRecord& row : rows)
            total += std::as_const(*row).find(u"CENA")->number().toInt();
    });
    std::thread b([&] {
        for (const ZuvRecord& row : rows)
            letters += std::as_const(*row).find(u"NAZIV")->text().trimmed().size();
    });
    a.join();
    b.join();
    EXPECT_EQ(total, 10LL * 6000 * 6001 / 2);
    qsizetype expected = 0;
    for (const QString& n : names(6000))
        expected += n.size();
    EXPECT_EQ(letters, expected);
    EXPECT_EQ(std::as_const(*rows[4999]).fields()[0].second.text().trimmed(), QStringLiteral("5000"));
}

// The columns of the append tests: every kind, a number with decimals and one without.
ZuvValue appendStructure()
{
    return arr({arr({QStringLiteral("SIFRA"), QStringLiteral("C"), 6, 0}), arr({QStringLiteral("CENA"), QStringLiteral("N"), 9, 2}),
                arr({QStringLiteral("KOM"), QStringLiteral("N"), 5, 0}), arr({QStringLiteral("AKT"), QStringLiteral("L"), 1, 0}),
                arr({QStringLiteral("DAT"), QStringLiteral("D"), 8, 0})});
}

// Rows appended to a table file with every numeric column with decimals named are kept as their
// record bytes and read from them: a program sees each field as the column holds it, right after
// the append, once the row was let go, and in the file, which holds the standard forms.
TEST_F(ZuvDbfTest, AppendedRowsReadBackAsTheColumnsHoldThem)
{
    struct Case
    {
        const char* pairs;
        QString sifra;
        const char* cena;
        std::int64_t kom;
        bool akt;
        QDate dat;
    };
    const std::vector<Case> cases = {
        {"{{'SIFRA','A1'},{'CENA',12.345},{'KOM',3},{'AKT',.T.},{'DAT',D1}}", QStringLiteral("A1    "),
         "12.35", 3, true, QDate(2025, 3, 2)},
        {"{{'cena',5},{'SIFRA','ŠđčćžXYZ'}}", QStringLiteral("ŠđčćžX"), "5.00", 0, false, QDate()},
        {"{{'CENA',-0.004},{'KOM',-12.6},{'DAT',NIL},{'AKT',.F.}}", QStringLiteral("      "), "0.00", -13, false,
         QDate()},
        {"{{'CENA',1},{'CENA',999999.994},{'SIFRA',''}}", QStringLiteral("      "), "999999.99", 0, false, QDate()},
    };
    rt.context().setPublic(QStringLiteral("D1"), ZuvValue(QDate(2025, 3, 2)));
    dbf.open(arr({QStringLiteral("nova.dbf"), true, appendStructure()}));
    const QList<ZuvField> fields = dbf.table(QStringLiteral("NOVA"))->fields;
    std::vector<ZuvRecord> expected;
    auto check = [&](const Case& c, const QString& where) {
        const std::string at = where.toStdString();
        EXPECT_EQ(eval("SIFRA").text(), c.sifra) << at;
        EXPECT_EQ(eval("CENA").number(), ZuvNumber::parse(QString::fromUtf8(c.cena))) << at;
        EXPECT_EQ(eval("CENA").number().decimals(), 2) << at;
        EXPECT_EQ(eval("KOM").number().decimals(), 0) << at;
        EXPECT_EQ(eval("KOM").number(), ZuvNumber::fromInt(c.kom)) << at;
        EXPECT_EQ(eval("AKT").logical(), c.akt) << at;
        if (c.dat.isValid()) {
            EXPECT_EQ(eval("DAT").date(), c.dat) << at;
        } else {
            EXPECT_TRUE(eval("DAT").isEmptyDate()) << at;
        }
    };
    for (const Case& c : cases) {
        run((QByteArray("DBF_ADDREC ") + c.pairs).constData());
        // Made of its bytes: nothing of it is held until it is read.
        EXPECT_TRUE(rt.area().currentRecord()->isSourceRow()) << c.pairs;
        EXPECT_FALSE(rt.area().currentRecord()->isRead()) << c.pairs;
        check(c, QString::fromUtf8(c.pairs));
        expected.push_back(zuvNewRecord({{QStringLiteral("SIFRA"), c.sifra},
                                         {QStringLiteral("CENA"), ZuvNumber::parse(QString::fromUtf8(c.cena))},
                                         {QStringLiteral("KOM"), ZuvNumber::fromInt(c.kom)},
                                         {QStringLiteral("AKT"), c.akt},
                                         {QStringLiteral("DAT"), c.dat.isValid() ? ZuvValue(c.dat) : kZuvEmptyDate}}));
    }
    // Enough rows after them that the first ones are let go and read again from their bytes.
    for (int i = 0; i < 5000; ++i)
        run("DBF_ADDREC {{'SIFRA','R'},{'CENA',1.5}}");
    for (size_t i = 0; i < cases.size(); ++i) {
        rt.area().recno = std::int64_t(i) + 1;
        check(cases[i], QStringLiteral("read again: ") + QString::fromUtf8(cases[i].pairs));
    }
    run("DBF_CLOSE");
    for (int i = 0; i < 5000; ++i)
        expected.push_back(zuvNewRecord({{QStringLiteral("SIFRA"), QStringLiteral("R")},
                                         {QStringLiteral("CENA"), ZuvNumber::parse(u"1.5")},
                                         {QStringLiteral("KOM"), ZuvNumber::fromInt(0)},
                                         {QStringLiteral("AKT"), false},
                                         {QStringLiteral("DAT"), kZuvEmptyDate}}));
    EXPECT_EQ(readAll(path(QStringLiteral("nova.dbf"))).mid(32), ZuvDbfFile::encode(fields, expected).mid(32));
}

// A row that would not read back from its bytes as given is held as given: a numeric column with
// decimals left out (its blank is the plain 0 it was given as). (A date past the four-digit years
// was held as given too, and written as other digits: it is refused now, see below.)
TEST_F(ZuvDbfTest, RowsThatWouldNotReadBackAreHeldAsGiven)
{
    dbf.open(arr({QStringLiteral("nova.dbf"), true, appendStructure()}));
    run("DBF_ADDREC {{'SIFRA','1'},{'CENA',2}}\n"
        "DBF_ADDREC {{'SIFRA','2'}}");
    EXPECT_FALSE(rt.area().rows[0]->isRead());
    EXPECT_TRUE(rt.area().rows[1]->isRead());
    EXPECT_EQ(eval("STR(CENA)").text(), QStringLiteral("         0"));
    rt.context().setPublic(QStringLiteral("DNOVA"), ZuvValue(QDate(2026, 1, 1)));
    run("DBF_ADDREC {{'SIFRA','3'},{'CENA',1},{'DAT',DNOVA}}");
    EXPECT_EQ(eval("DAT").date(), QDate(2026, 1, 1));
    // Every row is written, as given or as read.
    run("DBF_ADDREC {{'SIFRA','4'},{'CENA',4.25}}");
    EXPECT_EQ(eval("CENA").number(), ZuvNumber::parse(u"4.25"));
    run("DBGOTO(1)");
    EXPECT_EQ(eval("CENA").number().decimals(), 2);
    run("DBF_CLOSE");
    const ZuvDbfTable t = ZuvDbfFile::decode(readAll(path(QStringLiteral("nova.dbf"))));
    ASSERT_EQ(t.rows.size(), 4u);
    EXPECT_EQ(t.rows[1]->find(u"SIFRA")->text(), QStringLiteral("2     "));
    EXPECT_EQ(t.rows[1]->find(u"CENA")->number(), ZuvNumber::fromInt(0));
    EXPECT_EQ(t.rows[2]->find(u"DAT")->date(), QDate(2026, 1, 1));
    EXPECT_EQ(t.rows[3]->find(u"CENA")->number(), ZuvNumber::parse(u"4.25"));
}

// A date column holds four-digit years: a date outside them is refused by an append and a replace
// (it was written as other digits, year 10000 as 0000), and the table keeps what it had.
TEST_F(ZuvDbfTest, ADateOutsideFourDigitYearsIsRefusedNotStoredAsOtherDigits)
{
    dbf.open(arr({QStringLiteral("nova.dbf"), true, appendStructure()}));
    rt.context().setPublic(QStringLiteral("DNOVA"), ZuvValue(QDate(2026, 12, 31)));
    run("DBF_ADDREC {{'SIFRA','1'},{'CENA',2},{'DAT',DNOVA}}");
    for (const QDate& date : {QDate(10000, 1, 1), QDate(-1, 12, 31), QDate(-5, 6, 1)}) {
        SCOPED_TRACE(date.toString(Qt::ISODate).toStdString());
        rt.context().setPublic(QStringLiteral("DFAR"), ZuvValue(date));
        EXPECT_TRUE(errorOf([&] { run("DBF_ADDREC {{'SIFRA','2'},{'DAT',DFAR}}"); })
                        .endsWith(QStringLiteral(": DAT: datum ne staje u polje")));
        EXPECT_EQ(rt.area().rows.size(), 1u);
        run("DBGOTO(1)");
        EXPECT_TRUE(errorOf([&] { run("DBF_REPL {{'DAT',DFAR}}"); }).endsWith(QStringLiteral(": DAT: datum ne staje u polje")));
        EXPECT_EQ(eval("DAT").date(), QDate(2026, 12, 31));
    }
    ZuvField date = ZuvField::from(QStringLiteral("D"), QStringLiteral("D"), 8, 0);
    EXPECT_EQ(date.value(ZuvValue(QDate(9999, 12, 31))).date(), QDate(9999, 12, 31));
    run("DBF_CLOSE");
    const ZuvDbfTable t = ZuvDbfFile::decode(readAll(path(QStringLiteral("nova.dbf"))));
    ASSERT_EQ(t.rows.size(), 1u);
    EXPECT_EQ(t.rows[0]->find(u"DAT")->date(), QDate(2026, 12, 31));
}

// A bad pair of an append is reported in its turn, as a replace reports it, and adds nothing.
TEST_F(ZuvDbfTest, AnAppendWithABadPairAddsNothing)
{
    dbf.open(arr({QStringLiteral("nova.dbf"), true, appendStructure()}));
    run("DBF_ADDREC {{'SIFRA','1'},{'CENA',1}}");
    const QList<std::pair<const char*, const char*>> cases = {
        {"{{'SIFRA','2'},{'CENA','abc'},{'nema',1}}", nullptr},
        {"{{'SIFRA','2'},{'nema',1},{'CENA','abc'}}", "DBF: nepoznato polje nema"},
        {"{{'SIFRA','2'},{'CENA',1234567}}", "CENA: broj ne staje u polje"},
        {"{{'SIFRA','Ω'},{'CENA',1}}", "Znak nije podržan u CP852: Ω"},
        {"{{'SIFRA',5},{'CENA',1}}", "SIFRA: očekivan tekst"},
        {"{{'CENA',1},{'AKT',1}}", "AKT: očekivana logička vrednost"},
        {"{{'CENA',1},{'DAT','danas'}}", "DAT: očekivan datum"},
        {"{{'CENA',1}, 5}", "DBF: očekivan par polje/vrednost"},
    };
    for (const auto& [pairs, message] : cases) {
        const QString replaced = errorOf([&] { run((QByteArray("DBF_REPL ") + pairs).constData()); });
        if (message != nullptr) {
            EXPECT_EQ(replaced, QStringLiteral("TEST.CMD:1: ") + QString::fromUtf8(message)) << pairs;
        }
        EXPECT_EQ(errorOf([&] { run((QByteArray("DBF_ADDREC ") + pairs).constData()); }), replaced) << pairs;
        EXPECT_EQ(rt.area().rowCount(), 1) << pairs;
    }
    run("DBF_ADDREC {{'SIFRA','2'},{'CENA',2}}\nDBF_CLOSE");
    const ZuvDbfTable t = ZuvDbfFile::decode(readAll(path(QStringLiteral("nova.dbf"))));
    ASSERT_EQ(t.rows.size(), 2u);
    EXPECT_EQ(t.rows[0]->find(u"SIFRA")->text(), QStringLiteral("1     "));
    EXPECT_EQ(t.rows[1]->find(u"SIFRA")->text(), QStringLiteral("2     "));
    EXPECT_EQ(t.rows[1]->find(u"CENA")->number(), ZuvNumber::parse(u"2.00"));
}

// The key order follows every append and replace, also across a commit and on the table opened
// again.
TEST_F(ZuvDbfTest, TheIndexFollowsAppendsAndReplaces)
{
    writeAll(path(QStringLiteral("t.dbf")), sampleTable({QStringLiteral("M"), QStringLiteral("C")}));
    run("DBF_OPEN 't.dbf'\nDBF_INDEX 'NAZIV'\n"
        "DBF_ADDREC {{'NAZIV','A'},{'CENA',1}}\n"
        "DBF_ADDREC {{'NAZIV','Z'},{'CENA',2}}");
    EXPECT_EQ(dbf.sequence(), (std::vector<std::int64_t>{3, 2, 1, 4}));
    EXPECT_TRUE(dbf.seek(ZuvValue(QStringLiteral("Z")), false, false));
    EXPECT_EQ(eval("RECNO()").number(), ZuvNumber::fromInt(4));
    run("DBF_REPL {'NAZIV', 'B'}");
    EXPECT_FALSE(dbf.seek(ZuvValue(QStringLiteral("Z")), false, false));
    EXPECT_TRUE(dbf.seek(ZuvValue(QStringLiteral("B")), false, false));
    EXPECT_EQ(eval("RECNO()").number(), ZuvNumber::fromInt(4));
    run("DBCOMMIT()\nDBF_ADDREC {{'NAZIV','D'},{'CENA',3}}");
    EXPECT_EQ(dbf.sequence(), (std::vector<std::int64_t>{3, 4, 2, 5, 1}));
    run("DBGOTOP()");
    EXPECT_EQ(naziv(), QStringLiteral("A"));
    run("DBSKIP(3)");
    EXPECT_EQ(naziv(), QStringLiteral("D"));
    run("DBF_CLOSE\nDBF_OPEN 't.dbf'\nDBF_INDEX 'NAZIV'");
    EXPECT_EQ(dbf.sequence(), (std::vector<std::int64_t>{3, 4, 2, 5, 1}));
    EXPECT_TRUE(dbf.seek(ZuvValue(QStringLiteral("D")), false, false));
    EXPECT_EQ(eval("CENA").number(), ZuvNumber::parse(u"3.00"));
}

// A walk in key order that replaces fields the key does not read keeps its order (and goes on
// from where it was, every record once), by the driver's own records and by rows held as given;
// replacing a field the key reads moves the record to its new place.
TEST_F(ZuvDbfTest, AWalkInKeyOrderReplacingOtherFieldsKeepsItsOrder)
{
    QStringList names;
    for (int i = 1; i <= 3000; ++i)
        names.append(QStringLiteral("N%1").arg((i * 7919) % 3000, 4, 10, QChar(u'0')));
    const struct
    {
        const char* key;
        const char* replace;
    } cases[] = {
        {"NAZIV", "DBF_REPL {'CENA', CENA + 1}"},
        {"UPPER(naziv) + 'x'", "DBF_REPL {{'CENA', CENA + 1}, {'SIFRA', 'x'}}"},
        {"NAZIV", "_REPL('CENA', CENA + 1)"},
        // 3.5 does not read back in a column of two decimals as given: the row is held as given.
        {"NAZIV", "DBF_REPL {'CENA', CENA + 1.005}"},
    };
    for (const auto& c : cases) {
        writeAll(path(QStringLiteral("w.dbf")), sampleTable(names));
        run("DBF_OPEN 'w.dbf'");
        dbf.index(ZuvValue(QString::fromUtf8(c.key)));
        const std::vector<std::int64_t> before = dbf.sequence();
        // Held here, so an order built again could not take its place in memory.
        const std::shared_ptr<ZuvDbf::Meta::Order> order = dbf.table(QStringLiteral("W"))->cachedOrder;
        const ZuvValue walked = rt.run(QStringLiteral("TEST.CMD"), {}, QStringLiteral(
            "k := 0\nbad := 0\nlast := ''\nDBGOTOP()\nDO WHILE !EOF()\n  IF NAZIV < last\n    bad := bad + 1\n  ENDIF\n"
            "  last := NAZIV\n  %1\n  k := k + 1\n  DBSKIP()\nENDDO\nRETURN {k, bad}").arg(QString::fromUtf8(c.replace)));
        EXPECT_EQ(walked.array()->items[0].number(), ZuvNumber::fromInt(3000)) << c.key << " " << c.replace;
        EXPECT_EQ(walked.array()->items[1].number(), ZuvNumber::fromInt(0)) << c.key << " " << c.replace;
        EXPECT_EQ(dbf.table(QStringLiteral("W"))->cachedOrder, order) << c.key << " " << c.replace;
        EXPECT_EQ(dbf.sequence(), before);
        run("DBGOTO(7)");
        EXPECT_GT(eval("CENA").number(), ZuvNumber::fromInt(70));
        run("DBF_CLOSE");
    }
    // A key that reads a program's variable is built again after any change, as it may order
    // the rows otherwise now.
    writeAll(path(QStringLiteral("w.dbf")), sampleTable(names));
    rt.context().setPublic(QStringLiteral("CSUFIKS"), ZuvValue(QStringLiteral("x")));
    run("DBF_OPEN 'w.dbf'");
    dbf.index(ZuvValue(QStringLiteral("NAZIV + cSufiks")));
    dbf.sequence();
    const std::shared_ptr<ZuvDbf::Meta::Order> withVariable = dbf.table(QStringLiteral("W"))->cachedOrder;
    run("DBGOTOP()\nDBF_REPL {'CENA', 1}\nDBSKIP()");
    EXPECT_NE(dbf.table(QStringLiteral("W"))->cachedOrder, withVariable);
    run("DBF_CLOSE");
    // The key's own field: the record goes to its new place, and the walk goes on from there.
    writeAll(path(QStringLiteral("w.dbf")), sampleTable({QStringLiteral("B"), QStringLiteral("D"), QStringLiteral("F")}));
    const ZuvValue moved = rt.run(QStringLiteral("TEST.CMD"), {}, QStringLiteral(
        "DBF_OPEN 'w.dbf'\nDBF_INDEX 'NAZIV'\nDBGOTOP()\nDBF_REPL {'NAZIV', 'E'}\nDBSKIP()\nr := TRIM(NAZIV)\n"
        "DBGOTOP()\nr := r + TRIM(NAZIV)\nDBF_CLOSE\nRETURN r"));
    EXPECT_EQ(moved.text(), QStringLiteral("FD"));
}

// A run that ends without closing its tables (a crash) leaves each as it was last written: the
// rows appended since wait in an unnamed scratch file, which goes with the process.
TEST_F(ZuvDbfTest, ARunEndingWithoutCloseLeavesTheTableAsLastWritten)
{
    const QString table = path(QStringLiteral("t.dbf"));
    writeAll(table, sampleTable({QStringLiteral("staro")}));
    QByteArray committed;
    {
        ZuvRuntime runtime;
        ZuvDbf driver(runtime, dir.path());
        runtime.run(QStringLiteral("TEST.CMD"), {}, QStringLiteral(
            "DBF_OPEN 't.dbf'\n"
            "FOR i := 1 TO 3000\n  DBF_ADDREC {{'SIFRA', STR(i, 5)}, {'CENA', i}}\nNEXT\n"
            "DBCOMMIT()"));
        committed = readAll(table);
        runtime.run(QStringLiteral("TEST.CMD"), {}, QStringLiteral(
            "FOR i := 1 TO 3000\n  DBF_ADDREC {{'SIFRA', 'novi'}, {'CENA', i}}\nNEXT\n"
            "DBGOTO(1)\nDBF_REPL {'NAZIV', 'promena'}"));
    }
    EXPECT_EQ(readAll(table), committed);
    const ZuvDbfTable t = ZuvDbfFile::decode(committed);
    ASSERT_EQ(t.rows.size(), 3001u);
    EXPECT_EQ(t.rows[0]->find(u"NAZIV")->text(), QStringLiteral("staro     "));
    EXPECT_EQ(t.rows[3000]->find(u"SIFRA")->text(), QStringLiteral(" 3000"));
    EXPECT_EQ(t.rows[3000]->find(u"CENA")->number(), ZuvNumber::parse(u"3000.00"));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot),
              (QStringList{QStringLiteral("t.dbf"), QStringLiteral("t.dbf.zuvlock")}));
    // And the table opens again as written.
    dbf.open(QStringLiteral("t.dbf"));
    EXPECT_EQ(rt.area().rowCount(), 3001);
}

// A deleted record is refused when the table is opened, which leaves no area and no lock.
TEST_F(ZuvDbfTest, ATableWithADeletedRecordIsRefusedWhenOpened)
{
    QByteArray bytes = sampleTable({QStringLiteral("a"), QStringLiteral("b")});
    const int headerLength = quint8(bytes[8]) | quint8(bytes[9]) << 8;
    const int recordLength = quint8(bytes[10]) | quint8(bytes[11]) << 8;
    bytes[headerLength + recordLength] = '*';
    writeAll(path(QStringLiteral("t.dbf")), bytes);
    EXPECT_EQ(errorOf([&] { run("DBF_OPEN 't.dbf'"); }), QStringLiteral("TEST.CMD:1: DBF: obrisani red nije podržan"));
    EXPECT_TRUE(dbf.tables().empty());
    EXPECT_FALSE(rt.hasArea(QStringLiteral("T")));
    EXPECT_EQ(readAll(path(QStringLiteral("t.dbf"))), bytes);
}

// A table of several pages is checked whole when it is opened, through the pages its rows are
// then read from: a deleted record on its last page is refused, and a sound table reads its rows.
TEST_F(ZuvDbfTest, ATableOfSeveralPagesIsCheckedWholeWhenOpened)
{
    QByteArray bytes = sampleTable(names(6000));
    const int headerLength = quint8(bytes[8]) | quint8(bytes[9]) << 8;
    const int recordLength = quint8(bytes[10]) | quint8(bytes[11]) << 8;
    ASSERT_GT(qint64(6000) * recordLength, 2 * ZuvDbfPagedFile::kPageBytes);
    writeAll(path(QStringLiteral("ok.dbf")), bytes);
    bytes[headerLength + 5999 * recordLength] = '*';
    writeAll(path(QStringLiteral("t.dbf")), bytes);
    EXPECT_EQ(errorOf([&] { run("DBF_OPEN 't.dbf'"); }), QStringLiteral("TEST.CMD:1: DBF: obrisani red nije podržan"));
    EXPECT_TRUE(dbf.tables().empty());
    const ZuvValue read = rt.run(QStringLiteral("TEST.CMD"), {}, QStringLiteral(
        "DBF_OPEN 'ok.dbf'\nn := 0\ns := 0\nDO WHILE !EOF()\n  n := n + 1\n  s := s + CENA\n  DBSKIP()\nENDDO\n"
        "DBGOTO(6000)\nRETURN {n, s, SIFRA}"));
    const ZuvList& got = read.array()->items;
    EXPECT_EQ(got[0].number(), ZuvNumber::fromInt(6000));
    EXPECT_EQ(got[1].number(), ZuvNumber::fromInt(10 * 6000 * 6001 / 2));
    EXPECT_EQ(got[2].text(), QStringLiteral("6000 "));
}

// A new table whose rows were all appended is completed from the scratch file that holds their
// records: the same bytes and mode as a table written record by record, nothing left beside it.
// A commit in the middle makes that file the table; the rows after it wait in a scratch file of
// their own, so a run that ends without closing leaves the table as committed, and one that
// closes writes them all, a replaced earlier row included.
TEST_F(ZuvDbfTest, ANewTableIsCompletedFromItsAppendedRecords)
{
    const QString table = path(QStringLiteral("nova.dbf"));
    const QList<ZuvField> fields{ZuvField::from(QStringLiteral("SIFRA"), QStringLiteral("C"), 5, 0),
                                 ZuvField::from(QStringLiteral("NAZIV"), QStringLiteral("C"), 10, 0),
                                 ZuvField::from(QStringLiteral("CENA"), QStringLiteral("N"), 9, 2)};
    auto expected = [&](int count, int changed) {
        std::vector<ZuvRecord> rows;
        for (int i = 1; i <= count; ++i)
            rows.push_back(zuvNewRecord({{QStringLiteral("SIFRA"), QString::number(i)},
                                         {QStringLiteral("NAZIV"), i == changed ? QStringLiteral("promena") : QStringLiteral("n")},
                                         {QStringLiteral("CENA"), ZuvNumber::fromInt(i, 2)}}));
        return ZuvDbfFile::encode(fields, rows).mid(32); // all but the header's first 32 bytes (date, count)
    };
    const char* append = "FOR i := %1 TO %2\n  DBF_ADDREC {{'SIFRA', LTRIM(STR(i))}, {'NAZIV', 'n'}, {'CENA', i / 100}}\nNEXT";
    auto appendRows = [&](ZuvRuntime& runtime, int from, int to) {
        runtime.run(QStringLiteral("TEST.CMD"), {}, QString::fromUtf8(append).arg(from).arg(to));
    };
    const QStringList alone{QStringLiteral("nova.dbf"), QStringLiteral("nova.dbf.zuvlock")};
    auto folder = [&] { return QDir(dir.path()).entryList(QDir::Files | QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot); };

    run("DBF_OPEN {'nova.dbf', .T., {{'SIFRA','C',5,0},{'NAZIV','C',10,0},{'CENA','N',9,2}}}");
    const QFile::Permissions mode = QFileInfo(table).permissions();
    appendRows(rt, 1, 12000); // more than one part of the scratch file
    run("DBF_CLOSE");
    EXPECT_EQ(readAll(table).mid(32), expected(12000, 0));
    EXPECT_EQ(quint32(quint8(readAll(table)[4]) | quint8(readAll(table)[5]) << 8), 12000u);
    EXPECT_EQ(QFileInfo(table).permissions(), mode);
    EXPECT_EQ(folder(), alone);

    QFile::remove(table);
    QByteArray committed;
    {
        ZuvRuntime runtime;
        ZuvDbf driver(runtime, dir.path());
        runtime.run(QStringLiteral("TEST.CMD"), {}, QStringLiteral("DBF_OPEN {'nova.dbf', .T., {{'SIFRA','C',5,0},{'NAZIV','C',10,0},{'CENA','N',9,2}}}"));
        appendRows(runtime, 1, 3000);
        runtime.run(QStringLiteral("TEST.CMD"), {}, QStringLiteral("DBCOMMIT()"));
        committed = readAll(table);
        appendRows(runtime, 3001, 6000);
    }
    EXPECT_EQ(readAll(table), committed);
    EXPECT_EQ(committed.mid(32), expected(3000, 0));
    EXPECT_EQ(folder(), alone);

    QFile::remove(table);
    run("DBF_OPEN {'nova.dbf', .T., {{'SIFRA','C',5,0},{'NAZIV','C',10,0},{'CENA','N',9,2}}}");
    appendRows(rt, 1, 3000);
    run("DBCOMMIT()");
    appendRows(rt, 3001, 6000);
    run("DBGOTO(17)\nDBF_REPL {'NAZIV', 'promena'}");
    EXPECT_EQ(rt.run(QStringLiteral("TEST.CMD"), {}, QStringLiteral("DBGOTO(2999)\nRETURN CENA")).number(), ZuvNumber::parse(u"29.99"));
    run("DBF_CLOSE");
    EXPECT_EQ(readAll(table).mid(32), expected(6000, 17));
    EXPECT_EQ(folder(), alone);
}

// A write of a new table from its scratch file broken before the rename leaves the table as it
// was, and the next write puts every row in.
TEST_F(ZuvDbfTest, ANewTableWhoseCompletionIsBrokenStaysAsItWas)
{
    const QString table = path(QStringLiteral("nova.dbf"));
    run("DBF_OPEN {'nova.dbf', .T., {{'SIFRA','C',5,0},{'NAZIV','C',10,0},{'CENA','N',9,2}}}\n"
        "FOR i := 1 TO 5000\n  DBF_ADDREC {{'SIFRA', 'x'}, {'CENA', i}}\nNEXT");
    const QByteArray empty = readAll(table);
    dbf.beforeReplace = [](const QString&) { throw ZuvError(QStringLiteral("prekid")); };
    EXPECT_EQ(errorOf([&] { dbf.commit(); }), QStringLiteral("prekid"));
    EXPECT_EQ(readAll(table), empty);
    EXPECT_TRUE(QDir(dir.path()).entryList({QStringLiteral(".zuv-write-*")}, QDir::AllEntries | QDir::Hidden).isEmpty());
    dbf.beforeReplace = nullptr;
    run("DBF_ADDREC {{'SIFRA', 'y'}, {'CENA', 1}}\nDBF_CLOSE");
    const ZuvDbfTable t = ZuvDbfFile::decode(readAll(table));
    ASSERT_EQ(t.rows.size(), 5001u);
    EXPECT_EQ(t.rows[4999]->find(u"CENA")->number(), ZuvNumber::parse(u"5000.00"));
    EXPECT_EQ(t.rows[5000]->find(u"SIFRA")->text(), QStringLiteral("y    "));
}

// A record replaced through the driver is its file record with the given slots written in: the
// program reads the new values at once and after the row was let go, a key order follows them,
// and the file keeps every other byte (an odd number form, a rolled date) as it was. A replace in a
// new table whose other rows were all appended is written as well.
TEST_F(ZuvDbfTest, RecordsReplacedThroughTheDriverAreTheirBytesWithTheSlotsGiven)
{
    const QString table = path(QStringLiteral("big.dbf"));
    writeAll(table, sampleTable(names(6000)));
    const ZuvValue sums = rt.run(QStringLiteral("TEST.CMD"), {}, QStringLiteral(
        "DBF_OPEN 'big.dbf'\n"
        "DO WHILE !EOF()\n  DBF_REPL {{'CENA', CENA + 0.5}}\n  DBSKIP()\nENDDO\n"
        "DBGOTO(7)\nDBF_REPL {{'NAZIV', 'sedmi'}, {'CENA', CENA * 2}}\n"
        "s := 0\nDBGOTOP()\nDO WHILE !EOF()\n  s := s + CENA\n  DBSKIP()\nENDDO\n"
        "DBF_INDEX 'NAZIV'\nDBSEEK('sedmi')\nRETURN {s, RECNO(), CENA}"));
    const ZuvList& got = sums.array()->items;
    EXPECT_EQ(got[0].number(), ZuvNumber::parse(u"180033070.50")); // 10 * (1 + ... + 6000) + 6000 / 2 + 70.5
    EXPECT_EQ(got[1].number(), ZuvNumber::fromInt(7));
    EXPECT_EQ(got[2].number(), ZuvNumber::parse(u"141.00"));
    EXPECT_EQ(got[2].number().decimals(), 2);
    run("DBF_CLOSE");
    const QByteArray now = readAll(table);
    const ZuvDbfTable t = ZuvDbfFile::decode(now);
    ASSERT_EQ(t.rows.size(), 6000u);
    EXPECT_EQ(t.rows[0]->find(u"CENA")->number(), ZuvNumber::parse(u"10.50"));
    EXPECT_EQ(t.rows[6]->find(u"NAZIV")->text(), QStringLiteral("sedmi     "));
    EXPECT_EQ(t.rows[6]->find(u"CENA")->number(), ZuvNumber::parse(u"141.00"));
    EXPECT_EQ(t.rows[5999]->find(u"NAZIV")->text(), QStringLiteral("N6000     "));
    const QByteArray old = sampleTable(names(6000));
    EXPECT_EQ(recordBytes(now, 3).left(16), recordBytes(old, 3).left(16)); // flag, SIFRA, NAZIV as they were

    writeAll(path(QStringLiteral("t.dbf")), handMadeTable());
    run("DBF_OPEN 't.dbf'\nDBSKIP()\nDBF_REPL {'SIFRA', '22'}\nDBF_REPL {'NAPOMENA', 'nova'}");
    EXPECT_EQ(eval("SIFRA").text(), QStringLiteral("22   "));
    EXPECT_EQ(eval("CENA").number(), ZuvNumber::parse(u"7.50"));
    run("DBF_CLOSE");
    EXPECT_EQ(recordBytes(readAll(path(QStringLiteral("t.dbf"))), 1), QByteArray(" " "22   " "    7.5  " "y" "20251301" "nova  "));

    run("DBF_OPEN {'nova.dbf', .T., {{'SIFRA','C',5,0},{'NAZIV','C',10,0},{'CENA','N',9,2}}}\n"
        "FOR i := 1 TO 3000\n  DBF_ADDREC {{'SIFRA', 'a'}, {'CENA', i}}\nNEXT\n"
        "DBGOTO(2)\nDBF_REPL {'NAZIV', 'drugi'}\nDBF_CLOSE");
    const ZuvDbfTable fresh = ZuvDbfFile::decode(readAll(path(QStringLiteral("nova.dbf"))));
    ASSERT_EQ(fresh.rows.size(), 3000u);
    EXPECT_EQ(fresh.rows[1]->find(u"NAZIV")->text(), QStringLiteral("drugi     "));
    EXPECT_EQ(fresh.rows[1]->find(u"CENA")->number(), ZuvNumber::parse(u"2.00"));
    EXPECT_EQ(fresh.rows[2]->find(u"NAZIV")->text(), QStringLiteral("          "));
}

} // namespace
} // namespace zuv

namespace zuv {
namespace {

// Replaces in an in-memory table, by changes that name its fields at the same places in turn and
// in another case: each row reads back what was given last, the key order follows, and a row held
// outside the table keeps the values it had when it was taken.
TEST_F(ZuvDbfTest, ReplacesOfAnInMemoryTableChangeOnlyTheRowsTheTableAloneHolds)
{
    run("DBF_OPEN {'radna', .T., {{'SIFRA','C',5,0},{'NAZIV','C',10,0},{'CENA','N',9,2}}}\n"
        "FOR i := 1 TO 5\n  DBF_ADDREC {{'SIFRA', STR(i, 1)}, {'CENA', i}}\nNEXT\n"
        "DBGOTOP()\nDO WHILE !EOF()\n"
        "  DBF_REPL {{'NAZIV', 'n' + SIFRA}, {'CENA', CENA * 2}}\n"
        "  DBF_REPL {{'cena', CENA + 1}, {'NAZIV', 'm' + SIFRA}}\n"
        "  DBSKIP()\nENDDO");
    run("DBGOTO(3)");
    const ZuvRecord held = rt.area().currentRecord();
    run("DBF_REPL {'NAZIV', 'a'}");
    EXPECT_EQ(held->find(u"NAZIV")->text(), QStringLiteral("m3        "));
    EXPECT_EQ(naziv(), QStringLiteral("a"));
    EXPECT_EQ(eval("CENA").number(), ZuvNumber::parse(u"7.00"));
    const ZuvValue walk = rt.run(QStringLiteral("TEST.CMD"), {}, QStringLiteral(
        "DBF_INDEX 'NAZIV'\ns := ''\nDBGOTOP()\nDO WHILE !EOF()\n  s := s + TRIM(NAZIV) + '=' + STR(CENA, 5, 2) + ';'\n  DBSKIP()\nENDDO\n"
        "RETURN s"));
    EXPECT_EQ(walk.text(), QStringLiteral("a= 7.00;m1= 3.00;m2= 5.00;m4= 9.00;m5=11.00;"));
    EXPECT_EQ(errorOf([&] { run("DBGOTO(2)\nDBF_REPL {{'NAZIV', 'b'}, {'NEMA', 1}}"); }), QStringLiteral("TEST.CMD:2: DBF: nepoznato polje NEMA"));
    EXPECT_EQ(naziv(), QStringLiteral("m2"));
    run("DBSEEK('m4')\nDBF_REPL {'NAZIV', 'b'}");
    EXPECT_TRUE(eval("DBSEEK('b')").logical());
    EXPECT_EQ(eval("CENA").number(), ZuvNumber::parse(u"9.00"));
    EXPECT_FALSE(eval("DBSEEK('m4')").logical());
}

TEST_F(ZuvDbfTest, ChangesNamingOtherFieldsAtTheSamePlaceEachWriteTheirOwn)
{
    // Literals and names made afresh at each change (freed and made again, maybe at one address),
    // in either case, naming a different field at each place from one change to the next.
    run("DBF_OPEN {'radna', .T., {{'SIFRA','C',5,0},{'NAZIV','C',10,0},{'CENA','N',9,2}}}\n"
        "imena := {'SIFRA', 'NAZIV', 'CENA'}\n"
        "FOR i := 1 TO 30\n"
        "  k := i % 3 + 1\n"
        "  DBF_ADDREC {{LOWER(imena[k]), IIF(k == 3, i, STR(i, 2))}, {'NA' + 'ZIV', 'n' + STR(i, 2)}}\n"
        "  DBF_REPL {{'CENA', i * 2}, {imena[k % 3 + 1], IIF(k % 3 + 1 == 3, i * 3, 'r' + STR(i, 2))}}\n"
        "NEXT");
    std::vector<QString> got;
    for (int i = 1; i <= 30; ++i) {
        run(qPrintable(QStringLiteral("DBGOTO(%1)").arg(i)));
        got.push_back(QStringLiteral("%1|%2|%3").arg(eval("TRIM(SIFRA)").text(), naziv(), eval("STR(CENA, 6, 2)").text()));
    }
    for (int i = 1; i <= 30; ++i) {
        const int k = i % 3 + 1;
        const int r = k % 3 + 1;
        const QString two = QStringLiteral("%1").arg(i, 2);
        const QString sifra = r == 1 ? QStringLiteral("r") + two : (k == 1 ? two : QString());
        const QString naziv = r == 2 ? QStringLiteral("r") + two : QStringLiteral("n") + two;
        const int cena = r == 3 ? i * 3 : i * 2;
        EXPECT_EQ(got[size_t(i - 1)], sifra + u'|' + naziv.trimmed() + u'|' + QString::number(cena, 'f', 2).rightJustified(6)) << i;
    }
}

} // namespace
} // namespace zuv
