// The table driver's storage: bytes kept and written back, large tables read on use, reads from
// two threads, appends that read back, and tables checked when opened.

#include "legacy/data/zuv_dbf_test_fixture.h"

namespace zuv {
namespace {

using namespace zuv::dbf_test;
using test::errorOf;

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
