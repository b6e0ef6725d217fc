// A run's program files through its request function: from the real zuv_server's firm folder,
// or from the local program folder, which also answers the run's own file operations.

#include "reports/host/zuv_remote_sources.h"

#include "legacy/interpreter/zuv_error.h"
#include "reports/host/zuv_apl_local.h"
#include "reports/host/zuv_report_host_test_support.h"
#include "reports/host/zuv_run_request.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace zuv {
namespace {

using test::ZuvServerProcess;

// Lets a test compare the message of an expected ZuvError as text. "(no error)" marks a call that
// threw nothing; another exception type passes through to the test.
QString failure(const std::function<void()>& f)
{
    try {
        f();
    } catch (const ZuvError& e) {
        return e.message();
    }
    return QStringLiteral("(no error)");
}

// Sets up a fresh timing record and request object for each test. The requests recorded in timing
// show a test whether a name was asked again or answered from memory.
class RemoteSources : public test::DemoServerTest
{
protected:
    void SetUp() override
    {
        DemoServerTest::SetUp();
        timing = std::make_shared<ZuvRunTiming>(QStringLiteral("report"), nullptr);
        request = std::make_shared<ZuvRunRequest>(test::performHttp, server->url(), auth(), common, timing);
    }
    ZuvRouteRequest route()
    {
        // Captures the shared pointer by copy, so the request object lives as long as the function
        // that uses it.
        return [r = request](const QString& name, const QJsonObject& fields) { return (*r)(name, fields); };
    }
    // The routes of the requests made so far, with the names they carried.
    QStringList calls() const
    {
        QStringList list;
        // A lookup by file reads as "source NEMA"; a record without a file field shows its route
        // alone.
        for (const QJsonValue& r : timing->record().value("requests").toArray())
            list.append(r["route"].toString() + (r.toObject().contains("file") ? u' ' + r["file"].toString() : QString()));
        return list;
    }

    const QJsonObject common{{"firm_id", "00123"}, {"pos_god", "2026"}, {"document", QJsonObject()}, {"local_apl", true}};
    std::shared_ptr<ZuvRunTiming> timing;
    std::shared_ptr<ZuvRunRequest> request;
};

TEST_F(RemoteSources, TheServersFirmFolderAnswersEachNameOnce)
{
    ZuvRemoteSources sources(route());
    // The backslash is turned and PATH_APL/ cut, so izvestaji is asked. The reply is stored under
    // IZVESTAJI and IZVESTAJI.MNU, which lets the read below go without a request.
    EXPECT_EQ(sources.resolve(QStringLiteral("PATH_APL\\izvestaji")).value_or("(none)"), QStringLiteral("izvestaji.MNU"));
    EXPECT_TRUE(sources.read(QStringLiteral("IZVESTAJI.mnu")).contains(QStringLiteral("CALL=PORUDZB.FRP")));
    EXPECT_FALSE(sources.resolve(QStringLiteral("NEMA")).has_value());
    // NEMA and nema share one key, so the remembered miss answers, while the message keeps this
    // caller's spelling.
    EXPECT_EQ(failure([&] { sources.read(QStringLiteral("nema")); }), QStringLiteral("Nije pronađen izveštaj: nema"));
    // The canonical name and a missing one were remembered.
    EXPECT_EQ(calls(), (QStringList{"source izvestaji", "source NEMA"}));

    // One request for the names not known yet, each sent once, also two that differ in case.
    sources.resolveMany({QStringLiteral("KARTICA"), QStringLiteral("kartica"), QStringLiteral("KARTICA"), QString(),
                         QStringLiteral("Izvestaji"), QStringLiteral("NEPOSTOJI")});
    // KARTICA, kartica and NEPOSTOJI go out together as the third request; the repeated KARTICA,
    // the empty name and the already known Izvestaji are left out.
    EXPECT_EQ(calls().size(), 3);
    // Both spellings are stored under KARTICA, and the answer to the later one, kartica, stays.
    EXPECT_EQ(sources.resolve(QStringLiteral("kartica")).value_or("(none)"), QStringLiteral("kartica.CMD"));
    EXPECT_FALSE(sources.resolve(QStringLiteral("nepostoji")).has_value());
    sources.resolveMany({QStringLiteral("KARTICA")});
    EXPECT_EQ(calls().size(), 3);

    // A text held for the run (an editor's unsaved one) needs no request.
    sources.setText(QStringLiteral("PITANJA.CMD"), QStringLiteral("? 'nesačuvano'"));
    EXPECT_EQ(sources.read(QStringLiteral("pitanja.cmd")), QStringLiteral("? 'nesačuvano'"));
    EXPECT_EQ(calls().size(), 3);
}

TEST_F(RemoteSources, TheServerRefusesNamesOutsideTheFirmsProgramFolder)
{
    ZuvRemoteSources sources(route());
    const struct
    {
        const char* name;
        const char* detail;
    } cases[] = {
        {"../central.db", "Neispravna APL putanja"},
        {"/etc/passwd", "Neispravna APL putanja"},
        {"C:/X.CMD", "Neispravna APL putanja"},
        {"FIRMA_00124/X.CMD", "Nedozvoljen folder firme/korisnika"},
        {"USER_99999/X.CMD", "Nedozvoljen folder firme/korisnika"},
    };
    // None of these names begins with PATH_APL/, so fetch() passes them on as they stand, and the
    // refusal text arrives as the message of a ZuvError.
    for (const auto& c : cases)
        EXPECT_EQ(failure([&] { sources.resolve(QString::fromUtf8(c.name)); }), QString::fromUtf8(c.detail)) << c.name;
    // A refusal is not remembered: the name is asked again.
    const qsizetype asked = calls().size();
    // The request throws before fetch() stores a reply, so this try counts as one more request;
    // failure() only catches the error here.
    failure([&] { sources.resolve(QStringLiteral("../central.db")); });
    EXPECT_EQ(calls().size(), asked + 1);
    // Sent without ZuvRemoteSources, whose resolveMany() builds an array itself: files given as
    // plain text must yield 400.
    const ZuvReportReply many = test::performHttp("POST", server->url() + QStringLiteral("/rob/reports/local/source-resolve"), auth(),
                                                  QJsonDocument(QJsonObject{{"firm_id", "00123"}, {"pos_god", "2026"}, {"files", "x"}}).toJson());
    EXPECT_EQ(many.status, 400);
    const ZuvReportReply anonymous = test::performHttp("POST", server->url() + QStringLiteral("/rob/reports/local/source"), {},
                                                       QJsonDocument(QJsonObject{{"firm_id", "00123"}, {"file", "IZVESTAJI"}}).toJson());
    EXPECT_EQ(anonymous.status, 401);
}

TEST_F(RemoteSources, ALocalProgramFolderAnswersTheRunsSourcesAndItsOwnFiles)
{
    QTemporaryDir dir;
    const QString root = dir.filePath(QStringLiteral("APL"));
    // Makes the parent folder too, which USER/PODESI.INI needs. A failed ASSERT_TRUE leaves only
    // this lambda, not the whole test.
    auto write = [&](const QString& name, const QByteArray& bytes) {
        QDir().mkpath(QFileInfo(root + u'/' + name).absolutePath());
        QFile f(root + u'/' + name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    };
    write(QStringLiteral("IZVESTAJI.MNU"), "TITLE=Lokalni meni\n");
    write(QStringLiteral("USER/PODESI.INI"), "lokalno=1");
    auto apl = std::make_shared<ZuvAplLocal>(root, QStringLiteral("123"), ZuvServerProcess::demoUserId());
    request->setProgramFolder(apl, false);
    ZuvRemoteSources sources(route());
    EXPECT_EQ(sources.read(QStringLiteral("IZVESTAJI")), QStringLiteral("TITLE=Lokalni meni\n"));
    sources.resolveMany({QStringLiteral("IZVESTAJI"), QStringLiteral("NEMA")});
    EXPECT_EQ(sources.resolve(QStringLiteral("IZVESTAJI")).value_or("(none)"), QStringLiteral("IZVESTAJI.MNU"));

    // Gives the reply as compact JSON, or ERR: and the message, so that success and refusal can be
    // compared alike.
    auto file = [&](const QJsonObject& fields) {
        try {
            return QString::fromUtf8(QJsonDocument((*request)(QStringLiteral("file"), fields)).toJson(QJsonDocument::Compact));
        } catch (const ZuvError& e) {
            return QStringLiteral("ERR:") + e.message();
        }
    };
    const QString pub = apl->publicPath();
    const QString bytes = QString::fromLatin1(QByteArray("x=1").toBase64());
    // A variable file is the run's to write; program files are only read.
    EXPECT_EQ(file({{"operation", "write"}, {"name", pub + "USER/DOK.VAR"}, {"bytes", bytes}}), QStringLiteral(R"({"error":0,"value":true})"));
    EXPECT_EQ(file({{"operation", "write"}, {"name", "PATH_APL/IZVESTAJI.MNU"}, {"bytes", bytes}}),
              QStringLiteral("ERR:Operater ima samo pravo pregleda"));
    // Found although the file was written as IZVESTAJI.MNU: the lookup does not depend on letter
    // case.
    EXPECT_EQ(file({{"operation", "exists"}, {"name", "PATH_APL/izvestaji.mnu"}}), QStringLiteral(R"({"value":true})"));
    // Settings directly under USER/ are the server's: the local copy is not read.
    const QJsonObject settings = (*request)(QStringLiteral("file"), {{"operation", "read"}, {"name", pub + "user/podesi.ini"}});
    // PODESI.INI was written to the local folder above, so a false found shows that this copy was
    // passed over.
    EXPECT_EQ(settings.value("found"), QJsonValue(false));

    // With the second argument true, a .VAR file under USER/ is refused as well, with the message
    // given for program files.
    request->setProgramFolder(apl, true);
    EXPECT_EQ(file({{"operation", "write"}, {"name", "PATH_APL/USER/DOK.VAR"}, {"bytes", bytes}}),
              QStringLiteral("ERR:Operater ima samo pravo pregleda"));
}

} // namespace
} // namespace zuv
