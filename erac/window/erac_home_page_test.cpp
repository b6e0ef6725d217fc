// The e-invoice window as an operator meets it: real widgets offscreen over the real zuv_server and
// the real local database, keys and clicks sent, texts read back.

#include "erac/window/erac_home_page_test_fixture.h"

#include "app/desktop/app_appearance_controller.h"
#include "app/desktop/app_appearance_theme.h"

#include "erac/window/erac_window_support.h"
#include "ui/desktop/zuv_help_button.h"
#include "ui/desktop/zuv_month_range_picker.h"
#include "testing/zuv_wait.h"
#include "ui/widgets/zuv_button_busy.h"
#include "ui/widgets/zuv_elided_label.h"
#include "ui/widgets/zuv_icon.h"
#include "ui/widgets/zuv_icon_test_support.h"

#include <QRegularExpression>
#include <QTextEdit>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QScopeGuard>
#include <QToolButton>

using namespace zuv;
using namespace zuv::erac_window_test;
using zuv::test::ZuvServerProcess;

namespace {

// Whether a button shows this mark of the icon set, as drawn.
bool sameIcon(QPushButton* button, ZuvIcon icon)
{
    // Both marks are drawn at the button's own icon size and compared pixel by pixel, so two marks
    // with different names but the same picture count as equal. A null icon is refused first,
    // because two empty images would also compare equal.
    const QSize size = button->iconSize();
    return !button->icon().isNull() && button->icon().pixmap(size).toImage() == zuvIcon(icon).pixmap(size).toImage();
}

} // namespace

// Goes through the three tabs in turn. A call to setTab() only starts the load, so after each
// switch the test waits until busy() falls before it reads rows, title or cells. The counts 12 and
// 6 belong to the demo register and change with it.
TEST_F(EracWindowTest, ListsOfSentAndReceivedDocumentsComeFromTheRegister)
{
    open();
    EXPECT_EQ(m_page->grid()->displayedCount(), m_page->shownRows().size());
    // The documents' own scrollbar stands in the grid's gutter, from under the header (36) to
    // above the sideways scrollbar (14); the rows fit, so it shows a faint track only.
    auto* bar = m_page->grid()->findChild<ZuvFixedScrollBar*>(QStringLiteral("eracScrollBar"));
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->position(), m_page->grid()->verticalScrollBar());
    // The 50 taken from the height is the 36 of the header plus the 14 of the sideways scrollbar.
    // In a grid 400 high the bar starts at 36, is 350 tall and ends at 386, which leaves 14 free
    // below.
    EXPECT_EQ(bar->geometry(), QRect(m_page->grid()->width() - 14, 36, 14, m_page->grid()->height() - 50));
    EXPECT_EQ(bar->thumbNow().shown, m_page->grid()->verticalScrollBar()->maximum() > 0);
    const QStringList sent = ids();
    EXPECT_EQ(sent.size(), 12) << sent.join(u',').toStdString() << " / " << m_page->statusText().toStdString();
    EXPECT_FALSE(sent.contains(QStringLiteral("70010013"))); // reached SEF after the last synchronisation
    const QString title = visible<QLabel>(QStringLiteral("eracTabTitle"))->text();
    EXPECT_EQ(title, QStringLiteral("Poslata dokumenta: (br.stavki: 12)"));
    // rowOf() gives a negative number for an id that is not in the list, so the assertion has to
    // stand before the cell texts are read by that row.
    const int row = rowOf(QStringLiteral("70010004"));
    ASSERT_GE(row, 0);
    // Cells are addressed by column number: 1 is the document number, 2 its type with the code, 3
    // the status as a label, 4 a date with time, 6 the amount. Moving a column in the grid means
    // moving these numbers too.
    EXPECT_EQ(m_page->grid()->cellText(row, 1), QStringLiteral("F-104/2025"));
    EXPECT_EQ(m_page->grid()->cellText(row, 2), QStringLiteral("(380) Račun"));
    EXPECT_EQ(m_page->grid()->cellText(row, 3), QStringLiteral("Odobren"));
    EXPECT_EQ(m_page->grid()->cellText(row, 4), QStringLiteral("04.03.2025. 10:15:00"));
    EXPECT_TRUE(m_page->grid()->cellText(row, 6).endsWith(QStringLiteral(",00")) || m_page->grid()->cellText(row, 6).contains(u','));
    test::saveScreenshot(m_window.get(), QStringLiteral("erac_home_sent"));

    m_page->setTab(EracHomePage::Received);
    ASSERT_TRUE(waitUntil([this] { return !m_page->busy(); }));
    EXPECT_EQ(ids().size(), 6);
    EXPECT_EQ(visible<QLabel>(QStringLiteral("eracTabTitle"))->text(), QStringLiteral("Primljena dokumenta: (br.stavki: 6)"));
    // This invoice has status code 30, as AnOperatorWithoutTheRightIsRefusedByTheServer reads it
    // back; the grid shows the label "Poslat" for that code.
    EXPECT_EQ(m_page->grid()->cellText(rowOf(QStringLiteral("80020001")), 3), QStringLiteral("Poslat"));
    test::saveScreenshot(m_window.get(), QStringLiteral("erac_home_received"));

    m_page->setTab(EracHomePage::Prepared);
    ASSERT_TRUE(waitUntil([this] { return !m_page->busy(); }));
    EXPECT_TRUE(visible<ZuvTable>(QStringLiteral("eracPreparedGrid")));
    test::saveScreenshot(m_window.get(), QStringLiteral("erac_home_prepared"));
}

// The list for "03" has to be a true part of the 12 sent documents: not empty, smaller than 12,
// with one known id inside and one known id outside. The two ids catch a list that has a plausible
// size but the wrong partners.
TEST_F(EracWindowTest, ACommercialistSeesOnlyItsPartnersDocuments)
{
    open(QStringLiteral("03"));
    const QStringList sent = ids();
    EXPECT_FALSE(sent.isEmpty());
    EXPECT_LT(sent.size(), 12);
    EXPECT_TRUE(sent.contains(QStringLiteral("70010001")));
    EXPECT_FALSE(sent.contains(QStringLiteral("70010002")));
}

TEST_F(EracWindowTest, SearchFiltersByStatusAndMonth)
{
    open();
    // The call is put on the event loop instead of being made here, so the test goes on to the
    // wait below whether or not openSearch() returns before its dialog is closed. The other tests
    // start the search and the XML preview in the same way.
    QTimer::singleShot(0, m_page, [this] { m_page->openSearch(); });
    ASSERT_TRUE(waitUntil([] { return visible<ZuvConfirmDialog>(QStringLiteral("eracSearchDialog")) != nullptr; }));
    // The boxes are named after the status code. Code 50 is the one the grid shows as "Odobren",
    // which is why 70010004 is among the results further down.
    visible<QCheckBox>(QStringLiteral("eracSearchStatus50"))->setChecked(true);
    // "Odaberi mesec" offers this year's and last year's months, today's marked; a month taken
    // turns "Svi datumi" off and sets its first and last day.
    EXPECT_TRUE(test::showsIcon(visible<QPushButton>(QStringLiteral("eracSearchMonth")), ZuvIcon::CalendarMonth));
    QTest::mouseClick(visible<QPushButton>(QStringLiteral("eracSearchMonth")), Qt::LeftButton);
    QListWidget* months = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (months = visible<QListWidget>(QStringLiteral("monthRangeList"))) != nullptr; }));
    const QDate today = QDate::currentDate();
    const QList<MonthRangeSelection> offered = buildMonthRangeOptions(today);
    int february = -1;
    // The position found among the offered months is used as the row in the picker's list, so the
    // list has to show these options in the same order. February of last year is offered whatever
    // month the test runs in.
    for (int i = 0; i < offered.size(); ++i)
        if (offered[i].year == today.year() - 1 && offered[i].month == 2)
            february = i;
    ASSERT_GE(february, 0);
    // An item view takes its mouse events on the viewport, and visualItemRect() answers in
    // viewport coordinates, so the click goes there and not to the list widget itself.
    QTest::mouseClick(months->viewport(), Qt::LeftButton, {}, months->visualItemRect(months->item(february)).center());
    EXPECT_TRUE(waitUntil([] { return !visible<QCheckBox>(QStringLiteral("eracSearchAllDates"))->isChecked(); }));
    const QDate first(today.year() - 1, 2, 1);
    EXPECT_EQ(visible<QLineEdit>(QStringLiteral("eracSearchFrom"))->text(), first.toString(QStringLiteral("dd.MM.yyyy")));
    // The last day is reached through the first of the next month, which gives 28 or 29 as the
    // year has it: 01.02.2024 becomes 01.03.2024 and then 29.02.2024.
    EXPECT_EQ(visible<QLineEdit>(QStringLiteral("eracSearchTo"))->text(),
              first.addMonths(1).addDays(-1).toString(QStringLiteral("dd.MM.yyyy")));
    // The demo invoices are of March 2025: that month through the two days.
    ASSERT_TRUE(pickDay(visible<QLineEdit>(QStringLiteral("eracSearchFrom")), QDate(2025, 3, 1)));
    // Picking one day can drag the other along when the range would otherwise run backwards. The
    // first pick sets 1 March and this one sets 31 March, so the range ends the same whichever
    // February stood there before.
    ASSERT_TRUE(pickDay(visible<QLineEdit>(QStringLiteral("eracSearchTo")), QDate(2025, 3, 31)));
    test::saveScreenshot(visible<ZuvConfirmDialog>(QStringLiteral("eracSearchDialog"))->window(), QStringLiteral("erac_search_dialog"));
    QTest::mouseClick(dialogButton(QStringLiteral("Pretraga")), Qt::LeftButton);
    // The criteria start to filter once the dialog's result has been taken over by the page, so
    // this is the moment from which the list may be read.
    ASSERT_TRUE(waitUntil([this] { return m_page->criteria().filters(); }));
    // The ids are sorted because the order in the grid is not the matter here, only which
    // documents pass the status and the month together.
    QStringList approved = ids();
    approved.sort();
    EXPECT_EQ(approved, (QStringList{QStringLiteral("70010004"), QStringLiteral("70010008"), QStringLiteral("70010009")}));
    EXPECT_EQ(m_page->button(QStringLiteral("eracSearch"))->text(), QStringLiteral("Poništi filter"));
    EXPECT_TRUE(sameIcon(m_page->button(QStringLiteral("eracSearch")), ZuvIcon::FilterOff));

    // The criteria are changed in place, with no reload and no wait. shownRows() has to apply them
    // at the time it is asked, so April, in which no sent demo invoice was issued, gives an empty
    // list at once.
    m_page->criteria().from = QDate(2025, 4, 1);
    m_page->criteria().to = QDate(2025, 4, 30);
    // Without the statuses the date range alone has to empty the list; with them left in, an empty
    // list could come from the status filter.
    m_page->criteria().statuses.clear();
    EXPECT_TRUE(m_page->shownRows().isEmpty());

    // While a filter holds, the same button clears it instead of opening the dialog. The list is
    // whole again right after the click, without a new load, and the button takes back its search
    // text and mark.
    QTest::mouseClick(m_page->button(QStringLiteral("eracSearch")), Qt::LeftButton);
    EXPECT_EQ(ids().size(), 12);
    EXPECT_EQ(m_page->button(QStringLiteral("eracSearch"))->text(), QStringLiteral("Pretraga / Filter"));
    EXPECT_TRUE(sameIcon(m_page->button(QStringLiteral("eracSearch")), ZuvIcon::Search));
}

// Checks the page's layout from the bottom up: the buttons, the replication line, the fonts, then
// the header and the status line in a narrow window. The window is made 440 wide halfway through
// and stays so, which is why the checks that need the full width come first.
TEST_F(EracWindowTest, TheBottomPanelCarriesItsMarksAndTheHeaderCutsTheFirmLineWhereItEnds)
{
    open();
    m_page->setTab(EracHomePage::Received);
    // The rows have to be there before the Down key is sent, otherwise the key would find no line
    // to select.
    ASSERT_TRUE(waitUntil([this] { return !m_page->busy() && !m_page->shownRows().isEmpty(); }));
    m_page->grid()->setFocus();
    QTest::keyClick(m_page->grid(), Qt::Key_Down);
    // Each entry joins a button's object name, its mark and its text. The texts hold letters
    // outside Latin-1 and are read as UTF-8; the object names are plain ASCII.
    const struct
    {
        const char* name;
        ZuvIcon icon;
        const char* text;
    } buttons[] = {{"eracSettings", ZuvIcon::Settings, "Podešavanja"}, {"eracSearch", ZuvIcon::Search, "Pretraga / Filter"},
                   {"eracOpen", ZuvIcon::Description, "Uvid u dokument"}, {"eracBack", ZuvIcon::Back, "Vrati se unazad"}};
    QList<QWidget*> row;
    for (const auto& b : buttons) {
        QPushButton* button = m_page->button(QString::fromLatin1(b.name));
        ASSERT_TRUE(button && button->isVisible()) << b.name;
        EXPECT_EQ(button->text(), QString::fromUtf8(b.text));
        EXPECT_TRUE(sameIcon(button, b.icon)) << b.name;
        row.append(button);
    }
    // The posting button is not required here. When it is shown, its mark is checked and it joins
    // the row, so that the check for cut or overlapping buttons covers it as well.
    if (QPushButton* posting = m_page->button(QStringLiteral("eracPosting")); posting && posting->isVisible()) {
        EXPECT_TRUE(sameIcon(posting, ZuvIcon::Bank));
        row.append(posting);
    }
    // Every button whole, none over another.
    EXPECT_TRUE(waitUntil([&] { return test::readabilityFaults(m_page, row).isEmpty(); }))
        << test::readabilityFaults(m_page, row).join(u'\n').toStdString();

    // The replication's line in small text, 12 where the page's text is 14.
    EracReplicaStatus status;
    // The sync object is shared by the whole program, and a status says by its key which context
    // it is meant for. The test therefore takes the key of this page's own session.
    status.contextKey = EracBackgroundSync::contextKey(m_page->session());
    status.message = QStringLiteral("XML2 provera završena: 3; nedostupno / za ponovni pokušaj: 0");
    // The test sends the signal itself in place of a replication run, so the line shows a known
    // text without waiting for the server.
    emit EracBackgroundSync::instance().statusChanged(status);
    QLabel* replica = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (replica = visible<QLabel>(QStringLiteral("eracReplicaStatus"))) != nullptr; }));
    // A font that comes from a style sheet is settled when the widget is polished. Doing that now
    // makes sure the size read next is the final one.
    replica->ensurePolished();
    const double body = m_page->font().pointSizeF();
    // The sizes are compared as proportions, so the check holds for whatever base font the page
    // has. With a page font of 10.5 points the line has to be 9, since 10.5 times 12 / 14 is 9;
    // the 0.01 is a tolerance on the proportion, about a tenth of a point.
    EXPECT_NEAR(replica->font().pointSizeF() / body, 12.0 / 14.0, 0.01);
    // The title line of the tab bold at 18 (its look before in proportion), the page's name bold at 19.
    QLabel* tabTitle = visible<QLabel>(QStringLiteral("eracTabTitle"));
    ASSERT_TRUE(tabTitle);
    // With the same 10.5 points as an example, 18 / 14 asks for 13.5 here, and the page's name
    // below, at 19 / 14, for 14.25.
    EXPECT_NEAR(tabTitle->font().pointSizeF() / body, 18.0 / 14.0, 0.01);
    EXPECT_TRUE(tabTitle->font().bold());
    QLabel* name = nullptr;
    // The label with the page's name is found by its text, so a change of that text has to be made
    // here too.
    for (QLabel* label : m_page->findChildren<QLabel*>())
        if (label->text() == QStringLiteral("eRačuni"))
            name = label;
    ASSERT_TRUE(name);
    EXPECT_NEAR(name->font().pointSizeF() / body, 19.0 / 14.0, 0.01);
    EXPECT_TRUE(name->font().bold());
    EXPECT_EQ(replica->text(), status.message);
    EXPECT_TRUE(test::readabilityFaults(m_page, {replica}).isEmpty());

    // Narrower than the firm line, the header cuts it with an ellipsis instead of widening the page.
    auto* firm = m_page->findChild<ZuvElidedLabel*>(QStringLiteral("eracFirmLine"));
    ASSERT_TRUE(firm);
    EXPECT_TRUE(firm->text().startsWith(QStringLiteral("Firma: "))) << firm->text().toStdString();
    // Qt does not shrink a widget below its minimum size, so the minimum has to go before the
    // resize to 440 can take effect.
    m_window->setMinimumSize(0, 0);
    m_window->resize(440, 700);
    // Two things are awaited: the window has taken its new width, and the layout has passed it on
    // so that the label has cut its text. The width alone would be reached too early.
    ASSERT_TRUE(waitUntil([&] { return m_window->width() == 440 && firm->isCut(); })) << firm->width();
    // shownText() is what the label draws, text() what it was given. The ellipsis is looked for in
    // the drawn text, while the given text stays whole.
    EXPECT_TRUE(firm->shownText().endsWith(QStringLiteral("…"))) << firm->shownText().toStdString();
    const QWidget* header = firm->parentWidget();
    // The label's right edge is carried into the header's coordinates before the comparison, and
    // the header is then compared with the window, so neither may stick out on the right.
    EXPECT_LE(firm->mapTo(header, QPoint(firm->width(), 0)).x(), header->width());
    EXPECT_LE(header->width(), m_window->width());
    test::saveScreenshot(m_window.get(), QStringLiteral("erac_home_narrow_header"));

    // The status line in its place under the list: small, at most two lines, a longer text cut with
    // an ellipsis (the page shows whatever its runs report there).
    QString longStatus;
    // Forty sentences of about 46 characters make a text of some 1800 characters, far more than
    // two lines can take in a window 440 wide.
    for (int i = 1; i <= 40; ++i)
        longStatus += QStringLiteral("Rekonstrukcija statusa nije uspela za dan %1. ").arg(i);
    auto* line = m_page->findChild<ZuvElidedLabel*>(QStringLiteral("eracStatus"));
    ASSERT_TRUE(line);
    // The text is trimmed because the loop leaves a blank at its end; the same trimmed text is
    // expected in the tooltip further down.
    line->setText(longStatus.trimmed());
    line->show();
    ASSERT_TRUE(waitUntil([&] { return line->isVisible() && line->isCut(); }));
    // The drawn text carries its own line break, so a single line feed means exactly two lines.
    EXPECT_EQ(line->shownText().count(u'\n'), 1) << line->shownText().toStdString();
    EXPECT_TRUE(line->shownText().endsWith(QStringLiteral("…")));
    EXPECT_EQ(line->toolTip(), longStatus.trimmed());
    // The height may be two lines of text and four pixels more. With a line spacing of 17 that is
    // at most 38.
    EXPECT_LE(line->height(), 2 * line->fontMetrics().lineSpacing() + 4);
    line->ensurePolished();
    EXPECT_LT(line->font().pointSizeF(), m_page->font().pointSizeF() + 0.01);
    // Between the title line and the grid.
    const auto top = [this](QWidget* w) { return w->mapTo(m_page, QPoint(0, 0)).y(); };
    auto* title = m_page->findChild<QLabel*>(QStringLiteral("eracTabTitle"));
    ASSERT_TRUE(title);
    EXPECT_LT(top(title), top(line));
    // The added 1 lets the status line end exactly where the grid begins: touching is allowed,
    // overlapping is not.
    EXPECT_LT(top(line) + line->height(), top(m_page->grid()) + 1);
    test::saveScreenshot(m_window.get(), QStringLiteral("erac_home_status_cut"));
}

// The dialog as drawn: the four fields on one line, the partner's twice as wide; seven status
// boxes of 180 px that wrap inside the bordered "Status"; 780 px wide.
TEST_F(EracWindowTest, TheSearchDialogHasItsFieldsInOneRowAndTheStatusesWrap)
{
    open();
    QTimer::singleShot(0, m_page, [this] { m_page->openSearch(); });
    ZuvConfirmDialog* dialog = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (dialog = visible<ZuvConfirmDialog>(QStringLiteral("eracSearchDialog"))) != nullptr; }));
    // The width is read once the events of opening have been worked off, so that it is the size
    // after layout and not the one at creation.
    test::settle();
    EXPECT_EQ(dialog->width(), 780);
    EXPECT_TRUE(waitUntil([] { return QApplication::focusWidget() == visible<QLineEdit>(QStringLiteral("eracSearchId")); }))
        << (QApplication::focusWidget() ? QApplication::focusWidget()->objectName().toStdString() : std::string("none"));
    const QStringList names{QStringLiteral("eracSearchId"), QStringLiteral("eracSearchNumber"), QStringLiteral("eracSearchPib"),
                            QStringLiteral("eracSearchPartner")};
    QList<QRect> fields;
    for (const QString& name : names) {
        QLineEdit* edit = visible<QLineEdit>(name);
        ASSERT_TRUE(edit) << name.toStdString();
        // Each field's corner is mapped into the dialog, which puts the four rectangles in the
        // same coordinates even if the fields sit in different containers.
        fields.append(QRect(edit->mapTo(dialog, QPoint()), edit->size()));
    }
    // One line means that the tops are equal and that each field starts to the right of the end of
    // the one before it, so the order of the names above is the order on screen.
    for (int i = 1; i < fields.size(); ++i) {
        EXPECT_EQ(fields[i].top(), fields[0].top()) << names[i].toStdString();
        EXPECT_GT(fields[i].left(), fields[i - 1].right()) << names[i].toStdString();
    }
    // The tolerance of 12 pixels takes up spacing and rounding. With 150 for the first field, the
    // partner's may be from 288 to 312 wide.
    EXPECT_NEAR(fields[3].width(), 2 * fields[0].width(), 12);
    QGroupBox* statuses = visible<QGroupBox>(QStringLiteral("eracSearchStatuses"));
    ASSERT_TRUE(statuses);
    EXPECT_EQ(statuses->title(), QStringLiteral("Status"));
    const QList<QCheckBox*> boxes = statuses->findChildren<QCheckBox*>();
    ASSERT_EQ(boxes.size(), 7);
    // Collects the distinct heights at which the boxes stand, so its size is the number of lines
    // they wrap into.
    QSet<int> lines;
    for (QCheckBox* box : boxes) {
        EXPECT_EQ(box->width(), 180) << box->text().toStdString();
        // geometry() is relative to the box's parent. The comparison with the group's own
        // rectangle has its meaning while the boxes stand directly in the group.
        EXPECT_TRUE(statuses->rect().contains(box->geometry())) << box->text().toStdString();
        lines.insert(box->y());
    }
    // Seven boxes of 180 need 1260 pixels, more than the 780 of the whole dialog, so at least two
    // lines have to come out.
    EXPECT_GE(lines.size(), 2) << "seven boxes of 180 px do not fit one line of the dialog";
    // While "Svi datumi" holds, a click on a day opens nothing.
    ASSERT_TRUE(visible<QCheckBox>(QStringLiteral("eracSearchAllDates"))->isChecked());
    QTest::mouseClick(visible<QLineEdit>(QStringLiteral("eracSearchFrom")), Qt::LeftButton);
    test::settle();
    // All widgets of the program are looked through, because the date picker would be a dialog of
    // its own and not necessarily a child of this one. The settling before it gives a picker
    // opened by the click the time to appear.
    for (QWidget* w : QApplication::allWidgets())
        EXPECT_FALSE(qobject_cast<ZuvDatePickerDialog*>(w) && w->isVisible());
    test::saveScreenshot(dialog->window(), QStringLiteral("erac_search_dialog_open"));
    // "Odustani" changes nothing, also after a status was checked.
    boxes.first()->setChecked(true);
    // The box checked just before lives in the dialog alone. Criteria are taken over by "Pretraga"
    // or the reset, so after this button filters() still has to say no.
    QTest::mouseClick(dialogButton(QStringLiteral("Odustani")), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([] { return !visible<ZuvConfirmDialog>(QStringLiteral("eracSearchDialog")); }));
    EXPECT_FALSE(m_page->criteria().filters());
}

// Covers the reading of a date as the register shows it. A blank in front and a time behind are
// passed over, and a missing date gives nothing instead of a neighbouring day: 31.02.2024 is no
// day, while 29.02.2024 is one because 2024 is a leap year. Day and month need two digits each, so
// "2.3.2025" is refused.
TEST(EracSearchCriteria, DisplayDatesReadOnlyWhenTheyExist)
{
    struct Case
    {
        const char* text;
        std::optional<QDate> date;
    } const cases[] = {{"02.03.2025", QDate(2025, 3, 2)}, {" 02.03.2025 10:00", QDate(2025, 3, 2)}, {"31.02.2024", std::nullopt},
                       {"2.3.2025", std::nullopt}, {"", std::nullopt}, {"29.02.2024", QDate(2024, 2, 29)}};
    for (const Case& c : cases)
        EXPECT_EQ(EracSearchCriteria::parseDisplayDate(QString::fromLatin1(c.text)), c.date) << c.text;
    // With allDates off the range counts, and a row whose date can't be read falls outside it. So
    // 31.02.2024 is not turned into an early day of March, which would have matched.
    EracSearchCriteria march;
    march.allDates = false;
    march.from = QDate(2024, 3, 1);
    march.to = QDate(2024, 3, 31);
    EracRow impossible;
    impossible.issueDate = QStringLiteral("31.02.2024");
    EXPECT_FALSE(march.matches(impossible));
}

// Takes four invoices through the four actions. Each one goes the same way: the detail's button, a
// question, the request to the server, a message to acknowledge, the detail loaded anew, and after
// closing the changed status in the list. The codes reached are 60 for storno, 45 for cancel, 50
// for accept and 90 for reject.
TEST_F(EracWindowTest, AcceptRejectStornoAndCancelAtSef)
{
    open();
    // Sent: storno of an approved invoice, cancel of one still being sent.
    EracDetailDialog* dialog = openDetail(QStringLiteral("70010004"));
    ASSERT_TRUE(dialog);
    // The buttons follow direction and status. An approved sent invoice offers the storno, but
    // neither accepting, which is for received ones, nor cancelling, which is for one still being
    // sent.
    EXPECT_FALSE(dialog->button(QStringLiteral("Prihvati"))->isVisible());
    EXPECT_FALSE(dialog->button(QStringLiteral("Otkaži"))->isVisible());
    // The storno asks for a number and a reason, two fields, so it is played by hand here; act()
    // serves the questions with one text or none.
    QTest::mouseClick(dialog->button(QStringLiteral("Storniraj")), Qt::LeftButton);
    QLineEdit* number = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (number = visible<QLineEdit>(QStringLiteral("eracStornoNumber"))) != nullptr; }));
    QTest::keyClicks(number, QStringLiteral("S-1/2025"));
    // The detail behind the question has a button with the same text. The right one is therefore
    // sought among the actions of the visible dialog that holds the number field.
    QPushButton* confirmStorno = nullptr;
    // "Storniraj" does nothing while the reason is blank.
    for (QWidget* w : QApplication::allWidgets())
        if (auto* d = qobject_cast<ZuvConfirmDialog*>(w); d && d->isVisible() && d->findChild<QLineEdit*>(QStringLiteral("eracStornoNumber")))
            for (QAbstractButton* b : d->actions())
                if (b->text() == u"Storniraj")
                    confirmStorno = qobject_cast<QPushButton*>(b);
    ASSERT_TRUE(confirmStorno);
    QTest::mouseClick(confirmStorno, Qt::LeftButton);
    // The number field still being visible shows that the question stayed open. The same button is
    // pressed again once the reason is filled in.
    EXPECT_TRUE(visible<QLineEdit>(QStringLiteral("eracStornoNumber")));
    visible<QPlainTextEdit>(QStringLiteral("eracStornoReason"))->insertPlainText(QStringLiteral("Pogrešna cena"));
    QTest::mouseClick(confirmStorno, Qt::LeftButton);
    // The message comes back as its title and its text with a line feed between them, here the
    // title "SEF" and one sentence.
    EXPECT_EQ(acknowledge(), QStringLiteral("SEF\nZahtev je uspešno poslat na SEF."));
    // Both flags have to fall: the action ends first, and the detail then loads the document
    // again. The row's status is the new one after that second step.
    ASSERT_TRUE(waitUntil([&] { return !dialog->actionRunning() && !dialog->loading(); }));
    EXPECT_EQ(dialog->row().status, QStringLiteral("60"));
    closeDetail(dialog);
    // The list behind the dialog learns of the change on its own, at some point after the detail
    // is closed, so the status is awaited and not read once.
    EXPECT_TRUE(waitUntil([this] { return statusOf(QStringLiteral("70010004")) == u"60"; })) << statusOf(QStringLiteral("70010004")).toStdString();

    dialog = openDetail(QStringLiteral("70010002"));
    ASSERT_TRUE(dialog);
    // act() presses the button, gives the reason, confirms and returns the message, in the same
    // form as acknowledge() above. An empty reason, as for "Prihvati" below, is for a question
    // that asks for none.
    EXPECT_EQ(act(dialog, QStringLiteral("Otkaži"), QStringLiteral("Greška u kupcu")), QStringLiteral("SEF\nZahtev je uspešno poslat na SEF."));
    closeDetail(dialog);
    EXPECT_TRUE(waitUntil([this] { return statusOf(QStringLiteral("70010002")) == u"45"; })) << statusOf(QStringLiteral("70010002")).toStdString();

    // Received: accept one, reject another.
    m_page->setTab(EracHomePage::Received);
    ASSERT_TRUE(waitUntil([this] { return !m_page->busy(); }));
    dialog = openDetail(QStringLiteral("80020001"));
    ASSERT_TRUE(dialog);
    EXPECT_FALSE(dialog->button(QStringLiteral("Storniraj"))->isVisible());
    EXPECT_EQ(act(dialog, QStringLiteral("Prihvati"), QString()), QStringLiteral("SEF\nZahtev je uspešno poslat na SEF."));
    // Once accepted, the invoice can't be accepted again; the detail, still open, has to have
    // taken its button away.
    EXPECT_FALSE(dialog->button(QStringLiteral("Prihvati"))->isVisible());
    closeDetail(dialog);
    EXPECT_TRUE(waitUntil([this] { return statusOf(QStringLiteral("80020001")) == u"50"; })) << statusOf(QStringLiteral("80020001")).toStdString();

    dialog = openDetail(QStringLiteral("80020002"));
    ASSERT_TRUE(dialog);
    EXPECT_EQ(act(dialog, QStringLiteral("Odbij"), QStringLiteral("Roba nije isporučena")), QStringLiteral("SEF\nZahtev je uspešno poslat na SEF."));
    closeDetail(dialog);
    EXPECT_TRUE(waitUntil([this] { return statusOf(QStringLiteral("80020002")) == u"90"; })) << statusOf(QStringLiteral("80020002")).toStdString();
}

// The buttons are offered to this operator and the question can be answered; it is the server's
// answer that refuses. Both rights are tried, accepting on a received invoice and cancelling on a
// sent one, and each time the register has to keep the status it had.
TEST_F(EracWindowTest, AnOperatorWithoutTheRightIsRefusedByTheServer)
{
    open(QStringLiteral("02"));
    m_page->setTab(EracHomePage::Received);
    ASSERT_TRUE(waitUntil([this] { return !m_page->busy(); }));
    EracDetailDialog* dialog = openDetail(QStringLiteral("80020001"));
    ASSERT_TRUE(dialog);
    EXPECT_EQ(act(dialog, QStringLiteral("Prihvati"), QString()),
              QStringLiteral("Zahtev nije uspeo\nOperater nema pravo prihvatanja i odbijanja eRačuna."));
    closeDetail(dialog);
    EXPECT_TRUE(waitUntil([this] { return statusOf(QStringLiteral("80020001")) == u"30"; })) << statusOf(QStringLiteral("80020001")).toStdString();

    m_page->setTab(EracHomePage::Sent);
    ASSERT_TRUE(waitUntil([this] { return !m_page->busy(); }));
    dialog = openDetail(QStringLiteral("70010006"));
    ASSERT_TRUE(dialog);
    // A reason is typed so that the request gets past the question, which does not take a blank
    // one, and really reaches the server.
    EXPECT_EQ(act(dialog, QStringLiteral("Otkaži"), QStringLiteral("x")),
              QStringLiteral("Zahtev nije uspeo\nOperater nema pravo storniranja i otkazivanja eRačuna."));
    closeDetail(dialog);
    EXPECT_TRUE(waitUntil([this] { return statusOf(QStringLiteral("70010006")) == u"70"; })) << statusOf(QStringLiteral("70010006")).toStdString();
}

namespace {
// Which of the set's sort marks a header shows, read from the picture it draws.
bool showsMark(QPushButton* header, bool current, bool ascending)
{
    // The expected mark is drawn with the same look the window uses for its sort titles and in the
    // header's own icon size; otherwise equal marks would differ in their pixels. For a header
    // that is not the current one, the direction plays no part.
    const QSize size = header->iconSize();
    const ZuvSortMark mark = !current ? ZuvSortMark::Unsorted : ascending ? ZuvSortMark::Ascending : ZuvSortMark::Descending;
    return header->icon().pixmap(size).toImage() == zuvSortMarkIcon(mark, erac_window::sortTitleLook()).pixmap(size).toImage();
}
} // namespace

// One click sorts, a second on the same header reverses, and a click on another header moves the
// order there and leaves the first one unsorted. The order is kept by the page and not by a tab,
// so it still holds after the switch to the received documents.
TEST_F(EracWindowTest, AClickOnASortableHeaderOrdersTheGridAndASecondTurnsItAround)
{
    open();
    const QStringList loaded = ids();
    ASSERT_GT(loaded.size(), 2);
    // The number in the object name tells the sortable headers apart: 0 is the one titled "ID", 2
    // the one titled "Poslednja promena".
    QPushButton* byId = m_page->findChild<QPushButton*>(QStringLiteral("eracSort0"));
    QPushButton* byChange = m_page->findChild<QPushButton*>(QStringLiteral("eracSort2"));
    ASSERT_TRUE(byId && byChange);
    // The header with its arrow is never cut ("…slednja promena").
    for (QPushButton* header : {byId, byChange}) {
        // The title is measured in bold, the wider form, whatever font the header has at this
        // moment, and the arrow's width is added. A header that just fits in normal weight would
        // not pass.
        QFont bold = header->font();
        bold.setBold(true);
        EXPECT_LE(QFontMetrics(bold).horizontalAdvance(header->text()) + header->iconSize().width(), header->width())
            << header->text().toStdString();
    }
    EXPECT_EQ(byId->text(), QStringLiteral("ID"));
    EXPECT_TRUE(showsMark(byId, false, true));
    // Qt puts a button's icon before its text in the reading direction. Turning the direction
    // round is what brings the arrow to the right of the title.
    EXPECT_EQ(byId->layoutDirection(), Qt::RightToLeft) << "the mark stands right of the title";
    QTest::mouseClick(byId, Qt::LeftButton);
    QStringList ascending = loaded;
    // Ids are compared as numbers. Compared as text, "10" would come before "9".
    std::sort(ascending.begin(), ascending.end(), [](const QString& a, const QString& b) { return a.toLongLong() < b.toLongLong(); });
    EXPECT_EQ(ids(), ascending);
    EXPECT_EQ(byId->text(), QStringLiteral("ID"));
    EXPECT_TRUE(showsMark(byId, true, true));
    test::saveScreenshot(m_window.get(), QStringLiteral("erac_sorted_by_id"));
    QTest::mouseClick(byId, Qt::LeftButton);
    QStringList descending = ascending;
    // The ids differ from one another, so descending is the exact reverse of ascending and no
    // equal pair can stand either way round.
    std::reverse(descending.begin(), descending.end());
    EXPECT_EQ(ids(), descending);
    EXPECT_TRUE(showsMark(byId, true, false));

    // The last status change starts newest first, on both tabs.
    QTest::mouseClick(byChange, Qt::LeftButton);
    EXPECT_EQ(byChange->text(), QStringLiteral("Poslednja promena"));
    // The first click on this header gives descending, unlike the ID header, whose first click
    // gives ascending.
    EXPECT_TRUE(showsMark(byChange, true, false));
    EXPECT_TRUE(showsMark(byId, false, true));
    EXPECT_LT(byId->iconSize().width(), byChange->iconSize().width()) << "the two-way arrow is the smaller";
    m_page->setTab(EracHomePage::Received);
    ASSERT_TRUE(waitUntil([this] { return !m_page->busy(); }));
    const QList<EracRow> shown = m_page->shownRows();
    // Neighbours may be equal, since several documents can have changed at the same time; what
    // must not occur is an older one before a newer one.
    for (int i = 1; i < shown.size(); ++i)
        EXPECT_GE(shown[i - 1].statusTimestamp, shown[i].statusTimestamp) << i;
}

// In the program's own look, whose buttons take 16 pixels either side of their text, the three
// sortable headers still show their titles and arrows whole ("Poslednja promena" and its mark, not
// "slednja promena").
TEST_F(EracWindowTest, InTheProgramsLookTheSortableHeadersStandWhole)
{
    const QPalette palette = QApplication::palette();
    // The look belongs to the whole application and would stay for the tests that follow. The
    // guard is set up before the look is applied and runs on every way out, also when an assertion
    // ends the test early.
    const auto plainLook = qScopeGuard([palette] {
        qApp->setStyleSheet({});
        QApplication::setPalette(palette);
    });
    AppAppearanceTheme::apply(AppAppearanceController::instance());
    // The window is opened after the look is applied, so its headers are built and measured under
    // the style sheet they are checked with.
    open();
    for (const char* name : {"eracSort0", "eracSort1", "eracSort2"}) {
        QPushButton* header = m_page->findChild<QPushButton*>(QString::fromLatin1(name));
        ASSERT_NE(header, nullptr) << name;
        // The size hint counts the style sheet's padding, the title and the arrow together. A
        // header at least that wide has room for the whole.
        EXPECT_LE(header->sizeHint().width(), header->width()) << header->text().toStdString() << " is cut";
    }
    test::saveScreenshot(m_window.get(), QStringLiteral("erac_sort_headers_program_look"));
}

TEST_F(EracWindowTest, TheMainWindowOpensLargeAndKeepsTheSizeLeftWithCtrl)
{
    // Window sizes are remembered per device.
    const AppSession s = sizingSession(QStringLiteral("erac-test-device"));
    // The window starts smaller than the size it should take, so that reaching the large size
    // shows the page has set it.
    m_window->resize(700, 500);
    open();
    // Large, but never larger than the free area of the screen the window is on.
    const QSize frame = m_window->frameGeometry().size() - m_window->size();
    // The window's frame is taken off the free area first, because resize() sets the size without
    // the frame. With a free area of 1920 by 1080 and a frame of 10 by 30, the limit handed to
    // fit() is 1910 by 1050.
    const QSize large =
        TableWindowPreferences::fit(QSizeF(1500, 860), QSizeF(m_window->screen()->availableGeometry().size() - frame)).toSize();
    EXPECT_TRUE(waitUntil([&] { return m_window->size() == large; })) << m_window->width() << "x" << m_window->height();

    // Leaving with Ctrl held remembers the size; the next opening restores it.
    m_window->setMinimumSize(0, 0);
    m_window->resize(760, 540);
    ASSERT_TRUE(waitUntil([&] { return m_window->size() == QSize(760, 540); }));
    // Control is given twice, as a key held on the window and as a modifier of the click, so the
    // page finds it whichever of the two it reads. The release afterwards keeps it from staying
    // pressed for what follows.
    QTest::keyPress(m_window.get(), Qt::Key_Control);
    QTest::mouseClick(m_page->button(QStringLiteral("eracBack")), Qt::LeftButton, Qt::ControlModifier);
    QTest::keyRelease(m_window.get(), Qt::Key_Control);
    // The page may be hidden or already destroyed when it is left, so a null pointer counts as
    // gone too.
    ASSERT_TRUE(waitUntil([this] { return !m_page || !m_page->isVisible(); }));
    // The size is read back under the same key and part as the page stores it. These names are
    // also used to clear the entry at the end, so that nothing remembered is left for the next
    // run.
    EXPECT_EQ(TableWindowPreferences::loadSize(zuvDesktopSession(s), QStringLiteral("_EracHomePageState"), {}, {}, QStringLiteral("window")),
              std::optional<QSizeF>(QSizeF(760, 540)));
    // A third size, neither the large nor the remembered one, makes sure that 760 by 540 can only
    // come from what was stored.
    m_window->resize(640, 480);
    open();
    EXPECT_TRUE(waitUntil([&] { return m_window->size() == QSize(760, 540); })) << m_window->width() << "x" << m_window->height();
    (void)TableWindowPreferences::clear(zuvDesktopSession(s), QStringLiteral("_EracHomePageState"), {}, QStringLiteral("window"));
}

TEST(EracArticleUnits, ALabelUpperCasedElseTheCode)
{
    // "XYZ" has a label made of blanks, which counts as no label: the code itself is shown. A code
    // that has no entry, such as "kgm", comes back as it was written, not in upper case.
    const QMap<QString, QString> labels{{QStringLiteral("H87"), QStringLiteral("kom")}, {QStringLiteral("XYZ"), QStringLiteral("  ")}};
    EXPECT_EQ(EracDetailDialog::unitText(QStringLiteral("H87"), labels), QStringLiteral("KOM"));
    // The code is looked up without regard to case and to blanks around it, so "h87 " finds the
    // entry for H87.
    EXPECT_EQ(EracDetailDialog::unitText(QStringLiteral("h87 "), labels), QStringLiteral("KOM"));
    EXPECT_EQ(EracDetailDialog::unitText(QStringLiteral("XYZ"), labels), QStringLiteral("XYZ"));
    EXPECT_EQ(EracDetailDialog::unitText(QStringLiteral("kgm"), labels), QStringLiteral("kgm"));
}

// The same pairs go through both comparisons, as they part ways. In the natural one, runs of
// digits count as numbers, so R-2 comes before R-10, and neither case nor leading zeros matter, so
// a7 equals A007. Ids are compared as numbers when both are numbers, so " 12" is greater than "9";
// otherwise as text, where R-2 follows R-10 because "2" follows "1". The id of twenty nines is
// more than 64 bits can hold and still has to come out greater than 100.
TEST(EracGridOrder, NaturalAndIdComparison)
{
    const struct
    {
        const char* a;
        const char* b;
        int natural;
        int ids;
    } cases[] = {
        {"R-2", "R-10", -1, 1}, {"a7", "A007", 0, 1}, {"F-10/2025", "F-9/2025", 1, -1}, {" 12", "9", -1, 1},
        {"99999999999999999999", "100", 1, 1}, {"", "A", -1, -1}, {"x1y", "x1", 1, 1},
    };
    // A comparison is free to return any number below or above zero, so only its sign is checked
    // against the table.
    const auto sign = [](int v) { return v < 0 ? -1 : v > 0 ? 1 : 0; };
    for (const auto& c : cases) {
        EXPECT_EQ(sign(EracDocumentTab::naturalCompare(QString::fromUtf8(c.a), QString::fromUtf8(c.b))), c.natural) << c.a << " / " << c.b;
        EXPECT_EQ(sign(EracDocumentTab::compareIds(QString::fromUtf8(c.a), QString::fromUtf8(c.b))), c.ids) << c.a << " / " << c.b;
    }
}

// Follows one received invoice through the local store: fetched, kept with a check record,
// damaged, fetched again, and at last compared with the replication's manifest. The window is
// opened first and the repository then works on the same session.
TEST_F(EracWindowTest, AnInvoicesDocumentsAreKeptVerifiedInTheLocalStore)
{
    open();
    const EracRepository repository(session());
    const QList<EracRow> received = awaited(repository.list(QStringLiteral("IN")));
    ASSERT_FALSE(received.isEmpty());
    const EracRow row = received.first();
    // The session's replication may have stored the XML2 already; this test fetches it itself.
    EracBackgroundSync::instance().stop();
    const QString environment = row.raw.value(QStringLiteral("eserv")).toString();
    // The order matters: with the replication still running, the XML2 could be back in the store
    // between this call and the next line.
    repository.documentStore()->invalidate(row.direction, environment, row.invoiceId);
    EXPECT_FALSE(repository.hasLocalXml2(row));

    // Asking for the bytes also stores them, which is why hasLocalXml2() turns true a few lines on
    // without a separate call to save.
    const QByteArray xml2 = awaited(repository.xmlBytes(row));
    const QByteArray full = awaited(repository.originalXmlBytes(row));
    ASSERT_FALSE(xml2.isEmpty());
    ASSERT_FALSE(full.isEmpty());
    EXPECT_TRUE(repository.hasLocalXml2(row));
    const QString path = repository.xmlLocalPath(row);
    EXPECT_TRUE(path.startsWith(m_folders->path() + QStringLiteral("/erac/XML2_CACHE/"))) << path.toStdString();
    EXPECT_EQ(awaited(repository.pdfBytes(row)).left(4), "%PDF");
    // The document's name is cut after its third part, which turns "a_b_c_d" into "a_b_c". What is
    // left is shared by the invoice's documents of every kind and serves as the pattern for
    // finding them in the folder.
    const QString own = EracDocumentStore::documentName(row.direction, environment, row.invoiceId, QStringLiteral("xml2")).section(u'_', 0, 2);
    const QStringList stored = QDir(QFileInfo(path).absolutePath()).entryList({own + QStringLiteral("_*")}, QDir::Files);
    // The pattern is tied to the end of the name, so a check record is not counted here even if
    // its name contains ".xml". XML2, full XML and PDF make three.
    EXPECT_EQ(stored.filter(QRegularExpression(QStringLiteral("\\.(xml2|xml|pdf)$"))).size(), 3) << stored.join(u' ').toStdString();
    EXPECT_EQ(stored.filter(QStringLiteral(".json")).size(), 3) << "every document has its check record";

    // A damaged copy is not handed out and is fetched again.
    QFile damaged(path);
    // Cut to 20 bytes the file is still there, but it no longer agrees with its check record. So
    // hasLocalXml2() has to look at the content, not just at the name.
    ASSERT_TRUE(damaged.resize(20));
    EXPECT_FALSE(repository.hasLocalXml2(row));
    // xmlBytes() passes over the damaged copy, fetches the document and puts it back in the store.
    // The bytes are the same as at the first fetch.
    EXPECT_EQ(awaited(repository.xmlBytes(row)), xml2);
    EXPECT_TRUE(repository.hasLocalXml2(row));

    // The replication's manifest names the same document with its digest and size.
    const QJsonObject manifest = awaited(repository.xml2Manifest(QStringLiteral("IN"), row.invoiceId, 1));
    const QJsonObject item = manifest.value(QStringLiteral("items")).toArray().first().toObject();
    EXPECT_EQ(item.value(QStringLiteral("sha256")).toString(), EracDocumentStore::sha256Hex(xml2));
    EXPECT_EQ(awaited(repository.downloadXml2Replica(item, repository.documentStore())), xml2);
    // Only the digest in the manifest's item is changed; the server still sends the right
    // document. The download then has to give nothing and say why, so a document that does not
    // match its digest is not handed out.
    QJsonObject wrong = item;
    wrong.insert(QStringLiteral("sha256"), EracDocumentStore::sha256Hex("drugo"));
    QString failure;
    EXPECT_FALSE(ZUV_WAIT(orNothing(repository.downloadXml2Replica(wrong, repository.documentStore()), &failure)));
    EXPECT_EQ(failure, QStringLiteral("XML2 kontrolni zbir nije ispravan."));
}

// Checks how the path is put together: base folder, firm, year, inbox, environment, XML and a file
// name made of direction and cleaned id. The environment comes from "eserv": D leads to SEFD, M to
// SEF. The part "inbox" stays the same for a sent document; only the file name turns from In to
// Out.
TEST_F(EracWindowTest, TheLegacyFolderOfAnInvoiceFollowsTheFirmYearAndEnvironment)
{
    AppSession s = session();
    // The firm's folder keeps three digits of the stored id, so "00045" becomes F_045.
    s.storedFirmId = QStringLiteral("00045");
    const QString base = m_folders->path() + QStringLiteral("/erac");
    // The folder is made before the repository is asked, in lower case. The path has to take up
    // the folder that exists; where case matters in file names, another spelling would lead to a
    // second folder beside it.
    QDir().mkpath(base + QStringLiteral("/F_045/2025/inbox")); // the legacy programs made it in their case
    const EracRepository repository(s);
    EXPECT_EQ(repository.firmFolder(), QStringLiteral("F_045"));
    EracRow row;
    row.direction = QStringLiteral("IN");
    // This id tries the cleaning out: the outer blanks go, the slash becomes an underscore, colon
    // and blank together become one, and so do the two blanks between a and b. The result is
    // 77_12_a_b.
    row.invoiceId = QStringLiteral(" 77/12: a  b ");
    row.raw.insert(QStringLiteral("eserv"), QStringLiteral("D"));
    const QString file = repository.localXmlFile(row);
    EXPECT_EQ(file, base + QStringLiteral("/F_045/2025/inbox/SEFD/XML/ID_In_77_12_a_b.xml2"));
    // Asking for the path has also created the folders below inbox, which were not there before.
    EXPECT_TRUE(QDir(base + QStringLiteral("/F_045/2025/inbox/SEFD/XML")).exists());
    row.direction = QStringLiteral("OUT");
    row.raw.insert(QStringLiteral("eserv"), QStringLiteral("M"));
    EXPECT_TRUE(repository.localXmlFile(row, false, false).endsWith(QStringLiteral("/inbox/SEF/XML/ID_Out_77_12_a_b.xml")));

    // A run of signs that can't stand in a file name gives a single underscore, and underscores at
    // either end are dropped. "A\B//C" becomes A_B_C, and "<>|" leaves nothing at all.
    const struct
    {
        const char* id;
        const char* safe;
    } ids[] = {{"A\\B//C", "A_B_C"}, {"__x__", "x"}, {" a\tb ", "a_b"}, {"<>|", ""}, {"1?*2", "1_2"}};
    for (const auto& c : ids)
        EXPECT_EQ(eracSafeInvoiceId(QString::fromUtf8(c.id)), QString::fromUtf8(c.safe)) << c.id;
    row.invoiceId = QStringLiteral("<>");
    // With nothing left of the id there is no path either. Otherwise all such invoices would share
    // one file name without an id.
    EXPECT_TRUE(repository.localXmlFile(row).isEmpty());
}

// Goes through the detail of one received invoice: the basic data, the lines, the XML preview with
// saving, the PDF and the attachments. What the PDF viewer would show is gathered in m_shownPdfs
// as pairs of file name and bytes, so its size tells how many documents have arrived.
TEST_F(EracWindowTest, TheDetailShowsTheDocumentItsXmlPdfAndAttachments)
{
    open();
    m_page->setTab(EracHomePage::Received);
    ASSERT_TRUE(waitUntil([this] { return !m_page->busy(); }));
    EracDetailDialog* dialog = openDetail(QStringLiteral("80020003"));
    ASSERT_TRUE(dialog);
    const QString info = dialog->infoText();
    EXPECT_TRUE(info.contains(QStringLiteral("Dobavljač: "))) << info.toStdString();
    EXPECT_TRUE(info.contains(QStringLiteral("Datum izdavanja: 09.03.2025"))) << info.toStdString();
    EXPECT_TRUE(info.contains(QStringLiteral("Status: "))) << info.toStdString();
    // The word stands twice: first as the label of the line, then as the start of the value
    // itself. TheDetailsAmountNamesTheExemptPartBesideTheVat cuts off the first one.
    EXPECT_TRUE(info.contains(QStringLiteral("Iznos: Iznos: "))) << info.toStdString();
    test::saveScreenshot(m_window.get(), QStringLiteral("erac_detail_osnovno"));
    dialog->tabs()->setCurrentIndex(1);
    ASSERT_TRUE(waitUntil([&] { return dialog->articles() && dialog->articles()->rowCount() > 0; }));
    EXPECT_FALSE(dialog->articles()->item(0, 3)->text().isEmpty());
    // The unit shows as SEF's label, not its code.
    const QString unit = dialog->detail()->lines.value(0).value(QStringLiteral("jm"));
    ASSERT_FALSE(unit.isEmpty());
    // The lines are shown with the unit's code first, and the label takes its place when it is
    // known. So the test waits until the cell differs from the code and then checks the upper
    // case, as unitText() gives it.
    EXPECT_TRUE(waitUntil([&] { return dialog->articles()->item(0, 5)->text() != unit; }))
        << unit.toStdString() << " -> " << dialog->articles()->item(0, 5)->text().toStdString();
    EXPECT_EQ(dialog->articles()->item(0, 5)->text(), dialog->articles()->item(0, 5)->text().toUpper());
    test::saveScreenshot(m_window.get(), QStringLiteral("erac_detail_artikli"));

    // The XML, previewed and saved as it came.
    QTimer::singleShot(0, dialog, [dialog] { dialog->showXml(); });
    QTextEdit* text = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (text = visible<QTextEdit>(QStringLiteral("eracXmlText"))) != nullptr; }));
    EXPECT_TRUE(text->toPlainText().contains(QStringLiteral("<cbc:ID>UF-503/2025</cbc:ID>")));
    // The text has the keys and its bar stands.
    EXPECT_TRUE(waitUntil([&] { return QApplication::focusWidget() == text; }))
        << (QApplication::focusWidget() ? QApplication::focusWidget()->objectName().toStdString() : "no focus");
    EXPECT_TRUE(text->verticalScrollBar()->isVisible());
    // The path above it in a smaller font; "Sačuvaj" at the left of the actions, "Zatvori" at the right.
    QLabel* pathLine = visible<QLabel>(QStringLiteral("eracXmlPath"));
    ASSERT_TRUE(pathLine);
    EXPECT_LT(pathLine->font().pointSizeF(), text->font().pointSizeF() + 0.01);
    EXPECT_LT(pathLine->font().pointSizeF(), m_page->font().pointSizeF());
    QPushButton* saveXml = dialogButton(QStringLiteral("Sačuvaj"));
    QPushButton* closeXml = dialogButton(QStringLiteral("Zatvori"));
    ASSERT_TRUE(saveXml && closeXml);
    // The distance runs from the right edge of the one button to the left edge of the other, in
    // screen coordinates. A gap of more than 100 pixels means they stand apart and not side by
    // side.
    EXPECT_LT(saveXml->mapToGlobal(QPoint(saveXml->width(), 0)).x() + 100, closeXml->mapToGlobal(QPoint(0, 0)).x());
    test::saveScreenshot(m_window.get(), QStringLiteral("erac_xml_preview"));
    // The read-only text gives Tab on to the buttons and keeps its text.
    const QString shown = text->toPlainText();
    text->setFocus();
    // A text field would by default take Tab as a character. The focus has to move on to a button,
    // and the text afterwards has to be the same as before the key.
    QTest::keyClick(text, Qt::Key_Tab);
    EXPECT_NE(QApplication::focusWidget(), text);
    EXPECT_TRUE(qobject_cast<QPushButton*>(QApplication::focusWidget())) << "Tab reaches a button";
    EXPECT_EQ(text->toPlainText(), shown);
    QTest::mouseClick(dialogButton(QStringLiteral("Sačuvaj")), Qt::LeftButton);
    EXPECT_TRUE(waitUntil([] { return visible<QLabel>(QStringLiteral("eracXmlSaved")) != nullptr; }));
    // The file is named after the document number UF-503/2025, with the slash replaced because it
    // would separate folders.
    QFile saved(m_saveDir.filePath(QStringLiteral("UF-503_2025.xml")));
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    // xmllint with this option prints nothing but errors, and toolProblems() returns an empty
    // string when the tool finds none. The saved file is thereby shown to be well-formed XML.
    EXPECT_EQ(test::toolProblems(QStringLiteral("xmllint"), {QStringLiteral("--noout")}, saved.readAll()), QString());
    QTest::mouseClick(dialogButton(QStringLiteral("Zatvori")), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([] { return !visible<QTextEdit>(QStringLiteral("eracXmlText")); }));

    // SEF's PDF and the PDF attachment reach the viewer whole.
    QTest::mouseClick(dialog->button(QStringLiteral("PDF sa SEF-a")), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([this] { return m_shownPdfs.size() == 1; }));
    EXPECT_EQ(m_shownPdfs[0].first, QStringLiteral("UF-503_2025.pdf"));
    EXPECT_EQ(test::toolProblems(QStringLiteral("qpdf"), {QStringLiteral("--check")}, m_shownPdfs[0].second), QString());
    QTest::mouseClick(dialog->button(QStringLiteral("Prilozi")), Qt::LeftButton);
    QPushButton* first = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (first = visible<QPushButton>(QStringLiteral("eracAttachment0"))) != nullptr; }));
    EXPECT_TRUE(visible<QPushButton>(QStringLiteral("eracAttachment1"))->text().startsWith(QStringLiteral("otpremnica.png")));
    // Under each name its kind and size, two blanks each side of the bar, or that it is not here yet.
    for (const QString& name : {QStringLiteral("eracAttachment0"), QStringLiteral("eracAttachment1")}) {
        // Everything after the first line feed is the second line of the button's text. "image/png
        // |  512 B" would fit the pattern, with exactly two blanks on either side of the bar.
        const QString second = visible<QPushButton>(name)->text().section(u'\n', 1);
        EXPECT_TRUE(second == u"nije lokalno preuzet" || QRegularExpression(QStringLiteral("^\\S+  \\|  \\d+ B$")).match(second).hasMatch())
            << second.toStdString();
    }
    QTest::mouseClick(first, Qt::LeftButton);
    ASSERT_TRUE(waitUntil([this] { return m_shownPdfs.size() == 2; }));
    EXPECT_EQ(m_shownPdfs[1].first, QStringLiteral("specifikacija.pdf"));
    EXPECT_EQ(test::toolProblems(QStringLiteral("qpdf"), {QStringLiteral("--check")}, m_shownPdfs[1].second), QString());
    // The list stays open after a PDF was shown; its "Zatvori" closes it.
    QPushButton* closeList = nullptr;
    // The button exists while the PDF is being fetched but is disabled for that time, so the test
    // waits for it to be enabled before clicking.
    ASSERT_TRUE(waitUntil([&] { return (closeList = dialogButton(QStringLiteral("Zatvori"))) && closeList->isEnabled(); }));
    QTest::mouseClick(closeList, Qt::LeftButton);
    ASSERT_TRUE(waitUntil([] { return !visible<QPushButton>(QStringLiteral("eracAttachment0")); }));
    closeDetail(dialog);
}

// The lines' table ends with a row of totals that neither the wheel nor the End key may select.
// The number of lines is therefore taken from the loaded document and not from the table's row
// count.
TEST_F(EracWindowTest, TheWheelMovesTheSelectedLineAndTheVerticalScrollbarStaysAtTheRightEdge)
{
    open();
    m_page->setTab(EracHomePage::Received);
    ASSERT_TRUE(waitUntil([this] { return !m_page->busy(); }));
    EracDetailDialog* dialog = openDetail(QStringLiteral("80020003"));
    ASSERT_TRUE(dialog);
    dialog->setFocus();
    QTest::keyClick(dialog->tabs()->tabBar(), Qt::Key_Right);
    ASSERT_TRUE(waitUntil([&] { return dialog->articles() && dialog->articles()->isVisible(); }));
    QTableWidget* lines = dialog->articles();
    const int lineCount = int(dialog->detail()->lines.size());
    ASSERT_GE(lineCount, 1);
    lines->clearSelection();
    // clearSelection() leaves the current cell where it was, so it is taken away separately. Only
    // then does the step have to start from the line under the pointer.
    lines->setCurrentItem(nullptr);

    // With nothing selected the step goes from the line under the pointer; never onto the total row.
    const QPoint overFirst(20, lines->rowViewportPosition(0) + 20);
    wheelOver(lines->viewport(), overFirst, true);
    // From the first line one step down leads to the second. If the document has a single line,
    // the smaller of 1 and 0 keeps the expectation at row 0.
    EXPECT_EQ(lines->currentRow(), std::min(1, lineCount - 1));
    EXPECT_EQ(QApplication::focusWidget(), lines);
    // Two steps more than there are lines are sent, so the selection has to stop at the last line
    // and not run on to the totals; the same number of steps then goes back up to row 0.
    for (int i = 0; i < lineCount + 2; ++i)
        wheelOver(lines->viewport(), overFirst, true);
    EXPECT_EQ(lines->currentRow(), lineCount - 1);
    for (int i = 0; i < lineCount + 2; ++i)
        wheelOver(lines->viewport(), overFirst, false);
    EXPECT_EQ(lines->currentRow(), 0);
    // The keys go on from where the wheel left the selection.
    QTest::keyClick(lines, Qt::Key_End);
    EXPECT_EQ(lines->currentRow(), lineCount - 1);
    wheelOver(lines->viewport(), overFirst, false);
    EXPECT_EQ(lines->currentRow(), std::max(0, lineCount - 2));

    // Scrolling sideways leaves the vertical scrollbar in its 14-pixel gutter at the right edge.
    QScrollBar* vertical = lines->verticalScrollBar();
    ASSERT_TRUE(vertical->isVisible());
    EXPECT_EQ(vertical->width(), 14);
    const QRect before = vertical->geometry();
    // The bar's right edge is expected inside the table's frame, so the frame's width is taken off
    // on that side.
    EXPECT_EQ(vertical->mapTo(lines, QPoint(vertical->width(), 0)).x(), lines->width() - lines->frameWidth());
    // The table is pushed as far sideways as it goes. The bar's rectangle has to be exactly the
    // one noted before, which shows that it does not travel with the columns.
    lines->horizontalScrollBar()->setValue(lines->horizontalScrollBar()->maximum());
    EXPECT_EQ(vertical->geometry(), before);
    EXPECT_LT(vertical->mapTo(lines, QPoint(0, 0)).y() + 1, lines->horizontalScrollBar()->mapTo(lines, QPoint(0, 0)).y());
    closeDetail(dialog);
}

// Where help is on, the title row ends short of the automatic help button over the corner.
TEST_F(EracWindowTest, TheSefIdStaysClearOfTheHelpButton)
{
    // The help has to be switched on before the window opens, and it stays on for as long as this
    // object lives, which is to the end of the test.
    const test::ScopedDialogHelp help(m_window.get());
    open();
    m_page->setTab(EracHomePage::Received);
    ASSERT_TRUE(waitUntil([this] { return !m_page->busy(); }));
    EracDetailDialog* dialog = openDetail(QStringLiteral("80020003"));
    ASSERT_TRUE(dialog);
    QLabel* sefId = nullptr;
    // The label has no name that could be asked for, so it is sought by the beginning of its text,
    // and again on each round, because it may get that text only after the dialog has opened.
    ASSERT_TRUE(waitUntil([&] {
        for (QLabel* l : dialog->findChildren<QLabel*>())
            if (l->isVisible() && l->text().startsWith(QStringLiteral("SEF ID: ")))
                sefId = l;
        return sefId != nullptr;
    }));
    // The right edge is taken in the dialog's coordinates and has to leave free the reach that the
    // help button needs in the corner. A new item at the end of the title row has to keep the same
    // distance.
    const int right = sefId->mapTo(dialog, QPoint(sefId->width(), 0)).x();
    EXPECT_LE(right, dialog->width() - kZuvHelpAutoButtonReach) << "the label reaches " << right << " of " << dialog->width();
    closeDetail(dialog);
}

TEST_F(EracWindowTest, TheServersRecordIsACollapsedSectionAndTheXmlViewLetsTabGoOn)
{
    open();
    m_page->setTab(EracHomePage::Received);
    ASSERT_TRUE(waitUntil([this] { return !m_page->busy(); }));
    EracDetailDialog* dialog = openDetail(QStringLiteral("80020003"));
    ASSERT_TRUE(dialog);
    auto* toggle = dialog->findChild<QToolButton*>(QStringLiteral("eracTechnicalToggle"));
    auto* technical = dialog->findChild<QPlainTextEdit*>(QStringLiteral("eracTechnical"));
    ASSERT_TRUE(toggle && technical);
    EXPECT_EQ(toggle->text(), QStringLiteral("SEF tehnički podaci"));
    EXPECT_FALSE(technical->isVisible());
    // The section's mark is the program's own: a chevron while closed, pointing down once open.
    const auto marked = [toggle](ZuvIcon icon) {
        // A tool button with an arrow type of its own draws Qt's arrow in place of the icon. So
        // the type has to be none and the picture has to equal the one from the icon set.
        return toggle->arrowType() == Qt::NoArrow && !toggle->icon().isNull()
               && toggle->icon().pixmap(toggle->iconSize()).toImage() == zuvIcon(icon).pixmap(toggle->iconSize()).toImage();
    };
    EXPECT_TRUE(marked(ZuvIcon::ChevronRight));
    // The labels stand in one column 165 wide.
    int labels = 0;
    for (QLabel* label : dialog->findChildren<QLabel*>(QStringLiteral("eracInfoLabel"))) {
        EXPECT_EQ(label->width(), 165) << label->text().toStdString();
        ++labels;
    }
    // The loop above would also pass without finding a single label; the count makes sure that it
    // had something to measure.
    EXPECT_GT(labels, 3);
    toggle->setFocus();
    QTest::keyClick(toggle, Qt::Key_Space);
    ASSERT_TRUE(waitUntil([&] { return technical->isVisible(); }));
    EXPECT_TRUE(marked(ZuvIcon::ExpandMore));
    test::saveScreenshot(dialog, QStringLiteral("erac_detail_technical_open"));
    // The record is shown as indented JSON. A key two blanks in, right after the opening brace, is
    // wanted; a key four blanks in would mean the wider indentation.
    EXPECT_TRUE(technical->toPlainText().startsWith(QStringLiteral("{\n  \""))) << technical->toPlainText().toStdString();
    EXPECT_FALSE(technical->toPlainText().contains(QStringLiteral("\n    \""))) << "two blanks a level";

    QTimer::singleShot(0, dialog, [dialog] { dialog->showXml(); });
    QTextEdit* xml = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (xml = visible<QTextEdit>(QStringLiteral("eracXmlText"))) != nullptr; }));
    xml->setFocus();
    ASSERT_TRUE(waitUntil([&] { return QApplication::focusWidget() == xml; }));
    QTest::keyClick(xml, Qt::Key_Tab);
    EXPECT_TRUE(waitUntil([&] { return qobject_cast<QPushButton*>(QApplication::focusWidget()) != nullptr; }))
        << (QApplication::focusWidget() ? QApplication::focusWidget()->metaObject()->className() : "no focus");
    // Escape goes to the button that has the focus after Tab, so the preview has to close on it
    // from there as well, not just from the text.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([] { return !visible<QTextEdit>(QStringLiteral("eracXmlText")); }));
    closeDetail(dialog);
}

// Runs through the attachment list step by step, with the viewer held open on purpose. While an
// attachment is being fetched or shown, its entry says so and the whole list is locked; when that
// ends, both entries and "Zatvori" work again. The detail's own button stays busy for as long as
// the list is open.
TEST_F(EracWindowTest, AnAttachmentBeingFetchedSaysSoInTheListWhichWaitsForItAndThePreviewKeepsItsSize)
{
    open();
    m_page->setTab(EracHomePage::Received);
    ASSERT_TRUE(waitUntil([this] { return !m_page->busy(); }));
    EracDetailDialog* dialog = openDetail(QStringLiteral("80020003"));
    ASSERT_TRUE(dialog);

    // The XML preview has its designed size.
    QTimer::singleShot(0, dialog, [dialog] { dialog->showXml(); });
    ZuvConfirmDialog* preview = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (preview = visible<ZuvConfirmDialog>(QStringLiteral("eracXmlPreview"))) != nullptr; }));
    EXPECT_EQ(preview->size(), QSize(1000, 590));
    QPushButton* closePreview = dialogButton(QStringLiteral("Zatvori"));
    ASSERT_TRUE(closePreview);
    closePreview->setFocus();
    QTest::keyClick(closePreview, Qt::Key_Space);
    ASSERT_TRUE(waitUntil([] { return !visible<QTextEdit>(QStringLiteral("eracXmlText")); }));

    // The viewer holds the PDF until the gate opens, so the list is seen while it works.
    QObject gate;
    QPointer<QWidget> viewedOver;
    // The services already in place are copied and only the viewer is exchanged, so that
    // everything else the detail needs goes on working.
    EracDetailDesktop gated = *ZuvServices::find<EracDetailDesktop>(m_window.get());
    // The gate is an object without a name: the coroutine waits for its name to change and goes on
    // when the test sets one. A call made after that finds the name and does not wait. The lambda
    // refers to locals of this test, so the waiting has to end before the test does.
    gated.pdfViewer = [&](QByteArray pdf, QWidget* context, QString fileName, QString) -> QCoro::Task<void> {
        viewedOver = context;
        m_shownPdfs.append({fileName, pdf});
        if (gate.objectName().isEmpty())
            co_await qCoro(&gate, &QObject::objectNameChanged);
    };
    // The detail is already open when the new viewer is put in place, and it still uses it. The
    // service is thus looked up when a PDF is to be shown, not when the dialog opens.
    m_services->provide(std::move(gated));
    QPushButton* attachments = dialog->button(QStringLiteral("Prilozi"));
    attachments->setFocus();
    QTest::keyClick(attachments, Qt::Key_Space);
    ZuvConfirmDialog* list = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (list = visible<ZuvConfirmDialog>(QStringLiteral("eracAttachments"))) != nullptr; }));
    EXPECT_GE(list->content()->minimumWidth(), 620);
    // The detail's button turns its circle while its list is open.
    EXPECT_EQ(attachments->text(), QStringLiteral("Preuzimanje priloga..."));
    EXPECT_TRUE(ZuvButtonBusy::of(attachments)->isBusy());
    QPushButton* pdfEntry = visible<QPushButton>(QStringLiteral("eracAttachment0"));
    QPushButton* pngEntry = visible<QPushButton>(QStringLiteral("eracAttachment1"));
    ASSERT_TRUE(pdfEntry && pngEntry);
    // The first line is the file name, the second its type and size. The size may not begin with
    // 0, so an attachment of zero bytes would not pass.
    const QRegularExpression pdfLines(QStringLiteral("^specifikacija\\.pdf\napplication/pdf  \\|  [1-9][0-9]* B$"));
    EXPECT_TRUE(pdfLines.match(pdfEntry->text()).hasMatch()) << pdfEntry->text().toStdString();
    QPushButton* closeList = dialogButton(QStringLiteral("Zatvori"));
    ASSERT_TRUE(closeList);
    EXPECT_TRUE(closeList->isEnabled());

    pdfEntry->setFocus();
    QTest::keyClick(pdfEntry, Qt::Key_Space);
    // While it is being fetched the entry keeps its name on the first line; the second one, type
    // and size, gives way to the progress text.
    EXPECT_EQ(pdfEntry->text(), QStringLiteral("specifikacija.pdf\nPreuzimanje priloga..."));
    EXPECT_TRUE(ZuvButtonBusy::of(pdfEntry)->isBusy());
    EXPECT_FALSE(ZuvButtonBusy::of(pngEntry)->isBusy());
    // Only the pressed entry turns its circle, but both entries and "Zatvori" are locked, so no
    // second attachment can be started and the list can't be closed under the one being fetched.
    EXPECT_FALSE(pdfEntry->isEnabled());
    EXPECT_FALSE(pngEntry->isEnabled());
    EXPECT_FALSE(closeList->isEnabled());
    ASSERT_TRUE(waitUntil([this] { return m_shownPdfs.size() == 1; }));
    EXPECT_EQ(m_shownPdfs[0].first, QStringLiteral("specifikacija.pdf"));
    // The viewer is given the list as its context, not the detail below it, so that the PDF stands
    // over the list.
    EXPECT_EQ(viewedOver.data(), list);
    // Still fetching while the PDF is shown over the list.
    EXPECT_EQ(pdfEntry->text(), QStringLiteral("specifikacija.pdf\nPreuzimanje priloga..."));
    EXPECT_FALSE(closeList->isEnabled());
    // Giving the gate a name lets the viewer's coroutine finish. Then the entry gets its type and
    // size back and the locks are released.
    gate.setObjectName(QStringLiteral("open"));
    ASSERT_TRUE(waitUntil([&] { return closeList->isEnabled(); }));
    EXPECT_FALSE(ZuvButtonBusy::of(pdfEntry)->isBusy());
    EXPECT_TRUE(pdfEntry->isEnabled());
    EXPECT_TRUE(pngEntry->isEnabled());
    EXPECT_TRUE(pdfLines.match(pdfEntry->text()).hasMatch()) << pdfEntry->text().toStdString();
    EXPECT_TRUE(visible<ZuvConfirmDialog>(QStringLiteral("eracAttachments")));
    test::saveScreenshot(m_window.get(), QStringLiteral("erac_attachment_list"));

    // An attachment that is not a PDF is named in a message over the list.
    pngEntry->setFocus();
    QTest::keyClick(pngEntry, Qt::Key_Space);
    QPushButton* ok = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (ok = messageClose()) != nullptr; }));
    // The detail's message box: its own "Zatvori", the whole message, within 720 px.
    auto* message = qobject_cast<ZuvConfirmDialog*>(ok->parentWidget());
    ASSERT_NE(message, nullptr);
    auto* text = message->findChild<QLabel*>(QStringLiteral("zuvDialogText"));
    ASSERT_NE(text, nullptr);
    EXPECT_TRUE(text->text().startsWith(QStringLiteral("Prilog \"")) && text->text().endsWith(QStringLiteral("nije PDF. Otvaranje ostalih vrsta fajlova dodaćemo naknadno.")))
        << text->text().toStdString();
    ASSERT_TRUE(waitUntil([&] { return message->width() > 0 && message->width() <= 720; })) << message->width();
    // Short enough for the width given, it stands on one line, whole.
    EXPECT_LE(text->fontMetrics().horizontalAdvance(text->text()), text->contentsRect().width());
    test::saveScreenshot(m_window.get(), QStringLiteral("erac_attachment_not_pdf"));
    // The entry counts as being worked on until the message is acknowledged, so the list stays
    // locked behind it, as it does behind the PDF.
    EXPECT_FALSE(closeList->isEnabled());
    QTest::mouseClick(ok, Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return closeList->isEnabled(); }));
    // The count has stayed at one: the picture was answered by the message and did not reach the
    // viewer.
    EXPECT_EQ(m_shownPdfs.size(), 1);
    closeList->setFocus();
    QTest::keyClick(closeList, Qt::Key_Space);
    ASSERT_TRUE(waitUntil([] { return !visible<ZuvConfirmDialog>(QStringLiteral("eracAttachments")); }));
    ASSERT_TRUE(waitUntil([&] { return attachments->text() == QStringLiteral("Prilozi"); }));
    closeDetail(dialog);
}

// The same button has two meanings. The page as open() makes it goes back to the selector and must
// not end the program; a page made with true as its second argument calls the application exit it
// was given.
TEST_F(EracWindowTest, LeavingReturnsToTheSelectorOrEndsTheProgramForOneFirm)
{
    bool ended = false;
    giveApplicationExit([&ended] { ended = true; });
    open();
    // Held by a guarded pointer, since leaving may destroy the page and not merely hide it; both
    // count as left.
    QPointer<EracHomePage> page = m_page;
    QTest::mouseClick(m_page->button(QStringLiteral("eracBack")), Qt::LeftButton);
    EXPECT_TRUE(waitUntil([&] { return !page || !page->isVisible(); }));
    EXPECT_FALSE(ended); // several e-document applications and firms: back to the selector

    auto* single = new EracHomePage(session(), true);
    m_window->layout()->addWidget(single);
    single->show();
    QTest::mouseClick(single->button(QStringLiteral("eracBack")), Qt::LeftButton);
    EXPECT_TRUE(waitUntil([&] { return ended; }));
}

// A user with one firm leaves from a window that was not given the way out: the page says what
// is missing and stays, and its way back can be taken again.
TEST_F(EracWindowTest, LeavingFromAWindowWithoutItsWayOutSaysWhatIsMissing)
{
    const AppSession s = session();
    // The page is made here directly and not through open(), so the local database has to be
    // opened beforehand.
    openLocalDb(s);
    auto* single = new EracHomePage(s, true);
    m_window->layout()->addWidget(single);
    single->show();
    ASSERT_TRUE(waitUntil([single] { return single->firstLoadDone() && !single->busy(); })) << single->statusText().toStdString();
    // The expected text is taken from the error type itself, with the name of the missing service.
    // Its wording is thus kept in one place.
    const QString missing = ZuvMissingService(QStringLiteral("Izlaz iz programa")).message();
    QTest::mouseClick(single->button(QStringLiteral("eracBack")), Qt::LeftButton);
    EXPECT_TRUE(waitUntil([&] { return single->statusText() == missing; })) << single->statusText().toStdString();
    EXPECT_TRUE(single->isVisible());
    bool ended = false;
    // The exit is supplied while the page is standing. The second press finds it, so the page
    // looks for it at each attempt and does not remember that it was missing.
    giveApplicationExit([&ended] { ended = true; });
    QTest::mouseClick(single->button(QStringLiteral("eracBack")), Qt::LeftButton);
    EXPECT_TRUE(waitUntil([&] { return ended; }));
}

TEST_F(EracWindowTest, ALegacyRunsPreparedPromptOpensThisWindowAndIsAnsweredWhenItCloses)
{
    open();
    // The first page is closed so that the only visible one besides it can be the one the prompt
    // opens; the search below leaves out m_page for the same reason.
    m_page->close();
    // As the program gives its windows this window for the legacy runs' prompts.
    m_services->provide(ZuvEracPromptServices{[](QWidget* topLevel, const AppSession& s, const QString& focusXml) {
        return showEracPreparedWindow(topLevel, s, focusXml);
    }});
    // The prompt is started and its answer kept as a task. The kind in the map chooses the window,
    // and the file to be brought into view travels beside it.
    auto task = showZuvCmdPrompt(m_window.get(), {{QStringLiteral("kind"), QStringLiteral("erac_prepared")},
                                                   {QStringLiteral("focus_xml"), QStringLiteral("C:\\ERAC\\F-1.XML")}},
                                 session());
    EracHomePage* prompted = nullptr;
    const bool shown = waitUntil([&] {
        // The window may open as a top-level one of its own, so the pages are sought below every
        // top-level widget. A page that is still loading does not end the wait.
        for (QWidget* top : QApplication::topLevelWidgets())
            for (EracHomePage* page : top->findChildren<EracHomePage*>())
                if (page != m_page && page->isVisible())
                    prompted = page;
        return prompted && !prompted->busy();
    });
    ASSERT_TRUE(shown);
    EXPECT_FALSE(task.isReady()) << "the answer waits for the window";
    QTest::mouseClick(prompted->button(QStringLiteral("eracBack")), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return task.isReady(); }));
    const std::optional<QVariant> answer = ZUV_WAIT(std::move(task));
    ASSERT_TRUE(answer.has_value());
    // Leaving the window by its button is an answer in its own right, a map whose action is
    // "close", and not an empty result.
    EXPECT_EQ(answer->toMap().value(QStringLiteral("action")).toString(), QStringLiteral("close"));
}

TEST_F(EracWindowTest, AnEmptyGridSaysSoAndEnterAsksForADocumentFirst)
{
    open();
    ASSERT_FALSE(visible<QLabel>(QStringLiteral("eracGridEmpty")));
    // A criterion that fits no document empties the list without touching the register, so the
    // page has to show its empty state although the documents are there.
    m_page->criteria().id = QStringLiteral("nema-takvog");
    m_page->setTab(EracHomePage::Received); // clears the selection and reloads
    m_page->setTab(EracHomePage::Sent);
    ASSERT_TRUE(waitUntil([this] { return !m_page->busy(); }));
    QLabel* empty = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (empty = visible<QLabel>(QStringLiteral("eracGridEmpty"))) != nullptr; }));
    EXPECT_EQ(empty->text(), QStringLiteral("Nema lokalnih podataka. Kliknite Sync za preuzimanje promena sa SEF-a."));
    EXPECT_EQ(visible<QLabel>(QStringLiteral("eracTabTitle"))->text(), QStringLiteral("Poslata dokumenta: (br.stavki: 0)"));
    m_page->grid()->setFocus();
    // With an empty list nothing can be selected. Enter then gives a notice, and the line after it
    // makes sure that no detail has opened all the same.
    QTest::keyClick(m_page->grid(), Qt::Key_Return);
    EXPECT_TRUE(waitUntil([this] { return m_page->noticeText() == u"Prvo označite dokument u tabeli."; })) << m_page->noticeText().toStdString();
    EXPECT_FALSE(visible<EracDetailDialog>(QStringLiteral("eracDetailDialog")));
}

TEST_F(EracWindowTest, TheSearchDialogFiltersByTypedDatesAndItsResetClearsTheFilter)
{
    open();
    QTimer::singleShot(0, m_page, [this] { m_page->openSearch(); });
    ASSERT_TRUE(waitUntil([] { return visible<ZuvConfirmDialog>(QStringLiteral("eracSearchDialog")) != nullptr; }));
    QCheckBox* all = visible<QCheckBox>(QStringLiteral("eracSearchAllDates"));
    ASSERT_TRUE(all && all->isChecked());
    QLineEdit* from = visible<QLineEdit>(QStringLiteral("eracSearchFrom"));
    QLineEdit* to = visible<QLineEdit>(QStringLiteral("eracSearchTo"));
    ASSERT_TRUE(from && to);
    // While "Svi datumi" is checked no range is in force, and the two fields are empty.
    EXPECT_TRUE(from->text().isEmpty());
    all->setFocus();
    QTest::keyClick(all, Qt::Key_Space);
    // Taking the mark off is what makes the days selectable; with it on, a click on a day opens
    // nothing.
    ASSERT_FALSE(all->isChecked());
    // Each day from the picker; a "Do" before "Od" moves "Od" with it, an "Od" after "Do" moves "Do".
    ASSERT_TRUE(pickDay(from, QDate(2025, 3, 5)));
    // The days in turn: 5 March, then an end of 4 March, which pulls the start back to the 4th;
    // then a start of 6 March, which pushes the end to the 6th. At last 1 and 31 March are set in
    // an order that moves neither of them.
    ASSERT_TRUE(pickDay(to, QDate(2025, 3, 4)));
    EXPECT_EQ(to->text(), QStringLiteral("04.03.2025"));
    EXPECT_EQ(from->text(), QStringLiteral("04.03.2025"));
    ASSERT_TRUE(pickDay(from, QDate(2025, 3, 6)));
    EXPECT_EQ(to->text(), QStringLiteral("06.03.2025"));
    ASSERT_TRUE(pickDay(from, QDate(2025, 3, 1)));
    ASSERT_TRUE(pickDay(to, QDate(2025, 3, 31)));
    EXPECT_EQ(from->text(), QStringLiteral("01.03.2025"));
    bool buyerLabel = false;
    for (QLabel* l : visible<ZuvConfirmDialog>(QStringLiteral("eracSearchDialog"))->findChildren<QLabel*>())
        buyerLabel = buyerLabel || l->text() == u"Naziv kupca";
    EXPECT_TRUE(buyerLabel) << "the sent tab searches by the buyer's name";
    QLineEdit* number = visible<QLineEdit>(QStringLiteral("eracSearchNumber"));
    number->setFocus();
    // The blanks around the number are typed on purpose: the criterion has to hold "F-104" without
    // them.
    QTest::keyClicks(number, QStringLiteral("  F-104 "));
    QTest::mouseClick(dialogButton(QStringLiteral("Pretraga")), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([this] { return m_page->criteria().filters(); }));
    EXPECT_EQ(m_page->criteria().number, QStringLiteral("F-104"));
    EXPECT_EQ(m_page->criteria().from, std::optional<QDate>(QDate(2025, 3, 1)));
    EXPECT_EQ(m_page->criteria().to, std::optional<QDate>(QDate(2025, 3, 31)));
    // The document's full number is F-104/2025, so a part of it is enough to find it.
    EXPECT_EQ(ids(), QStringList{QStringLiteral("70010004")});

    // The dialog's own "Poništi filter" drops every criterion.
    QTimer::singleShot(0, m_page, [this] { m_page->openSearch(); });
    ASSERT_TRUE(waitUntil([] { return visible<ZuvConfirmDialog>(QStringLiteral("eracSearchDialog")) != nullptr; }));
    // The page's own button carries the same text while a filter holds, but a click there clears
    // the filter without a dialog. That is why the dialog was opened by a direct call, and this
    // button is sought in the dialog.
    QTest::mouseClick(dialogButton(QStringLiteral("Poništi filter")), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([this] { return !m_page->criteria().filters(); }));
    EXPECT_EQ(ids().size(), 12);
    EXPECT_EQ(m_page->button(QStringLiteral("eracSearch"))->text(), QStringLiteral("Pretraga / Filter"));
}

// The preview has to stay usable with very large documents: embedded files are left out unless
// asked for, long texts are split into pieces of 1600 characters, and the indentation is two
// blanks a level with an upper limit.
TEST(EracXmlPreview, LinesAreIndentedSplitAndEmbeddedFilesLeftOut)
{
    // A 10 MiB embedded file is replaced by the note; with the original asked for it stays.
    const QString big(10 * 1024 * 1024, u'A');
    // The whole document is given on one line, so the line breaks in the result come from the
    // preview alone. The embedded content stands three levels deep.
    const QString xml = QStringLiteral("<?xml version=\"1.0\"?><Invoice><cac:AdditionalDocumentReference><cbc:ID>1</cbc:ID>"
                                       "<cac:Attachment><cbc:EmbeddedDocumentBinaryObject mimeCode=\"application/pdf\">")
                        + big + QStringLiteral("</cbc:EmbeddedDocumentBinaryObject></cac:Attachment></cac:AdditionalDocumentReference>"
                                               "<cbc:Note/></Invoice>");
    // The second argument asks for the original content. With false the element and its attributes
    // stay and only the content gives way to the note, so the list has ten short lines.
    const QStringList reduced = EracDetailDialog::xmlPreviewLines(xml, false);
    EXPECT_EQ(reduced, (QStringList{QStringLiteral("<?xml version=\"1.0\"?>"), QStringLiteral("<Invoice>"),
                           QStringLiteral("  <cac:AdditionalDocumentReference>"), QStringLiteral("    <cbc:ID>1</cbc:ID>"),
                           QStringLiteral("    <cac:Attachment>"),
                           QStringLiteral("      <cbc:EmbeddedDocumentBinaryObject mimeCode=\"application/pdf\">[ugrađeni binarni prilog – "
                                          "otvorite preko dugmeta Prilozi]</cbc:EmbeddedDocumentBinaryObject>"),
                           QStringLiteral("    </cac:Attachment>"), QStringLiteral("  </cac:AdditionalDocumentReference>"),
                           QStringLiteral("  <cbc:Note/>"), QStringLiteral("</Invoice>")}));
    const QStringList original = EracDetailDialog::xmlPreviewLines(xml, true);
    qsizetype longLines = 0;
    // A full piece has 1606 characters: three levels of two blanks and 1600 of content. The
    // 10,485,760 characters make a little over 6553 such pieces, so more than 6000 have to be
    // found.
    for (const QString& l : original)
        longLines += l.size() == 6 + 1600 ? 1 : 0;
    EXPECT_GT(longLines, 6000); // the content, in lines of 1600 characters with their indentation

    // A text node two and a half times the limit: three lines, all with the same indentation.
    const QString text(4000, u'x');
    const QStringList split = EracDetailDialog::xmlPreviewLines(QStringLiteral("<a>\n") + text + QStringLiteral("\n</a>"), false);
    // The 4000 characters come out as 1600, 1600 and 800, and with the opening and the closing tag
    // that makes five lines.
    ASSERT_EQ(split.size(), 5);
    EXPECT_EQ(split[1], QStringLiteral("  ") + text.left(1600));
    EXPECT_EQ(split[2], QStringLiteral("  ") + text.mid(1600, 1600));
    EXPECT_EQ(split[3], QStringLiteral("  ") + text.mid(3200));

    // Deeper than 30 levels stays at 30; a stray closing tag stays at 0.
    QString deep;
    for (int i = 0; i < 35; ++i)
        deep += QStringLiteral("<n>");
    const QStringList nested = EracDetailDialog::xmlPreviewLines(deep + QStringLiteral("<leaf/>"), false);
    // By depth the leaf would stand 70 blanks in, since 35 elements are open. The limit of 30
    // levels holds it at 60.
    EXPECT_EQ(nested.last(), QString(60, u' ') + QStringLiteral("<leaf/>"));
    // The closing tag without an opening one must not take the depth below zero; the element after
    // it would otherwise get a negative indentation.
    EXPECT_EQ(EracDetailDialog::xmlPreviewLines(QStringLiteral("</x><y/>"), false), (QStringList{QStringLiteral("</x>"), QStringLiteral("<y/>")}));
}

// Covers how numbers from the invoice are read and written. Both separators are understood, and
// the output uses the comma for decimals and the point for thousands. An empty text is shown as a
// dash, and one that is no number, such as "S" or "cena", is shown unchanged.
TEST(EracArticleNumbers, RatesAndTotalsReadEitherSeparator)
{
    struct Case
    {
        const char* text;
        const char* rate;
    } const rates[] = {{"20", "20 %"}, {"10,00", "10 %"}, {"8.5 %", "8,5 %"}, {"0", "0 %"}, {"", "-"}, {"-", "-"}, {"S", "S"}};
    for (const Case& c : rates)
        EXPECT_EQ(EracDetailDialog::formatVatRate(QString::fromUtf8(c.text)), QString::fromUtf8(c.rate)) << c.text;
    // 1234.5 is written in three ways: point before comma, comma before point, and a no-break
    // space between the thousands. Which sign is the decimal one has to be told from the text
    // itself.
    for (const QString& text : {QStringLiteral("1.234,50"), QStringLiteral("1,234.50"), QStringLiteral("1\u00A0234,50")})
        EXPECT_DOUBLE_EQ(EracDetailDialog::articleNumber(text), 1234.5) << text.toStdString();
    // A price keeps at least two decimals and drops the zeros after them: twelve zeros shrink to
    // "100,00", while 0.333300000000 stays at "0,3333", since rounding it to two places would
    // change the price.
    struct Price
    {
        const char* text;
        const char* shown;
    } const prices[] = {{"100.000000000000", "100,00"}, {"0.850000000000", "0,85"}, {"0.333300000000", "0,3333"}, {"1250", "1.250,00"},
                        {"1.234,5", "1.234,50"}, {"-2.5", "-2,50"}, {"", "-"}, {"cena", "cena"}};
    for (const Price& c : prices)
        EXPECT_EQ(EracDetailDialog::formatPrice(QString::fromUtf8(c.text)), QString::fromUtf8(c.shown)) << c.text;
    // The line amounts beside the price are written as every e-document amount.
    const Price amounts[] = {{"900.00", "900,00"}, {"3180", "3.180,00"}, {"1.234,5", "1.234,50"}, {"-12.345", "-12,35"}, {"", "-"}, {"x", "x"}};
    // Amounts have exactly two decimals, unlike the prices above. -12.345 is rounded away from
    // zero to "-12,35".
    for (const Price& c : amounts)
        EXPECT_EQ(EracDetailDialog::formatAmount(QString::fromUtf8(c.text)), QString::fromUtf8(c.shown)) << c.text;
    // A text that is no number counts as 0, so in a sum it adds nothing instead of stopping the
    // calculation.
    EXPECT_DOUBLE_EQ(EracDetailDialog::articleNumber(QStringLiteral("nije broj")), 0);
    EXPECT_DOUBLE_EQ(EracDetailDialog::articleNumber(QStringLiteral("-")), 0);
}

// Here the page is a window of its own, as opposed to
// TheMainWindowOpensLargeAndKeepsTheSizeLeftWithCtrl, where it lies inside the main one. It is
// opened and left several times over. Size and state are remembered only when it is left by its
// button with Ctrl held, so after each other way out the maximised state from before has to come
// back.
TEST_F(EracWindowTest, TheModuleWindowFitsItsScreenCentredAndKeepsItsSizeAndMaximisedState)
{
    // Window sizes are remembered per device.
    const AppSession s = sizingSession(QStringLiteral("erac-window-device"));
    openLocalDb(s);
    // The module selector opens the page as a window of its own.
    const auto openWindow = [&] {
        auto* page = new EracHomePage(s, false);
        // The page destroys itself on closing, which turns the guarded pointer returned below to
        // null. The waits for the window to be gone rest on that.
        page->setAttribute(Qt::WA_DeleteOnClose);
        // The page belongs to the test's window but is a window of its own through the flag. This
        // has to come before show(), because setParent() hides a widget.
        page->setParent(m_window.get(), Qt::Window);
        page->show();
        // The lambda returns the page, and a fatal assertion needs a function returning nothing,
        // so the check here is an EXPECT. The two lambdas further down return nothing and can use
        // ASSERT.
        EXPECT_TRUE(waitUntil([page] { return page->firstLoadDone() && !page->busy(); }));
        return QPointer<EracHomePage>(page);
    };
    QPointer<EracHomePage> page = openWindow();
    const QRect free = page->screen()->availableGeometry();
    // Taken from the window after it is shown, since the frame's size is known only then. It is
    // subtracted from the free area before the size is fitted in.
    const QSize frame = page->frameGeometry().size() - page->size();
    const QSize large = TableWindowPreferences::fit(QSizeF(1500, 860), QSizeF(free.size() - frame)).toSize();
    EXPECT_TRUE(waitUntil([&] { return page->size() == large; })) << page->width() << "x" << page->height();
    EXPECT_TRUE(free.contains(page->frameGeometry())) << page->x() << "," << page->y();
    // The centres may be one pixel apart, as an odd width can't be halved evenly.
    EXPECT_LE(std::abs(page->frameGeometry().center().x() - free.center().x()), 1);
    // The window is the active one and its list has the keys.
    EXPECT_TRUE(waitUntil([&] { return QApplication::focusWidget() == page->grid(); }));
    // Maximised and left by its button with Ctrl held, it opens maximised again.
    const auto leave = [&](Qt::KeyboardModifiers held) {
        QPushButton* back = page->button(QStringLiteral("eracBack"));
        // Control is pressed as a key as well as given with the click. Its release comes while the
        // page may already be closing, hence the guarded pointer's plain data().
        if (held)
            QTest::keyPress(page.data(), Qt::Key_Control);
        QTest::mouseClick(back, Qt::LeftButton, held);
        if (held)
            QTest::keyRelease(page.data(), Qt::Key_Control);
        ASSERT_TRUE(waitUntil([&] { return !page; }));
    };
    const auto resizeTo = [&](QSize size) {
        // The maximised state has to be gone before a size can be set; the minimum is then lifted,
        // as it might be larger than the size wanted.
        page->showNormal();
        ASSERT_TRUE(waitUntil([&] { return !page->isMaximized(); }));
        page->setMinimumSize(0, 0);
        page->resize(size);
        ASSERT_TRUE(waitUntil([&] { return page->size() == size; }));
    };
    page->showMaximized();
    ASSERT_TRUE(waitUntil([&] { return page->isMaximized(); }));
    leave(Qt::ControlModifier);
    page = openWindow();
    EXPECT_TRUE(waitUntil([&] { return page->isMaximized(); }));
    // A size of its own is not kept when the window manager closes the window, nor when it is left
    // without Ctrl.
    resizeTo(QSize(720, 520));
    // close() stands for the window manager's own button: it does not go through "eracBack", so
    // nothing is remembered.
    page->close();
    ASSERT_TRUE(waitUntil([&] { return !page; }));
    page = openWindow();
    EXPECT_TRUE(waitUntil([&] { return page->isMaximized(); }));
    resizeTo(QSize(720, 520));
    leave(Qt::NoModifier);
    page = openWindow();
    EXPECT_TRUE(waitUntil([&] { return page->isMaximized(); }));
    // Left with Ctrl, it opens at that size.
    resizeTo(QSize(720, 520));
    leave(Qt::ControlModifier);
    page = openWindow();
    // Both are checked: the size of its own and that the maximised state stored earlier has been
    // replaced by it.
    EXPECT_TRUE(waitUntil([&] { return page->size() == QSize(720, 520) && !page->isMaximized(); }))
        << page->width() << "x" << page->height();
    EXPECT_TRUE(free.contains(page->frameGeometry()));
    test::saveScreenshot(page, QStringLiteral("erac_window_remembered"));
    page->close();
    ASSERT_TRUE(waitUntil([&] { return !page; }));
    (void)TableWindowPreferences::clear(zuvDesktopSession(s), QStringLiteral("_EracHomePageState"), {}, QStringLiteral("window"));
}

// Covers the keyboard alone: where the focus is after opening, Ctrl+Tab through the three tabs and
// back, and the plain Tab cycle within the tab of the drafts. After each turn the focus has to be
// in the table of the tab now shown.
TEST_F(EracWindowTest, TheListHasTheKeysAtOnceAndTheTabsTurnWithCtrlKeys)
{
    open();
    ASSERT_TRUE(waitUntil([this] { return QApplication::focusWidget() == m_page->grid(); }))
        << (QApplication::focusWidget() ? QApplication::focusWidget()->objectName().toStdString() : std::string("none"));
    const auto focusName = [] { return QApplication::focusWidget() ? QApplication::focusWidget()->objectName() : QStringLiteral("none"); };
    // The steps build on one another. Forward the order is Sent, Received, Prepared and round
    // again to Sent; with Shift it runs the other way, from Sent straight to Prepared. Each step
    // names the tab and the table that has the focus after it.
    struct Step
    {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        int tab;
        const char* focused;
    } const steps[] = {
        {Qt::Key_Tab, Qt::ControlModifier, EracHomePage::Received, "eracGrid"},
        {Qt::Key_Tab, Qt::ControlModifier, EracHomePage::Prepared, "eracPreparedGrid"},
        {Qt::Key_Tab, Qt::ControlModifier, EracHomePage::Sent, "eracGrid"},
        {Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier, EracHomePage::Prepared, "eracPreparedGrid"},
        {Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier, EracHomePage::Received, "eracGrid"},
        {Qt::Key_Tab, Qt::ControlModifier, EracHomePage::Prepared, "eracPreparedGrid"},
        // Ctrl+Shift+Tab as the keyboard sends it where Shift does not turn Tab into Backtab.
        {Qt::Key_Tab, Qt::ControlModifier | Qt::ShiftModifier, EracHomePage::Received, "eracGrid"},
        {Qt::Key_Tab, Qt::ControlModifier, EracHomePage::Prepared, "eracPreparedGrid"},
    };
    for (const Step& step : steps) {
        // The key goes to whatever has the focus after the step before, so the turning has to work
        // from inside both tables.
        QTest::keyClick(QApplication::focusWidget(), step.key, step.modifiers);
        EXPECT_TRUE(waitUntil([&] { return m_page->tab() == step.tab && !m_page->busy(); })) << step.tab;
        EXPECT_EQ(focusName(), QString::fromLatin1(step.focused)) << step.tab;
    }
    // The drafts' table is in the Tab cycle of its tab: from "Osveži" Tab reaches it.
    ASSERT_TRUE(waitUntil([this] { return !m_page->busy() && !m_page->preparedRows().isEmpty(); }));
    m_page->button(QStringLiteral("eracPreparedRefresh"))->setFocus();
    QStringList visited;
    // The number of Tab presses is limited, so a cycle that leaves the table out ends in a failure
    // with the list of visited widgets, not in an endless loop.
    for (int i = 0; i < 12 && focusName() != u"eracPreparedGrid"; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        visited.append(focusName());
    }
    EXPECT_EQ(focusName(), QStringLiteral("eracPreparedGrid")) << visited.join(u' ').toStdString();
    // And the cycle goes on round the tab, through the tab bar back to the table.
    QStringList cycle;
    // Eight presses from the table have to bring it up twice, so the cycle may have at most four
    // stops. Another control in the cycle would need more presses here.
    for (int i = 0; i < 8; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        cycle.append(focusName());
    }
    EXPECT_TRUE(cycle.contains(QStringLiteral("eracTabs"))) << cycle.join(u' ').toStdString();
    EXPECT_GE(cycle.count(QStringLiteral("eracPreparedGrid")), 2) << cycle.join(u' ').toStdString();
}

// The grid's own keys: Ctrl+PgDn and Ctrl+PgUp go to the last and the first row and leave the tab
// where it is; Home, End and the arrows as the key table of the list has them.
TEST_F(EracWindowTest, CtrlPageKeysInTheGridSelectTheLastAndFirstRow)
{
    open();
    ASSERT_TRUE(waitUntil([this] { return QApplication::focusWidget() == m_page->grid(); }));
    const QStringList shown = ids();
    ASSERT_GE(shown.size(), 3);
    // The steps depend on their order: Down after the jump to the first row leads to row 1, and Up
    // after End leads to the last row but one.
    struct Step
    {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        int row; // -1: the last
    } const steps[] = {
        {Qt::Key_PageDown, Qt::ControlModifier, -1}, {Qt::Key_PageUp, Qt::ControlModifier, 0}, {Qt::Key_Down, Qt::NoModifier, 1},
        {Qt::Key_End, Qt::NoModifier, -1},           {Qt::Key_Up, Qt::NoModifier, -2},         {Qt::Key_Home, Qt::NoModifier, 0},
        {Qt::Key_PageDown, Qt::ControlModifier, -1},
    };
    for (const Step& step : steps) {
        QTest::keyClick(m_page->grid(), step.key, step.modifiers);
        // Negative rows are counted from the end. With twelve rows, -1 is the row at 11 and -2 the
        // one at 10.
        const QString wanted = shown.at(step.row >= 0 ? step.row : shown.size() + step.row);
        EXPECT_TRUE(waitUntil([&] { return m_page->selected() && m_page->selected()->invoiceId == wanted; }))
            << step.key << " " << (m_page->selected() ? m_page->selected()->invoiceId.toStdString() : std::string("none"));
        EXPECT_EQ(m_page->tab(), EracHomePage::Sent) << step.key;
        EXPECT_EQ(QApplication::focusWidget(), m_page->grid()) << step.key;
    }
}

TEST_F(EracWindowTest, HoldingDownInTheGridMovesOneRowOnly)
{
    open();
    ASSERT_TRUE(waitUntil([this] { return QApplication::focusWidget() == m_page->grid(); }));
    const QStringList shown = ids();
    ASSERT_GE(shown.size(), 4);
    // Starts from a known row, the first, so that one step has to end at the second.
    QTest::keyClick(m_page->grid(), Qt::Key_Home);
    ASSERT_TRUE(waitUntil([&] { return m_page->selected() && m_page->selected()->invoiceId == shown.at(0); }));
    // A held key: its first press and then the repeats the keyboard sends while it stays down.
    for (int i = 0; i < 4; ++i) {
        // The last argument marks the event as a repeat: false for the first press, true for the
        // three after it. QTest::keyClick() would send a release after each press, which is four
        // separate steps and not a held key.
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier, QString(), i > 0);
        QApplication::sendEvent(m_page->grid(), &press);
    }
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_Down, Qt::NoModifier);
    QApplication::sendEvent(m_page->grid(), &release);
    // Anything the grid has put off until later is carried out before the selection is read, so a
    // late second step would show up as well.
    QCoreApplication::sendPostedEvents();
    ASSERT_TRUE(m_page->selected());
    EXPECT_EQ(m_page->selected()->invoiceId, shown.at(1));
}

// An invoice with taxed and exempt lines: its amount names the VAT of each rate and the exemption
// of the exempt base it holds.
TEST_F(EracWindowTest, TheDetailsAmountNamesTheExemptPartBesideTheVat)
{
    open();
    EracDetailDialog* dialog = openDetail(QStringLiteral("70010001"));
    ASSERT_TRUE(dialog);
    QString amount;
    for (const QString& line : dialog->infoText().split(u'\n'))
        if (line.startsWith(QStringLiteral("Iznos: ")))
            amount = line.mid(7);
    // The parts fit together: 100 at 10% belongs to a base of 1000 and 180 at 20% to a base of
    // 900. With tax that makes 2180, and the remaining 1000 of 3180 is the exempt part, named by
    // its code and reason and not by an amount.
    EXPECT_EQ(amount, QStringLiteral("Iznos: 3.180,00 RSD  |  PDV 10%: 100,00 RSD  |  PDV 20%: 180,00 RSD  |  "
                                     "Poresko oslobođenje: PDV-RS-24-1-16 - Promet knjiga"));
    closeDetail(dialog);
}

// The detail's tabs turn by Ctrl+Tab and back by Ctrl+Shift+Tab wherever its keys are, also from
// inside the lines' grid, and the keys land where they show: the grid, else the tab bar.
TEST_F(EracWindowTest, TheDetailsTabsTurnByCtrlTabAndShowWhereTheKeysAre)
{
    open();
    EracDetailDialog* dialog = openDetail(QStringLiteral("70010001"));
    ASSERT_TRUE(dialog);
    QTabBar* bar = dialog->tabs()->tabBar();
    ASSERT_EQ(dialog->tabs()->currentIndex(), 0);
    // The picture taken next is the tab bar without focus, so the focus has to be somewhere else
    // first. It is held against later pictures to see that the bar shows the focus.
    ASSERT_TRUE(waitUntil([&] { return QApplication::focusWidget() && !bar->hasFocus(); }));
    const QImage barWithoutKeys = bar->grab().toImage();
    // There are two tabs, so forward and backward both lead to the other one; what differs is the
    // key. Shift with Tab is given as Backtab and also as Tab, since a keyboard may send either.
    // The last step ends on the lines' tab, which the focus check after the loop needs.
    const struct
    {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        int tab;
    } steps[] = {
        {Qt::Key_Tab, Qt::ControlModifier, 1},
        {Qt::Key_Tab, Qt::ControlModifier, 0},
        {Qt::Key_Tab, Qt::ControlModifier | Qt::ShiftModifier, 1},
        {Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier, 0},
        {Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier, 1},
    };
    QImage gridWithKeys;
    for (const auto& step : steps) {
        QTest::keyClick(QApplication::focusWidget(), step.key, step.modifiers);
        ASSERT_TRUE(waitUntil([&] { return dialog->tabs()->currentIndex() == step.tab; })) << step.tab;
        // On the lines' tab the table takes the keys. The other tab has no such table, so there
        // they go to the tab bar.
        QWidget* expected = step.tab == 1 ? static_cast<QWidget*>(dialog->articles()) : bar;
        ASSERT_TRUE(expected);
        EXPECT_TRUE(waitUntil([&] { return QApplication::focusWidget() == expected; }))
            << step.tab << " " << (QApplication::focusWidget() ? QApplication::focusWidget()->objectName().toStdString() : "none");
        if (step.tab == 0)
            EXPECT_NE(bar->grab().toImage(), barWithoutKeys) << "the tab bar shows no focus";
        else
            gridWithKeys = dialog->articles()->grab().toImage();
    }
    // The page under the dialog kept its tab: the keys were the dialog's alone.
    EXPECT_EQ(m_page->tab(), EracHomePage::Sent);
    // With nothing selected, the grid still shows that it has the keys.
    ASSERT_EQ(dialog->articles()->selectedItems().size(), 0);
    // The focus is moved to a button while the table stays in view. With nothing selected in it, a
    // difference from the earlier picture can come from the focus mark alone.
    dialog->button(QStringLiteral("Zatvori"))->setFocus();
    ASSERT_TRUE(waitUntil([&] { return !dialog->articles()->hasFocus(); }));
    EXPECT_NE(dialog->articles()->grab().toImage(), gridWithKeys) << "the grid shows no focus";
    closeDetail(dialog);
}

TEST_F(EracWindowTest, AQuestionLeftBlankSaysWhichAnswerIsRequired)
{
    open();
    m_page->setTab(EracHomePage::Received);
    ASSERT_TRUE(waitUntil([this] { return !m_page->busy(); }));
    EracDetailDialog* dialog = openDetail(QStringLiteral("80020002"));
    ASSERT_TRUE(dialog);
    // Everything in this test is pressed by the keyboard, by focus and Space, so the focus before
    // each press is known and can be checked afterwards.
    const auto press = [](QWidget* w) {
        w->setFocus();
        QTest::keyClick(w, Qt::Key_Space);
    };
    press(dialog->button(QStringLiteral("Odbij")));
    QPlainTextEdit* reason = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (reason = visible<QPlainTextEdit>(QStringLiteral("eracQuestionText"))) != nullptr; }));
    // The box's outline shows that it has the keys (its top edge, away from the text cursor).
    const auto outline = [&] { return reason->grab().toImage().copy(0, 0, reason->width(), 2); };
    ASSERT_TRUE(waitUntil([&] { return reason->hasFocus(); }));
    const QImage focused = outline();
    // The focus is moved away and back for a comparison of two pictures of the same edge. The
    // second wait for the focus makes sure that the blanks typed next land in the box.
    dialogButton(QStringLiteral("Potvrdi"))->setFocus();
    ASSERT_TRUE(waitUntil([&] { return !reason->hasFocus(); }));
    EXPECT_TRUE(outline() != focused) << "the reason box looks the same with and without the keys";
    reason->setFocus();
    ASSERT_TRUE(waitUntil([&] { return reason->hasFocus(); }));
    QTest::keyClicks(reason, QStringLiteral("   "));
    // Ctrl+Enter in the text confirms as "Potvrdi" does, here refused for the blank reason.
    QTest::keyClick(reason, Qt::Key_Return, Qt::ControlModifier);
    QLabel* note = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (note = visible<QLabel>(QStringLiteral("eracQuestionRequired"))) && !note->text().isEmpty(); }))
        << "Ctrl+Enter did nothing";
    EXPECT_EQ(reason->toPlainText(), QStringLiteral("   ")) << "Ctrl+Enter is no new line";
    // The same refusal, now by the button. Pressing it takes the focus out of the text, and the
    // refused question has to give it back, as is checked below.
    press(dialogButton(QStringLiteral("Potvrdi")));
    ASSERT_TRUE(waitUntil([&] { return (note = visible<QLabel>(QStringLiteral("eracQuestionRequired"))) && !note->text().isEmpty(); }));
    EXPECT_EQ(note->text(), QStringLiteral("Razlog odbijanja je obavezan."));
    // The note lies below the field, not over it.
    EXPECT_GE(note->mapToGlobal(QPoint(0, 0)).y(), reason->mapToGlobal(QPoint(0, reason->height())).y());
    EXPECT_TRUE(visible<QPlainTextEdit>(QStringLiteral("eracQuestionText")));
    EXPECT_EQ(QApplication::focusWidget(), reason);
    test::saveScreenshot(m_window.get(), QStringLiteral("erac_reject_reason_required"));
    // The blanks are still in the box and the new words are typed after them. The reason is no
    // longer blank, so the request goes out.
    QTest::keyClicks(reason, QStringLiteral("Roba nije stigla"));
    press(dialogButton(QStringLiteral("Potvrdi")));
    EXPECT_EQ(acknowledge(), QStringLiteral("SEF\nZahtev je uspešno poslat na SEF."));
    ASSERT_TRUE(waitUntil([&] { return !dialog->actionRunning() && !dialog->loading(); }));
    EXPECT_EQ(dialog->row().status, QStringLiteral("90"));
    closeDetail(dialog);

    // The storno names the field that is still empty, the number first.
    m_page->setTab(EracHomePage::Sent);
    ASSERT_TRUE(waitUntil([this] { return !m_page->busy(); }));
    dialog = openDetail(QStringLiteral("70010004"));
    ASSERT_TRUE(dialog);
    press(dialog->button(QStringLiteral("Storniraj")));
    QLineEdit* number = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (number = visible<QLineEdit>(QStringLiteral("eracStornoNumber"))) != nullptr; }));
    // Both fields are empty at this press. The note names the number, and once that is filled the
    // next press names the reason and moves the focus into its field.
    press(dialogButton(QStringLiteral("Storniraj")));
    ASSERT_TRUE(waitUntil([&] { return (note = visible<QLabel>(QStringLiteral("eracQuestionRequired"))) && !note->text().isEmpty(); }));
    EXPECT_EQ(note->text(), QStringLiteral("Broj storno dokumenta je obavezan."));
    QTest::keyClicks(number, QStringLiteral("S-1/2025"));
    press(dialogButton(QStringLiteral("Storniraj")));
    // The note is the label found before, with a new text. The wait is for exactly this text,
    // since the earlier one is not empty either.
    EXPECT_TRUE(waitUntil([&] { return note->text() == u"Razlog storniranja je obavezan."; })) << note->text().toStdString();
    EXPECT_EQ(QApplication::focusWidget(), visible<QPlainTextEdit>(QStringLiteral("eracStornoReason")));
    QTest::mouseClick(dialogButton(QStringLiteral("Odustani")), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([] { return !visible<QLineEdit>(QStringLiteral("eracStornoNumber")); }));
    closeDetail(dialog);
}

TEST_F(EracWindowTest, TheDemoInvoicesSayWhenTheirVatFallsDue)
{
    open();
    // Two sent invoices and one received are opened one after the other. Each detail is closed
    // again before the next switch of the tab.
    for (const auto& [tab, id] : {std::pair{EracHomePage::Sent, "70010001"}, std::pair{EracHomePage::Sent, "70010011"},
             std::pair{EracHomePage::Received, "80020002"}}) {
        m_page->setTab(tab);
        ASSERT_TRUE(waitUntil([this] { return !m_page->busy(); }));
        EracDetailDialog* dialog = openDetail(QString::fromLatin1(id));
        ASSERT_TRUE(dialog);
        const QString info = dialog->infoText();
        EXPECT_FALSE(info.contains(QStringLiteral("nema poreske obaveze"))) << id << ": " << info.toStdString();
        // The line has to give the code 35 in brackets and a full date after it, such as "(35) -
        // 05.03.2025". The text saying that there is no tax liability must not be there.
        EXPECT_TRUE(QRegularExpression(QStringLiteral("\\(35\\) - \\d\\d\\.\\d\\d\\.\\d{4}")).match(info).hasMatch()) << id << ": " << info.toStdString();
        closeDetail(dialog);
    }
}
