// The interest calculation page against the real server: the demo's calculations and their
// changes, a header added through its form with the page's refusals, an entry edited and
// deleted, new calculations from the ledger, the calculation shown on the generic report page
// with the server's totals, and a read-only operator.

#include "finance/ios/fin_generic_report_page.h"
#include "finance/ios/fin_interest_page.h"
#include "testing/zuv_session_test_support.h"
#include "testing/zuv_test_support.h"
#include "ui/desktop/zuv_confirm_dialog.h"
#include "ui/desktop/zuv_parent_dialog.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTemporaryDir>
#include <QPointer>
#include <QTest>

using namespace zuv;

namespace {

class InterestPage : public test::DemoServerSuite
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        qputenv("APPDATA", m_dir.filePath(QStringLiteral("appdata")).toUtf8());
        qputenv("LOCALAPPDATA", m_dir.filePath(QStringLiteral("local")).toUtf8());
    }
    std::unique_ptr<FinInterestPage> opened(const QString& oper = QStringLiteral("00"))
    {
        AppSession session = demoSession({.firmName = test::kDemoFirmName});
        if (oper == u"06") {
            session.operId = oper;
            session.token = server::test::login(s_server->url(), QStringLiteral("komercijala"), s_server->demoPassword(oper), oper);
        }
        auto page = std::make_unique<FinInterestPage>(session);
        page->resize(1400, 860);
        page->show();
        EXPECT_TRUE(QTest::qWaitFor([&] { return page->reloads() > 0 && !page->busy() && !page->loadingEntries(); }, 30000)) << page->message().toStdString();
        return page;
    }
    // The open form's field.
    template <class W>
    static W* field(QDialog* form, const char* key)
    {
        return form->findChild<W*>(QStringLiteral("interestField_") + QLatin1StringView(key));
    }
    // The page's form once it shows the refusal.
    static QDialog* refusedForm(FinInterestPage* page, const QString& refusal)
    {
        QDialog* form = nullptr;
        (void)QTest::qWaitFor([&] {
            form = page->openDialog();
            auto* error = form ? form->findChild<QLabel*>(QStringLiteral("interestFormError")) : nullptr;
            return error && error->text() == refusal;
        }, 20000);
        return form;
    }
    QTemporaryDir m_dir;
};

TEST_F(InterestPage, TheDemosCalculationIsShownOnTheGenericPage)
{
    std::unique_ptr<FinInterestPage> page = opened();
    ASSERT_GE(page->headers().size(), 2);
    EXPECT_FALSE(page->readOnly());
    EXPECT_EQ(page->number(), page->headers()[0]["BROJ"].toString());
    EXPECT_FALSE(page->entries().isEmpty());
    EXPECT_EQ(page->captionLine()->text(), QStringLiteral("Promene obračuna ") + page->number());
    test::saveScreenshot(page.get(), QStringLiteral("fin_obracun_kamate"));
    // Down in the headers: the second calculation's changes.
    page->headerTable()->setFocus();
    QTest::keyClick(page->headerTable(), Qt::Key_Down);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !page->loadingEntries(); }, 20000));
    EXPECT_EQ(page->number(), page->headers()[1]["BROJ"].toString());
    EXPECT_FALSE(page->entries().isEmpty());
    page->setDecimals(3);
    page->calculateButton()->setFocus();
    QTest::keyClick(page->calculateButton(), Qt::Key_Space);
    ASSERT_TRUE(QTest::qWaitFor([&] { return page->reportPage() != nullptr; }, 30000)) << page->message().toStdString();
    auto* report = qobject_cast<FinGenericReportPage*>(page->reportPage());
    ASSERT_NE(report, nullptr);
    EXPECT_EQ(report->view().title, QStringLiteral("Obračun kamate ") + page->number());
    EXPECT_TRUE(report->detailSwitch()->isVisibleTo(report));
    const QJsonObject totals = report->view().totals;
    // The totals row shows the server's total at the chosen decimals.
    const QString interest = totals["kamata"].toString();
    EXPECT_EQ(interest.section(u'.', 1).size(), 3);
    const int kamata = 8;
    EXPECT_EQ(report->totalsText(kamata), finGenericCell(QJsonObject{{"key", "kamata"}, {"numeric", true}, {"decimals", 3}}, interest));
    EXPECT_TRUE(report->summaryLine()->text().contains(QStringLiteral("Ukupno za naplatu: "))) << report->summaryLine()->text().toStdString();
    EXPECT_EQ(report->countLine()->text(), QStringLiteral("Broj stavki: %1").arg(page->entries().size()));
    test::saveScreenshot(report, QStringLiteral("fin_generic_izvestaj"));
    report->setDetailed(true);
    EXPECT_TRUE(report->view().title.endsWith(QStringLiteral(" — Detaljan obračun")));
    EXPECT_EQ(report->totalsText(1), QString());
    EXPECT_TRUE(page->busy()) << "the page waits for the report";
    QTest::keyClick(report->table(), Qt::Key_Escape);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !page->busy(); }, 20000));
}

// Opened over a screen (outside the desktop), the calculation's report is a card of its own that
// hides the interest page beneath, and the interest page leaves by its "Izlaz".
TEST_F(InterestPage, OverAScreenTheReportIsACardAndIzlazClosesThePage)
{
    QWidget host;
    host.resize(1500, 950);
    host.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
    QPointer<FinInterestPage> page;
    QPointer<ZuvDialogSurface> surface = showZuvDialog(&host, [&](ZuvDialogSurface* parent) {
        page = new FinInterestPage(demoSession({.firmName = test::kDemoFirmName}), parent);
        page->setMinimumSize(1200, 800);
        return page.data();
    });
    surface->show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return page->reloads() > 0 && !page->busy() && !page->loadingEntries(); }, 30000)) << page->message().toStdString();
    page->calculateButton()->setFocus();
    QTest::keyClick(page->calculateButton(), Qt::Key_Space);
    ASSERT_TRUE(QTest::qWaitFor([&] { return page->reportPage() != nullptr && page->reportPage()->isVisible(); }, 30000)) << page->message().toStdString();
    auto* report = qobject_cast<FinGenericReportPage*>(page->reportPage());
    ASSERT_NE(report, nullptr);
    EXPECT_TRUE(report->property("zuvDialogCard").toBool());
    EXPECT_TRUE(report->autoFillBackground()) << "the interest page would show through";
    ZuvDialogSurface* over = ZuvDialogSurface::of(report);
    ASSERT_NE(over, nullptr);
    ASSERT_NE(over, surface.data());
    // The report's own box is what its dialog shows, whole within the window.
    const QRect box(report->mapTo(&host, QPoint(0, 0)), report->size());
    EXPECT_TRUE(host.rect().contains(box)) << box.x() << "," << box.y() << " " << box.width() << "x" << box.height();
    test::saveScreenshot(&host, QStringLiteral("fin_obracun_kamate_izvestaj"));
    QTest::keyClick(report->table(), Qt::Key_Escape);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !page->busy(); }, 20000));

    QPushButton* exit = page->findChild<QPushButton*>(QStringLiteral("interestExit"));
    ASSERT_NE(exit, nullptr);
    EXPECT_EQ(exit->text(), QStringLiteral("Izlaz"));
    ASSERT_TRUE(exit->isVisible());
    exit->setFocus();
    QTest::keyClick(exit, Qt::Key_Space);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !surface || !surface->isVisible(); }, 10000)) << "Izlaz left the page open";
}

TEST_F(InterestPage, AHeaderIsAddedThroughItsFormWithThePagesRefusals)
{
    std::unique_ptr<FinInterestPage> page = opened();
    const int before = int(page->headers().size());
    page->headerTable()->setFocus();
    QTest::keyClick(page->headerTable(), Qt::Key_Insert);
    ASSERT_TRUE(QTest::qWaitFor([&] { return page->openDialog() != nullptr; }, 10000));
    QDialog* form = page->openDialog();
    field<QLineEdit>(form, "NAZIV")->setText(QStringLiteral("Kupac sa kamatom"));
    field<QLineEdit>(form, "DATDOK")->setText(QStringLiteral("01.01.2026"));
    field<QLineEdit>(form, "BRDOK")->setText(QStringLiteral("NEMA"));
    QTest::keyClick(form, Qt::Key_Return);
    // Refused by the check: the form comes back with the refusal.
    form = refusedForm(page.get(), QStringLiteral("Izaberite kamatnu listu."));
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(field<QLineEdit>(form, "NAZIV")->text(), QStringLiteral("Kupac sa kamatom"));
    field<QComboBox>(form, "VRSTA")->setCurrentIndex(1);
    field<QLineEdit>(form, "BRDOK")->setText(QStringLiteral("0"));
    QTest::keyClick(form, Qt::Key_Return);
    form = refusedForm(page.get(), QStringLiteral("Kamatna stopa mora biti pozitivna."));
    ASSERT_NE(form, nullptr);
    field<QLineEdit>(form, "BRDOK")->setText(QStringLiteral("1,5"));
    field<QLineEdit>(form, "IZNOS")->setText(QStringLiteral("-2"));
    QTest::keyClick(form, Qt::Key_Return);
    // The server's refusal comes back the same way.
    form = refusedForm(page.get(), QStringLiteral("Proverite porez."));
    ASSERT_NE(form, nullptr);
    field<QLineEdit>(form, "IZNOS")->setText(QStringLiteral("20"));
    QTest::keyClick(form, Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor([&] { return int(page->headers().size()) == before + 1 && !page->busy(); }, 20000)) << page->message().toStdString();
    EXPECT_EQ(page->headers()[page->headerIndex()]["NAZIV"].toString(), QStringLiteral("Kupac sa kamatom")) << "the new calculation is selected";
    EXPECT_EQ(page->headers()[page->headerIndex()]["BRDOK"].toString(), QStringLiteral("1.5"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !page->loadingEntries(); }, 20000));
    EXPECT_TRUE(page->entries().isEmpty());

    // An entry added, edited and deleted.
    page->entryTable()->setFocus();
    QTest::keyClick(page->entryTable(), Qt::Key_Insert);
    ASSERT_TRUE(QTest::qWaitFor([&] { return page->openDialog() && page->openDialog()->windowTitle().startsWith(QStringLiteral("Promena")); }, 10000));
    form = page->openDialog();
    EXPECT_EQ(field<QLineEdit>(form, "DATDOK")->text(), QStringLiteral("01.01.2026"));
    field<QLineEdit>(form, "BRDOK")->setText(QStringLiteral("F-77"));
    field<QLineEdit>(form, "IZNOS")->setText(QStringLiteral("1000,50"));
    QTest::keyClick(form, Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor([&] { return page->entries().size() == 1 && !page->loadingEntries(); }, 20000)) << page->message().toStdString();
    EXPECT_EQ(page->entries()[0]["IZNOS"].toString(), QStringLiteral("1000.50"));
    // Delete asks the program's own "Brisanje?"; "Ne" keeps the entry.
    page->entryTable()->setFocus();
    QTest::keyClick(page->entryTable(), Qt::Key_Delete);
    ZuvConfirmDialog* question = nullptr;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            for (QWidget* w : QApplication::allWidgets())
                if (auto* d = qobject_cast<ZuvConfirmDialog*>(w); d && d->isVisible())
                    question = d;
            return question != nullptr;
        },
        10000));
    QStringList texts;
    for (QLabel* l : question->findChildren<QLabel*>())
        texts << l->text();
    EXPECT_TRUE(texts.contains(QStringLiteral("Brisanje?"))) << texts.join(u'|').toStdString();
    QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : question, Qt::Key_N);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !question->isVisible(); }, 10000));
    EXPECT_EQ(page->entries().size(), 1);
    page->confirmDelete = [](QWidget*) -> QCoro::Task<bool> { co_return true; };
    page->entryTable()->setFocus();
    QTest::keyClick(page->entryTable(), Qt::Key_Delete);
    ASSERT_TRUE(QTest::qWaitFor([&] { return page->entries().isEmpty() && !page->loadingEntries(); }, 20000));
    page->headerTable()->setFocus();
    QTest::keyClick(page->headerTable(), Qt::Key_Delete);
    ASSERT_TRUE(QTest::qWaitFor([&] { return int(page->headers().size()) == before && !page->busy(); }, 20000));
}

TEST_F(InterestPage, NewCalculationsComeFromTheLedger)
{
    std::unique_ptr<FinInterestPage> page = opened();
    const int before = int(page->headers().size());
    page->generateButton()->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return qobject_cast<FinInterestLedgerDialog*>(page->openDialog()) != nullptr; }, 10000));
    auto* d = qobject_cast<FinInterestLedgerDialog*>(page->openDialog());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !d->accountsLoading(); }, 20000));
    EXPECT_FALSE(d->confirmButton()->isEnabled());
    d->chooseAccount(QStringLiteral("2041"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !d->partnersLoading() && !d->partners().isEmpty(); }, 20000)) << d->message().toStdString();
    d->setMarked({QStringLiteral("64"), QStringLiteral("65")});
    EXPECT_EQ(d->pickButton()->text(), QStringLiteral("Izaberi partnere (2)"));
    d->fromField()->setText(QStringLiteral("31.02.2026"));
    d->confirm();
    EXPECT_EQ(d->message(), QStringLiteral("Proverite period."));
    d->fromField()->setText(QStringLiteral("01.01.2026"));
    d->confirm();
    EXPECT_EQ(d->message(), QStringLiteral("Izaberite kamatnu listu ili unesite pozitivnu stopu."));
    d->rateListBox()->setCurrentIndex(1);
    d->taxField()->setText(QStringLiteral("-1"));
    d->confirm();
    EXPECT_EQ(d->message(), QStringLiteral("Proverite porez."));
    d->taxField()->setText(QStringLiteral("2,5"));
    d->confirm();
    ASSERT_TRUE(QTest::qWaitFor([&] { return page->message().startsWith(QStringLiteral("Kreirano obračuna: 2; preuzeto stavki: ")); }, 30000))
        << page->message().toStdString();
    EXPECT_EQ(int(page->headers().size()), before + 2);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !page->loadingEntries() && !page->busy(); }, 20000));
    EXPECT_FALSE(page->entries().isEmpty());
    EXPECT_EQ(page->headers()[page->headerIndex()]["IZNOS"].toString(), QStringLiteral("2.5"));
}

TEST_F(InterestPage, AReadOnlyOperatorOnlyCalculates)
{
    std::unique_ptr<FinInterestPage> page = opened(QStringLiteral("06"));
    EXPECT_TRUE(page->readOnly());
    EXPECT_FALSE(page->generateButton()->isEnabled());
    EXPECT_FALSE(page->addEntriesButton()->isEnabled());
    EXPECT_TRUE(page->refreshButton()->isEnabled());
    EXPECT_TRUE(page->calculateButton()->isEnabled()) << page->message().toStdString();
    page->headerTable()->setFocus();
    QTest::keyClick(page->headerTable(), Qt::Key_Insert);
    EXPECT_EQ(page->message(), QStringLiteral("Izmena stavke nije dozvoljena (proverite status naloga)."));
    EXPECT_EQ(page->openDialog(), nullptr);
}

TEST(InterestRules, TheRateCheckAndTheValuesSent)
{
    const QList<QJsonObject> lists{QJsonObject{{"SIFRA", "ZK"}, {"NAZIV", "Zakonska"}}};
    EXPECT_EQ(finInterestRateCheck("1", "ZK", lists), QString());
    EXPECT_EQ(finInterestRateCheck("1", "zk", lists), QStringLiteral("Izaberite kamatnu listu."));
    for (const char* bad : {"0", "-1", "abc", ""})
        EXPECT_EQ(finInterestRateCheck("2", QString::fromLatin1(bad), lists), QStringLiteral("Kamatna stopa mora biti pozitivna.")) << bad;
    EXPECT_EQ(finInterestRateCheck("3", "5,5", lists), QString());
    const QJsonObject sent = finInterestValues(QJsonObject{{"BROJ", "1"}, {"__ZUV_CREATE_MODE", "append"}, {"__INTEREST_BROJ", "1"}, {"X", 1}});
    EXPECT_EQ(sent.keys(), (QStringList{"BROJ", "X"}));
}

} // namespace
