// The legacy transfer as the main operator meets it against zuv_server: the folders it suggests
// and the files it takes, by tables; a run from the settings dialog's launcher stopped before the
// tables, then run to its end, the local replicas' clearing tried again alone after a failure.

#include "admin/company/zuv_import_dialog.h"

#include "admin/company/company_settings_data.h"
#include "admin/company/firm_settings_dialog.h"
#include "app/local_db/local_db.h"
#include "appserver/demo/demo_data.h"
#include "testing/zuv_session_test_support.h"
#include "testing/zuv_test_support.h"
#include "ui/widgets/zuv_button_style.h"
#include "ui/widgets/zuv_icon.h"
#include "ui/desktop/zuv_confirm_dialog.h"
#include "ui/desktop/zuv_parent_dialog.h"
#include "ui/desktop/zuv_services.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <gtest/gtest.h>

using namespace zuv;
using namespace zuv::admin;
using namespace zuv::test;

namespace {

// Two plain tests check the folder and file rules against fixed paths and a temporary tree built
// by the helper below. The fixture's tests then drive the real dialogs in a shown window, by key
// presses sent to focused widgets and by waiting on visible state. The long test is one chain: a
// stopped run, a full run whose local clearing fails, and a retry, each resting on what the step
// before left on the server and in the dialog. The last test hands the dialog a status built by
// hand and checks focus, tab order, width and closing.
void touch(const QString& path)
{
    // Opening a file for writing does not create missing folders, so nested names such as
    // "zeva/SEF/2026/a.xml" need their parents made first.
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    // A fatal assertion here leaves only this helper, so callers wrap the call in
    // ASSERT_NO_FATAL_FAILURE to stop as well.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("<Dokument/>");
}

TEST(ZuvImportFolders, SuggestionsAndRelativePaths)
{
    // The firm's folder takes three digits: "1234" keeps its last three as F_234, and "7" is
    // padded to F_007. The base path gives the same shape with or without its closing backslash,
    // and the flag chooses between SEF and SEFD.
    EXPECT_EQ(firmSuggestedEracFolder("D:\\Arhiva\\eRačuni\\", "1234", "2026", false), "D:\\Arhiva\\eRačuni\\F_234\\2026\\Inbox\\SEF\\XML");
    EXPECT_EQ(firmSuggestedEracFolder("D:\\Arhiva\\eRačuni", "7", "2026", true), "D:\\Arhiva\\eRačuni\\F_007\\2026\\Inbox\\SEFD\\XML");
    // Three steps up from ...\2026\Inbox\SEF\XML reach ...\2026, where eOtprem is added. C:\A\B\C
    // arrives at the root exactly on the third step and still counts, while C:\XML is there after
    // one and gives nothing. The separators of the input are kept, and a blank path yields an
    // empty suggestion.
    const struct
    {
        const char* erac;
        const char* zeva;
    } suggested[] = {
        {"D:\\Arhiva\\eRačuni\\F_234\\2026\\Inbox\\SEF\\XML", "D:\\Arhiva\\eRačuni\\F_234\\2026\\eOtprem"},
        {"C:\\XML", ""},
        {"C:\\A\\B\\C", "C:\\eOtprem"},
        {"/srv/eRacuni/F_001/2026/Inbox/SEF/XML", "/srv/eRacuni/F_001/2026/eOtprem"},
        {"   ", ""},
    };
    for (const auto& c : suggested)
        EXPECT_EQ(zuvImportSuggestedZevaFolder(QString::fromUtf8(c.erac)), QString::fromUtf8(c.zeva)) << c.erac;
    // The base differs from the file's path in letter case and ends in a backslash, yet it still
    // matches; the result keeps the file's own case.
    EXPECT_EQ(zuvImportRelativePath("c:\\e\\eotprem\\", "C:\\E\\eOtprem\\SEFD\\2026\\x.XML"), "SEFD/2026/x.XML");
    EXPECT_EQ(zuvImportRelativePath("C:\\Other", "C:\\E\\eOtprem\\SEFD\\2026\\x.XML"), "x.XML");
}

TEST(ZuvImportFolders, TheFilesTakenAreWhatTheDialogSays)
{
    QTemporaryDir dir;
    // Near misses stand beside the names that are taken: seven digits instead of eight in
    // "Day_In_2026013.xml", a space in "ID_In_a b.xml2", and a well-named file one folder too deep
    // in "pod".
    for (const char* name : {"ID_In_ABC-1.2.xml2", "id_out_x.XML2", "Day_Out_20260131.xml", "Day_In_2026013.xml", "ID_In_a b.xml2",
                             "pod/ID_In_z.xml2", "zeva/SEF/2026/a.xml", "zeva/SEFD/b.XML", "zeva/ostalo/c.xml", "zeva/d.xml", "zeva/SEF/e.pdf"})
        ASSERT_NO_FATAL_FAILURE(touch(dir.filePath(QString::fromLatin1(name))));
    QStringList names;
    for (const QString& f : zuvImportEracFiles(dir.path()))
        names.append(QFileInfo(f).fileName());
    EXPECT_EQ(names, (QStringList{"Day_Out_20260131.xml", "ID_In_ABC-1.2.xml2", "id_out_x.XML2"}));
    QStringList zeva;
    for (const QString& f : zuvImportZevaFiles(dir.filePath("zeva")))
        zeva.append(zuvImportRelativePath(dir.filePath("zeva"), f));
    // Depth below SEF or SEFD does not matter and neither does the case of the extension;
    // "ostalo", the top folder itself and the .pdf are left out.
    EXPECT_EQ(zeva, (QStringList{"SEF/2026/a.xml", "SEFD/b.XML"}));
}

// The window is declared before the task, so the task is destroyed first, while the window its
// dialogs were opened on still exists.
class ZuvImport : public DemoServerSuite
{
protected:
    void SetUp() override
    {
        m_window.resize(1200, 900);
        m_window.show();
    }
    void TearDown() override
    {
        // A test that failed midway may leave dialogs open; they are finished here while the
        // window and the task are still alive.
        for (ZuvDialogSurface* s : ZuvDialogSurface::openOn(&m_window))
            s->finish();
        QCoreApplication::processEvents();
    }
    // The key goes out only once the button really has the focus. The click is delivered directly,
    // so whatever the press does before its first wait is already visible when this returns.
    static void pressEnterOn(QWidget* button)
    {
        ASSERT_NE(button, nullptr);
        button->setFocus();
        ASSERT_TRUE(QTest::qWaitFor([&] { return button->hasFocus(); }, 5000));
        QTest::keyClick(button, Qt::Key_Return);
    }
    QWidget m_window;
    std::optional<QCoro::Task<bool>> m_running;
};

TEST_F(ZuvImport, ARunIsStoppedBeforeTheTablesThenEndsAndItsClearingIsTriedAgainAlone)
{
    QTemporaryDir local;
    // Declared after the temporary folder, so the variable is restored before that folder is
    // removed.
    ScopedEnv appData("LOCALAPPDATA", local.path());
    QTemporaryDir folders;
    const QString zeva = folders.filePath("eOtprem");
    for (int i = 1; i <= 3; ++i)
        ASSERT_NO_FATAL_FAILURE(touch(zeva + QStringLiteral("/SEF/2026/OTP-%1.xml").arg(i)));
    (new ZuvServices(&m_window))->provide(ZuvImportFolderChooser{[zeva](QWidget*, const QString& title, const QString&) {
        // Any other title gets an empty answer, which counts as no folder chosen.
        return title == u"Izaberi folder eOtpremnica" ? zeva : QString();
    }});
    // The second firm of the demo user: its year holds no e-invoices and no e-dispatch notes yet.
    const AppSession session = demoSession({.firmId = QString::fromLatin1(appserver::kDemoSecondFirmId)});
    m_running.emplace(showFirmSettingsDialog(&m_window, session));
    FirmSettingsDialog* settings = nullptr;
    // The pointer is assigned inside the condition, so one wait covers both the dialog's
    // appearance and the end of its loading.
    ASSERT_TRUE(QTest::qWaitFor([&] { return (settings = m_window.findChild<FirmSettingsDialog*>()) && !settings->loading(); }, 20000));
    settings->tabs()->setCurrentIndex(2);
    auto* launcher = settings->findChild<QPushButton*>("zuvImportLauncher");
    ASSERT_TRUE(QTest::qWaitFor([&] { return launcher->isVisible(); }, 5000)) << settings->error().toStdString();
    // Icons have no equality of their own, so the rendered 16 by 16 pixels are compared.
    const auto wears = [](QAbstractButton* b, ZuvIcon glyph) {
        return b->icon().pixmap(QSize(16, 16)).toImage() == zuvIcon(glyph).pixmap(QSize(16, 16)).toImage();
    };
    EXPECT_EQ(launcher->icon().pixmap(QSize(16, 16)).toImage(), zuvIcon(ZuvIcon::CloudUpload, zuvButtonPrimaryColor()).pixmap(QSize(16, 16)).toImage());
    // "Veze dokumenata" and the launcher are outlined in the primary colour: their frames show it
    // (looked at with the focus on the tab bar, where neither wears a focus mark).
    settings->tabs()->tabBar()->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return settings->tabs()->tabBar()->hasFocus(); }, 5000));
    for (QPushButton* b : {settings->findChild<QPushButton*>("documentLinks"), launcher}) {
        const QImage shown = b->window()->grab().toImage();
        // One pixel in from the left edge at half height lies on the frame, away from text and
        // icon.
        const QColor frame = shown.pixelColor(b->mapTo(b->window(), QPoint(1, b->height() / 2)));
        const QColor primary = zuvButtonPrimaryColor();
        // The three channel differences are summed: 11 on each gives 33 and passes, 12 on each
        // gives 36 and fails.
        EXPECT_LT(std::abs(frame.red() - primary.red()) + std::abs(frame.green() - primary.green()) + std::abs(frame.blue() - primary.blue()), 36)
            << b->objectName().toStdString() << " " << frame.name().toStdString();
    }
    ASSERT_NO_FATAL_FAILURE(pressEnterOn(launcher));
    ZuvImportDialog* dialog = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (dialog = m_window.findChild<ZuvImportDialog*>()) != nullptr; }, 10000));
    auto* zevaCheck = dialog->findChild<QCheckBox*>("importZeva");
    ASSERT_TRUE(zevaCheck->isChecked() && zevaCheck->isEnabled());
    // The folders are picked by a folder-open button; the run starts by a play and stops by a stop mark.
    for (const char* pick : {"importEracFolderPick", "importZevaFolderPick"}) {
        auto* b = dialog->findChild<QPushButton*>(pick);
        EXPECT_TRUE(b->text().isEmpty()) << pick;
        EXPECT_TRUE(wears(b, ZuvIcon::FolderOpen)) << pick;
        EXPECT_EQ(b->toolTip(), "Izaberi folder");
    }
    EXPECT_TRUE(wears(dialog->findChild<QPushButton*>("importStart"), ZuvIcon::Play));
    EXPECT_TRUE(wears(dialog->findChild<QPushButton*>("importStop"), ZuvIcon::Stop));
    auto* eracCheck = dialog->findChild<QCheckBox*>("importErac");
    // The demo's legacy register of this firm's year.
    EXPECT_EQ(eracCheck->text(), "eRačuni (3 slogova)");
    EXPECT_EQ(zevaCheck->text(), "eOtpremnice (3 slogova)");
    // With e-invoices switched off only e-dispatch is transferred, which the summary's check for
    // no "eRačuni" depends on. Space toggles, hence the test of the current state first.
    if (eracCheck->isChecked()) {
        eracCheck->setFocus();
        QTest::keyClick(eracCheck, Qt::Key_Space);
    }
    // An XML option whose folder is missing stops the start with a message.
    auto* zevaXml = dialog->findChild<QCheckBox*>("importZevaXml");
    if (!zevaXml->isChecked()) {
        zevaXml->setFocus();
        QTest::keyClick(zevaXml, Qt::Key_Space);
    }
    ASSERT_NO_FATAL_FAILURE(pressEnterOn(dialog->findChild<QPushButton*>("importStart")));
    ZuvConfirmDialog* missing = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (missing = m_window.findChild<ZuvConfirmDialog*>("importMessage")) != nullptr; }, 5000));
    QTest::keyClick(missing, Qt::Key_Escape);
    // The old message has to be gone before going on, since findChild also finds hidden children.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !m_window.findChild<ZuvConfirmDialog*>("importMessage"); }, 5000));
    ASSERT_NO_FATAL_FAILURE(pressEnterOn(dialog->findChild<QPushButton*>("importZevaFolderPick")));
    EXPECT_EQ(dialog->findChild<QLineEdit*>("importZevaFolder")->text(), zeva);

    // Stopped during the first upload: nothing more goes, the tables are not touched.
    ASSERT_NO_FATAL_FAILURE(pressEnterOn(dialog->findChild<QPushButton*>("importStart")));
    // No wait is needed: the run has already reached its first upload when the key press returns.
    ASSERT_TRUE(dialog->running());
    EXPECT_TRUE(dialog->statusText().startsWith("eOtpremnice XML 1 od 3: OTP-1.xml")) << dialog->statusText().toStdString();
    ASSERT_NO_FATAL_FAILURE(pressEnterOn(dialog->findChild<QPushButton*>("importStop")));
    // The stop is a request, so the run's end is waited for. The first file still reaches the
    // server, as the later summary shows.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !dialog->running(); }, 20000));
    EXPECT_EQ(dialog->statusText(), "Prenos je zaustavljen pre prenosa tabela.");

    // The whole run: the job ends on the server, the local database is not open for the firm.
    ASSERT_NO_FATAL_FAILURE(pressEnterOn(dialog->findChild<QPushButton*>("importStart")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !dialog->running(); }, 30000));
    EXPECT_EQ(dialog->statusText(), "Lokalna baza više nije aktivna za izabranu firmu i godinu.");
    saveScreenshot(dialog, "zuv_import_dialog");
    auto* again = dialog->findChild<QPushButton*>("importStart");
    EXPECT_EQ(again->text(), "Ponovi brisanje lokalnih kopija");
    // The order matters: the database is closed and the remembered schemas dropped, then this
    // firm's schema is stored before the session's database is opened, so that clearing finds it
    // active.
    LocalDb::instance().close().waitForFinished();
    LocalDb::instance().clearServerSchemas();
    QFile ini(sourceDir() + QStringLiteral("/appserver/resources/BASE_SQL.INI"));
    ASSERT_TRUE(ini.open(QIODevice::ReadOnly));
    LocalDb::instance().rememberServerSchema(session.firmId(), QString::fromUtf8(ini.readAll()));
    LocalDb::instance().initForSession(session).waitForFinished();
    ASSERT_NO_FATAL_FAILURE(pressEnterOn(again));
    ZuvConfirmDialog* summary = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (summary = m_window.findChild<ZuvConfirmDialog*>("importSummary")) != nullptr; }, 20000))
        << dialog->statusText().toStdString();
    // The text of all labels is joined, so the checks do not depend on which label carries which
    // line.
    QString shown;
    for (QLabel* l : summary->findChildren<QLabel*>())
        shown += l->text() + u'\n';
    EXPECT_TRUE(shown.contains("eOtpremnice: 3 slogova")) << shown.toStdString();
    // The one already there is OTP-1 from the stopped run; the full run added the other two, 2 + 1
    // = 3.
    EXPECT_TRUE(shown.contains("eOtpremnice XML fajlovi: preneti 2, već postoje 1")) << shown.toStdString();
    // The local database was newly created in the temporary folder, so there were no rows to
    // delete.
    EXPECT_TRUE(shown.contains("lokalne eOtpremnice obrisane: 0 slogova")) << shown.toStdString();
    EXPECT_FALSE(shown.contains("eRačuni")) << shown.toStdString();
    QPushButton* ok = nullptr;
    for (QPushButton* b : summary->findChildren<QPushButton*>())
        ok = b->text() == u"U redu" ? b : ok;
    ASSERT_NO_FATAL_FAILURE(pressEnterOn(ok));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !m_window.findChild<ZuvImportDialog*>() && !settings->loading(); }, 20000));
    // Closed before the temporary folder goes out of scope, because an open database file can keep
    // the folder from being deleted.
    LocalDb::instance().close().waitForFinished();
}

// By keys alone, in a window as wide as the dialog's 720 and in one of 640: the first choice has
// the keys, Tab walks the choices, folders and buttons in reading order, Esc closes and so does
// Enter on "Zatvori".
TEST_F(ZuvImport, TheDialogIsWalkedByKeys)
{
    QTemporaryDir folders;
    // Three folders up from here is F_001/2026, so the eOtprem folder made below is the one the
    // dialog suggests.
    const QString erac = folders.filePath("F_001/2026/Inbox/SEF/XML");
    ASSERT_TRUE(QDir().mkpath(erac));
    ASSERT_TRUE(QDir().mkpath(folders.filePath("F_001/2026/eOtprem")));
    const QJsonObject status{{"source_db", "ZUV_001"},
                             {"can_import", true},
                             {"erac", QJsonObject{{"available", true}, {"source_count", 3}}},
                             {"zeva", QJsonObject{{"available", true}, {"source_count", 2}}}};
    for (const int width : {800, 640}) {
        SCOPED_TRACE(width);
        m_window.resize(width, 700);
        std::optional<QCoro::Task<>> shown;
        shown.emplace(showZuvImportDialog(&m_window, demoSession(), status, erac));
        ZuvImportDialog* dialog = nullptr;
        ASSERT_TRUE(QTest::qWaitFor([&] { return (dialog = m_window.findChild<ZuvImportDialog*>()) != nullptr && dialog->isVisible(); }, 10000));
        auto* first = dialog->findChild<QCheckBox*>("importErac");
        ASSERT_TRUE(QTest::qWaitFor([&] { return first->hasFocus(); }, 5000))
            << (QApplication::focusWidget() ? QApplication::focusWidget()->objectName().toStdString() : "no focus");
        ASSERT_TRUE(dialog->findChild<QCheckBox*>("importZevaXml")->isChecked()) << "the suggested folders exist";
        // At 800 the limit is 720; at 640 the window itself is the limit.
        EXPECT_LE(dialog->width(), std::min(720, width));
        saveScreenshot(dialog->window(), QStringLiteral("zuv_import_keys_%1").arg(width));
        {
            // The card hides what stands behind it: a point right of the title, beside every child, wears the card's own ground.
            QWidget* surface = dialog->parentWidget();
            const QImage shown = surface->grab().toImage();
            const QPoint beside = dialog->mapTo(surface, QPoint(dialog->width() / 2, 4));
            // The grabbed image counts device pixels: at a ratio of 2 the point (360, 4) is read
            // at (720, 8).
            EXPECT_EQ(shown.pixelColor(beside * shown.devicePixelRatio()).name().toStdString(),
                      dialog->palette().color(dialog->backgroundRole()).name().toStdString());
        }
        // The stop button is missing from the road because nothing is running.
        EXPECT_EQ(tabRoad(dialog).join(u',').toStdString(),
                  "importErac,importZeva,importEracXml,importEracFolder,importEracFolderPick,importZevaXml,importZevaFolder,"
                  "importZevaFolderPick,importStart,importClose");
        if (width == 800) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        } else {
            auto* close = dialog->findChild<QPushButton*>("importClose");
            close->setFocus();
            ASSERT_TRUE(QTest::qWaitFor([&] { return close->hasFocus(); }, 5000));
            QTest::keyClick(close, Qt::Key_Return);
        }
        // Both conditions are needed: the task must be finished before it is destroyed, and the
        // old dialog gone so that the next width does not find it.
        ASSERT_TRUE(QTest::qWaitFor([&] { return shown->isReady() && !m_window.findChild<ZuvImportDialog*>(); }, 5000));
    }
}

} // namespace
