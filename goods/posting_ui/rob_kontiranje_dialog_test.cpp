// The posting dialog against the real zuv_server: the demo firm's open order of last year is
// prepared, calculated, reviewed, accepted and written once.

#include "app/server/server_test_support.h"
#include "testing/zuv_server_test_call.h"
#include "goods/posting_ui/posting_ui_test_support.h"
#include "goods/posting_ui/rob_kontiranje_dialog.h"
#include "goods/posting_ui/rob_kontiranje_report.h"
#include "goods/rob_main_inline_table.h"
#include "goods/rob_panel.h"
#include "goods/robno_app.h"
#include "platform/sql/sqlite_db.h"
#include "reports/screens/zuv_parameter_lookup.h"
#include "reports/screens/zuv_report_parameters.h"
#include "reports/screens/zuv_setparam_dialog.h"
#include "ui/table/zuv_table.h"
#include "testing/zuv_session_test_support.h"
#include "testing/zuv_test_support.h"
#include "ui/desktop/desktop_test_support.h"
#include "ui/desktop/zuv_posting_refresh.h"
#include "goods/robno_services.h"
#include "ui/desktop/zuv_services.h"
#include "ui/widgets/zuv_busy_indicator.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QMap>
#include <QProgressBar>
#include <QPromise>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <QUrlQuery>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace zuv;
using zuv::test::ZuvServerProcess;

namespace {

using posting_ui::test::findShown;
using posting_ui::test::waitUntil;

template <typename T>
QFuture<T> ready(T value)
{
    QPromise<T> p;
    p.start();
    p.addResult(std::move(value));
    p.finish();
    return p.future();
}

class RobKontiranjeDialogTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_server = std::make_unique<ZuvServerProcess>();
        ASSERT_TRUE(m_server->isRunning()) << m_server->error().toStdString();
        m_token = server::test::login(*m_server);
        m_window = test::shownWindow(QSize(1200, 800));
        new QVBoxLayout(m_window.get());
    }
    void TearDown() override
    {
        m_window.reset();
        m_server.reset();
    }

    AppSession session(const QString& year = QStringLiteral("2025")) const
    {
        return test::demoAppSession(*m_server, m_token, {.firmName = test::kDemoFirmName, .year = year});
    }

    // No code lists of the client's own (the server sends them all) and the firm's parameter row
    // read from the server as every posting reads it: the server runs the posting again over its
    // own row and books only the same lines.
    RobKontiranjeSources sources()
    {
        RobKontiranjeSources s;
        s.cache = [this](const AppSession&) {
            ++m_cacheCalls;
            return ready(PostingDictionaryCache());
        };
        s.fglobal = RobKontiranjeSources::defaults().fglobal;
        return s;
    }

    test::ServerAnswer state(const QString& preparation, const QString& year = QStringLiteral("2025"))
    {
        QUrlQuery q;
        q.addQueryItem("firm_id", ZuvServerProcess::demoFirmId());
        q.addQueryItem("pos_god", year);
        q.addQueryItem("preparation", preparation);
        return test::call(m_server->url(), "GET", "/rob/kontiranje/stanje?" + q.toString(QUrl::FullyEncoded), {}, m_token);
    }

    // Opens the posting of one order as the goods window does; its answer goes into `outcome`.
    // The dialog once shown, nothing when it did not show.
    RobKontiranjeDialog* openPosting(const QString& year, const QString& vnal, const QString& nalog,
                                     std::optional<std::optional<QJsonObject>>& outcome)
    {
        // A coroutine of its own, its arguments copied: it outlives this call.
        [](QWidget* window, AppSession s, QString kind, QString number, RobKontiranjeSources given,
           std::optional<std::optional<QJsonObject>>* answer) -> QCoro::Task<> {
            QCoro::Task<std::optional<QJsonObject>> dialog = RobKontiranjeDialog::open(window, s, kind, number, given);
            *answer = co_await dialog;
        }(m_window.get(), session(year), vnal, nalog, sources(), &outcome);
        RobKontiranjeDialog* dialog = nullptr;
        waitUntil([&] { return (dialog = findShown<RobKontiranjeDialog>()) != nullptr; });
        return dialog;
    }

    // The pane's form once SETPARAM_I has asked its question.
    static ZuvReportParameters* form(RobKontiranjeDialog& dialog)
    {
        ZuvReportParameters* f = nullptr;
        waitUntil([&] { return (f = dialog.parameterForm()) != nullptr && f->isVisible(); });
        return f;
    }
    // Accepts the parameters as shown.
    static void confirm(RobKontiranjeDialog& dialog)
    {
        ZuvReportParameters* f = form(dialog);
        ASSERT_NE(f, nullptr) << (dialog.parameterPane() ? dialog.parameterPane()->errorText().toStdString() : std::string());
        f->acceptButton()->click();
    }

    // A new sales invoice of warehouse 1 in the current year (number ten times the order's),
    // two of each article at 150.25, officialized in an order of its own of the same date and
    // posted by keys in the dialog. The accepted posting's answer; nothing when a step failed
    // (recorded).
    std::optional<QJsonObject> postInvoice(const QString& nalog, const QStringList& articles,
                                           const QString& datum = QStringLiteral("20.03.2026"))
    {
        const auto post = [&](const QString& path, const QJsonObject& body) {
            const test::ServerAnswer a = test::firmPost(m_server->url(), path, body, m_token);
            EXPECT_EQ(a.status, 200) << path.toStdString() << ": " << a.detail().toStdString();
        };
        const QString broj = nalog + u'0';
        post("/rob/nalozi/save", {{"mode", "add"}, {"vnal", "OTP"}, {"nalog", nalog}, {"datum", datum}});
        post("/rob/nalozi/dokument/save", {{"mode", "add"}, {"vnal", "OTP"}, {"nalog", nalog}, {"sifoj", "1"}, {"vrsta", "FAK"},
                                           {"broj", broj}, {"sifpp", "7"}, {"datum", datum}, {"brdok", "PO-" + broj}});
        const QJsonObject document{{"vrsta", "FAK"}, {"sifoj", "   1"}, {"broj", broj}};
        for (const QString& article : articles) {
            QJsonObject item = document;
            item.insert("mode", "insert");
            item.insert("rbr", 0);
            item.insert("sifra", article);
            item.insert("values", QJsonObject{{"kolicina", "2"}, {"cena", "150.25"}});
            // Each item goes in over the document's revision as just read.
            const test::ServerAnswer read =
                test::firmGet(m_server->url(), "/rob/dokument", {{"vrsta", "FAK"}, {"sifoj", "   1"}, {"broj", broj}}, m_token);
            item.insert("revision", read.body["header"].toObject()["revision"]);
            post("/rob/dokument/stavka/save", item);
        }
        QJsonObject official = document;
        official.insert("mode", "OZV");
        post("/rob/dokument/obrada", official);
        if (::testing::Test::HasFailure())
            return std::nullopt;

        std::optional<std::optional<QJsonObject>> outcome;
        RobKontiranjeDialog* dialog = openPosting("2026", "OTP", nalog, outcome);
        EXPECT_NE(dialog, nullptr);
        ZuvReportParameters* params = dialog ? form(*dialog) : nullptr;
        EXPECT_NE(params, nullptr);
        if (!params)
            return std::nullopt;
        EXPECT_TRUE(waitUntil([&] { return QApplication::focusWidget() == params->acceptButton(); }));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        RobKontiranjeReport* report = nullptr;
        if (!waitUntil([&] { return (report = findShown<RobKontiranjeReport>()) != nullptr; })) {
            ADD_FAILURE() << dialog->errorText().toStdString();
            return std::nullopt;
        }
        if (!waitUntil([&] { return QApplication::focusWidget() == report->acceptButton(); })) {
            report->findChild<QPushButton*>("posting-toggle-all")->click();
            ADD_FAILURE() << report->reportTexts().join("\n").toStdString();
            return std::nullopt;
        }
        test::saveScreenshot(report->window(), "rob_kontiranje_current_year_" + nalog);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        if (!waitUntil([&] { return outcome.has_value(); }) || !outcome->has_value()) {
            ADD_FAILURE() << dialog->errorText().toStdString();
            return std::nullopt;
        }
        EXPECT_TRUE((**outcome)["ok"].toBool());
        return *outcome;
    }

    std::unique_ptr<ZuvServerProcess> m_server;
    QString m_token;
    std::unique_ptr<QWidget> m_window;
    int m_cacheCalls = 0;
};

} // namespace

TEST_F(RobKontiranjeDialogTest, ADemoOrderIsPreparedReviewedAndWrittenOnce)
{
    QStringList announced;
    QObject::connect(&ZuvPostingRefresh::instance(), &ZuvPostingRefresh::changes, m_window.get(),
                     [&](std::shared_ptr<const ZuvPostingEvent> e) { announced << e->orderKind + "/" + e->orderNumber; });
    std::optional<std::optional<QJsonObject>> outcome;
    RobKontiranjeDialog* dialog = openPosting("2025", "KAL", "7", outcome);
    ASSERT_NE(dialog, nullptr);
    // All three order values filled: the pane opens on its accept button.
    ZuvReportParameters* params = form(*dialog);
    ASSERT_NE(params, nullptr);
    ASSERT_TRUE(waitUntil([&] { return QApplication::focusWidget() == params->acceptButton(); }));
    EXPECT_EQ(params->acceptButton()->text(), "Potvrdi");
    EXPECT_EQ(params->text("I_RVNAL"), "KAL");
    EXPECT_EQ(params->text("I_RNALOD"), "7");
    EXPECT_EQ(params->text("I_RNALDO"), "7");
    auto* official = qobject_cast<QCheckBox*>(params->input("SW_KOZNFNAL"));
    ASSERT_NE(official, nullptr);
    EXPECT_TRUE(official->isChecked());
    QStringList labels;
    for (QLabel* l : params->findChildren<QLabel*>())
        labels << l->text();
    for (const char* label : {"Kontiranje naloga", "Vrsta robnog naloga", "Počev od broja", "Zaključno sa brojem"})
        EXPECT_TRUE(labels.contains(QString::fromUtf8(label))) << label;
    test::saveScreenshot(dialog, "rob_kontiranje_dialog");

    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    RobKontiranjeReport* report = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (report = findShown<RobKontiranjeReport>()) != nullptr; }))
        << dialog->errorText().toStdString();
    if (!waitUntil([&] { return QApplication::focusWidget() == report->acceptButton(); })) {
        report->findChild<QPushButton*>("posting-toggle-all")->click();
        FAIL() << report->reportTexts().join("\n").toStdString();
    }
    // Everything opened for the picture, then the focus back on the acceptance.
    report->problemsOnly()->click();
    report->findChild<QPushButton*>("posting-toggle-all")->click();
    test::saveScreenshot(report->window(), "rob_kontiranje_review");
    report->acceptButton()->setFocus();
    // Three articles, each on goods, input tax and the supplier: merged per account.
    EXPECT_GE(report->linesGrid()->rows().size(), 2);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);

    ASSERT_TRUE(waitUntil([&] { return outcome.has_value(); })) << dialog->errorText().toStdString();
    ASSERT_TRUE(outcome->has_value()) << dialog->errorText().toStdString();
    const QJsonObject reply = **outcome;
    EXPECT_TRUE(reply["ok"].toBool());
    EXPECT_EQ(announced, QStringList({"20/7"}));

    const QString preparation = reply["preparation"].toString();
    const test::ServerAnswer written = state(preparation);
    ASSERT_EQ(written.status, 200) << written.detail().toStdString();
    EXPECT_TRUE(written.body["accepted"].toBool());
    const int lines = written.body["lines"].toArray().size();
    EXPECT_EQ(lines, reply["lines"].toInt());
    EXPECT_EQ(written.body["dug"].toString(), written.body["pot"].toString());
    EXPECT_NE(written.body["dug"].toString(), "0.00");

    // A second acceptance of the same preparation is answered with the first result.
    const test::ServerAnswer again = test::call(m_server->url(), "POST", "/rob/kontiranje/prihvati",
                                                {{"firm_id", ZuvServerProcess::demoFirmId()},
                                                 {"pos_god", "2025"},
                                                 {"preparation", preparation},
                                                 {"lines", QJsonArray{}}},
                                                m_token);
    EXPECT_EQ(again.status, 200);
    EXPECT_TRUE(again.body["repeated"].toBool());
    EXPECT_EQ(state(preparation).body["lines"].toArray().size(), lines);
}

// Three items at their tariffs' rates: the dialog posts them to the customer, the revenue and
// the output tax of each tariff.
TEST_F(RobKontiranjeDialogTest, TheCurrentYearsSalesInvoiceIsPostedToTheLedgerByKeys)
{
    const std::optional<QJsonObject> outcome = postInvoice(QStringLiteral("87"), {"1001", "1002", "1003"});
    ASSERT_TRUE(outcome.has_value());
    const test::ServerAnswer written = state((*outcome)["preparation"].toString(), "2026");
    ASSERT_EQ(written.status, 200) << written.detail().toStdString();
    EXPECT_TRUE(written.body["accepted"].toBool());
    QSet<QString> accounts;
    for (const QJsonValue& line : written.body["lines"].toArray())
        accounts.insert(line["konto"].toString().trimmed());
    // 1003 stands under the special rate, whose output tax has an account of its own.
    EXPECT_EQ(accounts, (QSet<QString>{"2020", "6040", "4700", "4706"}))
        << QStringList(accounts.begin(), accounts.end()).join(u',').toStdString();
    EXPECT_EQ(written.body["dug"].toString(), written.body["pot"].toString());
    EXPECT_NE(written.body["dug"].toString(), "0.00");
}

// Each rate's output tax is booked on the output account its tariff names: 20 % on 4700, 10 % on
// 4706, as the ledger stores them.
TEST_F(RobKontiranjeDialogTest, EachRatesOutputTaxIsBookedOnItsTariffsAccount)
{
    // 1001 under the general rate, 1003 under the special one.
    const std::optional<QJsonObject> outcome = postInvoice(QStringLiteral("88"), {"1001", "1003"});
    ASSERT_TRUE(outcome.has_value());
    sql::Database db(m_server->dataDir() + QStringLiteral("/firms/") + ZuvServerProcess::demoFirmId() + QStringLiteral("/2026.db"));
    QMap<QString, QString> tax;
    for (const QStringList& r : db.query(QStringLiteral("SELECT TRIM(konto), pot FROM fin_glk WHERE TRIM(konto) LIKE '47%' "
                                                        "AND vd_rob LIKE 'FAK%880' ORDER BY rbr")))
        tax[r[0]] = r[1];
    EXPECT_EQ(tax.keys(), (QStringList{"4700", "4706"})) << QStringList(tax.values()).join(u',').toStdString();
    EXPECT_EQ(tax.value("4700"), "60.10");
    EXPECT_EQ(tax.value("4706"), "30.05");
}

// A tariff kept by dates in the tariff code list: the special rate's output tax moves to an account
// of its own from 01.07. An invoice before the change and one after it each book the tax on the
// account valid on its date, and the server's own run agrees.
TEST_F(RobKontiranjeDialogTest, ATariffsDatesBookEachInvoicesTaxOnTheAccountValidOnItsDate)
{
    sql::Database db(m_server->dataDir() + QStringLiteral("/firms/") + ZuvServerProcess::demoFirmId() + QStringLiteral("/2026.db"));
    db.execute(QStringLiteral("INSERT INTO s_kp(sifra, naziv, fax) VALUES('4707', 'Obaveze za PDV po posebnoj stopi od jula', '')"));
    const auto financial = [&](const QJsonObject& body) {
        const test::ServerAnswer a = test::firmPost(m_server->url(), QStringLiteral("/sifarnici/financial/write"), body, m_token);
        EXPECT_EQ(a.status, 200) << a.detail().toStdString();
        return a.body.value("row").toObject();
    };
    const QJsonObject july = financial({{"entity", "tarife_datumi"}, {"action", "add"}, {"parent", QJsonObject{{"sifra", "2"}, {"sifoj", ""}}},
                                        {"row", QJsonObject{{"datum", "2026-07-01"}, {"naziv", "Posebna stopa od jula"},
                                                            {"konto_u1", "2706"}, {"konto_i1", "4707"}}}});
    financial({{"entity", "tarife_stope"}, {"action", "add"}, {"parent", july},
               {"row", QJsonObject{{"stopa", "10.00"}, {"konto_u1", "2706"}, {"konto_i1", "4707"}}}});
    ASSERT_FALSE(HasFailure());

    const struct
    {
        const char* nalog;
        const char* datum;
        const char* account;
    } invoices[] = {{"89", "30.06.2026", "4706"}, {"90", "01.07.2026", "4707"}};
    for (const auto& c : invoices) {
        // 1003 stands under the special rate.
        const std::optional<QJsonObject> outcome = postInvoice(QLatin1String(c.nalog), {"1003"}, QLatin1String(c.datum));
        ASSERT_TRUE(outcome.has_value()) << c.nalog;
        QMap<QString, QString> tax;
        for (const QStringList& r : db.query(QStringLiteral("SELECT TRIM(konto), pot FROM fin_glk WHERE TRIM(konto) LIKE '47%' "
                                                            "AND vd_rob LIKE ?"),
                                             {QStringLiteral("FAK%") + QLatin1String(c.nalog) + u'0'}))
            tax[r[0]] = r[1];
        EXPECT_EQ(tax.keys(), QStringList{QLatin1String(c.account)}) << c.nalog << " " << QStringList(tax.values()).join(u',').toStdString();
        EXPECT_EQ(tax.value(QLatin1String(c.account)), "30.05") << c.nalog;
    }
}

TEST_F(RobKontiranjeDialogTest, CancellingWhileWaitingReturnsToTheParametersAndWritesNothing)
{
    auto pending = std::make_shared<QPromise<PostingDictionaryCache>>();
    pending->start();
    RobKontiranjeSources s = sources();
    s.cache = [pending](const AppSession&) { return pending->future(); };
    RobKontiranjeDialog dialog(session(), "KAL", "7", s, m_window.get());
    m_window->layout()->addWidget(&dialog);
    dialog.show();
    // The financial orders are not to be officialized this time.
    ZuvReportParameters* first = form(dialog);
    ASSERT_NE(first, nullptr);
    auto* official = qobject_cast<QCheckBox*>(first->input("SW_KOZNFNAL"));
    ASSERT_NE(official, nullptr);
    official->setFocus();
    QTest::keyClick(official, Qt::Key_Space);
    ASSERT_FALSE(official->isChecked());
    confirm(dialog);
    ASSERT_TRUE(waitUntil([&] { return dialog.preparing(); })) << dialog.errorText().toStdString();
    EXPECT_EQ(dialog.statusLabel()->text(), "Nalog KAL/7–7\nUčitavanje podataka za lokalnu pripremu...");
    // Nothing is counted yet: the framework's running bar moves where the counted bar will stand.
    auto* running = dialog.findChild<ZuvBusyIndicator*>("posting-running");
    ASSERT_NE(running, nullptr);
    EXPECT_TRUE(waitUntil([&] { return running->isAnimating(); }));
    auto* counted = dialog.findChild<QProgressBar*>();
    ASSERT_NE(counted, nullptr);
    EXPECT_FALSE(counted->isVisible());
    test::saveScreenshot(&dialog, "rob_kontiranje_dialog_preparing");
    QTest::keyClick(&dialog, Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([&] { return !dialog.busy(); }));
    EXPECT_EQ(dialog.infoText(), "Priprema je prekinuta. Poslovni podaci nisu menjani.");
    EXPECT_TRUE(dialog.errorText().isEmpty());
    // The late answer changes nothing.
    pending->addResult(PostingDictionaryCache());
    pending->finish();
    QTest::qWait(50); // a fixed time on purpose: the late answer reaches the dialog within it and must change nothing
    EXPECT_FALSE(dialog.busy());
    EXPECT_EQ(dialog.infoText(), "Priprema je prekinuta. Poslovni podaci nisu menjani.");
    // The parameters are asked again with the values last accepted, the focus on "Potvrdi".
    ZuvReportParameters* again = form(dialog);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->text("I_RNALOD"), "7");
    auto* stillOff = qobject_cast<QCheckBox*>(again->input("SW_KOZNFNAL"));
    ASSERT_NE(stillOff, nullptr);
    EXPECT_FALSE(stillOff->isChecked()) << "the switch as accepted";
    EXPECT_TRUE(waitUntil([&] { return QApplication::focusWidget() == again->acceptButton(); }));
}

TEST_F(RobKontiranjeDialogTest, RefusalsShowTheirTextAndKeepTheDialogOpen)
{
    // Without a business year nothing is asked of anyone, not even the parameters' lookups.
    RobKontiranjeDialog noYear(session(QString()), "KAL", "7", sources(), m_window.get());
    noYear.show();
    EXPECT_EQ(noYear.errorText(), "Poslovna godina nije izabrana; kontiranje nije moguće.");
    EXPECT_EQ(noYear.parameterPane(), nullptr);
    ASSERT_TRUE(noYear.leaveButton()->isVisible());
    EXPECT_FALSE(noYear.checkButton()->isVisible());
    EXPECT_EQ(m_cacheCalls, 0);
    noYear.adjustSize();
    test::saveScreenshot(&noYear, "rob_kontiranje_dialog_no_year");
    bool left = false;
    QObject::connect(&noYear, &RobKontiranjeDialog::closed, [&left](const std::optional<QJsonObject>& r) { left = !r; });
    QTest::keyClick(noYear.leaveButton(), Qt::Key_Return);
    EXPECT_TRUE(left);
    noYear.hide();

    // An order already posted is not accepted by the parameters: its lookup opens instead of a run.
    RobKontiranjeDialog closed(session(), "KAL", "1", sources(), m_window.get());
    closed.show();
    confirm(closed);
    ZuvParameterLookup* lookup = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (lookup = findShown<ZuvParameterLookup>()) != nullptr && !lookup->loading(); }));
    QTest::keyClick(lookup->searchField(), Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([&] { return findShown<ZuvParameterLookup>() == nullptr; }));
    EXPECT_FALSE(closed.busy());
    EXPECT_EQ(m_cacheCalls, 0);
    closed.hide();

    // No firm parameter row.
    RobKontiranjeSources empty = sources();
    empty.fglobal = [](const AppSession&) { return ready(QVariantMap()); };
    RobKontiranjeDialog noGlobals(session(), "KAL", "7", empty, m_window.get());
    noGlobals.show();
    confirm(noGlobals);
    ASSERT_TRUE(waitUntil([&] { return !noGlobals.errorText().isEmpty() && !noGlobals.busy(); }));
    EXPECT_EQ(noGlobals.errorText(), "Globalne promenljive nisu učitane sa servera.");
}

TEST_F(RobKontiranjeDialogTest, F2PicksTheOrderKindAndOnlyOrdersNotPostedYet)
{
    auto* dialog = new RobKontiranjeDialog(session(), "", "", sources(), m_window.get());
    m_window->layout()->addWidget(dialog);
    dialog->show();
    ZuvReportParameters* params = form(*dialog);
    ASSERT_NE(params, nullptr);
    // Nothing filled: the focus starts on the order kind.
    QWidget* kind = params->input("I_RVNAL");
    QWidget* from = params->input("I_RNALOD");
    ASSERT_TRUE(kind && from);
    ASSERT_TRUE(waitUntil([&] { return kind->hasFocus(); }));

    // Without a kind the orders cannot be offered: F2 on the order asks for the kind first.
    from->setFocus();
    QTest::keyClick(from, Qt::Key_F2);
    ZuvParameterLookup* lookup = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (lookup = findShown<ZuvParameterLookup>()) != nullptr && !lookup->loading(); }));
    QTest::keyClicks(lookup->searchField(), "KAL");
    QTest::keyClick(lookup->searchField(), Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return !lookup->loading() && lookup->model().rowCount() == 1; })) << lookup->errorText().toStdString();
    test::saveScreenshot(lookup->window(), "rob_kontiranje_kind_lookup");
    ZuvParameterLookup* kinds = lookup;
    lookup->chooseButton()->click();
    ASSERT_TRUE(waitUntil([&] { return params->text("I_RVNAL").trimmed() == "KAL"; }));

    // Order 1 of the kind is posted already; order 7 is offered, and it also ends the range.
    ASSERT_TRUE(waitUntil([&] {
        lookup = findShown<ZuvParameterLookup>();
        return lookup != nullptr && lookup != kinds && !lookup->loading();
    }));
    QStringList offered;
    for (int r = 0; r < lookup->model().rowCount(); ++r)
        offered << lookup->model().index(r, 0).data().toString().trimmed();
    EXPECT_FALSE(offered.contains("1")) << offered.join(",").toStdString();
    ASSERT_TRUE(offered.contains("7")) << offered.join(",").toStdString();
    lookup->grid()->setFocus();
    lookup->grid()->selectShownRow(int(offered.indexOf("7")));
    lookup->chooseButton()->click();
    ASSERT_TRUE(waitUntil([&] { return params->text("I_RNALOD").trimmed() == "7"; }));
    EXPECT_EQ(params->text("I_RNALDO").trimmed(), "7");
    delete dialog;
}

TEST_F(RobKontiranjeDialogTest, TheGoodsWindowOpensThePostingOfTheSelectedOrder)
{
    (new ZuvServices(m_window.get()))->provide(RobnoServices{.posting = robKontiranjeOpener(), .prepareWindow = [](RobnoApp*) {}});
    auto* app = new RobnoApp(session());
    m_window->layout()->addWidget(app);
    app->show();
    ASSERT_TRUE(waitUntil([&] { return !app->loading() && !app->nalozi().isEmpty(); })) << app->errorText().toStdString();
    // Only an order not yet officialized is posted: the first such one of the kind.
    app->list(1)->table()->setFocus();
    for (int i = 0; i < app->nalozi().size() && !app->nalozi()[app->nalogIndex()].status.trimmed().isEmpty(); ++i) {
        QTest::keyClick(app->list(1)->table(), Qt::Key_Down);
        ASSERT_TRUE(waitUntil([&] { return !app->dependentLoadDue() && !app->loading(); }));
    }
    ASSERT_TRUE(app->nalozi()[app->nalogIndex()].status.trimmed().isEmpty());
    const QString vnal = app->vrste()[app->vrstaIndex()].vnal;
    const QString nalog = app->nalozi()[app->nalogIndex()].nalog;
    const auto items = app->panel(1)->menuItems();
    const auto entry = std::find_if(items.begin(), items.end(), [](const auto& i) { return i.first.startsWith("Kontiranje naloga u GLK"); });
    ASSERT_NE(entry, items.end());
    EXPECT_TRUE(entry->second);
    app->panel(1)->chooseEntry("Kontiranje naloga u GLK");
    RobKontiranjeDialog* dialog = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (dialog = findShown<RobKontiranjeDialog>()) != nullptr; }));
    ZuvReportParameters* params = form(*dialog);
    ASSERT_NE(params, nullptr);
    EXPECT_EQ(params->text("I_RVNAL"), vnal);
    EXPECT_EQ(params->text("I_RNALOD"), nalog);
    // Escape leaves without a result.
    ASSERT_TRUE(waitUntil([&] { return QApplication::focusWidget() == params->acceptButton(); }));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    EXPECT_TRUE(waitUntil([&] { return findShown<RobKontiranjeDialog>() == nullptr; }));
    // Alt+K on the orders list opens the same posting.
    ASSERT_TRUE(waitUntil([&] { return !app->inMainOperation() && !app->loading(); }));
    app->list(1)->table()->setFocus();
    QTest::keyClick(app->list(1)->table(), Qt::Key_K, Qt::AltModifier);
    ASSERT_TRUE(waitUntil([&] { return (dialog = findShown<RobKontiranjeDialog>()) != nullptr; }));
    params = form(*dialog);
    ASSERT_NE(params, nullptr);
    EXPECT_EQ(params->text("I_RNALOD"), nalog);
    ASSERT_TRUE(waitUntil([&] { return QApplication::focusWidget() == params->acceptButton(); }));
    // The picture once the dialog has taken its whole height: the form does not scroll.
    ASSERT_TRUE(waitUntil([&] { return dialog->height() >= dialog->sizeHint().height(); }));
    test::runQueuedWork();
    test::saveScreenshot(m_window.get(), "rob_kontiranje_from_alt_k");
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    EXPECT_TRUE(waitUntil([&] { return findShown<RobKontiranjeDialog>() == nullptr; }));
    delete app;
}
