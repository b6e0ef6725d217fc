#include "legacy/data/zuv_dbf_test_fixture.h"

namespace zuv {
namespace {

using namespace zuv::dbf_test;
using test::errorOf;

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

// A created table stands empty at once but reaches the disk in one write: its first commit or its
// close, not its open as well.
TEST_F(ZuvDbfTest, ACreatedTableIsWrittenOnce)
{
    struct Case
    {
        const char* name;
        const char* between; // what the program does between the open and the close
        size_t rows;
    };
    const Case cases[] = {
        {"rows.dbf", "FOR i := 1 TO 3000\n  DBF_ADDREC {{'SIFRA', 'x'}, {'CENA', i}}\nNEXT\n", 3000},
        {"empty.dbf", "", 0},
        {"committed.dbf", "DBF_ADDREC {'SIFRA', '1'}\nDBCOMMIT()\n", 1},
        {"changed.dbf", "DBF_ADDREC {'SIFRA', '1'}\nDBF_REPL {'NAZIV', 'So'}\n", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString table = path(QString::fromLatin1(c.name));
        int writes = 0;
        dbf.beforeReplace = [&](const QString&) { ++writes; };
        rt.run(QStringLiteral("TEST.CMD"), {},
               QStringLiteral("DBF_OPEN {'%1', .T., {{'SIFRA','C',5,0},{'NAZIV','C',10,0},{'CENA','N',9,2}}}")
                   .arg(QString::fromLatin1(c.name)));
        EXPECT_EQ(readAll(table).size(), 32 * 4 + 1 + 1); // there at once, empty
        EXPECT_EQ(writes, 0);
        rt.run(QStringLiteral("TEST.CMD"), {}, QString::fromLatin1(c.between) + QStringLiteral("DBF_CLOSE"));
        EXPECT_EQ(writes, 1);
        EXPECT_EQ(ZuvDbfFile::decode(readAll(table)).rows.size(), c.rows);
        dbf.beforeReplace = nullptr;
    }
    EXPECT_TRUE(QDir(dir.path()).entryList({QStringLiteral(".zuv-write-*")}, QDir::AllEntries | QDir::Hidden).isEmpty());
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

TEST_F(ZuvDbfTest, ReplWritesThePairsItIsGivenAndLeavesThemAsTheyWere)
{
    dbf.open(arr({QStringLiteral("t"), true, structure()}));
    dbf.modify(zuvNewArray(), true);
    // The same pairs written twice, a row held between the writes, and the pairs read back after.
    run("PUBLIC p, r\np := {{'NAZIV', 'prvi'}, {'cena', 2}}\n_REPL(p)\nr := {NAZIV, CENA}\n_REPL(p)\n"
        "_REPL({{'CENA', CENA + 1}})\n_REPL('NAZIV', '')");
    EXPECT_EQ(naziv(), QString());
    EXPECT_EQ(eval("CENA").number(), ZuvNumber::fromInt(3));
    EXPECT_EQ(eval("Len(p)").number(), ZuvNumber::fromInt(2));
    EXPECT_EQ(eval("p[1][2] + '|' + p[2][1] + '|' + Str(p[2][2], 1)").text(), QStringLiteral("prvi|cena|2"));
    EXPECT_EQ(eval("AllTrim(r[1])").text(), QStringLiteral("prvi"));
    // What is no pair refuses the whole change: the row keeps what it held.
    const struct
    {
        const char* change;
        const char* message;
    } cases[] = {
        {"_REPL({{'NAZIV', 'x'}, {'CENA'}})", "TEST.CMD:1: DBF: očekivan par polje/vrednost"},
        {"_REPL({{'NAZIV', 'x'}, 5})", "TEST.CMD:1: DBF: očekivan par polje/vrednost"},
        {"_REPL({{'NAZIV', 'x'}, {'NEMA', 1}})", "TEST.CMD:1: DBF: nepoznato polje NEMA"},
        {"_REPL({{'NAZIV', 'x'}, {'CENA', 'tekst'}})", "TEST.CMD:1: Očekivan broj, dobijeno tekst"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(errorOf([&] { run(c.change); }), QString::fromUtf8(c.message)) << c.change;
        EXPECT_EQ(naziv(), QString()) << c.change;
        EXPECT_EQ(eval("CENA").number(), ZuvNumber::fromInt(3)) << c.change;
    }
}

// A table whose slots are not in the form the driver writes: a number without its trailing zero,
// a logical Y, a date that rolls over, a character slot the program never assigns.
} // namespace
} // namespace zuv

namespace zuv {
namespace {

using namespace zuv::dbf_test;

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

// A change stopped by a field the table lacks, after naming others, leaves them unnamed for the
// next change: an append makes them empty, a replace keeps the row's own values.
TEST_F(ZuvDbfTest, FieldsNamedByAChangeThatFailedAreNotGivenByTheNext)
{
    struct Case
    {
        const char* failing;  // names SIFRA and CENA, then a field the table lacks
        const char* next;     // names NAZIV alone
        const char* expected; // SIFRA|NAZIV|CENA of the current row after `next`
    };
    const Case cases[] = {
        {"DBF_ADDREC {{'SIFRA', 'x'}, {'CENA', 5}, {'nema', 1}}", "DBF_ADDREC {{'NAZIV', 'novi'}}", "|novi|  0.00"},
        {"DBF_REPL {{'SIFRA', 'x'}, {'CENA', 5}, {'nema', 1}}", "DBF_REPL {{'NAZIV', 'novi'}}", "a|novi|  7.00"},
        {"DBF_ADDREC {{'CENA', 5}, {'SIFRA', 'x'}, {'SIFRA', 'y'}, {'nema', 1}}", "DBF_ADDREC {{'naziv', 'novi'}}", "|novi|  0.00"},
    };
    int table = 0;
    for (const Case& c : cases) {
        const QString name = QStringLiteral("radna%1").arg(++table);
        run(qPrintable(QStringLiteral("DBF_OPEN {'%1', .T., {{'SIFRA','C',5,0},{'NAZIV','C',10,0},{'CENA','N',9,2}}}\n"
                                      "DBF_ADDREC {{'SIFRA', 'a'}, {'NAZIV', 'prvi'}, {'CENA', 7}}")
                           .arg(name)));
        const QString error = errorOf([&] { run(c.failing); });
        EXPECT_TRUE(error.contains(QStringLiteral("DBF: nepoznato polje nema"))) << c.failing << " " << error.toStdString();
        run(c.next);
        EXPECT_EQ(QStringLiteral("%1|%2|%3").arg(eval("TRIM(SIFRA)").text(), naziv(), eval("STR(CENA, 6, 2)").text()),
                  QString::fromLatin1(c.expected))
            << c.failing;
    }
}

// Many names of one table given at one place in turn, as the very strings seen before, as
// fresh copies of them and in another case, each change the field it names: a name seen before
// never stands for another field of its place, however many fields the changes name.
TEST_F(ZuvDbfTest, EachOfManyNamesGivenInTurnChangesItsOwnField)
{
    constexpr int kFields = 60;
    ZuvList columns;
    std::vector<QString> names;
    for (int f = 0; f < kFields; ++f) {
        names.push_back(QStringLiteral("POLJE%1").arg(f));
        columns.push_back(arr({names.back(), QStringLiteral("C"), 6, 0}));
    }
    dbf.open(arr({QStringLiteral("mnogo"), true, ZuvValue(zuvNewArray(std::move(columns)))}));
    dbf.modify(zuvNewArray(), true);
    for (int pass = 0; pass < 4; ++pass) {
        for (int step = 0; step < kFields; ++step) {
            const int f = (step * 7 + pass) % kFields;
            QString name = names[size_t(f)];
            if (pass == 1)
                name = QString(name.constData(), name.size()); // the same text in a string of its own
            else if (pass == 2)
                name = name.toLower();
            const QString value = QStringLiteral("%1-%2").arg(pass).arg(f);
            if (pass == 3)
                rt.call(QStringLiteral("_REPL"), {ZuvValue(name), ZuvValue(value)});
            else
                dbf.modify(arr({name, value}), false);
            EXPECT_EQ(rt.area().currentRecord()->find(names[size_t(f)])->text().trimmed(), value) << pass << " " << f;
        }
        for (int f = 0; f < kFields; ++f)
            EXPECT_EQ(rt.area().currentRecord()->find(names[size_t(f)])->text().trimmed(), QStringLiteral("%1-%2").arg(pass).arg(f))
                << pass << " " << f;
    }
    EXPECT_EQ(errorOf([&] { dbf.modify(arr({QStringLiteral("POLJE60"), QStringLiteral("x")}), false); }),
              QStringLiteral("DBF: nepoznato polje POLJE60"));
}

// A field stops keeping the value given last once its values hardly repeat: whatever comes after
// (the same value again and again, new ones, one given long before), each change stores what the
// field makes of its own value.
TEST_F(ZuvDbfTest, AFieldWhoseValuesStopRepeatingStoresEachValueAsItsOwn)
{
    dbf.open(arr({QStringLiteral("promene"), true,
                  arr({arr({QStringLiteral("IZNOS"), QStringLiteral("N"), 9, 2}), arr({QStringLiteral("OPIS"), QStringLiteral("C"), 6, 0})})}));
    dbf.modify(zuvNewArray(), true);
    std::vector<int> given;
    for (int i = 0; i < 200; ++i)
        given.push_back(i); // none repeats
    for (int i = 0; i < 100; ++i)
        given.push_back(i % 3 == 0 ? 7 : 8); // repeats again
    for (int i = 0; i < 50; ++i)
        given.push_back(i % 2 ? 5 : 199); // one given long before
    for (const int v : given) {
        const ZuvNumber amount = ZuvNumber::fromInt(v * 1001, 3); // v.vv1 rounds to two decimals
        const QString text = QStringLiteral("t%1").arg(v);
        dbf.modify(arr({arr({QStringLiteral("IZNOS"), amount}), arr({QStringLiteral("OPIS"), text})}), false);
        const ZuvRecord& row = rt.area().currentRecord();
        EXPECT_EQ(zuvDisplayText(*row->find(u"IZNOS")), amount.round(2).toString()) << v;
        EXPECT_EQ(row->find(u"OPIS")->text(), text.leftJustified(6)) << v;
    }
}

} // namespace
} // namespace zuv
