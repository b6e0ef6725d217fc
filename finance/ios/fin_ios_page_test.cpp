// The open-item statements page against the real server, driven by keys: the parameters dialog
// (its defaults, "Izaberite konto.", "Prvo izaberite konto."), the partners marked by their
// e-mail, Space and Enter, the item view, the totals, a dunning letter previewed, the workbook
// read by openpyxl and LibreOffice, and the reply's failures in the page's words.

#include "app/export/zuv_export_test_support.h"
#include "finance/ios/fin_generic_report_page.h"
#include "finance/ios/fin_ios_archive.h"
#include "finance/ios/fin_ios_page.h"
#include "code_lists/common/zuv_code_list_field.h"
#include "code_lists/common/zuv_row_picker.h"
#include "code_lists/common/zuv_sifarnik.h"
#include "app/session/zuv_task_wait.h"
#include "ui/widgets/zuv_busy_indicator.h"
#include "ui/widgets/zuv_flow_layout.h"
#include "ui/widgets/zuv_icon.h"
#include "testing/zuv_server_tool_checks.h"
#include "testing/zuv_session_test_support.h"
#include "testing/zuv_test_support.h"
#include "ui/table/zuv_parameter_scroll_pane.h"
#include "ui/table/zuv_table.h"
#include "ui/desktop/desktop_test_support.h"
#include "reports/screens/zuv_report_presentation.h"
#include "ui/desktop/zuv_confirm_dialog.h"
#include "ui/desktop/zuv_pdf_dialog.h"
#include "ui/desktop/zuv_services.h"
#include "ui/desktop/zuv_window_navigator.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QFont>
#include <QScrollArea>
#include <QSet>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

using namespace zuv;

namespace {

// Closes the PDF windows a preview left open; true when there was one.
bool closePdfWindows()
{
    bool closed = false;
    for (QWidget* w : QApplication::allWidgets())
        if (QByteArray(w->metaObject()->className()) == "zuv::ZuvPdfPage") {
            zuvClosePage(w);
            closed = true;
        }
    return closed;
}

// The texts of the visible labels under a widget, whole.
QStringList visibleTexts(const QWidget* root)
{
    QStringList texts;
    for (const QLabel* label : root->findChildren<QLabel*>())
        if (label->isVisible())
            texts << label->text();
    return texts;
}

class IosPage : public test::DemoServerSuite
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        qputenv("APPDATA", m_dir.filePath(QStringLiteral("appdata")).toUtf8());
        qputenv("LOCALAPPDATA", m_dir.filePath(QStringLiteral("local")).toUtf8());
        m_session = demoSession({.firmName = test::kDemoFirmName});
    }
    // The page in a window, its parameters confirmed for the account by keys.
    std::unique_ptr<FinIosPage> opened(const QString& konto = QStringLiteral("2041"))
    {
        auto page = std::make_unique<FinIosPage>(m_session);
        page->resize(1400, 860);
        page->show();
        EXPECT_TRUE(QTest::qWaitFor([&] { return page->parametersDialog() && page->parametersDialog()->accountsLoaded(); }, 30000));
        FinIosParametersDialog* d = page->parametersDialog();
        if (!d)
            return page;
        d->chooseAccount(konto);
        QTest::keyClick(d, Qt::Key_P, Qt::AltModifier);
        EXPECT_TRUE(QTest::qWaitFor([&] { return page->hasReply() && !page->busy(); }, 60000)) << page->errorText().toStdString();
        return page;
    }
    // The page shown, and its parameters dialog once the dialog holds the accounts.
    FinIosParametersDialog* shownParameters(FinIosPage& page)
    {
        page.resize(1400, 860);
        page.show();
        EXPECT_TRUE(QTest::qWaitFor([&] { return page.parametersDialog() && page.parametersDialog()->accountsLoaded(); }, 30000));
        return page.parametersDialog();
    }
    QTemporaryDir m_dir;
    AppSession m_session;
};

TEST_F(IosPage, TheParametersStartFromTheirDefaultsAndNeedAnAccount)
{
    FinIosPage page(m_session);
    page.resize(1400, 860);
    page.show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return page.parametersDialog() && page.parametersDialog()->accountsLoaded(); }, 30000));
    FinIosParametersDialog* d = page.parametersDialog();
    // The account has the keys once the chart is there.
    ASSERT_TRUE(QTest::qWaitFor([&] { return d->accountSelector()->field()->edit()->hasFocus(); }, 5000))
        << "focus on " << (QApplication::focusWidget() ? QApplication::focusWidget()->metaObject()->className() : "nothing");
    EXPECT_TRUE(d->switchBox("automatsko")->isChecked());
    EXPECT_FALSE(d->switchBox("prazni")->isChecked());
    EXPECT_EQ(d->field("datum_od")->text(), QStringLiteral("01.01.2026"));
    EXPECT_EQ(d->field("datum_do")->text(), QDate::currentDate().year() == 2026 ? QDate::currentDate().toString("dd.MM.yyyy") : QStringLiteral("31.12.2026"));
    EXPECT_TRUE(d->field("odpovedna_osoba")->text().isEmpty());
    // Over the page, titled, "Otkaži" left of "Potvrdi", whose P is underlined.
    ZuvConfirmDialog* frame = nullptr;
    for (QWidget* up = d->parentWidget(); up && !frame; up = up->parentWidget())
        frame = qobject_cast<ZuvConfirmDialog*>(up);
    ASSERT_NE(frame, nullptr) << "the parameters are a dialog of the page";
    EXPECT_EQ(frame->window(), page.window());
    EXPECT_TRUE(visibleTexts(frame).contains(QStringLiteral("Izvodi otvorenih stavki — parametri"))) << visibleTexts(frame).join(u'|').toStdString();
    const QList<QAbstractButton*> actions = frame->actions();
    ASSERT_EQ(actions.size(), 2);
    EXPECT_EQ(actions[0]->text(), QStringLiteral("Otkaži"));
    EXPECT_EQ(actions[1]->text(), QStringLiteral("&Potvrdi"));
    EXPECT_LT(actions[0]->mapTo(frame, QPoint(0, 0)).x(), actions[1]->mapTo(frame, QPoint(0, 0)).x());
    // Its fields in a pane of 620 by 560, whole inside the dialog.
    auto* pane = d->findChild<ZuvParameterScrollPane*>(QStringLiteral("iosParametersPane"));
    ASSERT_NE(pane, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return pane->width() >= 620 && pane->height() >= 560; })) << pane->width() << "x" << pane->height();
    EXPECT_TRUE(frame->rect().contains(QRect(pane->mapTo(frame, QPoint(0, 0)), pane->size())));
    test::settle();
    test::saveScreenshot(page.window(), QStringLiteral("fin_ios_parametri"));
    // F2 in a partner field without an account, then the confirmation without one.
    d->field("partner_od")->setFocus();
    QTest::keyClick(d->field("partner_od"), Qt::Key_F2);
    EXPECT_EQ(d->statusText(), QStringLiteral("Prvo izaberite konto."));
    // Alt+P presses "Potvrdi" (the button shows its press before it acts).
    QSignalSpy pressed(actions[1], &QAbstractButton::clicked);
    QTest::keyClick(d, Qt::Key_P, Qt::AltModifier);
    ASSERT_TRUE(QTest::qWaitFor([&] { return pressed.count() == 1; }));
    EXPECT_EQ(d->statusText(), QStringLiteral("Izaberite konto."));
    EXPECT_TRUE(d->isVisible());
    // A stored account the chart no longer offers is not confirmed either.
    d->chooseAccount(QStringLiteral("9999"));
    QTest::keyClick(d, Qt::Key_P, Qt::AltModifier);
    ASSERT_TRUE(QTest::qWaitFor([&] { return pressed.count() == 2; }));
    EXPECT_EQ(d->statusText(), QStringLiteral("Izaberite konto."));
    EXPECT_TRUE(d->isVisible());
    d->chooseAccount(QStringLiteral("2041"));
    // F2 in "Partner od": the partners' code list offers only those with postings on the account;
    // Enter takes the first one into the field.
    {
        ASSERT_NO_FATAL_FAILURE(test::openFirmLocalLists(m_session, {"s_pp", "s_kp"}));
        const std::shared_ptr<void> closing(nullptr, [](void*) { test::closeFirmLocalLists(); });
        d->field("partner_od")->setFocus();
        QTest::keyClick(d->field("partner_od"), Qt::Key_F2);
        ZuvSifarnikRowsDialog* picker = nullptr;
        ASSERT_TRUE(QTest::qWaitFor([&] {
            for (QWidget* w : QApplication::allWidgets())
                if (auto* p = qobject_cast<ZuvSifarnikRowsDialog*>(w); p && p->isVisible() && p->visibleCount() > 0)
                    picker = p;
            return picker != nullptr;
        }, 20000)) << d->statusText().toStdString();
        FinApi api(m_session.workServerUrl);
        const QList<FinCode> onAccount = awaitTask(api.partneriZaKonto(m_session.firmId(), QStringLiteral("2041"), m_session.posGod, m_session.token));
        QSet<QString> allowed;
        for (const FinCode& c : onAccount)
            allowed.insert(c.sifra.trimmed());
        EXPECT_EQ(picker->visibleCount(), allowed.size());
        for (int i = 0; i < picker->visibleCount(); ++i)
            EXPECT_TRUE(allowed.contains(ZuvSifarnik::rowCode(picker->visibleRow(i)).trimmed())) << i;
        const QString first = ZuvSifarnik::rowCode(picker->visibleRow(std::max(0, picker->selectedIndex()))).trimmed();
        picker->chooseButton()->setFocus();
        QTest::keyClick(picker->chooseButton(), Qt::Key_Return);
        ASSERT_TRUE(QTest::qWaitFor([&] { return d->field("partner_od")->text() == first; })) << d->field("partner_od")->text().toStdString();
        d->field("partner_od")->clear();
    }
    // The date fields take digits into the overwrite mask.
    d->field("presek_valute")->setFocus();
    QTest::keyClicks(d->field("presek_valute"), QStringLiteral("31122026"));
    EXPECT_EQ(d->field("presek_valute")->text(), QStringLiteral("31.12.2026"));
    d->field("odpovedna_osoba")->setText(QStringLiteral(" Ana Anić "));
    QTest::keyClick(d, Qt::Key_P, Qt::AltModifier);
    ASSERT_TRUE(QTest::qWaitFor([&] { return page.hasReply() && !page.busy(); }, 60000)) << page.errorText().toStdString();
    EXPECT_EQ(page.formData().responsiblePerson, QStringLiteral(" Ana Anić ")) << "texts as typed";
    const QJsonObject stored = iosStoredParameters(m_session);
    EXPECT_EQ(stored.keys().size(), 14);
    EXPECT_EQ(stored["konto"].toString(), QStringLiteral("2041"));
    EXPECT_TRUE(stored["automatsko"].toBool());
    EXPECT_EQ(stored["presek_valute"].toString(), QStringLiteral("31.12.2026"));
    EXPECT_EQ(stored["partner_od"].toString(), QString());
}

// "Konto" is a code field over the chart that takes only the loaded partner accounts: a stored
// account the list lacks is not shown, yet stays the dialog's until one is typed; a listed code
// typed and Enter becomes the account, and the focus moves on.
TEST_F(IosPage, TheAccountIsACodeFieldOfTheLoadedAccounts)
{
    ASSERT_TRUE(iosStoreParameters(m_session, QJsonObject{{QStringLiteral("konto"), QStringLiteral("9999")}}));
    FinIosPage page(m_session);
    FinIosParametersDialog* d = shownParameters(page);
    ASSERT_NE(d, nullptr);
    ZuvCodeListField* account = d->accountSelector()->field();
    ASSERT_TRUE(QTest::qWaitFor([&] { return account->edit()->hasFocus(); }, 5000));
    EXPECT_TRUE(account->button()->isVisible());
    EXPECT_EQ(account->button()->toolTip(), QStringLiteral("Izbor iz šifarnika (F2)"));
    EXPECT_TRUE(account->text().isEmpty()) << account->text().toStdString();
    EXPECT_EQ(d->account(), QStringLiteral("9999"));
    QTest::keyClicks(account->edit(), QStringLiteral("2041"));
    QTest::keyClick(account->edit(), Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor([&] { return d->account() == u"2041"; })) << d->account().toStdString();
    EXPECT_EQ(account->text(), QStringLiteral("2041"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !account->edit()->hasFocus(); }));
    test::settle();
    test::saveScreenshot(page.window(), QStringLiteral("fin_ios_parametri_konto"));
    // Confirmed by Alt+P, the account is the one typed.
    QTest::keyClick(d, Qt::Key_P, Qt::AltModifier);
    ASSERT_TRUE(QTest::qWaitFor([&] { return page.hasReply() && !page.busy(); }, 60000)) << page.errorText().toStdString();
    EXPECT_EQ(iosStoredParameters(m_session).value(QStringLiteral("konto")).toString(), QStringLiteral("2041"));
}

// Esc from the account's field, where the dialog puts the keys, closes the parameters without a
// calculation, as from any field.
TEST_F(IosPage, EscFromTheAccountFieldClosesTheParameters)
{
    FinIosPage page(m_session);
    ASSERT_NE(shownParameters(page), nullptr);
    QLineEdit* account = page.parametersDialog()->accountSelector()->field()->edit();
    ASSERT_TRUE(QTest::qWaitFor([&] { return account->hasFocus(); }, 5000));
    QTest::keyClick(account, Qt::Key_Escape);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !page.parametersDialog(); }));
    EXPECT_FALSE(page.hasReply());
    EXPECT_FALSE(page.busy());
}

// "Partner od", "Partner do" and "Organizaciona jedinica" are code fields: each carries the code
// list's search button, which opens the list as F2 does; Enter checks a typed partner within the
// chosen account, moving on for a code it knows and opening the list for one it does not.
TEST_F(IosPage, ThePartnerAndUnitFieldsCarryTheSearchButtonOfTheCodeList)
{
    FinIosPage page(m_session);
    FinIosParametersDialog* d = shownParameters(page);
    ASSERT_NE(d, nullptr);
    test::settle();
    const auto searchButton = [d](const char* key) -> QToolButton* {
        QWidget* frame = d->field(QString::fromLatin1(key))->parentWidget();
        return frame ? frame->findChild<QToolButton*>(QString(), Qt::FindDirectChildrenOnly) : nullptr;
    };
    for (const char* key : {"partner_od", "partner_do", "sifoj"}) {
        QToolButton* button = searchButton(key);
        ASSERT_NE(button, nullptr) << key;
        EXPECT_TRUE(button->isVisible()) << key;
        EXPECT_EQ(button->toolTip(), QStringLiteral("Izbor iz šifarnika (F2)")) << key;
        EXPECT_FALSE(button->icon().isNull()) << key;
        // The button ends the field's line, right of where the code is typed.
        QLineEdit* edit = d->field(QString::fromLatin1(key));
        EXPECT_GE(button->mapTo(d, QPoint(0, 0)).x(), edit->mapTo(d, QPoint(edit->width(), 0)).x()) << key;
    }
    test::saveScreenshot(page.window(), QStringLiteral("fin_ios_parametri_sifarnik"));
    // On a page 640 wide the buttons still stand in sight at the ends of their lines.
    page.resize(640, 860);
    test::settle();
    for (const char* key : {"partner_od", "partner_do", "sifoj"}) {
        QToolButton* button = searchButton(key);
        const QRect shown(button->mapTo(page.window(), QPoint(0, 0)), button->size());
        EXPECT_TRUE(page.window()->rect().contains(shown)) << key;
    }
    test::saveScreenshot(page.window(), QStringLiteral("fin_ios_parametri_sifarnik_640"));
    page.resize(1400, 860);
    test::settle();
    // Without an account the partners' button says what is missing, as F2 does.
    test::click(searchButton("partner_od"));
    EXPECT_EQ(d->statusText(), QStringLiteral("Prvo izaberite konto."));
    d->chooseAccount(QStringLiteral("2041"));
    ASSERT_NO_FATAL_FAILURE(test::openFirmLocalLists(m_session, {"s_pp", "s_kp"}));
    const std::shared_ptr<void> closing(nullptr, [](void*) { test::closeFirmLocalLists(); });
    const auto shownPicker = [] {
        for (QWidget* w : QApplication::allWidgets())
            if (auto* p = qobject_cast<ZuvSifarnikRowsDialog*>(w); p && p->isVisible() && p->visibleCount() > 0)
                return p;
        return static_cast<ZuvSifarnikRowsDialog*>(nullptr);
    };
    // The button opens the account's partners; the chosen one fills the field.
    test::click(searchButton("partner_do"));
    ZuvSifarnikRowsDialog* picker = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (picker = shownPicker()) != nullptr; }, 20000)) << d->statusText().toStdString();
    const QString first = ZuvSifarnik::rowCode(picker->visibleRow(std::max(0, picker->selectedIndex()))).trimmed();
    picker->chooseButton()->setFocus();
    QTest::keyClick(picker->chooseButton(), Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor([&] { return d->field("partner_do")->text() == first; })) << d->field("partner_do")->text().toStdString();
    ASSERT_TRUE(QTest::qWaitFor([&] { return shownPicker() == nullptr; }));
    // A known code typed and Enter: the focus moves on to the next field.
    d->field("partner_od")->setFocus();
    QTest::keyClicks(d->field("partner_od"), first);
    QTest::keyClick(d->field("partner_od"), Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor([&] { return d->field("partner_do")->hasFocus(); }))
        << (QApplication::focusWidget() ? QApplication::focusWidget()->objectName().toStdString() : std::string("none"));
    EXPECT_EQ(d->field("partner_od")->text(), first);
    // A code the list does not hold: Enter opens the list instead.
    d->field("partner_od")->clear();
    d->field("partner_od")->setFocus();
    QTest::keyClicks(d->field("partner_od"), QStringLiteral("XQ987"));
    QTest::keyClick(d->field("partner_od"), Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor([&] { return (picker = shownPicker()) != nullptr; }, 20000));
    QTest::keyClick(picker, Qt::Key_Escape);
    ASSERT_TRUE(QTest::qWaitFor([&] { return shownPicker() == nullptr; }));
}

TEST_F(IosPage, PartnersAreMarkedByTheirEmailAndOpenedByKeys)
{
    std::unique_ptr<FinIosPage> page = opened();
    ASSERT_TRUE(page->hasReply());
    const QList<QJsonObject> rows = page->rows();
    ASSERT_GE(rows.size(), 55);
    EXPECT_FALSE(page->marked().contains(QStringLiteral("63")));
    EXPECT_EQ(page->marked().size(), rows.size() - 3);
    EXPECT_TRUE(page->caption().startsWith(QStringLiteral("Konto: 2041  Period: 01.01.2026 — ")));
    EXPECT_TRUE(page->caption().endsWith(QStringLiteral("Označeno: %1").arg(rows.size() - 3)));
    // The totals row: of the marked partners.
    const int total = int(rows.size());
    EXPECT_EQ(page->cellText(total, 1), QStringLiteral("UKUPNO"));
    // The rows on the program's grid, the totals in its footer: nothing under the mark column,
    // "UKUPNO" under the first data column, the marked partners' sums after it.
    ZuvTable* grid = page->table();
    ASSERT_TRUE(QTest::qWaitFor([&] { return grid->isVisible() && grid->displayedCount() == rows.size(); }));
    ASSERT_GE(grid->config().columns.size(), 3);
    EXPECT_EQ(grid->config().columns[0].width, 65);
    EXPECT_EQ(grid->config().columns[1].width, 145);
    EXPECT_EQ(grid->config().columns[2].width, 260) << "the partner's name";
    EXPECT_EQ(grid->config().columns[0].title, QStringLiteral("Izbor"));
    EXPECT_TRUE(grid->footerText(0).isEmpty());
    EXPECT_EQ(grid->footerText(1), QStringLiteral("UKUPNO"));
    EXPECT_EQ(grid->footerText(3), page->cellText(total, 3));
    EXPECT_EQ(grid->cellText(0, 1), page->cellText(0, 1));
    EXPECT_EQ(grid->selectedIndex(), 0) << "the first row is selected at the start";
    // Space turns the selected partner's mark and Down moves on, as the grid's keys do.
    grid->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return grid->hasFocus(); }));
    QTest::keyClick(grid, Qt::Key_Space);
    EXPECT_FALSE(page->marked().contains(rows[0]["subanal"].toString()));
    QTest::keyClick(grid, Qt::Key_Space);
    EXPECT_EQ(page->marked().last(), rows[0]["subanal"].toString()) << "marked again, at the end";
    QTest::keyClick(grid, Qt::Key_Down);
    ASSERT_TRUE(QTest::qWaitFor([&] { return grid->selectedIndex() == 1; }));
    QTest::keyClick(grid, Qt::Key_Space);
    EXPECT_FALSE(page->marked().contains(rows[1]["subanal"].toString())) << "Space turns the row the selection is on";
    EXPECT_EQ(grid->selectedIndex(), 1) << "a mark keeps the selection";
    QTest::keyClick(grid, Qt::Key_Up);
    ASSERT_TRUE(QTest::qWaitFor([&] { return grid->selectedIndex() == 0; }));
    page->markEmailButton()->click();
    EXPECT_EQ(page->marked().first(), rows[0]["subanal"].toString());
    // The heading marks every row, then none: its box, each row's box as painted, and a press on it.
    QCheckBox* all = page->markAllBox();
    ASSERT_NE(all, nullptr);
    EXPECT_EQ(all->checkState(), Qt::PartiallyChecked);
    EXPECT_EQ(all->toolTip(), QStringLiteral("Markiraj / demarkiraj sve"));
    EXPECT_TRUE(all->isEnabled());
    page->toggleAllMarks();
    EXPECT_EQ(page->marked().size(), rows.size());
    EXPECT_EQ(all->checkState(), Qt::Checked);
    const QRect box = grid->cellRect(0, 0);
    ASSERT_TRUE(grid->viewport()->rect().contains(box));
    const QImage ticked = grid->viewport()->grab(box).toImage();
    QTest::mouseClick(all, Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return page->marked().isEmpty(); }));
    EXPECT_EQ(all->checkState(), Qt::Unchecked);
    EXPECT_NE(grid->viewport()->grab(box).toImage(), ticked);
    EXPECT_EQ(page->cellText(total, 3), QStringLiteral("0,00")) << "nothing marked: the totals are zero";
    EXPECT_EQ(grid->footerText(3), QStringLiteral("0,00"));
    // A press on a row's box marks its partner.
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, box.center());
    ASSERT_TRUE(QTest::qWaitFor([&] { return page->marked() == QStringList{rows[0]["subanal"].toString()}; }));
    EXPECT_EQ(all->checkState(), Qt::PartiallyChecked);
    page->markEmailButton()->click();
    test::saveScreenshot(page.get(), QStringLiteral("fin_ios_stranica"));
    // Enter: the partner's items, without the mark column, from their first row; Esc: back.
    QTest::keyClick(grid, Qt::Key_Return);
    EXPECT_EQ(page->openPartner(), rows[0]["subanal"].toString());
    const QList<QJsonObject> items = page->rows();
    ASSERT_FALSE(items.isEmpty());
    EXPECT_EQ(page->cellText(int(items.size()), 0), QStringLiteral("UKUPNO"));
    EXPECT_EQ(grid->footerText(0), QStringLiteral("UKUPNO"));
    EXPECT_EQ(grid->displayedCount(), items.size());
    EXPECT_NE(grid->config().columns[0].title, QStringLiteral("Izbor"));
    EXPECT_EQ(page->cellText(int(items.size()), 6), finGenericCell(QJsonObject{{"key", "saldo"}, {"numeric", true}}, rows[0]["saldo"]));
    EXPECT_EQ(grid->footerText(6), page->cellText(int(items.size()), 6));
    EXPECT_EQ(page->targets(), QStringList{rows[0]["subanal"].toString()});
    // The item view has no Space or Enter of its own.
    const QStringList markedBefore = page->marked();
    QTest::keyClick(grid, Qt::Key_Space);
    QTest::keyClick(grid, Qt::Key_Return);
    EXPECT_EQ(page->marked(), markedBefore);
    EXPECT_EQ(page->openPartner(), rows[0]["subanal"].toString());
    test::saveScreenshot(page.get(), QStringLiteral("fin_ios_stavke_partnera"));
    QTest::keyClick(grid, Qt::Key_Escape);
    EXPECT_TRUE(page->openPartner().isEmpty());
    ASSERT_TRUE(QTest::qWaitFor([&] { return grid->displayedCount() == rows.size(); }));
    EXPECT_EQ(grid->selectedIndex(), 0) << "back in the list from its first row";
    // The foreign-currency form shows its columns.
    page->setForm(QStringLiteral("devize"));
    QTest::keyClick(grid, Qt::Key_Return);
    QStringList headers;
    for (const ZuvTableColumn& c : grid->config().columns)
        headers << c.title;
    EXPECT_TRUE(headers.contains(QStringLiteral("Dev. ostatak"))) << headers.join(u',').toStdString();
}

// The statements stand in the report frame: its title and period line, and a footer of "Izvezi",
// "PDF prikaz" (the statements of every partner in the list, by keys) and "Izlaz".
TEST_F(IosPage, TheStatementsStandInTheReportFrame)
{
    std::unique_ptr<FinIosPage> page = opened();
    ASSERT_TRUE(page->hasReply());
    ZuvReportPresentation* frame = page->presentation();
    ASSERT_NE(frame, nullptr);
    EXPECT_TRUE(frame->isAncestorOf(page->table()));
    EXPECT_EQ(frame->titleLine(), QStringLiteral("Izvodi otvorenih stavki — ")
                                      + zuvReportPeriod(page->parameters().value(QStringLiteral("datum_od")).toVariant(),
                                                        page->parameters().value(QStringLiteral("datum_do")).toVariant()));
    EXPECT_TRUE(frame->titleLine().contains(QStringLiteral("01.01.2026"))) << frame->titleLine().toStdString();
    FinReportFooter* footer = frame->footer();
    ASSERT_NE(footer, nullptr);
    EXPECT_TRUE(footer->isAncestorOf(page->exportButton()));
    EXPECT_TRUE(page->exportButton()->isVisible() && page->exportButton()->isEnabled());
    EXPECT_EQ(footer->exitButton()->text(), QStringLiteral("Izlaz"));
    QPushButton* pdf = footer->pdfButton();
    ASSERT_NE(pdf, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([pdf] { return pdf->isVisible() && pdf->isEnabled(); }));
    EXPECT_EQ(pdf->text(), QStringLiteral("PDF prikaz"));
    pdf->setFocus();
    QTest::keyClick(pdf, Qt::Key_Space);
    ZuvPdfPage* viewer = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] {
        for (QWidget* w : QApplication::allWidgets())
            if (auto* v = qobject_cast<ZuvPdfPage*>(w); v && v->isVisible())
                viewer = v;
        return viewer != nullptr;
    }, 60000)) << frame->errorText().toStdString();
    ASSERT_TRUE(QTest::qWaitFor([&] { return closePdfWindows(); }, 20000));
    // In the frame "Pregled / štampa" gives way to "PDF prikaz"; its menu of the eight forms, where
    // it is offered, has entries 48 high, all in sight.
    EXPECT_FALSE(page->previewButton()->isVisible());
    // Its place in the tool line goes with it: "Email / eForma" follows "Podaci obrasca" 10 apart.
    ASSERT_EQ(page->emailButton()->y(), page->optionsButton()->y());
    EXPECT_EQ(page->emailButton()->mapTo(page.get(), QPoint(0, 0)).x() - page->optionsButton()->mapTo(page.get(), QPoint(page->optionsButton()->width(), 0)).x(), 10);
    // The back button carries the icon set's arrow, not one the style draws.
    auto* back = page->findChild<QToolButton*>(QStringLiteral("iosBack"));
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->arrowType(), Qt::NoArrow);
    EXPECT_EQ(back->icon().pixmap(QSize(24, 24)).toImage(), zuvIcon(ZuvIcon::Back).pixmap(QSize(24, 24)).toImage());
    EXPECT_EQ(back->toolTip(), QStringLiteral("Nazad"));
    ASSERT_FALSE(page->targets().isEmpty());
    page->previewButton()->click();
    QMenu* forms = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] {
        forms = page->findChild<QMenu*>(QStringLiteral("iosFormsMenu"));
        return forms && forms->isVisible();
    }));
    ASSERT_EQ(forms->actions().size(), 8);
    for (QAction* a : forms->actions()) {
        EXPECT_EQ(forms->actionGeometry(a).height(), 48) << a->text().toStdString();
        EXPECT_TRUE(forms->rect().contains(forms->actionGeometry(a))) << a->text().toStdString();
    }
    forms->close();
}

// "Podaci obrasca" by keys: a titled dialog over the page that starts from the form data
// (the fees as 0.0), reads a deadline that is no number as 8 and a fee typed with a comma, and
// changes nothing when it is left with Esc.
TEST_F(IosPage, TheFormDataAreEditedInATitledDialog)
{
    std::unique_ptr<FinIosPage> page = opened();
    ASSERT_TRUE(page->hasReply());
    const auto openOptions = [&]() -> ZuvConfirmDialog* {
        page->optionsButton()->setFocus();
        QTest::keyClick(page->optionsButton(), Qt::Key_Space);
        ZuvConfirmDialog* found = nullptr;
        const bool shown = QTest::qWaitFor([&] {
            found = page->findChild<ZuvConfirmDialog*>(QStringLiteral("iosOptionsDialog"));
            return found && found->isVisible() && found->findChild<QLineEdit*>(QStringLiteral("iosOdgovornoLice"))->hasFocus();
        });
        return shown ? found : nullptr;
    };
    ZuvConfirmDialog* dialog = openOptions();
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(visibleTexts(dialog).contains(QStringLiteral("Podaci obrasca"))) << visibleTexts(dialog).join(u'|').toStdString();
    QLineEdit* days = dialog->findChild<QLineEdit*>(QStringLiteral("iosRok"));
    QLineEdit* fee = dialog->findChild<QLineEdit*>(QStringLiteral("iosTaksa"));
    QLineEdit* postage = dialog->findChild<QLineEdit*>(QStringLiteral("iosPtt"));
    EXPECT_EQ(days->text(), QStringLiteral("8"));
    EXPECT_EQ(fee->text(), QStringLiteral("0.0"));
    EXPECT_EQ(postage->text(), QStringLiteral("0.0"));
    // The content 540 wide, every label whole over its field.
    EXPECT_EQ(dialog->findChild<QLineEdit*>(QStringLiteral("iosOdgovornoLice"))->parentWidget()->width(), 540);
    test::settle();
    EXPECT_EQ(test::clippedTexts(dialog), QStringList());
    test::saveScreenshot(page->window(), QStringLiteral("fin_ios_podaci_obrasca"));
    // In a 640-wide page the dialog keeps its content whole in the window.
    page->resize(640, 860);
    ASSERT_TRUE(QTest::qWaitFor([&] { return dialog->width() <= 640; })) << dialog->width();
    test::settle();
    EXPECT_EQ(dialog->findChild<QLineEdit*>(QStringLiteral("iosOdgovornoLice"))->parentWidget()->width(), 540);
    test::saveScreenshot(page->window(), QStringLiteral("fin_ios_podaci_obrasca_640"));
    page->resize(1400, 860);
    days->setFocus();
    days->selectAll();
    QTest::keyClicks(days, QStringLiteral("abc"));
    fee->setFocus();
    fee->selectAll();
    QTest::keyClicks(fee, QStringLiteral("1,5"));
    QAbstractButton* confirm = dialog->actions().last();
    EXPECT_EQ(confirm->text(), QStringLiteral("Potvrdi"));
    confirm->setFocus();
    QTest::keyClick(confirm, Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor([&] { return page->findChild<ZuvConfirmDialog*>(QStringLiteral("iosOptionsDialog")) == nullptr; }));
    ASSERT_TRUE(QTest::qWaitFor([&] { return page->formData().courtFee.toString() == u"1.5"; })) << page->formData().courtFee.toString().toStdString();
    EXPECT_EQ(page->formData().deadlineDays, 8);

    // Shown again as typed; Esc leaves the data as they were.
    dialog = openOptions();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->findChild<QLineEdit*>(QStringLiteral("iosTaksa"))->text(), QStringLiteral("1.5"));
    QLineEdit* court = dialog->findChild<QLineEdit*>(QStringLiteral("iosSud"));
    court->setFocus();
    QTest::keyClicks(court, QStringLiteral("Privredni sud"));
    QTest::keyClick(court, Qt::Key_Escape);
    ASSERT_TRUE(QTest::qWaitFor([&] { return page->findChild<ZuvConfirmDialog*>(QStringLiteral("iosOptionsDialog")) == nullptr; }));
    EXPECT_TRUE(page->formData().court.isEmpty());
}

// The tool line wraps, 10 apart: one line on a wide page, more on a narrow one with nothing cut;
// the form selector stays at most 400 wide; the thin busy bar rests once the reply is in.
TEST_F(IosPage, TheToolLineWrapsOnANarrowPage)
{
    std::unique_ptr<FinIosPage> page = opened();
    ASSERT_TRUE(page->hasReply());
    auto* tools = page->findChild<QWidget*>(QStringLiteral("iosTools"));
    ASSERT_NE(tools, nullptr);
    auto* line = dynamic_cast<ZuvFlowLayout*>(tools->layout());
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(line->horizontalSpacing(), 10);
    EXPECT_FALSE(page->busyBar()->isRunning());
    EXPECT_LE(page->formBox()->width(), 400);
    ASSERT_TRUE(QTest::qWaitFor([&] { return line->lineCount() == 1; }, 30000));
    page->resize(520, 860);
    const auto cutNothing = [&] {
        for (QWidget* w : tools->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
            if (w->isVisible() && w->geometry().right() >= tools->width())
                return false;
        return true;
    };
    ASSERT_TRUE(QTest::qWaitFor([&] { return line->lineCount() > 1 && cutNothing(); }, 30000)) << line->lineCount();
    EXPECT_LE(page->formBox()->width(), 400);
    test::saveScreenshot(page.get(), QStringLiteral("fin_ios_stranica_narrow"));
}

TEST_F(IosPage, ADunningLetterIsPreviewedAndTheWorkbookReadsBack)
{
    std::unique_ptr<FinIosPage> page = opened();
    ASSERT_TRUE(page->hasReply());
    // Nothing marked: the page says how to mark.
    for (const QString& code : QStringList(page->marked()))
        page->toggleMark(code);
    page->action(QStringLiteral("preview"), QStringLiteral("opomena"));
    EXPECT_EQ(page->errorText(), QStringLiteral("Izaberite partnere tasterom Space ili označavanjem reda."));
    const QList<QJsonObject> rows = page->rows();
    for (int i = 0; i < 3; ++i)
        page->toggleMark(rows[i]["subanal"].toString());
    page->formData().responsiblePerson = QStringLiteral("Ana Anić");
    page->action(QStringLiteral("preview"), QStringLiteral("opomena"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !page->lastPreview().isEmpty(); }, 60000)) << page->errorText().toStdString();
    const QByteArray pdf = page->lastPreview();
    EXPECT_EQ(test::tools::qpdfProblems(pdf), QString());
    const QString text = test::tools::pdfText(pdf);
    EXPECT_EQ(text.count(QStringLiteral("OPOMENA ZA PLAĆANJE")), 3);
    EXPECT_TRUE(text.contains(QStringLiteral("UKUPNO")));
    EXPECT_TRUE(text.contains(QStringLiteral("str 1/1")));
    EXPECT_TRUE(text.contains(QStringLiteral("Odgovorno lice,")));
    // The letter as the partner gets it, for review.
    {
        QTemporaryDir dir;
        const QString path = test::writeTemp(dir, QStringLiteral("opomena.pdf"), pdf);
        test::runTool(QStringLiteral("pdftoppm"), {QStringLiteral("-png"), QStringLiteral("-r"), QStringLiteral("80"), QStringLiteral("-f"), QStringLiteral("1"),
                                                   QStringLiteral("-l"), QStringLiteral("1"), QStringLiteral("-singlefile"), path,
                                                   test::buildDir() + QStringLiteral("/screenshots/fin_ios_opomena")});
    }
    ASSERT_TRUE(QTest::qWaitFor([&] { return closePdfWindows(); }, 20000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !page->busy(); }, 20000));
    // The keys are on the list again once the viewer has gone, so Esc reaches the page.
    EXPECT_TRUE(QTest::qWaitFor([&] { return page->table()->hasFocus(); }, 5000))
        << "focus on " << (QApplication::focusWidget() ? QApplication::focusWidget()->metaObject()->className() : "nothing");

    // The workbook of the form "jedna": one row per marked partner, in marking order.
    const QString target = m_dir.filePath(QStringLiteral("ios.xlsx"));
    (new ZuvServices(page->window()))->provide(FinReportFiles{[&](const QString&, FinReportFileFormat) { return target; }});
    page->setForm(QStringLiteral("jedna"));
    page->formData().issueDate = QStringLiteral("31.12.2026");
    page->action(QStringLiteral("export"), std::nullopt, FinReportFileFormat::Excel);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !page->busy() && QFile::exists(target); }, 30000)) << page->errorText().toStdString();
    int code = -1;
    QString errors;
    const QString cells = test::runTool(test::systemPython(),
                                        {QStringLiteral("-c"), QStringLiteral("import openpyxl,sys\nws=openpyxl.load_workbook(sys.argv[1]).active\n"
                                                                              "print('|'.join(str(ws.cell(r,1).value)+';'+str(ws.cell(r,2).value) for r in range(4,7)))"),
                                         target},
                                        &code, &errors);
    EXPECT_EQ(code, 0) << errors.toStdString();
    const QStringList got = cells.trimmed().split(u'|');
    ASSERT_EQ(got.size(), 3) << cells.toStdString();
    for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(got[i].startsWith(page->marked()[i] + u';')) << got[i].toStdString();
        EXPECT_TRUE(got[i].contains(QStringLiteral("Vaš dug prema nama iznosi: "))) << got[i].toStdString();
    }
    // LibreOffice opens it too.
    QTemporaryDir out;
    test::runTool(QStringLiteral("soffice"), {QStringLiteral("--headless"), QStringLiteral("-env:UserInstallation=file://") + out.filePath(QStringLiteral("profile")),
                                              QStringLiteral("--convert-to"), QStringLiteral("csv"), QStringLiteral("--outdir"), out.path(), target},
                  &code, &errors);
    QFile csv(out.filePath(QStringLiteral("ios.csv")));
    ASSERT_TRUE(csv.open(QIODevice::ReadOnly)) << errors.toStdString();
    EXPECT_TRUE(csv.readAll().contains("dug prema nama iznosi"));
}

TEST_F(IosPage, TheArchiveDialogOpensForTheTargets)
{
    std::unique_ptr<FinIosPage> page = opened();
    ASSERT_TRUE(page->hasReply());
    const QStringList marked = page->marked();
    page->action(QStringLiteral("email"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return page->archiveDialog() != nullptr; }, 10000));
    FinIosArchiveDialog* d = page->archiveDialog();
    EXPECT_TRUE(page->busy()) << "the page waits for the dialog";
    // Over the page, 1150 by 820 where the window has the room (less where it has not).
    EXPECT_EQ(d->window(), page->window());
    ASSERT_TRUE(QTest::qWaitFor([&] { return d->isVisible(); }));
    EXPECT_EQ(d->size(), QSize(std::min(1150, page->window()->width() - 32), std::min(820, page->window()->height() - 32)));
    EXPECT_TRUE(page->window()->rect().contains(QRect(d->mapTo(page->window(), QPoint(0, 0)), d->size())));
    test::settle();
    test::saveScreenshot(page->window(), QStringLiteral("fin_ios_arhiva_nad_stranom"));
    EXPECT_EQ(d->selected().size(), marked.size());
    // Three partners' statements filed as the demo operator would, each a sound PDF of its own.
    QTest::mouseClick(d->markAllBox(), Qt::LeftButton);
    if (!d->selected().isEmpty())
        QTest::mouseClick(d->markAllBox(), Qt::LeftButton);
    ASSERT_TRUE(d->selected().isEmpty());
    for (int i = 0; i < 3; ++i)
        d->toggle(marked[i]);
    d->folderField()->setText(m_dir.filePath(QStringLiteral("IOS")));
    d->generateButton()->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !d->busy() && d->statusLine().startsWith(QStringLiteral("Sačuvano")); }, 60000)) << d->statusLine().toStdString();
    EXPECT_EQ(d->statusLine(), QStringLiteral("Sačuvano: 3; neuspešno: 0. PDF-ovi ostaju na disku."));
    for (int i = 0; i < 3; ++i) {
        QFile pdf(d->file(marked[i]));
        ASSERT_TRUE(pdf.open(QIODevice::ReadOnly)) << d->file(marked[i]).toStdString();
        const QByteArray bytes = pdf.readAll();
        EXPECT_EQ(test::tools::qpdfProblems(bytes), QString());
        EXPECT_TRUE(test::tools::pdfText(bytes).contains(QStringLiteral("IZVODI OTVORENIH STAVKI")));
    }
    QTest::keyClick(d->table(), Qt::Key_Escape);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !page->busy(); }, 10000));
}

TEST(IosApi, RepliesAreReadInThePagesWords)
{
    EXPECT_EQ(FinIosApi::replyOf(200, R"({"ok":true,"rows":[]})")["ok"].toBool(), true);
    const struct
    {
        int status;
        const char* body;
        const char* text;
    } failures[] = {{200, R"({"ok":false})", "Greška IOS-a"}, {400, R"({"ok":false,"detail":"Izaberite konto."})", "Izaberite konto."},
                    {200, "[1,2]", "HTTP 200"}, {500, "{}", "Greška IOS-a"}};
    for (const auto& f : failures) {
        try {
            FinIosApi::replyOf(f.status, f.body);
            ADD_FAILURE() << f.body;
        } catch (const AppError& e) {
            EXPECT_EQ(e.message(), QString::fromUtf8(f.text));
        }
    }
    AppSession s;
    s.storedFirmId = QStringLiteral("00123");
    s.posGod = QStringLiteral("2026");
    const QByteArray body = FinIosApi::requestBody(s, QJsonObject{{"prazni", false}, {"konto", "2020"}, {"automatsko", true}});
    EXPECT_EQ(body, QByteArray(R"({"firm_id":"00123","pos_god":"2026","konto":"2020","automatsko":true,"prazni":false})"));
}

} // namespace
