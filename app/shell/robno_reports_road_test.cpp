// The demo operator's way from the goods window to a report's PDF, as ./run sets it up: the demo
// server's report programs in its signed program tree, a fresh device whose settings file names no
// program folder, the login and the firm bringing that tree down, and the goods window's reports
// menu running the report locally to its PDF.
#include "goods/robno_app.h"

#include "goods/rob_main_inline_table.h"
#include "goods/robno_document_page.h"
#include "legacy/interpreter/zuv_number.h"
#include "platform/sql/sqlite_db.h"

#include "app/server/server_test_support.h"
#include "app/session/zuv_device_config.h"
#include "app/assets/zuv_asset_report_session.h"
#include "app/assets/zuv_asset_sync.h"
#include "app/assets/zuv_asset_test_support.h"
#include "app/assets/zuv_asset_trust.h"
#include "app/shell/zuv_app_entry.h"
#include "app/session/zuv_task_wait.h"
#include "reports/host/zuv_apl_local.h"
#include "reports/editor/zuv_report_debug_dialog.h"
#include "reports/editor/zuv_report_editor_window.h"
#include "reports/screens/zuv_reports_menu.h"
#include "reports/screens/zuv_reports_menu_dialog.h"
#include "ui/desktop/desktop_test_support.h"
#include "ui/desktop/pdf_zoom_viewer.h"
#include "ui/desktop/zuv_confirm_dialog.h"
#include "ui/desktop/zuv_keyboard_state.h"
#include "ui/desktop/zuv_parent_dialog.h"
#include "ui/desktop/zuv_pdf_dialog.h"
#include "ui/table/zuv_table.h"
#include "testing/zuv_server_process.h"
#include "testing/zuv_test_support.h"
#include "app/shell/zuv_window_services.h"
#include "goods/robno_services.h"
#include "ui/desktop/zuv_services.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QLabel>
#include <QPdfDocument>
#include <QRegularExpression>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QFileInfo>
#include <QPrinter>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

using namespace zuv;
using zuv::test::ZuvServerProcess;

namespace {

using QuietCheck = assets::assettest::QuietAssetCheck;

class GoodsReportsRoad : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(server.isRunning()) << server.error().toStdString();
        // What ./run does to the demo server's data: the firm's report programs join the signed tree.
        const QString firmPrograms = QDir(server.dataDir()).filePath(QStringLiteral("firms/") + ZuvServerProcess::demoFirmId() + QStringLiteral("/APL"));
        const QString signedPrograms = QDir(server.dataDir()).filePath(QStringLiteral("assets/APL"));
        ASSERT_TRUE(QDir().mkpath(signedPrograms));
        for (const QString& name : QDir(firmPrograms).entryList(QDir::Files))
            ASSERT_TRUE(QFile::copy(QDir(firmPrograms).filePath(name), QDir(signedPrograms).filePath(name))) << name.toStdString();

        // A fresh device: its settings file names no program folder.
        localAppData = std::make_unique<test::ScopedEnv>("LOCALAPPDATA", device.filePath(QStringLiteral("local")));
        ini = device.filePath(QStringLiteral("ZUVWEB/Data/ROZERAD.INI"));
        assets::assettest::writeFile(ini, "[GENERAL]\nactivated=1\n");
        ZuvDeviceConfig::setActiveIniPath(ini);
        ASSERT_FALSE(QDir(zuvInstallationRoots(ini)->apl).exists()) << "no program folder before the login";

        // The login and the firm, as the login window prepares them.
        token = server::test::login(server);
        assets::setCentralAssetKey(assets::decodeAssetKey(
            assets::assettest::call(server.url() + QStringLiteral("/rob/reports/local/assets/authority"), "GET").value(QStringLiteral("public_key")).toString()));
        assets::ZuvAssetSync::Environment environment;
        environment.installation = [] { return zuvInstallationRoots(zuvIniFile(ZuvDeviceConfig::activeIniPath())); };
        environment.supportFolder = device.filePath(QStringLiteral("support"));
        environment.dialog = [](QWidget*, const QString&) { return std::make_unique<QuietCheck>(); };
        sync = std::make_shared<assets::ZuvAssetSync>(environment);
        window = test::shownWindow(QSize(1400, 900));
        new QVBoxLayout(window.get());
        const QString firm = ZuvServerProcess::demoFirmId();
        const QString user = ZuvServerProcess::demoUserId();
        // The firms the login offers the main operator: the demo firm, the demo user's second one and
        // the firm of another owner he reads.
        awaitTask(sync->prepareLogin(window.get(), {firm, QStringLiteral("00125"), QStringLiteral("00131")}, QStringLiteral("00"), server.url(), token,
                                                     user));
        awaitTask(sync->prepareFirm(window.get(), firm, firm, QStringLiteral("00"), {}, server.url(), token, user));
        EXPECT_TRUE(QFile::exists(zuvInstallationRoots(ini)->apl + QStringLiteral("/IZVESTAJI.MNU")));

        // The program's own report host, connected as the shell connects it.
        const std::shared_ptr<ZuvReportChannel> channel =
            zuvNewLocalReportChannel([sync = sync](ZuvReportHost& host) { zuvConnectReportHost(host, sync); });
        RobnoServices goods = zuvRobnoServices();
        goods.prepareWindow = [](RobnoApp*) {};
        auto* services = new ZuvServices(window.get());
        services->provide(std::move(goods));
        services->provide(zuvReportChannelServices(channel));

        session.userId = user;
        session.operId = QStringLiteral("00");
        session.token = token;
        session.masterServerUrl = server.url();
        session.workServerUrl = server.url();
        session.storedFirmId = firm;
        session.storedFirmName = QStringLiteral("Demo Trgovina d.o.o.");
        session.posGod = QStringLiteral("2026");
        session.hasYearDatabase = true;
        session.operApl = QStringLiteral("RFKZrfeox");
    }
    void TearDown() override
    {
        window.reset();
        if (sync)
            sync->clearSession();
        assets::setCentralAssetKey({});
        ZuvDeviceConfig::setActiveIniPath({});
    }

    // The goods window of the demo firm's year, its lists loaded.
    RobnoApp* openGoods()
    {
        auto* goods = new RobnoApp(session);
        window->layout()->addWidget(goods);
        goods->show();
        EXPECT_TRUE(QTest::qWaitFor([goods] { return !goods->loading() && !goods->dokumenti().isEmpty(); }, 30000))
            << goods->errorText().toStdString();
        return goods;
    }

    // The kinds: End reaches the sales invoices (VPF); its open order 11 is chosen by keys.
    static bool showOpenInvoiceOrder(RobnoApp* goods)
    {
        ZuvTable* kinds = goods->list(0)->table();
        kinds->setFocus();
        QTest::keyClick(kinds, Qt::Key_End);
        const auto orderShown = [goods] {
            return !goods->loading() && goods->nalogIndex() >= 0 && goods->nalozi().value(goods->nalogIndex()).vnal.trimmed() == u"VPF"
                   && goods->nalozi().value(goods->nalogIndex()).nalog.trimmed() == u"11";
        };
        if (!QTest::qWaitFor([&] { return !goods->loading() && goods->vrstaIndex() >= 0; }, 30000))
            return false;
        ZuvTable* orders = goods->list(1)->table();
        orders->setFocus();
        QTest::keyClick(orders, Qt::Key_Home);
        for (int i = 0; i < 4 && !QTest::qWaitFor(orderShown, 3000); ++i)
            QTest::keyClick(orders, Qt::Key_Down);
        return orderShown();
    }

    // The e-invoice draft the server keeps for the invoice of that number; empty when there is none.
    QString draftXml(const QString& brdok)
    {
        server::HttpRequest request;
        request.method = "GET";
        request.url = QUrl(server.url() + QStringLiteral("/erac/drafts/file?firm_id=%1&pos_god=2026&filename=%2.xml")
                                              .arg(ZuvServerProcess::demoFirmId(), QString(brdok.trimmed()).replace(u'/', u'_')));
        request.headers.append(qMakePair(QByteArray("Authorization"), "Bearer " + token.toUtf8()));
        const server::HttpResponse draft = server::HttpClient::perform(request);
        return draft.status == 200 ? QString::fromUtf8(draft.body) : QString();
    }

    // The demo's first sales invoice PO-1/2026 opened by keys, and "Priprema eRačuna" run from its
    // reports menu: the message the run ends with, its page left open.
    QString prepareFirstInvoicesEInvoice(RobnoDocumentPage** opened)
    {
        RobnoApp* goods = openGoods();
        if (!showOpenInvoiceOrder(goods))
            return QStringLiteral("no order");
        ZuvTable* docs = goods->list(2)->table();
        docs->setFocus();
        QTest::keyClick(docs, Qt::Key_Home);
        if (goods->dokumenti().value(goods->dokIndex()).brdok.trimmed() != u"PO-1/2026")
            return QStringLiteral("not PO-1/2026");
        QTest::keyClick(docs, Qt::Key_Return, Qt::ControlModifier);
        RobnoDocumentPage* page = nullptr;
        if (!QTest::qWaitFor([&] { return (page = window->findChild<RobnoDocumentPage*>()) && !page->loading() && page->detail(); }, 30000))
            return QStringLiteral("no page");
        *opened = page;
        if (!documentMenu(page))
            return QStringLiteral("no menu");
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_End);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        return nextMessage();
    }

    // The document's reports menu with its entries: the one still open, else Alt+I on the page.
    bool documentMenu(RobnoDocumentPage* page)
    {
        const auto shownMenu = [&] {
            for (ZuvReportsMenuDialog* m : window->findChildren<ZuvReportsMenuDialog*>())
                if (m->isVisible() && !m->loading() && !m->rows().isEmpty())
                    return m;
            return static_cast<ZuvReportsMenuDialog*>(nullptr);
        };
        if (!QTest::qWaitFor([&] { return shownMenu() != nullptr; }, 2000)) {
            page->table()->setFocus();
            QTest::keyClick(page->table(), Qt::Key_I, Qt::AltModifier);
            if (!QTest::qWaitFor([&] { return shownMenu() != nullptr; }, 30000))
                return false;
        }
        test::settle();
        return true;
    }

    // The message the run shows next, once its button holds the keyboard; its texts joined by "|".
    QString nextMessage()
    {
        ZuvConfirmDialog* message = nullptr;
        // Over the window, or a separate dialog where the operator's preferences ask for one.
        const bool shown = QTest::qWaitFor([&] {
            message = nullptr;
            for (QWidget* w : QApplication::allWidgets())
                if (auto* dialog = qobject_cast<ZuvConfirmDialog*>(w); dialog && dialog->isVisible() && dialog->isAncestorOf(QApplication::focusWidget()))
                    message = dialog;
            return message != nullptr;
        }, 60000);
        if (!shown)
            return QString();
        QStringList texts;
        for (QLabel* label : message->findChildren<QLabel*>())
            texts.append(label->text());
        return texts.join(u'|');
    }

    ZuvServerProcess server;
    QTemporaryDir device;
    std::unique_ptr<test::ScopedEnv> localAppData;
    QString ini;
    QString token;
    std::shared_ptr<assets::ZuvAssetSync> sync;
    std::unique_ptr<QWidget> window;
    AppSession session;
};

TEST_F(GoodsReportsRoad, TheDemoOperatorReachesAReportsPdfFromTheGoodsWindow)
{
    RobnoApp* goods = openGoods();

    // Alt+I on the orders: the module's reports menu, its first report run to its PDF.
    ZuvTable* orders = goods->list(1)->table();
    orders->setFocus();
    QTest::keyClick(orders, Qt::Key_I, Qt::AltModifier);
    ZuvReportsMenuDialog* menu = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] {
        menu = window->findChild<ZuvReportsMenuDialog*>();
        return menu && !menu->loading();
    }, 30000));
    ASSERT_EQ(menu->errorText(), QString());
    ASSERT_FALSE(menu->rows().isEmpty());
    EXPECT_EQ(menu->rows().first().toMap().value(QStringLiteral("label")).toString(), QStringLiteral("Porudžbina robe"))
        << QJsonDocument::fromVariant(menu->rows()).toJson().toStdString();
    test::saveScreenshot(window.get(), QStringLiteral("goods_reports_menu_demo"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Home);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor([&] { return window->findChild<ZuvPdfPage*>() != nullptr; }, 30000))
        << (window->findChild<ZuvReportsMenuDialog*>() ? window->findChild<ZuvReportsMenuDialog*>()->errorText().toStdString() : "");
    ZuvPdfPage* page = window->findChild<ZuvPdfPage*>();
    EXPECT_TRUE(page->viewer()->isVisible());
    EXPECT_TRUE(QTest::qWaitFor([page] { return page->viewer()->idle() && !page->viewer()->sheetTops().isEmpty(); }, 30000)) << "the PDF is drawn";
    test::settle();
    test::saveScreenshot(window.get(), QStringLiteral("goods_reports_demo_pdf"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    test::settle();

}

// The invoice a new user types: three items at the articles' 20 % and 10 %, as the grid sends them
// (the item's own tariff left empty). "Prikaz-štampa dokumenta" prints it from the firm's document
// menu to a PDF that keeps its text, and its e-invoice is prepared with one S subtotal per rate
// and no exemption reason.
TEST_F(GoodsReportsRoad, ATypedInvoiceOfTwoRatesPrintsAndPreparesItsEInvoice)
{
    RobnoApp* goods = openGoods();
    ASSERT_TRUE(showOpenInvoiceOrder(goods));
    // Insert in the documents: warehouse 4, kind FAK, the proposed number, partner 45, today and
    // the invoice's number as its linked document.
    const qsizetype documents = goods->dokumenti().size();
    ZuvTable* docs = goods->list(2)->table();
    docs->setFocus();
    QTest::keyClick(docs, Qt::Key_Insert);
    ASSERT_TRUE(QTest::qWaitFor([&] { return docs->hasNewRow() && docs->cellEditor(); }, 10000));
    for (const char* typed : {"4", "FAK", "", "45", "", "PO-77/2026"}) {
        QWidget* editor = docs->cellEditor();
        if (!editor)
            break;
        QTest::keyClicks(editor, QString::fromLatin1(typed));
        QTest::keyClick(editor, Qt::Key_Return);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !docs->isBusy(); }, 30000));
    }
    ASSERT_TRUE(QTest::qWaitFor([&] { return !docs->hasNewRow() && !goods->loading() && goods->dokumenti().size() == documents + 1; }, 30000))
        << docs->errorText().toStdString() << goods->errorText().toStdString();
    const RobDokument invoice = goods->dokumenti().value(goods->dokIndex());
    ASSERT_EQ(invoice.vrsta.trimmed(), QStringLiteral("FAK"));
    ASSERT_EQ(invoice.sifpp.trimmed(), QStringLiteral("45"));
    ASSERT_EQ(invoice.brdok.trimmed(), QStringLiteral("PO-77/2026"));
    docs->setFocus();
    QTest::keyClick(docs, Qt::Key_Return, Qt::ControlModifier);
    RobnoDocumentPage* page = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] {
        page = window->findChild<RobnoDocumentPage*>();
        return page && !page->loading() && page->detail();
    }, 30000));
    const qsizetype before = page->detail()->rows.size();

    // Three items by keys: code, quantity and price, then Enter over the discount, VAT and value.
    ZuvTable* grid = page->table();
    const auto type = [&](const QString& text) {
        QWidget* editor = grid->cellEditor();
        if (!editor)
            return false;
        if (!text.isEmpty()) {
            QTest::keyClick(editor, Qt::Key_A, Qt::ControlModifier);
            QTest::keyClicks(editor, text);
        }
        QTest::keyClick(editor, Qt::Key_Return);
        return QTest::qWaitFor([&] { return !grid->isBusy(); }, 30000);
    };
    const struct
    {
        const char* code;
        const char* quantity;
        const char* price;
    } items[] = {{"1001", "2", "100"}, {"1002", "3", "50"}, {"1003", "1", "80"}};
    qsizetype count = before;
    for (const auto& item : items) {
        grid->setFocus();
        QTest::keyClick(grid, Qt::Key_Insert);
        ASSERT_TRUE(QTest::qWaitFor([&] { return grid->hasNewRow(); }, 10000));
        ASSERT_TRUE(type(QString::fromLatin1(item.code)));
        ASSERT_TRUE(type(QString::fromLatin1(item.quantity)));
        ASSERT_TRUE(type(QString::fromLatin1(item.price)));
        for (int i = 0; i < 8 && grid->hasNewRow() && type(QString()); ++i) {
        }
        ++count;
        ASSERT_TRUE(QTest::qWaitFor([&] { return !grid->hasNewRow() && !page->loading() && page->detail()->rows.size() == count; }, 30000))
            << grid->errorText().toStdString();
    }
    QStringList stored;
    for (const QVariantMap& r : page->detail()->rows.mid(before))
        stored.append(r.value("sifra").toString().trimmed() + u'@' + ZuvNumber::parse(r.value("porez").toString()).toString() + u'/'
                      + r.value("tbr").toString().trimmed());
    EXPECT_EQ(stored, (QStringList{"1001@20/1", "1002@20/1", "1003@10/2"}));

    // Alt+I: the document's menu; its first entry, "Faktura", prints the invoice to its PDF.
    grid->setFocus();
    QTest::keyClick(grid, Qt::Key_I, Qt::AltModifier);
    ZuvReportsMenuDialog* menu = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] {
        menu = window->findChild<ZuvReportsMenuDialog*>();
        return menu && !menu->loading() && !menu->rows().isEmpty();
    }, 30000));
    QStringList labels;
    for (const QVariant& r : menu->rows())
        labels.append(r.toMap().value(QStringLiteral("label")).toString());
    EXPECT_EQ(labels.value(0), QStringLiteral("Faktura")) << labels.join(u'|').toStdString();
    EXPECT_TRUE(labels.contains(QStringLiteral("Priprema eRačuna"))) << labels.join(u'|').toStdString();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Home);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    ZuvPdfPage* pdf = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (pdf = window->findChild<ZuvPdfPage*>()) != nullptr; }, 30000))
        << (window->findChild<ZuvReportsMenuDialog*>() ? window->findChild<ZuvReportsMenuDialog*>()->errorText().toStdString() : "");
    EXPECT_TRUE(QTest::qWaitFor([pdf] { return pdf->viewer()->idle() && !pdf->viewer()->sheetTops().isEmpty(); }, 30000));
    test::settle();
    test::saveScreenshot(window.get(), QStringLiteral("goods_invoice_pdf"));
    // Ctrl+P printed to a PDF file: the invoice stays text, its number, items and amount to pay.
    const QString printed = device.filePath(QStringLiteral("faktura.pdf"));
    (new ZuvServices(window.get()))->provide(ZuvPdfDevices{.printer = [printed](const QString&) {
        auto printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
        printer->setOutputFormat(QPrinter::PdfFormat);
        printer->setOutputFileName(printed);
        return printer;
    }});
    QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : static_cast<QWidget*>(pdf), Qt::Key_P, Qt::ControlModifier);
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFileInfo(printed).size() > 0; }, 10000));
    QPdfDocument document;
    ASSERT_EQ(document.load(printed), QPdfDocument::Error::None);
    QString text;
    for (int i = 0; i < document.pageCount(); ++i)
        text += document.getAllText(i).text();
    for (const QString& expected : {QStringLiteral("Faktura"), invoice.brdok.trimmed(), QStringLiteral("1001"), QStringLiteral("1003"),
                                    QStringLiteral("Ukupno"), QStringLiteral("508")})
        EXPECT_TRUE(text.contains(expected)) << expected.toStdString() << "\n" << text.toStdString();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !window->findChild<ZuvPdfPage*>(); }, 10000));

    // "Priprema eRačuna" from the same menu: the e-invoice is prepared and its draft kept.
    ASSERT_TRUE(documentMenu(page));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_End);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    const QString message = nextMessage();
    test::saveScreenshot(window.get(), QStringLiteral("goods_invoice_einvoice_prepared"));
    EXPECT_TRUE(message.split(u'|').contains(QStringLiteral("eRačun ") + invoice.brdok.trimmed() + QStringLiteral(" je pripremljen za slanje na SEF.")))
        << message.toStdString();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    const QString xml = draftXml(invoice.brdok);
    ASSERT_FALSE(xml.isEmpty());
    EXPECT_EQ(xml.count(QStringLiteral("<cac:TaxSubtotal>")), 2) << xml.toStdString();
    EXPECT_FALSE(xml.contains(QStringLiteral("TaxExemptionReason"))) << xml.toStdString();
    test::settle();
}

// The demo's exempt articles stand under the exempt tariff, whose name carries the category and
// the SEF reason: the first sales invoice, which sells one of them, becomes an e-invoice with the
// exemption on its 0 % items.
TEST_F(GoodsReportsRoad, TheDemosExemptArticleGoesIntoTheEInvoiceWithItsReason)
{
    RobnoDocumentPage* page = nullptr;
    const QString message = prepareFirstInvoicesEInvoice(&page);
    EXPECT_TRUE(message.split(u'|').contains(QStringLiteral("eRačun PO-1/2026 je pripremljen za slanje na SEF."))) << message.toStdString();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    const QString xml = draftXml(QStringLiteral("PO-1/2026"));
    ASSERT_FALSE(xml.isEmpty());
    EXPECT_TRUE(xml.contains(QStringLiteral("PDV-RS-24-1-16"))) << xml.toStdString();
    EXPECT_TRUE(xml.contains(QStringLiteral("<cbc:ID>E</cbc:ID>"))) << xml.toStdString();
    test::settle();
}

// An invoice whose e-invoice cannot be prepared (an exempt item that lost its tariff, so no
// exemption reason) is still printed from the same menu.
TEST_F(GoodsReportsRoad, AnEInvoiceThatFailsLeavesThePaperPrint)
{
    {
        sql::Database year(QDir(server.dataDir()).filePath(QStringLiteral("firms/") + ZuvServerProcess::demoFirmId() + QStringLiteral("/2026.db")));
        const QString rev = QStringLiteral("(SELECT COALESCE(MAX(_rev), 0) + 1 FROM s_roba)");
        year.execute(QStringLiteral("UPDATE s_roba SET fax = '', _rev = %1 WHERE TRIM(fax) = '3'").arg(rev));
        year.execute(QStringLiteral("UPDATE rob_stavke SET tbr = '' WHERE TRIM(tbr) = '3'"));
    }
    RobnoDocumentPage* page = nullptr;
    const QString message = prepareFirstInvoicesEInvoice(&page);
    ASSERT_TRUE(page) << message.toStdString();
    EXPECT_TRUE(message.contains(QStringLiteral("XML nije pripremljen: Poreski razlog nije usaglašen sa kategorijom"))) << message.toStdString();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    test::settle();

    // "Faktura" then prints the invoice to its PDF.
    ASSERT_TRUE(documentMenu(page));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Home);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    ZuvPdfPage* pdf = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (pdf = window->findChild<ZuvPdfPage*>()) != nullptr; }, 30000));
    EXPECT_TRUE(QTest::qWaitFor([pdf] { return pdf->viewer()->idle() && !pdf->viewer()->sheetTops().isEmpty(); }, 30000));
    EXPECT_EQ(pdf->title(), QStringLiteral("Faktura veleprodaje 4/1"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    test::settle();
}

// The demo supervisor's way into a report's definition: Ctrl+Enter on the module menu's first
// report opens its layout in the editor; in its code, F9 and F5 start the debugger, which stops
// there, F10 steps, F5 runs to the end and the layout's PDF is shown from the debugger.
TEST_F(GoodsReportsRoad, TheDemoSupervisorStepsThroughAReportFromTheMenuToItsPdf)
{
    (new ZuvServices(window.get()))->provide(zuvReportEditorServices());
    RobnoApp* goods = openGoods();
    ZuvTable* orders = goods->list(1)->table();
    orders->setFocus();
    QTest::keyClick(orders, Qt::Key_I, Qt::AltModifier);
    ZuvReportsMenuDialog* menu = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] {
        menu = window->findChild<ZuvReportsMenuDialog*>();
        return menu && !menu->loading() && !menu->rows().isEmpty();
    }, 30000));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Home);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return, Qt::ControlModifier);
    ZuvReportEditorWindow* editor = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] {
        for (ZuvReportEditorWindow* e : window->findChildren<ZuvReportEditorWindow*>())
            if (e->isVisible() && !e->busy() && e->lines().lineCount() > 5)
                editor = e;
        return editor != nullptr;
    }, 30000)) << (menu ? menu->errorText().toStdString() : "");
    EXPECT_TRUE(editor->windowTitle().endsWith(u"PORUDZB.FRP", Qt::CaseInsensitive)) << editor->windowTitle().toStdString();
    ASSERT_TRUE(editor->sectionMode());
    ZuvKeyboardState::setModifiers(Qt::NoModifier);

    // Tab to "Izvorni kod", Space: the layout's code.
    for (int i = 0; i < 40 && !editor->code()->isVisible(); ++i) {
        auto* chip = qobject_cast<QPushButton*>(QApplication::focusWidget());
        QTest::keyClick(QApplication::focusWidget(), chip && chip->text() == u"Izvorni kod" ? Qt::Key_Space : Qt::Key_Tab);
    }
    ASSERT_TRUE(QTest::qWaitFor([&] { return !editor->sectionMode() && editor->code()->hasFocus(); }, 10000));
    test::saveScreenshot(editor, QStringLiteral("report_editor_demo_layout_code"));
    // Line 5 is the title's first text.
    QTest::keyClick(editor->code(), Qt::Key_Home, Qt::ControlModifier);
    for (int i = 0; i < 4; ++i)
        QTest::keyClick(editor->code(), Qt::Key_Down);
    QTest::keyClick(editor->code(), Qt::Key_F9);
    QTest::keyClick(editor->code(), Qt::Key_F5);
    ZuvReportDebugDialog* debugger = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (debugger = window->findChild<ZuvReportDebugDialog*>()) && debugger->paused(); }, 30000))
        << (debugger ? debugger->status().toStdString() : "no debugger");
    EXPECT_EQ(debugger->line(), 5);
    EXPECT_EQ(debugger->status(), QStringLiteral("Zaustavljeno pre reda 5: ") + debugger->shownFile());
    test::saveScreenshot(debugger, QStringLiteral("report_debugger_demo_layout"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_F10);
    ASSERT_TRUE(QTest::qWaitFor([&] { return debugger->paused() && debugger->line() == 6; }, 30000)) << debugger->status().toStdString();

    // F5 to the end, where F5 ("Završi") lets the run finish with its PDF.
    const QString end = QStringLiteral("Kraj obrade — možete još pregledati promenljive. Pritisnite Završi.");
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_F5);
    ASSERT_TRUE(QTest::qWaitFor([&] { return (debugger->paused() && debugger->status() == end) || !debugger->running(); }, 30000))
        << debugger->status().toStdString();
    if (debugger->running())
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_F5);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !debugger->running(); }, 30000)) << debugger->status().toStdString();
    EXPECT_EQ(debugger->status(), QStringLiteral("Obrada završena. PDF je spreman."));
    ASSERT_TRUE(debugger->hasPdf());
    QPdfDocument pdf;
    QBuffer bytes;
    bytes.setData(debugger->pdf());
    bytes.open(QIODevice::ReadOnly);
    pdf.load(&bytes);
    ASSERT_GE(pdf.pageCount(), 1);
    // The reader may break the page's glyphs into lines anywhere: the title is read without them.
    const QString pageText = pdf.getAllText(0).text().remove(QRegularExpression(QStringLiteral("\\s")));
    EXPECT_TRUE(pageText.contains(QStringLiteral("Porudžbinarobe"))) << pageText.toStdString();

    // "Prikaži PDF": "Rezultat obrade"; Esc closes it, then the debugger, then the unchanged editor.
    QPushButton* show = nullptr;
    for (QPushButton* b : debugger->findChildren<QPushButton*>())
        if (b->text() == u"Prikaži PDF")
            show = b;
    ASSERT_TRUE(show && show->isEnabled());
    QTest::mouseClick(show, Qt::LeftButton);
    ZuvPdfPage* page = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] {
        for (ZuvPdfPage* p : window->findChildren<ZuvPdfPage*>())
            if (p->isVisible() && p->title() == u"Rezultat obrade")
                page = p;
        return page && page->viewer()->idle() && !page->viewer()->sheetTops().isEmpty();
    }, 30000));
    EXPECT_EQ(page->fileName(), QStringLiteral("Rezultat_obrade.pdf"));
    test::settle();
    test::saveScreenshot(page->window(), QStringLiteral("report_debugger_demo_result_pdf"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !page->isVisible() || !window->findChildren<ZuvPdfPage*>().contains(page); }, 10000));
    debugger->code()->setFocus();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !window->findChild<ZuvReportDebugDialog*>() && editor->code()->hasFocus(); }, 10000));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    ASSERT_TRUE(QTest::qWaitFor([&] { return window->findChild<ZuvReportEditorWindow*>() == nullptr; }, 10000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return (menu = window->findChild<ZuvReportsMenuDialog*>()) && !menu->loading(); }, 30000));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    test::settle();
}

} // namespace
