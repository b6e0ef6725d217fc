// "Zauzeće prostora" and its folder browser: the texts by table, then the dialogs by keys against the
// real zuv_server.

#include "admin/console/supervisor_help_test_support.h"
#include "admin/databases/storage_usage_dialog.h"
#include "ui/desktop/desktop_test_support.h"

#include "app/desktop/zuv_module_registry.h"

#include "code_lists/common/zuv_code_list_field_test_support.h"
#include "platform/sql/sqlite_db.h"
#include "testing/zuv_server_test_call.h"
#include "testing/zuv_test_support.h"
#include "ui/desktop/zuv_confirm_dialog.h"
#include "ui/desktop/zuv_parent_dialog.h"
#include "ui/desktop/zuv_widget_rules.h"
#include "ui/widgets/zuv_button_style.h"
#include "ui/widgets/zuv_elided_label.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFrame>
#include <QFile>
#include <QJsonObject>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QScrollBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>
#include <QWheelEvent>
#include <QTimeZone>
#include <QToolButton>
#include <QStyleOptionComboBox>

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

// The text of one label of a group's card in the one-firm dialog.
QString cardText(QWidget* dialog, const char* group, const char* label)
{
    auto* card = dialog->findChild<QPushButton*>(QStringLiteral("storageCard_") + group);
    auto* shown = card ? card->findChild<QLabel*>(label) : nullptr;
    return shown ? shown->text() : QStringLiteral("<none>");
}

// The widget is shown at its full size hint (no letter cut off at a side, nor top and bottom), and
// none of it lies outside `scope`.
bool shownWhole(QWidget* w, QWidget* scope)
{
    if (!w || !w->isVisible())
        return false;
    const QSize hint = w->sizeHint();
    const QFontMetrics metrics(w->font());
    const QRect inScope(w->mapTo(scope, QPoint(0, 0)), w->size());
    return w->height() >= metrics.height() && (qobject_cast<ZuvElidedLabel*>(w) || w->width() >= hint.width())
           && scope->rect().contains(inScope) && w->visibleRegion().boundingRect().size() == w->size();
}

// Dark ink in a picture of the widget: an icon drawn, not a blank box.
bool inkIn(QWidget* w)
{
    if (!w)
        return false;
    const QImage picture = w->grab().toImage();
    int ink = 0;
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            ink += qGray(picture.pixel(x, y)) < 128 ? 1 : 0;
    return ink > picture.width() * picture.height() / 20;
}

// White pixels within `area` of a picture of the widget.
int whiteInk(QWidget* w, const QRect& area)
{
    const QImage picture = w->grab().toImage();
    int white = 0;
    const qreal ratio = picture.devicePixelRatio();
    for (int y = int(area.top() * ratio); y < int((area.bottom() + 1) * ratio) && y < picture.height(); ++y)
        for (int x = int(area.left() * ratio); x < int((area.right() + 1) * ratio) && x < picture.width(); ++x) {
            const QColor c = picture.pixelColor(x, y);
            white += c.alpha() > 200 && c.red() > 235 && c.green() > 235 && c.blue() > 235 ? 1 : 0;
        }
    return white;
}

// The layout has been applied: nothing is waiting to be laid out or drawn.
bool settled(QWidget* w)
{
    QCoreApplication::sendPostedEvents();
    return w->isVisible() && !w->testAttribute(Qt::WA_PendingResizeEvent);
}

// The texts of a row of the browser: name, second line and size.
QString rowText(QListWidget* list, int row)
{
    return list->item(row)->data(Qt::AccessibleTextRole).toString();
}

// The row whose name starts so, once the list shows it and has the keys; -1 when none does.
int rowNamed(QListWidget* list, const QString& start)
{
    int found = -1;
    const bool shown = QTest::qWaitFor([&] {
        for (int i = 0; i < list->count(); ++i)
            if (rowText(list, i).startsWith(start))
                found = i;
        return found >= 0 && list->hasFocus();
    }, 20000);
    return shown ? found : -1;
}

// Walks to the row by the arrows from the top and opens it by Enter.
void openByKeys(QListWidget* list, int row)
{
    QTest::keyClick(list, Qt::Key_Home);
    for (int i = 0; i < row; ++i)
        QTest::keyClick(list, Qt::Key_Down);
    QTest::keyClick(list, Qt::Key_Return);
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

    // The demo firm's usage dialog with its card of e-invoices shown and usable; none when it is not.
    QPushButton* eracCard(std::optional<QCoro::Task<>>& running)
    {
        running.emplace(showStorageUsageDialog(s_server->url(), &m_window, {{ZuvServerProcess::demoFirmId(), "Demo firma"}}, m_token));
        ZuvConfirmDialog* usage = waitFor("storageUsageDialog");
        auto* card = usage ? usage->findChild<QPushButton*>("storageCard_ERAC") : nullptr;
        return card && QTest::qWaitFor([&] { return card->isVisible() && card->isEnabled(); }, 20000) ? card : nullptr;
    }
    // "Sve firme" pressed by Enter in the usage dialog of `firms`: the all-firms dialog as shown.
    ZuvConfirmDialog* openAllFirms(std::optional<QCoro::Task<>>& running, const QList<StorageUsageFirm>& firms)
    {
        running.emplace(showStorageUsageDialog(s_server->url(), &m_window, firms, m_token));
        ZuvConfirmDialog* usage = waitFor("storageUsageDialog");
        if (!usage)
            return nullptr;
        auto* all = usage->findChild<QPushButton*>("storageAllFirms");
        if (!QTest::qWaitFor([&] { return all->isEnabled(); }, 20000)) {
            ADD_FAILURE() << "\"Sve firme\" stays disabled";
            return nullptr;
        }
        all->setFocus();
        QTest::keyClick(all, Qt::Key_Return);
        return waitFor("storageAllFirmsDialog");
    }
    // The dialog's action button of this text.
    static QPushButton* action(ZuvConfirmDialog* dialog, const QString& text)
    {
        for (QAbstractButton* b : dialog->actions()) {
            if (b->text() == text)
                return qobject_cast<QPushButton*>(b);
        }
        return nullptr;
    }

    // Both dialogs opened in a window of this size keep inside it (the usage dialog, then its browser).
    void fitIn(const QSize& window);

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
    EXPECT_EQ(cardText(usage, "ERAC", "storageCardSize"), "3.50 KB");
    EXPECT_EQ(cardText(usage, "ERAC", "storageCardSubtitle"), "Kliknite za pregled foldera i fajlova");
    EXPECT_TRUE(cardText(usage, "DOCUMENTS", "storageCardSubtitle").startsWith("LOCAL storage"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return settled(usage); }, 5000));
    // The bold total stands whole at the right of its line, inside the dialog.
    EXPECT_TRUE(total->font().bold());
    EXPECT_TRUE(shownWhole(total, usage)) << total->width() << " of " << total->sizeHint().width();
    EXPECT_GE(total->mapTo(usage, QPoint(total->width(), 0)).x(), usage->findChild<QLabel*>("storageKind")->mapTo(usage, QPoint(0, 0)).x() + 400);
    for (const char* group : {"ERAC", "ZEVA", "DOCUMENTS", "FISK", "MYSQL"}) {
        auto* card = usage->findChild<QPushButton*>(QStringLiteral("storageCard_") + group);
        ASSERT_TRUE(card) << group;
        // Each card carries its group's icon, its title and subtitle unclipped, its size in bold at the right.
        EXPECT_TRUE(inkIn(card->findChild<QLabel*>("storageCardIcon"))) << group;
        auto* title = card->findChild<ZuvElidedLabel*>("storageCardTitle");
        EXPECT_TRUE(shownWhole(title, usage) && !title->isCut()) << group;
        auto* subtitle = card->findChild<ZuvElidedLabel*>("storageCardSubtitle");
        if (subtitle->isVisible())
            EXPECT_TRUE(shownWhole(subtitle, usage)) << group;
        auto* size = card->findChild<QLabel*>("storageCardSize");
        EXPECT_TRUE(size->font().bold()) << group;
        EXPECT_TRUE(shownWhole(size, usage)) << group;
        EXPECT_GT(size->mapTo(card, QPoint(0, 0)).x(), card->width() / 2) << group;
    }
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
    ASSERT_TRUE(QTest::qWaitFor([&] { return list->count() == 2 && rowText(list, 1).contains("prijem.pdf") && list->hasFocus(); }, 20000));
    EXPECT_EQ(path->text(), "/2026");
    EXPECT_TRUE(rowText(list, 0).contains("03\nFolder"));
    QTest::keyClick(list, Qt::Key_Home);
    QTest::keyClick(list, Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor([&] { return list->count() == 2 && rowText(list, 0).contains("racun-1.xml"); }, 20000));
    EXPECT_EQ(path->text(), "/2026/03");
    EXPECT_TRUE(rowText(list, 0).contains("2.00 KB")) << rowText(list, 0).toStdString();
    ASSERT_TRUE(QTest::qWaitFor([&] { return settled(browser); }, 5000));
    // Each row shows its kind's icon, and its size at the row's end in a field of 140 px, right-aligned.
    for (int i = 0; i < list->count(); ++i) {
        QWidget* line = list->itemWidget(list->item(i));
        ASSERT_TRUE(line);
        EXPECT_FALSE(line->findChild<QLabel*>("storageRowIcon")->pixmap().isNull());
        auto* size = line->findChild<QLabel*>("storageRowSize");
        EXPECT_EQ(size->width(), 140);
        EXPECT_TRUE(size->alignment() & Qt::AlignRight);
        EXPECT_GE(size->mapTo(line, QPoint(size->width(), 0)).x(), line->width() - 16);
        EXPECT_TRUE(shownWhole(line->findChild<QLabel*>("storageRowName"), browser));
        // A thin line closes the row at its foot.
        auto* rule = line->findChild<QFrame*>("storageRowRule");
        ASSERT_TRUE(rule && rule->isVisible());
        EXPECT_EQ(rule->height(), 1);
        EXPECT_EQ(rule->geometry().bottom(), line->height() - 1);
        EXPECT_EQ(rule->width(), line->width());
    }
    EXPECT_EQ(list->itemWidget(list->item(0))->findChild<QLabel*>("storageRowSize")->text(), "2.00 KB");
    saveScreenshot(browser, "storage_browser");
    // The selected row stands on the highlight colour with its name in white.
    QTest::keyClick(list, Qt::Key_Down);
    QWidget* chosen = list->itemWidget(list->item(1));
    // The name and size read in white, as painted in the list.
    const auto whiteIn = [list](QWidget* label) { return whiteInk(list->viewport(), QRect(label->mapTo(list->viewport(), QPoint()), label->size())); };
    ASSERT_TRUE(QTest::qWaitFor([&] { return whiteIn(chosen->findChild<QLabel*>("storageRowName")) > 20; }, 5000));
    EXPECT_GT(whiteIn(chosen->findChild<QLabel*>("storageRowSize")), 20);
    // The ground, once its fade has ended, is the primary colour.
    const auto under = [&] {
        const QImage painted = list->viewport()->grab().toImage();
        const QPoint inRow(chosen->geometry().center().x(), chosen->geometry().top() + 2);
        return painted.pixelColor(inRow * painted.devicePixelRatio());
    };
    const QColor primary = zuvButtonPrimaryColor();
    EXPECT_TRUE(QTest::qWaitFor([&] {
        const QColor c = under();
        return std::abs(c.red() - primary.red()) + std::abs(c.green() - primary.green()) + std::abs(c.blue() - primary.blue()) <= 24;
    }, 5000)) << under().name().toStdString() << " for " << primary.name().toStdString();
    saveScreenshot(browser, "storage_browser_selected");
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
    ASSERT_TRUE(QTest::qWaitFor([&] { return list->count() == 2 && rowText(list, 1).contains("prijem.pdf"); }, 20000));
    EXPECT_EQ(path->text(), "/2026");
    EXPECT_FALSE(search->isVisible());
    up->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return path->text() == "/" && !up->isEnabled() && list->count() == 1 && rowText(list, 0).contains("2026"); }, 20000));
    QTest::keyClick(list, Qt::Key_Escape);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !browser->isVisible(); }, 5000));

    auto* databases = usage->findChild<QPushButton*>("storageCard_MYSQL");
    databases->click();
    ZuvConfirmDialog* list2 = waitFor("storageDatabases");
    ASSERT_NE(list2, nullptr);
    bool named = false;
    for (QLabel* l : list2->findChildren<QLabel*>("storageDatabaseName"))
        named = named || l->text().startsWith("arvenrs_00123_2026");
    EXPECT_TRUE(named);
    ASSERT_TRUE(QTest::qWaitFor([&] { return settled(list2); }, 5000));
    const QList<QWidget*> rows = list2->findChildren<QWidget*>("storageDatabase");
    ASSERT_FALSE(rows.isEmpty());
    for (QWidget* row : rows) {
        EXPECT_TRUE(inkIn(row->findChild<QLabel*>("storageDatabaseIcon")));
        auto* size = row->findChild<QLabel*>("storageDatabaseSize");
        EXPECT_TRUE(size->font().bold());
        EXPECT_TRUE(shownWhole(size, list2));
        EXPECT_GE(size->mapTo(row, QPoint(size->width(), 0)).x(), row->width() - 8);
    }
    saveScreenshot(list2, "storage_databases");
}

// The widget lies whole inside the window's area: nothing of it past the window's right or bottom.
bool insideWindow(QWidget* w, QWidget* window)
{
    return w && w->isVisible() && window->rect().contains(QRect(w->mapTo(window, QPoint(0, 0)), w->size()));
}

// The desktop's default inner window (820 x 696): both dialogs keep inside it, the figures and the
// buttons whole, the cards inside their dialog, the browser's path box and list inside its own.
TEST_F(StorageViews, BothDialogsFitTheDesktopsDefaultInnerWindow)
{
    for (const QSize window : {QSize(820, 696), QSize(640, 560)}) {
        SCOPED_TRACE(window.width());
        fitIn(window);
        if (HasFatalFailure())
            return;
    }
}

void StorageViews::fitIn(const QSize& window)
{
    m_window.resize(window);
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_window.size() == window; }, 5000));
    std::optional<QCoro::Task<>> running;
    running.emplace(showStorageUsageDialog(s_server->url(), &m_window, {{ZuvServerProcess::demoFirmId(), "Demo firma"}}, m_token));
    ZuvConfirmDialog* usage = waitFor("storageUsageDialog");
    ASSERT_NE(usage, nullptr);
    auto* total = usage->findChild<QLabel*>("storageTotal");
    ASSERT_TRUE(QTest::qWaitFor([&] { return total->isVisible(); }, 20000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return settled(usage); }, 5000));
    EXPECT_TRUE(insideWindow(usage, &m_window)) << usage->width() << " x " << usage->height();
    for (const char* name : {"storageAllFirms", "storageReload"}) {
        auto* button = usage->findChild<QPushButton*>(name);
        EXPECT_TRUE(shownWhole(button, usage) && insideWindow(button, &m_window)) << name;
    }
    EXPECT_TRUE(shownWhole(total, usage) && insideWindow(total, &m_window)) << total->width() << " of " << total->sizeHint().width();
    auto* limit = usage->findChild<QLabel*>("storageLimit");
    EXPECT_TRUE(insideWindow(limit, &m_window));
    auto* closing = usage->actions().value(0);
    EXPECT_TRUE(closing && shownWhole(closing, usage) && insideWindow(closing, &m_window));
    const int right = usage->mapTo(&m_window, QPoint(usage->width(), 0)).x();
    for (const char* group : {"ERAC", "ZEVA", "DOCUMENTS", "FISK", "MYSQL"}) {
        auto* card = usage->findChild<QPushButton*>(QStringLiteral("storageCard_") + group);
        ASSERT_TRUE(card) << group;
        EXPECT_LE(card->mapTo(&m_window, QPoint(card->width(), 0)).x(), right) << group;
        auto* size = card->findChild<QLabel*>("storageCardSize");
        EXPECT_LE(size->mapTo(&m_window, QPoint(size->width(), 0)).x(), right) << group;
    }
    saveScreenshot(usage, QStringLiteral("storage_usage_%1x%2").arg(window.width()).arg(window.height()));

    auto* card = usage->findChild<QPushButton*>("storageCard_ERAC");
    card->setFocus();
    QTest::keyClick(card, Qt::Key_Return);
    ZuvConfirmDialog* browser = waitFor("storageBrowserDialog");
    ASSERT_NE(browser, nullptr);
    auto* list = browser->findChild<QListWidget*>("storage-browser-list");
    ASSERT_TRUE(QTest::qWaitFor([&] { return list->count() > 0 && list->hasFocus(); }, 20000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return settled(browser); }, 5000));
    EXPECT_TRUE(insideWindow(browser, &m_window)) << browser->width() << " x " << browser->height();
    for (QWidget* w : {static_cast<QWidget*>(browser->findChild<QLabel*>("storagePath")), static_cast<QWidget*>(list),
                       static_cast<QWidget*>(browser->findChild<QToolButton*>("storageRefresh"))}) {
        ASSERT_TRUE(w);
        EXPECT_TRUE(insideWindow(w, &m_window) && w->visibleRegion().boundingRect().size() == w->size()) << w->objectName().toStdString();
    }
    auto* closeBrowser = browser->actions().value(0);
    EXPECT_TRUE(closeBrowser && shownWhole(closeBrowser, browser) && insideWindow(closeBrowser, &m_window));
    saveScreenshot(browser, QStringLiteral("storage_browser_%1x%2").arg(window.width()).arg(window.height()));
    QTest::keyClick(list, Qt::Key_Escape);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !browser->isVisible(); }, 5000));
    usage->closeWith(QVariant());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !usage->isVisible(); }, 5000));
}

// A firm whose name is longer than the line: the firm field keeps to the dialog's width and shows
// its label on one line, cut with an ellipsis, beside "Osveži" and "Sve firme" whole.
// "Osveži" by keys greys itself and the firm while the figures are read again; the keys are back
// on it afterwards, not on the dialog's next control, so the next Space refreshes once more.
TEST_F(StorageViews, TheRefreshLeavesTheKeysOnOsvezi)
{
    std::optional<QCoro::Task<>> running;
    running.emplace(showStorageUsageDialog(s_server->url(), &m_window, {{ZuvServerProcess::demoFirmId(), "Demo firma"}}, m_token));
    ZuvConfirmDialog* usage = waitFor("storageUsageDialog");
    ASSERT_NE(usage, nullptr);
    auto* total = usage->findChild<QLabel*>("storageTotal");
    auto* refresh = usage->findChild<QPushButton*>("storageReload");
    ASSERT_TRUE(refresh);
    ASSERT_TRUE(QTest::qWaitFor([&] { return total->isVisible() && refresh->isEnabled(); }, 20000));
    refresh->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return refresh->hasFocus(); }, 5000));
    for (int round = 0; round < 2; ++round) {
        int greyed = 0;
        QObject watch;
        QObject::connect(qApp, &QApplication::focusChanged, &watch, [&](QWidget* old, QWidget*) {
            if (old == refresh)
                ++greyed;
        });
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
        ASSERT_TRUE(QTest::qWaitFor([&] { return greyed > 0 && refresh->isEnabled() && total->isVisible(); }, 20000)) << round;
        EXPECT_EQ(QApplication::focusWidget(), refresh)
            << round << ": " << (QApplication::focusWidget() ? QApplication::focusWidget()->objectName().toStdString() : "none");
    }
}

// A long folder: End and Home bring the chosen row into sight after the frame that shows the
// choice, the list gliding there rather than jumping on the key itself.
TEST_F(StorageViews, TheBrowsersKeysGlideToTheChosenRow)
{
    // A folder of its own beside the figures the other tests count, gone again at the end.
    const QString folder = s_server->dataDir() + "/storage/" + ZuvServerProcess::demoFirmId() + "/ERAC/dugi";
    const std::shared_ptr<void> cleanUp(nullptr, [folder](void*) { QDir(folder).removeRecursively(); });
    for (int i = 0; i < 40; ++i)
        write(folder + QStringLiteral("/racun-%1.xml").arg(i, 2, 10, QChar(u'0')), 100);
    std::optional<QCoro::Task<>> running;
    QPushButton* card = eracCard(running);
    ASSERT_NE(card, nullptr);
    card->setFocus();
    QTest::keyClick(card, Qt::Key_Return);
    ZuvConfirmDialog* browser = waitFor("storageBrowserDialog");
    ASSERT_NE(browser, nullptr);
    auto* list = browser->findChild<QListWidget*>("storage-browser-list");
    const int dugi = rowNamed(list, "dugi");
    ASSERT_GE(dugi, 0);
    openByKeys(list, dugi);
    ASSERT_TRUE(QTest::qWaitFor([&] { return list->count() == 40 && list->hasFocus(); }, 20000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return settled(browser); }, 5000));
    QScrollBar* bar = list->verticalScrollBar();
    ASSERT_GT(bar->maximum(), 0);
    const auto inSight = [list](int row) {
        const QRect r = list->visualItemRect(list->item(row));
        return r.top() >= 0 && r.bottom() < list->viewport()->height();
    };
    QTest::keyClick(list, Qt::Key_End);
    EXPECT_EQ(bar->value(), 0) << "the list moves after the frame, not on the key";
    ASSERT_TRUE(QTest::qWaitFor([&] { return bar->value() == bar->maximum() && inSight(39); }, 5000)) << bar->value();
    EXPECT_EQ(list->currentRow(), 39);
    QTest::keyClick(list, Qt::Key_Home);
    EXPECT_EQ(bar->value(), bar->maximum());
    ASSERT_TRUE(QTest::qWaitFor([&] { return bar->value() == 0 && inSight(0); }, 5000)) << bar->value();
    // One row down from the top needs no move.
    QTest::keyClick(list, Qt::Key_Down);
    ASSERT_TRUE(QTest::qWaitFor([&] { return list->currentRow() == 1; }, 5000));
    QCoreApplication::processEvents();
    EXPECT_EQ(bar->value(), 0);
    QTest::keyClick(list, Qt::Key_Escape);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !browser->isVisible(); }, 5000));
}

// A turn of the wheel over a row of the list, as the mouse gives it.
void turnWheel(QListWidget* list, int row, int dy)
{
    const QPoint at = list->visualItemRect(list->item(row)).center();
    QWheelEvent turn(at, list->viewport()->mapToGlobal(at), QPoint(), QPoint(0, dy), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(list->viewport(), &turn);
}

// The colour painted at the top left of a row of the list.
QColor rowGround(QListWidget* list, int row)
{
    const QImage painted = list->viewport()->grab().toImage();
    const QRect r = list->visualItemRect(list->item(row));
    return painted.pixelColor((r.topLeft() + QPoint(3, 3)) * painted.devicePixelRatio());
}

bool sameColour(const QColor& a, const QColor& b)
{
    return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue()) <= 12;
}

// The browser by wheel and keys: a turn over a row moves the selection one row and gives the list
// the keys, a held key counts once, the chosen row's ground fades to the primary colour, the
// search field keeps its label above it while it holds text, and F1 opens the browser's help.
TEST_F(StorageViews, TheBrowsersWheelAndHeldKeysMoveTheSelectionOneRow)
{
    const RecordedHelp help(&m_window);
    const QString folder = s_server->dataDir() + "/storage/" + ZuvServerProcess::demoFirmId() + "/ERAC/kotur";
    const std::shared_ptr<void> cleanUp(nullptr, [folder](void*) { QDir(folder).removeRecursively(); });
    for (int i = 0; i < 5; ++i)
        write(folder + QStringLiteral("/racun-%1.xml").arg(i), 100);
    std::optional<QCoro::Task<>> running;
    QPushButton* card = eracCard(running);
    ASSERT_NE(card, nullptr);
    card->setFocus();
    QTest::keyClick(card, Qt::Key_F1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return help.topics().contains(u"table.storage_usage"); }, 5000)) << help.topics().join(u',').toStdString();
    QTest::keyClick(card, Qt::Key_Return);
    ZuvConfirmDialog* browser = waitFor("storageBrowserDialog");
    ASSERT_NE(browser, nullptr);
    auto* list = browser->findChild<QListWidget*>("storage-browser-list");
    const int kotur = rowNamed(list, "kotur");
    ASSERT_GE(kotur, 0);
    QTest::keyClick(list, Qt::Key_F1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return help.topics().contains(u"table.storage_browser"); }, 5000)) << help.topics().join(u',').toStdString();
    openByKeys(list, kotur);
    ASSERT_TRUE(QTest::qWaitFor([&] { return list->count() == 5 && rowText(list, 0).startsWith("racun-0") && list->hasFocus(); }, 20000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return settled(browser); }, 5000));
    const QColor unselected = rowGround(list, 0);

    // The wheel: the first turn down chooses the first row, the next ones move by one row.
    browser->findChild<QToolButton*>("storageRefresh")->setFocus();
    const struct
    {
        int dy;
        int row;
    } turns[] = {{-120, 0}, {-120, 1}, {-120, 2}, {120, 1}};
    for (const auto& t : turns) {
        turnWheel(list, 0, t.dy);
        EXPECT_EQ(list->currentRow(), t.row) << "after a turn of " << t.dy;
        EXPECT_TRUE(list->hasFocus());
    }
    EXPECT_EQ(list->verticalScrollBar()->value(), 0);

    // A held Down moves one row, however often the key repeats.
    QTest::keyClick(list, Qt::Key_Down);
    ASSERT_EQ(list->currentRow(), 2);
    for (int i = 0; i < 3; ++i) {
        QKeyEvent repeat(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier, QString(), true);
        QApplication::sendEvent(list, &repeat);
    }
    EXPECT_EQ(list->currentRow(), 2) << "a held key moved on";
    // Typed letters do not move the row either.
    QTest::keyClicks(list, "r");
    EXPECT_EQ(list->currentRow(), 2);

    // The chosen row's ground goes over to the primary colour through the shades between.
    QTest::keyClick(list, Qt::Key_Down);
    bool between = false;
    ASSERT_TRUE(QTest::qWaitFor([&] {
        const QColor now = rowGround(list, 3);
        between = between || (!sameColour(now, unselected) && !sameColour(now, zuvButtonPrimaryColor()));
        return sameColour(now, zuvButtonPrimaryColor());
    }, 5000)) << rowGround(list, 3).name().toStdString();
    EXPECT_TRUE(between) << "the ground jumped to the primary colour";
    ASSERT_TRUE(QTest::qWaitFor([&] { return sameColour(rowGround(list, 2), unselected); }, 5000)) << "the row left keeps its ground";
    saveScreenshot(browser, "storage_browser_wheel_selected");

    // The search field's label stands above it, whole, while the field holds text.
    auto* toggle = browser->findChild<QToolButton*>("storageSearchToggle");
    toggle->click();
    auto* search = browser->findChild<QLineEdit*>("storage-browser-search");
    ASSERT_TRUE(QTest::qWaitFor([&] { return search->hasFocus(); }, 5000));
    QTest::keyClicks(search, "racun-3");
    EXPECT_EQ(list->count(), 1);
    QLabel* label = nullptr;
    for (QLabel* l : browser->findChildren<QLabel*>())
        if (l->isVisible() && l->text() == "Pretraga po nazivu fajla ili foldera")
            label = l;
    ASSERT_NE(label, nullptr) << "no label over the search field";
    EXPECT_GE(label->width(), label->sizeHint().width());
    EXPECT_LE(label->mapTo(browser, QPoint(0, label->height())).y(), search->mapTo(browser, QPoint()).y());
    saveScreenshot(browser, "storage_browser_search_label");
    toggle->click();
    QTest::keyClick(list, Qt::Key_Escape);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !browser->isVisible(); }, 5000));
}

TEST_F(StorageViews, ALongFirmNameIsCutInTheFirmField)
{
    const QString name = QStringLiteral("Preduzeće za proizvodnju, promet i usluge ").repeated(6).trimmed();
    std::optional<QCoro::Task<>> running;
    running.emplace(showStorageUsageDialog(s_server->url(), &m_window, {{ZuvServerProcess::demoFirmId(), name}}, m_token));
    ZuvConfirmDialog* usage = waitFor("storageUsageDialog");
    ASSERT_NE(usage, nullptr);
    auto* firm = usage->findChild<QComboBox*>("storageFirm");
    ASSERT_TRUE(QTest::qWaitFor([&] { return firm->isEnabled() && usage->findChild<QLabel*>("storageTotal")->isVisible(); }, 20000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return settled(usage); }, 5000));
    EXPECT_LE(usage->width(), 900) << "the name widens the dialog";
    auto* all = usage->findChild<QPushButton*>("storageAllFirms");
    EXPECT_TRUE(shownWhole(all, usage));
    EXPECT_TRUE(shownWhole(usage->findChild<QPushButton*>("storageReload"), usage));
    // As painted: the field looks like one that holds the label already cut with an ellipsis.
    QStyleOptionComboBox option;
    option.initFrom(firm);
    const QRect textArea = firm->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, firm);
    const QString cut = firm->fontMetrics().elidedText(firm->itemText(0), Qt::ElideRight, textArea.width() - 2);
    ASSERT_TRUE(cut.endsWith(QChar(0x2026))) << cut.toStdString();
    QComboBox expected;
    expected.setFont(firm->font());
    expected.addItem(cut);
    expected.resize(firm->size());
    expected.setEnabled(firm->isEnabled());
    firm->clearFocus();
    const QImage painted = firm->grab().toImage().convertToFormat(QImage::Format_ARGB32);
    const QImage wanted = expected.grab().toImage().convertToFormat(QImage::Format_ARGB32);
    ASSERT_EQ(painted.size(), wanted.size());
    int differing = 0;
    for (int y = 0; y < painted.height(); ++y)
        for (int x = 0; x < painted.width(); ++x)
            differing += painted.pixel(x, y) != wanted.pixel(x, y) ? 1 : 0;
    EXPECT_EQ(differing, 0);
    saveScreenshot(usage, "storage_usage_long_firm_name");
}

} // namespace

#include "app/export/zuv_export_test_support.h"
#include "app/desktop/zuv_module_services.h"
#include "ui/desktop/zuv_pdf_dialog.h"
#include "ui/desktop/zuv_services.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QPrinter>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTimer>

namespace {

QList<QJsonObject> threeFirms()
{
    return {QJsonObject{{"firm_label", "00123 - Demo & <Sin>"}, {"storage_type", "LOCAL"}, {"erac_bytes", 2048}, {"zeva_bytes", 0},
                        {"documents_bytes", "1536"}, {"fisk_bytes", 100}, {"mysql_bytes", 1048576}, {"used_bytes", 3684},
                        {"unlimited", false}, {"limit_bytes", 10485760}, {"free_bytes", 5242880}},
            QJsonObject{{"firm_label", "00125 - Druga"}, {"error", "/storage/usage HTTP 403: Nemate pristup firmi 00125."}},
            QJsonObject{{"firm_label", "00126"}, {"storage_type", "LOCAL"}, {"used_bytes", 0}, {"unlimited", true}}};
}

TEST(StorageAllFirms, RowsFreeSpaceAndFailures)
{
    const QList<QJsonObject> firms = threeFirms();
    EXPECT_EQ(storageAllFirmsExportRow(firms[0]),
              (QStringList{"00123 - Demo & <Sin>", "LOCAL", "2.00 KB", "0 B", "1.50 KB", "100 B", "1.00 MB", "3.60 KB", "10.00 MB",
                           "5.00 MB\n50.00 %"}));
    const QStringList failed = storageAllFirmsExportRow(firms[1]);
    EXPECT_EQ(failed[1], "GREŠKA: /storage/usage HTTP 403: Nemate pristup firmi 00125.");
    EXPECT_EQ(failed.mid(2), QStringList(8, "-"));
    EXPECT_EQ(storageAllFirmsExportRow(firms[2])[8], "Bez limita");
    EXPECT_EQ(storageAllFirmsExportRow(firms[2])[9], "-");
    EXPECT_EQ(storageFreeWithPercent(QJsonObject{{"limit_bytes", 0}, {"free_bytes", 2048}}), "2.00 KB");
    EXPECT_EQ(storageFreeWithPercent(QJsonObject{{"limit_bytes", 100}, {"free_bytes", 200}}), "200 B\n100.00 %");
}

TEST(StorageAllFirms, TheWorkbookAndThePdfOpenInTheirPrograms)
{
    QTemporaryDir dir;
    const QString xlsx = saveStorageExport(dir.filePath("tabela"), ".xlsx", buildStorageAllFirmsXlsx(threeFirms(), "29.12.2026 08:00"));
    EXPECT_TRUE(xlsx.endsWith("tabela.xlsx"));
    int code = -1;
    QString errors;
    const QString parts = test::runTool("unzip", {"-Z1", xlsx}, &code, &errors);
    ASSERT_EQ(code, 0) << errors.toStdString();
    EXPECT_EQ(parts.split(u'\n', Qt::SkipEmptyParts),
              (QStringList{"[Content_Types].xml", "_rels/.rels", "xl/workbook.xml", "xl/_rels/workbook.xml.rels", "xl/styles.xml",
                           "xl/worksheets/sheet1.xml"}));
    const QByteArray script = R"(import sys, openpyxl
wb = openpyxl.load_workbook(sys.argv[1])
ws = wb.active
print(ws.freeze_panes)
print(ws.auto_filter.ref)
print(sorted(str(m) for m in ws.merged_cells.ranges))
print(ws['A1'].value, ws['A1'].font.b)
print(ws['A2'].value)
print(ws['A4'].value, ws['J4'].value)
print(ws['A5'].value)
print(ws['B6'].value)
print(ws.page_setup.orientation, ws.page_setup.paperSize, ws.page_setup.fitToWidth, ws.page_setup.fitToHeight)
print(ws.column_dimensions['A'].width)
print(wb.sheetnames)
)";
    const QString out = test::runTool(test::systemPython(), {"-c", QString::fromUtf8(script), xlsx}, &code, &errors);
    ASSERT_EQ(code, 0) << errors.toStdString();
    EXPECT_EQ(out.split(u'\n', Qt::SkipEmptyParts),
              (QStringList{"A5", "A4:J7", "['A1:J1', 'A2:J2']", "ZAUZEĆE PROSTORA SVIH FIRMI True", "Datum izrade: 29.12.2026 08:00",
                           "Firma Slobodno", "00123 - Demo & <Sin>", "GREŠKA: /storage/usage HTTP 403: Nemate pristup firmi 00125.",
                           "landscape 9 1 0", "28.0", "['Zauzece prostora']"}))
        << out.toStdString();

    const QString pdf = saveStorageExport(dir.filePath("tabela.PDF"), ".pdf", buildStorageAllFirmsPdf(threeFirms(), "29.12.2026 08:00"));
    EXPECT_TRUE(pdf.endsWith("tabela.PDF")) << "a path ending in .PDF keeps its ending";
    test::runTool("qpdf", {"--check", pdf}, &code, &errors);
    EXPECT_EQ(code, 0) << errors.toStdString();
    const QString text = test::runTool("pdftotext", {"-layout", pdf, "-"}, &code, &errors);
    EXPECT_TRUE(text.contains("ZAUZEĆE PROSTORA SVIH FIRMI"));
    EXPECT_TRUE(text.contains("00123 - Demo & <Sin>")) << text.toStdString();
    EXPECT_TRUE(text.contains("00125 - Druga"));
    EXPECT_TRUE(text.contains("Strana 1 / 1"));
    // The creation stamp stands in the footer, on the page number's line.
    EXPECT_TRUE(text.contains(QRegularExpression("Datum izrade: \\d\\d\\.\\d\\d\\.\\d{4} \\d\\d:\\d\\d +Strana 1 / 1"))) << text.toStdString();
}

TEST_F(StorageViews, AllFirmsFillRowByRowAndExportTheWorkbook)
{
    std::optional<QCoro::Task<>> running;
    ZuvConfirmDialog* table = openAllFirms(running, {{ZuvServerProcess::demoFirmId(), "Demo firma"}, {"00999", "Tuđa"}, {"00125", "Druga firma"}});
    ASSERT_NE(table, nullptr);
    auto* grid = table->findChild<QTableWidget*>("storageAllTable");
    QPushButton* exportButton = action(table, "Export");
    ASSERT_NE(exportButton, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return exportButton->isEnabled(); }, 20000));
    ASSERT_EQ(grid->rowCount(), 3);
    EXPECT_EQ(grid->item(0, 0)->text(), "00123 - Demo firma");
    EXPECT_EQ(grid->item(1, 1)->text(), "/storage/usage HTTP 403: Nemate pristup firmi 00999.");
    EXPECT_EQ(grid->item(1, 5)->text(), "-");
    EXPECT_EQ(grid->item(2, 8)->text(), "Bez limita");
    zuv::test::settle();
    // As shown: the heading row 48 high, data rows 48 to 64, the table's columns a box 1320 wide
    // that scrolls sideways, and no empty notice line taking room above the table.
    EXPECT_EQ(grid->horizontalHeader()->height(), 48);
    for (int row = 0; row < grid->rowCount(); ++row) {
        EXPECT_GE(grid->rowHeight(row), 48) << row;
        EXPECT_LE(grid->rowHeight(row), 64) << row;
    }
    int columns = 0;
    for (int c = 0; c < grid->columnCount(); ++c)
        columns += grid->columnWidth(c);
    EXPECT_EQ(columns, 1320);
    EXPECT_EQ(transientMessage(&m_window), "") << "a notice shows before anything was done";
    // The content follows the window: its width less 80 (720 to 1420), its height less 170 (480 to
    // 720), the table taking its whole width; all of it shows inside the dialog.
    QWidget* content = grid->parentWidget();
    EXPECT_EQ(content->width(), std::clamp(m_window.width() - 80, 720, 1420));
    EXPECT_EQ(content->height(), std::clamp(m_window.height() - 170, 480, 720));
    EXPECT_EQ(grid->width(), content->width());
    const QRect shown(content->mapTo(table, QPoint()), content->size());
    EXPECT_TRUE(table->rect().contains(shown)) << "the content is cut at the dialog's edge: " << shown.right() << " of " << table->width();
    saveScreenshot(table, "storage_all_firms");

    QTemporaryDir dir;
    const QString target = dir.filePath("svi");
    // The save dialog is answered as it comes.
    QTimer answer;
    QObject::connect(&answer, &QTimer::timeout, [&] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (auto* files = qobject_cast<QFileDialog*>(w); files && files->isVisible()) {
                if (auto* name = files->findChild<QLineEdit*>("fileNameEdit"))
                    name->setText(target);
                static_cast<QDialog*>(files)->accept();
            }
        }
    });
    answer.start(50);
    exportButton->click();
    ZuvConfirmDialog* choice = waitFor("storageExportChoice");
    ASSERT_NE(choice, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return qobject_cast<QPushButton*>(QApplication::focusWidget()); }, 5000));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return); // "Excel" has the first focus
    ASSERT_TRUE(QTest::qWaitFor([&] { return transientMessage(&m_window).startsWith("Excel fajl je sačuvan: "); }, 20000));
    EXPECT_EQ(transientMessage(&m_window), "Excel fajl je sačuvan: " + target + ".xlsx");
    EXPECT_TRUE(QFile::exists(target + ".xlsx"));
    // The notice stands at the bottom of the dialog, over its lower edge, and goes after a while.
    auto* notice = m_window.findChild<QLabel*>("zuvTransientMessage");
    ASSERT_NE(notice, nullptr);
    const QRect at(notice->mapTo(&m_window, QPoint()), notice->size());
    const QRect dialog(table->mapTo(&m_window, QPoint()), table->size());
    EXPECT_GT(at.top(), dialog.center().y()) << at.top() << " in " << dialog.top() << ".." << dialog.bottom();
    EXPECT_LE(at.bottom(), dialog.bottom());
    saveScreenshot(table, "storage_all_firms_notice");
    EXPECT_TRUE(QTest::qWaitFor([&] { return transientMessage(&m_window).isEmpty(); }, 15000)) << "the notice stays";
}

// The demo firm's usage limit, as the firm's settings hold it.
void setStorageLimit(const QString& dataDir, const QString& bytes)
{
    sql::Database year(dataDir + "/firms/" + ZuvServerProcess::demoFirmId() + "/2026.db");
    year.execute("CREATE TABLE IF NOT EXISTS _zuv_settings(apl TEXT NOT NULL, kljuc TEXT NOT NULL, opis TEXT NOT NULL DEFAULT '', "
                 "vrednost TEXT NOT NULL DEFAULT 'null', revizija INTEGER NOT NULL DEFAULT 0, changed_by TEXT NOT NULL DEFAULT '', "
                 "changed_at TEXT NOT NULL DEFAULT '', PRIMARY KEY(apl, kljuc))");
    year.execute("INSERT OR REPLACE INTO _zuv_settings(apl, kljuc, vrednost) VALUES('storage', 'limit_bytes', ?)", {bytes});
}

// The ink (dark text) of a picture in rows: each line of text as its first and last column.
QList<std::pair<int, int>> inkLines(const QImage& image)
{
    QList<std::pair<int, int>> lines;
    bool inLine = false;
    for (int y = 0; y < image.height(); ++y) {
        int left = image.width(), right = -1;
        for (int x = 0; x < image.width(); ++x)
            if (qGray(image.pixel(x, y)) < 128) {
                left = std::min(left, x);
                right = std::max(right, x);
            }
        if (right < 0) {
            inLine = false;
            continue;
        }
        if (!inLine)
            lines.append({left, right});
        lines.last() = {std::min(lines.last().first, left), std::max(lines.last().second, right)};
        inLine = true;
    }
    return lines;
}

// "Print" goes to the system's print dialog with the document itself, not to the viewer; the free
// space and its share stand centred on each other at the cell's right edge; F1 opens the dialog's
// own help.
TEST_F(StorageViews, AllFirmsPrintsTheDocumentAndCentresTheFreeSpaceLines)
{
    const RecordedHelp help(&m_window);
    setStorageLimit(s_server->dataDir(), "1073741824");
    QTemporaryDir dir;
    const QString printed = dir.filePath("svi.pdf");
    QStringList jobs;
    (new ZuvServices(&m_window))->provide(ZuvPdfDevices{.printer = [&](const QString& job) {
        jobs << job;
        auto printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
        printer->setOutputFormat(QPrinter::PdfFormat);
        printer->setOutputFileName(printed);
        return printer;
    }});
    std::optional<QCoro::Task<>> running;
    ZuvConfirmDialog* table = openAllFirms(running, {{ZuvServerProcess::demoFirmId(), "Demo firma"}});
    ASSERT_NE(table, nullptr);
    auto* grid = table->findChild<QTableWidget*>("storageAllTable");
    QPushButton* print = action(table, "Print");
    ASSERT_NE(print, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return print->isEnabled() && grid->rowCount() == 1; }, 20000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return settled(table); }, 5000));
    // With the help on, as in the program, the content keeps the window's width less 80.
    EXPECT_EQ(grid->parentWidget()->width(), m_window.width() - 80);

    // The last column brought into sight as the user scrolls there.
    grid->horizontalScrollBar()->setValue(grid->horizontalScrollBar()->maximum());
    QCoreApplication::processEvents();
    const QString free = grid->item(0, 9)->text();
    ASSERT_TRUE(free.contains(u'\n')) << free.toStdString();
    const QRect cell = grid->visualRect(grid->model()->index(0, 9));
    const QList<std::pair<int, int>> lines = inkLines(grid->viewport()->grab(cell).toImage());
    ASSERT_EQ(lines.size(), 2) << free.toStdString();
    const int first = lines[0].second - lines[0].first, second = lines[1].second - lines[1].first;
    ASSERT_GT(std::abs(first - second), 8) << "lines of one width show no centring: " << free.toStdString();
    EXPECT_LE(std::abs((lines[0].first + lines[0].second) - (lines[1].first + lines[1].second)), 3)
        << lines[0].first << ".." << lines[0].second << " over " << lines[1].first << ".." << lines[1].second;
    EXPECT_GE(std::max(lines[0].second, lines[1].second), cell.width() - 12) << "the pair leaves the right edge";
    saveScreenshot(table, "storage_all_firms_free_space");

    QTest::keyClick(grid, Qt::Key_F1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return help.topics().contains(u"table.storage_all_firms"); }, 5000)) << help.topics().join(u',').toStdString();

    print->setFocus();
    QTest::keyClick(print, Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFileInfo(printed).size() > 0; }, 20000));
    EXPECT_EQ(jobs, QStringList{"Zauzece_prostora_svih_firmi.pdf"});
    QFile file(printed);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_TRUE(file.readAll().startsWith("%PDF"));
    for (ZuvPdfPage* viewer : m_window.findChildren<ZuvPdfPage*>())
        EXPECT_FALSE(viewer->isVisible()) << "the viewer opened";
    QTest::keyClick(table, Qt::Key_Escape);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !table->isVisible(); }, 5000));
}

TEST_F(StorageViews, TheAllFirmsViewRunsWithTheMainWindowMaximised)
{
    // The shell's runner maximises the main window around the view; here it records what it ran.
    int started = 0;
    int ended = 0;
    ZuvModuleServices modules;
    modules.runMaximized = [&](std::function<QCoro::Task<void>()> view) -> QCoro::Task<void> {
        ++started;
        QCoro::Task<void> running = view();
        co_await running;
        ++ended;
    };
    (new ZuvServices(&m_window))->provide(std::move(modules));
    std::optional<QCoro::Task<>> running;
    running.emplace(showStorageUsageDialog(s_server->url(), &m_window, {{ZuvServerProcess::demoFirmId(), "Demo firma"}}, m_token));
    ZuvConfirmDialog* usage = waitFor("storageUsageDialog");
    ASSERT_NE(usage, nullptr);
    auto* all = usage->findChild<QPushButton*>("storageAllFirms");
    ASSERT_TRUE(QTest::qWaitFor([&] { return all->isEnabled(); }, 20000));
    all->setFocus();
    QTest::keyClick(all, Qt::Key_Return);
    ZuvConfirmDialog* table = waitFor("storageAllFirmsDialog");
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(started, 1);
    EXPECT_EQ(ended, 0) << "the window stays maximised while the view is open";
    QTest::keyClick(table, Qt::Key_Escape);
    EXPECT_TRUE(QTest::qWaitFor([&] { return ended == 1; }, 5000)) << "closing the view puts the window back";
}

} // namespace
