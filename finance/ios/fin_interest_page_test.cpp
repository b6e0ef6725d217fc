// The interest calculation page against the real server: the demo's calculations and their
// changes, a header added through the grid's form and edited in the grid with the page's
// refusals, entries added, edited and deleted in their grid, new calculations from the ledger, the calculation shown on the generic report page
// with the server's totals, and a read-only operator.

#include "finance/ios/fin_generic_report_page.h"
#include "finance/ios/fin_interest_page.h"
#include "finance/ios/fin_report_action_bar.h"
#include "platform/sql/sqlite_db.h"

#include "code_lists/common/zuv_code_list_field_test_support.h"
#include "testing/zuv_reply_gate.h"
#include "testing/zuv_session_test_support.h"
#include "testing/zuv_test_support.h"
#include "ui/desktop/desktop_test_support.h"
#include "ui/desktop/zuv_confirm_dialog.h"
#include "ui/desktop/zuv_parent_dialog.h"
#include "ui/table/zuv_table.h"
#include "ui/table/zuv_table_form.h"
#include "ui/widgets/zuv_busy_indicator.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QFormLayout>
#include <QScrollArea>
#include <QScrollBar>
#include <QDate>
#include <QTableView>
#include <QTemporaryDir>
#include <QPointer>
#include <QTest>
#include <QDir>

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
    // A key to whatever has the focus, as the operator presses it.
    static void press(int key, Qt::KeyboardModifiers mods = Qt::NoModifier)
    {
        QWidget* target = QApplication::focusWidget();
        ASSERT_NE(target, nullptr);
        QTest::keyClick(target, Qt::Key(key), mods);
    }
    static void typed(const QString& text)
    {
        QWidget* target = QApplication::focusWidget();
        ASSERT_NE(target, nullptr);
        QTest::keyClicks(target, text);
    }
    static ZuvTableVerticalForm* openForm()
    {
        for (QWidget* w : QApplication::allWidgets())
            if (auto* f = qobject_cast<ZuvTableVerticalForm*>(w); f && f->isVisible())
                return f;
        return nullptr;
    }
    static ZuvConfirmDialog* question()
    {
        for (QWidget* w : QApplication::allWidgets())
            if (auto* d = qobject_cast<ZuvConfirmDialog*>(w); d && d->isVisible())
                return d;
        return nullptr;
    }
    // The form's field focused and its text replaced by typing.
    static void retype(ZuvTableVerticalForm* form, const char* key, const QString& text)
    {
        QWidget* field = form->fieldWidget(QLatin1StringView(key));
        ASSERT_NE(field, nullptr) << key;
        field->setFocus();
        ASSERT_TRUE(QTest::qWaitFor([&] { return field->hasFocus(); }, 5000)) << key;
        auto* line = qobject_cast<QLineEdit*>(field);
        if (line && QString::fromLatin1(key).startsWith(u"DAT")) {
            // A date is typed over from its start, digits only.
            line->selectAll();
            QTest::keyClicks(field, QString(text).remove(u'.'));
            return;
        }
        if (line)
            line->selectAll();
        QTest::keyClick(field, Qt::Key_Backspace);
        QTest::keyClicks(field, text);
    }
    // A plain screen to open the page over, on show.
    static bool shown(QWidget& host)
    {
        host.resize(1500, 950);
        host.show();
        return QTest::qWaitForWindowExposed(&host);
    }
    // The page opened as a dialog over a plain screen, outside the desktop.
    QPointer<ZuvDialogSurface> overAScreen(QWidget* host, QPointer<FinInterestPage>& page)
    {
        QPointer<ZuvDialogSurface> surface = showZuvDialog(host, [&](ZuvDialogSurface* parent) {
            page = new FinInterestPage(demoSession({.firmName = test::kDemoFirmName}), parent);
            page->setMinimumSize(1200, 800);
            return page.data();
        });
        surface->show();
        return surface;
    }
    static bool idle(FinInterestPage* page)
    {
        return !page->busy() && !page->loadingEntries() && !page->headerGrid()->isBusy() && !page->entryGrid()->isBusy();
    }
    // The page with its calls going by a gate that can hold the server's answers back.
    std::unique_ptr<FinInterestPage> openedBehind(const test::ZuvReplyGate& gate, QSize size)
    {
        AppSession session = demoSession({.firmName = test::kDemoFirmName});
        session.workServerUrl = gate.url();
        auto page = std::make_unique<FinInterestPage>(session);
        page->resize(size);
        page->show();
        if (!QTest::qWaitForWindowExposed(page.get()) || !QTest::qWaitFor([&] { return page->reloads() > 0 && idle(page.get()); }, 30000)) {
            ADD_FAILURE() << "the page did not load: " << page->message().toStdString();
            return nullptr;
        }
        return page;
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
    page->headerGrid()->setFocus();
    QTest::keyClick(page->headerGrid(), Qt::Key_Down);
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
    const QString summary = report->summaryTexts().join(u'|');
    EXPECT_TRUE(summary.contains(QStringLiteral("Ukupno za naplatu: "))) << summary.toStdString();
    EXPECT_EQ(report->countLine()->text(), QStringLiteral("Broj stavki: %1").arg(page->entries().size()));
    test::saveScreenshot(report, QStringLiteral("fin_generic_izvestaj"));
    report->setDetailed(true);
    EXPECT_TRUE(report->view().title.endsWith(QStringLiteral(" — Detaljan obračun")));
    EXPECT_EQ(report->totalsText(1), QString());
    EXPECT_TRUE(page->busy()) << "the page waits for the report";
    QTest::keyClick(report->table(), Qt::Key_Escape);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !page->busy(); }, 20000));
}

// The page's action bar: "Izradi obračun" with its calculator icon first, then the ledger, refresh,
// decimals and "Izlaz"; one row on a wide page, a centred wrapping line on a narrow one; the thin
// busy bar runs only while the page loads.
TEST_F(InterestPage, TheActionBarWrapsOnANarrowPageWithTheCalculatorFirst)
{
    std::unique_ptr<FinInterestPage> page = opened();
    FinReportActionBar* bar = page->actionBar();
    ASSERT_NE(bar, nullptr);
    EXPECT_FALSE(page->calculateButton()->icon().isNull());
    EXPECT_TRUE(bar->isOneRow());
    EXPECT_FALSE(page->busyBar()->isRunning());
    EXPECT_FALSE(page->busyBar()->isVisible());
    auto* decimals = page->findChild<QComboBox*>(QStringLiteral("interestDecimals"));
    ASSERT_NE(decimals, nullptr);
    EXPECT_EQ(decimals->width(), 180);
    EXPECT_EQ(decimals->geometry().center().y(), page->calculateButton()->geometry().center().y());
    page->resize(620, 860);
    auto* exit = page->findChild<QPushButton*>(QStringLiteral("interestExit"));
    ASSERT_NE(exit, nullptr);
    // Every line centred: the first line's margins are alike.
    const auto firstLineCentred = [&] {
        const QRect calculate = page->calculateButton()->geometry();
        int left = bar->width();
        int right = 0;
        for (QWidget* w : bar->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
            if (w->isVisible() && std::abs(w->geometry().center().y() - calculate.center().y()) < 4 && w->width() > 0) {
                left = std::min(left, w->geometry().left());
                right = std::max(right, w->geometry().right() + 1);
            }
        return std::abs(left - (bar->width() - right)) <= 2 && left == calculate.left();
    };
    ASSERT_TRUE(QTest::qWaitFor([&] { return !bar->isOneRow() && bar->lineCount() > 1 && firstLineCentred(); }, 30000)) << bar->lineCount();
    EXPECT_GT(exit->geometry().top(), page->calculateButton()->geometry().top()) << "the last control wrapped to a line below";
    // The calculator opens the first line: what follows stands after it or on a line below.
    const QRect calculate = page->calculateButton()->geometry();
    const QRect generate = page->findChild<QPushButton*>(QStringLiteral("interestGenerate"))->geometry();
    EXPECT_TRUE(generate.top() > calculate.top() || generate.left() > calculate.right());
    for (QWidget* w : bar->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        if (w->isVisible())
            EXPECT_LE(w->geometry().right(), bar->width());
    test::saveScreenshot(page.get(), QStringLiteral("fin_obracun_kamate_narrow"));
    page->resize(1400, 860);
    ASSERT_TRUE(QTest::qWaitFor([&] { return bar->isOneRow() && bar->lineCount() == 1; }, 30000));
}

// Opened over a screen (outside the desktop), the calculation's report is a card of its own that
// hides the interest page beneath, and the interest page leaves by its "Izlaz".
TEST_F(InterestPage, OverAScreenTheReportIsACardAndIzlazClosesThePage)
{
    QWidget host;
    ASSERT_TRUE(shown(host));
    QPointer<FinInterestPage> page;
    QPointer<ZuvDialogSurface> surface = overAScreen(&host, page);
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

// A new calculation is filled in the grid's form, which opens at once; the rate's check and the
// rate-list lookup answer there; the row is then edited in the grid itself and in its form.
TEST_F(InterestPage, AHeaderIsAddedInItsFormAndEditedInTheGrid)
{
    std::unique_ptr<FinInterestPage> page = opened();
    ASSERT_FALSE(page->rateLists().isEmpty());
    const int before = int(page->headers().size());
    page->headerGrid()->setFocus();
    press(Qt::Key_Insert);
    ASSERT_TRUE(QTest::qWaitFor([&] { return openForm() != nullptr; }, 10000));
    ZuvTableVerticalForm* form = openForm();
    EXPECT_EQ(form->fieldText(QStringLiteral("DATDOK")), QDate::currentDate().toString(QStringLiteral("dd.MM.yyyy")));
    EXPECT_TRUE(form->fieldKeys().contains(QStringLiteral("L_OBRVIEW"))) << form->fieldKeys().join(u',').toStdString();
    retype(form, "NAZIV", QStringLiteral("Kupac sa kamatom"));
    retype(form, "DATDOK", QStringLiteral("01.01.2026"));
    retype(form, "BRDOK", QStringLiteral("NEMA"));
    press(Qt::Key_Down);
    ASSERT_TRUE(QTest::qWaitFor([&] { return form->errorText() == QStringLiteral("Izaberite kamatnu listu."); }, 10000)) << form->errorText().toStdString();
    // F2 picks a rate list of the server's.
    retype(form, "BRDOK", QString());
    press(Qt::Key_F2);
    ASSERT_TRUE(QTest::qWaitFor([&] { return page->openDialog() && page->openDialog()->isVisible(); }, 10000));
    ASSERT_NE(page->openDialog()->findChild<ZuvTable*>(), nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return page->openDialog()->findChild<ZuvTable*>()->hasFocus(); }, 10000));
    press(Qt::Key_Return);
    const QString code = page->rateLists()[0]["SIFRA"].toString();
    ASSERT_TRUE(QTest::qWaitFor([&] { return form->fieldText(QStringLiteral("BRDOK")) == code; }, 10000)) << form->fieldText(QStringLiteral("BRDOK")).toStdString();
    ASSERT_TRUE(QTest::qWaitFor([&] { return form->isActiveWindow() || form->fieldWidget(QStringLiteral("BRDOK"))->hasFocus(); }, 10000));
    form->fieldWidget(QStringLiteral("BRDOK"))->setFocus();
    press(Qt::Key_S, Qt::AltModifier);
    ASSERT_TRUE(QTest::qWaitFor([&] { return int(page->headers().size()) == before + 1 && !openForm() && idle(page.get()); }, 20000))
        << page->message().toStdString() << " " << (openForm() ? openForm()->errorText().toStdString() : "");
    ASSERT_GE(page->headerIndex(), 0);
    EXPECT_EQ(page->headers()[page->headerIndex()]["NAZIV"].toString(), QStringLiteral("Kupac sa kamatom")) << "the new calculation is selected";
    EXPECT_EQ(page->headers()[page->headerIndex()]["BRDOK"].toString(), code);
    EXPECT_TRUE(page->entries().isEmpty());

    // Enter edits the row in the grid, across the columns up to "Datum do".
    const QString broj = page->number();
    page->headerGrid()->setFocus();
    press(Qt::Key_Return);
    ASSERT_TRUE(page->headerGrid()->isRowEditing());
    EXPECT_EQ(page->headerGrid()->config().columns[page->headerGrid()->editColumn()].key, QStringLiteral("NAZIV"));
    page->headerGrid()->cellEditor()->selectAll();
    typed(QStringLiteral("Kupac izmenjen"));
    press(Qt::Key_Return);
    press(Qt::Key_Return);
    press(Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !page->headerGrid()->isRowEditing() && idle(page.get()) && page->number() == broj
                                                 && page->headers()[page->headerIndex()]["NAZIV"].toString() == QStringLiteral("Kupac izmenjen"); },
                                20000))
        << page->headerGrid()->errorText().toStdString();
    // Shift+Enter opens every field; the server's refusal stays in the form.
    press(Qt::Key_Return, Qt::ShiftModifier);
    ASSERT_TRUE(QTest::qWaitFor([&] { return openForm() != nullptr; }, 10000));
    form = openForm();
    retype(form, "IZNOS", QStringLiteral("-2"));
    press(Qt::Key_S, Qt::AltModifier);
    ASSERT_TRUE(QTest::qWaitFor([&] { return form->errorText() == QStringLiteral("Proverite porez."); }, 20000)) << form->errorText().toStdString();
    press(Qt::Key_Escape);
    if (question())
        press(Qt::Key_D);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !openForm() && idle(page.get()); }, 10000));
    EXPECT_EQ(page->headers()[page->headerIndex()]["IZNOS"].toString(), QStringLiteral("0"));

    // The entries are added, edited and deleted in their own grid.
    page->entryGrid()->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return page->entryGrid()->hasFocus(); }, 5000));
    press(Qt::Key_Insert);
    ASSERT_TRUE(QTest::qWaitFor([&] { return page->entryGrid()->isRowEditing(); }, 10000));
    EXPECT_TRUE(page->entryEditing());
    EXPECT_EQ(page->entryGrid()->editorText(), QStringLiteral("01.01.2026")) << "the header's period starts the entry";
    press(Qt::Key_Return);
    press(Qt::Key_Return);
    typed(QStringLiteral("F-77"));
    press(Qt::Key_Return);
    press(Qt::Key_Return);
    page->entryGrid()->cellEditor()->selectAll();
    typed(QStringLiteral("1000,50"));
    press(Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor([&] { return page->entries().size() == 1 && idle(page.get()) && !page->entryEditing(); }, 20000))
        << page->entryGrid()->errorText().toStdString() << " " << page->message().toStdString();
    EXPECT_EQ(page->entries()[0]["BRDOK"].toString(), QStringLiteral("F-77"));
    EXPECT_EQ(page->entries()[0]["IZNOS"].toString(), QStringLiteral("1000.50"));
    EXPECT_EQ(page->entries()[0]["DP"].toString(), QStringLiteral("D"));
    page->entryGrid()->setFocus();
    press(Qt::Key_Return);
    press(Qt::Key_Return);
    press(Qt::Key_Return);
    page->entryGrid()->cellEditor()->selectAll();
    typed(QStringLiteral("F-78"));
    press(Qt::Key_Return);
    press(Qt::Key_Return);
    press(Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor([&] { return idle(page.get()) && !page->entryEditing() && page->entries().size() == 1
                                                 && page->entries()[0]["BRDOK"].toString() == QStringLiteral("F-78"); },
                                20000))
        << page->entryGrid()->errorText().toStdString();
    // Delete asks the program's own "Brisanje?"; "Ne" keeps the entry, "Da" deletes it.
    press(Qt::Key_Delete);
    ASSERT_TRUE(QTest::qWaitFor([&] { return question() != nullptr; }, 10000));
    QStringList texts;
    for (QLabel* l : question()->findChildren<QLabel*>())
        texts << l->text();
    EXPECT_TRUE(texts.contains(QStringLiteral("Brisanje?"))) << texts.join(u'|').toStdString();
    press(Qt::Key_N);
    ASSERT_TRUE(QTest::qWaitFor([&] { return question() == nullptr && idle(page.get()); }, 10000));
    EXPECT_EQ(page->entries().size(), 1);
    page->entryGrid()->setFocus();
    press(Qt::Key_Delete);
    ASSERT_TRUE(QTest::qWaitFor([&] { return question() != nullptr; }, 10000));
    press(Qt::Key_D);
    ASSERT_TRUE(QTest::qWaitFor([&] { return page->entries().isEmpty() && idle(page.get()); }, 20000));
    page->headerGrid()->setFocus();
    press(Qt::Key_Delete);
    ASSERT_TRUE(QTest::qWaitFor([&] { return question() != nullptr; }, 10000));
    press(Qt::Key_D);
    ASSERT_TRUE(QTest::qWaitFor([&] { return int(page->headers().size()) == before && idle(page.get()); }, 20000));
}

// Esc in the headers, with no row in edit, leaves the page; so does the Esc right after the one
// that left a row's edit with nothing changed.
TEST_F(InterestPage, EscInTheHeadersClosesThePage)
{
    struct Case
    {
        const char* name;
        bool edit;
    };
    for (const Case& c : {Case{"no edit", false}, Case{"an edit left as it was", true}}) {
        SCOPED_TRACE(c.name);
        QWidget host;
        ASSERT_TRUE(shown(host));
        QPointer<FinInterestPage> page;
        QPointer<ZuvDialogSurface> surface = overAScreen(&host, page);
        ASSERT_TRUE(QTest::qWaitFor([&] { return page->reloads() > 0 && idle(page); }, 30000)) << page->message().toStdString();
        page->headerGrid()->setFocus();
        ASSERT_TRUE(QTest::qWaitFor([&] { return page->headerGrid()->hasFocus(); }, 5000));
        page->headerGrid()->setFocus();
        ASSERT_TRUE(QTest::qWaitFor([&] { return page->headerGrid()->hasFocus(); }, 5000));
        if (c.edit) {
            ASSERT_FALSE(page->headers().isEmpty());
            press(Qt::Key_Return);
            ASSERT_TRUE(page->headerGrid()->isRowEditing());
            press(Qt::Key_Escape);
            if (question())
                press(Qt::Key_D);
            // The next Esc comes at once, as the operator presses it twice.
            ASSERT_TRUE(QTest::qWaitFor([&] { return !page->headerGrid()->isRowEditing() && !question(); }, 10000));
            ASSERT_TRUE(surface && surface->isVisible()) << "the Esc that cancels the edit leaves the page open";
        }
        press(Qt::Key_Escape);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !surface || !surface->isVisible(); }, 10000)) << "Esc left the page open";
    }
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
    // The account by its code and Enter.
    test::typeCode(d->accountSelector(), QStringLiteral("2041"));
    EXPECT_EQ(d->accountCode(), QStringLiteral("2041"));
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

// "Izaberi partnere": a grid of the account's partners (Izbor 65, Šifra 100, Naziv partnera 450),
// 720 wide and 60 % of the window high; Space and Enter flip the row's mark without closing it,
// "Otkaži" keeps the marks as they were and "Potvrdi izbor" hands over the marked codes.
TEST_F(InterestPage, ThePartnerPickerMarksByKeysInItsGrid)
{
    std::unique_ptr<FinInterestPage> page = opened();
    page->generateButton()->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return qobject_cast<FinInterestLedgerDialog*>(page->openDialog()) != nullptr; }, 10000));
    auto* d = qobject_cast<FinInterestLedgerDialog*>(page->openDialog());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !d->accountsLoading(); }, 20000));
    test::typeCode(d->accountSelector(), QStringLiteral("2041"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !d->partnersLoading() && d->partners().size() >= 2; }, 20000)) << d->message().toStdString();
    EXPECT_FALSE(d->pickButton()->icon().isNull());
    const auto picker = []() -> ZuvConfirmDialog* {
        for (QWidget* w : QApplication::allWidgets())
            if (auto* p = qobject_cast<ZuvConfirmDialog*>(w); p && p->objectName() == u"ledgerPicker")
                return p;
        return nullptr;
    };
    const auto openPicker = [&] {
        d->pickButton()->setFocus();
        QTest::keyClick(d->pickButton(), Qt::Key_Space);
        return QTest::qWaitFor([&] { return picker() && picker()->isVisible(); }, 10000);
    };
    ASSERT_TRUE(openPicker());
    ZuvConfirmDialog* dialog = picker();
    auto* list = dialog->findChild<QScrollArea*>(QStringLiteral("zuvScrollingContent"));
    ASSERT_NE(list, nullptr);
    test::settle();
    EXPECT_EQ(list->width(), 720);
    const QWidget* over = d->parentWidget() ? d->parentWidget()->window() : d->window();
    EXPECT_EQ(list->height(), std::max(240, int(over->height() * 0.6)));
    auto* grid = dialog->findChild<ZuvTable*>(QStringLiteral("ledgerPickerGrid"));
    ASSERT_NE(grid, nullptr);
    EXPECT_EQ(grid->rows().size(), d->partners().size());
    const QList<ZuvTableColumn>& columns = grid->config().columns;
    ASSERT_EQ(columns.size(), 3);
    EXPECT_EQ(columns[0].title, QStringLiteral("Izbor"));
    EXPECT_EQ(columns[0].width, 65);
    EXPECT_EQ(columns[1].title, QStringLiteral("Šifra"));
    EXPECT_EQ(columns[1].width, 100);
    EXPECT_EQ(columns[2].title, QStringLiteral("Naziv partnera"));
    EXPECT_EQ(columns[2].width, 450);
    const auto marked = [&](int row) { return grid->rows().value(row).value(QStringLiteral("CHECK")).toBool(); };
    ASSERT_TRUE(QTest::qWaitFor([&] { return grid->hasFocus(); }, 5000));
    QTest::keyClick(grid, Qt::Key_Space);
    EXPECT_TRUE(marked(0));
    QTest::keyClick(grid, Qt::Key_Down);
    QTest::keyClick(grid, Qt::Key_Return);
    EXPECT_TRUE(dialog->isVisible()) << "Enter flips the mark and leaves the picker open";
    EXPECT_TRUE(marked(1));
    QTest::keyClick(grid, Qt::Key_Return);
    EXPECT_FALSE(marked(1));
    EXPECT_EQ(dialog->findChild<QLabel*>(QStringLiteral("ledgerPickerCount"))->text(), QStringLiteral("Označeno: 1"));
    // A click on the second row's box marks it and leaves the keys with the grid.
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->cellRect(1, 0).center());
    ASSERT_TRUE(QTest::qWaitFor([&] { return marked(1); }, 5000));
    EXPECT_TRUE(grid->hasFocus());
    QTest::keyClick(grid, Qt::Key_Space);
    EXPECT_FALSE(marked(1));
    test::settle();
    // The two buttons stand at the two ends of their row, under the grid's two edges.
    auto* cancel = dialog->findChild<QPushButton*>(QStringLiteral("ledgerPickerCancel"));
    ASSERT_NE(cancel, nullptr);
    EXPECT_EQ(cancel->text(), QStringLiteral("Otkaži"));
    auto* confirm = dialog->findChild<QPushButton*>(QStringLiteral("ledgerPickerOk"));
    const int listLeft = list->mapTo(dialog, QPoint(0, 0)).x();
    const int listRight = list->mapTo(dialog, QPoint(list->width(), 0)).x();
    EXPECT_LE(std::abs(cancel->mapTo(dialog, QPoint(0, 0)).x() - listLeft), 4) << "Otkaži at the left end";
    EXPECT_LE(std::abs(confirm->mapTo(dialog, QPoint(confirm->width(), 0)).x() - listRight), 4) << "Potvrdi izbor at the right end";
    test::saveScreenshot(dialog, QStringLiteral("fin_kamata_izbor_partnera"));
    QTest::keyClick(grid, Qt::Key_Escape);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !picker(); }, 10000));
    EXPECT_EQ(d->pickButton()->text(), QStringLiteral("Izaberi partnere (0)"));

    ASSERT_TRUE(openPicker());
    grid = picker()->findChild<ZuvTable*>(QStringLiteral("ledgerPickerGrid"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return grid->hasFocus(); }, 5000));
    QTest::keyClick(grid, Qt::Key_Space);
    const QString code = grid->rows().value(0).value(QStringLiteral("SIFRA")).toString();
    auto* ok = picker()->findChild<QPushButton*>(QStringLiteral("ledgerPickerOk"));
    ok->setFocus();
    QTest::keyClick(ok, Qt::Key_Space);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !picker(); }, 10000));
    EXPECT_EQ(d->pickButton()->text(), QStringLiteral("Izaberi partnere (1)"));
    EXPECT_EQ(d->markedCodes(), QSet<QString>{code});
}

// A calculation whose ledger lines went or changed since its entries were taken says so, and the
// next take from the ledger takes those lines again.
TEST_F(InterestPage, ACalculationWhoseLedgerLinesChangedSaysSoAndTakesThemAgain)
{
    std::unique_ptr<FinInterestPage> page = opened();
    ASSERT_GE(page->headerIndex(), 0);
    const QString broj = page->headers()[page->headerIndex()]["BROJ"].toString();
    sql::Database db(QDir(s_server->dataDir()).filePath(QStringLiteral("firms/%1/2026.db").arg(test::ZuvServerProcess::demoFirmId())));
    // An entry of a ledger line deleted since.
    db.execute(QStringLiteral("INSERT INTO fin_kamate_stavke(broj, datdok, datval, brdok, dp, iznos, izvor, izvor_stanje) "
                              "VALUES(?, '2026-02-01', '2026-02-01', 'X-1', 'D', '100.00', 'GLK#999999999', 'taken')"),
               {broj});
    const QString notice = QStringLiteral("Stavke obračuna preuzete iz finansijskih promena koje su u međuvremenu izmenjene ili obrisane: 1. "
                                          "Preuzmite promene ponovo.");
    page->refreshButton()->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return page->message() == notice; }, 20000)) << page->message().toStdString();

    page->addEntriesButton()->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return qobject_cast<FinInterestLedgerDialog*>(page->openDialog()) != nullptr; }, 10000));
    QPointer<FinInterestLedgerDialog> d = qobject_cast<FinInterestLedgerDialog*>(page->openDialog());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !d->accountsLoading(); }, 20000));
    test::typeCode(d->accountSelector(), QStringLiteral("2041"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !d->partnersLoading() && !d->partners().isEmpty(); }, 20000)) << d->message().toStdString();
    test::typeCode(d->partnerSelector(), d->partners().first().sifra.trimmed());
    ASSERT_TRUE(d->confirmButton()->isEnabled());
    d->confirm();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !page->busy() && !page->loadingEntries() && page->message() != notice; }, 30000))
        << page->message().toStdString();
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT COUNT(*) FROM fin_kamate_stavke WHERE izvor = 'GLK#999999999'")).toInt(), 0);
    for (const QJsonObject& e : page->entries())
        EXPECT_NE(e["BRDOK"].toString(), QStringLiteral("X-1"));
}

// Adding the postings of one partner: the account and then the partner are typed by their codes,
// only the codes loaded are taken, and the confirmation waits for both.
TEST_F(InterestPage, TheLedgersAccountAndPartnerAreTakenByTheirCodes)
{
    std::unique_ptr<FinInterestPage> page = opened();
    ASSERT_GE(page->headerIndex(), 0);
    page->addEntriesButton()->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return qobject_cast<FinInterestLedgerDialog*>(page->openDialog()) != nullptr; }, 10000));
    QPointer<FinInterestLedgerDialog> d = qobject_cast<FinInterestLedgerDialog*>(page->openDialog());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !d->accountsLoading(); }, 20000));
    QLineEdit* partner = d->partnerSelector()->field()->edit();
    EXPECT_FALSE(partner->isEnabled()) << "no partner before an account";
    EXPECT_TRUE(d->accountSelector()->field()->edit()->isEnabled());
    test::typeCode(d->accountSelector(), QStringLiteral("2041"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !d->partnersLoading() && !d->partners().isEmpty(); }, 20000)) << d->message().toStdString();
    EXPECT_EQ(d->accountSelector()->field()->text(), QStringLiteral("2041"));
    EXPECT_TRUE(partner->isEnabled());
    EXPECT_FALSE(d->confirmButton()->isEnabled());
    const QString code = d->partners().first().sifra.trimmed();
    test::typeCode(d->partnerSelector(), code);
    EXPECT_EQ(d->partnerCode(), code);
    EXPECT_EQ(partner->text(), code);
    EXPECT_TRUE(d->confirmButton()->isEnabled());
    // The account taken again reads its partners anew, with none chosen.
    test::typeCode(d->accountSelector(), QStringLiteral("2041"));
    EXPECT_TRUE(d->partnerCode().isEmpty());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !d->partnersLoading(); }, 20000));
    EXPECT_TRUE(partner->text().isEmpty());
    EXPECT_FALSE(d->confirmButton()->isEnabled());
    d->reject();
}

// The ledger dialog is a card over the page: while its loads are under way it shows the busy bar
// with what it reads; a kind of interest shows only its own rate field with its own label; the
// form, 560 wide, scrolls in a short window instead of being cut; a press beside it closes it
// without a result. The partner picker stays open on such a press.
TEST_F(InterestPage, TheLedgerDialogShowsItsLoadsAndOnlyTheRateFieldOfTheKind)
{
    test::ZuvReplyGate gate(s_server->port());
    std::unique_ptr<FinInterestPage> page = openedBehind(gate, QSize(640, 480));
    ASSERT_TRUE(page);
    ASSERT_FALSE(page->rateLists().isEmpty());
    gate.hold();
    page->generateButton()->setFocus();
    QTest::keyClick(page->generateButton(), Qt::Key_Space);
    ASSERT_TRUE(QTest::qWaitFor([&] { return qobject_cast<FinInterestLedgerDialog*>(page->openDialog()) != nullptr; }, 10000));
    QPointer<FinInterestLedgerDialog> d = qobject_cast<FinInterestLedgerDialog*>(page->openDialog());
    EXPECT_FALSE(d->isWindow()) << "a card on the page's dialog surface";
    ASSERT_NE(ZuvDialogSurface::of(d), nullptr);
    ASSERT_TRUE(gate.waitForKeptAnswer());
    auto* busy = d->findChild<ZuvBusyIndicator*>();
    ASSERT_NE(busy, nullptr);
    EXPECT_TRUE(d->accountsLoading());
    EXPECT_TRUE(busy->isVisible());
    EXPECT_TRUE(busy->isRunning());
    QLabel* loading = d->findChild<QLabel*>(QStringLiteral("ledgerLoading"));
    ASSERT_NE(loading, nullptr);
    EXPECT_TRUE(loading->isVisible());
    EXPECT_EQ(loading->text(), QStringLiteral("Učitavanje konta…"));
    gate.release();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !d->accountsLoading(); }, 20000));
    EXPECT_FALSE(busy->isVisible());
    EXPECT_FALSE(busy->isRunning());
    auto* heading = d->findChild<QLabel*>(QStringLiteral("zuvDialogTitle"));
    ASSERT_NE(heading, nullptr);
    EXPECT_EQ(heading->text(), QStringLiteral("Novi obračuni prema finansijskim promenama"));

    auto* form = d->findChild<QFormLayout*>();
    ASSERT_NE(form, nullptr);
    const auto labelShown = [&](QWidget* field) {
        auto* label = form->labelForField(field);
        return label && label->isVisible();
    };
    EXPECT_TRUE(d->rateListBox()->isVisible());
    EXPECT_TRUE(labelShown(d->rateListBox()));
    EXPECT_FALSE(d->rateField()->isVisible());
    EXPECT_FALSE(labelShown(d->rateField())) << "no \"Kamatna stopa (%)\" for a rate list";
    d->kindBox()->setCurrentIndex(1);
    EXPECT_TRUE(d->rateField()->isVisible());
    EXPECT_TRUE(labelShown(d->rateField()));
    EXPECT_FALSE(d->rateListBox()->isVisible());
    EXPECT_FALSE(labelShown(d->rateListBox())) << "no \"Kamatna lista\" for a fixed rate";

    auto* scroll = d->findChild<QScrollArea*>();
    ASSERT_NE(scroll, nullptr);
    ASSERT_NE(scroll->widget(), nullptr);
    EXPECT_TRUE(scroll->widget()->isAncestorOf(d->taxField()));
    const auto inside = [](QWidget* w, QWidget* in) { return in->rect().contains(QRect(w->mapTo(in, QPoint(0, 0)), w->size())); };
    test::settle();
    ASSERT_TRUE(QTest::qWaitFor([&] { return inside(d, page.get()); }, 5000)) << d->width() << "x" << d->height();
    EXPECT_LT(scroll->viewport()->height(), scroll->widget()->height()) << "the form scrolls in a short window";
    QScrollBar* bar = scroll->verticalScrollBar();
    EXPECT_TRUE(bar->isVisible());
    EXPECT_TRUE(inside(bar, d)) << "the scroll bar is on the card, not cut off";
    EXPECT_TRUE(inside(d->confirmButton(), d));
    EXPECT_TRUE(inside(d->taxField(), scroll->widget()));
    test::saveScreenshot(page.get(), QStringLiteral("fin_kamata_nove_iz_glavne_knjige_640"));
    // In a roomy window the form stands whole, 560 wide.
    page->resize(1400, 900);
    ASSERT_TRUE(QTest::qWaitFor([&] { return scroll->widget()->width() == FinInterestLedgerDialog::kFormWidth; }, 5000))
        << scroll->widget()->width();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !bar->isVisible() && scroll->viewport()->height() >= scroll->widget()->height(); }, 5000));
    test::settle();
    test::saveScreenshot(page.get(), QStringLiteral("fin_kamata_nove_iz_glavne_knjige"));
    page->resize(640, 480);

    // A press beside the picker leaves it open; its Esc closes it.
    test::typeCode(d->accountSelector(), QStringLiteral("2041"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !d->partnersLoading() && !d->partners().isEmpty(); }, 20000)) << d->message().toStdString();
    d->pickButton()->setFocus();
    QTest::keyClick(d->pickButton(), Qt::Key_Space);
    const auto picker = []() -> ZuvConfirmDialog* {
        for (QWidget* w : QApplication::allWidgets())
            if (auto* p = qobject_cast<ZuvConfirmDialog*>(w); p && p->objectName() == u"ledgerPicker" && p->isVisible())
                return p;
        return nullptr;
    };
    ASSERT_TRUE(QTest::qWaitFor([&] { return picker() != nullptr; }, 10000));
    EXPECT_FALSE(picker()->isWindow());
    test::settle();
    EXPECT_TRUE(inside(picker(), page.get())) << "the picker is narrowed to the window, not cut: " << picker()->width();
    EXPECT_LT(picker()->findChild<QScrollArea*>(QStringLiteral("zuvScrollingContent"))->width(), 720);
    test::saveScreenshot(page.get(), QStringLiteral("fin_kamata_izbor_partnera_640"));
    ZuvDialogSurface* pickerSurface = ZuvDialogSurface::of(picker());
    ASSERT_NE(pickerSurface, nullptr);
    QTest::mouseClick(pickerSurface, Qt::LeftButton, {}, QPoint(2, 2));
    EXPECT_NE(picker(), nullptr) << "the marks are not lost to a stray press";
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    ASSERT_TRUE(QTest::qWaitFor([&] { return picker() == nullptr; }, 10000));

    // A press beside the ledger dialog closes it: nothing is sent and the page is free again.
    ZuvDialogSurface* surface = ZuvDialogSurface::of(d);
    ASSERT_NE(surface, nullptr);
    QTest::mouseClick(surface, Qt::LeftButton, {}, QPoint(2, 2));
    ASSERT_TRUE(QTest::qWaitFor([&] { return d.isNull(); }, 10000));
    EXPECT_FALSE(page->busy());
    EXPECT_TRUE(page->generateButton()->isEnabled());
}

// "Osveži" keeps the page busy until the selected calculation's changes are in: no calculation
// is started from a half-read page.
TEST_F(InterestPage, ARefreshStaysBusyUntilTheChangesAreIn)
{
    test::ZuvReplyGate gate(s_server->port());
    std::unique_ptr<FinInterestPage> page = openedBehind(gate, QSize(1400, 860));
    ASSERT_TRUE(page);
    ASSERT_GE(page->headerIndex(), 0);
    gate.hold();
    page->refreshButton()->setFocus();
    QTest::keyClick(page->refreshButton(), Qt::Key_Space);
    // Both lists, the calculations and the rate lists, are answered and held.
    ASSERT_TRUE(QTest::qWaitFor([&] { return gate.keptAnswers() >= 2; }, 20000)) << gate.keptAnswers();
    EXPECT_TRUE(page->busy());
    EXPECT_FALSE(page->calculateButton()->isEnabled());
    // The lists go out; the changes asked for next are held.
    gate.release();
    gate.hold();
    ASSERT_TRUE(QTest::qWaitFor([&] { return page->loadingEntries(); }, 20000));
    EXPECT_TRUE(page->busy());
    EXPECT_FALSE(page->calculateButton()->isEnabled());
    EXPECT_FALSE(page->refreshButton()->isEnabled());
    EXPECT_TRUE(page->busyBar()->isRunning());
    gate.release();
    ASSERT_TRUE(QTest::qWaitFor([&] { return idle(page.get()); }, 20000));
    EXPECT_TRUE(page->calculateButton()->isEnabled());
    EXPECT_FALSE(page->entries().isEmpty());
}

// "Osveži" goes grey with the buttons beside it while the lists are read again; the keys are back
// on it afterwards, so the next Space refreshes once more.
TEST_F(InterestPage, TheRefreshLeavesTheKeysOnOsvezi)
{
    std::unique_ptr<FinInterestPage> page = opened();
    ASSERT_TRUE(page);
    page->refreshButton()->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return page->refreshButton()->hasFocus(); }, 5000));
    for (int round = 0; round < 2; ++round) {
        const int reloads = page->reloads();
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
        ASSERT_TRUE(QTest::qWaitFor([&] { return page->reloads() > reloads && idle(page.get()); }, 30000))
            << round << " " << page->message().toStdString();
        EXPECT_EQ(QApplication::focusWidget(), page->refreshButton())
            << round << ": " << (QApplication::focusWidget() ? QApplication::focusWidget()->metaObject()->className() : "none");
    }
}

// Enter presses the focused button of the ledger dialog: on "Otkaži" it closes the dialog and
// nothing is created; in a field it presses the confirm button.
TEST_F(InterestPage, EnterOnOtkaziClosesTheLedgerDialog)
{
    std::unique_ptr<FinInterestPage> page = opened();
    const int before = int(page->headers().size());
    page->generateButton()->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return qobject_cast<FinInterestLedgerDialog*>(page->openDialog()) != nullptr; }, 10000));
    QPointer<FinInterestLedgerDialog> d = qobject_cast<FinInterestLedgerDialog*>(page->openDialog());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !d->accountsLoading(); }, 20000));
    QPushButton* cancel = nullptr;
    for (QPushButton* b : d->findChildren<QPushButton*>())
        if (b->text() == u"Otkaži")
            cancel = b;
    ASSERT_NE(cancel, nullptr);
    cancel->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return cancel->hasFocus(); }, 5000));
    QTest::keyClick(cancel, Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor([&] { return d.isNull(); }, 10000)) << "Enter on Otkaži left the dialog open";
    EXPECT_FALSE(page->busy());
    EXPECT_EQ(int(page->headers().size()), before);

    page->generateButton()->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return qobject_cast<FinInterestLedgerDialog*>(page->openDialog()) != nullptr; }, 10000));
    d = qobject_cast<FinInterestLedgerDialog*>(page->openDialog());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !d->accountsLoading(); }, 20000));
    test::typeCode(d->accountSelector(), QStringLiteral("2041"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !d->partnersLoading() && !d->partners().isEmpty(); }, 20000)) << d->message().toStdString();
    d->setMarked({d->partners().first().sifra.trimmed()});
    d->fromField()->setText(QStringLiteral("31.02.2026"));
    d->fromField()->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return d->fromField()->hasFocus(); }, 5000));
    QTest::keyClick(d->fromField(), Qt::Key_Return);
    EXPECT_EQ(d->message(), QStringLiteral("Proverite period.")) << "Enter in a field presses the confirm button";
    QTest::keyClick(d->fromField(), Qt::Key_Escape);
    ASSERT_TRUE(QTest::qWaitFor([&] { return d.isNull(); }, 10000));
}

// In a 640 pixel window the rate-list picker of F2 is narrowed to the window, not cut off; where
// the window has room its list is 700 by 400.
TEST_F(InterestPage, TheRateListPickerFitsANarrowWindow)
{
    std::unique_ptr<FinInterestPage> page = opened();
    page->resize(640, 480);
    ASSERT_TRUE(QTest::qWaitFor([&] { return page->width() == 640; }, 5000));
    page->headerGrid()->setFocus();
    press(Qt::Key_Insert);
    ASSERT_TRUE(QTest::qWaitFor([&] { return openForm() != nullptr; }, 10000));
    ZuvTableVerticalForm* form = openForm();
    retype(form, "BRDOK", QString());
    press(Qt::Key_F2);
    ASSERT_TRUE(QTest::qWaitFor([&] { return page->openDialog() && page->openDialog()->isVisible(); }, 10000));
    QWidget* box = page->openDialog()->findChild<QWidget*>(QStringLiteral("interestRateLists"));
    ASSERT_NE(box, nullptr);
    test::settle();
    QWidget* top = box->window();
    EXPECT_TRUE(top->rect().contains(QRect(box->mapTo(top, QPoint(0, 0)), box->size()))) << box->width() << "x" << box->height();
    auto* list = box->findChild<QScrollArea*>(QStringLiteral("zuvScrollingContent"));
    ASSERT_NE(list, nullptr);
    EXPECT_LE(list->height(), 400);
    EXPECT_LT(list->width(), 700) << "narrowed to the window";
    EXPECT_NE(box->findChild<ZuvTable*>(), nullptr);
    test::saveScreenshot(top, QStringLiteral("fin_kamata_kamatna_lista_640"));
    // Where the window has room the list stands 700 by 400.
    page->resize(1400, 860);
    ASSERT_TRUE(QTest::qWaitFor([&] { return list->size() == QSize(700, 400); }, 5000)) << list->width() << "x" << list->height();
    test::settle();
    EXPECT_TRUE(top->rect().contains(QRect(box->mapTo(top, QPoint(0, 0)), box->size())));
    test::saveScreenshot(top, QStringLiteral("fin_kamata_kamatna_lista"));
    press(Qt::Key_Escape);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !page->openDialog() || !page->openDialog()->isVisible(); }, 10000));
    press(Qt::Key_Escape);
    if (question())
        press(Qt::Key_D);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !openForm() && idle(page.get()); }, 10000));
}

TEST_F(InterestPage, AReadOnlyOperatorOnlyCalculates)
{
    std::unique_ptr<FinInterestPage> page = opened(QStringLiteral("06"));
    EXPECT_TRUE(page->readOnly());
    EXPECT_FALSE(page->generateButton()->isEnabled());
    EXPECT_FALSE(page->addEntriesButton()->isEnabled());
    EXPECT_TRUE(page->refreshButton()->isEnabled());
    EXPECT_TRUE(page->calculateButton()->isEnabled()) << page->message().toStdString();
    // The grids refuse every edit with the grid's own text; Insert adds no row.
    page->headerGrid()->setFocus();
    const int before = int(page->headerGrid()->displayedCount());
    QTest::keyClick(page->headerGrid(), Qt::Key_Insert);
    EXPECT_EQ(page->headerGrid()->displayedCount(), before);
    EXPECT_EQ(openForm(), nullptr);
    QTest::keyClick(page->headerGrid(), Qt::Key_Return);
    EXPECT_EQ(page->headerGrid()->transientMessage(), QStringLiteral("Izmena stavke nije dozvoljena (proverite status naloga)."));
    EXPECT_FALSE(page->headerGrid()->isRowEditing());
    page->entryGrid()->setFocus();
    QTest::keyClick(page->entryGrid(), Qt::Key_Return);
    EXPECT_EQ(page->entryGrid()->transientMessage(), QStringLiteral("Izmena stavke nije dozvoljena (proverite status naloga)."));
    QTest::keyClick(page->entryGrid(), Qt::Key_Delete);
    EXPECT_EQ(question(), nullptr);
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

namespace {

// The rows of a grid that stand whole in its view, as the operator sees them; `cut` counts those
// that stand only in part.
int wholeRowsShown(const ZuvTable* grid, int* cut = nullptr)
{
    const QRect view = grid->viewport()->rect().adjusted(0, grid->headerHeight(), 0, 0);
    int whole = 0;
    for (int r = 0; r < grid->displayedCount(); ++r) {
        const QRect cell = grid->cellRect(r, 0);
        const QRect band(0, cell.top(), 1, cell.height());
        if (view.contains(band))
            ++whole;
        else if (cut && view.intersects(band))
            ++*cut;
    }
    return whole;
}

} // namespace

// In a program window of 1366 x 768, and in the shorter room the window's bars leave a page, the
// calculations and their changes share the height: the changes show a useful number of rows, no
// row of either grid stands half cut, and every amount shown stands whole in its cell.
namespace {

// "Dodaj analitičke promene" stands over the changes, its right edge at the grid's frame as drawn
// (the grid's thumb strip beside the frame is no part of it), its text whole.
void addEntriesOverTheGrid(FinInterestPage* page)
{
    ZuvTable* entries = page->entryGrid();
    QPushButton* add = page->addEntriesButton();
    const int gridRight = entries->viewport()->mapTo(page, QPoint(entries->viewport()->width(), 0)).x() + entries->frameWidth();
    const int addRight = add->mapTo(page, QPoint(add->width(), 0)).x();
    EXPECT_LE(addRight, gridRight) << "the button runs " << addRight - gridRight << " px past the grid";
    EXPECT_GE(addRight, gridRight - 4) << "the button stands " << gridRight - addRight << " px short of the grid's edge";
    EXPECT_LE(add->mapTo(page, QPoint(0, add->height())).y(), entries->y());
    EXPECT_GE(add->width(), add->sizeHint().width()) << "the button's text is cut";
}

} // namespace

TEST_F(InterestPage, AtTheOfficeScreenTheChangesShowTheirRowsAndWholeAmounts)
{
    std::unique_ptr<FinInterestPage> page = opened();
    struct Case
    {
        QSize size;
        int rows; // at least this many changes in whole rows
    };
    for (const Case& c : {Case{QSize(1366, 768), 12}, Case{QSize(1366, 560), 6}}) {
        SCOPED_TRACE(QStringLiteral("%1x%2").arg(c.size.width()).arg(c.size.height()).toStdString());
        page->resize(c.size);
        ASSERT_TRUE(QTest::qWaitFor([&] { return page->size() == c.size; }, 5000));
        test::settle();
        test::saveScreenshot(page.get(), QStringLiteral("fin_obracun_kamate_%1x%2").arg(c.size.width()).arg(c.size.height()));
        ZuvTable* entries = page->entryGrid();
        ZuvTable* headers = page->headerGrid();
        addEntriesOverTheGrid(page.get());
        ASSERT_GE(entries->displayedCount(), c.rows);
        int cut = 0;
        EXPECT_GE(wholeRowsShown(entries, &cut), c.rows) << "the changes grid is " << entries->height() << " high";
        EXPECT_EQ(cut, 0) << "a change stands half cut";
        cut = 0;
        EXPECT_EQ(wholeRowsShown(headers, &cut), headers->displayedCount());
        EXPECT_EQ(cut, 0) << "a calculation stands half cut";
        // The amounts, in the last column, whole in their cells.
        const int amount = entries->gridColumnCount() - 1;
        const QFontMetrics metrics(entries->font());
        for (int r = 0; r < wholeRowsShown(entries); ++r) {
            const QRect cell = entries->cellRect(r, amount);
            EXPECT_TRUE(entries->viewport()->rect().contains(cell)) << r;
            EXPECT_LT(metrics.horizontalAdvance(entries->cellText(r, amount)), cell.width()) << entries->cellText(r, amount).toStdString();
        }
    }
    // A narrow window: the button still ends at the grid's edge.
    {
        SCOPED_TRACE("640x768");
        page->resize(640, 768);
        ASSERT_TRUE(QTest::qWaitFor([&] { return page->size() == QSize(640, 768); }, 5000));
        test::settle();
        test::saveScreenshot(page.get(), QStringLiteral("fin_obracun_kamate_640x768"));
        addEntriesOverTheGrid(page.get());
        // Each grid's sideways bar stands below its last row, not over its lower edge.
        for (ZuvTable* grid : {page->headerGrid(), page->entryGrid()}) {
            SCOPED_TRACE(grid->objectName().toStdString());
            QScrollBar* bar = grid->horizontalScrollBar();
            ASSERT_TRUE(bar->isVisible()) << "the columns are wider than 640";
            const int barTop = bar->mapTo(grid, QPoint(0, 0)).y();
            int lastBottom = grid->viewport()->mapTo(grid, QPoint(0, grid->headerHeight())).y();
            for (int r = 0; r < wholeRowsShown(grid); ++r)
                lastBottom = grid->viewport()->mapTo(grid, QPoint(0, grid->cellRect(r, 0).bottom())).y();
            EXPECT_GT(barTop, lastBottom);
        }
        // Scrolled to its right end, the changes show their amounts whole.
        ZuvTable* entries = page->entryGrid();
        entries->horizontalScrollBar()->setValue(entries->horizontalScrollBar()->maximum());
        test::settle();
        test::saveScreenshot(page.get(), QStringLiteral("fin_obracun_kamate_640x768_right"));
        const int amount = entries->gridColumnCount() - 1;
        const QRect cell = entries->cellRect(0, amount);
        EXPECT_TRUE(entries->viewport()->rect().contains(cell))
            << cell.left() << "-" << cell.right() << " in " << entries->viewport()->width();
        page->resize(1366, 560);
        ASSERT_TRUE(QTest::qWaitFor([&] { return page->size() == QSize(1366, 560); }, 5000));
        test::settle();
    }
    // A message line shown and gone again: the changes give it room and take it back, never cut.
    auto* message = page->findChild<QLabel*>(QStringLiteral("interestMessage"));
    ASSERT_NE(message, nullptr);
    const int shown = wholeRowsShown(page->entryGrid());
    for (const bool visible : {true, false}) {
        message->setText(QStringLiteral("Poruka"));
        message->setVisible(visible);
        ASSERT_TRUE(QTest::qWaitFor([&] { return message->isVisible() == visible; }, 5000));
        test::settle();
        int cut = 0;
        const int whole = wholeRowsShown(page->entryGrid(), &cut);
        EXPECT_EQ(cut, 0) << visible;
        if (visible)
            EXPECT_GE(whole, shown - 1);
        else
            EXPECT_EQ(whole, shown) << "the room the message leaves goes back to the changes";
    }
}
