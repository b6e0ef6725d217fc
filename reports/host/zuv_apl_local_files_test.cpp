// The local program folder's names, look-ups and legacy file operations on a real folder tree.

#include "reports/host/zuv_apl_local.h"

#include "legacy/interpreter/zuv_error.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QMap>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace zuv {
namespace {

QString bytes64(const QByteArray& bytes)
{
    return QString::fromLatin1(bytes.toBase64());
}

// Gives each test a fresh temporary tree with a program folder for firm 7 and user 42, whose own
// folders are FIRMA_00007 and USER_00042.
class AplFolder : public ::testing::Test
{
protected:
    // Runs after the members are built, so apl is constructed before its folder exists.
    void SetUp() override { ASSERT_TRUE(QDir().mkpath(root())); }
    QString root() const { return dir.filePath(QStringLiteral("ZUV/ZUVSQL/APL")); }
    // Writes past the object under test, as another program would. A failed ASSERT here leaves
    // put, not the test that called it.
    void put(const QString& name, const QByteArray& bytes = "x")
    {
        const QString path = root() + u'/' + name;
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    QByteArray content(const QString& name) const
    {
        QFile f(root() + u'/' + name);
        // The marker keeps a missing file apart from an empty one in a failed comparison.
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("(none)");
    }
    // The reply as JSON text, or "ERR:" and the message.
    QString op(const QJsonObject& body, bool viewOnly = false)
    {
        try {
            // QJsonObject keeps its keys sorted, so the text is stable and "error" stands before
            // "value" in the expected replies.
            return QString::fromUtf8(QJsonDocument(apl.fileOperation(body, viewOnly)).toJson(QJsonDocument::Compact));
        } catch (const ZuvError& e) {
            return QStringLiteral("ERR:") + e.message();
        }
    }
    QString target(const QString& name, const QString& level)
    {
        try {
            // Made relative so that the expectations do not hold the name of the temporary folder.
            return apl.relative(apl.target(name, level));
        } catch (const ZuvError& e) {
            return QStringLiteral("ERR:") + e.message();
        }
    }

    // Must stay above apl, whose initializer calls root() and so needs the directory.
    QTemporaryDir dir;
    // The trailing slash is deliberate input: publicPath has to end in one slash, not two.
    ZuvAplLocal apl{root() + u'/', QStringLiteral("7"), QStringLiteral("42")};
};

TEST_F(AplFolder, NamesInAllThreeFormsAreCleanedToTheRelativeForm)
{
    const QString pub = QDir::cleanPath(root()) + u'/';
    EXPECT_EQ(apl.publicPath(), pub);
    // Lower case and backslashes together cover the public path as a legacy program may write it.
    QString lowerBackslashed = pub.toLower() + QStringLiteral("USER\\X.VAR");
    lowerBackslashed.replace(u'/', u'\\');
    for (const QString& name : {QStringLiteral("PATH_APL/USER/X.VAR"), QStringLiteral("path_apl\\USER\\X.VAR"),
                                pub.toLower() + QStringLiteral("USER/X.VAR"), lowerBackslashed, QStringLiteral("USER/X.VAR")}) {
        EXPECT_EQ(apl.clean(name), QStringLiteral("USER/X.VAR")) << name.toStdString();
    }
    EXPECT_TRUE(apl.ownsPath(QStringLiteral("PATH_APL\\USER\\X.VAR")));
    EXPECT_TRUE(apl.ownsPath(pub.toUpper() + QStringLiteral("X.CMD")));
    // A foreign absolute path is neither shortened nor owned.
    EXPECT_EQ(apl.clean(QStringLiteral("/drugo/X.VAR")), QStringLiteral("/drugo/X.VAR"));
    EXPECT_FALSE(apl.ownsPath(QStringLiteral("/drugo/X.VAR")));
    // A relative name is not owned either, although clean accepts it: ownership needs one of the
    // two prefixes.
    EXPECT_FALSE(apl.ownsPath(QStringLiteral("USER/X.VAR")));
}

TEST_F(AplFolder, EntrySourceAndResolutionOfManyNames)
{
    put(QStringLiteral("FIRMA_00007/DRUGI.MNU"), "meni firme");
    put(QStringLiteral("prvi.cmd"), "? 1");
    // The first candidate has no file, so the second one decides. It is found without its
    // extension and in the firm's folder.
    EXPECT_EQ(apl.entry(QJsonArray{"NEMA", "DRUGI"}).value_or("(none)"), QStringLiteral("FIRMA_00007/DRUGI.MNU"));
    // The number goes through the conversion to text and is looked up as "12", which no file here
    // answers to.
    EXPECT_FALSE(apl.entry(QJsonArray{"NEMA", 12}).has_value());

    // Shows that source cleans the prefix and the backslash before the look-up.
    EXPECT_EQ(apl.source(QStringLiteral("PATH_APL\\DRUGI")),
              (QJsonObject{{"found", true}, {"file", "FIRMA_00007/DRUGI.MNU"}, {"text", "meni firme"}}));
    EXPECT_EQ(apl.source(QStringLiteral("NEMA.CMD")), (QJsonObject{{"found", false}}));
    // Every name is its own key, also two that differ only in case.
    EXPECT_EQ(apl.resolveMany(QJsonArray{"PRVI.CMD", "prvi.cmd", "NEMA"}),
              (QJsonObject{{"files", QJsonObject{{"PRVI.CMD", "PRVI.CMD"}, {"prvi.cmd", "prvi.cmd"}, {"NEMA", QJsonValue()}}}}));
}

// Five names end in .CMD or .cmd or differ just in kind, so that the mask, the folder flag and the
// rule on links can each be seen to drop something.
TEST_F(AplFolder, ListingsOfAFolderByMaskAndAttributes)
{
    put(QStringLiteral("USER/A.CMD"), "12345");
    put(QStringLiteral("USER/b.cmd"));
    put(QStringLiteral("USER/C.TXT"));
    put(QStringLiteral("USER/README"));
    // A folder whose name fits the file mask, so that only its kind can keep it out of the first
    // listing.
    QDir().mkpath(root() + QStringLiteral("/USER/SUB.CMD"));
    const QString link = root() + QStringLiteral("/USER/LINK.CMD");
    // The link points to a file that is itself listed, so it is left out for being a link, not for
    // its target.
    ASSERT_EQ(::symlink(QFile::encodeName(root() + QStringLiteral("/USER/A.CMD")).constData(), QFile::encodeName(link).constData()), 0);

    // Both the folder and the mask are written in lower case, while the disk has USER and A.CMD.
    const QJsonObject files = apl.fileOperation({{"operation", "directory"}, {"name", "user/*.cmd"}}, true);
    EXPECT_EQ(files.value("error").toInt(-1), 0);
    // The listing has no fixed order, so the rows are sorted by name here before they are
    // compared.
    QMap<QString, QJsonArray> byName;
    for (const QJsonValue& e : files.value("value").toArray())
        byName.insert(e.toArray().at(0).toString(), e.toArray());
    ASSERT_EQ(byName.keys(), (QStringList{"A.CMD", "b.cmd"}));
    const QJsonArray a = byName.value("A.CMD");
    const QDateTime modified = QFileInfo(root() + QStringLiteral("/USER/A.CMD")).lastModified();
    // Five bytes were put into A.CMD.
    EXPECT_EQ(a.at(1).toInt(), 5);
    EXPECT_EQ(a.at(2).toObject(), (QJsonObject{{"$date", modified.date().toString("yyyy-MM-dd")}}));
    EXPECT_EQ(a.at(3).toString(), modified.time().toString("HH:mm:ss"));
    EXPECT_EQ(a.at(4).toString(), QStringLiteral("A"));

    const QJsonArray withFolders = apl.fileOperation({{"operation", "directory"}, {"name", "USER/*.CMD"}, {"attributes", "d"}}, true)
                                       .value("value")
                                       .toArray();
    // The two files and the folder SUB.CMD, asked for with a lower-case "d"; the link stays out
    // here too.
    EXPECT_EQ(withFolders.size(), 3);

    auto names = [&](const QJsonObject& body) {
        QStringList list;
        for (const QJsonValue& v : apl.fileOperation(body, true).value("value").toArray())
            list.append(v.toString());
        // Sorted by character code, which puts "README" before "b.cmd".
        list.sort();
        return list;
    };
    // "*.*" also takes names without a dot.
    EXPECT_EQ(names({{"operation", "dirlist"}, {"name", "USER/"}}), (QStringList{"A.CMD", "C.TXT", "README", "b.cmd"}));
    // The "x" after the slash is ignored, as dirlist takes its mask from the body.
    EXPECT_EQ(names({{"operation", "dirlist"}, {"name", "USER/x"}, {"mask", "?.TXT"}}), (QStringList{"C.TXT"}));
    // The full form starts with the configured root and shows the names as they are on disk.
    EXPECT_EQ(names({{"operation", "dirfull"}, {"name", "USER/C*"}, {"full", true}}),
              (QStringList{root() + QStringLiteral("/USER/C.TXT")}));
    // A missing folder is an empty listing with error 0, not a failure.
    EXPECT_EQ(op({{"operation", "directory"}, {"name", "NEMA/*.*"}}), QStringLiteral(R"({"error":0,"value":[]})"));
}

// Checks both sides of the limit: 10000 entries are returned whole, and one more makes the listing
// throw.
TEST_F(AplFolder, AListingStopsBeyondTenThousandEntries)
{
    QDir().mkpath(root() + QStringLiteral("/MNOGO"));
    // The temporary QFile closes at the end of each statement, so the loop does not run out of
    // file handles.
    for (int i = 0; i < 10000; ++i)
        QFile(root() + QStringLiteral("/MNOGO/%1.TXT").arg(i)).open(QIODevice::WriteOnly);
    EXPECT_EQ(apl.fileOperation({{"operation", "dirlist"}, {"name", "MNOGO/"}}, true).value("value").toArray().size(), 10000);
    QFile(root() + QStringLiteral("/MNOGO/JOS.TXT")).open(QIODevice::WriteOnly);
    EXPECT_EQ(op({{"operation", "dirlist"}, {"name", "MNOGO/"}}), QStringLiteral("ERR:Previše fajlova u pregledu foldera"));
}

// The rows run in order on one tree, and later ones build on earlier ones. A/B is missing after
// the refused "A/B/C", then exists once the row with parents has made it, so that "A/B/D" needs no
// parents.
TEST_F(AplFolder, FolderOperations)
{
    put(QStringLiteral("A/FAJL"));
    const struct
    {
        const char* operation;
        const char* name;
        bool parents;
        const char* reply;
    } cases[] = {
        {"isdir", "", false, R"({"error":0,"value":true})"},
        {"isdir", "a/", false, R"({"error":0,"value":true})"},
        {"isdir", "A/FAJL", false, R"({"error":0,"value":false})"},
        {"mkdir", "A/FAJL", false, R"({"error":5,"value":false})"},
        {"mkdir", "A/B/C", false, R"({"error":3,"value":false})"},
        {"isdir", "A/B", false, R"({"error":0,"value":false})"},
        {"mkdir", "a/B/C", true, R"({"error":0,"value":true})"},
        {"isdir", "A/b/c", false, R"({"error":0,"value":true})"},
        {"mkdir", "A/B/D", false, R"({"error":0,"value":true})"},
        {"mkdir", "A/../B", true, "ERR:Neispravna APL putanja"},
        {"isdir", "C:X", false, "ERR:Neispravna APL putanja"},
        {"mkdir", "FIRMA_00008/X", true, "ERR:Nedozvoljen folder firme/korisnika"},
        {"mkdir", "FIRMA_00007/X", true, R"({"error":0,"value":true})"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(op({{"operation", c.operation}, {"name", c.name}, {"parents", c.parents}}), QString::fromUtf8(c.reply))
            << c.operation << " " << c.name;
    EXPECT_TRUE(QFileInfo(root() + QStringLiteral("/A/B/D")).isDir());
    EXPECT_FALSE(QFileInfo(root() + QStringLiteral("/a")).exists()) << "the folder on disk is taken, not a second one";

    // Here the root itself is missing. "isdir" says false without creating it, while "mkdir" makes
    // the whole way to the root even without "parents", which governs just the segments below the
    // root.
    ZuvAplLocal missing(dir.filePath(QStringLiteral("NOVI/APL")), QStringLiteral("7"), QStringLiteral("42"));
    EXPECT_EQ(missing.fileOperation({{"operation", "isdir"}, {"name", ""}}, false).value("value"), QJsonValue(false));
    EXPECT_EQ(missing.fileOperation({{"operation", "mkdir"}, {"name", "USER"}}, false).value("value"), QJsonValue(true));
    EXPECT_TRUE(QFileInfo(dir.filePath(QStringLiteral("NOVI/APL/USER"))).isDir());
}

// The rows share one tree and their order matters: X.VAR is read and copied before it is erased,
// and the last row shows that the look-up no longer finds it.
TEST_F(AplFolder, FileOperationsReadWriteEraseAndCopy)
{
    put(QStringLiteral("USER/X.VAR"), "staro");
    const struct
    {
        QJsonObject body;
        const char* reply;
    } cases[] = {
        {{{"operation", "read"}, {"name", "PATH_APL/user/x.var"}}, R"({"bytes":"c3Rhcm8=","error":0,"found":true})"},
        {{{"operation", "read"}, {"name", "USER/NEMA.VAR"}}, R"({"bytes":"","error":2,"found":false})"},
        {{{"operation", "exists"}, {"name", "USER/X.VAR"}}, R"({"value":true})"},
        {{{"operation", "erase"}, {"name", "USER/NEMA.VAR"}}, R"({"error":2,"value":-1})"},
        {{{"operation", "copy"}, {"name", "USER/NEMA.VAR"}, {"target", "USER/Y.VAR"}}, R"({"error":2,"value":false})"},
        {{{"operation", "copy"}, {"name", "USER/X.VAR"}, {"target", "PATH_APL/USER/KOPIJA.VAR"}}, R"({"error":0,"value":true})"},
        {{{"operation", "write"}, {"name", "NOVO/DUBLJE/Z.INI"}, {"bytes", bytes64("novo")}}, R"({"error":0,"value":true})"},
        {{{"operation", "write"}, {"name", "FIRMA_00008/X.INI"}, {"bytes", ""}}, "ERR:Nedozvoljen folder firme/korisnika"},
        {{{"operation", "write"}, {"name", "USER/A:B.INI"}, {"bytes", ""}}, "ERR:Neispravna APL putanja"},
        {{{"operation", "rename"}, {"name", "USER/X.VAR"}}, "ERR:Nepodržana lokalna APL operacija: rename"},
        {{{"operation", "erase"}, {"name", "USER/X.VAR"}}, R"({"error":0,"value":0})"},
        {{{"operation", "exists"}, {"name", "USER/X.VAR"}}, R"({"value":false})"},
    };
    // The table stores whole bodies, as each operation needs other fields; the body is printed to
    // identify a failing row.
    for (const auto& c : cases)
        EXPECT_EQ(op(c.body), QString::fromUtf8(c.reply)) << QJsonDocument(c.body).toJson().toStdString();
    // The replies alone would not prove the copy, so the bytes on disk are compared, after the
    // source has been erased.
    EXPECT_EQ(content(QStringLiteral("USER/KOPIJA.VAR")), QByteArray("staro"));
    // Neither folder existed before, so this also covers the folders that write creates.
    EXPECT_EQ(content(QStringLiteral("NOVO/DUBLJE/Z.INI")), QByteArray("novo"));
}

TEST_F(AplFolder, AViewOnlyRunReadsButChangesNothing)
{
    put(QStringLiteral("USER/X.VAR"), "staro");
    // "c3Rhcm8=" is the Base64 of "staro". Reading is open to a view-only operator.
    EXPECT_EQ(op({{"operation", "read"}, {"name", "USER/X.VAR"}}, true), QStringLiteral(R"({"bytes":"c3Rhcm8=","error":0,"found":true})"));
    // One body carries the fields of all the operations. The unknown name is refused with the same
    // message, because the right to change is tested before the operation is recognized.
    for (const char* operation : {"write", "erase", "copy", "mkdir", "nepoznata"})
        EXPECT_EQ(op({{"operation", operation}, {"name", "USER/X.VAR"}, {"target", "USER/Y.VAR"}, {"bytes", ""}}, true),
                  QStringLiteral("ERR:Operater ima samo pravo pregleda"))
            << operation;
    EXPECT_EQ(content(QStringLiteral("USER/X.VAR")), QByteArray("staro"));
    // The refused copy must not have left a target behind.
    EXPECT_FALSE(QFileInfo::exists(root() + QStringLiteral("/USER/Y.VAR")));
}

// Follows one file through four writes, two accepted and two refused, to show that the expectation
// is compared with the current content each time.
TEST_F(AplFolder, ASettingsWriteMustFindTheContentItsDialogRead)
{
    // A null expectation says that the dialog found no file.
    const QJsonObject first{{"operation", "write"}, {"name", "USER/T.INI"}, {"bytes", bytes64("a=1")}, {"expected_bytes", QJsonValue()}};
    EXPECT_EQ(op(first), QStringLiteral(R"({"error":0,"value":true})"));
    // The same request fails the second time, since the first one created the file.
    EXPECT_EQ(op(first), QStringLiteral("ERR:T_INI fajl je promenjen tokom unosa"));
    QJsonObject second{{"operation", "write"}, {"name", "USER/T.INI"}, {"bytes", bytes64("a=2")}, {"expected_bytes", bytes64("a=1")}};
    EXPECT_EQ(op(second), QStringLiteral(R"({"error":0,"value":true})"));
    // Changes the new bytes but still expects "a=1", while the file already holds "a=2": the case
    // of a dialog that was opened too early.
    second.insert("bytes", bytes64("a=3"));
    EXPECT_EQ(op(second), QStringLiteral("ERR:T_INI fajl je promenjen tokom unosa"));
    EXPECT_EQ(content(QStringLiteral("USER/T.INI")), QByteArray("a=2"));
    // The companion lock file is left in place after the writes.
    EXPECT_TRUE(QFileInfo::exists(root() + QStringLiteral("/USER/T.INI.report-lock")));
}

TEST_F(AplFolder, AWriteReplacesTheFileInsteadOfWritingIntoIt)
{
    // A second name of the same file keeps the old content: the new bytes went into a new file
    // that was renamed over the old name, so a failure midway could never leave half a file.
    put(QStringLiteral("PROG.CMD"), "stari program");
    const QString second = dir.filePath(QStringLiteral("drugo_ime"));
    // A hard link gives the same file a second name outside the program folder. Writing into the
    // file would change both names, renaming over one leaves the other alone.
    ASSERT_EQ(::link(QFile::encodeName(root() + QStringLiteral("/PROG.CMD")).constData(), QFile::encodeName(second).constData()), 0);
    // Written in lower case on purpose, to be matched with PROG.CMD on disk.
    EXPECT_EQ(op({{"operation", "write"}, {"name", "prog.cmd"}, {"bytes", bytes64("novi")}}), QStringLiteral(R"({"error":0,"value":true})"));
    EXPECT_EQ(content(QStringLiteral("PROG.CMD")), QByteArray("novi"));
    QFile old(second);
    ASSERT_TRUE(old.open(QIODevice::ReadOnly));
    EXPECT_EQ(old.readAll(), QByteArray("stari program"));
    EXPECT_FALSE(QFileInfo::exists(root() + QStringLiteral("/prog.cmd"))) << "the name on disk keeps its case";
}

// The link is a folder on the way to the file, not the file itself, and its target lies outside
// the program folder.
TEST_F(AplFolder, AWriteThroughALinkIsRefused)
{
    QDir().mkpath(dir.filePath(QStringLiteral("van")));
    ASSERT_EQ(::symlink(QFile::encodeName(dir.filePath(QStringLiteral("van"))).constData(),
                        QFile::encodeName(root() + QStringLiteral("/VEZA")).constData()),
              0);
    // This message is the look-up's own; the check in destination, which words it differently, is
    // not reached.
    EXPECT_EQ(op({{"operation", "write"}, {"name", "VEZA/X.INI"}, {"bytes", ""}}), QStringLiteral("ERR:APL simboličke veze nisu podržane"));
    // The error alone is not enough: nothing may have been written behind the link.
    EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("van/X.INI"))));
}

TEST_F(AplFolder, SavingTargetsAndRevisions)
{
    put(QStringLiteral("USER_00042/X.CMD"), "korisnik");
    // The folder in the name is dropped and the level alone decides where the file goes.
    EXPECT_EQ(target(QStringLiteral("USER/X.CMD"), QStringLiteral("shared")), QStringLiteral("X.CMD"));
    // The user's file exists as X.CMD, so the target takes its case from the disk.
    EXPECT_EQ(target(QStringLiteral("x.cmd"), QStringLiteral("user")), QStringLiteral("USER_00042/X.CMD"));
    // No such file or folder exists yet, so the target is the path where it would be created.
    EXPECT_EQ(target(QStringLiteral("X.CMD"), QStringLiteral("firm")), QStringLiteral("FIRMA_00007/X.CMD"));
    // One name each for a letter outside ASCII, nothing before the extension, and an extension
    // that is not a program's.
    for (const char* bad : {"Izveštaj.CMD", ".CMD", "X.TXT"})
        EXPECT_EQ(target(QString::fromUtf8(bad), QStringLiteral("firm")), QStringLiteral("ERR:Neispravno ime fajla")) << bad;
    EXPECT_EQ(target(QStringLiteral("X.CMD"), QStringLiteral("svi")), QStringLiteral("ERR:Nedozvoljen nivo čuvanja"));

    auto revision = [&](const QJsonValue& value) {
        try {
            // The bare name has no file at the firm level, so it leads to the user's X.CMD.
            apl.checkRevision({{"file", "X.CMD"}, {"revision", value}});
            return QStringLiteral("ok");
        } catch (const ZuvError& e) {
            return e.message();
        }
    };
    EXPECT_EQ(revision(bytes64("korisnik")), QStringLiteral("ok"));
    put(QStringLiteral("USER_00042/X.CMD"), "izmenjeno");
    // The revision was right a moment ago; the file has since been changed from outside.
    EXPECT_EQ(revision(bytes64("korisnik")), QStringLiteral("Lokalni fajl je promenjen. Ponovo ga učitajte."));
    QFile::remove(root() + QStringLiteral("/USER_00042/X.CMD"));
    // The content sent is the last one the file had, yet a file that is gone counts as changed.
    EXPECT_EQ(revision(bytes64("izmenjeno")), QStringLiteral("Lokalni fajl je promenjen. Ponovo ga učitajte."));
}

// Pairs content and revision in both forms, including values that are no revision at all and a
// file that does not exist.
TEST(FileRevisions, EitherFormNamesExactlyTheBytesItWasTakenOf)
{
    const std::optional<QByteArray> bytes = QByteArray("x := 1\n");
    const std::optional<QByteArray> other = QByteArray("x := 2\n");
    const std::optional<QByteArray> none;
    const struct
    {
        const char* what;
        // None stands for a missing file, so a row can pair it with a null or a real revision.
        std::optional<QByteArray> file;
        QJsonValue sent;
        bool same;
    } cases[] = {
        {"its Base64", bytes, zuvFileRevision(bytes), true},
        {"its digest", bytes, zuvFileDigestRevision(bytes), true},
        {"another file's Base64", bytes, zuvFileRevision(other), false},
        {"another file's digest", bytes, zuvFileDigestRevision(other), false},
        {"a digest in capitals", bytes, QJsonValue(zuvFileDigestRevision(bytes).toString().toUpper()), false},
        {"nothing for a file", bytes, QJsonValue(), false},
        {"a number", bytes, QJsonValue(1), false},
        {"nothing for no file", none, QJsonValue(), true},
        {"a digest for no file", none, zuvFileDigestRevision(bytes), false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(zuvSameRevision(c.file, c.sent), c.same) << c.what;
    // 7 characters of "sha256:" and 64 hex digits for the 32 bytes of the hash make 71.
    EXPECT_EQ(zuvFileDigestRevision(bytes).toString().size(), 71);
    // A missing file has no digest, not the digest of empty content.
    EXPECT_TRUE(zuvFileDigestRevision(none).isNull());
}

} // namespace
} // namespace zuv
