// The posting window as an operator meets it: real widgets offscreen over the real zuv_server.

#include "auto_posting/auto_posting_batch_dialog.h"
#include "auto_posting/auto_posting_dialog.h"
#include "auto_posting/auto_posting_dictionary.h"
#include "auto_posting/auto_posting_report.h"
#include "auto_posting/auto_posting_stock_preview.h"
#include "auto_posting/auto_posting_tab_support.h"
#include "auto_posting/auto_posting_window_test_support.h"
#include "app/local_db/local_db.h"
#include "app/local_db/sifarnik_repository.h"
#include "erac/register/erac_repository.h"
#include "goods/auto_posting_stock_navigation.h"

#include "app/server/server_test_support.h"
#include "auto_posting/auto_posting_source_preferences.h"
#include "auto_posting/engine/auto_posting_local_preparation.h"
#include "auto_posting/gateway/auto_posting_repository.h"
#include "testing/auto_posting_test_support.h"
#include "platform/sql/sqlite_db.h"
#include "ui/desktop/zuv_posting_refresh.h"
#include "app/desktop/zuv_native_preview.h"
#include "testing/zuv_server_test_call.h"
#include "ui/desktop/desktop_test_support.h"
#include "ui/desktop/zuv_desktop_workspace.h"
#include "ui/desktop/zuv_pdf_dialog.h"
#include "ui/table/zuv_table.h"
#include "ui/table/zuv_table_dialogs.h"
#include "testing/zuv_server_process.h"
#include "testing/zuv_test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <iostream>

#include <QPointer>
#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QDialog>
#include <QDropEvent>
#include <QMimeData>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

using namespace zuv;
using zuv::test::ZuvServerProcess;
using zuv::test::openLocalDatabase;
using zuv::test::registerRow;

namespace {

bool waitUntil(const std::function<bool()>& condition, int milliseconds = 10000)
{
    return QTest::qWaitFor(condition, milliseconds);
}

TEST(AutoPostingSources, LettersGiveSourcesAndThePrimaryOne)
{
    struct Case
    {
        const char* letters;
        QStringList available;
        const char* primary;
    };
    const QList<Case> cases{
        {"eF", {"SEF", "OUT", "BANK"}, "SEF"},
        {"F", {"BANK"}, "BANK"},
        {"xR", {"FISK", "RIZUZ"}, "FISK"},
        {"R", {"RIZUZ"}, "RIZUZ"},
        {"", {}, "RIZUZ"},
        {"RFKZrfeox", {"SEF", "OUT", "FISK", "BANK", "RIZUZ"}, "SEF"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(AutoPostingApp::availableSources(QString::fromLatin1(c.letters)), c.available) << c.letters;
        EXPECT_EQ(AutoPostingApp::primarySource(QString::fromLatin1(c.letters)), QString::fromLatin1(c.primary)) << c.letters;
    }
}

TEST(AutoPostingRows, RowsOfEverySourceAndTheirKeys)
{
    const QVariantMap receipt = AutoPostingApp::documentRow(
        {{"id", "PFR-1"}, {"number", "15/2026"}, {"date", "03.02.2026"}, {"pib", "101234567"},
         {"partner_name", "Maxi"}, {"gross", "1234.50"}},
        QStringLiteral("FISK"));
    EXPECT_EQ(receipt.value("document").toString(), "15/2026");
    EXPECT_EQ(receipt.value("partner").toString(), "Maxi");
    EXPECT_EQ(receipt.value("pib").toString(), "101234567");
    EXPECT_DOUBLE_EQ(receipt.value("amount").toDouble(), 1234.5);
    EXPECT_EQ(receipt.value("origin").toString(), "UR-FIS");
    EXPECT_EQ(AutoPostingApp::rowKey(receipt), "FISK|null||PFR-1");

    const QVariantMap statement = AutoPostingApp::documentRow(
        {{"id", 7}, {"eserv", "IZ"}, {"row", QVariantMap{{"BRDOK", "12"}, {"ID_PARENT", "160-1"}, {"IZNOS", "5"}}}},
        QStringLiteral("BANK"));
    EXPECT_EQ(statement.value("document").toString(), "IZVOD 12");
    EXPECT_FALSE(statement.value("amount").isValid()) << "a statement shows no amount";
    EXPECT_EQ(AutoPostingApp::rowKey(statement), "BANK|IZ|160-1|7");

    const QVariantMap invoice = AutoPostingApp::documentRow(
        {{"id", "abc"}, {"row", QVariantMap{{"PIB", "100200300"}, {"JBKJS", "12345"}, {"IZNOS", "x"}}}}, QStringLiteral("SEF"));
    EXPECT_EQ(invoice.value("pib").toString(), "100200300:12345");
    EXPECT_FALSE(invoice.value("amount").isValid()) << "text that is no number gives none";

    const QVariantMap sales = AutoPostingApp::documentRow({{"id", 17}, {"number", "Z-17"}, {"pending", true}, {"gross", "10"}},
                                                          QStringLiteral("RIZUZ"));
    EXPECT_EQ(sales.value("partner").toString(), "Potrebno povezivanje kasa");
    EXPECT_EQ(AutoPostingApp::rowKey(sales), "RIZUZ|IF||17");
}

class AutoPostingWindow : public test::AutoPostingServerSuite
{
protected:
    // The desktop in the test's window, as the program shows it.
    ZuvDesktopWorkspace* showDesktop() { return test::showDemoDesktop(m_window.get()); }
    // eKnjiženje in its inner window, as its strip button opens it, once its list has loaded;
    // none when it did not load.
    AutoPostingApp* openInInnerWindow(ZuvDesktopWorkspace* desktop)
    {
        QPointer<AutoPostingApp> app;
        desktop->openPage(QStringLiteral("eknjizenje"), QStringLiteral("eKnjiženje"), [&](QWidget* parent) {
            app = new AutoPostingApp(session(), parent);
            return app.data();
        });
        const bool loaded = waitUntil([&] { return app && app->isVisible() && app->loadCount() > 0 && !app->isBusy(); }, 15000);
        return loaded ? app.data() : nullptr;
    }
    AutoPostingApp* open(const QString& letters = QStringLiteral("RFx"))
    {
        auto* app = new AutoPostingApp(session(letters), m_window.get());
        m_window->layout()->addWidget(app);
        app->show(); // shown now, not on the layout's later turn
        EXPECT_TRUE(waitUntil([&] { return app->loadCount() > 0 || (!app->isBusy() && !app->errorText().isEmpty()); }, 15000));
        EXPECT_TRUE(waitUntil([&] { return !app->isBusy(); }, 15000));
        return app;
    }
    static QString labelText(QWidget* root, const char* name)
    {
        auto* label = root->findChild<QLabel*>(QLatin1String(name));
        return label ? label->text() : QString();
    }
    // The list drawn with every shown row, a few at least (the demo firm has them).
    static bool shownList(AutoPostingApp* app, ZuvTable* table)
    {
        return waitUntil([&] { return table->displayedCount() == app->shownRows().size() && table->displayedCount() > 2; }, 15000);
    }
    static QHash<QString, int> columnIndexes(const ZuvTable* table)
    {
        QHash<QString, int> at;
        for (int c = 0; c < table->config().columns.size(); ++c)
            at.insert(table->config().columns[c].key, c);
        return at;
    }
    static QDialog* shownDialog(const char* name) { return test::shownDialogNamed(name); }
    static QPushButton* button(QWidget* root, const QString& textStart) { return test::buttonStarting(root, textStart); }

    // One received invoice written by the service as a batch of its own, the way a posting from the
    // window leaves it: prepared here, its target from the server's preview.
    static QString postOneInvoice()
    {
        const AutoPostingRepository repo(session(), QStringLiteral("SEF"));
        const ZuvRecord rules = QCoro::waitFor(repo.call(QStringLiteral("rules/read")));
        const QString pib = QString::fromStdString(test::textAt(rules, "effective/0/partner")).section(u':', 0, 0);
        const QString id = QStringLiteral("90030003");
        ZuvRecord input = test::xmlInput(
            test::storedInvoiceXml(s_server->url(), s_token, ZuvServerProcess::demoFirmId(), QStringLiteral("2026"), id));
        input->set(QStringLiteral("invoice_id"), id);
        input->set(QStringLiteral("eserv"), QStringLiteral("M"));
        input->set(QStringLiteral("apl"), QStringLiteral("eF"));
        const auto entry = [](const char* account, const char* side, const char* amount, const char* mode) {
            return ZuvValue(apMap({{"account", account}, {"side", side}, {"amount", amount}, {"mode", mode}}));
        };
        input->set(QStringLiteral("rules"),
                   apList({ZuvValue(apMap({{"id", "1"}, {"partner", pib}, {"document_type", "381"},
                                           {"destination", "F"}, {"vnal", "20"},
                                           {"entries", apList({entry("5400", "D", "nIzn - nRab", "L"), entry("2700", "D", "nPor", "S"),
                                                               entry("4350", "P", "nIzn - nRab + nPor", "L")})}}))}));
        ZuvList chart;
        for (const char* account : {"5400", "2700", "4350"})
            chart.emplace_back(apMap({{"SIFRA", account}, {"FAX", account[0] == '4' ? "4" : ""}}));
        input->set(QStringLiteral("tables"), ZuvValue(apMap({{"S_KP", apList(std::move(chart))},
                                                             {"F_VNAL", apList({ZuvValue(apMap({{"VNAL", "20"}}))})}})));
        const ZuvRecord proposal = prepareAutoPostingLocally(input, apMap(), [] { return qint64(7); });
        if (!apGet(proposal, u"can_post").logical())
            return QStringLiteral("the proposal cannot be posted");
        const ZuvRecord preview = QCoro::waitFor(repo.call(
            QStringLiteral("post/preview"),
            apMap({{"documents", apList({ZuvValue(apMap({{"destination", "F"}, {"vnal", "20"}, {"datum", "2026-03-09"},
                                                          {"document_date", "2026-03-09"}, {"order_method", "last"}}))})}})));
        const ZuvRecord item = apMap({{"proposal", ZuvValue(proposal)},
                                      {"proposal_revision", apGet(proposal, u"proposal_revision")},
                                      {"target", apGet(apItems(apGet(preview, u"results")).at(0), u"target")}});
        const ZuvRecord written = QCoro::waitFor(repo.call(QStringLiteral("post/batch"), apMap({{"items", apList({ZuvValue(item)})}})));
        return QString::fromStdString(test::textAt(written, "results/0/ok"));
    }

};

} // namespace

TEST_F(AutoPostingWindow, ListsTheReceiptsAndMarksThemByKeys)
{
    AutoPostingApp* app = open();
    ASSERT_TRUE(app->errorText().isEmpty()) << app->errorText().toStdString();
    EXPECT_EQ(app->source(), "FISK");
    EXPECT_EQ(app->sources(), (QStringList{"FISK", "BANK", "RIZUZ"}));
    ASSERT_FALSE(app->shownRows().isEmpty()) << "the demo firm has received receipts";
    // Rows of every chosen source, newest first: the demo's received receipts are among them.
    const auto rows = app->shownRows();
    EXPECT_TRUE(std::any_of(rows.begin(), rows.end(), [](const auto& row) { return row.value("origin").toString() == u"UR-FIS"; }));
    EXPECT_EQ(labelText(app, "autoPostingTitle"), "eKnjiženje  (Označeno: 0)");
    EXPECT_FALSE(button(app, "Pokreni knjiženje")->isEnabled()) << "nothing selected, nothing marked";
    EXPECT_EQ(button(app, "Izvor: ")->text(), "Izvor: UR-FIS, Izvodi, RI-ZUZ");

    auto* table = app->findChild<ZuvTable*>();
    table->setFocus();
    QTest::keyClick(table, Qt::Key_Down);
    QTest::keyClick(table, Qt::Key_Space);
    QTest::keyClick(table, Qt::Key_Down);
    QTest::keyClick(table, Qt::Key_Space);
    EXPECT_EQ(app->marks().size(), 2);
    EXPECT_EQ(labelText(app, "autoPostingTitle"), "eKnjiženje  (Označeno: 2)");
    EXPECT_TRUE(button(app, "Pokreni knjiženje")->isEnabled());
    test::saveScreenshot(m_window.get(), QStringLiteral("auto_posting_list"));
    QTest::keyClick(table, Qt::Key_Space);
    EXPECT_EQ(app->marks().size(), 1) << "Space again takes the mark off";
}

TEST_F(AutoPostingWindow, TheListShowsAmountsDatesAndPartnersAsTheOperatorReadsThem)
{
    AutoPostingApp* app = open();
    ASSERT_TRUE(app->errorText().isEmpty()) << app->errorText().toStdString();
    auto* table = app->findChild<ZuvTable*>();
    ASSERT_TRUE(shownList(app, table));
    const QHash<QString, int> at = columnIndexes(table);
    const auto cell = [&](int row, const char* key) { return table->cellText(row, at.value(QLatin1String(key))); };

    // What the operator reads in the demo firm's list: amounts with two decimals and grouped
    // thousands, days as dd.mm.yyyy whatever form the source wrote, none for a statement.
    struct Expected
    {
        const char* document;
        const char* amount;
        const char* date;
    };
    const QList<Expected> expected{
        {"3105/3105PP", "6 000.00", "09.01.2026"},
        {"2231/2231PR", "-1 200.00", "11.02.2026"},
        {"RI-ZUZ 1", "1 380.00", "13.01.2026"},
        {"IZVOD 7", "", "10.03.2026"},
    };
    table->setFocus();
    for (const Expected& e : expected) {
        int found = -1;
        for (int i = 0; i < table->displayedCount(); ++i)
            if (cell(i, "document") == QLatin1String(e.document))
                found = i;
        ASSERT_GE(found, 0) << e.document;
        // The operator walks to the row by keys; the selection follows.
        QTest::keyClick(table, Qt::Key_Home, Qt::ControlModifier);
        for (int i = 0; i < found; ++i)
            QTest::keyClick(table, Qt::Key_Down);
        ASSERT_TRUE(waitUntil([&] { return app->selectedIndex() == found; }, 15000)) << e.document;
        EXPECT_EQ(cell(found, "amount").replace(QChar(0xA0), u' '), QString::fromUtf8(e.amount)) << e.document;
        EXPECT_EQ(cell(found, "date"), QString::fromUtf8(e.date)) << e.document;
        // The partner's tooltip is its name, address and place, else the shown partner.
        const QVariantMap row = table->displayedRow(found).toMap();
        const QString tooltip = row.value("partner_tooltip").toString();
        EXPECT_EQ(table->config().columns[at.value("partner")].tooltip(table->displayedRow(found)).value_or(QString()),
                  tooltip.isEmpty() ? row.value("partner").toString() : tooltip)
            << e.document;
    }
    EXPECT_TRUE(table->config().columns[at.value("amount")].numeric) << "amounts stand to the right";

    // Newest first across the sources, whatever form each wrote its date in.
    std::optional<QDate> previous;
    for (int i = 0; i < table->displayedCount(); ++i) {
        const QDate day = QDate::fromString(cell(i, "date"), QStringLiteral("dd.MM.yyyy"));
        if (!day.isValid())
            continue;
        if (previous) {
            EXPECT_LE(day, *previous) << cell(i, "document").toStdString();
        }
        previous = day;
    }
    test::saveScreenshot(m_window.get(), QStringLiteral("auto_posting_list_amounts"));
}

TEST_F(AutoPostingWindow, HeadersSortTheListKeepingTheSelectionShiftClickAddsARangeAndTheHeaderBoxMarksAll)
{
    AutoPostingApp* app = open();
    ASSERT_TRUE(app->errorText().isEmpty()) << app->errorText().toStdString();
    auto* table = app->findChild<ZuvTable*>();
    ASSERT_TRUE(shownList(app, table));
    const QHash<QString, int> at = columnIndexes(table);
    const auto column = [&](const char* key) {
        QStringList texts;
        for (int i = 0; i < table->displayedCount(); ++i)
            texts.append(table->cellText(i, at.value(QLatin1String(key))));
        return texts;
    };
    const auto header = [&](const char* key) { return app->findChild<QWidget*>(QStringLiteral("autoPostingHeader_") + QLatin1String(key)); };
    const auto arrow = [&](const char* key) { return header(key)->property("sortArrow").toString(); };
    ASSERT_TRUE(header("date") && header("partner") && header("amount"));
    EXPECT_EQ(arrow("date"), "down") << "newest first at the start";
    EXPECT_EQ(arrow("partner"), "");

    // The operator selects the third row by keys; sorting keeps it selected wherever it goes.
    table->setFocus();
    QTest::keyClick(table, Qt::Key_Down);
    QTest::keyClick(table, Qt::Key_Down);
    ASSERT_TRUE(waitUntil([&] { return app->selectedIndex() == 2; }));
    const QString selected = AutoPostingApp::rowKey(app->shownRows().at(2));
    const auto selectedKey = [&] {
        const int index = app->selectedIndex();
        return index >= 0 && index < app->shownRows().size() ? AutoPostingApp::rowKey(app->shownRows().at(index)) : QString();
    };

    struct Step
    {
        const char* click;
        const char* key;
        bool descending;
    };
    const QList<Step> steps{{"partner", "partner", false}, {"partner", "partner", true}, {"date", "date", true}, {"date", "date", false}};
    for (const Step& step : steps) {
        // Every step leaves another order than the one before it: waiting for it is enough.
        QTest::mouseClick(header(step.click), Qt::LeftButton, {}, QPoint(6, 6));
        ASSERT_TRUE(waitUntil([&] { return app->sortKey() == QLatin1String(step.key) && app->sortDescending() == step.descending; }))
            << step.click;
        EXPECT_EQ(arrow(step.click), step.descending ? "down" : "up") << step.click;
        EXPECT_EQ(arrow(step.key == QLatin1String("date") ? "partner" : "date"), "") << "one arrow, on the sorted column";
        EXPECT_EQ(selectedKey(), selected) << step.click;
        const QStringList texts = column(step.key);
        for (int i = 1; i < texts.size(); ++i) {
            if (step.key == QLatin1String("date")) {
                const QDate a = QDate::fromString(texts[i - 1], QStringLiteral("dd.MM.yyyy"));
                const QDate b = QDate::fromString(texts[i], QStringLiteral("dd.MM.yyyy"));
                if (a.isValid() && b.isValid()) {
                    EXPECT_TRUE(step.descending ? a >= b : a <= b) << texts[i - 1].toStdString() << " / " << texts[i].toStdString();
                }
            } else {
                const int c = QString::compare(texts[i - 1], texts[i]);
                EXPECT_TRUE(step.descending ? c >= 0 : c <= 0) << texts[i - 1].toStdString() << " / " << texts[i].toStdString();
            }
        }
        if (step.key == QLatin1String("partner") && !step.descending)
            test::saveScreenshot(m_window.get(), QStringLiteral("auto_posting_list_sorted"));
    }
    // "Iznos" is a title only.
    QTest::mouseClick(header("amount"), Qt::LeftButton, {}, QPoint(6, 6));
    QTest::qWait(50);
    EXPECT_EQ(app->sortKey(), "date");
    EXPECT_FALSE(app->sortDescending());

    // The header's box: none, some, every row marked.
    auto* markAll = app->findChild<QCheckBox*>(QStringLiteral("autoPostingMarkAll"));
    ASSERT_TRUE(markAll);
    EXPECT_EQ(markAll->checkState(), Qt::Unchecked);
    EXPECT_EQ(markAll->toolTip(), "Označi sve");
    table->setFocus();
    QTest::keyClick(table, Qt::Key_Space);
    ASSERT_TRUE(waitUntil([&] { return app->marks().size() == 1; }));
    EXPECT_EQ(markAll->checkState(), Qt::PartiallyChecked);
    EXPECT_EQ(markAll->toolTip(), "Označi sve");
    // A click on the second row, Shift+click on the fourth: those three join the mark already there.
    QSet<QString> expected = app->marks();
    for (int i = 1; i <= 3; ++i)
        expected.insert(AutoPostingApp::rowKey(app->shownRows().at(i)));
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, table->cellRect(1, 1).center());
    ASSERT_TRUE(waitUntil([&] { return app->selectedIndex() == 1; }));
    QTest::mouseClick(table->viewport(), Qt::LeftButton, Qt::ShiftModifier, table->cellRect(3, 1).center());
    ASSERT_TRUE(waitUntil([&] { return app->marks() == expected; })) << app->marks().size();
    EXPECT_EQ(labelText(app, "autoPostingTitle"), QStringLiteral("eKnjiženje  (Označeno: %1)").arg(expected.size()));
    ASSERT_TRUE(waitUntil([&] { return markAll->isEnabled(); }));
    markAll->setFocus();
    QTest::keyClick(markAll, Qt::Key_Space);
    ASSERT_TRUE(waitUntil([&] { return app->marks().size() == app->shownRows().size(); }));
    EXPECT_EQ(markAll->checkState(), Qt::Checked);
    EXPECT_EQ(markAll->toolTip(), "Odznači sve");
    EXPECT_EQ(labelText(app, "autoPostingTitle"), QStringLiteral("eKnjiženje  (Označeno: %1)").arg(app->shownRows().size()));
    QTest::keyClick(markAll, Qt::Key_Space);
    ASSERT_TRUE(waitUntil([&] { return app->marks().isEmpty(); }));
    EXPECT_EQ(markAll->checkState(), Qt::Unchecked);

    // A row's own box: a click marks the row, a second one takes the mark off.
    const QString third = AutoPostingApp::rowKey(app->shownRows().at(2));
    const QPoint box = table->cellRect(2, at.value("_mark")).center();
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, box);
    ASSERT_TRUE(waitUntil([&] { return app->marks() == QSet<QString>{third}; })) << app->marks().size();
    EXPECT_EQ(markAll->checkState(), Qt::PartiallyChecked);
    test::saveScreenshot(m_window.get(), QStringLiteral("auto_posting_list_mark_boxes"));
    QTest::qWait(QApplication::doubleClickInterval() + 50);
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, box);
    ASSERT_TRUE(waitUntil([&] { return app->marks().isEmpty(); }));
}

TEST_F(AutoPostingWindow, TheActionBarIsOneRowFromAThousandPixelsAndWrapsBelow)
{
    AutoPostingApp* app = open();
    auto* bar = app->findChild<QWidget*>(QStringLiteral("autoPostingActionBar"));
    ASSERT_TRUE(bar);
    QPushButton* post = button(app, "Pokreni knjiženje");
    QPushButton* source = button(app, "Izvor: ");
    QPushButton* undo = button(app, "Poništi knjiženje");
    const auto laidOut = [&](int width) {
        bar->resize(width, bar->layout()->heightForWidth(width));
        bar->layout()->setGeometry(QRect(0, 0, width, bar->layout()->heightForWidth(width)));
    };
    laidOut(1000);
    EXPECT_EQ(post->x(), 0);
    EXPECT_NEAR(source->geometry().center().x(), 500, 2) << "the source button in the middle";
    EXPECT_EQ(undo->geometry().right(), 999) << "the others at the right";
    EXPECT_EQ(post->y(), undo->y());
    laidOut(999);
    EXPECT_EQ(source->x(), post->geometry().right() + 1 + 4) << "side by side, 4 px apart";
    EXPECT_EQ(source->y(), post->y());
    // Narrower than the buttons together: they go on further lines, 4 px apart.
    const int narrow = post->width() + source->width();
    laidOut(narrow);
    EXPECT_GT(undo->y(), post->y());
    EXPECT_GE(bar->layout()->heightForWidth(narrow), 2 * post->height() + 4);
    // In the window itself, at its 1300 px, the bar is one row.
    m_window->resize(1300, 800);
    QTest::qWait(50);
    ASSERT_TRUE(waitUntil([&] { return bar->width() >= 1000 && source->y() == post->y(); }));
    test::saveScreenshot(m_window.get(), QStringLiteral("auto_posting_action_bar"));
}

// A server of its own: the firm's list settings change here.
class AutoPostingListSettings : public AutoPostingWindow
{
protected:
    // The firm's OTHER section with these values added, saved at its current revision.
    static void saveOther(const QVariantMap& added)
    {
        const AutoPostingRepository repo(session(), QStringLiteral("SEF"));
        const ZuvRecord read = QCoro::waitFor(repo.call(QStringLiteral("settings/read")));
        const QVariantMap record = apToJson(ZuvValue(read)).toObject().toVariantMap();
        QVariantMap values;
        for (const QVariant& section : record.value("firm").toMap().value("rules").toList())
            if (section.toMap().value("section").toString() == u"OTHER")
                values = section.toMap().value("values").toMap();
        for (auto it = added.cbegin(); it != added.cend(); ++it)
            values.insert(it.key(), it.value());
        const QVariantMap arguments{{"scope", "FIRM"}, {"section", "OTHER"},
                                    {"revision", record.value("firm").toMap().value("revision")}, {"values", values}};
        QCoro::waitFor(repo.call(QStringLiteral("settings/save"), apFromJson(QJsonValue::fromVariant(arguments)).record()));
    }
    static QStringList titles(const ZuvTable* table)
    {
        QStringList out;
        for (const ZuvTableColumn& c : table->config().columns)
            out.append(c.title);
        return out;
    }
};

TEST_F(AutoPostingListSettings, TheFirmsSettingLeavesOutTheNumberAndTheDateColumns)
{
    AutoPostingApp* app = open();
    auto* table = app->findChild<ZuvTable*>();
    ASSERT_TRUE(shownList(app, table));
    EXPECT_EQ(titles(table), (QStringList{"", "Dokument", "Partner", "Iznos", "PIB[:JBKJS]", "Datum", "Izvor"}))
        << "a setting not stored shows its column";

    saveOther({{"show_number", false}});
    ASSERT_TRUE(waitUntil([&] { return !app->isBusy(); }, 15000));
    QTest::keyClick(app, Qt::Key_F5);
    // The refresh ended as the user sees it (busy bar gone): F5 while it runs would be dropped.
    ASSERT_TRUE(waitUntil([&] { return !titles(table).contains("Dokument") && !app->isBusy(); })) << app->errorText().toStdString();
    EXPECT_EQ(titles(table), (QStringList{"", "Partner", "Iznos", "PIB[:JBKJS]", "Datum", "Izvor"}));

    saveOther({{"show_number", true}, {"show_date", false}});
    QTest::keyClick(app, Qt::Key_F5);
    ASSERT_TRUE(waitUntil([&] { return !titles(table).contains("Datum"); })) << app->errorText().toStdString();
    EXPECT_EQ(titles(table), (QStringList{"", "Dokument", "Partner", "Iznos", "PIB[:JBKJS]", "Izvor"}));
}

TEST_F(AutoPostingWindow, ASecondRefreshWhileOneRunsIsDropped)
{
    AutoPostingApp* app = open();
    const int before = app->loadCount();
    app->load(true);
    ASSERT_TRUE(app->isBusy()) << "the first refresh is on its way when the others come";
    app->load(true);
    QTest::keyClick(app, Qt::Key_F5);
    // What the user sees: the list shown again once, the busy bar gone, no message. A loaded
    // machine may take long for it; waiting only for "not busy" could end before the load counted.
    ASSERT_TRUE(waitUntil([&] { return app->loadCount() > before && !app->isBusy(); }, 30000)) << app->errorText().toStdString();
    EXPECT_TRUE(app->errorText().isEmpty()) << app->errorText().toStdString();
    EXPECT_EQ(app->loadCount(), before + 1);
}

TEST_F(AutoPostingWindow, TheSourceChoiceIsKeptPerOperator)
{
    AutoPostingApp* app = open();
    button(app, "Izvor: ")->click();
    QDialog* dialog = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        dialog = shownDialog("autoPostingSourcesDialog");
        return dialog != nullptr;
    }));
    QStringList offered;
    for (auto* box : dialog->findChildren<QCheckBox*>()) {
        offered.append(box->text());
        box->setChecked(box->text().startsWith(u"Izvodi"));
    }
    EXPECT_EQ(offered, (QStringList{"UR-FIS — Ulazni fiskalni računi", "RI-ZUZ — Fiskalna prodaja", "Izvodi - Izvodi banaka"}));
    button(dialog, "Primeni")->click();
    ASSERT_TRUE(waitUntil([&] { return app->sources() == QStringList{"BANK"} && !app->isBusy(); }, 15000));
    EXPECT_TRUE(std::all_of(app->shownRows().begin(), app->shownRows().end(),
                            [](const QVariantMap& row) { return row.value("source").toString() == u"BANK"; }));

    AutoPostingApp* again = open();
    EXPECT_EQ(again->sources(), QStringList{"BANK"}) << "the next window starts with the remembered choice";
    AutoPostingApp* other = open(QStringLiteral("R"));
    EXPECT_EQ(other->sources(), QStringList{}) << "a remembered source the operator lost is dropped";
    EXPECT_TRUE(other->errorText().isEmpty());
}

TEST_F(AutoPostingWindow, EscapeClosesTheWindow)
{
    AutoPostingApp* app = open();
    EXPECT_EQ(app->property("zuvHelpTopic").toString(), "eknjizenje.sources") << "the list's help topic";
    EXPECT_EQ(app->property("zuvHelpTitle").toString(), "eKnjiženje — izvori dokumenata i izuzeci");
    QTest::keyClick(app, Qt::Key_Escape);
    EXPECT_FALSE(app->isVisible());
    EXPECT_TRUE(m_window->isVisible()) << "Esc closes the page, never the program's window";
}

// Opened in its inner window on the desktop, as its strip button opens it: the keyboard is on the
// list, so the arrows walk it and Esc leaves the window.
TEST_F(AutoPostingWindow, InItsInnerWindowTheKeyboardStartsOnTheListAndEscLeaves)
{
    ZuvDesktopWorkspace* desktop = showDesktop();
    AutoPostingApp* app = openInInnerWindow(desktop);
    ASSERT_TRUE(app);
    auto* table = app->findChild<ZuvTable*>();
    ASSERT_TRUE(table);
    ASSERT_TRUE(waitUntil([&] {
        QWidget* focus = QApplication::focusWidget();
        return focus && (focus == table || table->isAncestorOf(focus));
    }, 5000)) << (QApplication::focusWidget() ? QApplication::focusWidget()->metaObject()->className() : "none");
    // The arrows walk the list from there.
    const int before = table->selectedIndex();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
    EXPECT_NE(table->selectedIndex(), before);
    // Tab goes round the window's own controls, from the list (and its mark-all box) on to the
    // read and import buttons at its top, never to the program's bar behind the window; Shift+Tab
    // goes back the same way.
    QWidget* list = QApplication::focusWidget();
    int tabs = 0;
    while (tabs < 4 && QApplication::focusWidget()->objectName() != u"autoPostingImport") {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        ++tabs;
        ASSERT_TRUE(QApplication::focusWidget());
        ASSERT_TRUE(app->isAncestorOf(QApplication::focusWidget())) << QApplication::focusWidget()->metaObject()->className();
    }
    EXPECT_EQ(QApplication::focusWidget()->objectName(), QStringLiteral("autoPostingImport"));
    EXPECT_EQ(tabs, 3) << "the list, its mark-all box, \"Očitaj\", the import";
    for (int i = 0; i < tabs; ++i)
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(QApplication::focusWidget(), list);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    EXPECT_TRUE(waitUntil([&] { return !desktop->windowIds().contains(QStringLiteral("eknjizenje")); }, 5000))
        << "the inner window closes with its page, not left empty";
    EXPECT_TRUE(m_window->isVisible());
}

// The same while the program's window is not the active one (under a window manager it may stay
// so after the desktop took its title bar away, with the keys still reaching it): the keys go to
// the window's own focus widget, which must be the list; before, the inner window moved it to the
// first button, where Down did nothing.
TEST_F(AutoPostingWindow, InItsInnerWindowTheListKeepsTheKeyboardOfAWindowThatIsNotActive)
{
    ZuvDesktopWorkspace* desktop = showDesktop();
    QWidget other;
    other.setGeometry(0, 0, 200, 100);
    other.show();
    other.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
    ASSERT_NE(QApplication::activeWindow(), m_window.get());
    AutoPostingApp* app = openInInnerWindow(desktop);
    ASSERT_TRUE(app);
    auto* table = app->findChild<ZuvTable*>();
    ASSERT_TRUE(table);
    QTest::qWait(50);
    QWidget* keys = m_window->focusWidget();
    ASSERT_TRUE(keys && (keys == table || table->isAncestorOf(keys))) << (keys ? keys->metaObject()->className() : "none")
                                                                      << " " << (keys ? keys->objectName().toStdString() : "");
    const int before = table->selectedIndex();
    QTest::keyClick(keys, Qt::Key_Down);
    EXPECT_NE(table->selectedIndex(), before);
}

// The review and result of a posting open over the eKnjiženje window, inside it: a window narrower
// than the review's wide table still shows its left edge and its buttons.
TEST_F(AutoPostingWindow, TheReviewAndResultLieInsideTheEknjizenjeWindow)
{
    m_window->resize(1000, 700);
    ZuvDesktopWorkspace* desktop = showDesktop();
    AutoPostingApp* app = openInInnerWindow(desktop);
    ASSERT_TRUE(app);
    for (const bool result : {false, true}) {
        AutoPostingBatchView view;
        view.rows = {{{"document", "IZVOD 31"}, {"partner", "Banka"}, {"status", "Spremno"}}};
        view.readyCount = 1;
        view.resultMode = result;
        QPointer<QDialog> dialog = autoPostingBatchDialog(app, view);
        QCoro::Task<int> shown = zuvExecDialog(dialog, app);
        ASSERT_TRUE(waitUntil([&] { return dialog && dialog->isVisible(); }));
        test::settle();
        const QRect inWindow(dialog->mapTo(m_window.get(), QPoint()), dialog->size());
        const QRect page(app->mapTo(m_window.get(), QPoint()), app->size());
        EXPECT_TRUE(page.contains(inWindow)) << result << ": " << inWindow.x() << "," << inWindow.y() << " " << inWindow.width() << "x"
                                             << inWindow.height() << " in " << page.x() << "," << page.y() << " " << page.width() << "x"
                                             << page.height();
        for (QPushButton* b : dialog->findChildren<QPushButton*>()) {
            const QRect button(b->mapTo(m_window.get(), QPoint()), b->size());
            EXPECT_TRUE(page.contains(button)) << b->text().toStdString();
        }
        dialog->reject();
        ASSERT_TRUE(waitUntil([&] { return shown.isReady(); }));
    }
}

TEST_F(AutoPostingWindow, UndoReturnsTheServersLastGroup)
{
    ASSERT_EQ(postOneInvoice(), "true");
    AutoPostingApp* app = open();
    QPushButton* undo = button(app, "Poništi knjiženje");
    ASSERT_TRUE(undo);
    ASSERT_TRUE(waitUntil([&] { return undo->isEnabled(); }, 15000))
        << "a fresh window adopts the group the server can undo: " << undo->toolTip().toStdString();
    EXPECT_EQ(app->resultActions().results().size(), 1u);

    QSignalSpy committed(&ZuvPostingRefresh::instance(), &ZuvPostingRefresh::changes);
    QSignalSpy returned(&ZuvPostingRefresh::instance(), &ZuvPostingRefresh::returns);
    const int loads = app->loadCount();
    undo->click();
    QDialog* dialog = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (dialog = shownDialog("autoPostingUndoDialog")) != nullptr; }));
    EXPECT_EQ(dialog->windowTitle(), "UNDO — poslednja grupa knjiženja");
    auto* rows = dialog->findChild<ZuvTable*>();
    ASSERT_EQ(rows->displayedCount(), 1);
    EXPECT_EQ(rows->cellText(0, 2), "Finansijsko");
    EXPECT_EQ(rows->cellText(0, 3), "Vraćanje");
    EXPECT_EQ(rows->cellText(0, 4), "Spremno za vraćanje");
    test::saveScreenshot(dialog, QStringLiteral("auto_posting_undo"));
    QPushButton* apply = button(dialog, "Vrati (");
    ASSERT_TRUE(apply);
    EXPECT_EQ(apply->text(), "Vrati (1)");
    apply->click();

    ASSERT_TRUE(waitUntil([&] { return app->loadCount() > loads && !app->isBusy(); }, 15000));
    EXPECT_TRUE(app->errorText().isEmpty()) << app->errorText().toStdString();
    EXPECT_EQ(app->loadCount(), loads + 1) << "one reload after the undo";
    EXPECT_TRUE(app->resultActions().results().empty());
    EXPECT_FALSE(undo->isEnabled());
    EXPECT_EQ(committed.size(), 1) << "the finance order that changed is announced";
    EXPECT_EQ(returned.size(), 1);
    const AutoPostingRepository repo(session(), QStringLiteral("FISK"));
    EXPECT_EQ(test::textAt(QCoro::waitFor(repo.call(QStringLiteral("undo/preview"))), "available"), "false");
}

TEST_F(AutoPostingWindow, MoreThanTwoHundredMarkedAreRefused)
{
    {
        sql::Database db(s_server->dataDir() + QStringLiteral("/firms/") + ZuvServerProcess::demoFirmId() + QStringLiteral("/2026.db"));
        for (int i = 1; i <= 205; ++i)
            db.execute(QStringLiteral("INSERT INTO fisk(firm_id, pfr, brojac, datum) VALUES('00123', ?, ?, '2026-05-01')"),
                       {QStringLiteral("ZZZZ-%1").arg(i, 3, 10, QChar(u'0')), QString::number(i)});
    }
    AutoPostingApp* app = open(QStringLiteral("x"));
    ASSERT_TRUE(app->hasMore()) << "receipts come a page at a time";
    QPushButton* more = button(app, "Učitaj još");
    while (app->hasMore()) {
        const qsizetype before = app->shownRows().size();
        more->click();
        ASSERT_TRUE(waitUntil([&] { return !app->isBusy() && app->shownRows().size() > before; }, 15000));
    }
    ASSERT_GT(app->shownRows().size(), AutoPostingApp::kBatchLimit);
    for (int i = 0; i <= AutoPostingApp::kBatchLimit; ++i)
        app->toggleMark(i);
    EXPECT_EQ(labelText(app, "autoPostingTitle"), "eKnjiženje  (Označeno: 201)");
    button(app, "Pokreni knjiženje")->click();
    ASSERT_TRUE(waitUntil([&] { return !app->isBusy() && !app->errorText().isEmpty(); }));
    EXPECT_EQ(app->errorText(), "Jedna obrada prima najviše 200 dokumenata. Smanjite izbor.");
    EXPECT_EQ(labelText(app, "autoPostingError"), app->errorText());
    EXPECT_EQ(app->marks().size(), 201) << "the choice stays for the operator to reduce";
}

TEST_F(AutoPostingWindow, FiscalSalesPageOnThroughTheirOwnList)
{
    // The first page says more follow; the next one is the server's real list.
    test::call(s_server->url(), "POST", QStringLiteral("/__faults/set"),
               {{"method", "POST"}, {"path", "/auto-posting/fiscal-sales/documents"}, {"status", 200},
                {"body", R"({"ok":true,"documents":[{"id":"first","number":"P-1","gross":"5"}],"has_more":true,"next_offset":1})"},
                {"times", 1}});
    AutoPostingApp* app = open(QStringLiteral("R"));
    ASSERT_TRUE(app->errorText().isEmpty()) << app->errorText().toStdString();
    ASSERT_EQ(app->shownRows().size(), 1);
    ASSERT_TRUE(app->hasMore());
    button(app, "Učitaj još")->click();
    ASSERT_TRUE(waitUntil([&] { return !app->isBusy() && !app->hasMore(); }, 15000));
    EXPECT_TRUE(app->errorText().isEmpty()) << app->errorText().toStdString();
    EXPECT_GT(app->shownRows().size(), 1) << "the demo firm's fiscal sales joined the first page";
    EXPECT_FALSE(button(app, "Učitaj još")->isVisible());
}

TEST_F(AutoPostingWindow, ReturnedDocumentsDuringARunReloadOnceAfterIt)
{
    AutoPostingApp* app = open();
    const int loads = app->loadCount();
    app->load(true);
    ASSERT_TRUE(app->isBusy());
    AppSession s = session();
    ZuvPostingRefresh::returned(zuvDesktopSession(s));
    ZuvPostingRefresh::returned(zuvDesktopSession(s));
    ASSERT_TRUE(waitUntil([&] { return app->loadCount() >= loads + 2 && !app->isBusy(); }, 15000));
    QTest::qWait(100);
    EXPECT_EQ(app->loadCount(), loads + 2) << "the load that ran, then one for the events it held back";
}

namespace {

ZuvRecord preparation(const QVariantMap& raw, const QString& id)
{
    ZuvRecord arguments = apMap({{"invoice_id", id}, {"eserv", "M"}});
    if (!raw.isEmpty())
        arguments->set(QStringLiteral("row"), apFromJson(QJsonValue::fromVariant(QVariant(raw))));
    return arguments;
}

// The failure is caught inside the coroutine: an exception never crosses waitFor's event loop.
QCoro::Task<std::string> attempt(const AutoPostingRepository& repo, QString operation, ZuvRecord args)
{
    try {
        co_await repo.call(operation, args);
        co_return std::string("OK");
    } catch (const AppError& e) {
        co_return e.message().toStdString();
    }
}

QCoro::Task<ZuvRecord> answered(const AutoPostingRepository& repo, QString operation, ZuvRecord args)
{
    try {
        co_return co_await repo.call(operation, args);
    } catch (const AppError& e) {
        ADD_FAILURE() << operation.toStdString() << ": " << e.message().toStdString();
    }
    co_return apMap();
}

ZuvRecord answerOf(const AutoPostingRepository& repo, const QString& operation, const ZuvRecord& args)
{
    return QCoro::waitFor(answered(repo, operation, args));
}

// The row of a document among the window's shown rows, or -1.
int rowIndex(const AutoPostingApp* app, const QString& id)
{
    for (int i = 0; i < app->shownRows().size(); ++i)
        if (app->shownRows()[i].value(QStringLiteral("id")).toString() == id)
            return i;
    return -1;
}

// The lists read again with a sync, then the documents marked; how many were found.
int syncAndMark(AutoPostingApp* app, const QStringList& ids)
{
    app->load(true);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !app->isBusy(); }, 20000));
    int marked = 0;
    for (const QString& id : ids) {
        const int index = rowIndex(app, id);
        if (index >= 0) {
            app->toggleMark(index);
            ++marked;
        }
    }
    return marked;
}

// Goes on through every review until the result dialog shows; none when the run ended without one.
QDialog* resultAfterReviews(AutoPostingApp* app, QStringList* reviews = nullptr)
{
    QDialog* result = nullptr;
    const bool ended = QTest::qWaitFor([&] {
        QDialog* d = nullptr;
        for (QWidget* w : QApplication::allWidgets())
            if (auto* dialog = qobject_cast<QDialog*>(w); dialog && dialog->objectName() == u"autoPostingBatchDialog" && dialog->isVisible())
                d = dialog;
        if (d && d->windowTitle() != u"Rezultat knjiženja") {
            if (reviews)
                reviews->append(d->windowTitle());
            for (auto* b : d->findChildren<QPushButton*>())
                if (b->text().startsWith(u"Nastavi ("))
                    b->click();
        }
        result = d && d->windowTitle() == u"Rezultat knjiženja" ? d : nullptr;
        return result != nullptr || (!app->isBusy() && !app->errorText().isEmpty());
    }, 30000);
    EXPECT_TRUE(ended) << "the run neither showed a result nor ended with a message";
    return result;
}

// Enter on the review's focused "Nastavi", then the result. The server's final check finds the
// orders the review showed, so no second review comes between.
QDialog* resultAfterOneReview(AutoPostingApp* app, QDialog* review)
{
    QTest::keyClick(review->focusWidget(), Qt::Key_Return);
    QStringList reviews;
    QDialog* result = resultAfterReviews(app, &reviews);
    EXPECT_TRUE(reviews.isEmpty()) << reviews.join(u',').toStdString();
    return result;
}

} // namespace

TEST_F(AutoPostingWindow, PreparesAStoredInvoiceOnceForEveryCallOfItsDocument)
{
    const AppSession s = session(QStringLiteral("eF"));
    const auto closeLocal = openLocalDatabase(s);
    const QVariantMap raw = registerRow(s, QStringLiteral("90030002"));
    ASSERT_FALSE(raw.isEmpty()) << "the demo year has the supplier's received invoice";
    const AutoPostingRepository repo(s, QStringLiteral("SEF"));
    repo.refreshMetadata();
    answerOf(repo, QStringLiteral("rules/read"), apMap({{"refresh", true}}));

    const ZuvRecord first = answerOf(repo, QStringLiteral("prepare"), preparation(raw, QStringLiteral("90030002")));
    ASSERT_TRUE(apGet(first, u"can_post").logical()) << autoPostingCompactJson(apGet(first, u"findings")).toStdString();
    EXPECT_EQ(test::textAt(first, "mode"), "LOCAL_PREVIEW");
    EXPECT_EQ(test::textAt(first, "invoice_id"), "90030002");
    EXPECT_EQ(test::textAt(first, "rules_revision/FIRM"), "1");
    EXPECT_EQ(test::textAt(first, "document/number"), "UF-2026-0202");
    EXPECT_EQ(QString::fromStdString(test::textAt(first, "proposal_revision")).size(), 64);
    // The second call and the prerequisites reuse the fetched, parsed and decoded input.
    const ZuvRecord second = answerOf(repo, QStringLiteral("prepare"), preparation(raw, QStringLiteral("90030002")));
    EXPECT_EQ(test::textAt(second, "rows/0/account"), test::textAt(first, "rows/0/account"));
    const ZuvRecord prerequisites =
        answerOf(repo, QStringLiteral("prerequisites"), preparation(raw, QStringLiteral("90030002")));
    EXPECT_EQ(test::textAt(prerequisites, "destination"), "F");
    EXPECT_EQ(apItems(apGet(prerequisites, u"accounts")).size(), 0u);
    EXPECT_EQ(AutoPostingRepository::preparedInputs(repo.context()), 1);
    // A call without the row finds the cached input; once the inputs are dropped, nothing is left.
    EXPECT_EQ(QCoro::waitFor(attempt(repo, QStringLiteral("prepare"), preparation({}, QStringLiteral("90030002")))), "OK");
    repo.refreshMetadata();
    EXPECT_EQ(QCoro::waitFor(attempt(repo, QStringLiteral("prepare"), preparation({}, QStringLiteral("90030002")))),
              "Ponovo otvorite dokument za knjiženje.");

    // Refusals before anything is computed keep their texts.
    const QVariantMap stranger = registerRow(s, QStringLiteral("90030004"));
    ASSERT_FALSE(stranger.isEmpty());
    ZuvRecord noEnvironment = preparation(raw, QStringLiteral("90030002"));
    noEnvironment->set(QStringLiteral("eserv"), QString());
    struct Case
    {
        ZuvRecord arguments;
        std::string message;
    };
    const Case cases[] = {
        {preparation(stranger, QStringLiteral("90030004")),
         "Nema šeme knjiženja za " + AutoPostingApp::documentRow({{"row", stranger}}, QStringLiteral("SEF")).value("pib").toString().toStdString()
             + " / 380."},
        {noEnvironment, "Nedostaje SEF okruženje računa."},
    };
    for (const Case& c : cases)
        EXPECT_EQ(QCoro::waitFor(attempt(repo, QStringLiteral("prepare"), c.arguments)), c.message);
    ZuvRecord chosen = preparation(raw, QStringLiteral("90030002"));
    chosen->set(QStringLiteral("selected_partner_code"), QStringLiteral("99999"));
    EXPECT_EQ(QCoro::waitFor(attempt(repo, QStringLiteral("prepare"), chosen)),
              "Izabrani partner ne odgovara PIB/JBKJS dokumenta. Ponovite izbor.");
}

TEST_F(AutoPostingWindow, AReceiptOfTheListIsPreparedFromItsListRow)
{
    const AppSession s = session(QStringLiteral("xF"));
    const auto closeLocal = openLocalDatabase(s);
    AutoPostingApp* app = open();
    const AutoPostingRepository repo(s, QStringLiteral("FISK"));
    repo.refreshMetadata();
    answerOf(repo, QStringLiteral("rules/read"), apMap({{"refresh", true}}));
    // The demo receipt kept with its XML is prepared; one kept only as its verified data says so
    // in words, never with the parser's text.
    const struct
    {
        const char* id;
        const char* answer;
    } cases[] = {{"K4L7N2P8-K4L7N2P8-3105", "OK"},
                 {"Q3W8E5R1-Q3W8E5R1-2210", "Račun nema sačuvan XML iz kog se priprema knjiženje."}};
    for (const auto& c : cases) {
        QVariantMap row;
        for (const QVariantMap& shown : app->shownRows())
            if (shown.value("id").toString() == QString::fromLatin1(c.id))
                row = shown;
        ASSERT_FALSE(row.isEmpty()) << c.id << " is listed";
        ZuvRecord arguments = apMap({{"invoice_id", row.value("id").toString()}});
        arguments->set(QStringLiteral("row"), apFromJson(QJsonValue::fromVariant(row.value("raw"))));
        EXPECT_EQ(QCoro::waitFor(attempt(repo, QStringLiteral("prepare"), arguments)), std::string(c.answer)) << c.id;
    }
}

TEST_F(AutoPostingWindow, PostsMarkedInvoicesAfterTheReviewAndShowsTheResult)
{
    const auto closeLocal = openLocalDatabase(session(QStringLiteral("eF")));
    AutoPostingApp* app = open(QStringLiteral("eF"));
    ASSERT_EQ(syncAndMark(app, {QStringLiteral("90030001"), QStringLiteral("90030002")}), 2) << app->errorText().toStdString();
    const auto indexOf = [&](const char* id) { return rowIndex(app, QString::fromLatin1(id)); };
    EXPECT_EQ(labelText(app, "autoPostingTitle"), "eKnjiženje  (Označeno: 2)");
    QSignalSpy committed(&ZuvPostingRefresh::instance(), &ZuvPostingRefresh::changes);

    EXPECT_FALSE(button(app, "Izveštaj")->isEnabled()) << "no batch written yet";
    button(app, "Pokreni knjiženje")->click();
    QDialog* review = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (review = shownDialog("autoPostingBatchDialog")) != nullptr; }, 30000))
        << app->errorText().toStdString();
    EXPECT_EQ(review->windowTitle(), "Predlog knjiženja — prema Setup-u");
    EXPECT_EQ(review->property("zuvHelpTitle").toString(), "eKnjiženje — pregled predloga i rezultata");
    EXPECT_EQ(labelText(review, "autoPostingBatchSummary"), "Dokumenata: 2 • Za knjiženje: 2 • Ostaje neobrađeno: 0");
    auto* grid = review->findChild<ZuvTable*>();
    ASSERT_EQ(grid->displayedCount(), 2);
    EXPECT_EQ(grid->cellText(0, 2), "Finansijsko");
    EXPECT_EQ(grid->cellText(0, 7), "Spremno");
    EXPECT_EQ(grid->cellText(0, 6), "Novi") << "both join the order the batch opens";
    test::saveScreenshot(review, QStringLiteral("auto_posting_review"));
    QPushButton* go = button(review, "Nastavi (");
    ASSERT_TRUE(go);
    EXPECT_EQ(go->text(), "Nastavi (2)");
    EXPECT_TRUE(go->isDefault());
    // The focus starts on "Nastavi", not in the read-only grid, so Enter goes on.
    ASSERT_TRUE(waitUntil([&] { return review->focusWidget() == go; }, 5000))
        << (review->focusWidget() ? review->focusWidget()->metaObject()->className() : "none");
    // A second review only if the server's headers moved a target; here they did not, so the
    // server's check (same targets, its keys in another order) goes straight on to the result.
    QDialog* result = resultAfterOneReview(app, review);
    ASSERT_TRUE(result) << app->errorText().toStdString();
    EXPECT_EQ(labelText(result, "autoPostingBatchSummary"), "Dokumenata: 2 • Proknjiženo: 2 • Nije proknjiženo: 0");
    auto* written = result->findChild<ZuvTable*>();
    ASSERT_EQ(written->displayedCount(), 2);
    EXPECT_EQ(written->cellText(0, 7), "Proknjiženo");
    EXPECT_EQ(written->cellText(0, 6), "Nov");
    test::saveScreenshot(result, QStringLiteral("auto_posting_result"));
    // The check box writes the firm's setting on the server, off and on again.
    const auto storedShowResult = [&] {
        const ZuvRecord read = QCoro::waitFor(AutoPostingRepository(session(QStringLiteral("eF")), QStringLiteral("SEF"))
                                                  .call(QStringLiteral("settings/read")));
        return apToJson(ZuvValue(read)).toObject().value("effective").toObject().value("OTHER").toObject().value("show_posting_result");
    };
    auto* showBox = result->findChild<QCheckBox*>(QStringLiteral("autoPostingShowResult"));
    ASSERT_TRUE(showBox);
    ASSERT_TRUE(showBox->isEnabled()) << "the main operator may change the firm's setting";
    ASSERT_TRUE(showBox->isChecked());
    showBox->setFocus();
    QTest::keyClick(showBox, Qt::Key_Space);
    EXPECT_TRUE(waitUntil([&] { return storedShowResult() == QJsonValue(false); }, 15000));
    QTest::keyClick(showBox, Qt::Key_Space);
    EXPECT_TRUE(waitUntil([&] { return storedShowResult() == QJsonValue(true); }, 15000));
    EXPECT_TRUE(showBox->isChecked());
    EXPECT_FALSE(result->findChild<QLabel*>(QStringLiteral("autoPostingBatchNotice"))->isVisible());
    EXPECT_EQ(indexOf("90030001"), -1) << "written rows leave the list";
    EXPECT_EQ(indexOf("90030002"), -1);
    EXPECT_EQ(committed.size(), 2) << "each written order is announced to the finance views";
    // Enter closes the result: the focus is on "Zatvori".
    ASSERT_TRUE(waitUntil([&] { return result->focusWidget() == button(result, "Zatvori"); }, 5000));
    QTest::keyClick(result->focusWidget(), Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return !app->isBusy(); }, 15000));
    EXPECT_TRUE(app->errorText().isEmpty()) << app->errorText().toStdString();
    EXPECT_TRUE(app->marks().isEmpty());
    EXPECT_TRUE(waitUntil([&] { return button(app, "Poništi knjiženje")->isEnabled(); }, 15000))
        << "the new group can be undone";
    // "Izveštaj" of the list opens the written batch's report.
    QPushButton* report = button(app, "Izveštaj");
    ASSERT_TRUE(waitUntil([&] { return report->isEnabled(); }));
    report->setFocus();
    QTest::keyClick(report, Qt::Key_Space);
    ZuvPdfPage* page = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        for (QWidget* w : QApplication::allWidgets())
            if (auto* p = qobject_cast<ZuvPdfPage*>(w); p && p->isVisible())
                page = p;
        return page != nullptr;
    }, 15000)) << "the report is shown";
    QTest::keyClick(page, Qt::Key_Escape);

    // The batch report of the written rows.
    const QByteArray pdf = buildAutoPostingReport(true, QStringLiteral("Demo Trgovina d.o.o."), app->lastReportRows(), "2026");
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("eknjizenje_rezultat_2026.pdf"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(pdf);
    file.close();
    QProcess qpdf;
    qpdf.start(QStringLiteral("qpdf"), {QStringLiteral("--check"), path});
    ASSERT_TRUE(qpdf.waitForFinished(20000));
    EXPECT_EQ(qpdf.exitCode(), 0) << qpdf.readAllStandardOutput().toStdString();
    QProcess text;
    text.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), path, QStringLiteral("-")});
    ASSERT_TRUE(text.waitForFinished(20000));
    const QString shown = QString::fromUtf8(text.readAllStandardOutput());
    EXPECT_TRUE(shown.contains(u"Izveštaj o knjiženju")) << shown.toStdString();
    EXPECT_TRUE(shown.contains(u"Dokumenata: 2 • Proknjiženo: 2 • Neobrađeno: 0")) << shown.toStdString();
    // The footer is drawn "1 / 1"; text extraction joins the short right-aligned line's words.
    EXPECT_TRUE(shown.contains(QRegularExpression(QStringLiteral("\\b1 ?/ ?1\\b")))) << shown.toStdString();
    EXPECT_FALSE(shown.contains(u"Nije proknjiženo")) << "every document was written";
    // Each document with the lines written for it: account, debit and credit.
    for (const char* text : {"Konto", "Duguje", "Potražuje", "5400", "2700", "4350", "2.900,00", "3.180,00"})
        EXPECT_TRUE(shown.contains(QString::fromUtf8(text))) << text << "\n" << shown.toStdString();
    QProcess fonts;
    fonts.start(QStringLiteral("pdffonts"), {path});
    ASSERT_TRUE(fonts.waitForFinished(20000));
    EXPECT_TRUE(QString::fromUtf8(fonts.readAllStandardOutput()).contains(u"NotoSans")) << "Noto Sans is embedded";
}

TEST_F(AutoPostingWindow, ShowingTheResultIsNotSwitchedOffByAnOperatorWithoutTheRightToChangeTheFirmsSettings)
{
    // Another operator than the main one: the server refuses what the check box would write.
    AppSession other = session(QStringLiteral("R"));
    other.operId = QStringLiteral("01");
    other.token = server::test::login(*s_server, QStringLiteral("01"));
    const auto closeLocal = openLocalDatabase(other);
    auto* app = new AutoPostingApp(other, m_window.get());
    m_window->layout()->addWidget(app);
    app->show(); // shown now, not on the layout's later turn
    AutoPostingBatchView view;
    view.session = other;
    view.resultMode = true;
    view.showResult = true;
    view.rows = {QVariantMap{{"document", "90030001"}, {"status", "Proknjiženo"}}};
    view.readyCount = 1;
    auto shown = std::make_shared<QPointer<QDialog>>();
    view.onShowResultChanged = [app, shown](bool value) { app->setShowPostingResult(value, *shown); };
    QDialog* result = autoPostingBatchDialog(m_window.get(), view);
    *shown = result;
    result->show();
    auto* showBox = result->findChild<QCheckBox*>(QStringLiteral("autoPostingShowResult"));
    ASSERT_TRUE(showBox);
    showBox->setFocus();
    QTest::keyClick(showBox, Qt::Key_Space);
    QLabel* notice = result->findChild<QLabel*>(QStringLiteral("autoPostingBatchNotice"));
    ASSERT_TRUE(waitUntil([&] { return notice->isVisible(); }, 15000));
    EXPECT_EQ(notice->text(), "Nema prava izmene postavki firme.");
    EXPECT_TRUE(showBox->isChecked()) << "the box keeps its value";
    const ZuvRecord read = QCoro::waitFor(AutoPostingRepository(session(QStringLiteral("eF")), QStringLiteral("SEF")).call(QStringLiteral("settings/read")));
    EXPECT_NE(apToJson(ZuvValue(read)).toObject().value("effective").toObject().value("OTHER").toObject().value("show_posting_result"),
              QJsonValue(false));
    result->reject();
    delete app;
}

TEST_F(AutoPostingWindow, AShortWriteAnswerKeepsTheGroupReloadsAndSaysSo)
{
    const auto closeLocal = openLocalDatabase(session(QStringLiteral("eF")));
    AutoPostingApp* app = open(QStringLiteral("eF"));
    ASSERT_EQ(syncAndMark(app, {QStringLiteral("90030003")}), 1) << app->errorText().toStdString();
    test::call(s_server->url(), "POST", QStringLiteral("/__faults/set"),
               {{"method", "POST"}, {"path", "/auto-posting/post/batch"}, {"status", 200},
                {"body", R"({"ok":true,"results":[],"batch_id":41})"}, {"times", 1}});
    const int loads = app->loadCount();
    button(app, "Pokreni knjiženje")->click();
    ASSERT_TRUE(waitUntil([&] {
        if (QDialog* d = shownDialog("autoPostingBatchDialog"))
            button(d, "Nastavi (")->click();
        return !app->isBusy() && !app->errorText().isEmpty();
    }, 30000));
    EXPECT_EQ(app->errorText(), "Nepotpun odgovor upisa. Osvežite listu pre ponavljanja.");
    EXPECT_EQ(app->resultActions().batchId().value_or(QString()), "41") << "the group is kept for the undo";
    EXPECT_GT(app->loadCount(), loads) << "the lists were read again";
    EXPECT_TRUE(std::any_of(app->shownRows().begin(), app->shownRows().end(),
                            [](const QVariantMap& row) { return row.value("id").toString() == u"90030003"; }))
        << "nothing was written, so the document is listed again";
}

TEST(AutoPostingReport, DatesAndGroupsOfTheWrittenRows)
{
    const struct
    {
        const char* text;
        const char* shown;
    } dates[] = {{"2025-03-07", "07.03.2025"}, {"2025-03-07T10:00:00", "07.03.2025"}, {"07.03.2025", "07.03.2025"}, {"", ""}};
    for (const auto& d : dates)
        EXPECT_EQ(postingReportDate(QString::fromLatin1(d.text)), QString::fromLatin1(d.shown)) << d.text;

    const auto row = [](const char* document, const char* nalog, const char* datum, const char* operation, const char* status) {
        return QVariantMap{{"document", document}, {"partner", "P"}, {"pib", "100"}, {"destination", "Finansijsko"},
                           {"vnal", "20"}, {"nalog", nalog}, {"datum", datum}, {"operation", operation}, {"status", status}};
    };
    const QList<QVariantMap> rows{row("A", "7", "2026-08-01", "Nov", "Proknjiženo"), row("B", "7", "2026-08-01", "Dopuna", "Proknjiženo"),
                                  row("C", "7", "2026-08-02", "Dopuna", "Proknjiženo"), row("D", "", "", "", "Partner ne postoji")};
    const auto groups = postingReportGroups(rows, true);
    ASSERT_EQ(groups.size(), 2) << "one order on two dates is two groups";
    EXPECT_EQ(groups[0].first, "Finansijsko|20|7|2026-08-01");
    EXPECT_EQ(groups[0].second.size(), 2);
    EXPECT_TRUE(postingReportGroups(rows, false).isEmpty()) << "a proposal counts only \"Spremno\" rows";
}

TEST(AutoPostingBatchDialog, TitlesSummariesAndStatusLines)
{
    AutoPostingBatchView view;
    view.rows = {QVariantMap{{"document", "A"}, {"status", "Spremno"}}, QVariantMap{{"document", "B"}, {"status", "Kontrola: x"}}};
    view.readyCount = 1;
    view.targetLabel = QStringLiteral("prema Setup-u");
    EXPECT_EQ(autoPostingBatchTitle(view), "Predlog knjiženja — prema Setup-u");
    EXPECT_EQ(autoPostingBatchSummary(view), "Dokumenata: 2 • Za knjiženje: 1 • Ostaje neobrađeno: 1");
    view.resultMode = true;
    EXPECT_EQ(autoPostingBatchTitle(view), "Rezultat knjiženja");
    EXPECT_EQ(autoPostingBatchSummary(view), "Dokumenata: 2 • Proknjiženo: 1 • Nije proknjiženo: 1");
    view.resultMode = false;
    view.undoMode = true;
    view.deleteGroup = true;
    EXPECT_EQ(autoPostingBatchTitle(view), "UNDO — poslednja grupa brisanja");
    EXPECT_EQ(autoPostingBatchSummary(view), "Dokumenata: 2 • Za vraćanje: 1 • Ostaje neobrađeno: 1");
    EXPECT_EQ(autoPostingStatusTooltip(QStringLiteral("Kontrola: prvi; ; drugi ;treći")), "Kontrola: prvi\ndrugi\ntreći");

    // Nothing ready: the dialog still closes with "Otkaži", and cannot go on.
    view.undoMode = false;
    view.readyCount = 0;
    QDialog* dialog = autoPostingBatchDialog(nullptr, view);
    QPushButton* go = nullptr;
    for (auto* b : dialog->findChildren<QPushButton*>())
        if (b->text().startsWith(u"Nastavi ("))
            go = b;
    ASSERT_TRUE(go);
    EXPECT_EQ(go->text(), "Nastavi (0)");
    EXPECT_FALSE(go->isEnabled());
    delete dialog;
}

TEST_F(AutoPostingWindow, ADocumentWithoutASchemaStaysOutOfTheBatchAndCancelWritesNothing)
{
    const auto closeLocal = openLocalDatabase(session(QStringLiteral("eF")));
    AutoPostingApp* app = open(QStringLiteral("eF"));
    ASSERT_EQ(syncAndMark(app, {QStringLiteral("90030003"), QStringLiteral("90030004")}), 2) << app->errorText().toStdString();
    const AutoPostingRepository repo(session(QStringLiteral("eF")), QStringLiteral("SEF"));
    const QString lastGroup = QString::fromStdString(test::textAt(QCoro::waitFor(repo.call(QStringLiteral("undo/preview"))), "batch_id"));

    button(app, "Pokreni knjiženje")->click();
    QDialog* review = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (review = shownDialog("autoPostingBatchDialog")) != nullptr; }, 30000))
        << app->errorText().toStdString();
    EXPECT_EQ(labelText(review, "autoPostingBatchSummary"), "Dokumenata: 2 • Za knjiženje: 1 • Ostaje neobrađeno: 1");
    auto* grid = review->findChild<ZuvTable*>();
    ASSERT_EQ(grid->displayedCount(), 2);
    QStringList statuses{grid->cellText(0, 7), grid->cellText(1, 7)};
    statuses.sort();
    EXPECT_TRUE(statuses[0].startsWith(u"Nema šeme knjiženja za ")) << statuses.join(u'|').toStdString();
    EXPECT_EQ(statuses[1], "Spremno");
    EXPECT_EQ(button(review, "Nastavi (")->text(), "Nastavi (1)");
    // Tab from "Nastavi" reaches the grid and back round to "Otkaži", which Enter presses.
    ASSERT_TRUE(waitUntil([&] { return review->focusWidget() == button(review, "Nastavi ("); }, 5000));
    QWidget* focused = review->focusWidget();
    for (int i = 0; i < 8 && focused != button(review, "Otkaži"); ++i) {
        QTest::keyClick(focused, Qt::Key_Tab);
        focused = review->focusWidget();
    }
    ASSERT_EQ(focused, button(review, "Otkaži"));
    QTest::keyClick(focused, Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return !app->isBusy(); }, 15000));
    EXPECT_TRUE(app->errorText().isEmpty()) << "a cancelled review ends the run quietly";
    EXPECT_EQ(app->marks().size(), 2) << "nothing was written, the marks stay";
    EXPECT_EQ(test::textAt(QCoro::waitFor(repo.call(QStringLiteral("undo/preview"))), "batch_id"), lastGroup.toStdString());
}

TEST_F(AutoPostingWindow, AWrittenGoodsDocumentIsAnnouncedToTheGoodsWindow)
{
    const auto closeLocal = openLocalDatabase(session(QStringLiteral("eF")));
    AutoPostingApp* app = open(QStringLiteral("eF"));
    ASSERT_EQ(syncAndMark(app, {QStringLiteral("90030003")}), 1) << app->errorText().toStdString();
    // The service's answer for a goods document: the order and the document the goods window opens.
    test::call(s_server->url(), "POST", QStringLiteral("/__faults/set"),
               {{"method", "POST"}, {"path", "/auto-posting/post/batch"}, {"status", 200},
                {"body", R"({"ok":true,"batch_id":52,"results":[{"ok":true,"invoice_id":"90030003","destination":"R",)"
                         R"("vnal":"40","nalog":"3","vrsta":"KA","sifoj":"01","broj":"12"}]})"},
                {"times", 1}});
    QSignalSpy goods(&AutoPostingStockNavigation::instance(), &AutoPostingStockNavigation::changes);
    QSignalSpy finance(&ZuvPostingRefresh::instance(), &ZuvPostingRefresh::changes);
    button(app, "Pokreni knjiženje")->click();
    QDialog* result = resultAfterReviews(app);
    ASSERT_TRUE(result) << app->errorText().toStdString();
    ASSERT_EQ(goods.size(), 1);
    const auto request = AutoPostingStockNavigation::instance().current();
    ASSERT_TRUE(request);
    EXPECT_EQ(request->target.value("vrsta").toString(), "KA");
    EXPECT_EQ(request->target.value("broj").toString(), "12");
    EXPECT_EQ(finance.size(), 0) << "a goods order is not a finance order";
    button(result, "Zatvori")->click();
    ASSERT_TRUE(waitUntil([&] { return !app->isBusy(); }, 15000));
}

TEST_F(AutoPostingWindow, AMissingPartnerIsAddedAfterConfirmationAndTheInvoiceIsPosted)
{
    const auto closeLocal = openLocalDatabase(session(QStringLiteral("eF")));
    AutoPostingApp* app = open(QStringLiteral("eF"));
    ASSERT_EQ(syncAndMark(app, {QStringLiteral("90030004")}), 1) << app->errorText().toStdString();
    const QString pib = app->shownRows()[rowIndex(app, QStringLiteral("90030004"))].value(QStringLiteral("pib")).toString();
    // The firm has just written a schema for the new seller, who is not among its partners yet.
    const QJsonObject entry5400{{"account", "5400"}, {"side", "D"}, {"amount", "nOsn"}, {"mode", "L"}};
    const QJsonObject entry2700{{"account", "2700"}, {"side", "D"}, {"amount", "nPor"}, {"mode", "S"}};
    const QJsonObject entry4350{{"account", "4350"}, {"side", "P"}, {"amount", "nIzn + nPor"}, {"mode", "L"}};
    const QJsonObject rule{{"id", "99"}, {"scope", "FIRM"}, {"name", "Novi dobavljač"}, {"partner", pib}, {"document_type", "380"},
                           {"destination", "F"}, {"vnal", "20"}, {"financial_vnal", "20"},
                           {"entries", QJsonArray{entry5400, entry2700, entry4350}}};
    // The server keeps the schema too: it computes the proposal's amounts again from it.
    sql::Database year(s_server->dataDir() + QStringLiteral("/firms/") + ZuvServerProcess::demoFirmId() + QStringLiteral("/2026.db"));
    QJsonObject storedRule = rule;
    storedRule.remove(QStringLiteral("id"));
    storedRule.remove(QStringLiteral("scope"));
    year.execute(QStringLiteral("INSERT INTO ap_rules(scope, rule_json) VALUES('FIRM', ?)"),
                 {QString::fromUtf8(QJsonDocument(storedRule).toJson(QJsonDocument::Compact))});
    const auto removeRule = qScopeGuard([&] {
        year.execute(QStringLiteral("DELETE FROM ap_rules WHERE rule_json LIKE '%Novi dobavljač%'"));
    });
    const QJsonObject rules{{"ok", true}, {"effective", QJsonArray{rule}}, {"firm", QJsonObject{{"rules", QJsonArray{rule}}, {"revision", "1"}}},
                            {"user", QJsonObject{{"rules", QJsonArray{}}, {"revision", "0"}}}};
    test::call(s_server->url(), "POST", QStringLiteral("/__faults/set"),
               {{"method", "POST"}, {"path", "/auto-posting/rules/read"}, {"status", 200},
                {"body", QString::fromUtf8(QJsonDocument(rules).toJson(QJsonDocument::Compact))}, {"times", 1}});

    button(app, "Pokreni knjiženje")->click();
    QDialog* missing = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (missing = shownDialog("autoPostingDictionaryDialog")) != nullptr; }, 30000))
        << app->errorText().toStdString();
    EXPECT_EQ(missing->windowTitle(), "Dodavanje nepostojećih partnera");
    auto* grid = missing->findChild<ZuvTable*>();
    ASSERT_EQ(grid->displayedCount(), 1);
    EXPECT_EQ(grid->cellText(0, 1), pib);
    EXPECT_EQ(grid->cellText(0, 4), "Da");
    test::saveScreenshot(missing, QStringLiteral("auto_posting_missing_rows"));
    button(missing, "Dodaj izabrane i nastavi")->click();

    QDialog* result = resultAfterReviews(app);
    ASSERT_TRUE(result) << app->errorText().toStdString();
    EXPECT_EQ(labelText(result, "autoPostingBatchSummary"), "Dokumenata: 1 • Proknjiženo: 1 • Nije proknjiženo: 0");
    button(result, "Zatvori")->click();
    ASSERT_TRUE(waitUntil([&] { return !app->isBusy(); }, 15000));
    // The partner is in the local list now, with the next partner code.
    const QList<QVariantMap> partners = SifarnikRepository(session(QStringLiteral("eF")))
                                            .loadRows(QStringLiteral("s_pp"), QStringLiteral("pib = ?"), {pib})
                                            .result();
    ASSERT_EQ(partners.size(), 1);
    EXPECT_EQ(partners[0].value(QStringLiteral("naziv")).toString().trimmed(), "Nova Nabavka d.o.o.");
}

TEST_F(AutoPostingWindow, AnInvoiceWhosePibTwoPartnersShareAsksOnceWhichOne)
{
    // A second card of the supplier (another branch under the same PIB) on the server.
    sql::Database year(s_server->dataDir() + QStringLiteral("/firms/") + ZuvServerProcess::demoFirmId() + QStringLiteral("/2026.db"));
    const QString pib = year.scalar(QStringLiteral("SELECT pib FROM s_pp WHERE sifra = '    1'"));
    year.execute(QStringLiteral("INSERT INTO s_pp(sifra, naziv, pib, _rev) SELECT '  901', 'Dobavljač — druga poslovnica', ?, "
                                "MAX(_rev) + 1 FROM s_pp"),
                 {pib});
    const auto removeCard = qScopeGuard([&] { year.execute(QStringLiteral("DELETE FROM s_pp WHERE sifra = '  901'")); });
    const auto closeLocal = openLocalDatabase(session(QStringLiteral("eF")));
    AutoPostingRepository(session(QStringLiteral("eF")), QStringLiteral("SEF")).refreshMetadata();
    AutoPostingApp* app = open(QStringLiteral("eF"));
    QString id;
    for (const char* candidate : {"90030001", "90030002", "90030003"}) {
        if (id.isEmpty() && syncAndMark(app, {QString::fromLatin1(candidate)}) == 1)
            id = QString::fromLatin1(candidate);
    }
    ASSERT_FALSE(id.isEmpty()) << "one of the supplier's invoices is still to be posted";

    // Esc on the question stops the run: nothing is reviewed or written.
    button(app, "Pokreni knjiženje")->click();
    QDialog* choice = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (choice = shownDialog("postingPartnerChoice")) != nullptr; }, 30000))
        << app->errorText().toStdString();
    EXPECT_EQ(choice->windowTitle(), QStringLiteral("Izaberite partnera — PIB/JBKJS ") + pib.trimmed());
    auto* partners = choice->findChild<ZuvTable*>();
    ASSERT_EQ(partners->displayedCount(), 2);
    QTest::keyClick(partners, Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([&] { return !app->isBusy(); }, 15000));
    EXPECT_EQ(shownDialog("autoPostingBatchDialog"), nullptr);
    EXPECT_TRUE(app->errorText().isEmpty()) << app->errorText().toStdString();

    // Enter on the second card picks it; the review follows. Cancelled, and started again, the
    // document is not asked about a second time.
    button(app, "Pokreni knjiženje")->click();
    ASSERT_TRUE(waitUntil([&] { return (choice = shownDialog("postingPartnerChoice")) != nullptr; }, 30000))
        << app->errorText().toStdString();
    partners = choice->findChild<ZuvTable*>();
    int second = -1;
    for (int i = 0; i < partners->displayedCount(); ++i) {
        if (partners->cellText(i, 0) == u"901")
            second = i;
    }
    ASSERT_GE(second, 0);
    QTest::keyClick(partners, Qt::Key_Home);
    for (int i = 0; i < second; ++i)
        QTest::keyClick(partners, Qt::Key_Down);
    QTest::keyClick(partners, Qt::Key_Return);
    QDialog* review = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (review = shownDialog("autoPostingBatchDialog")) != nullptr; }, 30000))
        << app->errorText().toStdString();
    auto* rows = review->findChild<ZuvTable*>();
    ASSERT_EQ(rows->displayedCount(), 1);
    EXPECT_EQ(rows->cellText(0, 7), "Spremno");
    review->reject();
    ASSERT_TRUE(waitUntil([&] { return !app->isBusy(); }, 15000));
    ASSERT_TRUE(app->marks().size() == 1 || syncAndMark(app, {id}) == 1);
    button(app, "Pokreni knjiženje")->click();
    ASSERT_TRUE(waitUntil([&] {
        return shownDialog("postingPartnerChoice") != nullptr || (review = shownDialog("autoPostingBatchDialog")) != nullptr;
    }, 30000)) << app->errorText().toStdString();
    EXPECT_EQ(shownDialog("postingPartnerChoice"), nullptr) << "the document was asked about once";
    ASSERT_NE(review, nullptr);
    review->reject();
    ASSERT_TRUE(waitUntil([&] { return !app->isBusy(); }, 15000));
}

TEST(AutoPostingPartners, PibsAndTheRowsSentForNewPartners)
{
    const struct
    {
        const char* pib;
        bool accepted;
    } pibs[] = {{"12345678", false}, {"123456789", true}, {"1234567890123", true}, {"12345678901234", false},
                {"RS123456789", false}, {"12345678a", false}, {"1234%6789", false}, {"", false}};
    for (const auto& p : pibs)
        EXPECT_EQ(postingPibAccepted(QString::fromLatin1(p.pib)), p.accepted) << p.pib;

    const QJsonObject plain = autoPostingPartnerValues({{"pib", "100000024"}, {"naziv", "Nova Nabavka d.o.o."}});
    EXPECT_EQ(plain, (QJsonObject{{"pib", "100000024"}, {"id", ""}, {"naziv", "Nova Nabavka d.o.o."}, {"pdv", "D"}}));
    const QJsonObject full = autoPostingPartnerValues({{"pib", "100000024"}, {"id", "12345"}, {"naziv", "N"}, {"pdv", "N"},
                                                       {"mesto", "Novi Sad"}, {"adresa", "Bulevar 1"},
                                                       {"bank_accounts", QVariantList{"160-1", "160-2", "160-3", "160-4", "160-5"}}});
    EXPECT_EQ(full.value("posta").toString(), "Novi Sad");
    EXPECT_EQ(full.value("adresa").toString(), "Bulevar 1");
    EXPECT_FALSE(full.contains("matbr")) << "a key the row lacks is not sent";
    EXPECT_EQ(full.value("zirorac3").toString(), "160-3");
    EXPECT_FALSE(full.contains("zirorac4")) << "accounts beyond the third are not sent";
}

// The demo firm as an operator meets it, on a server of its own: two received invoices, one of the
// supplier posted to finance and one of the goods supplier posted to the goods application, then
// the group undone.
class AutoPostingDemoRun : public AutoPostingWindow
{
};

TEST_F(AutoPostingDemoRun, TwoReceivedInvoicesArePostedTheGoodsOneOpensInTheGoodsWindowThenTheGroupIsUndone)
{
    const auto closeLocal = openLocalDatabase(session(QStringLiteral("RFe")));
    AutoPostingApp* app = open(QStringLiteral("RFe"));
    ASSERT_EQ(syncAndMark(app, {QStringLiteral("90030002"), QStringLiteral("90030005")}), 2) << app->errorText().toStdString();
    QSignalSpy goods(&AutoPostingStockNavigation::instance(), &AutoPostingStockNavigation::changes);
    QSignalSpy finance(&ZuvPostingRefresh::instance(), &ZuvPostingRefresh::changes);

    QPushButton* post = button(app, "Pokreni knjiženje");
    ASSERT_TRUE(waitUntil([&] { return post->isEnabled(); }, 15000));
    QTest::keyClick(post, Qt::Key_Space);
    QDialog* review = nullptr;
    const bool shownReview = waitUntil([&] { return (review = shownDialog("autoPostingBatchDialog")) != nullptr; }, 30000);
    // A goods proposal that asks for a check shows "Provera robnog dokumenta" first: its findings.
    QStringList findings;
    for (QWidget* w : QApplication::allWidgets())
        if (auto* p = qobject_cast<AutoPostingStockPreview*>(w))
            findings << p->proposal().value(QStringLiteral("findings")).toStringList();
    ASSERT_TRUE(shownReview) << app->errorText().toStdString() << findings.join(u';').toStdString();
    EXPECT_EQ(labelText(review, "autoPostingBatchSummary"), "Dokumenata: 2 • Za knjiženje: 2 • Ostaje neobrađeno: 0");
    auto* grid = review->findChild<ZuvTable*>();
    ASSERT_EQ(grid->displayedCount(), 2);
    QStringList destinations{grid->cellText(0, 2), grid->cellText(1, 2)};
    destinations.sort();
    EXPECT_EQ(destinations, (QStringList{"Finansijsko", "Robno"})) << "the goods supplier's invoice goes to the goods application";
    QPushButton* go = button(review, "Nastavi (");
    ASSERT_TRUE(waitUntil([&] { return review->focusWidget() == go; }, 15000));
    QDialog* result = resultAfterOneReview(app, review);
    ASSERT_TRUE(result) << app->errorText().toStdString();
    EXPECT_EQ(labelText(result, "autoPostingBatchSummary"), "Dokumenata: 2 • Proknjiženo: 2 • Nije proknjiženo: 0");
    // The written goods document is opened in the goods window; the finance order is announced.
    ASSERT_EQ(goods.size(), 1);
    const auto request = AutoPostingStockNavigation::instance().current();
    ASSERT_TRUE(request);
    EXPECT_EQ(request->target.value("vrsta").toString(), "KAL");
    EXPECT_FALSE(request->target.value("broj").toString().trimmed().isEmpty());
    EXPECT_EQ(finance.size(), 1);
    test::saveScreenshot(result, QStringLiteral("auto_posting_demo_result"));
    ASSERT_TRUE(waitUntil([&] { return result->focusWidget() == button(result, "Zatvori"); }, 15000));
    QTest::keyClick(result->focusWidget(), Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return !app->isBusy() && rowIndex(app, QStringLiteral("90030005")) < 0; }, 15000))
        << app->errorText().toStdString();
    EXPECT_EQ(rowIndex(app, QStringLiteral("90030002")), -1) << "written rows leave the list";

    // Undo of the group: both documents come back to the list.
    QPushButton* undo = button(app, "Poništi knjiženje");
    ASSERT_TRUE(waitUntil([&] { return undo->isEnabled(); }, 15000)) << undo->toolTip().toStdString();
    QTest::keyClick(undo, Qt::Key_Space);
    QDialog* dialog = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (dialog = shownDialog("autoPostingUndoDialog")) != nullptr; }, 15000));
    EXPECT_EQ(dialog->windowTitle(), "UNDO — poslednja grupa knjiženja");
    ASSERT_EQ(dialog->findChild<ZuvTable*>()->displayedCount(), 2);
    QPushButton* apply = button(dialog, "Vrati (");
    ASSERT_TRUE(apply);
    EXPECT_EQ(apply->text(), "Vrati (2)");
    QTest::keyClick(apply, Qt::Key_Space);
    ASSERT_TRUE(waitUntil([&] {
        return !app->isBusy() && rowIndex(app, QStringLiteral("90030002")) >= 0 && rowIndex(app, QStringLiteral("90030005")) >= 0;
    }, 30000)) << app->errorText().toStdString();
    EXPECT_TRUE(app->errorText().isEmpty()) << app->errorText().toStdString();
    EXPECT_FALSE(undo->isEnabled());
}

TEST_F(AutoPostingWindow, DocumentsDroppedOnAChosenFinanceOrderArePostedIntoIt)
{
    const AppSession s = session(QStringLiteral("eF"));
    const auto closeLocal = openLocalDatabase(s);
    AutoPostingApp* app = open(QStringLiteral("eF"));
    app->load(true);
    ASSERT_TRUE(waitUntil([&] { return !app->isBusy(); }, 20000));
    // One of the finance supplier's invoices the earlier cases left unposted.
    QString id;
    for (const char* candidate : {"90030001", "90030002", "90030003"}) {
        if (id.isEmpty() && rowIndex(app, QString::fromLatin1(candidate)) >= 0)
            id = QString::fromLatin1(candidate);
    }
    ASSERT_FALSE(id.isEmpty()) << app->errorText().toStdString();
    const int index = rowIndex(app, id);
    const QString source = QStringLiteral("SEF:") + id;

    // The finance window's drop zone with order 20/44 chosen; the document is dropped there.
    const std::optional<ZuvSelectedOrder> chosen = ZuvSelectedOrder{QStringLiteral("20"), QStringLiteral("   44")};
    auto* zone = new ZuvPostingDropZone(zuvDesktopSession(s), QStringLiteral("F"), [&] { return chosen; }, new QWidget, m_window.get());
    zone->setGeometry(0, 0, 400, 300);
    zone->show();
    const std::shared_ptr<ZuvPostingDrag> drag = app->documentDrag(app->shownRows().at(index));
    ASSERT_TRUE(drag);
    ZuvPostingDrag::begin(drag, {});
    QMimeData mime;
    mime.setData(QString::fromLatin1(kZuvPostingDragMime), QByteArray());
    QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(zone, &enter);
    ASSERT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(zone, &drop);
    ZuvPostingDrag::finish(drag, true);

    QDialog* review = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (review = shownDialog("autoPostingBatchDialog")) != nullptr; }, 30000))
        << app->errorText().toStdString();
    EXPECT_EQ(review->windowTitle(), "Predlog knjiženja — Finansijsko 20/44");
    // Enter presses "Nastavi (1)" once the review is on screen.
    QPushButton* go = button(review, "Nastavi (");
    ASSERT_TRUE(waitUntil([&] { return review->focusWidget() == go; }, 15000));
    QDialog* result = resultAfterOneReview(app, review);
    ASSERT_TRUE(result) << app->errorText().toStdString();
    EXPECT_EQ(result->findChild<ZuvTable*>()->cellText(0, 7), "Proknjiženo");
    QTest::keyClick(result->focusWidget(), Qt::Key_Return);

    // The lines are in the chosen order, and nowhere else.
    sql::Database db(s_server->dataDir() + QStringLiteral("/firms/") + ZuvServerProcess::demoFirmId() + QStringLiteral("/2026.db"));
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT GROUP_CONCAT(DISTINCT vnal || '/' || TRIM(nalog)) FROM fin_glk WHERE izvor = ?"), {source}),
              QStringLiteral("20/44"));

    // Taken back, so that the other cases find the document unposted.
    const AutoPostingRepository repo(s, QStringLiteral("SEF"));
    const ZuvRecord undo = answerOf(repo, QStringLiteral("undo/preview"), apMap());
    answerOf(repo, QStringLiteral("undo/apply"),
             apMap({{"batch_id", apGet(undo, u"batch_id")}, {"revision", apGet(undo, u"revision")}, {"confirmed", true}}));
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT COUNT(*) FROM fin_glk WHERE izvor = ?"), {source}), QStringLiteral("0"));
}

// Enter on an e-invoice or a receipt of the list opens its one-document window with "Predloži
// knjiženje"; "Izlaz" brings the list back with the same row selected.
TEST_F(AutoPostingWindow, EnterOnAnInvoiceOrAReceiptOpensItsOneDocumentWindow)
{
    struct Case
    {
        const char* letters;
        QStringList candidates;
        const char* preview;
    };
    const Case cases[] = {
        {"eF", {"90030004", "90030003", "90030002", "90030001"}, "Pregled eRačuna"},
        {"xF", {"K4L7N2P8-K4L7N2P8-3105"}, "Pregled fiskalnog računa"},
    };
    for (const Case& c : cases) {
        const QString letters = QString::fromLatin1(c.letters);
        const auto closeLocal = openLocalDatabase(session(letters));
        AutoPostingApp* app = open(letters);
        app->load(true);
        ASSERT_TRUE(waitUntil([&] { return !app->isBusy(); }, 20000)) << c.letters;
        int index = -1;
        for (const QString& id : c.candidates) {
            if (index < 0)
                index = rowIndex(app, id);
        }
        ASSERT_GE(index, 0) << c.letters << " " << app->errorText().toStdString();
        const QString id = app->shownRows().at(index).value(QStringLiteral("id")).toString();
        auto* table = app->findChild<ZuvTable*>();
        table->setFocus();
        for (int i = 0; i < 100 && app->selectedIndex() != index; ++i)
            QTest::keyClick(table, app->selectedIndex() < index ? Qt::Key_Down : Qt::Key_Up);
        ASSERT_EQ(app->selectedIndex(), index) << c.letters;
        QTest::keyClick(table, Qt::Key_Return);

        QPointer<AutoPostingApp> single;
        ASSERT_TRUE(waitUntil([&] {
            for (QWidget* w : QApplication::allWidgets())
                if (auto* a = qobject_cast<AutoPostingApp*>(w); a && a != app && a->isSingleDocument() && a->isVisible())
                    single = a;
            return single != nullptr;
        }, 15000)) << c.letters << " " << app->errorText().toStdString();
        EXPECT_EQ(single->singleDocument()->document.value(QStringLiteral("id")).toString(), id) << c.letters;
        EXPECT_EQ(single->windowTitle(), QStringLiteral("eKnjiženje"));
        ASSERT_TRUE(button(single, "Predloži knjiženje")) << c.letters;
        ASSERT_TRUE(button(single->window(), QString::fromUtf8(c.preview))) << c.letters;
        ASSERT_TRUE(waitUntil([&] { return !single->isBusy(); }, 15000));
        test::saveScreenshot(single->window(), QStringLiteral("auto_posting_opened_%1").arg(letters));
        button(single, "Izlaz")->click();
        ASSERT_TRUE(waitUntil([&] { return (!single || !single->isVisible()) && !app->isBusy(); }, 15000)) << c.letters;
        EXPECT_EQ(app->shownRows().value(app->selectedIndex()).value(QStringLiteral("id")).toString(), id)
            << "the row stays selected after Izlaz";
        EXPECT_TRUE(app->errorText().isEmpty()) << app->errorText().toStdString();
        delete app;
    }
}

// Enter on an RI-ZUZ export still waiting in the container hands it to the fiscal sales import
// as a file of its own.
TEST_F(AutoPostingWindow, EnterOnAStagedFiscalSalesExportOpensItsImport)
{
    const auto closeLocal = openLocalDatabase(session(QStringLiteral("R")));
    const AutoPostingEditors::FiscalSalesImport before = AutoPostingEditors::fiscalSalesImport();
    const auto restore = qScopeGuard([&] { AutoPostingEditors::registerFiscalSalesImport(before); });
    QString imported;
    AutoPostingEditors::registerFiscalSalesImport([&imported](QWidget*, AppSession, QString path) -> QCoro::Task<bool> {
        QFile file(path);
        if (file.open(QIODevice::ReadOnly))
            imported = QString::fromUtf8(file.readAll());
        co_return false;
    });
    AutoPostingApp* app = open(QStringLiteral("R"));
    app->load(true);
    ASSERT_TRUE(waitUntil([&] { return !app->isBusy(); }, 20000));
    int index = -1;
    for (int i = 0; i < app->shownRows().size(); ++i)
        if (index < 0 && app->shownRows()[i].value(QStringLiteral("id")).toString().startsWith(u"staged-"))
            index = i;
    ASSERT_GE(index, 0) << "the demo's staged export is listed " << app->errorText().toStdString();
    auto* table = app->findChild<ZuvTable*>();
    table->setFocus();
    for (int i = 0; i < 100 && app->selectedIndex() != index; ++i)
        QTest::keyClick(table, app->selectedIndex() < index ? Qt::Key_Down : Qt::Key_Up);
    ASSERT_EQ(app->selectedIndex(), index);
    QTest::keyClick(table, Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return !imported.isEmpty() && !app->isBusy(); }, 15000)) << app->errorText().toStdString();
    EXPECT_TRUE(imported.trimmed().startsWith(u'<')) << imported.left(200).toStdString();
    EXPECT_TRUE(app->errorText().isEmpty()) << app->errorText().toStdString();
}

// A document of PIB + JBKJS whose PIB a partner without a JBKJS has: the JBKJS is written into
// that partner after the operator's Enter on "Upiši JBKJS", and no second partner is added; Esc
// on the question writes nothing and stops.
TEST_F(AutoPostingWindow, AJbkjsIsWrittenIntoThePartnerOfThePibInsteadOfASecondPartner)
{
    const QString pib = QStringLiteral("108765439");
    sql::Database year(s_server->dataDir() + QStringLiteral("/firms/") + ZuvServerProcess::demoFirmId() + QStringLiteral("/2026.db"));
    year.execute(QStringLiteral("INSERT INTO s_pp(sifra, naziv, pib, _rev) SELECT '  902', 'Dom zdravlja', ?, MAX(_rev) + 1 FROM s_pp"), {pib});
    const auto removeCard = qScopeGuard([&] { year.execute(QStringLiteral("DELETE FROM s_pp WHERE pib = ?"), {pib}); });
    const AppSession s = session(QStringLiteral("eF"));
    const auto closeLocal = openLocalDatabase(s);
    SifarnikRepository(s).syncTable(QStringLiteral("s_pp"), true).waitForFinished();
    const QList<QVariantMap> missing{{{"pib", pib}, {"id", "10520"}, {"naziv", "Dom zdravlja"}}};
    for (const bool confirm : {false, true}) {
        std::optional<bool> answer;
        [](QWidget* context, AppSession session, QList<QVariantMap> rows, std::optional<bool>* out) -> QCoro::Task<void> {
            *out = co_await provisionAutoPostingDictionaryRows(context, session, rows, false);
        }(m_window.get(), s, missing, &answer);
        QWidget* question = nullptr;
        ASSERT_TRUE(waitUntil([&] {
            for (QWidget* w : QApplication::allWidgets())
                if (w->objectName() == u"autoPostingJbkjsQuestion" && w->isVisible())
                    question = w;
            return question != nullptr || answer;
        }, 15000));
        ASSERT_TRUE(question) << "answered " << answer.value_or(false);
        QStringList texts;
        for (QLabel* l : question->findChildren<QLabel*>())
            texts << l->text();
        EXPECT_TRUE(texts.join(u'\n').contains(QStringLiteral("Partner: 902 — Dom zdravlja\nPIB: ") + pib
                                               + QStringLiteral("\nUpisati JBKJS 10520 ovom partneru?")))
            << texts.join(u'|').toStdString();
        ASSERT_TRUE(waitUntil([&] {
            return qobject_cast<QPushButton*>(QApplication::focusWidget()) && question->isAncestorOf(QApplication::focusWidget());
        }));
        // The focus starts on "Upiši JBKJS"; Enter presses it, Esc closes the question.
        auto* focused = qobject_cast<QPushButton*>(QApplication::focusWidget());
        ASSERT_TRUE(focused);
        EXPECT_EQ(focused->text(), QStringLiteral("Upiši JBKJS"));
        QTest::keyClick(question, confirm ? Qt::Key_Return : Qt::Key_Escape);
        ASSERT_TRUE(waitUntil([&] { return answer.has_value(); }, 15000));
        EXPECT_EQ(*answer, confirm);
        EXPECT_EQ(year.scalar(QStringLiteral("SELECT COUNT(*) FROM s_pp WHERE pib = ?"), {pib}), QStringLiteral("1"));
        EXPECT_EQ(year.scalar(QStringLiteral("SELECT TRIM(id) FROM s_pp WHERE pib = ?"), {pib}), confirm ? QStringLiteral("10520") : QString());
    }
}

// A row of the review opens its document as from the list. Closed unchanged, the review stays;
// when the schemas were saved meanwhile, the review closes, nothing is written and the window
// says why.
TEST_F(AutoPostingWindow, ARowOpenedFromTheReviewThatChangedClosesTheReviewWithoutWriting)
{
    const auto closeLocal = openLocalDatabase(session(QStringLiteral("eF")));
    AutoPostingApp* app = open(QStringLiteral("eF"));
    // An invoice the tests before this one left unposted.
    QString id;
    for (const char* candidate : {"90030004", "90030003", "90030002", "90030001"}) {
        if (id.isEmpty() && syncAndMark(app, {QString::fromLatin1(candidate)}) == 1)
            id = QString::fromLatin1(candidate);
    }
    ASSERT_FALSE(id.isEmpty()) << app->errorText().toStdString();
    button(app, "Pokreni knjiženje")->click();
    QDialog* review = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (review = shownDialog("autoPostingBatchDialog")) != nullptr; }, 30000))
        << app->errorText().toStdString();
    auto* grid = review->findChild<ZuvTable*>();
    const auto openRow = [&]() -> QPointer<AutoPostingApp> {
        grid->setFocus();
        QTest::keyClick(grid, Qt::Key_Return);
        QPointer<AutoPostingApp> single;
        EXPECT_TRUE(waitUntil([&] {
            for (QWidget* w : QApplication::allWidgets())
                if (auto* a = qobject_cast<AutoPostingApp*>(w); a && a != app && a->isSingleDocument() && a->isVisible())
                    single = a;
            return single != nullptr && !single->isBusy();
        }, 15000)) << app->errorText().toStdString();
        return single;
    };
    QPointer<AutoPostingApp> single = openRow();
    ASSERT_TRUE(single);
    EXPECT_EQ(single->singleDocument()->document.value(QStringLiteral("id")).toString(), id);
    button(single, "Izlaz")->click();
    ASSERT_TRUE(waitUntil([&] { return !single || !single->isVisible(); }, 15000));
    QTest::qWait(200);
    ASSERT_EQ(shownDialog("autoPostingBatchDialog"), review) << "nothing changed: the review stays";

    single = openRow();
    ASSERT_TRUE(single);
    // The agency's schemas saved again elsewhere while the document is open.
    const AutoPostingRepository repo(session(QStringLiteral("eF")), QStringLiteral("SEF"));
    const ZuvRecord rules = answerOf(repo, QStringLiteral("rules/read"), apMap({{"refresh", true}}));
    answerOf(repo, QStringLiteral("rules/save"),
             apMap({{"scope", QStringLiteral("USER")}, {"revision", apGet(apGet(rules, u"user"), u"revision")},
                    {"rules", apGet(apGet(rules, u"user"), u"rules")}}));
    button(single, "Izlaz")->click();
    ASSERT_TRUE(waitUntil([&] { return shownDialog("autoPostingBatchDialog") == nullptr && !app->isBusy(); }, 15000));
    EXPECT_EQ(app->errorText(), QStringLiteral("Dokument ili šema su promenjeni. Ponovite pripremu knjiženja."));
    EXPECT_GE(rowIndex(app, id), 0) << "nothing was written";
    test::saveScreenshot(app->window(), QStringLiteral("auto_posting_review_changed"));
}
