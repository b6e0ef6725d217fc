/*
 * Evaluates legacy expressions in a real ZuvRuntime whose file functions work over an in-memory
 * storage, and checks the returned values as well as the bytes and requests that reach that
 * storage. ZuvLocalFiles turns an expression's file work into route requests, which FakeStorage
 * logs and answers. Handles are kept in runtime variables such as H, so the expressions within a
 * test depend on their order. What was written through a handle is looked up in the storage after
 * FCLOSE or close(), because until then it is held in the handle.
 */
#include "legacy/data/zuv_local_files.h"

#include "legacy/interpreter/zuv_cp852.h"
#include "legacy/data/data_test_support.h"
#include "legacy/data/zuv_codec.h"

#include <QJsonArray>
#include <QMap>
#include <gtest/gtest.h>

namespace zuv {
namespace {

using test::errorOf;

// The run's "file" and "farr" routes over files in memory.
struct FakeStorage
{
    QMap<QString, QByteArray> files;
    // Names whose write is answered with false. The refusal is an ordinary reply, not an
    // exception, and leaves the stored bytes as they were.
    QSet<QString> refuseWrite;
    // Requests in order as "route:operation:name", for example "file:write:b.txt". They are logged
    // before they are answered, so refused ones count too.
    QStringList asked;
    QMap<QString, QJsonValue> arrays;
    // One counter for all arrays. Zero means that nothing was saved yet and is sent as JSON null;
    // the first save answers "1".
    int revision = 0;

    QJsonObject answer(const QString& route, const QJsonObject& p)
    {
        const QString op = p.value(QStringLiteral("operation")).toString();
        const QString name = p.value(QStringLiteral("name")).toString();
        asked.append(route + u':' + op + u':' + name);
        if (route == u"farr") {
            const QString key = p.value(QStringLiteral("mode")).toString() + u'/' + name;
            // An absent key gives found = false and a null value, because QMap::value falls back
            // to a default QJsonValue.
            if (op == u"load")
                return {{"found", arrays.contains(key)}, {"value", arrays.value(key)},
                        {"revision", revision ? QJsonValue(QString::number(revision)) : QJsonValue()}};
            arrays.insert(key, p.value(QStringLiteral("value")));
            return {{"revision", QString::number(++revision)}};
        }
        if (op == u"read") {
            // The error number of this reply is what FERROR() returns after a failed FOPEN.
            if (!files.contains(name))
                return {{"found", false}, {"bytes", ""}, {"error", 2}};
            // Base64 carries arbitrary bytes through a JSON string, which could not hold code page
            // 852 bytes such as 0xA6 as they are.
            return {{"found", true}, {"bytes", QString::fromLatin1(files.value(name).toBase64())}, {"error", 0}};
        }
        if (op == u"write") {
            if (refuseWrite.contains(name))
                return {{"value", false}};
            files.insert(name, QByteArray::fromBase64(p.value(QStringLiteral("bytes")).toString().toLatin1()));
            return {{"value", true}};
        }
        if (op == u"exists")
            return {{"value", files.contains(name)}};
        // Unlike write and exists, erase answers with a number: 0 when the file was there, -1 when
        // it was not.
        if (op == u"erase")
            return {{"value", files.remove(name) ? 0 : -1}};
        return {{"value", true}};
    }
};

class LocalFilesTest : public ::testing::Test
{
protected:
    // The lambda reads storage at the time of the call, so a test can add files or refusals after
    // construction.
    LocalFilesTest()
        : files(rt, [this](const QString& route, const QJsonObject& p) { return storage.answer(route, p); })
    {}
    ZuvValue eval(const char* e) { return rt.expression(QString::fromUtf8(e)); }
    std::int64_t number(const char* e) { return eval(e).number().toInt(); }

    FakeStorage storage;
    // Declared before files, which keeps a reference to the runtime: members are built in this
    // order and destroyed in reverse.
    ZuvRuntime rt;
    ZuvLocalFiles files;
};

TEST_F(LocalFilesTest, MissingFileAndUnknownHandles)
{
    EXPECT_EQ(number("FOPEN('nema.txt')"), -1);
    EXPECT_EQ(number("FERROR()"), 2);
    // An unknown handle raises nothing: FCLOSE returns false and sets error 6, and FEOF returns
    // true, so a loop that reads until FEOF ends.
    EXPECT_FALSE(eval("FCLOSE(7)").logical());
    EXPECT_EQ(number("FERROR()"), 6);
    EXPECT_TRUE(eval("FEOF(7)").logical());
    storage.files.insert(QStringLiteral("a.txt"), "x");
    EXPECT_EQ(number("FOPEN('a.txt')"), 1); // the failed open used no number
    // Opened without a mode, the handle is read-only: the write reports 0 bytes and error 9.
    EXPECT_EQ(number("FWRITE(1, 'y')"), 0);
    EXPECT_EQ(number("FERROR()"), 9);
}

TEST_F(LocalFilesTest, ReadsLinesAndStopsAtTheMaximumLength)
{
    // CR LF is taken off as one line end, and the last line is returned although it has none. A
    // further read gives empty text, so only FEOF tells the end from an empty line.
    storage.files.insert(QStringLiteral("a.txt"), "a\r\nb");
    rt.expression(QStringLiteral("H := FOPEN('a.txt')"));
    EXPECT_EQ(eval("FREADLINE(H)").text(), QStringLiteral("a"));
    EXPECT_EQ(eval("FREADLINE(H)").text(), QStringLiteral("b"));
    EXPECT_EQ(eval("FREADLINE(H)").text(), QString());
    EXPECT_TRUE(eval("FEOF(H)").logical());
    storage.files.insert(QStringLiteral("b.txt"), "abcdef\n");
    rt.expression(QStringLiteral("G := FOPEN('b.txt')"));
    // A read cut at 3 characters leaves the position right after them, so "abcdef" comes back as
    // "abc" and then "def".
    EXPECT_EQ(eval("FREADLINE(G, NIL, 3)").text(), QStringLiteral("abc"));
    EXPECT_EQ(eval("FREADLINE(G, NIL, 3)").text(), QStringLiteral("def"));
    EXPECT_EQ(errorOf([&] { eval("FREADLINE(G, NIL, 0)"); }), QStringLiteral("Neispravna dužina"));
    EXPECT_EQ(errorOf([&] { eval("FREADLINE(G, 1)"); }), QStringLiteral("FReadLine: parametar po referenci nije podržan"));
}

TEST_F(LocalFilesTest, WritesPastTheEndFillWithZeros)
{
    rt.expression(QStringLiteral("H := FCREATE('n.txt')"));
    EXPECT_EQ(storage.files.value(QStringLiteral("n.txt")), QByteArray());
    // Seeking past the end is allowed; the gap is filled by the next write. Here 10 zero bytes and
    // 3 written ones make 13.
    EXPECT_EQ(number("FSEEK(H, 10)"), 10);
    EXPECT_EQ(number("FWRITE(H, 'Žab')"), 3);
    EXPECT_TRUE(eval("FCLOSE(H)").logical());
    // The literal is split because a and b are hex digits and would otherwise be read as part of
    // the \x escape. Ž is one byte in code page 852, hence the count of 3 above.
    EXPECT_EQ(storage.files.value(QStringLiteral("n.txt")), QByteArray(10, '\0') + QByteArray("\xa6" "ab"));
    rt.expression(QStringLiteral("H := FCREATE('m.txt')"));
    EXPECT_EQ(number("FSEEK(H, 0, 2)"), 0);
    EXPECT_EQ(errorOf([&] { eval("FSEEK(H, -1)"); }), QStringLiteral("FSeek: pozicija van opsega"));
    EXPECT_EQ(errorOf([&] { eval("FSEEK(H, 0, 3)"); }), QStringLiteral("FSeek: neispravan početak"));
    // One below kLimit (8388608): the next byte fills the file to exactly the limit and is
    // accepted, the one after it is refused.
    EXPECT_EQ(number("FSEEK(H, 8388607)"), 8388607);
    EXPECT_EQ(number("FWRITE(H, 'x')"), 1);
    EXPECT_EQ(errorOf([&] { eval("FWRITE(H, 'y')"); }), QStringLiteral("ZUV fajl prelazi limit od 8 MB"));
    EXPECT_EQ(errorOf([&] { eval("FWRITE(H, 'y', -1)"); }), QStringLiteral("FWrite: negativna dužina"));
}

TEST_F(LocalFilesTest, HandlesKeepTheirFilesEncoding)
{
    storage.files.insert(QStringLiteral("u.txt"), QStringLiteral("Čačak\n").toUtf8());
    // These bytes are not valid UTF-8, so the handle falls back to code page 852 and must also
    // write in it.
    storage.files.insert(QStringLiteral("c.txt"), encode852(u"Čačak\n"));
    rt.expression(QStringLiteral("U := FOPEN('u.txt', 2)"));
    rt.expression(QStringLiteral("C := FOPEN('c.txt', 2)"));
    EXPECT_EQ(eval("FREADLINE(U)").text(), QStringLiteral("Čačak"));
    EXPECT_EQ(eval("FREADLINE(C)").text(), QStringLiteral("Čačak"));
    // Reading the only line left the position at the end, so this appends. FWRITE_LN ends its line
    // with CR LF, while the "\n" already in the file stays.
    eval("FWRITE_LN(U, 'ž')");
    eval("FWRITE_LN(C, 'ž')");
    files.close();
    EXPECT_EQ(storage.files.value(QStringLiteral("u.txt")), QStringLiteral("Čačak\nž\r\n").toUtf8());
    EXPECT_EQ(storage.files.value(QStringLiteral("c.txt")), encode852(u"Čačak\nž\r\n"));
}

TEST_F(LocalFilesTest, ClosingAtTheEndWritesEveryHandleAndReportsTheFirstFailure)
{
    rt.expression(QStringLiteral("A := FCREATE('a.txt')"));
    rt.expression(QStringLiteral("B := FCREATE('b.txt')"));
    rt.expression(QStringLiteral("C := FCREATE('c.txt')"));
    eval("FWRITE(A, 'a')");
    eval("FWRITE(B, 'b')");
    eval("FWRITE(C, 'c')");
    // Set only now, because FCREATE itself writes the empty file and would already fail.
    storage.refuseWrite = {QStringLiteral("a.txt"), QStringLiteral("b.txt")};
    EXPECT_EQ(errorOf([&] { files.close(); }), QStringLiteral("Nije sačuvan fajl a.txt"));
    EXPECT_EQ(storage.files.value(QStringLiteral("c.txt")), QByteArray("c"));
    EXPECT_TRUE(storage.asked.contains(QStringLiteral("file:write:b.txt")));
    EXPECT_EQ(files.openHandles(), 0);
}

TEST_F(LocalFilesTest, ACreateTheStorageRefusesLeavesNoHandleForTheEnd)
{
    storage.refuseWrite = {QStringLiteral("z.txt")};
    EXPECT_EQ(errorOf([&] { eval("FCREATE('z.txt')"); }), QStringLiteral("Nije sačuvan fajl z.txt"));
    EXPECT_EQ(files.openHandles(), 0);
    EXPECT_EQ(errorOf([&] { files.close(); }), QStringLiteral("<no error>")) << "the end of the run does not repeat the refusal";
    // The single write is the one made by FCREATE; with no handle left, close() sends nothing.
    EXPECT_EQ(storage.asked.count(QStringLiteral("file:write:z.txt")), 1);
}

TEST_F(LocalFilesTest, HandleLimit)
{
    storage.files.insert(QStringLiteral("a.txt"), "x");
    for (int i = 0; i < 64; ++i)
        eval("FOPEN('a.txt')");
    EXPECT_EQ(errorOf([&] { eval("FOPEN('a.txt')"); }), QStringLiteral("Previše otvorenih fajlova"));
    eval("FCLOSE(1)");
    // Numbers are not reused: 1 to 64 were given out and the refused open took none, so the next
    // is 65 although 1 is free.
    EXPECT_EQ(number("FOPEN('a.txt')"), 65);
    // 64 handles are open again here, so these messages also show that the mode and the attribute
    // are checked before the handle limit.
    EXPECT_EQ(errorOf([&] { eval("FOPEN('a.txt', 3)"); }), QStringLiteral("FOpen: nepodržan režim"));
    EXPECT_EQ(errorOf([&] { eval("FCREATE('z', 1)"); }), QStringLiteral("FCreate: atribut nije podržan"));
}

TEST_F(LocalFilesTest, WholeFilesAndTexts)
{
    storage.files.insert(QStringLiteral("t.txt"), "\xef\xbb\xbfprvi\ndrugi\n");
    EXPECT_EQ(eval("READFILE('t.txt')").text(), QStringLiteral("prvi\ndrugi\n"));
    // The line end after "drugi" does not start a third, empty line.
    EXPECT_EQ(number("LEN(READ_TEXT('t.txt'))"), 2);
    storage.files.insert(QStringLiteral("s.txt"), "a;b\x01");
    // The last item comes back without the trailing 0x01 byte.
    EXPECT_EQ(eval("READ_TEXT('s.txt', .T., .T., ';')[2]").text(), QStringLiteral("b"));
    // With .F. as the second argument a missing file gives an empty array; without it the call
    // raises.
    EXPECT_EQ(number("LEN(READ_TEXT('nema.txt', .F.))"), 0);
    EXPECT_EQ(errorOf([&] { eval("READ_TEXT('nema.txt')"); }), QStringLiteral("Fajl ne postoji: nema.txt"));
    EXPECT_EQ(errorOf([&] { eval("READ_TEXT('s.txt', .T., .T., '')"); }), QStringLiteral("Read_Text: prazan separator"));
    EXPECT_FALSE(eval("FILE('  ')").logical());
    EXPECT_TRUE(eval("FILE('s.txt')").logical());
    EXPECT_EQ(eval("STR2HEX('Ž')").text(), QStringLiteral("A6"));
    EXPECT_EQ(eval("HEX2STR('A6')").text(), QStringLiteral("Ž"));
    EXPECT_EQ(errorOf([&] { eval("HEX2STR('G1')"); }), QStringLiteral("Neispravan Hex2Str zapis"));
    EXPECT_EQ(eval("BEZYU('Šećer')").text(), QStringLiteral("Secer"));
    // With .F. the real letter Š stays and only the YUSCII bracket is replaced, "[" by S.
    EXPECT_EQ(eval("BEZYU('Š[', .F.)").text(), QStringLiteral("ŠS"));
    // The colon, the space and the opening quote become three spaces and the closing quote one
    // more; the drive colon and the backslashes stay.
    EXPECT_EQ(eval("_CONVWINFILE('C:\\a\\Đak: \"x\".txt')").text(), QStringLiteral("C:\\a\\Dak   x .txt"));
    const int before = int(storage.asked.size());
    // The separator follows the base path: backslashes after C:\, slashes after /srv/apl/. These
    // calls only build text, so the request log must not grow.
    EXPECT_EQ(eval("CADD_PATH('C:\\', {'A', 'B'}, .F.)").text(), QStringLiteral("C:\\A\\B\\"));
    EXPECT_EQ(eval("CADD_PATH('/srv/apl/', {'A', 'B'}, .F.)").text(), QStringLiteral("/srv/apl/A/B/"));
    EXPECT_EQ(eval("_CONVWINFILE('/srv/a/x:y.txt')").text(), QStringLiteral("/srv/a/x y.txt"));
    EXPECT_EQ(storage.asked.size(), before);
}

TEST_F(LocalFilesTest, InstallsTheBinaryVariableFunctions)
{
    EXPECT_TRUE(rt.hasFunction(QStringLiteral("VAR2BIN")));
    EXPECT_TRUE(rt.hasFunction(QStringLiteral("BIN2VAR")));
}

TEST_F(LocalFilesTest, IniObjectsGoThroughTheFileRoute)
{
    storage.files.insert(QStringLiteral("F.INI"), encode852(u"; firma\r\nNAZIV='Čačak'\r\n"));
    rt.expression(QStringLiteral("O := T_INI():New():Open('F.INI')"));
    // The key is found regardless of case, and the value keeps its quotes.
    EXPECT_EQ(eval("O:Get('naziv')").text(), QStringLiteral("'Čačak'"));
    eval("O:Set('PIB', '1')");
    eval("O:Destroy()");
    // The comment and the existing line survive, the new key goes to the end, and the file stays
    // in code page 852.
    EXPECT_EQ(storage.files.value(QStringLiteral("F.INI")), encode852(u"; firma\r\nNAZIV='Čačak'\r\nPIB='1'\r\n"));
}

TEST_F(LocalFilesTest, StoredArraysReconcileWithTheDefaultAndCarryTheRevision)
{
    EXPECT_EQ(number("LEN(LOAD_FARR())"), 0);
    EXPECT_TRUE(storage.asked.contains(QStringLiteral("farr:load:ERAC_VF")));
    // The scope has to be in upper case; "firm" is refused.
    EXPECT_EQ(errorOf([&] { eval("LOAD_FARR('X', 'firm')"); }),
              QStringLiteral("Load_FArr/Save_FArr: potreban je naziv i obuhvat FIRM ili USER"));
    storage.asked.clear();
    eval("SAVE_FARR('K', 'FIRM', {'tekst', NIL})");
    // The first save of an array loads it first to learn its revision. The second save already
    // knows it and sends one request.
    EXPECT_EQ(storage.asked, (QStringList{QStringLiteral("farr:load:K"), QStringLiteral("farr:save:K")}));
    storage.asked.clear();
    eval("SAVE_FARR('K', 'FIRM', {'tekst', NIL})");
    EXPECT_EQ(storage.asked, QStringList{QStringLiteral("farr:save:K")});
    // Stored is {'tekst', NIL}. The text does not fit the number 1, NIL does not fit {2}, and
    // items 3 and 4 are absent, so all four come from the default.
    rt.expression(QStringLiteral("A := LOAD_FARR('K', 'FIRM', {1, {2}, 3, 4})"));
    EXPECT_EQ(number("LEN(A)"), 4);
    EXPECT_EQ(number("A[1]"), 1);
    EXPECT_EQ(number("A[2][1]"), 2);
    EXPECT_EQ(number("A[4]"), 4);
    EXPECT_EQ(errorOf([&] { eval("SAVE_FARR('K', 'FIRM', 'x')"); }), QStringLiteral("Save_FArr: vrednost mora biti niz ili NIL"));
}

} // namespace
} // namespace zuv
