// "Zauzeće prostora" and its folder browser: the texts by table, then the dialogs by keys against the
// real zuv_server.

#include "admin/databases/storage_usage_dialog.h"

#include "platform/sql/sqlite_db.h"
#include "testing/zuv_server_test_call.h"
#include "testing/zuv_test_support.h"
#include "ui/desktop/zuv_confirm_dialog.h"
#include "ui/desktop/zuv_parent_dialog.h"
#include "ui/desktop/zuv_widget_rules.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <QTimeZone>
#include <QToolButton>

#include <gtest/gtest.h>

using namespace zuv;
using namespace zuv::admin;
using namespace zuv::test;

namespace {

TEST(StorageTexts, SizesDatesLabelsAndTheSearch)
{
    const struct
    {
        QJsonValue value;
        const char* text;
    } sizes[] = {{0, "0 B"},           {999, "999 B"},         {1023.7, "1023 B"},        {1536, "1.50 KB"},
                 {1048575, "1024.00 KB"}, {1048576, "1.00 MB"}, {123456789, "117.74 MB"}, {1073741824.0, "1.00 GB"},
                 {"2048", "2.00 KB"},  {"abc", "0 B"},         {QJsonValue(), "0 B"}};
    for (const auto& c : sizes)
        EXPECT_EQ(storageSizeText(c.value).toStdString(), c.text);
    EXPECT_EQ(storageBrowserSizeText(2048), "2.00 KB");
    EXPECT_EQ(storageBrowserSizeText("2048"), "0 B") << "the browser counts numbers only";

    const QDateTime utc(QDate(2024, 3, 5), QTime(10, 7), QTimeZone::utc());
    EXPECT_EQ(storageDateText("2024-03-05T10:07:00Z"), utc.toLocalTime().toString("dd.MM.yyyy HH:mm"));
    EXPECT_EQ(storageDateText("nije datum"), "nije datum");
    EXPECT_EQ(storageDateText(QJsonValue()), "");
    EXPECT_EQ(storageDateText("2024-03-05"), "05.03.2024 00:00");

    EXPECT_EQ((StorageUsageFirm{"00123", "Demo"}.label()), "00123 - Demo");
    EXPECT_EQ((StorageUsageFirm{"00123", "  "}.label()), "00123");
    const QJsonArray rows{QJsonObject{{"name", "Racun.PDF"}}, QJsonObject{{"name", "pdf-arhiva"}}, QJsonObject{{"name", "slika.png"}}};
    EXPECT_EQ(storageVisibleRows(rows, " pdf ").size(), 2);
    EXPECT_EQ(storageVisibleRows(rows, "").size(), 3);
    EXPECT_TRUE(storageVisibleRows(rows, "xyz").isEmpty());
}

class StorageViews : public ZuvServerSuite
{
protected:
    void SetUp() override
    {
        ZuvWidgetRules::ensureInstalled();
        m_window.resize(1400, 900);
        m_window.show();
        m_window.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&m_window));
        m_token = login();
    }
    void TearDown() override
    {
        for (ZuvDialogSurface* s : ZuvDialogSurface::openOn(&m_window))
            s->finish();
        QCoreApplication::processEvents();
    }
    template <typename T = ZuvConfirmDialog>
    T* waitFor(const char* name)
    {
        T* found = nullptr;
        EXPECT_TRUE(QTest::qWaitFor([&] {
            for (T* w : m_window.findChildren<T*>()) {
                if (w->isVisible() && w->objectName() == QLatin1String(name))
                    found = w;
            }
            return found != nullptr;
        }, 20000)) << name;
        return found;
    }
    static void write(const QString& path, qsizetype bytes)
    {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(bytes, 'x'));
    }

    QWidget m_window;
    QString m_token;
};

TEST_F(StorageViews, OneFirmsGroupsAndLimitAndTheBrowserDownTwoFoldersAndBack)
{
    const QString root = s_server->dataDir() + "/storage/" + ZuvServerProcess::demoFirmId();
    // The test's own files in place of the demo's, so that every figure is known.
    QDir(root).removeRecursively();
    write(root + "/ERAC/2026/03/racun-1.xml", 2048);
    write(root + "/ERAC/2026/03/racun-2.xml", 1024);
    write(root + "/ERAC/2026/prijem.pdf", 512);
    write(root + "/FISK/r.json", 100);
    {
        sql::Database year(s_server->dataDir() + "/firms/" + ZuvServerProcess::demoFirmId() + "/2026.db");
        year.execute("CREATE TABLE IF NOT EXISTS _zuv_settings(apl TEXT NOT NULL, kljuc TEXT NOT NULL, opis TEXT NOT NULL DEFAULT '', "
                     "vrednost TEXT NOT NULL DEFAULT 'null', revizija INTEGER NOT NULL DEFAULT 0, changed_by TEXT NOT NULL DEFAULT '', "
                     "changed_at TEXT NOT NULL DEFAULT '', PRIMARY KEY(apl, kljuc))");
        year.execute("INSERT OR REPLACE INTO _zuv_settings(apl, kljuc, vrednost) VALUES('storage', 'limit_bytes', '1048576')");
    }
    std::optional<QCoro::Task<>> running;
    running.emplace(showStorageUsageDialog(s_server->url(), &m_window,
                                           {{ZuvServerProcess::demoFirmId(), "Demo firma"}, {"00125", "Druga firma"}}, m_token));
    ZuvConfirmDialog* usage = waitFor("storageUsageDialog");
    ASSERT_NE(usage, nullptr);
    auto* total = usage->findChild<QLabel*>("storageTotal");
    ASSERT_TRUE(QTest::qWaitFor([&] { return total->isVisible(); }, 20000)) << usage->findChild<QLabel*>("storageError")->text().toStdString();
    EXPECT_EQ(total->text(), "Ukupno fajlovi: 3.60 KB");
    EXPECT_EQ(usage->findChild<QLabel*>("storageKind")->text(), "Storage: LOCAL");
    EXPECT_EQ(usage->findChild<QLabel*>("storageLimit")->text(), "Limit: 1.00 MB    Slobodno: 1020.40 KB    0.40 %");
    EXPECT_TRUE(usage->findChild<QPushButton*>("storageCard_ERAC")->text().startsWith("eRačuni    3.50 KB"));
    EXPECT_TRUE(usage->findChild<QPushButton*>("storageCard_DOCUMENTS")->text().contains("LOCAL storage"));
    saveScreenshot(usage, "storage_usage_one_firm");

    // The other firm has no limit.
    auto* firm = usage->findChild<QComboBox*>("storageFirm");
    firm->setFocus();
    QTest::keyClick(firm, Qt::Key_Down);
    ASSERT_TRUE(QTest::qWaitFor([&] {
        return usage->findChild<QLabel*>("storageLimit")->isVisible()
               && usage->findChild<QLabel*>("storageLimit")->text() == "Limit prostora nije postavljen.";
    }, 20000));
    QTest::keyClick(firm, Qt::Key_Up);
    ASSERT_TRUE(QTest::qWaitFor([&] { return total->isVisible() && total->text() == "Ukupno fajlovi: 3.60 KB"; }, 20000));

    auto* card = usage->findChild<QPushButton*>("storageCard_ERAC");
    card->setFocus();
    QTest::keyClick(card, Qt::Key_Return);
    ZuvConfirmDialog* browser = waitFor("storageBrowserDialog");
    ASSERT_NE(browser, nullptr);
    auto* list = browser->findChild<QListWidget*>("storage-browser-list");
    auto* path = browser->findChild<QLabel*>("storagePath");
    auto* up = browser->findChild<QToolButton*>("storageUp");
    ASSERT_TRUE(QTest::qWaitFor([&] { return list->count() == 1 && list->hasFocus(); }, 20000));
    EXPECT_EQ(path->text(), "/");
    EXPECT_FALSE(up->isEnabled());
    // Down two folders by keys: 2026, then 03.
    QTest::keyClick(list, Qt::Key_Down);
    QTest::keyClick(list, Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor([&] { return list->count() == 2 && list->item(1)->text().contains("prijem.pdf") && list->hasFocus(); }, 20000));
    EXPECT_EQ(path->text(), "/2026");
    EXPECT_TRUE(list->item(0)->text().contains("03\nFolder"));
    QTest::keyClick(list, Qt::Key_Home);
    QTest::keyClick(list, Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor([&] { return list->count() == 2 && list->item(0)->text().contains("racun-1.xml"); }, 20000));
    EXPECT_EQ(path->text(), "/2026/03");
    EXPECT_TRUE(list->item(0)->text().contains("2.00 KB")) << list->item(0)->text().toStdString();
    saveScreenshot(browser, "storage_browser");
    // Enter on a file does nothing.
    QTest::keyClick(list, Qt::Key_End);
    QTest::keyClick(list, Qt::Key_Return);
    EXPECT_EQ(path->text(), "/2026/03");
    // The search keeps what matches.
    auto* toggle = browser->findChild<QToolButton*>("storageSearchToggle");
    toggle->click();
    auto* search = browser->findChild<QLineEdit*>("storage-browser-search");
    ASSERT_TRUE(QTest::qWaitFor([&] { return search->hasFocus(); }, 5000));
    QTest::keyClicks(search, "racun-2");
    EXPECT_EQ(list->count(), 1);
    QTest::keyClicks(search, "x");
    EXPECT_EQ(browser->findChild<QLabel*>("storageBrowserEmpty")->text(), "Nema fajlova ili foldera koji odgovaraju pretrazi.");
    // Back up to the root; the search goes with the folder.
    up->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return list->count() == 2 && list->item(1)->text().contains("prijem.pdf"); }, 20000));
    EXPECT_EQ(path->text(), "/2026");
    EXPECT_FALSE(search->isVisible());
    up->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return path->text() == "/" && !up->isEnabled() && list->count() == 1 && list->item(0)->text().contains("2026"); }, 20000));
    QTest::keyClick(list, Qt::Key_Escape);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !browser->isVisible(); }, 5000));

    auto* databases = usage->findChild<QPushButton*>("storageCard_MYSQL");
    databases->click();
    ZuvConfirmDialog* list2 = waitFor("storageDatabases");
    ASSERT_NE(list2, nullptr);
    bool named = false;
    for (QLabel* l : list2->findChildren<QLabel*>())
        named = named || l->text().startsWith("arvenrs_00123_2026");
    EXPECT_TRUE(named);
}

} // namespace
