/*
 * Exercises PdvWorkflowStore against real files in a temporary directory, with FakeRun supplying
 * the hashes, sources and files that a session would supply. A typical test fills one run through
 * finish(), saves it, then restores into a second, empty run, so whatever appears there came from
 * disk. Between the two steps a test may change the second run, use another scope, or damage the
 * file or folder. Refusals are told apart by their outcome: false with no message, false with a
 * Serbian message, or an AppError. Two tests depend on python3 being on the path, because they
 * read or rewrite the file outside Qt.
 */
#include "vat/workflow/pdv_workflow_store.h"

#include "legacy/interpreter/zuv_runtime.h"
#include "platform/app_error.h"
#include "vat/workflow/pdv_saved_arrays.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace zuv;

namespace {

QString s(const char* text)
{
    return QString::fromUtf8(text);
}

// A run as the store sees it: hashes, the sources and program-folder files it read, its files.
struct FakeRun : PdvWorkflowStoreRun
{
    QString input = s("none");
    // Both sourceFingerprints() and currentSource() read this table, so changing one text changes
    // the recorded hash and the text found now together, while sourceHash() stays the same.
    QHash<QString, QString> texts{{s("APL/PDV_REK.CMD"), s("RETURN .T.\n")}};
    QHash<QString, QByteArray> binaries{{s("PDV_REKS.VAR"), QByteArray("rules")}};
    PdvSavedArrays arrays;
    // Stays empty until restoreRecapitulation() is called, which lets a test tell "files came
    // back" from "a finished recapitulation came back".
    std::optional<ZuvArray> done;
    std::optional<QByteArray> pdf;
    QStringList messages;

    QString sourceHash() const override { return s("src"); }
    QString calculationHash() const override { return s("calc"); }
    QString contextKey() const override { return s("123456789|2026|M03|D"); }
    QString rulesHash() const override { return s("rules"); }
    QString helperHash() const override { return s("helper"); }
    QString inputDigest() const override { return input; }
    std::vector<std::pair<QString, QString>> sourceFingerprints() override
    {
        return {{s("APL/PDV_REK.CMD"), hex(texts.value(s("APL/PDV_REK.CMD")).toUtf8())}};
    }
    std::vector<std::pair<QString, QString>> binaryDigests() const override
    {
        // With the entry removed, value() yields an empty array and this still reports a digest,
        // that of no bytes; binarySource() is the one that answers nothing.
        return {{s("PDV_REKS.VAR"), hex(binaries.value(s("PDV_REKS.VAR")))}};
    }
    std::optional<QString> currentSource(const QString& path) override
    {
        // The contains() test keeps an absent path apart from a source that exists but is empty;
        // value() alone would give an empty string for both.
        if (!texts.contains(path))
            return std::nullopt;
        return texts.value(path);
    }
    std::optional<QByteArray> binarySource(const QString& name) override
    {
        if (!binaries.contains(name))
            return std::nullopt;
        return binaries.value(name);
    }
    PdvSavedArrays& files() override { return arrays; }
    void restoreRecapitulation(const ZuvArray& marker, const std::optional<QByteArray>& bytes) override
    {
        done = marker;
        pdf = bytes;
    }
    void addMessage(const QString& line) override { messages.append(line); }

    static QString hex(const QByteArray& bytes)
    {
        return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
    }

    void finish(const char* state)
    {
        // Ten elements, with the state in the last one: index 9 here, element 10 in the one-based
        // legacy programs. The other nine are filler.
        ZuvList marker(10, ZuvValue(s("x")));
        marker[9] = ZuvValue(s(state));
        arrays.save(s("/pdv/period_REK_DONE.VAR"), ZuvValue(zuvNewArray(marker)));
        // Marker and PDF make two generated files, the count the restore tests expect. The
        // lower-case names turn up in the payload in upper case, here as /PDV/RECAP.PDF, which is
        // how the edit cases address them.
        arrays.writeBytes(s("/pdv/recap.pdf"), QByteArray("%PDF-1.4 recap"));
    }
};

PdvScope scope()
{
    return {{s("database"), s("db1")}, {s("firm"), s("7")},         {s("year"), s("2026")},
            {s("user"), s("1")},       {s("operator"), s("2")},     {s("from"), s("2026-03-01")},
            {s("to"), s("2026-03-31")}};
}

struct StoreTest : ::testing::Test
{
    // Must stay declared before store: members are initialized in declaration order, and the
    // initializer of store calls folder(), which reads home.path(). The directory and its contents
    // go away with the fixture, so tests share no results.
    QTemporaryDir home;
    QString folder() const { return home.path() + s("/ZUVWEB/pdv_workflow"); }
    PdvWorkflowStore store{scope(), folder()};

    // Gives an empty list when the folder does not exist, so a save that fails before creating it
    // also counts as having left no file.
    QStringList resultFiles() const { return QDir(folder()).entryList(QDir::Files, QDir::Name); }
};

TEST_F(StoreTest, NoFolderThenSaveAndRestore)
{
    FakeRun run;
    // Before the first save there is no folder yet; that is an ordinary "nothing found", not a
    // failure.
    EXPECT_FALSE(store.restore(run));
    run.finish("READY");
    const QString path = store.save(run);
    // Owner only: nothing for the group or others.
    EXPECT_EQ(int(QFileInfo(folder()).permissions() & 0x00FF), 0);
    // The owner needs the execute bit to enter the folder, whereas a result file must not have it,
    // as checked below.
    EXPECT_TRUE(QFileInfo(folder()).permissions().testFlags(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    // In Qt's permission flags 0x0070 is the group and 0x0007 is others, so the mask 0x00FF covers
    // both and leaves out the owner bits at 0x7000 and the user bits at 0x0700.
    EXPECT_EQ(int(QFileInfo(path).permissions() & 0x00FF), 0);
    EXPECT_FALSE(QFileInfo(path).permissions().testFlag(QFile::ExeOwner));
    // The key comes first in the name, followed by an underscore; the link test further down
    // builds a name of the same shape.
    EXPECT_TRUE(QFileInfo(path).fileName().startsWith(store.key(run) + s("_")));

    FakeRun again;
    ASSERT_TRUE(store.restore(again));
    ASSERT_TRUE(again.done.has_value());
    EXPECT_EQ((*again.done)->items[9].text(), s("READY"));
    EXPECT_EQ(again.pdf.value(), QByteArray("%PDF-1.4 recap"));
    EXPECT_EQ(again.arrays.generated().size(), 2u);
    EXPECT_TRUE(again.messages.isEmpty());
}

// The file as another program reads it: sha256 of the payload, files in Base64.
TEST_F(StoreTest, FileChecksWithHashlibAndBase64)
{
    FakeRun run;
    // The length is passed explicitly because the data starts with a zero byte and would otherwise
    // be taken as empty. The quote in the name must survive two levels of JSON escaping, once in
    // the payload and again in the wrapper around it.
    run.arrays.writeBytes(s("/pdv/a\"b.txt"), QByteArray("\x00\x01\xff", 3));
    const QString path = store.save(run);
    QProcess python;
    // Python dictionaries keep the order of the text, so comparing list(p) also pins the order of
    // the payload's fields, not just their presence.
    python.start(s("python3"), {s("-c"), s("import json,hashlib,base64,sys\n"
                                           "w=json.load(open(sys.argv[1],encoding='utf-8'))\n"
                                           "assert hashlib.sha256(w['payload'].encode()).hexdigest()==w['sha256']\n"
                                           "p=json.loads(w['payload'])\n"
                                           "assert list(p)==['version','key','sources','binary_sources','files']\n"
                                           "print(p['version'], base64.b64decode(p['files']['/PDV/A\"B.TXT']).hex(),"
                                           " p['binary_sources']['PDV_REKS.VAR'][:8])"),
                                path});
    // Also false when python3 could not be started, so the test stops here instead of comparing
    // empty output.
    ASSERT_TRUE(python.waitForFinished(30000));
    EXPECT_EQ(python.exitCode(), 0) << python.readAllStandardError().toStdString();
    EXPECT_EQ(python.readAllStandardOutput().trimmed().toStdString(),
              "1 0001ff " + FakeRun::hex("rules").left(8).toStdString());
}

TEST_F(StoreTest, LaterSaveWinsAndBothStay)
{
    FakeRun run;
    run.finish("WARNINGS");
    store.save(run);
    // The files are not part of the key, so the second save lands under the same key with other
    // content, and restore has to choose between two candidates.
    run.arrays.writeBytes(s("/pdv/recap.pdf"), QByteArray("%PDF later"));
    store.save(run);
    EXPECT_EQ(resultFiles().size(), 2);
    FakeRun again;
    ASSERT_TRUE(store.restore(again));
    EXPECT_EQ(again.pdf.value(), QByteArray("%PDF later"));
}

TEST_F(StoreTest, WhatNoLongerAppliesIsNotFound)
{
    FakeRun run;
    run.finish("READY");
    store.save(run);

    // inputDigest() goes into the key, so this run looks for a different file name.
    FakeRun otherInput;
    otherInput.input = s("abc");
    EXPECT_FALSE(store.restore(otherInput));

    // The hash methods answer as before; what differs is the text behind the recorded path, so a
    // match on those hashes alone must not be enough.
    FakeRun changedSource;
    changedSource.texts[s("APL/PDV_REK.CMD")] = s("RETURN .F.\n");
    EXPECT_FALSE(store.restore(changedSource));
    // Refusal must come before anything is put back; a run holding some of the old files would be
    // worse than an empty one.
    EXPECT_TRUE(changedSource.arrays.generated().empty());

    FakeRun missingBinary;
    missingBinary.binaries.clear();
    EXPECT_FALSE(store.restore(missingBinary));

    // The run is unchanged and the folder is the same, so the scope alone has to separate the two
    // periods.
    PdvWorkflowStore otherPeriod(PdvScope{{s("database"), s("db1")}, {s("from"), s("2026-04-01")}}, folder());
    FakeRun later;
    EXPECT_FALSE(otherPeriod.restore(later));
    // A result that simply does not exist for this key is passed over quietly; messages are kept
    // for damaged files.
    EXPECT_TRUE(later.messages.isEmpty());
}

// RUNNING brings the files back and restore answers true, but restoreRecapitulation() is not
// called. READY and WARNINGS do lead to that call, as the PDF checks in the earlier tests show.
TEST_F(StoreTest, UnfinishedMarkerComesBackWithoutRecapitulation)
{
    FakeRun run;
    run.finish("RUNNING");
    store.save(run);
    FakeRun again;
    ASSERT_TRUE(store.restore(again));
    EXPECT_FALSE(again.done.has_value());
    EXPECT_FALSE(again.pdf.has_value());
    EXPECT_EQ(again.arrays.generated().size(), 2u);
}

// Rewrites the newest result file's payload through python3, optionally fixing its checksum.
void editPayload(const QString& path, const char* edit, bool fixChecksum)
{
    QProcess python;
    // The payload is written again by json.dumps, whose spacing may differ from the stored text,
    // so the old checksum can stop matching even where the edit itself is small. The last argument
    // decides whether it is recomputed.
    python.start(s("python3"),
                 {s("-c"), s("import json,hashlib,sys\n"
                             "w=json.load(open(sys.argv[1],encoding='utf-8'))\n"
                             "p=json.loads(w['payload'])\n") + s(edit)
                               + s("\nw['payload']=json.dumps(p)\n"
                                   "if sys.argv[2]=='1': w['sha256']=hashlib.sha256(w['payload'].encode()).hexdigest()\n"
                                   "open(sys.argv[1],'w',encoding='utf-8').write(json.dumps(w))\n"),
                  path, fixChecksum ? s("1") : s("0")});
    // A fatal assertion leaves just this helper; the calling test goes on with the failure
    // recorded.
    ASSERT_TRUE(python.waitForFinished(30000));
    ASSERT_EQ(python.exitCode(), 0) << python.readAllStandardError().toStdString();
}

TEST_F(StoreTest, DamagedNewestFileIsPassedOverWithItsReason)
{
    struct Case
    {
        const char* edit;
        bool fixChecksum;
        bool restored;
        const char* message;
    };
    // The first case keeps the old checksum; the others carry a matching one, so the later checks
    // are reached: a path outside /PDV/, a path with "..", bad Base64, and another version, which
    // is refused without a message. The last case adds an acceptable file and must restore, which
    // shows that rewriting through Python is not itself the reason for the refusals.
    const Case cases[] = {
        {"p['files']['/PDV/RECAP.PDF']='QUJD'", false, false, "Kontrolni zbir PDV rezultata nije ispravan."},
        {"p['files']['/APL/X']='QUJD'", true, false, "Neispravna putanja PDV rezultata."},
        {"p['files']['/PDV/../X']='QUJD'", true, false, "Neispravna putanja PDV rezultata."},
        {"p['files']['/PDV/X']='not base64!'", true, false, "Neispravan PDV rezultat."},
        {"p['version']=2", true, false, nullptr},
        {"p['files']['/PDV/X']='QUJD'", true, true, nullptr},
    };
    for (const Case& c : cases) {
        // Each case starts without the files of the previous one, so the edited file is the sole
        // candidate.
        QDir(folder()).removeRecursively();
        FakeRun run;
        run.finish("READY");
        const QString path = store.save(run);
        editPayload(path, c.edit, c.fixChecksum);
        FakeRun again;
        EXPECT_EQ(store.restore(again), c.restored) << c.edit;
        EXPECT_EQ(again.messages.join(s("|")).toStdString(), c.message ? c.message : "") << c.edit;
        if (!c.restored)
            EXPECT_TRUE(again.arrays.generated().empty()) << c.edit;
    }
}

TEST_F(StoreTest, BrokenOrOversizedOrLinkedFilesAndFolders)
{
    // finish() is not called, so this also saves and restores a run without generated files.
    FakeRun run;
    const QString path = store.save(run);
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write("{\"sha256\":");
    }
    FakeRun broken;
    EXPECT_FALSE(store.restore(broken));
    EXPECT_EQ(broken.messages, QStringList{s("Neispravan PDV rezultat.")});

    // A later save is found again: the damaged file hides nothing newer.
    const QString later = store.save(run);
    FakeRun fine;
    EXPECT_TRUE(store.restore(fine));

    {
        QFile f(later);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // One byte over the limit: 2 * 67108864 + 4096 = 134221824, and the file gets 134221825.
        // The size alone has to refuse it.
        ASSERT_TRUE(f.resize(PdvWorkflowStore::kFileLimit + 1));
    }
    FakeRun oversized;
    EXPECT_FALSE(store.restore(oversized));
    EXPECT_EQ(oversized.messages, QStringList{s("Neispravan PDV rezultat.")});

    // Takes the oversized file out of the way before the link is added.
    QFile::remove(later);
    const QString link = QFileInfo(later).path() + QLatin1Char('/') + store.key(run) + s("_99999999999999999.json");
    ASSERT_TRUE(QFile::link(path, link));
    FakeRun linked;
    EXPECT_FALSE(store.restore(linked));
    EXPECT_EQ(linked.messages, QStringList{s("Neispravan PDV rezultat.")});

    const QString elsewhere = home.path() + s("/elsewhere");
    QDir().mkpath(elsewhere);
    const QString linkedFolder = home.path() + s("/linked");
    ASSERT_TRUE(QFile::link(elsewhere, linkedFolder));
    PdvWorkflowStore onLink(scope(), linkedFolder);
    // A folder that is itself a link is a failure for both operations and raises AppError, unlike
    // a damaged file, which makes restore answer false.
    for (const auto& attempt : {std::function<void()>([&] { onLink.save(run); }),
                                std::function<void()>([&] { onLink.restore(run); })}) {
        try {
            attempt();
            ADD_FAILURE() << "no failure";
        } catch (const AppError& e) {
            EXPECT_EQ(e.message(), s("Neispravan folder PDV rezultata."));
        }
    }
}

TEST_F(StoreTest, PayloadLimit)
{
    FakeRun run;
    // Base64 turns 3 bytes into 4 characters. 67108864 / 4 * 3 + 16 is 50331664 bytes, which
    // encode to 67108888 characters, 24 over the payload limit before names and hashes are
    // counted.
    run.arrays.writeBytes(s("/pdv/big.bin"), QByteArray(PdvWorkflowStore::kPayloadLimit / 4 * 3 + 16, 'a'));
    try {
        store.save(run);
        ADD_FAILURE() << "no failure";
    } catch (const AppError& e) {
        EXPECT_EQ(e.message(), s("Lokalni PDV rezultat prelazi 64 MB."));
    }
    // The limit must be checked before a file is left behind under a result name.
    EXPECT_TRUE(resultFiles().isEmpty());
}

TEST_F(StoreTest, DefaultFolderIsUnderTheUserDataFolder)
{
    // Set before the one-argument constructor runs, since that is where the default folder is
    // worked out. The fixture's folder() has the same tail, so the two paths can be compared
    // directly.
    qputenv("LOCALAPPDATA", home.path().toUtf8());
    EXPECT_EQ(PdvWorkflowStore(scope()).folder(), folder());
    qunsetenv("LOCALAPPDATA");
}

} // namespace
