// Data packages: tables written as a ZIP of dBASE III files and read back, every limit and wrong
// entry refused with its text, and the package read by the usual tools (unzip, Python's zipfile
// and dbf).

#include "admin/data/zuv_transfer_codec.h"

#include "legacy/interpreter/zuv_error.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QJsonDocument>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <zip.h>

namespace zuv::admin {
namespace {

// Input that needs converting on purpose: lower-case field names, a length given as text, a name
// longer than its field, a null number, a truth letter, an empty date and a date with a time. The
// partners stand before the orders, the reverse of the "rob" list, so that a reordering can be
// seen.
ZuvTransferTables goodsOrder()
{
    ZuvTransferTable partners{QStringLiteral("s_pp"),
                              QJsonArray{QJsonArray{"sifra", "C", 5, 0}, QJsonArray{"naziv", "C", 5, 0}, QJsonArray{"rabat", "N", "6", "2"},
                                         QJsonArray{"pdv", "L", 1, 0}, QJsonArray{"datum", "D", 8, 0}},
                              QJsonArray{QJsonObject{{"sifra", "2020"}, {"naziv", "Kupac d.o.o."}, {"rabat", "12.50"}, {"pdv", true},
                                                     {"datum", "2026-03-14"}},
                                         QJsonObject{{"sifra", "21"}, {"naziv", "Đak"}, {"rabat", QJsonValue::Null}, {"pdv", "T"},
                                                     {"datum", ""}}}};
    ZuvTransferTable orders{QStringLiteral("r_nalog"),
                            QJsonArray{QJsonArray{"VN", "C", 2, 0}, QJsonArray{"BROJ", "N", 8, 0}, QJsonArray{"DATUM", "D", 8, 0}},
                            QJsonArray{QJsonObject{{"vn", "10"}, {"broj", 17}, {"datum", "2026-02-01T10:30:00"}}}};
    return {partners, orders};
}

// Gives the message of a refusal, or an empty string when nothing was thrown, so comparing with an
// expected text also fails if the call succeeds. Exceptions of other types pass through to the
// test framework.
QString failure(const std::function<void()>& run)
{
    try {
        run();
    } catch (const ZuvError& e) {
        return e.message();
    }
    return {};
}

// A ZIP made by hand, for entries the codec itself never writes.
QByteArray zipOf(const QList<QPair<QByteArray, QByteArray>>& entries)
{
    // The folder must outlive the reading at the end. The file object is declared later and so is
    // closed before the folder is removed.
    QTemporaryDir dir;
    const QByteArray path = QFile::encodeName(dir.filePath(QStringLiteral("p.zip")));
    int code = 0;
    zip_t* zip = zip_open(path.constData(), ZIP_CREATE | ZIP_TRUNCATE, &code);
    for (const auto& [name, bytes] : entries) {
        if (name.endsWith('/')) {
            // libzip adds the closing slash of a folder entry itself, so the given one is cut off.
            zip_dir_add(zip, name.chopped(1).constData(), ZIP_FL_ENC_UTF_8);
            continue;
        }
        // The source points into the caller's list without copying; the bytes are read at
        // zip_close, while that list is still alive.
        zip_source_t* s = zip_source_buffer(zip, bytes.constData(), zip_uint64_t(bytes.size()), 0);
        zip_file_add(zip, name.constData(), s, ZIP_FL_ENC_UTF_8);
    }
    if (entries.isEmpty()) {
        // libzip writes no file for an empty archive: the end record alone.
        zip_discard(zip);
        // The end record of an archive without entries is 22 bytes: the four-byte signature and 18
        // zero bytes for the counts, sizes and comment length.
        return QByteArray("PK\x05\x06", 4) + QByteArray(18, '\0');
    }
    // The file is written only by this close, so it has to come before the file is opened for
    // reading.
    zip_close(zip);
    QFile f(QFile::decodeName(path));
    f.open(QIODevice::ReadOnly);
    return f.readAll();
}

// Follows one package through encode and decode and checks each conversion on the way, then the
// detour through JSON.
TEST(ZuvTransferCodec, AGoodsPackageReadsBackAsItWasWritten)
{
    const QByteArray package = ZuvTransferCodec::encode(QStringLiteral("rob"), goodsOrder());
    const ZuvTransferTables back = ZuvTransferCodec::decode(QStringLiteral("rob"), package);
    ASSERT_EQ(back.size(), 2);
    EXPECT_EQ(back[0].name, QStringLiteral("s_pp"));
    EXPECT_EQ(back[1].name, QStringLiteral("r_nalog"));
    // Field names come back in upper case, and the length and decimals given as "6" and "2" come
    // back as numbers.
    EXPECT_EQ(back[0].fields[2].toArray(), (QJsonArray{"RABAT", "N", 6, 2}));
    const QJsonObject first = back[0].rows[0].toObject();
    // Four characters in a field of five: the text returns padded to its full width.
    EXPECT_EQ(first.value(QStringLiteral("sifra")).toString(), QStringLiteral("2020 "));
    EXPECT_EQ(first.value(QStringLiteral("naziv")).toString(), QStringLiteral("Kupac")) << "cut to the field";
    EXPECT_EQ(first.value(QStringLiteral("rabat")).toString(), QStringLiteral("12.5")) << "numbers as exact text";
    EXPECT_EQ(first.value(QStringLiteral("pdv")), QJsonValue(true));
    EXPECT_EQ(first.value(QStringLiteral("datum")).toString(), QStringLiteral("2026-03-14"));
    const QJsonObject second = back[0].rows[1].toObject();
    EXPECT_EQ(second.value(QStringLiteral("naziv")).toString(), QStringLiteral("Đak  ")) << "code page 852 and trailing blanks";
    // A null number is written as 0 and so cannot be told from a real zero after reading.
    EXPECT_EQ(second.value(QStringLiteral("rabat")).toString(), QStringLiteral("0"));
    EXPECT_EQ(second.value(QStringLiteral("pdv")), QJsonValue(true)) << "a legacy truth letter is true";
    // The empty text was stored as an empty date, which reads back as null and not as "".
    EXPECT_TRUE(second.value(QStringLiteral("datum")).isNull());
    const QJsonObject order = back[1].rows[0].toObject();
    EXPECT_EQ(order.value(QStringLiteral("broj")).toString(), QStringLiteral("17"));
    // The time of day in the input is dropped, since a D field holds only the date.
    EXPECT_EQ(order.value(QStringLiteral("datum")).toString(), QStringLiteral("2026-02-01"));

    // The server's JSON form and back keeps the kind's order.
    const ZuvTransferTables viaJson = ZuvTransferCodec::fromJson(QStringLiteral("rob"), ZuvTransferCodec::toJson(back));
    // The package had s_pp first, but r_nalog comes earlier in the kind's list, so the two have
    // changed places.
    EXPECT_EQ(viaJson[0].name, QStringLiteral("r_nalog"));
    EXPECT_EQ(viaJson[1].rows, back[0].rows);
}

TEST(ZuvTransferCodec, TruthValuesAsTheLegacyProgramsWroteThem)
{
    QJsonArray rows;
    // The first eight values count as true and the last eight as false, among them the empty text,
    // null and the unknown letter x. The letter D is true as well.
    const QJsonValue given[] = {true, 1, "1", "T", "t", "D", ".T.", "TRUE", false, 0, "0", "F", "N", "", QJsonValue::Null, "x"};
    for (const QJsonValue& v : given)
        rows.append(QJsonObject{{"sifra", "1"}, {"pdv", v}});
    const ZuvTransferTables t{{QStringLiteral("s_pp"), QJsonArray{QJsonArray{"SIFRA", "C", 5, 0}, QJsonArray{"PDV", "L", 1, 0}}, rows}};
    // Kind "fin" serves as well as "rob" here, because s_pp belongs to both lists.
    const ZuvTransferTables back = ZuvTransferCodec::decode(QStringLiteral("fin"), ZuvTransferCodec::encode(QStringLiteral("fin"), t));
    QList<bool> read;
    for (const QJsonValue& r : back[0].rows)
        read.append(r.toObject().value(QStringLiteral("pdv")).toBool());
    EXPECT_EQ(read, (QList<bool>{true, true, true, true, true, true, true, true, false, false, false, false, false, false, false, false}));
}

// Each case breaks one rule and expects the exact message, so the cases also fix the order in
// which decode makes its checks.
TEST(ZuvTransferCodec, EachFaultOfAPackageIsNamed)
{
    const QByteArray rob = ZuvTransferCodec::encode(QStringLiteral("rob"), goodsOrder());
    // A small real table to put under other names.
    QByteArray table;
    {
        // Takes the raw bytes of one entry out of a valid package with libzip itself, so the cases
        // below can put a real DBF under wrong names and fail for the name alone.
        QTemporaryDir dir;
        QFile f(dir.filePath(QStringLiteral("p.zip")));
        f.open(QIODevice::WriteOnly);
        f.write(rob);
        f.close();
        int code = 0;
        zip_t* z = zip_open(QFile::encodeName(f.fileName()).constData(), ZIP_RDONLY, &code);
        zip_stat_t st;
        zip_stat(z, "PS_PP.DBF", 0, &st);
        // The array must have the entry's unpacked size before the read, which writes straight
        // into it.
        table.resize(qsizetype(st.size));
        zip_file_t* e = zip_fopen(z, "PS_PP.DBF", 0);
        zip_fread(e, table.data(), st.size);
        zip_fclose(e);
        zip_discard(z);
    }
    // 33 entries, one more than kMaxEntries. Their contents do not matter, as the count is checked
    // before any entry is opened; the first 32 alone pass that check and then fail on the name
    // README0.TXT.
    QList<QPair<QByteArray, QByteArray>> many;
    for (int i = 0; i < 33; ++i)
        many.append({"README" + QByteArray::number(i) + ".TXT", "x"});
    // With kind "fin" the goods package fails at its second entry: PS_PP.DBF is allowed there too,
    // PR_NALOG.DBF is not. Messages show the name in upper case, so ps_pp.DBF is reported as
    // PS_PP.DBF.
    const struct
    {
        QString kind;
        QByteArray package;
        QString text;
    } cases[] = {
        {QStringLiteral("fin"), rob, QStringLiteral("Nepoznata ili ponovljena tabela: PR_NALOG.DBF")},
        {QStringLiteral("xyz"), rob, QStringLiteral("Neispravan ili prevelik paket")},
        {QStringLiteral("rob"), zipOf({{"SYS/", {}}, {"PS_PP.DBF", table}}), QStringLiteral("Neispravno ime u arhivi")},
        {QStringLiteral("rob"), zipOf({{"SYS/PS_PP.DBF", table}}), QStringLiteral("Neispravno ime u arhivi")},
        {QStringLiteral("rob"), zipOf({{"README.TXT", "x"}}), QStringLiteral("Očekivane su ZUV DBF tabele: README.TXT")},
        {QStringLiteral("rob"), zipOf({{"PS_PP.DBF", table}, {"ps_pp.DBF", table}}), QStringLiteral("Nepoznata ili ponovljena tabela: PS_PP.DBF")},
        {QStringLiteral("rob"), zipOf({{"PX.DBF", table}}), QStringLiteral("Nepoznata ili ponovljena tabela: PX.DBF")},
        {QStringLiteral("rob"), zipOf(many), QStringLiteral("Paket ima previše fajlova")},
        {QStringLiteral("rob"), zipOf(many.mid(0, 32)), QStringLiteral("Očekivane su ZUV DBF tabele: README0.TXT")},
        {QStringLiteral("rob"), zipOf({}), QStringLiteral("Paket nema DBF tabele")},
    };
    for (const auto& c : cases)
        EXPECT_EQ(failure([&] { ZuvTransferCodec::decode(c.kind, c.package); }), c.text) << c.text.toStdString();
    // A lower-case entry name is the same table.
    EXPECT_EQ(ZuvTransferCodec::decode(QStringLiteral("rob"), zipOf({{"ps_pp.dbf", table}}))[0].name, QStringLiteral("s_pp"));

    // No tables are given, so only the check of the kind itself can refuse this call.
    EXPECT_EQ(failure([] { ZuvTransferCodec::encode(QStringLiteral("x"), {}); }), QStringLiteral("Nepoznata vrsta prenosa"));
    // Kind "sif" allows s_aop alone, and the message names the first foreign table met.
    EXPECT_EQ(failure([] { ZuvTransferCodec::encode(QStringLiteral("sif"), goodsOrder()); }), QStringLiteral("Nedozvoljena tabela s_pp"));
    // The arrays are built with << because a brace list holding a single QJsonArray can be taken
    // as a copy of that array, which would lose the outer level. The date has ten characters, so
    // it reaches the ISO parsing and fails there.
    const ZuvTransferTables badDate{{QStringLiteral("s_aop"), QJsonArray() << QJsonArray{"D", "D", 8, 0}, QJsonArray() << QJsonObject{{"d", "14.03.2026"}}}};
    EXPECT_EQ(failure([&] { ZuvTransferCodec::encode(QStringLiteral("sif"), badDate); }), QStringLiteral("Neispravan datum: 14.03.2026"));
}

TEST(ZuvTransferCodec, TheSizeLimitsCountWhatIsReallyThere)
{
    // Exactly 64 MiB passes the size check (and then is no ZIP); one byte more is refused at once.
    QByteArray big(ZuvTransferCodec::kMaxPackageBytes, 'x');
    // The content is no archive, so a refusal is still expected, but with libzip's message and not
    // the one about the size.
    EXPECT_NE(failure([&] { ZuvTransferCodec::decode(QStringLiteral("rob"), big); }), QStringLiteral("Neispravan ili prevelik paket"));
    big.append('x');
    EXPECT_EQ(failure([&] { ZuvTransferCodec::decode(QStringLiteral("rob"), big); }), QStringLiteral("Neispravan ili prevelik paket"));
    // Gives back the 64 MiB before the next block of that size is made.
    big.clear();
    // An entry that unpacks beyond a table's 64 MiB is stopped while it is read, though the
    // package is small and its declared total stays under the limit.
    const QByteArray blanks(64 * 1024 * 1024 + 1, ' ');
    const QByteArray package = zipOf({{"PS_PP.DBF", blanks}});
    // Confirms that the blanks shrink to under 1 MiB; otherwise the package could be refused for
    // its own size, and the limit on unpacked bytes would not be tested.
    EXPECT_LT(package.size(), 1024 * 1024);
    EXPECT_EQ(failure([&] { ZuvTransferCodec::decode(QStringLiteral("rob"), package); }), QStringLiteral("Raspakovani paket je prevelik"));
}

// Checks the format against readers other than this codec, so a mistake made alike in encode and
// decode would still show.
TEST(ZuvTransferCodec, TheToolsReadThePackage)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("paket.zip"));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(ZuvTransferCodec::encode(QStringLiteral("rob"), goodsOrder()));
    f.close();
    // unzip -t tests each entry's checksum and exits with 0 when all are right. Without the tool
    // this step is skipped.
    if (!QStandardPaths::findExecutable(QStringLiteral("unzip")).isEmpty())
        EXPECT_EQ(QProcess::execute(QStringLiteral("unzip"), {QStringLiteral("-tq"), path}), 0);
    // The system's Python, which carries the dbf module.
    const QString python = QFile::exists(QStringLiteral("/usr/bin/python3")) ? QStringLiteral("/usr/bin/python3") : QStringLiteral("python3");
    QProcess p;
    // Prints the entry names on the first line and values from the table on the second, or "-"
    // there when the dbf module is missing. A failed assert or read ends the script with a
    // non-zero code.
    p.start(python, {QStringLiteral("-c"), QStringLiteral("import sys,zipfile,tempfile,os\n"
                                                          "z=zipfile.ZipFile(sys.argv[1]); assert z.testzip() is None\n"
                                                          "print(','.join(z.namelist()))\n"
                                                          "try:\n import dbf\nexcept ImportError:\n print('-'); sys.exit(0)\n"
                                                          "d=tempfile.mkdtemp(); z.extract('PS_PP.DBF', d)\n"
                                                          "t=dbf.Table(os.path.join(d,'PS_PP.DBF'), codepage='cp852'); t.open()\n"
                                                          "r=t[1]; print(r.naziv.strip(), r.rabat, r.pdv, t[0].datum)\n"),
                              path});
    ASSERT_TRUE(p.waitForFinished(30000));
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    const QStringList lines = QString::fromUtf8(p.readAllStandardOutput()).trimmed().split(u'\n');
    // Both lines must exist before they are indexed below, hence ASSERT and not EXPECT.
    ASSERT_GE(lines.size(), 2);
    // The entries stand in the order of the tables given to encode, not in the order of the kind's
    // list.
    EXPECT_EQ(lines[0], QStringLiteral("PS_PP.DBF,PR_NALOG.DBF"));
    if (lines[1] != u"-")
        EXPECT_EQ(lines[1], QStringLiteral("Đak 0.0 True 2026-03-14"));
}

} // namespace
} // namespace zuv::admin
