/*
 * Exercises the run's file space mostly through the legacy file functions, as a program would call
 * them, and directly where bytes, limits or shared arrays matter. Each test builds its own
 * FileRun, whose originals are one document and a small program folder, so no state passes between
 * tests. Expected values are texts made of a type letter, a colon and the value, or "ERR:" and the
 * message.
 */
#include "vat/workflow/pdv_saved_arrays.h"

#include "legacy/interpreter/zuv_cp852.h"
#include "legacy/interpreter/zuv_runtime.h"
#include "legacy/interpreter/zuv_test_util.h"
#include "legacy/interpreter/zuv_value_helpers.h"
#include "legacy/interpreter/zuv_xbase_binary.h"
#include "vat/workflow/pdv_original_file_runtime.h"

#include <QProcess>

#include <gtest/gtest.h>

using namespace zuv;
using namespace zuv::test;

namespace {

QString s(const char* text)
{
    return QString::fromUtf8(text);
}

// A runtime as a workflow run has it: PATH_APL "/apl/", CFIRMGB "_WORKFLOW", the file functions
// over one file space whose originals are a program folder of two files.
struct FileRun
{
    // Declared ahead of files, whose reader calls it. The reader looks at these members on each
    // call, so a test may change them after construction.
    PdvOriginalFileReader originals;
    PdvSavedArrays files;
    ZuvRuntime rt;
    ZuvValueHelpers helpers{rt};
    // Counts the calls that reach the FCLOSE registered before the file functions.
    int previousCloses = 0;

    // The lambdas hold this, so a FileRun has to stay where it was built; a copy would still read
    // the first one's originals.
    FileRun()
        : files([this](const QString& name) { return originals(name); })
    {
        originals.documents.insert(s("/DOK/RACUN.XML"), QByteArray("<Invoice/>"));
        // Program texts are asked for by name relative to the program folder, without "/apl/".
        originals.programText = [](const QString& name) -> std::optional<QString> {
            if (name.compare(s("PDV_REK.CMD"), Qt::CaseInsensitive) == 0)
                return s("RETURN 'č'\n");
            return std::nullopt;
        };
        originals.binarySource = [](const QString& name) -> std::optional<QByteArray> {
            if (name.compare(s("User/PDV_PRSC.VAR"), Qt::CaseInsensitive) == 0)
                return QByteArray("schema");
            return std::nullopt;
        };
        // The operator's own folder holds the user's schema.
        originals.userSource = [](const QString& name) -> std::optional<QByteArray> {
            if (name.compare(s("PDV_PRSC.VAR"), Qt::CaseInsensitive) == 0)
                return QByteArray("schema");
            return std::nullopt;
        };
        rt.context().setPublic(s("PATH_APL"), ZuvValue(s("/apl/")));
        rt.context().setPublic(s("CFIRMGB"), ZuvValue(s("_WORKFLOW")));
        // Must come before registerPdvOriginalFiles, which replaces FCLOSE but passes handles it
        // does not know to the function it found.
        rt.registerFunction(s("FCLOSE"), [this](ZuvRuntime&, const ZuvArgs&) {
            ++previousCloses;
            return ZuvValue(s("earlier"));
        });
        registerPdvOriginalFiles(rt, files);
    }

    // The call is qualified because this member hides the helper of the same name.
    std::string eval(const char* text) { return zuv::test::eval(rt, text); }
};

TEST(PdvSavedArraysTest, SavesLoadsAndRemovesByName)
{
    FileRun run;
    EXPECT_EQ(run.eval("SAVE_FARR('/pdv/A.VAR', '', {1, 'x', {.T.}})"), "U:null");
    // The program sees \PDV\a.var, which shares the key /PDV/A.VAR with the name used for saving.
    EXPECT_EQ(run.eval("LOAD_FARR('\\PDV\\a.var', '')"), show(run.rt.expression(s("{1, 'x', {.T.}}"))));
    // Without a third argument the array is nil, which removes the file.
    EXPECT_EQ(run.eval("SAVE_FARR('/pdv/A.VAR')"), "U:null");
    EXPECT_EQ(run.eval("LEN(LOAD_FARR('/pdv/A.VAR'))"), "N:0");
    EXPECT_TRUE(run.files.generated().empty());
}

TEST(PdvSavedArraysTest, LoadAdjustsToTheDefaults)
{
    FileRun run;
    const std::string wanted = show(run.rt.expression(s("{1, 'A'}")));
    // Nothing is saved yet, so the defaults come back whole, and loading them creates no file.
    EXPECT_EQ(run.eval("LOAD_FARR('/pdv/d.var', '', {1, 'A'})"), wanted);
    run.eval("SAVE_FARR('/pdv/d.var', '', {5})");
    // The saved 5 has the default's type and stays; the missing second place is filled with 'A'.
    EXPECT_EQ(run.eval("LOAD_FARR('/pdv/d.var', '', {1, 'A'})"), show(run.rt.expression(s("{5, 'A'}"))));
    run.eval("SAVE_FARR('/pdv/d.var', '', {'x', 'y', 7})");
    // 'x' gives way to the number 1, 'y' is a text like 'A' and stays, and 7 lies beyond the
    // defaults.
    EXPECT_EQ(run.eval("LOAD_FARR('/pdv/d.var', '', {1, 'A'})"), show(run.rt.expression(s("{1, 'y', 7}"))));
    EXPECT_EQ(run.eval("LOAD_FARR('/pdv/d.var', '', 5)"),
              "ERR:Load_FArr: podrazumevana vrednost mora biti niz ili NIL");
}

TEST(PdvSavedArraysTest, NameRule)
{
    FileRun run;
    // The "C:" before the expected names is the type letter of a text, not a drive. A bare name
    // gets the folder from PATH_APL, the suffix from CFIRMGB and the extension .VAR; 'FIX' adds
    // the extension alone, a name with a slash stays as it is, and X.var keeps its own extension
    // and takes no suffix with 'OTHER'.
    const std::pair<const char*, const char*> cases[] = {
        {"GETFILEVAR('ABC')", "C:/apl/User/ABC_WORKFLOW.VAR"},
        {"GETFILEVAR()", "C:/apl/User/ERAC_VF_WORKFLOW.VAR"},
        {"GETFILEVAR('ABC', 'FIX')", "C:ABC.VAR"},
        {"GETFILEVAR('a/b')", "C:a/b"},
        {"GETFILEVAR('X.var', 'OTHER')", "C:/apl/User/X.var"},
        {"GETFILEVAR('ABC', 'USER')", "ERR:Korisnički niz mora imati već razrešenu putanju."},
    };
    for (const auto& [expression, expected] : cases)
        EXPECT_EQ(run.eval(expression), expected) << expression;
}

TEST(PdvSavedArraysTest, WritesStayUnderPdv)
{
    FileRun run;
    // A malformed name fails even for a question such as FILE, whereas a missing file under /pdv/
    // gives -1 or false. Copying from an original is refused because of its target, not its
    // source.
    const std::pair<const char*, const char*> cases[] = {
        {"SAVE_FARR('ABC', 'FIRM', {1})", "ERR:Štampanje ne sme menjati izvorni PDV niz."},
        {"MEMOWRIT('/apl/x.txt', 'a')", "ERR:Izveštaj ne sme menjati izvorne fajlove."},
        {"FERASE('/apl/PDV_REK.CMD')", "ERR:Izveštaj ne sme brisati izvorne fajlove."},
        {"FERASE('/pdv/missing')", "N:-1"},
        {"FILE('/pdv/../apl/x')", "ERR:Neispravna putanja PDV niza."},
        {"MEMOWRIT('/pdv/./x', 'a')", "ERR:Neispravna putanja PDV niza."},
        {"MEMOWRIT('/pdv/a' + CHR(0), 'a')", "ERR:Neispravna putanja PDV niza."},
        {"CCOPYFILE('/pdv/none', '/pdv/b')", "L:false"},
        {"CCOPYFILE('/dok/racun.xml', '/apl/b')", "ERR:Izveštaj ne sme menjati izvorne fajlove."},
    };
    for (const auto& [expression, expected] : cases)
        EXPECT_EQ(run.eval(expression), expected) << expression;
    // None of the refused calls may leave an entry behind, not even an empty one.
    EXPECT_TRUE(run.files.generated().empty());
}

TEST(PdvSavedArraysTest, OriginalFiles)
{
    FileRun run;
    // "..." is no parent segment, so it is looked up and simply not found. PDV_REK.CMD without its
    // folder is not found either. The program text has 11 characters; the length of 12 is that of
    // the bytes the reader makes of it.
    const std::pair<const char*, const char*> cases[] = {
        {"FILE_READ('\\dok\\Racun.xml')", "C:<Invoice/>"},
        {"FILE('/apl/user/pdv_prsc.var')", "L:true"},
        {"FILE('/apl/User\\PDV_PRSC.VAR')", "L:true"},
        {"FILE('/apl/OTHER/PDV_PRSC.VAR')", "L:false"},
        {"FILE('/apl/...')", "L:false"},
        {"FILE('/apl/USER/...')", "L:false"},
        {"FILE('/apl/PDV_REK.CMD')", "L:true"},
        {"FILE('/apl/PDV_NONE.CMD')", "L:false"},
        {"FILE('/etc/passwd')", "L:false"},
        {"FILE('PDV_REK.CMD')", "L:false"},
        {"LEN(READFILE('/apl/PDV_REK.CMD'))", "N:12"},
        {"CCOPYFILE('/dok/racun.xml', '/pdv/copy.xml')", "L:true"},
        {"READFILE('/pdv/copy.xml')", "C:<Invoice/>"},
    };
    for (const auto& [expression, expected] : cases)
        EXPECT_EQ(run.eval(expression), expected) << expression;
}

// A name a program built from the workstation's base name (with its drive) is read inside the file
// space; a network share is never read or written.
TEST(PdvSavedArraysTest, DrivesAndNetworkSharesStayInsideTheFileSpace)
{
    FileRun run;
    run.eval("SAVE_FARR('/pdv/d.var', '', {7})");
    // In C++ escapes, '\\\\srv' is \\srv to the program. A drive is dropped, so D:\pdv\d.var finds
    // the array saved above, while the share with the same ending does not: loading gives an empty
    // array and reading an empty text. Saving to it fails because its key starts with "//SRV/",
    // not "/PDV/".
    const std::pair<const char*, const char*> cases[] = {
        {"FILE_READ('C:\\dok\\racun.xml')", "C:<Invoice/>"},
        {"FILE('c:/dok/racun.xml')", "L:true"},
        {"LEN(LOAD_FARR('D:\\pdv\\d.var', ''))", "N:1"},
        {"FILE('\\\\srv\\dok\\racun.xml')", "L:false"},
        {"FILE('//srv/dok/racun.xml')", "L:false"},
        {"FILE_READ('\\\\srv\\apl\\PDV_REK.CMD')", "C:"},
        {"LEN(LOAD_FARR('\\\\srv\\pdv\\d.var', ''))", "N:0"},
        {"SAVE_FARR('\\\\srv\\pdv\\d.var', '', {1})", "ERR:Štampanje ne sme menjati izvorni PDV niz."},
        {"FILE('C:\\etc\\passwd')", "L:false"},
    };
    for (const auto& [expression, expected] : cases)
        EXPECT_EQ(run.eval(expression), expected) << expression;
}

TEST(PdvSavedArraysTest, TheUserFolderIsTheOperatorsOwn)
{
    FileRun run;
    // binarySource still offers User/PDV_PRSC.VAR, so a true answer below would mean that the
    // lookup fell back to the program folder.
    run.originals.userSource = {};
    EXPECT_EQ(run.eval("FILE('/apl/User\\PDV_PRSC.VAR')"), "L:false") << "the program folder's User folder is no user scope";
    EXPECT_EQ(run.eval("FILE('/apl/FIRME/PDV_REK.CMD')"), "L:false");
}

TEST(PdvSavedArraysTest, TextsInCodePage852)
{
    FileRun run;
    EXPECT_EQ(run.eval("MEMOWRIT('/pdv/t.txt', 'č')"), "L:true");
    const ZuvValue read = run.rt.expression(s("READFILE('/pdv/t.txt')"));
    ASSERT_EQ(read.text().size(), 1);
    // READFILE gives one character per byte and does not decode: the letter comes back as its code
    // page 852 byte 0x9F.
    EXPECT_EQ(read.text()[0].unicode(), 0x9F);
    run.eval("WRITE_LOG('/pdv/log.txt', 'a')");
    run.eval("WRITE_LOG('/pdv/log.txt', 'š')");
    // The second call appends, and both lines end in CR LF; 0xE7 is š in code page 852.
    EXPECT_EQ(run.files.bytes(s("/pdv/log.txt")).value(), QByteArray("a\r\n\xe7\r\n"));
}

TEST(PdvSavedArraysTest, HandlesWriteBytes)
{
    FileRun run;
    EXPECT_EQ(run.eval("FCREATE('/pdv/f.bin')"), "N:1000001");
    // A second open file gets the next number, and the writes to the first handle must not reach
    // it.
    EXPECT_EQ(run.eval("FCREATE('/pdv/g.bin')"), "N:1000002");
    EXPECT_EQ(run.eval("FWRITE(1000001, 'AB')"), "N:2");
    // The third argument is the number of bytes to write, so of 'CDE' only 'C' follows 'AB'.
    EXPECT_EQ(run.eval("FWRITE(1000001, 'CDE', 1)"), "N:1");
    EXPECT_EQ(run.files.bytes(s("/PDV/F.BIN")).value(), QByteArray("ABC"));
    // Two bytes are asked of a text of one.
    EXPECT_EQ(run.eval("FWRITE(1000001, 'x', 2)"), "ERR:FWrite: neispravan binarni sadržaj.");
    // č lies above character 255 and so fits no single byte.
    EXPECT_EQ(run.eval("FWRITE(1000001, 'č')"), "ERR:FWrite: neispravan binarni sadržaj.");
    EXPECT_EQ(run.eval("FWRITE(5, 'x')"), "ERR:FWrite: nepoznat fajl izveštaja.");
    EXPECT_EQ(run.eval("FCLOSE(1000001)"), "L:true");
    EXPECT_EQ(run.previousCloses, 0);
    // Once closed, the handle is unknown here and the call goes on to the earlier FCLOSE.
    EXPECT_EQ(run.eval("FCLOSE(1000001)"), "C:earlier");
    EXPECT_EQ(run.previousCloses, 1);
    EXPECT_EQ(run.eval("FWRITE(1000001, 'x')"), "ERR:FWrite: nepoznat fajl izveštaja.");
}

TEST(PdvSavedArraysTest, TreeCopyLimits)
{
    FileRun run;
    // One array reached by two paths is no cycle, so saving it must succeed.
    ZuvArray shared = zuvNewArray({ZuvValue(1)});
    ZuvArray twice = zuvNewArray({ZuvValue(shared), ZuvValue(shared)});
    run.files.save(s("/pdv/twice.var"), ZuvValue(twice));
    EXPECT_EQ(run.files.load(s("/pdv/twice.var"))->items.size(), 2u);

    ZuvArray self = zuvNewArray();
    self->items.push_back(ZuvValue(self));
    EXPECT_EQ(attempt([&] {
                  run.files.save(s("/pdv/self.var"), ZuvValue(self));
                  return ZuvValue();
              }),
              "ERR:PDV niz sadrži kružnu referencu.");
    // Empties the array so that it no longer refers to itself when the test ends.
    self->items.clear();

    ZuvArray deep = zuvNewArray();
    ZuvArray at = deep;
    // With the root at depth 0, the 64th inner array sits at depth 64, the deepest one accepted.
    for (int i = 0; i < 64; ++i) {
        ZuvArray inner = zuvNewArray();
        at->items.push_back(ZuvValue(inner));
        at = inner;
    }
    run.files.save(s("/pdv/deep.var"), ZuvValue(deep));
    // One array more reaches depth 65 and is refused.
    at->items.push_back(ZuvValue(zuvNewArray()));
    EXPECT_EQ(attempt([&] {
                  run.files.save(s("/pdv/deep.var"), ZuvValue(deep));
                  return ZuvValue();
              }),
              "ERR:PDV niz je prevelik.");

    // A million elements and the array itself make 1,000,001 values, one above the limit.
    ZuvList many(1000000, ZuvValue(1));
    EXPECT_EQ(attempt([&] {
                  run.files.save(s("/pdv/many.var"), ZuvValue(zuvNewArray(std::move(many))));
                  return ZuvValue();
              }),
              "ERR:PDV niz je prevelik.");
    // twice.var and deep.var remain: the failed saves added nothing, and the second try at
    // deep.var did not remove the first result.
    EXPECT_EQ(run.files.generated().size(), 2u);
}

TEST(PdvSavedArraysTest, DecodesTrailingEndOfFileAndRefusesNonArrays)
{
    QByteArray bytes = PdvSavedArrays::encode(ZuvValue(zuvNewArray({ZuvValue(s("a"))})));
    EXPECT_EQ(PdvSavedArrays::decode(bytes + char(26))->items.size(), 1u);
    // A well-formed encoded value that is a text, so decoding succeeds and the check for an array
    // is what fails.
    const QByteArray text = ZuvXbaseBinary::large().encode(ZuvValue(s("a"))).toLatin1();
    EXPECT_EQ(attempt([&] { return ZuvValue(PdvSavedArrays::decode(text)); }),
              "ERR:PDV sačuvani fajl ne sadrži niz.");
}

// The bytes a legacy program's VAR2BIN writes for {1, 'č'}, built by hand: the header's fixed
// start, its tail (which readers pass over), the array node and its two elements; the letter in
// code page 852 as iconv spells it.
TEST(PdvSavedArraysTest, ReadsHandBuiltLegacyBytes)
{
    // A second source for the letter's byte, independent of encode852; the test needs the iconv
    // program on the machine.
    QProcess iconv;
    iconv.start(s("iconv"), {s("-f"), s("UTF-8"), s("-t"), s("CP852")});
    ASSERT_TRUE(iconv.waitForStarted());
    iconv.write(s("č").toUtf8());
    // iconv reads to the end of its input, so without this the wait below would run into its time
    // limit.
    iconv.closeWriteChannel();
    ASSERT_TRUE(iconv.waitForFinished());
    const QByteArray letter = iconv.readAllStandardOutput();
    ASSERT_EQ(letter, encode852(s("č")));

    QByteArray bytes = QByteArray::fromHex("58422B2B0200000000460100");
    // The 12 bytes above and these 20 make the 32 bytes of header that the last comparison skips.
    bytes += QByteArray(20, '\0');
    bytes += QByteArray::fromHex("0B040000000110000002000000");
    bytes += QByteArray::fromHex("0101000000F8B919000000FF00");
    bytes += QByteArray::fromHex("0401000000") + letter;
    const ZuvArray array = PdvSavedArrays::decode(bytes);
    ASSERT_EQ(array->items.size(), 2u);
    EXPECT_EQ(show(array->items[0]), "N:1");
    EXPECT_EQ(array->items[1].text(), s("č"));
    // Written again, the same nodes follow the header.
    EXPECT_EQ(PdvSavedArrays::encode(ZuvValue(array)).mid(32), bytes.mid(32));
}

} // namespace
