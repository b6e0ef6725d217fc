// The report editor's open, save and create in the local program folder, through the report host,
// with the editor access and the syntax check of the real zuv_server.

#include "reports/host/zuv_report_editor.h"

#include "legacy/interpreter/zuv_cp852.h"
#include "reports/host/zuv_report_host.h"
#include "reports/host/zuv_report_host_test_support.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace zuv {
namespace {

// Sends each operation through a ZuvReportHost whose program folder lies in a temporary directory,
// so the tests can compare the reply with the bytes left on disk.
class ReportEditor : public test::DemoServerTest
{
protected:
    // Makes the parent folders first, so a test can name a level directly, as in
    // "USER_10001/PROMET.CMD". A failed ASSERT here leaves this helper, while the calling test
    // goes on.
    void write(const QString& name, const QByteArray& bytes)
    {
        QDir().mkpath(QFileInfo(apl + u'/' + name).absolutePath());
        QFile f(apl + u'/' + name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    // A file that can't be opened reads as "(none)", which keeps a missing file apart from an
    // empty one; the check on the created NOVI.CMD depends on that difference.
    QByteArray read(const QString& name)
    {
        QFile f(apl + u'/' + name);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("(none)");
    }
    // Adds the firm and pos_god to the body, where the host looks for an editor operation's
    // values. Firm 00123 is why firm copies land in FIRMA_00123.
    ZuvReportReply editor(const QString& op, QJsonObject body)
    {
        body.insert(QStringLiteral("firm_id"), QStringLiteral("00123"));
        body.insert(QStringLiteral("pos_god"), QStringLiteral("2026"));
        return host.post(server->url() + QStringLiteral("/rob/reports/editor/") + op, auth(), QJsonDocument(body).toJson());
    }
    // Expects status 200 even for a file that isn't there, since open reports that case with a
    // "missing" field instead of a refusal.
    QJsonObject opened(const QString& file)
    {
        const ZuvReportReply reply = editor(QStringLiteral("open"), {{"file", file}});
        EXPECT_EQ(reply.status, 200) << reply.body.toStdString();
        return reply.object();
    }
    // A revision is the Base64 text of the whole content, so a test can work out the expected one
    // from the bytes it wrote.
    static QString revision(const QByteArray& bytes) { return QString::fromLatin1(bytes.toBase64()); }

    // The order of these members matters: apl is built from dir, and the host's folder function
    // reads apl on each call. Destruction runs the other way, so the directory goes last.
    QTemporaryDir dir;
    QString apl = dir.filePath(QStringLiteral("APL"));
    ZuvReportHost host{test::performHttp, [this] { return apl; }};
};

TEST_F(ReportEditor, OpenFindsTheUsersCopyBeforeTheSharedOneAndNamesEveryLevel)
{
    write(QStringLiteral("USER_10001/PROMET.CMD"), "x := 1\n");
    write(QStringLiteral("PROMET.CMD"), "x := 2\n");
    // Asked for in lower case on purpose; the reply must carry the name as it is stored on disk.
    const QJsonObject reply = opened(QStringLiteral("promet.cmd"));
    EXPECT_EQ(reply.value("file").toString(), QStringLiteral("USER_10001/PROMET.CMD"));
    EXPECT_EQ(reply.value("text").toString(), QStringLiteral("x := 1\n"));
    EXPECT_EQ(reply.value("encoding").toString(), QStringLiteral("utf-8"));
    EXPECT_FALSE(reply.value("has_errors").toBool());
    const QJsonObject targets = reply.value("targets").toObject();
    EXPECT_EQ(targets.value("firm").toObject().value("file").toString(), QStringLiteral("FIRMA_00123/PROMET.CMD"));
    // The firm level has no copy yet: it still gets a file name, and its null revision is what a
    // first save there sends back as target_revision.
    EXPECT_TRUE(targets.value("firm").toObject().value("revision").isNull());
    EXPECT_EQ(targets.value("shared").toObject().value("revision").toString(), revision("x := 2\n"));
    // The level the file was found at is the file itself.
    EXPECT_EQ(targets.value("user").toObject().value("file").toString(), QStringLiteral("USER_10001/PROMET.CMD"));
    EXPECT_EQ(targets.value("user").toObject().value("revision").toString(), revision("x := 1\n"));
    EXPECT_EQ(reply.value("revision").toString(), revision("x := 1\n"));

    const QJsonObject missing = opened(QStringLiteral("NOVI.CMD"));
    EXPECT_TRUE(missing.value("missing").toBool());
    EXPECT_EQ(editor(QStringLiteral("open"), {{"file", "Izveštaj.CMD"}}).detail(), QStringLiteral("Neispravno ime fajla"));
}

TEST_F(ReportEditor, SavesKeepTheEncodingCheckTheRevisionsAndKeepTheNewestTenBackups)
{
    // Stored as code page 852 bytes, so that open has to recognise the encoding and the save has
    // to keep it.
    write(QStringLiteral("LAGER.CMD"), encode852(QStringLiteral("// Čišćenje\nx := 1\n")));
    QJsonObject file = opened(QStringLiteral("LAGER.CMD"));
    EXPECT_EQ(file.value("encoding").toString(), QStringLiteral("cp852"));

    // A firm copy of the shared file, in the shared file's code page.
    ZuvReportReply saved = editor(QStringLiteral("save"), {{"file", "LAGER.CMD"}, {"scope", "firm"}, {"text", "// Šuma\nx := 2\n"},
                                                           {"revision", file.value("revision")}, {"target_revision", QJsonValue()}});
    ASSERT_EQ(saved.status, 200) << saved.body.toStdString();
    // The new text has to come out in code page 852 although it travelled as JSON, and the shared
    // file must stay byte for byte as it was.
    EXPECT_EQ(read(QStringLiteral("FIRMA_00123/LAGER.CMD")), encode852(QStringLiteral("// Šuma\nx := 2\n")));
    EXPECT_EQ(read(QStringLiteral("LAGER.CMD")), encode852(QStringLiteral("// Čišćenje\nx := 1\n")));

    // Each round overwrites the text before it: round 0 backs up the "// Šuma" text, round 11
    // backs up "x := 10". That makes twelve backups, of which those of "x := 1" to "x := 10"
    // remain.
    for (int i = 0; i < 12; ++i) {
        // The next save takes its file name and revision from the last reply. After the loop, file
        // still describes "x := 10" while the disk holds "x := 11", which makes it the stale
        // revision used below.
        file = saved.object();
        saved = editor(QStringLiteral("save"), {{"file", file.value("file")}, {"scope", "firm"}, {"text", QStringLiteral("x := %1\n").arg(i)},
                                                {"revision", file.value("revision")}, {"target_revision", file.value("revision")}});
        ASSERT_EQ(saved.status, 200) << saved.body.toStdString();
    }
    // Sorted by name, so last() is the newest backup as long as the backup names sort in the order
    // they were made.
    QStringList backups = QDir(apl + QStringLiteral("/FIRMA_00123")).entryList({QStringLiteral("LAGER.CMD.*.bak")}, QDir::Files, QDir::Name);
    ASSERT_EQ(backups.size(), kZuvEditorBackups);
    QFile newest(apl + QStringLiteral("/FIRMA_00123/") + backups.last());
    ASSERT_TRUE(newest.open(QIODevice::ReadOnly));
    EXPECT_EQ(newest.readAll(), QByteArray("x := 10\n"));
    EXPECT_TRUE(QDir(apl + QStringLiteral("/FIRMA_00123")).entryList({QStringLiteral("*.tmp"), QStringLiteral("*~*")}, QDir::Files).isEmpty());

    // The editor that opened the old content may not write over the new one.
    EXPECT_EQ(editor(QStringLiteral("save"), {{"file", file.value("file")}, {"scope", "firm"}, {"text", "x := 0\n"},
                                              {"revision", file.value("revision")}, {"target_revision", file.value("revision")}})
                  .detail(),
              QStringLiteral("Lokalni fajl je promenjen. Ponovo ga učitajte."));
    // The reply to the last save carries the current revisions, so the unclosed IF is what gets
    // the next save refused.
    const QJsonObject current = saved.object();
    EXPECT_EQ(editor(QStringLiteral("save"), {{"file", current.value("file")}, {"scope", "firm"}, {"text", "IF .T.\nx := 0\n"},
                                              {"revision", current.value("revision")}, {"target_revision", current.value("revision")}})
                  .detail(),
              QStringLiteral("Ispravite označene sintaksne greške pre čuvanja"));
    // Here the revision is current but target_revision is left out; for a target that exists, that
    // counts as a changed target.
    EXPECT_EQ(editor(QStringLiteral("save"), {{"file", current.value("file")}, {"scope", "firm"}, {"text", "x := 0\n"},
                                              {"revision", current.value("revision")}})
                  .detail(),
              QStringLiteral("Ciljni fajl je promenjen. Ponovo ga učitajte."));
    EXPECT_EQ(editor(QStringLiteral("create"), {{"file", "LAGER.CMD"}, {"scope", "firm"}}).detail(), QStringLiteral("Lokalni fajl već postoji"));
    const ZuvReportReply created = editor(QStringLiteral("create"), {{"file", "NOVI.CMD"}, {"scope", "user"}});
    ASSERT_EQ(created.status, 200) << created.body.toStdString();
    EXPECT_EQ(created.object().value("file").toString(), QStringLiteral("USER_10001/NOVI.CMD"));
    EXPECT_EQ(read(QStringLiteral("USER_10001/NOVI.CMD")), QByteArray());
}

TEST_F(ReportEditor, ARepeatedOperationGetsItsFirstAnswerAndWritesNothing)
{
    write(QStringLiteral("FIRMA_00123/STANJE.CMD"), "x := 1\n");
    const QJsonObject file = opened(QStringLiteral("STANJE.CMD"));
    const QJsonObject save{{"file", file.value("file")}, {"scope", "firm"}, {"text", "x := 2\n"}, {"revision", file.value("revision")},
                           {"target_revision", file.value("revision")}, {"operation_id", "0123456789abcdef0123456789abcdef"}};
    const ZuvReportReply first = editor(QStringLiteral("save"), save);
    ASSERT_EQ(first.status, 200) << first.body.toStdString();
    // Counts on disk at each call, so the same check serves before and after the repeat.
    const auto backups = [this] {
        return QDir(apl + QStringLiteral("/FIRMA_00123")).entryList({QStringLiteral("STANJE.CMD.*.bak")}, QDir::Files).size();
    };
    EXPECT_EQ(backups(), 1);
    // Someone else changes the file; the repeat still answers the first save and touches nothing.
    write(QStringLiteral("FIRMA_00123/STANJE.CMD"), "x := 3\n");
    // The body still carries the revision of "x := 1" while the disk holds "x := 3". A plain save
    // would be refused as stale, so the repeat has to be recognised before the revisions are
    // compared.
    const ZuvReportReply again = editor(QStringLiteral("save"), save);
    ASSERT_EQ(again.status, 200) << again.body.toStdString();
    EXPECT_EQ(again.object(), first.object());
    EXPECT_EQ(read(QStringLiteral("FIRMA_00123/STANJE.CMD")), QByteArray("x := 3\n"));
    EXPECT_EQ(backups(), 1);

    struct Case
    {
        const char* what;
        // Fields laid over the first save's body; those not named here keep their values, the
        // operation id included.
        QJsonObject change;
        // The exact refusal expected; when empty, any refusal with a text will do.
        QString detail;
    };
    // A case meant to reach a later check brings its own unused id, since the id of the first save
    // would be caught as a reuse. The stale case works because save holds the revision of "x :=
    // 1".
    const Case cases[] = {
        {"the id reused for another text", {{"text", "x := 4\n"}}, QStringLiteral("Oznaka operacije je već upotrebljena za drugu izmenu")},
        {"an id not of 32 hex digits", {{"operation_id", "../../etc"}}, QStringLiteral("Neispravna oznaka operacije")},
        {"an id of another type", {{"operation_id", 7}}, QStringLiteral("Neispravna oznaka operacije")},
        {"a stale revision under a new id", {{"operation_id", "ffffffffffffffffffffffffffffffff"}},
         QStringLiteral("Lokalni fajl je promenjen. Ponovo ga učitajte.")},
        {"a name climbing out of the folder", {{"file", "../STANJE.CMD"}, {"operation_id", "eeeeeeeeeeeeeeeeeeeeeeeeeeeeeeee"}},
         QStringLiteral("Neispravna APL putanja")},
        {"an unknown scope", {{"scope", "root"}, {"operation_id", "dddddddddddddddddddddddddddddddd"}}, QString()},
    };
    for (const Case& c : cases) {
        // A fresh copy for each case, so that one case's change doesn't carry over into the next.
        QJsonObject body = save;
        for (auto it = c.change.begin(); it != c.change.end(); ++it)
            body.insert(it.key(), it.value());
        const ZuvReportReply refused = editor(QStringLiteral("save"), body);
        EXPECT_NE(refused.status, 200) << c.what;
        if (!c.detail.isEmpty())
            EXPECT_EQ(refused.detail(), c.detail) << c.what;
        else
            EXPECT_FALSE(refused.detail().isEmpty()) << c.what;
    }
    // Checked once after all the refusals: a write or a backup by one of them would show here.
    EXPECT_EQ(read(QStringLiteral("FIRMA_00123/STANJE.CMD")), QByteArray("x := 3\n"));
    EXPECT_EQ(backups(), 1);
}

} // namespace
} // namespace zuv
