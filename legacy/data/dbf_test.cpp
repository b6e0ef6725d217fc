/*
 * Builds small dBASE III tables as bytes and checks them against hand-worked offsets, slot texts
 * and error messages, then against a separate Python implementation. Most cases start from one
 * sample record, encode it, and either decode the bytes as they are or after a chosen byte or slot
 * is changed. Single slots are also written and read alone, so that the slot functions, the record
 * reader and the paged file can be held to the same answers. Failures are compared by message
 * through errorOf, which gives "<no error>" when nothing is thrown. The Python tests need
 * /usr/bin/python3 with its dbf module.
 */
#include "legacy/data/dbf.h"

#include "legacy/data/data_test_support.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <vector>


namespace zuv {
namespace {

using test::errorOf;

// Formats with the number's own decimals, so that 12.5 and 12.50 give different texts. Comparing
// these strings therefore checks the decimals a slot was read with as well as the amount.
QString shown(const ZuvNumber& n)
{
    return n.fixed(n.decimals());
}

// Goes through the checked ZuvField::from, so a description that breaks the column rules throws
// here instead of giving a field.
ZuvField field(const char* name, const char* type, int length, int decimals = 0)
{
    return ZuvField::from(QString::fromLatin1(name), QString::fromLatin1(type), length, decimals);
}

ZuvRecord row(std::vector<ZuvRecordData::Field> fields)
{
    return zuvNewRecord(std::move(fields));
}

// The slot widths 10, 9, 8 and 1 fix the offsets used below. The header takes 32 + 4 * 32 + 1 =
// 161 bytes, so the record's flag is byte 161, NAZIV starts at 162, CENA at 172, DATUM at 181 and
// AKT at 189. A change to these columns moves the numbers in the tests that patch bytes.
const QList<ZuvField> kFields{field("NAZIV", "C", 10), field("CENA", "N", 9, 2), field("DATUM", "D", 8),
                              field("AKT", "L", 1)};

// One record that touches each of the four column types. The name has letters outside ASCII and is
// shorter than its column, and the price has fewer decimals than its column, so code page, padding
// and decimals all show in the bytes.
QByteArray sampleFile()
{
    return ZuvDbfFile::encode(kFields, {row({{QStringLiteral("NAZIV"), QStringLiteral("Šećer")},
                                             {QStringLiteral("CENA"), ZuvNumber::parse(u"-12.5")},
                                             {QStringLiteral("DATUM"), QDate(2024, 3, 1)},
                                             {QStringLiteral("AKT"), true}})});
}

TEST(ZuvDbfFile, WritesTheExactRecordBytes)
{
    const QByteArray bytes = sampleFile();
    // Prefix and four descriptors of 32 bytes each, the terminator, one record of 1 + 10 + 9 + 8 +
    // 1 = 29 bytes, and the end mark: 191 bytes. ASSERT stops here on another size, since the
    // lines below index into the array.
    ASSERT_EQ(bytes.size(), 32 * 5 + 1 + 29 + 1);
    EXPECT_EQ(quint8(bytes[0]), 3);
    // The language byte that marks the text as CP852. The Python tests below use the same value,
    // written 0x64, and get cp852 back for this file.
    EXPECT_EQ(quint8(bytes[29]), 100);
    // The header length is a 16-bit word with its low byte first: 161 is 0xA1 in byte 8 and 0 in
    // byte 9.
    EXPECT_EQ(quint8(bytes[8]) | quint8(bytes[9]) << 8, 161);
    EXPECT_EQ(quint8(bytes[10]), 29);
    // The explicit size keeps the zero bytes in the comparison; without it the literal would end
    // at the first zero. A name fills its 11 bytes with zeros, not blanks.
    EXPECT_EQ(bytes.mid(32, 11), QByteArray("NAZIV\0\0\0\0\0\0", 11));
    EXPECT_EQ(bytes[160], '\x0d');
    // The literal is split after the hex escapes because an escape takes in all hex digits that
    // follow: "\xe6e" would be read as one escape. The eight blanks are five that pad the name to
    // 10 characters and three in front of -12.50 in its 9.
    EXPECT_EQ(bytes.mid(161, 29), QByteArray(" \xe6" "e\x86" "er        -12.5020240301T"));
    EXPECT_EQ(bytes.back(), '\x1a');
}

// The slot bytes of each kind of value, one after another into the same slot, so that a slot
// written before never shows through (dates and texts repeat, then change).
TEST(ZuvDbfFile, WritesEachSlotExactly)
{
    // The numbers sit at the edges of their columns: 142857.142857 is rounded to 142857.143,
    // -12345678901234567.8 fills its 20 places with sign and point, and 9223372036854775807 is the
    // largest 64-bit integer. Years below 1000 keep four digits, so 999 becomes 0999.
    struct Case { ZuvField field; ZuvValue value; QByteArray slot; };
    const Case cases[] = {
        {field("N", "N", 9, 2), ZuvNumber::parse(u"-12.5"), "   -12.50"},
        {field("N", "N", 9, 2), ZuvNumber::parse(u"-0.05"), "    -0.05"},
        {field("N", "N", 9, 2), ZuvNumber::fromInt(0), "     0.00"},
        {field("N", "N", 12, 3), ZuvNumber::parse(u"142857.142857"), "  142857.143"},
        {field("N", "N", 12, 3), ZuvNumber::parse(u"7"), "       7.000"},
        {field("N", "N", 6, 0), ZuvNumber::parse(u"100000"), "100000"},
        {field("N", "N", 6, 0), ZuvNumber::parse(u"-99999"), "-99999"},
        {field("N", "N", 20, 1), ZuvNumber::parse(u"-12345678901234567.8"), "-12345678901234567.8"},
        {field("N", "N", 19, 0), ZuvNumber::parse(u"9223372036854775807"), "9223372036854775807"},
        {field("N", "N", 15, 5), ZuvNumber::parse(u"0.00001"), "        0.00001"},
        {field("D", "D", 8), QDate(2024, 3, 1), "20240301"},
        {field("D", "D", 8), QDate(2024, 3, 1), "20240301"},
        {field("D", "D", 8), QDate(999, 12, 31), "09991231"},
        {field("D", "D", 8), ZuvValue(), "        "},
        {field("D", "D", 8), QDate(2024, 3, 1), "20240301"},
        {field("C", "C", 8), QStringLiteral("abc"), "abc     "},
        {field("C", "C", 8), QStringLiteral("abcdefgh"), "abcdefgh"},
        {field("C", "C", 8), QStringLiteral("abcdefghij"), "abcdefgh"},
        {field("C", "C", 20), QStringLiteral("0123456789abcdefg"), "0123456789abcdefg   "},
        {field("C", "C", 20), QStringLiteral("Šećer i so, čaj"), "\xe6" "e\x86" "er i so, \x9f" "aj     "},
        {field("C", "C", 20), QStringLiteral("0123456789abcdeč"), "0123456789abcde\x9f    "},
        {field("C", "C", 3), QString(), "   "},
    };
    // The widest column in the table is 20, which leaves room for the byte behind the slot that is
    // looked at after each write.
    char slot[24];
    for (const Case& c : cases) {
        // Filling with a character that no case writes exposes a pad byte left unwritten, and the
        // one at slot[length] shows whether the write ran past the column.
        std::memset(slot, '#', sizeof slot);
        c.field.writeSlot(c.value, slot);
        EXPECT_EQ(QByteArray(slot, c.field.length()), c.slot) << c.slot.constData();
        EXPECT_EQ(slot[c.field.length()], '#') << c.slot.constData();
    }
    // A character the code page lacks fails in words, past the width too.
    EXPECT_EQ(errorOf([&] { field("C", "C", 4).writeSlot(ZuvValue(QStringLiteral("abcd\u20ac")), slot); }),
              QStringLiteral("Znak nije podržan u CP852: \u20ac"));
    // At two decimals -10 becomes "-10.00", six characters for a column of five. The sign and the
    // added zeros count towards the width.
    EXPECT_EQ(errorOf([&] { field("N", "N", 5, 2).writeSlot(ZuvNumber::parse(u"-10"), slot); }),
              QStringLiteral("N: broj ne staje u polje"));
    // A date past the column fails however often a date that fits came before it.
    field("D", "D", 8).writeSlot(QDate(2024, 3, 1), slot);
    EXPECT_EQ(errorOf([&] { field("D", "D", 8).writeSlot(QDate(10000, 1, 1), slot); }),
              QStringLiteral("D: datum ne staje u polje"));
    // The same refused date once more: the first refusal must not leave anything behind that lets
    // the second one through.
    EXPECT_EQ(errorOf([&] { field("D", "D", 8).writeSlot(QDate(10000, 1, 1), slot); }),
              QStringLiteral("D: datum ne staje u polje"));
}

// Text slots of every length around the steps the reading takes, plain and with a letter of the
// code page at their first or last byte, read back as the code page reads them.
TEST(ZuvDbfFile, ReadsTextSlotsOfEveryLength)
{
    // At n = 1 the first and last byte are the same, so the slot is one code page letter and the
    // plain part around it is empty.
    for (int n = 1; n <= 40; ++n) {
        QByteArray plain(n, ' ');
        // Letters that differ from place to place, so that a step that skips, repeats or swaps
        // bytes changes the text.
        for (int i = 0; i < n; ++i)
            plain[i] = char('a' + i % 26);
        QByteArray lastHigh = plain;
        lastHigh[n - 1] = '\x9f'; // č
        QByteArray firstHigh = plain;
        firstHigh[0] = '\xe6'; // Š
        const ZuvField f = field("C", "C", n);
        EXPECT_EQ(ZuvDbfFile::slotValue(f, plain.constData()).text(), QString::fromLatin1(plain)) << n;
        EXPECT_EQ(ZuvDbfFile::slotValue(f, lastHigh.constData()).text(),
                  QString::fromLatin1(plain.left(n - 1)) + QStringLiteral("č")) << n;
        EXPECT_EQ(ZuvDbfFile::slotValue(f, firstHigh.constData()).text(),
                  QStringLiteral("Š") + QString::fromLatin1(plain.mid(1))) << n;

        // And written back: the same bytes, for a text of the column's length and one shorter.
        char slot[48];
        // The slot buffer is not cleared between the three writes, so each has to replace what the
        // one before left in its n bytes.
        f.writeSlot(QString::fromLatin1(plain), slot);
        EXPECT_EQ(QByteArray(slot, n), plain) << n;
        f.writeSlot(QString::fromLatin1(plain.left(n - 1)) + QStringLiteral("č"), slot);
        EXPECT_EQ(QByteArray(slot, n), lastHigh) << n;
        // A text of half the length must be filled up with blanks: for n = 5 it is "ab" and three
        // blanks, and for n = 1 an empty text gives one blank.
        f.writeSlot(QString::fromLatin1(plain.left(n / 2)), slot);
        EXPECT_EQ(QByteArray(slot, n), plain.left(n / 2) + QByteArray(n - n / 2, ' ')) << n;
    }
}

TEST(ZuvDbfFile, ReadsBackWhatItWrote)
{
    const ZuvDbfTable table = ZuvDbfFile::decode(sampleFile());
    EXPECT_EQ(table.fields, kFields);
    ASSERT_EQ(table.rows.size(), 1u);
    const ZuvRecord& r = table.rows[0];
    // Reading keeps the padding, so a text comes back at the full column width of 10 and callers
    // that want the bare name have to trim it.
    EXPECT_EQ(r->find(u"NAZIV")->text(), QStringLiteral("Šećer     "));
    EXPECT_EQ(shown(r->find(u"CENA")->number()), QStringLiteral("-12.50"));
    // -12.5 was stored with one decimal and returns with two, because the slot holds "-12.50".
    EXPECT_EQ(r->find(u"CENA")->number().decimals(), 2);
    EXPECT_EQ(r->find(u"DATUM")->date(), QDate(2024, 3, 1));
    EXPECT_TRUE(r->find(u"AKT")->logical());
}

// With no fields the header is 32 + 1 = 33 bytes and a record is its flag byte alone, so two rows
// are the two blanks at offset 33. With no rows the end mark follows the header terminator
// directly.
TEST(ZuvDbfFile, EmptyTablesAndTablesWithoutFields)
{
    const QByteArray empty = ZuvDbfFile::encode(kFields, {});
    EXPECT_EQ(empty.size(), 161 + 1);
    EXPECT_EQ(empty.right(2), QByteArray("\x0d\x1a"));
    const ZuvDbfTable back = ZuvDbfFile::decode(empty);
    EXPECT_EQ(back.fields, kFields);
    EXPECT_TRUE(back.rows.empty());

    const QByteArray none = ZuvDbfFile::encode({}, {row({}), row({})});
    EXPECT_EQ(quint8(none[8]), 33);
    EXPECT_EQ(quint8(none[10]), 1);
    EXPECT_EQ(none.mid(33, 2), QByteArray("  "));
    EXPECT_EQ(ZuvDbfFile::decode(none).rows.size(), 2u);
}

// Builds one record of the sample layout with the given slot bytes.
QByteArray withSlots(const QByteArray& slotBytes, char flag = ' ')
{
    // The caller must pass exactly 28 bytes, 10 + 9 + 8 + 1 in column order. Another size would
    // change the length of the file, and it would no longer agree with the record count and record
    // length in its header.
    QByteArray bytes = sampleFile();
    bytes[161] = flag;
    bytes.replace(162, 28, slotBytes);
    return bytes;
}

TEST(ZuvDbfFile, ReadsSlotValues)
{
    // The expected number shows that decimals follow the slot's text and not the column: "-1" in
    // N(9,2) reads as -1, not -1.00. An invalid QDate in this table stands for the empty date.
    struct Case { QByteArray slotBytes; QString cena; bool akt; QDate datum; };
    // A date rolls over in months first, then days: month 13 of 2025 is January 2026, and month 0
    // is December 2024. Day 0 is the last day of the month before. 20251299 runs 99 days from the
    // start of December: 31, 31 and 28 days lead to 9 March 2026. Blanks and eight zeros both give
    // the empty date, and a blank number gives 0.
    const Case cases[] = {
        {QByteArray("x         " "         " "        " "y"), QStringLiteral("0"), true, QDate()},
        {QByteArray("x         " "    12.50" "00000000" "N"), QStringLiteral("12.50"), false, QDate()},
        {QByteArray("x         " "      1E3" "20240229" "F"), QStringLiteral("1000"), false, QDate(2024, 2, 29)},
        // Impossible dates roll over as the calendar carries them forward.
        {QByteArray("x         " "       -1" "20250230" "?"), QStringLiteral("-1"), false, QDate(2025, 3, 2)},
        {QByteArray("x         " "       .5" "20251301" " "), QStringLiteral("0.5"), false, QDate(2026, 1, 1)},
        {QByteArray("x         " "       .5" "20240229" " "), QStringLiteral("0.5"), false, QDate(2024, 2, 29)},
        {QByteArray("x         " "       .5" "20230229" " "), QStringLiteral("0.5"), false, QDate(2023, 3, 1)},
        {QByteArray("x         " "       .5" "20250100" " "), QStringLiteral("0.5"), false, QDate(2024, 12, 31)},
        {QByteArray("x         " "       .5" "20250015" " "), QStringLiteral("0.5"), false, QDate(2024, 12, 15)},
        {QByteArray("x         " "       .5" "20251299" " "), QStringLiteral("0.5"), false, QDate(2026, 3, 9)},
    };
    for (const Case& c : cases) {
        const ZuvDbfTable t = ZuvDbfFile::decode(withSlots(c.slotBytes));
        const ZuvRecord& r = t.rows[0];
        EXPECT_EQ(shown(r->find(u"CENA")->number()), c.cena) << c.slotBytes.constData();
        EXPECT_EQ(r->find(u"AKT")->logical(), c.akt) << c.slotBytes.constData();
        // date() is compared for real dates; the empty date has its own test, isEmptyDate().
        if (c.datum.isValid())
            EXPECT_EQ(r->find(u"DATUM")->date(), c.datum) << c.slotBytes.constData();
        else
            EXPECT_TRUE(r->find(u"DATUM")->isEmptyDate()) << c.slotBytes.constData();
    }
}

// Number slots of every width around the eight-byte steps the blanks are skipped in, the number
// starting at every place: read as the same number, blanks before and after it.
TEST(ZuvDbfFile, ReadsNumberSlotsOfEveryWidth)
{
    const std::pair<QByteArray, QString> numbers[] = {
        {"7", QStringLiteral("7")},
        {"-12.50", QStringLiteral("-12.50")},
        {".5", QStringLiteral("0.5")},
        {"+25000.00", QStringLiteral("25000.00")},
        {"12345678", QStringLiteral("12345678")},
        {"123456789.0123", QStringLiteral("123456789.0123")},
        {"-0.00000009", QStringLiteral("-0.00000009")},
        {"987654321098765432", QStringLiteral("987654321098765432")},
        {"1234567890123456789", QStringLiteral("1234567890123456789")}, // past the plain forms
    };
    // The column has 0 decimals at each width, yet "-12.50" must keep its two: the slot decides. A
    // blank slot of any of these widths reads as 0.
    for (int n = 1; n <= 28; ++n) {
        const ZuvField f = ZuvField::from(QStringLiteral("N"), QStringLiteral("N"), n, 0);
        EXPECT_EQ(shown(ZuvDbfFile::slotValue(f, QByteArray(n, ' ').constData()).number()), QStringLiteral("0")) << n;
        for (const auto& [digits, expected] : numbers) {
            // Slides the digits from the left edge to the right one. A number wider than the slot
            // gives no round at all, while one of exactly n characters gives a single round
            // without blanks.
            for (int at = 0; at + digits.size() <= n; ++at) {
                const QByteArray slot = QByteArray(at, ' ') + digits + QByteArray(n - at - digits.size(), ' ');
                EXPECT_EQ(shown(ZuvDbfFile::slotValue(f, slot.constData()).number()), expected) << slot.constData();
                EXPECT_EQ(errorOf([&] { ZuvDbfFile::checkSlot(f, slot.constData()); }), QStringLiteral("<no error>"))
                    << slot.constData();
            }
        }
    }
}

// The check of every record at open does not build the values: it must refuse exactly the slots
// that reading refuses, with the same message.
TEST(ZuvDbfFile, CheckingASlotFailsExactlyWhenReadingItDoes)
{
    // The cases below hold pointers to these four fields, which therefore have to outlive the loop
    // over them.
    const ZuvField number = ZuvField::from(QStringLiteral("CENA"), QStringLiteral("N"), 20, 2);
    const ZuvField date = ZuvField::from(QStringLiteral("DATUM"), QStringLiteral("D"), 8, 0);
    const ZuvField logical = ZuvField::from(QStringLiteral("AKT"), QStringLiteral("L"), 1, 0);
    const ZuvField text = ZuvField::from(QStringLiteral("OPIS"), QStringLiteral("C"), 4, 0);
    const QList<std::pair<const ZuvField*, QByteArray>> cases = {
        {&number, "               12.50"}, {&number, "  -3                "}, {&number, "                  +4"},
        {&number, "                    "}, {&number, "                 1E3"}, {&number, "              12.3.4"},
        {&number, "                 1 2"}, {&number, "                 abc"}, {&number, " 1234567890123456789"},
        {&number, "                   -"}, {&number, "                   ."}, {&number, "              -12.5-"},
        {&number, "          12\xfa" "45678"}, {&number, "         1234567\xff" "9"}, {&number, "     123456789:1234"},
        {&number, "       1234/5678.25"}, {&number, "   1.2345678901234 5"},
        {&date, "20250230"}, {&date, "        "}, {&date, "00000000"}, {&date, "2025013a"}, {&date, "2025 101"},
        {&date, "-0250101"}, {&logical, "X"}, {&logical, "t"}, {&text, "\x9f\x86 x"},
    };
    int refused = 0;
    for (const auto& [field, slot] : cases) {
        // Reading sets the expectation, so the table does not say which slots are bad. A slot that
        // reads gives "<no error>" on both sides.
        const QString read = errorOf([&] { (void)ZuvDbfFile::slotValue(*field, slot.constData()); });
        EXPECT_EQ(errorOf([&] { ZuvDbfFile::checkSlot(*field, slot.constData()); }), read) << slot.constData();
        refused += read != QStringLiteral("<no error>") ? 1 : 0;
    }
    // The table holds both kinds.
    EXPECT_GE(refused, 6);
}

TEST(ZuvDbfFile, EmptyDateIsWrittenAsBlanks)
{
    const QByteArray bytes = withSlots(QByteArray("x         " "     1.00" "00000000" "T"));
    const ZuvDbfTable t = ZuvDbfFile::decode(bytes);
    const QByteArray again = ZuvDbfFile::encode(t.fields, t.rows);
    // DATUM starts at 162 + 10 + 9 = 181. The eight zeros read as the empty date, and writing it
    // gives blanks, so such a file does not come back byte for byte.
    EXPECT_EQ(again.mid(181, 8), QByteArray(8, ' '));
}

TEST(ZuvDbfFile, RefusesMalformedFiles)
{
    const QByteArray good = sampleFile();
    // Gives a copy of the good file with one byte replaced, so each case differs from a readable
    // file in one place and good stays as it was.
    auto changed = [&](int at, char byte) {
        QByteArray b = good;
        b[at] = byte;
        return b;
    };
    QByteArray longHeader = good;
    // Puts one filler byte between the terminator and the record and raises the header length from
    // 161 to 162 to match. A zero there is accepted, as checked at the end of the test; the
    // variant with 'x' is refused.
    longHeader.insert(161, '\0');
    longHeader[8] = char(162);
    QByteArray longHeaderBad = longHeader;
    longHeaderBad[161] = 'x';
    QByteArray tooMany = good;
    // The record count is stored with its low byte first: A1 86 01 is 0x0186A1, one more than
    // kMaxRecords.
    tooMany[4] = char(0xA1);
    tooMany[5] = char(0x86);
    tooMany[6] = char(0x01); // 100,001 records

    // The descriptor of field i starts at 32 + 32 * i, with the type at +11 and the length at +16.
    // So byte 43 is the type of NAZIV, and byte 112 is the length of DATUM, where 9 is refused
    // because a date takes 8. Byte 160 is the header terminator, byte 4 the record count and byte
    // 10 the record length.
    struct Case { QByteArray bytes; const char* message; };
    const Case cases[] = {
        {good.left(32), "DBF: očekivan dBASE III"},
        {changed(0, char(0x83)), "DBF: očekivan dBASE III"},
        {changed(29, 31), "DBF: neispravno zaglavlje"},
        {changed(160, ' '), "DBF: neispravno zaglavlje"},
        {changed(4, 2), "DBF: neispravno zaglavlje"},
        {tooMany, "DBF: neispravno zaglavlje"},
        {longHeaderBad, "DBF: neispravno zaglavlje"},
        {changed(10, 30), "DBF: neispravna dužina reda"},
        {changed(161, '*'), "DBF: obrisani red nije podržan"},
        {changed(43, 'M'), "DBF: neispravno polje NAZIV"},
        {changed(32, '1'), "DBF: neispravno polje 1AZIV"},
        {changed(112, 9), "DBF: neispravno polje DATUM"},
        {withSlots(QByteArray("x         " "     1.00" "2024ab01" "T")), "DBF: neispravan datum 2024ab01"},
        {withSlots(QByteArray("x         " "     1x00" "20240101" "T")), "Neispravan broj: 1x00"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(errorOf([&] { ZuvDbfFile::decode(c.bytes); }), QString::fromUtf8(c.message)) << c.message;

    // Three departures that are still read: a zero filler after the terminator, a language byte of
    // 0 in place of 100, and a type letter in lower case, which comes out as a capital.
    EXPECT_EQ(ZuvDbfFile::decode(longHeader).rows.size(), 1u);
    EXPECT_EQ(ZuvDbfFile::decode(changed(29, 0)).rows.size(), 1u);
    EXPECT_EQ(ZuvDbfFile::decode(changed(43, 'c')).fields[0].type(), QChar(u'C'));
}

TEST(ZuvField, ChecksAndConvertsValues)
{
    const ZuvField n = field("IZNOS", "N", 6, 2);
    EXPECT_EQ(n.value(ZuvNumber::parse(u"123.456")).number().toString(), QStringLiteral("123.46"));
    // 123.456 becomes "123.46" and just fills the six places, while 1234.5 becomes "1234.50" and
    // needs seven.
    EXPECT_EQ(errorOf([&] { n.value(ZuvNumber::parse(u"1234.5")); }), QStringLiteral("IZNOS: broj ne staje u polje"));
    // Even zero needs four characters at two decimals, "0.00", so a column N(3,2) can be declared
    // but refuses it.
    EXPECT_EQ(errorOf([&] { field("X", "N", 3, 2).value(ZuvNumber::fromInt(0)); }),
              QStringLiteral("X: broj ne staje u polje"));
    EXPECT_EQ(n.slotText(n.value(ZuvNumber::parse(u"-1.5"))), QStringLiteral(" -1.50"));

    const ZuvField c = field("NAZIV", "C", 4);
    // The cut counts characters, not UTF-8 bytes: five letters become the first four.
    EXPECT_EQ(c.value(QStringLiteral("čćšžđ")).text(), QStringLiteral("čćšž"));
    EXPECT_EQ(c.value(QStringLiteral("a")).text(), QStringLiteral("a   "));
    EXPECT_EQ(errorOf([&] { c.value(QStringLiteral("ab€")); }), QStringLiteral("Znak nije podržan u CP852: €"));
    EXPECT_EQ(errorOf([&] { c.value(QStringLiteral("abc€")); }), QStringLiteral("Znak nije podržan u CP852: €"));
    EXPECT_EQ(errorOf([&] { c.value(ZuvNumber::fromInt(1)); }), QStringLiteral("NAZIV: očekivan tekst"));
    // An empty value is not taken as false in a logical column, while the date column on the next
    // line takes it as the empty date.
    EXPECT_EQ(errorOf([&] { field("L", "L", 1).value(ZuvValue()); }), QStringLiteral("L: očekivana logička vrednost"));
    EXPECT_TRUE(field("D", "D", 8).value(ZuvValue()).isEmptyDate());
    EXPECT_EQ(errorOf([&] { field("D", "D", 8).value(QStringLiteral("x")); }), QStringLiteral("D: očekivan datum"));
    // Dates of years 1 to 9999 fit, to their first and last day; the days around them do not.
    const ZuvField d = field("D", "D", 8);
    for (const QDate fits : {QDate(1, 1, 1), QDate(9999, 12, 31), QDate(2024, 2, 29)}) {
        EXPECT_EQ(d.value(ZuvValue(fits)).date(), fits);
        char slot[8];
        // Has no expectation of its own: an exception from writeSlot would fail the test.
        d.writeSlot(ZuvValue(fits), slot);
    }
    // QDate has no year 0, so 31 December of year -1 is the day right before 1 January of year 1.
    for (const QDate past : {QDate(-1, 12, 31), QDate(10000, 1, 1), QDate(-4713, 1, 2)}) {
        EXPECT_EQ(errorOf([&] { d.value(ZuvValue(past)); }), QStringLiteral("D: datum ne staje u polje"));
        char slot[8];
        EXPECT_EQ(errorOf([&] { d.writeSlot(ZuvValue(past), slot); }), QStringLiteral("D: datum ne staje u polje"));
    }
}


// A number fits a column exactly when its text at the column's decimals does, whether it comes
// with those decimals already or is rounded to them, and the value kept is the rounded number.
TEST(ZuvField, TakesExactlyTheNumbersWhoseTextFits)
{
    // Widths and decimals chosen around the edges: one place, columns with no room for a whole
    // digit beside their decimals such as N(3,2), and 19 and 20 places, where 64-bit integers end.
    struct Column { int length; int decimals; };
    const Column columns[] = {{1, 0}, {2, 0}, {3, 2}, {4, 2}, {5, 2}, {6, 0}, {9, 2}, {12, 3}, {19, 0}, {20, 1}, {20, 18}};
    std::vector<ZuvNumber> numbers;
    for (const std::int64_t power : kZuvPow10) {
        // The count of digits changes at a power of ten, so its neighbours lie on both sides of a
        // width limit. Rounding can cross it too: 9.999 at no decimals is "10", which N(1,0)
        // refuses although the number has one whole digit.
        for (const std::int64_t m : {power - 1, power, power + 1}) {
            for (const int decimals : {0, 1, 2, 3, 5}) {
                numbers.push_back(ZuvNumber::fromInt(m, decimals));
                numbers.push_back(ZuvNumber::fromInt(-m, decimals));
            }
        }
    }
    numbers.push_back(ZuvNumber::fromInt(std::numeric_limits<std::int64_t>::max(), 0));
    // Handled apart from the loop because its negation does not fit in 64 bits. With the sign it
    // has 20 characters, one too many for N(19,0), which the largest value above fills exactly.
    numbers.push_back(ZuvNumber::fromInt(std::numeric_limits<std::int64_t>::min(), 0));
    numbers.push_back(ZuvNumber::parse(u"123456789012345678901234.5"));
    for (const Column& c : columns) {
        const ZuvField column = field("N", "N", c.length, c.decimals);
        for (const ZuvNumber& n : numbers) {
            const ZuvNumber rounded = n.round(c.decimals);
            // The expectation comes from the length of the text itself, so any quicker test of the
            // range in value() is held against the plain rule.
            const bool fits = rounded.fixed(c.decimals).size() <= c.length;
            const QString what = QStringLiteral("%1 in N(%2,%3)").arg(n.toString()).arg(c.length).arg(c.decimals);
            if (!fits) {
                EXPECT_EQ(errorOf([&] { column.value(n); }), QStringLiteral("N: broj ne staje u polje")) << qPrintable(what);
                continue;
            }
            const ZuvValue kept = column.value(n);
            ASSERT_TRUE(kept.isNumber()) << qPrintable(what);
            // Digits and decimals are compared apart, so a value of the right amount that kept
            // other decimals would fail.
            EXPECT_EQ(kept.number().mantissaText(), rounded.mantissaText()) << qPrintable(what);
            EXPECT_EQ(kept.number().decimals(), rounded.decimals()) << qPrintable(what);
        }
    }
}
TEST(ZuvField, BuildsFromALegacyArray)
{
    const auto desc = [](ZuvList items) { return ZuvValue(zuvNewArray(std::move(items))); };
    // Name and type come in lower case and are raised to capitals, so the later lookups by capital
    // names work.
    const ZuvField f = ZuvField::from(desc({QStringLiteral("naziv"), QStringLiteral("c"), 20, 0}));
    EXPECT_EQ(f.name(), QStringLiteral("NAZIV"));
    EXPECT_EQ(f.type(), QChar(u'C'));
    struct Case { ZuvValue d; const char* message; };
    // The first case has three items in place of four and fails on its shape. The next ones break
    // column rules: a name of 11 characters, one that starts with a digit, type M, a date not 8
    // long, a width of 256, and decimals that leave no room for "0.". The fraction 5.5 fails
    // earlier, on conversion to a whole number, and so carries another message.
    const Case cases[] = {
        {desc({QStringLiteral("A"), QStringLiteral("C"), 1}), "DBF: neispravna struktura"},
        {desc({QStringLiteral("ABCDEFGHIJK"), QStringLiteral("C"), 1, 0}), "DBF: neispravno polje ABCDEFGHIJK"},
        {desc({QStringLiteral("1A"), QStringLiteral("C"), 1, 0}), "DBF: neispravno polje 1A"},
        {desc({QStringLiteral("A"), QStringLiteral("M"), 10, 0}), "DBF: neispravno polje A"},
        {desc({QStringLiteral("A"), QStringLiteral("D"), 10, 0}), "DBF: neispravno polje A"},
        {desc({QStringLiteral("A"), QStringLiteral("N"), 256, 0}), "DBF: neispravno polje A"},
        {desc({QStringLiteral("A"), QStringLiteral("N"), 5, 5}), "DBF: neispravno polje A"},
        {desc({QStringLiteral("A"), QStringLiteral("N"), ZuvNumber::parse(u"5.5"), 0}), "Očekivan ceo broj"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(errorOf([&] { ZuvField::from(c.d); }), QString::fromUtf8(c.message)) << c.message;
}

TEST(ZuvDbfFile, RefusesTooLargeTablesOnWriting)
{
    // Rows without fields take one byte each, so the file stays near 100 KB and it is the record
    // limit that refuses it, not kMaxBytes. With one row removed the count is exactly the limit
    // and must pass.
    std::vector<ZuvRecord> rows(100001, row({}));
    EXPECT_EQ(errorOf([&] { ZuvDbfFile::encode({}, rows); }), QStringLiteral("DBF: prevelika tabela"));
    rows.pop_back();
    const QByteArray bytes = ZuvDbfFile::encode({}, rows);
    EXPECT_EQ(ZuvDbfFile::decode(bytes).rows.size(), 100000u);
    // A row that lacks a column's value is refused for a text column, not written as blanks.
    EXPECT_EQ(errorOf([&] { ZuvDbfFile::encode({field("A", "C", 1)}, {row({})}); }),
              QStringLiteral("A: očekivan tekst"));
}

// The reference reader and writer: Debian's python3-dbf, run by the system interpreter.
QString runPython(const QString& script, const QStringList& args)
{
    QProcess python;
    python.start(QStringLiteral("/usr/bin/python3"), QStringList{QStringLiteral("-c"), script} + args);
    // A failure comes back as text with Python's error output, so the caller's comparison fails
    // and prints the reason. waitForFinished is also false when the interpreter cannot be started
    // or runs past 60 seconds.
    if (!python.waitForFinished(60000) || python.exitCode() != 0)
        return QStringLiteral("python failed: ") + QString::fromUtf8(python.readAllStandardError());
    return QString::fromUtf8(python.readAllStandardOutput()).trimmed();
}

TEST(ZuvDbfFile, IndependentReaderOpensOurFile)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("ARTIKLI.DBF"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(sampleFile());
    // Closed before Python starts, so that buffered bytes are in the file when the other process
    // opens it.
    file.close();
    const QString out = runPython(QStringLiteral(
        "import sys, dbf\n"
        "t = dbf.Table(sys.argv[1]); t.open(dbf.READ_ONLY)\n"
        "print(t.codepage.name, ';'.join(t.field_names))\n"
        "for r in t: print('|'.join([r.naziv, str(r.cena), r.datum.isoformat(), str(r.akt)]))\n"),
        {path});
    EXPECT_EQ(out, QStringLiteral("cp852 naziv;cena;datum;akt\nŠećer     |-12.5|2024-03-01|True"));
}

TEST(ZuvDbfFile, ReadsAFileTheIndependentWriterMade)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("p.dbf"));
    const QString out = runPython(QStringLiteral(
        "import sys, dbf, datetime\n"
        "t = dbf.Table(sys.argv[1], 'SIFRA C(6); NAZIV C(20); KOL N(10,3); DAT D; OK L', codepage=0x64, dbf_type='db3')\n"
        "t.open(dbf.READ_WRITE)\n"
        "t.append(('001', 'Čačak đžš', 1.5, datetime.date(2025,12,31), True))\n"
        "t.append(('002', 'Niš', -7, None, False))\n"
        "t.close(); print('ok')\n"),
        {path});
    ASSERT_EQ(out, QStringLiteral("ok"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // Here the bytes come from another writer, which shows that the decoder does not depend on
    // habits of encode(). The date given as None must read as the empty date, and texts arrive
    // padded to their 20 characters.
    const ZuvDbfTable t = ZuvDbfFile::decode(file.readAll());
    ASSERT_EQ(t.fields.size(), 5);
    EXPECT_EQ(t.fields[2], field("KOL", "N", 10, 3));
    ASSERT_EQ(t.rows.size(), 2u);
    EXPECT_EQ(t.rows[0]->find(u"NAZIV")->text(), QStringLiteral("Čačak đžš           "));
    EXPECT_EQ(t.rows[0]->find(u"KOL")->number(), ZuvNumber::parse(u"1.5"));
    EXPECT_EQ(t.rows[0]->find(u"DAT")->date(), QDate(2025, 12, 31));
    EXPECT_TRUE(t.rows[0]->find(u"OK")->logical());
    EXPECT_EQ(t.rows[1]->find(u"KOL")->number(), ZuvNumber::fromInt(-7));
    EXPECT_TRUE(t.rows[1]->find(u"DAT")->isEmptyDate());
    EXPECT_FALSE(t.rows[1]->find(u"OK")->logical());
}

// A record's number slot is read (alone or with its record) and checked by the reader as the slot
// alone is read, whatever its width and however many bytes of the record lie before it.
TEST(ZuvDbfRecordReader, ReadsAndChecksNumberSlotsAsTheSlotReads)
{
    const QByteArray forms[] = {"", "7", "-12.50", ".5", "+4", "-0", "5.", "-.5", "12.3.4", "1 2", "-", ".", "-12.5-",
                                "1E3", "abc", "12\xfa" "4", "4:1", "1+2", "123456789012345678", "1234567890123456789",
                                "0.000000000000001", "-9999999999.99"};
    // Changes where the number starts in the record: its slot lies 1 + before bytes in, after the
    // flag and the text column.
    for (const int before : {1, 5, 15, 16, 30}) {
        for (int n = 1; n <= 18; ++n) {
            // The reader keeps a reference to this list, so the list must be a named object
            // declared before the reader. One reader serves all forms of a width, and what it
            // remembers from earlier records must not alter the next answer.
            const QList<ZuvField> fields{field("OPIS", "C", before), field("IZNOS", "N", n)};
            ZuvDbfRecordReader reader(fields);
            for (const QByteArray& form : forms) {
                for (const bool right : {true, false}) {
                    // A form longer than the column would make the slot longer than n and give a
                    // negative pad.
                    if (form.size() > n)
                        continue;
                    const QByteArray pad(n - form.size(), ' ');
                    // The blanks go in front or behind, since files may hold numbers set to either
                    // side.
                    const QByteArray slot = right ? pad + form : form + pad;
                    // The record at the very start of its buffer, as the first of a page.
                    const QByteArray record = " " + QByteArray(before, 'x') + slot;
                    QString general;
                    const QString read = errorOf([&] {
                        general = shown(ZuvDbfFile::slotValue(fields[1], slot.constData()).number());
                    });
                    QString got;
                    const QString readError = errorOf([&] { got = shown(reader.value(record.constData(), 1).number()); });
                    EXPECT_EQ(readError, read) << before << " [" << slot.constData() << "]";
                    // When the slot is refused both strings are still empty, so this compares
                    // values just for slots that read.
                    EXPECT_EQ(got, general) << before << " [" << slot.constData() << "]";
                    EXPECT_EQ(errorOf([&] { reader.check(record.constData()); }), read)
                        << before << " [" << slot.constData() << "]";
                    QString whole;
                    const QString wholeError = errorOf([&] {
                        // A fresh reader has no earlier record to lean on, so this covers the
                        // first read of a record.
                        whole = shown(ZuvDbfRecordReader(fields).read(record.constData())->find(u"IZNOS")->number());
                    });
                    EXPECT_EQ(wholeError, read) << before << " [" << slot.constData() << "]";
                    EXPECT_EQ(whole, general) << before << " [" << slot.constData() << "]";
                }
            }
        }
    }
}

TEST(ZuvDbfPagedFile, ReadsAHundredThousandRecordsThroughABoundedCache)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("velika.dbf"));
    const QList<ZuvField> fields{field("SIFRA", "C", 6), field("IZNOS", "N", 9, 2)};
    std::vector<ZuvRecord> rows;
    // A record takes 1 + 6 + 9 = 16 bytes, so a page of 64 KB has room for 4,096 and the table
    // needs about 25 pages, far more than the 4 that may be held. The amounts are hundredths:
    // fromInt(i, 2) is i / 100.
    for (int i = 0; i < ZuvDbfFile::kMaxRecords; ++i)
        rows.push_back(row({{QStringLiteral("SIFRA"), QString::number(i)}, {QStringLiteral("IZNOS"), ZuvNumber::fromInt(i, 2)}}));
    {
        // The inner block closes the file, and so flushes it, before it is opened again for paged
        // reading.
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(ZuvDbfFile::encode(fields, rows));
    }
    rows.clear();

    ZuvDbfPagedFile file(path);
    ASSERT_EQ(file.layout().count, ZuvDbfFile::kMaxRecords);
    ASSERT_EQ(file.layout().fields, fields);
    // The reader refers to the column list inside file, so file has to outlive it.
    ZuvDbfRecordReader reader(file.layout().fields);
    ZuvNumber sum;
    for (qint64 r = 0; r < file.layout().count; ++r) {
        // The bytes from record() are valid until the next call, so each record is turned into
        // values before the next one is fetched.
        const ZuvRecord record = reader.read(file.record(r));
        sum = sum + record->find(u"IZNOS")->number();
        ASSERT_LE(file.pagesHeld(), ZuvDbfPagedFile::kMaxPages);
    }
    // 0.01 * (0 + 1 + ... + 99,999)
    EXPECT_EQ(sum, ZuvNumber::parse(u"49999500.00"));
    // Jumping about (as seeks do) reads pages again rather than keeping more of them.
    for (qint64 r : {99999, 0, 50000, 73, 99998, 12345, 50001, 1}) {
        const ZuvRecord record = ZuvDbfRecordReader(file.layout().fields).read(file.record(r));
        EXPECT_EQ(record->find(u"SIFRA")->text().trimmed(), QString::number(r));
    }
    EXPECT_LE(file.mostPagesHeld(), ZuvDbfPagedFile::kMaxPages);
    // The limit above would also hold if no page had been counted; this shows that the reads went
    // through the cache.
    EXPECT_GT(file.mostPagesHeld(), 0);
}

TEST(ZuvDbfPagedFile, RefusesWhatTheDecoderRefuses)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("t.dbf"));
    QByteArray bytes = sampleFile();
    bytes[29] = 7; // an unknown language byte
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    // The constructor itself checks the header, so a bad file fails before a record is asked for.
    EXPECT_EQ(errorOf([&] { ZuvDbfPagedFile file(path); }), QStringLiteral("DBF: neispravno zaglavlje"));
    // The message goes on with the path, which differs from run to run, so its start is compared.
    EXPECT_TRUE(errorOf([&] { ZuvDbfPagedFile file(dir.filePath(QStringLiteral("nema.dbf"))); })
                    .startsWith(QStringLiteral("DBF: tabela ne postoji (")));
}

TEST(ZuvDbfFile, RepeatedTextsAreHeldOnce)
{
    const QList<ZuvField> fields{field("KONTO", "C", 6), field("OPIS", "C", 8)};
    std::vector<ZuvRecord> rows;
    // KONTO cycles through 200, 201 and 202, so neighbouring records never share it and the
    // sharing must come from the texts the column has shown before. OPIS differs in each of the
    // 5,000 rows, more than the 1,024 texts kept per column, and must still read correctly.
    for (int i = 0; i < 5000; ++i)
        rows.push_back(row({{QStringLiteral("KONTO"), QStringLiteral("20%1").arg(i % 3)},
                            {QStringLiteral("OPIS"), QStringLiteral("s%1").arg(i)}}));
    const ZuvDbfTable t = ZuvDbfFile::decode(ZuvDbfFile::encode(fields, rows));
    ASSERT_EQ(t.rows.size(), rows.size());
    for (size_t i = 3; i < t.rows.size(); i += 997) {
        EXPECT_EQ(t.rows[i]->find(u"KONTO")->text(), QStringLiteral("20%1   ").arg(i % 3));
        // Equal pointers prove that both rows use one string buffer, which equal texts alone would
        // not.
        EXPECT_EQ(t.rows[i]->find(u"KONTO")->text().constData(), t.rows[i % 3]->find(u"KONTO")->text().constData());
        EXPECT_EQ(t.rows[i]->find(u"OPIS")->text().trimmed(), QStringLiteral("s%1").arg(i));
    }
}

} // namespace
} // namespace zuv
