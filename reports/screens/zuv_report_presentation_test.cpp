/*
 * Checks how report pages switch between the table and the PDF, from the storage key and period
 * text up to whole pages with their footers. The fixture gives its window a PDF opener that only
 * records titles, so a page there goes from the stored choice through buildPdf to an entry in
 * opened, and tests can compare builds with openings. Results are told apart by address alone: the
 * same Row again is nothing new, another Row calls for a new PDF. Loading, saving and building are
 * coroutines, so the tests wait for a state, up to 15 seconds, before they check it.
 */
#include "reports/screens/zuv_report_presentation.h"

#include "ui/desktop/zuv_help_button.h"

#include "app/desktop/zuv_native_preview.h"
#include "reports/screens/zuv_document_screens_test_support.h"
#include "ui/desktop/desktop_test_support.h"
#include "ui/desktop/zuv_operator_preferences.h"
#include "ui/desktop/zuv_parent_dialog.h"
#include "ui/desktop/zuv_pdf_dialog.h"
#include "ui/desktop/zuv_preferences.h"
#include "ui/desktop/zuv_services.h"
#include "ui/table/zuv_table_appearance.h"

#include <QLabel>

#include <QCheckBox>
#include <QDate>
#include <QJsonArray>
#include <QJsonDocument>
#include <QPushButton>
#include <QScopeGuard>
#include <QTableWidget>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace zuv {
namespace {

using namespace zuv::test;

TEST(ReportPresentationKey, RegistrationUserAndOperatorElseTheCentralServer)
{
    AppSession session = documentSession(QStringLiteral("01"));
    session.registrationId = QStringLiteral("R");
    // The expected text is spelled out byte by byte, so a change in element order, spacing or
    // alphabet fails here; such a change would also leave choices already stored under the old key
    // unread. These 18 bytes encode to exactly 24 characters, so this case carries no "=" padding.
    const QByteArray encoded = QByteArrayLiteral("[\"R\",\"12345\",\"01\"]").toBase64(QByteArray::Base64UrlEncoding);
    EXPECT_EQ(ZuvReportPresentationPreferences::key(session), QStringLiteral("zuv.reports.tabular.v1.") + QString::fromLatin1(encoded));
    // With the registration empty, the first element falls back to the central server URL while
    // user and operator stay in place.
    session.registrationId.clear();
    const QString central = ZuvReportPresentationPreferences::key(session);
    // The prefix "zuv.reports.tabular.v1." is 23 characters long, so mid(23) leaves just the
    // encoded array. A longer or shorter prefix needs this number changed too.
    const QJsonArray parts = QJsonDocument::fromJson(
        QByteArray::fromBase64(central.mid(23).toLatin1(), QByteArray::Base64UrlEncoding)).array();
    EXPECT_EQ(parts, (QJsonArray{session.masterServerUrl, "12345", "01"}));
    AppSession other = session;
    other.operId = QStringLiteral("02");
    EXPECT_NE(ZuvReportPresentationPreferences::key(other), central) << "two operators of one user choose apart";
}

TEST(ReportPeriod, BothDatesAsTheyReadOrNone)
{
    // One end is a QDate and the other ISO text, since the parameters are QVariants and both forms
    // must read alike: "2026-03-31" becomes 31.03.2026.
    EXPECT_EQ(zuvReportPeriod(QDate(2026, 1, 1), QStringLiteral("2026-03-31")), QStringLiteral("Period: 01.01.2026 — 31.03.2026"));
    // An invalid QVariant and a null string both give empty text, but the label and the spaced
    // dash stay, hence the two spaces after the colon.
    EXPECT_EQ(zuvReportPeriod(QVariant(), QString()), QStringLiteral("Period:  — "));
}

TEST(ReportResultScope, OutsideAnyPresentationTheTableAndDirectButtonsShow)
{
    QWidget page;
    auto* result = new ZuvReportResult(new QTableWidget(2, 2), &page);
    auto* print = new ZuvReportDirectOutputAction(new QPushButton(QStringLiteral("Štampa")), &page);
    page.show();
    settle();
    EXPECT_TRUE(ZuvReportResultScope::visible(result));
    // Being on a desktop is not enough: without an enclosing scope there is no presentation to
    // offer the PDF, so the page's own buttons have to stay.
    EXPECT_FALSE(ZuvReportResultScope::desktopOutput(result));
    EXPECT_TRUE(result->showsChild());
    EXPECT_TRUE(print->child()->isVisible());
}

TEST(ReportSurface, RowsTakeTheSelectionColourOfTheirTablesFocusAndIdleCellsStayClear)
{
    auto window = shownWindow();
    auto* table = new QTableWidget(1, 1, window.get());
    auto* other = new QPushButton(QStringLiteral("Drugo"), window.get());
    table->show();
    other->show();
    // The surface lives on the stack although the window is its parent. It is declared after the
    // window, so it is destroyed first and takes itself off the parent's child list; in the
    // opposite order the window would delete it as well.
    ZuvReportSurface row(QStringLiteral("selection"), new QLabel(QStringLiteral("Stavka")), table, window.get());
    EXPECT_EQ(row.colourRole(), QStringLiteral("background"));
    row.setSelected(true);
    table->setFocus();
    settle();
    EXPECT_EQ(row.colourRole(), QStringLiteral("selected"));
    // The role name alone would not prove that anything was repainted, so the palette is compared
    // with the colour the table appearance gives for that role.
    EXPECT_EQ(row.palette().color(QPalette::Window), ZuvTableAppearance::defaultTableColor(QStringLiteral("selected")));
    other->setFocus();
    settle();
    // The row is still selected; only the focus has moved from its table to the button, and the
    // surface must notice that without a call from outside.
    EXPECT_EQ(row.colourRole(), QStringLiteral("inactive"));

    ZuvReportSurface cell(QStringLiteral("selection"), new QLabel(QStringLiteral("12,00")), nullptr, window.get());
    // Clearing when idle affects the unselected state only: the cell lets the row's colour through
    // until it is selected, then paints its own box.
    cell.setClearWhenIdle(true);
    EXPECT_TRUE(cell.transparent());
    cell.setSelected(true);
    EXPECT_FALSE(cell.transparent());
    EXPECT_EQ(cell.colourRole(), QStringLiteral("inactive")) << "without a focus node a selected cell is inactive";
    ZuvReportSurface header(QStringLiteral("header"), nullptr);
    EXPECT_EQ(header.colourRole(), QStringLiteral("header"));
    // The text colour follows from the background, so a header stays readable when its colour
    // changes.
    EXPECT_EQ(header.palette().color(QPalette::WindowText),
              zuvReadableForeground(ZuvTableAppearance::defaultTableColor(QStringLiteral("header"))));
}

// Stands for a page's result. The presentation receives just its address as a const void*, so two
// rows count as different results whatever their names are.
struct Row
{
    QString name;
};

class ReportPresentationTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The PDFs open in windows of their own, which the test counts.
        ZuvOperatorPreferences::setDetachedDocumentPreview(zuvDesktopSession(session), true);
        (new ZuvServices(window.get()))->provide(ZuvPdfServices{.detached = [this](const ZuvDesktopSession&, const QVariantMap& payload) -> QCoro::Task<void> {
            // One entry for each opening, in order, so the size of the list is the number of PDFs
            // opened so far.
            opened.append(payload.value(QStringLiteral("title")).toString());
            co_return;
        }});
    }

    // Two calls with the same row differ in nothing the presentation should react to, although
    // each brings a new buildPdf object. A null row gives a page without a result.
    ZuvReportPresentationInputs inputs(const Row* result)
    {
        ZuvReportPresentationInputs in;
        in.reportSession = session;
        in.reportTitle = QStringLiteral("Lager lista");
        in.period = zuvReportPeriod(QDate(2026, 1, 1), QDate(2026, 3, 31));
        in.result = result;
        in.hasResult = result != nullptr;
        in.buildPdf = [this]() -> QCoro::Task<QByteArray> {
            // Counts builds, including those whose PDF is dropped before it opens, so built can
            // run ahead of opened.
            ++built;
            co_return documentPdf(QStringLiteral("Lager lista"));
        };
        return in;
    }
    // A report page: its result table inside the presentation, shown in the window.
    ZuvReportPresentation* page(const Row* result, QWidget* footerAction = nullptr)
    {
        auto* table = new QTableWidget(3, 2);
        auto* body = new ZuvReportResult(table);
        auto* p = new ZuvReportPresentation(inputs(result), body, footerAction, window.get());
        p->setGeometry(0, 0, 1000, 720);
        p->show();
        settle();
        // Guarded pointers, because deleting a page deletes its body too. After a reopening,
        // results.last() is the body of the newest page.
        results.append(body);
        return p;
    }
    // A loaded page may already be building a PDF by itself when that presentation is stored, so
    // both states are awaited. ASSERT_TRUE leaves only this helper on a timeout: the test is
    // marked failed but its remaining lines still run.
    void waitLoaded(ZuvReportPresentation* p) { ASSERT_TRUE(QTest::qWaitFor([&] { return p->isLoaded() && !p->isPresenting(); }, 15000)); }

    TempFolders folders;
    std::unique_ptr<QWidget> window = shownWindow();
    AppSession session = documentSession(QStringLiteral("01"));
    QStringList opened;
    int built = 0;
    QList<QPointer<ZuvReportResult>> results;
    Row first{QStringLiteral("prvi")};
    Row second{QStringLiteral("drugi")};
};

// Where help is on, the report's dialog wears the help button in its top-right corner: the PDF
// action at the toolbar's right end stops short of it (its corner lay under the button).
TEST_F(ReportPresentationTest, ThePdfActionStandsClearOfTheHelpButton)
{
    const test::ScopedDialogHelp help(window.get());
    ZuvReportPresentation* p = page(&first);
    waitLoaded(p);
    // The button's corner is mapped into page coordinates, as the button may sit in nested
    // widgets. QRect::right() is left + width - 1, the last pixel column the button covers.
    const QRect pdf(p->pdfAction()->mapTo(p, QPoint(0, 0)), p->pdfAction()->size());
    EXPECT_LE(pdf.right(), p->width() - kZuvHelpAutoButtonReach);
}

// Follows one operator's choice through two pages. The openings add up as 1 for unticking, 2 for
// the second result, 3 for the reopened page and 4 for the explicit request.
TEST_F(ReportPresentationTest, TheChoiceSwitchesTheTableAndThePdfAndIsRememberedAfterReopening)
{
    ZuvReportPresentation* p = page(&first);
    waitLoaded(p);
    EXPECT_TRUE(p->tabularBox()->isChecked()) << "a fresh operator sees the table";
    EXPECT_TRUE(results.last()->showsChild());
    EXPECT_TRUE(opened.isEmpty());
    EXPECT_EQ(p->titleLine(), QStringLiteral("Lager lista — Period: 01.01.2026 — 31.03.2026"));
    EXPECT_TRUE(p->pdfAction()->isVisible()) << "on a desktop the PDF action is always there";
    EXPECT_EQ(p->pdfAction()->text(), QStringLiteral("PDF prikaz"));

    // Unticking opens the PDF of the current result at once; the table gives way to the note.
    p->tabularBox()->setFocus();
    // Space toggles the focused check box, so the switch is proved to work from the keyboard;
    // ticking it again further down uses the mouse.
    press(Qt::Key_Space);
    ASSERT_TRUE(QTest::qWaitFor([&] { return opened.size() == 1 && !p->isPresenting(); }, 15000));
    EXPECT_EQ(opened[0], QStringLiteral("Lager lista"));
    EXPECT_FALSE(p->tabularBox()->isChecked());
    EXPECT_FALSE(results.last()->showsChild());
    EXPECT_EQ(results.last()->pdfNote()->text(), QStringLiteral("Izabran je PDF prikaz izveštaja."));
    saveScreenshot(p, QStringLiteral("report_presentation_pdf"));

    // The same result again opens nothing; a new one opens its own PDF.
    p->setInputs(inputs(&first));
    settle();
    EXPECT_EQ(opened.size(), 1);
    p->setInputs(inputs(&second));
    ASSERT_TRUE(QTest::qWaitFor([&] { return opened.size() == 2; }, 15000));

    // Another page of the same operator follows the choice; reopened, it presents its result as PDF.
    delete p;
    // The deleted page had already presented this same row, yet it opens again: what was last
    // presented is remembered by each page, while the choice belongs to the operator.
    ZuvReportPresentation* again = page(&first);
    ASSERT_TRUE(QTest::qWaitFor([&] { return opened.size() == 3; }, 15000)) << "the PDF presentation was remembered";
    EXPECT_FALSE(again->tabularBox()->isChecked());
    EXPECT_FALSE(results.last()->showsChild());

    // Ticking it again shows the table and opens nothing.
    waitLoaded(again);
    click(again->tabularBox());
    // The tick is awaited rather than checked at once, because the choice passes through a
    // coroutine that saves it.
    ASSERT_TRUE(QTest::qWaitFor([&] { return again->tabularBox()->isChecked(); }, 15000));
    settle();
    EXPECT_EQ(opened.size(), 3);
    EXPECT_TRUE(results.last()->showsChild());
    // Read from the store itself, not through load(), which answers with the table even when
    // nothing was ever saved.
    EXPECT_TRUE(ZuvPreferences::value(ZuvReportPresentationPreferences::key(session)).toBool());

    // The PDF action presents on request even with the table chosen.
    click(again->pdfAction());
    // This page has opened the PDF of this result before. The rule of one PDF per result holds for
    // automatic opening, not for a request by the operator.
    ASSERT_TRUE(QTest::qWaitFor([&] { return opened.size() == 4; }, 15000));
}

TEST_F(ReportPresentationTest, WhileThePageLoadsNothingCanBeChosenAndAChangedResultDropsItsPdf)
{
    ZuvReportPresentationInputs loading = inputs(nullptr);
    loading.loading = true;
    auto* body = new ZuvReportResult(new QTableWidget(1, 1));
    ZuvReportPresentation p(loading, body, nullptr, window.get());
    p.show();
    // isLoaded() speaks of the stored choice, not of the page's data. It turns true while
    // inputs.loading is still set, and the controls must stay disabled all the same.
    ASSERT_TRUE(QTest::qWaitFor([&] { return p.isLoaded(); }, 15000));
    EXPECT_FALSE(p.tabularBox()->isEnabled());
    EXPECT_FALSE(p.pdfAction()->isEnabled());

    // The PDF presentation chosen elsewhere; the result changes while its PDF is built.
    runTask(ZuvReportPresentationPreferences::save(session, false));
    ZuvReportPresentationInputs slow = inputs(&first);
    slow.buildPdf = [this, &p]() -> QCoro::Task<QByteArray> {
        ++built;
        // Changes the result in the middle of its own build. The call may replace the stored
        // function that is running, so nothing after it uses the lambda's captures.
        p.setInputs(inputs(&second));
        co_return documentPdf();
    };
    p.setInputs(slow);
    ASSERT_TRUE(QTest::qWaitFor([&] { return built >= 1 && !p.isPresenting(); }, 15000));
    // The first PDF was dropped; the new result brings its own.
    ASSERT_TRUE(QTest::qWaitFor([&] { return opened.size() == 1; }, 15000));
    // Two builds but one opening: the first PDF belonged to a result no longer current and was
    // discarded, the second was built for the new row. Dropping it is no error, so the error line
    // stays empty.
    EXPECT_EQ(built, 2);
    EXPECT_TRUE(p.errorText().isEmpty());
}

TEST_F(ReportPresentationTest, AFailingPdfIsShownUnderTheToolbarAndTheFooterOffersThePdf)
{
    auto* exportButton = new QPushButton(QStringLiteral("Izvezi"));
    ZuvReportPresentation* p = page(&first, exportButton);
    waitLoaded(p);
    ASSERT_NE(p->footer(), nullptr);
    // The inputs leave pdfInFooter false here; passing a footer action is enough for the footer to
    // offer the PDF.
    EXPECT_TRUE(p->footer()->pdfButton()->isVisible()) << "a footer the presentation builds always offers the PDF";
    EXPECT_TRUE(p->footer()->pdfButton()->isEnabled());
    EXPECT_TRUE(exportButton->isVisible());

    ZuvReportPresentationInputs failing = inputs(&first);
    failing.buildPdf = []() -> QCoro::Task<QByteArray> {
        throw AppError(QStringLiteral("Izveštaj nema stavki."));
        // Never reached, but its co_return makes the lambda a coroutine. The exception is then
        // kept in the task and rethrown where it is awaited, instead of leaving the call to
        // buildPdf directly.
        co_return QByteArray();
    };
    // The row is the same as before, so only buildPdf differs. The click below has to run this
    // newer function even though the result counts as unchanged.
    p->setInputs(failing);
    settle();
    click(p->footer()->pdfButton());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !p->errorText().isEmpty(); }, 15000));
    // The fixed prefix is followed by the text of the AppError, so a builder's message reaches the
    // operator word for word and should read as a whole sentence.
    EXPECT_EQ(p->errorText(), QStringLiteral("PDF se ne može otvoriti: Izveštaj nema stavki."));
    EXPECT_TRUE(opened.isEmpty());

    int closes = 0;
    QObject::connect(p, &ZuvReportPresentation::closeRequested, [&closes] { ++closes; });
    click(p->footer()->exitButton());
    EXPECT_EQ(closes, 1);
    p->setFocus();
    press(Qt::Key_Escape);
    EXPECT_EQ(closes, 2) << "Esc asks the page to close";
}

// A window the program gave no PDF services cannot open the document window the operator prefers:
// the page says which service is missing instead of showing nothing.
TEST_F(ReportPresentationTest, AWindowWithoutPdfServicesSaysSoWhenThePdfIsAsked)
{
    // This window gets no ZuvServices, unlike the fixture's, while the operator's preference for
    // detached windows from SetUp still applies.
    std::unique_ptr<QWidget> bare = shownWindow();
    auto* body = new ZuvReportResult(new QTableWidget(3, 2));
    auto* p = new ZuvReportPresentation(inputs(&first), body, nullptr, bare.get());
    p->setGeometry(0, 0, 1000, 720);
    p->show();
    waitLoaded(p);
    click(p->pdfAction());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !p->errorText().isEmpty(); }, 15000));
    EXPECT_EQ(p->errorText(),
              QStringLiteral("PDF se ne može otvoriti: Ova radnja nije dostupna u ovom prozoru (nedostaje: Odvojeni prozor dokumenta)."));
    EXPECT_TRUE(opened.isEmpty());
    EXPECT_EQ(ZuvDialogSurface::topmost(bare.get()), nullptr) << "nothing opens in the window instead";
}

TEST_F(ReportPresentationTest, InDesktopOutputDirectButtonsGiveWayAndTheFooterTakesThePdf)
{
    auto* direct = new ZuvReportDirectOutputAction(new QPushButton(QStringLiteral("Štampa")));
    auto* body = new QWidget;
    auto* layout = new QVBoxLayout(body);
    layout->addWidget(direct);
    ZuvReportPresentationInputs in = inputs(&first);
    // Tells the presentation that the page's own footer carries the PDF action. The toolbar button
    // then hides, and the scope passes showPdf and the callback down to whatever footer lies
    // inside it.
    in.pdfInFooter = true;
    ZuvReportPresentation p(in, body, nullptr, window.get());
    p.show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return p.isLoaded(); }, 15000));
    settle();
    EXPECT_FALSE(direct->child()->isVisible());
    EXPECT_FALSE(p.pdfAction()->isVisible()) << "the page footer holds the PDF action";
    EXPECT_TRUE(p.scope()->showPdf());
    EXPECT_TRUE(bool(p.scope()->onPdf()));
}

// A footer outside any result scope shows every action and no "PDF prikaz"; "Izlaz" runs its
// callback by a key, and stands disabled without one.
TEST_F(ReportPresentationTest, AFooterOutsideAScopeShowsItsActionsAndItsExitRunsOnlyWhenGiven)
{
    int exits = 0;
    auto* print = new ZuvReportDirectOutputAction(new QPushButton(QStringLiteral("Odštampaj")));
    auto* exportButton = new QPushButton(QStringLiteral("Izvezi"));
    FinReportFooter footer({exportButton, print}, [&exits] { ++exits; }, window.get());
    footer.resize(900, 60);
    footer.show();
    settle();
    EXPECT_TRUE(exportButton->isVisible());
    EXPECT_TRUE(print->child()->isVisible());
    // Found by object name, so the name is held fixed along with the visibility. The button exists
    // in each footer and is merely hidden when no scope offers the PDF.
    EXPECT_FALSE(footer.findChild<QPushButton*>(QStringLiteral("finReportFooterPdf"))->isVisible());
    ASSERT_TRUE(footer.exitButton()->isEnabled());
    footer.exitButton()->setFocus();
    QTest::keyClick(footer.exitButton(), Qt::Key_Space);
    EXPECT_EQ(exits, 1);

    // An empty function means there is nothing to leave to, so the button keeps its place but is
    // disabled.
    FinReportFooter bare({}, {}, window.get());
    bare.show();
    settle();
    EXPECT_TRUE(bare.exitButton()->isVisible());
    EXPECT_FALSE(bare.exitButton()->isEnabled());
    EXPECT_EQ(bare.exitButton()->text(), QStringLiteral("Izlaz"));
}

// Inside a desktop result scope that asks for it, the footer's "PDF prikaz" stands in the middle,
// between the actions at the left and "Izlaz" at the right; in a column (below 680) every button
// keeps its width, "PDF prikaz" centred and "Izlaz" at the right.
TEST_F(ReportPresentationTest, TheFootersPdfStandsBetweenTheHalvesAndItsExitAtTheRight)
{
    auto* exportButton = new QPushButton(QStringLiteral("Izvezi"));
    auto* body = new QWidget;
    auto* layout = new QVBoxLayout(body);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* footer = new FinReportFooter({exportButton}, [] {}, body);
    layout->addWidget(footer);
    ZuvReportPresentationInputs in = inputs(&first);
    in.pdfInFooter = true;
    ZuvReportPresentation p(in, body, nullptr, window.get());
    p.resize(1000, 400);
    p.show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return p.isLoaded() && footer->pdfButton()->isVisible(); }, 15000));
    settle();
    ASSERT_GE(footer->width(), 680);
    const auto centreX = [footer](QWidget* w) { return w->mapTo(footer, w->rect().center()).x(); };
    // Gives the last pixel column a widget covers. With the 8 pixel margin, a footer 900 wide has
    // its exit button end at 900 - 1 - 8 = 891.
    const auto rightOf = [footer](QWidget* w) { return w->mapTo(footer, QPoint(w->width() - 1, 0)).x(); };
    // The centre is taken from the whole footer, not from the space left between the other
    // buttons, so unequal button widths must not shift it. Two pixels allow for integer halving.
    EXPECT_LE(std::abs(centreX(footer->pdfButton()) - footer->width() / 2), 2);
    EXPECT_EQ(exportButton->mapTo(footer, QPoint(0, 0)).x(), 8);
    EXPECT_EQ(rightOf(footer->exitButton()), footer->width() - 1 - 8);
    // y() is relative to the button's parent, so this comparison needs the PDF button to be a
    // direct child of the footer; the exit button is mapped and may be nested.
    EXPECT_EQ(footer->pdfButton()->y(), footer->exitButton()->mapTo(footer, QPoint(0, 0)).y()); // one row

    p.resize(600, 400);
    // The width can change before the buttons have moved, so the wait asks for both: a footer
    // below 680 and the exit button under the PDF button.
    ASSERT_TRUE(QTest::qWaitFor([&] { return footer->width() < 680 && footer->exitButton()->mapTo(footer, QPoint(0, 0)).y() > footer->pdfButton()->y(); }, 15000));
    settle();
    EXPECT_LE(std::abs(centreX(footer->pdfButton()) - footer->width() / 2), 2);
    // Stacked buttons must not stretch across the column, so their widths are compared with their
    // size hints.
    EXPECT_EQ(footer->pdfButton()->width(), footer->pdfButton()->sizeHint().width());
    EXPECT_EQ(footer->exitButton()->width(), footer->exitButton()->sizeHint().width());
    EXPECT_EQ(rightOf(footer->exitButton()), footer->width() - 1 - 8);
    EXPECT_EQ(exportButton->mapTo(footer, QPoint(0, 0)).x(), 8);
    // Mapping the point at height() gives the first pixel row below the export button, so the PDF
    // button has to start after a gap, not directly beneath it.
    EXPECT_GT(footer->pdfButton()->y(), exportButton->mapTo(footer, QPoint(0, exportButton->height())).y());
}

} // namespace
} // namespace zuv
