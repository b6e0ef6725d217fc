/*
 * Checks the settings parser, the code-change rule, the dialog sizes, the work order caption and
 * the loading of a firm's own INI. The first tests call plain functions on literal input and need
 * no server. The last one starts a server process, logs in, writes a ZUV.INI into the server's
 * data folder and reads it back through loadZuvUserDictionaries(). It has to clear the
 * repository's cache between the two states of the file, because a cached answer hides the new
 * content.
 */
#include "code_lists/common/zuv_user_dictionaries.h"

#include "app/server/server_test_support.h"
#include "app/server/zuv_ini_repository.h"
#include "testing/zuv_server_process.h"
#include "code_lists/common/zuv_dictionary_key.h"
#include "ui/desktop/zuv_dictionary_layout.h"
#include "code_lists/common/zuv_work_order_caption.h"
#include "ui/desktop/desktop_test_support.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

using namespace zuv;
using namespace zuv::test;

TEST(UserDictionaries, IniLinesBecomeUpperCaseSettings)
{
    // The input mixes CRLF and LF endings, padded lines, three comment markers, a line without an
    // equals sign and one key given twice.
    const auto d = ZuvUserDictionaries::fromIni(QStringLiteral("[GLK]\r\n"
                                                               "  glk_nalog_sif_1 = \"Mesto troška\" \r\n"
                                                               "GLK_NALOG_SIF_2='Projekat'\n"
                                                               "// GLK_NALOG_SIF_3=komentar\n"
                                                               "; X=1\n"
                                                               "* Y=2\n"
                                                               "Q1=\"\n"
                                                               "Q2=\"mix'\n"
                                                               "bez znaka jednakosti\n"
                                                               "[ROBNO]\n"
                                                               "ROBNO_SIF_2=Vozilo\n"
                                                               "ROBNO_SIF_1=\n"
                                                               "GLK_NALOG_SIF_2=Projekat kasnije\n"));
    EXPECT_EQ(d.value(QStringLiteral("GLK_NALOG_SIF_1")), QStringLiteral("Mesto troška"));
    // The later line wins although it stands under [ROBNO] and the first under [GLK], so the
    // section is no part of the key. The lower-case lookup finds the same entry.
    EXPECT_EQ(d.value(QStringLiteral("glk_nalog_sif_2")), QStringLiteral("Projekat kasnije"));
    EXPECT_EQ(d.value(QStringLiteral("GLK_NALOG_SIF_3")), std::nullopt);
    EXPECT_EQ(d.value(QStringLiteral("X")), std::nullopt);
    EXPECT_EQ(d.value(QStringLiteral("Y")), std::nullopt);
    // Quotes come off only as a matching pair: a single quote mark stays, and so does a value that
    // opens with one kind and closes with the other.
    EXPECT_EQ(d.value(QStringLiteral("Q1")), QStringLiteral("\""));
    EXPECT_EQ(d.value(QStringLiteral("Q2")), QStringLiteral("\"mix'"));
    using Labels = QList<QPair<QString, QString>>;
    // ROBNO_SIF_1 is present but empty, so it gives no label.
    EXPECT_EQ(d.labels(QStringLiteral("rob")), (Labels{{"sif_2", "Vozilo"}}));
    EXPECT_EQ(d.labels(QStringLiteral("fin")), (Labels{{"sif_1", "Mesto troška"}, {"sif_2", "Projekat kasnije"}}));
}

TEST(UserDictionaries, FinancialObjectAndDetails)
{
    EXPECT_TRUE(ZuvUserDictionaries::fromIni(QStringLiteral("UNOS_OBJEKTA_U_NALOGU_GLK=.t.")).financialObject());
    EXPECT_FALSE(ZuvUserDictionaries::fromIni(QStringLiteral("UNOS_OBJEKTA_U_NALOGU_GLK=D")).financialObject());
    const auto empty = ZuvUserDictionaries::fromIni(QStringLiteral("nista korisno"));
    EXPECT_FALSE(empty.financialObject());
    using Details = QList<QPair<QString, QString>>;
    // The four entries keep their order and are present even when no setting names them.
    EXPECT_EQ(empty.financialDetails(), (Details{{"SIF_1", ""}, {"SIF_2", ""}, {"SIF_3", ""}, {"BRDOK2", ""}}));
    // The last entry, BRDOK2, takes its text from the setting spelled GLK_NALOG_BDOK2.
    EXPECT_EQ(ZuvUserDictionaries::fromIni(QStringLiteral("GLK_NALOG_BDOK2=Broj 2")).financialDetails().last().second,
              QStringLiteral("Broj 2"));
}

TEST(DictionaryCodeKey, ExistingCodesCannotChange)
{
    const QString refused = QStringLiteral("Šifra postojećeg zapisa ne može da se menja.");
    // Turns the thrown AppError into its text, and no exception into an empty string, so both
    // outcomes compare as strings.
    const auto failure = [](const QVariantMap& before, const QVariantMap& values) {
        try {
            zuvRequireUnchangedDictionaryCode(before, values);
        } catch (const AppError& e) {
            return QString::fromUtf8(e.what());
        }
        return QString();
    };
    // The field name matches in any case, but the code itself is compared exactly: a1 to A1 on the
    // next line counts as a change.
    EXPECT_EQ(failure({{"SIFRA", "A1"}}, {{"sifra", "A2"}}), refused);
    EXPECT_EQ(failure({{"sifra", "a1"}}, {{"sifra", "A1"}}), refused);
    EXPECT_EQ(failure({{"sifra", "A1"}}, {{"SIFRA", "A1"}, {"naziv", "Novo"}}), QString());
    EXPECT_EQ(failure({{"sifra", "A1"}}, {{"naziv", "Bez šifre"}}), QString());
    // A record in create mode has no stored code to protect, so the change from A1 to A2 passes.
    EXPECT_EQ(failure({{"sifra", "A1"}, {"__ZUV_CREATE_MODE", "append"}}, {{"sifra", "A2"}}), QString());
    EXPECT_TRUE(zuvDictionaryCodeEditable({{"__ZUV_CREATE_MODE", "insert"}}));
    EXPECT_FALSE(zuvDictionaryCodeEditable({{"sifra", "A1"}}));
}

TEST(DictionaryLayout, InitialSizesByEntity)
{
    // Entity names are case-sensitive: roba and Roba have different sizes.
    EXPECT_EQ(zuvDictionaryInitialSize(QStringLiteral("roba")), QSize(930, 680));
    EXPECT_EQ(zuvDictionaryInitialSize(QStringLiteral("Roba")), QSize(960, 620));
    EXPECT_EQ(zuvDictionaryInitialSize(QStringLiteral("tarife_stope")), QSize(980, 700));
    EXPECT_EQ(zuvDictionaryInitialSize(QStringLiteral("konta")), QSize(1000, 620));
    EXPECT_EQ(zuvDictionaryInitialSize(QStringLiteral("kamate")), QSize(640, 600));
}

TEST(WorkOrderCaption, NumberAndTrimmedName)
{
    // A blank name adds no comma.
    EXPECT_EQ(zuvWorkOrderCaption(QStringLiteral("RN12   "), QStringLiteral("   ")), QStringLiteral("RN12"));
    // Only the end of the number is trimmed, so its leading space survives, while the name is
    // trimmed on both sides.
    EXPECT_EQ(zuvWorkOrderCaption(QStringLiteral(" RN12 "), QStringLiteral("  Izrada stola ")),
              QStringLiteral(" RN12, Izrada stola"));
    EXPECT_EQ(zuvWorkOrderCaption(QString(), QString()), QString());
}

TEST(UserDictionaries, FirmsOwnZuvIniComesFromTheServer)
{
    ZuvServerProcess server;
    ASSERT_TRUE(server.isRunning()) << server.error().toStdString();
    AppSession session;
    session.token = server::test::login(server, QStringLiteral("00"));
    session.workServerUrl = server.url();
    session.storedFirmId = ZuvServerProcess::demoFirmId();
    session.posGod = QStringLiteral("2026");
    // Drops anything an earlier test in this process may have cached.
    ZuvIniRepository::clear();
    // Without a file of its own the firm gets the starting settings: no user code lists.
    EXPECT_TRUE(runTask(loadZuvUserDictionaries(session)).labels(QStringLiteral("rob")).isEmpty());
    const QString folder = QDir(server.dataDir()).filePath(QStringLiteral("assets/SYS/FIRMA_") + session.firmId());
    ASSERT_TRUE(QDir().mkpath(folder));
    QFile ini(folder + QStringLiteral("/ZUV.INI"));
    // Opened without text mode, so the CRLF endings reach the file as written.
    ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
    ini.write("[ROBNO]\r\nROBNO_SIF_1=Vozilo\r\n[GLK]\r\nGLK_NALOG_SIF_3=\"Mesto troška\"\r\n");
    // Closing flushes the content, so the server can read the whole file.
    ini.close();
    // Cached per session until asked afresh.
    EXPECT_TRUE(runTask(loadZuvUserDictionaries(session)).labels(QStringLiteral("rob")).isEmpty());
    // From here the next load has to ask the server again and sees the new file.
    ZuvIniRepository::clear();
    const auto d = runTask(loadZuvUserDictionaries(session));
    using Labels = QList<QPair<QString, QString>>;
    EXPECT_EQ(d.labels(QStringLiteral("rob")), (Labels{{"sif_1", "Vozilo"}}));
    EXPECT_EQ(d.labels(QStringLiteral("fin")), (Labels{{"sif_3", "Mesto troška"}}));
}
