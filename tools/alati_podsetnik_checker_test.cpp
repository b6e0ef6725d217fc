// Reminders reaching the user on an injected clock: due at month ends and on 29 February, missed
// at start, one alert at a time, one process alerting, snoozes kept over a restart; and the list
// "Podsetnici" with its editor as a user works it.

#include "tools/alati_podsetnik_checker.h"
#include "tools/alati_podsetnici_dialogs.h"
#include "ui/desktop/zuv_help_button.h"

#include "testing/zuv_test_support.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>

using namespace zuv;

namespace {

// Text without an offset is read as local time, the same kind the checker's default clock returns.
QDateTime at(const char* iso)
{
    return QDateTime::fromString(QString::fromLatin1(iso), Qt::ISODate);
}

// Sets only what all kinds need. A test adds the date, day or month itself where the exact
// occurrence matters.
AlatiPodsetnik make(const char* id, PodsetnikPonavljanje kind, int hour, int minute)
{
    AlatiPodsetnik r;
    r.id = QString::fromLatin1(id);
    r.poruka = QStringLiteral("Poruka ") + r.id;
    r.vreme = QTime(hour, minute);
    r.ponavljanje = kind;
    return r;
}

// Runs the checkers on a clock the test sets by hand. The place is a real, shown widget, because
// the checker shows nothing without one and the dialogs open inside it.
class Reminders : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        m_oldAppData = qgetenv("APPDATA");
        qputenv("APPDATA", m_dir.path().toUtf8());
        m_place.resize(900, 700);
        m_place.show();
    }
    void TearDown() override { qputenv("APPDATA", m_oldAppData); }

    // A checker of its own store (as one process has), answering every alert with `answer`.
    std::unique_ptr<AlatiPodsetnikChecker> checker(AlatiPodsetniciStore& store, QStringList& alerted, std::optional<bool> answer = true)
    {
        // The store and the list of alerted ids are captured by reference, so both have to be
        // declared before the checker and outlive it. The alert answers without waiting, which
        // means m_alertOpen is cleared again before the next tick.
        return std::make_unique<AlatiPodsetnikChecker>(
            &store, [this] { return &m_place; }, [this] { return m_now; },
            [&alerted, answer](QWidget*, AlatiPodsetnik r) -> QCoro::Task<std::optional<bool>> {
                alerted << r.id;
                co_return answer;
            });
    }
    void tickAt(AlatiPodsetnikChecker& c, const char* iso)
    {
        // The clock is set before the tick because the checker reads it twice, once for the minute
        // and once for the claim.
        m_now = at(iso);
        c.tick();
        QCoreApplication::processEvents();
    }

    QTemporaryDir m_dir;
    QByteArray m_oldAppData;
    QWidget m_place;
    // Earlier than every dated reminder in these tests, so a start at this time finds nothing
    // missed.
    QDateTime m_now = at("2027-01-01T00:00:00");
};

} // namespace

TEST_F(Reminders, DueAtMonthEndsAndOnLeapDays)
{
    AlatiPodsetniciStore store;
    store.ucitaj();
    AlatiPodsetnik monthly = make("mesecni", PodsetnikPonavljanje::mesecno, 9, 0);
    // Day 31 is not moved to the end of a shorter month: on 30 April the expected list holds the
    // daily reminder alone.
    monthly.danUMesecu = 31;
    AlatiPodsetnik leap = make("prestupni", PodsetnikPonavljanje::godisnje, 9, 0);
    leap.danUMesecu = 29;
    // Likewise 29 February is not moved to the 28th in 2027; it comes next in 2028.
    leap.mesecUGodini = 2;
    AlatiPodsetnik daily = make("dnevni", PodsetnikPonavljanje::dnevno, 9, 0);
    // The order of adding matters, since reminders due in the same minute are alerted in the order
    // of the list.
    store.dodaj(monthly);
    store.dodaj(leap);
    store.dodaj(daily);
    QStringList alerted;
    auto c = checker(store, alerted);
    QCoro::Task<> start = c->start();
    QCoreApplication::processEvents();
    // The rows run in order on one checker. Row two is silent because row one used up its minute,
    // while 09:01 on 29 February is a new minute with nothing due. The seconds vary because the
    // first tick of a minute may fall anywhere in it.
    const struct
    {
        const char* now;
        QStringList expected;
    } cases[] = {
        {"2027-01-31T09:00:05", {"mesecni", "dnevni"}},
        {"2027-01-31T09:00:40", {}}, // the same minute is checked once
        {"2027-04-30T09:00:00", {"dnevni"}},
        {"2027-02-28T09:00:00", {"dnevni"}},
        {"2028-02-29T09:00:00", {"prestupni", "dnevni"}},
        {"2028-02-29T09:01:00", {}},
        {"2028-03-31T09:00:59", {"mesecni", "dnevni"}},
    };
    for (const auto& c2 : cases) {
        // Emptied in place, as the alert holds a reference to this very list.
        alerted.clear();
        tickAt(*c, c2.now);
        EXPECT_EQ(alerted, c2.expected) << c2.now;
    }
}

TEST_F(Reminders, AMissedOneTimeReminderComesOnceAtStartAndIsSwitchedOff)
{
    {
        AlatiPodsetniciStore store;
        store.ucitaj();
        AlatiPodsetnik first = make("prvi", PodsetnikPonavljanje::jednom, 10, 5);
        first.datum = at("2027-12-31T08:00:00");
        // Due earlier than the first but stored after it, so the test also shows that the order of
        // the list decides, not the time.
        AlatiPodsetnik second = make("drugi", PodsetnikPonavljanje::jednom, 7, 0);
        second.datum = at("2027-12-31T00:00:00");
        store.dodaj(first);
        store.dodaj(second);
    }
    // The store that added the reminders is gone, so this one knows only what was written to disk.
    AlatiPodsetniciStore store;
    QStringList alerted;
    auto c = checker(store, alerted);
    // Half a minute past 10:05: the reminder counts as missed although its minute is still
    // running.
    m_now = at("2027-12-31T10:05:30");
    QCoro::Task<> start = c->start();
    QCoreApplication::processEvents();
    EXPECT_EQ(alerted, QStringList{QStringLiteral("prvi")}); // the second waits for the next start
    // The check at start does not record the minute, so this tick really checks 10:05 again. The
    // reminder stays quiet because its alert has already switched it off.
    tickAt(*c, "2027-12-31T10:05:31");
    EXPECT_EQ(alerted, QStringList{QStringLiteral("prvi")});
    ASSERT_EQ(store.stavke().size(), 2);
    // An alerted one-time reminder stays in the list, only inactive; the one not yet shown stays
    // active.
    EXPECT_FALSE(store.stavke()[0].aktivan);
    EXPECT_TRUE(store.stavke()[1].aktivan);
}

TEST_F(Reminders, ASnoozeComesBackAfterARestart)
{
    {
        AlatiPodsetniciStore store;
        store.ucitaj();
        AlatiPodsetnik once = make("jednom", PodsetnikPonavljanje::jednom, 10, 0);
        once.datum = at("2027-03-01T00:00:00");
        store.dodaj(once);
        QStringList alerted;
        // The answer false means snooze, so the alert leaves a copy behind in the store.
        auto c = checker(store, alerted, false);
        QCoro::Task<> start = c->start();
        // Five minutes are counted from the clock at the answer: 10:00:50 plus 300 seconds gives
        // 10:05:50.
        tickAt(*c, "2027-03-01T10:00:50");
        EXPECT_EQ(alerted, QStringList{QStringLiteral("jednom")});
        ASSERT_EQ(store.odlozeni().size(), 1);
        EXPECT_FALSE(store.stavke().first().aktivan); // a one-time reminder is off after its alert
    }
    // The program ends and starts again before the snooze is due: it comes in the minute 10:05.
    AlatiPodsetniciStore store;
    QStringList alerted;
    auto c = checker(store, alerted);
    // Between the first alert and the snooze, so the check at start must not take the copy for a
    // missed one.
    m_now = at("2027-03-01T10:02:00");
    QCoro::Task<> start = c->start();
    QCoreApplication::processEvents();
    EXPECT_TRUE(alerted.isEmpty());
    // The last second of 10:04, to show that the copy does not come a minute early.
    tickAt(*c, "2027-03-01T10:04:59");
    EXPECT_TRUE(alerted.isEmpty());
    // The copy comes at the first tick of its minute, here 50 seconds before the full five minutes
    // are over.
    tickAt(*c, "2027-03-01T10:05:00");
    ASSERT_EQ(alerted.size(), 1);
    // The copy has an id of its own, built from the reminder's; only the fixed front part is
    // compared.
    EXPECT_TRUE(alerted.first().startsWith(QStringLiteral("snooze_jednom_")));
    // The copy is gone once it has been alerted, and the default answer true stores no new one.
    EXPECT_TRUE(store.odlozeni().isEmpty());
}

TEST_F(Reminders, OneProcessAlertsADueReminder)
{
    // Two stores over the same directory stand for two processes: they share the files but not
    // their memory.
    AlatiPodsetniciStore mainWindow;
    AlatiPodsetniciStore childWindow;
    mainWindow.ucitaj();
    // Added before either checker starts, so both load it and both find it due.
    mainWindow.dodaj(make("dnevni", PodsetnikPonavljanje::dnevno, 9, 0));
    QStringList alertedMain, alertedChild;
    auto a = checker(mainWindow, alertedMain);
    auto b = checker(childWindow, alertedChild);
    QCoro::Task<> startA = a->start();
    QCoro::Task<> startB = b->start();
    tickAt(*a, "2027-05-05T09:00:01");
    tickAt(*b, "2027-05-05T09:00:02");
    // Only the sum is checked, because it does not matter which of the two wins the claim.
    EXPECT_EQ(alertedMain.size() + alertedChild.size(), 1);
    alertedChild.clear();
    // The claim of the day before must not keep the child from alerting, though it was refused
    // then.
    tickAt(*b, "2027-05-06T09:00:01");
    EXPECT_EQ(alertedChild, QStringList{QStringLiteral("dnevni")});
    // Added in the main window after the child started: the child's next check reads it.
    mainWindow.dodaj(make("kasnije", PodsetnikPonavljanje::dnevno, 9, 30));
    alertedChild.clear();
    tickAt(*b, "2027-05-06T09:30:00");
    EXPECT_EQ(alertedChild, QStringList{QStringLiteral("kasnije")});
}

TEST_F(Reminders, TheListAddsEditsAndDeletes)
{
    AlatiPodsetniciStore store;
    store.ucitaj();
    // The clock stands 30 seconds before the end of June, so the default time of a new reminder
    // has to carry over into the next day and the next month.
    QCoro::Task<> list = showAlatiPodsetnici(&m_place, &store, [] { return at("2027-06-30T23:59:30"); });
    QWidget* dialog = nullptr;
    // The dialog is looked up by its object name under the place, and waited for because it need
    // not be visible when the call returns.
    ASSERT_TRUE(QTest::qWaitFor([&] { return (dialog = m_place.findChild<QWidget*>(QStringLiteral("alatiPodsetnici"))) && dialog->isVisible(); }, 5000));
    auto* izmeni = dialog->findChild<QPushButton*>(QStringLiteral("podsetniciIzmeni"));
    auto* obrisi = dialog->findChild<QPushButton*>(QStringLiteral("podsetniciObrisi"));
    // Editing and deleting need a selected row, which an empty list cannot have.
    EXPECT_FALSE(izmeni->isEnabled());
    EXPECT_FALSE(obrisi->isEnabled());
    bool emptyShown = false;
    // The label has no name used here, so it is found by its text. It must also be visible, as a
    // hidden label would tell the user nothing.
    for (QLabel* l : dialog->findChildren<QLabel*>())
        emptyShown = emptyShown || (l->text() == QStringLiteral("Nema definisanih podsetnika.") && l->isVisible());
    EXPECT_TRUE(emptyShown);

    QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("podsetniciDodaj")), Qt::LeftButton);
    QPlainTextEdit* message = nullptr;
    // Waiting for the focus also proves that the user can type the message without clicking into
    // it.
    ASSERT_TRUE(QTest::qWaitFor([&] { return (message = m_place.findChild<QPlainTextEdit*>(QStringLiteral("podsetnikPoruka"))) && message->hasFocus(); }, 5000));
    // The new reminder's defaults: the next minute, on the next day here.
    EXPECT_EQ(m_place.findChild<QPushButton*>(QStringLiteral("podsetnikVreme"))->text(), QStringLiteral("Vreme: 00:00"));
    EXPECT_EQ(m_place.findChild<QPushButton*>(QStringLiteral("podsetnikDatum"))->text(), QStringLiteral("Datum: 01.07.2027."));
    // The time button shows a clock, the date button a calendar.
    EXPECT_FALSE(m_place.findChild<QPushButton*>(QStringLiteral("podsetnikVreme"))->icon().isNull());
    EXPECT_FALSE(m_place.findChild<QPushButton*>(QStringLiteral("podsetnikDatum"))->icon().isNull());
    auto* dateButton = m_place.findChild<QPushButton*>(QStringLiteral("podsetnikDatum"));
    EXPECT_EQ(dateButton->size(), dateButton->sizeHint()); // compact, as the time button
    // The editor's content is 520 wide.
    EXPECT_EQ(message->parentWidget()->width(), 520);
    test::saveScreenshot(message->window(), QStringLiteral("tools_podsetnik_novi"));
    auto* save = m_place.findChild<QPushButton*>(QStringLiteral("podsetnikSacuvaj"));
    // Spaces alone count as no message: saving is refused with an error and the editor stays open.
    QTest::keyClicks(message, QStringLiteral("   "));
    QTest::mouseClick(save, Qt::LeftButton);
    auto* error = m_place.findChild<QLabel*>(QStringLiteral("podsetnikGreska"));
    ASSERT_TRUE(error);
    EXPECT_TRUE(error->isVisible());
    EXPECT_EQ(error->text(), QStringLiteral("Unesite poruku podsetnika."));
    // Typed behind the three spaces still in the field. The stored text is expected without them,
    // so saving trims the message.
    QTest::keyClicks(message, QStringLiteral("Predaj PDV prijavu"));
    QTest::mouseClick(save, Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return store.stavke().size() == 1; }, 5000));
    EXPECT_EQ(store.stavke().first().poruka, QStringLiteral("Predaj PDV prijavu"));
    // The date was never touched, so the default shown on the button is what gets stored.
    EXPECT_EQ(store.stavke().first().datum->date(), QDate(2027, 7, 1));

    auto* table = dialog->findChild<QTableWidget*>(QStringLiteral("alatiPodsetniciTabela"));
    // The table is filled after the store has changed, so its row is waited for separately.
    ASSERT_TRUE(QTest::qWaitFor([&] { return table->isVisible() && table->rowCount() == 1; }, 5000));
    EXPECT_EQ(table->item(0, 3)->text(), QStringLiteral("Jednom, 01.07.2027."));
    EXPECT_TRUE(izmeni->isEnabled()); // the saved reminder is selected
    test::saveScreenshot(dialog, QStringLiteral("tools_podsetnici"));
    // The check box writes straight to the store: the next line looks without waiting or saving.
    table->item(0, 0)->setCheckState(Qt::Unchecked);
    EXPECT_FALSE(store.stavke().first().aktivan);

    QTest::mouseClick(obrisi, Qt::LeftButton);
    QPushButton* yes = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] {
        // The question's button is found by its text among all buttons under the place, and only
        // when visible.
        for (QPushButton* b : m_place.findChildren<QPushButton*>())
            if (b->text() == QStringLiteral("Da") && b->isVisible())
                yes = b;
        return yes != nullptr;
    }, 5000));
    QTest::mouseClick(yes, Qt::LeftButton);
    // Deletion takes effect only after the answer, hence another wait instead of a direct check.
    ASSERT_TRUE(QTest::qWaitFor([&] { return store.stavke().isEmpty(); }, 5000));
    EXPECT_FALSE(obrisi->isEnabled());
    QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("podsetniciZatvori")), Qt::LeftButton);
    // The task becomes ready when the dialog has closed, which is how a caller learns that the
    // list is done.
    ASSERT_TRUE(QTest::qWaitFor([&] { return list.isReady(); }, 5000));
}

TEST_F(Reminders, TheListShowsItsRowsAndButtonsAsDrawn)
{
    AlatiPodsetniciStore store;
    store.ucitaj();
    AlatiPodsetnik longOne = make("a", PodsetnikPonavljanje::dnevno, 9, 5);
    // Long enough to need more than two lines in its column, which the row height check below
    // depends on.
    longOne.poruka = QStringLiteral("Pozvati knjigovođu zbog godišnjeg obračuna, poslati izvode banke, proveriti ulazne fakture "
                                    "dobavljača i pripremiti spisak otvorenih stavki kupaca za sastanak u ponedeljak ujutru");
    store.dodaj(longOne);
    // The second row is the one clicked later, so the first stays unselected and gives the colour
    // to compare with.
    store.dodaj(make("b", PodsetnikPonavljanje::mesecno, 10, 0));
    QCoro::Task<> list = showAlatiPodsetnici(&m_place, &store, [] { return at("2027-06-30T23:59:30"); });
    QTableWidget* table = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (table = m_place.findChild<QTableWidget*>(QStringLiteral("alatiPodsetniciTabela"))) && table->isVisible(); }, 5000));
    auto* dialog = m_place.findChild<QWidget*>(QStringLiteral("alatiPodsetnici"));

    // The head's title is bold 20 where the dialog's text is 14, whatever the program's font size.
    QLabel* head = nullptr;
    // The title is found by its text, and comparing its size with the dialog's as a ratio keeps
    // the check valid for any base size.
    for (QLabel* label : dialog->findChildren<QLabel*>())
        if (label->text() == QStringLiteral("Podsetnici"))
            head = label;
    ASSERT_NE(head, nullptr);
    EXPECT_NEAR(head->font().pointSizeF() / dialog->font().pointSizeF(), 20.0 / 14.0, 0.01);
    EXPECT_TRUE(head->font().bold());

    // The foot's buttons say their word whole, each with its icon.
    for (const auto& [name, text] : {std::pair{"podsetniciDodaj", "Dodaj"}, std::pair{"podsetniciIzmeni", "Izmeni"},
                                     std::pair{"podsetniciObrisi", "Obriši"}, std::pair{"podsetniciZatvori", "Zatvori"}}) {
        auto* button = dialog->findChild<QPushButton*>(QLatin1String(name));
        ASSERT_NE(button, nullptr) << name;
        // The texts are decoded as UTF-8 because "Obriši" has a letter outside Latin-1; the object
        // names are plain ASCII.
        EXPECT_EQ(button->text(), QString::fromUtf8(text));
        EXPECT_FALSE(button->icon().isNull()) << name;
        // A button narrower than its size hint would cut its text or icon.
        EXPECT_GE(button->width(), button->sizeHint().width()) << name;
    }

    // A line under the head and one above the foot, each across the dialog, as painted.
    auto* title = dialog->findChild<QPushButton*>(QStringLiteral("podsetniciZnakZatvori"));
    auto* dodaj = dialog->findChild<QPushButton*>(QStringLiteral("podsetniciDodaj"));
    const QImage whole = dialog->grab().toImage();
    // Looks for a painted line in the rows from "from" up to but not including "to". The outer 20
    // pixels on each side are left out, and over nine tenths of the rest must be darker than grey
    // 215. In an image 700 wide that is more than 594 of 660 pixels, which text or a button would
    // not fill.
    const auto lineBetween = [&](int from, int to) {
        for (int y = from; y < to; ++y) {
            int dark = 0;
            for (int x = 20; x < whole.width() - 20; ++x)
                dark += qGray(whole.pixel(x, y)) < 215 ? 1 : 0;
            if (dark > (whole.width() - 40) * 9 / 10)
                return true;
        }
        return false;
    };
    // Positions are mapped to the dialog because the widgets may lie in nested parents, while the
    // picture is of the whole dialog.
    const int headBottom = title->mapTo(dialog, QPoint(0, title->height())).y();
    const int tableTop = table->mapTo(dialog, QPoint(0, 0)).y();
    const int tableBottom = table->mapTo(dialog, QPoint(0, table->height())).y();
    const int footTop = dodaj->mapTo(dialog, QPoint(0, 0)).y();
    EXPECT_TRUE(lineBetween(headBottom, tableTop)) << headBottom << ".." << tableTop;
    EXPECT_TRUE(lineBetween(tableBottom, footTop)) << tableBottom << ".." << footTop;

    // "Aktivan" 70, "Vreme" 75, the rest three shares to the message and two to the repetition.
    ASSERT_TRUE(QTest::qWaitFor([&] { return table->columnWidth(2) > 0 && table->columnWidth(0) == 70; }, 5000));
    EXPECT_EQ(table->columnWidth(1), 75);
    // 145 is the two fixed columns, 70 + 75. The viewport is measured because the table's own
    // width includes its frame and any scroll bar.
    const int rest = table->viewport()->width() - 145;
    // With 500 left, the message gets 300 and the repetition 200; one pixel is allowed for
    // rounding.
    EXPECT_NEAR(table->columnWidth(2), rest * 3 / 5, 1);
    EXPECT_NEAR(table->columnWidth(2) + table->columnWidth(3), rest, 1);
    // A long message takes two lines, not more, and is cut there.
    const int line = table->fontMetrics().lineSpacing();
    // The row may have some padding around its two lines, but not room for a third.
    EXPECT_GE(table->rowHeight(0), 2 * line);
    EXPECT_LT(table->rowHeight(0), 3 * line);
    EXPECT_TRUE(table->wordWrap());
    EXPECT_EQ(table->textElideMode(), Qt::ElideRight);

    // The clicked row lies on the primary container colour at 65 %, as painted.
    const QRect cell = table->visualRect(table->model()->index(1, 1));
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, cell.center());
    // The edit button becomes enabled with the selection, which shows that the click has reached
    // the list.
    ASSERT_TRUE(QTest::qWaitFor([&] { return dialog->findChild<QPushButton*>(QStringLiteral("podsetniciIzmeni"))->isEnabled(); }, 5000));
    QCoreApplication::processEvents();
    const QImage shot = table->viewport()->grab().toImage();
    // Read beside the clicked cell, which carries the focus frame.
    const QRect beside = table->visualRect(table->model()->index(1, 3));
    // Three pixels in from the corner, clear of the cell's edge and away from its text.
    const QColor painted = shot.pixelColor(beside.right() - 3, beside.top() + 3);
    // Under it the colour an unselected row is painted on.
    const QRect other = table->visualRect(table->model()->index(0, 3));
    const QColor base = shot.pixelColor(other.right() - 3, other.top() + 3);
    // 166 of 255 is about 65 %. Over a white base the red part is (207 * 166 + 255 * 89) / 255 =
    // 223 and the green 234, while blue stays 255.
    auto blend = [](int c, int b) { return (c * 166 + b * (255 - 166)) / 255; };
    EXPECT_NEAR(painted.red(), blend(207, base.red()), 3);
    EXPECT_NEAR(painted.green(), blend(224, base.green()), 3);
    EXPECT_NEAR(painted.blue(), blend(255, base.blue()), 3);
    test::saveScreenshot(dialog, QStringLiteral("tools_podsetnici_redovi"));
    // Closes the dialog so that its task ends before the store it points to is destroyed.
    QTest::keyClick(table, Qt::Key_Escape);
    ASSERT_TRUE(QTest::qWaitFor([&] { return list.isReady(); }, 5000));
}

TEST_F(Reminders, TheListClosesByEsc)
{
    AlatiPodsetniciStore store;
    store.ucitaj();
    store.dodaj(make("a", PodsetnikPonavljanje::dnevno, 9, 5));
    QCoro::Task<> list = showAlatiPodsetnici(&m_place, &store, [] { return at("2027-06-30T23:59:30"); });
    QTableWidget* table = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (table = m_place.findChild<QTableWidget*>(QStringLiteral("alatiPodsetniciTabela"))) && table->isVisible(); }, 5000));
    // The close mark leaves the corner to the dialog's help button.
    auto* dialog = m_place.findChild<QWidget*>(QStringLiteral("alatiPodsetnici"));
    auto* cross = dialog->findChild<QPushButton*>(QStringLiteral("podsetniciZnakZatvori"));
    ASSERT_NE(cross, nullptr);
    // The button's right edge has to stay left of the strip that the help button takes at the
    // dialog's right side.
    EXPECT_LE(cross->geometry().right(), dialog->width() - kZuvHelpAutoButtonReach);
    // The key is sent to the table, where the focus normally is, so it has to get through from
    // there to the dialog.
    table->setFocus();
    QTest::keyClick(table, Qt::Key_Escape);
    ASSERT_TRUE(QTest::qWaitFor([&] { return list.isReady(); }, 5000));
}

TEST_F(Reminders, TheAlertAnswersSnoozeOrAcknowledged)
{
    AlatiPodsetnik r = make("a", PodsetnikPonavljanje::dnevno, 9, 5);
    r.poruka = QStringLiteral("Pozvati knjigovođu");
    // Each round opens a new alert and presses one of its buttons. The look of the card is checked
    // in the snooze round only.
    for (const bool snooze : {true, false}) {
        std::optional<bool> answer;
        bool done = false;
        // The lambda captures nothing and takes all it needs as parameters, so the coroutine does
        // not depend on the closure. The two references have to outlive it, which is why both
        // variables are declared before the task.
        auto run = [](QWidget* place, AlatiPodsetnik reminder, std::optional<bool>& a, bool& d) -> QCoro::Task<> {
            QCoro::Task<std::optional<bool>> alert = showUpecatljivPodsetnik(place, reminder);
            a = co_await std::move(alert);
            // A separate flag is needed because an empty answer is also a valid result and would
            // not show that the alert has ended.
            d = true;
        };
        QCoro::Task<> running = run(&m_place, r, answer, done);
        QLabel* message = nullptr;
        ASSERT_TRUE(QTest::qWaitFor([&] { return (message = m_place.findChild<QLabel*>(QStringLiteral("alatiPodsetnikPoruka"))) && message->isVisible(); }, 5000));
        EXPECT_EQ(message->text(), QStringLiteral("Pozvati knjigovođu"));
        // The message in the large title style, 22 where the card's text is 14.
        EXPECT_NEAR(message->font().pointSizeF() / message->parentWidget()->font().pointSizeF(), 22.0 / 14.0, 0.01);
        if (snooze) {
            // The two buttons stand side by side, centred, and wrap when the card is narrow.
            auto* later = m_place.findChild<QPushButton*>(QStringLiteral("alatiPodsetnikOdlozi"));
            auto* ok = m_place.findChild<QPushButton*>(QStringLiteral("alatiPodsetnikUredu"));
            QWidget* row = later->parentWidget();
            ASSERT_TRUE(QTest::qWaitFor([&] { return ok->isVisible() && later->y() == ok->y(); }, 5000));
            // The middle of the pair, from the left edge of one button to the right edge of the
            // other, must meet the middle of the row.
            EXPECT_NEAR((later->geometry().left() + ok->geometry().right()) / 2, row->width() / 2, 2);
            // QRect::right() is the last pixel inside, hence the extra 1: with a right edge of 199
            // and the next button at 212 the gap is 12.
            EXPECT_EQ(ok->x() - later->geometry().right() - 1, 12);
            // A width of 1 forces each button onto a line of its own, so the height is both
            // buttons plus 8 between the lines.
            EXPECT_EQ(row->layout()->heightForWidth(1),
                      later->sizeHint().height() + 8 + ok->sizeHint().height());
            EXPECT_FALSE(later->icon().isNull());
            // The alarm icon is painted in the error colour of the card's border.
            auto* icon = m_place.findChild<QLabel*>(QStringLiteral("alatiPodsetnikIkona"));
            ASSERT_NE(icon, nullptr);
            const QImage drawn = icon->grab().toImage();
            int red = 0;
            for (int y = 0; y < drawn.height(); ++y)
                for (int x = 0; x < drawn.width(); ++x) {
                    const QColor c = drawn.pixelColor(x, y);
                    // Adds 1 for each strongly red pixel. More than 300 are required, so a few
                    // coloured edge pixels are not enough.
                    red += c.red() > 150 && c.green() < 40 && c.blue() < 60;
                }
            EXPECT_GT(red, 300);
            test::saveScreenshot(&m_place, QStringLiteral("tools_podsetnik_alarm"));
        }
        QTest::mouseClick(m_place.findChild<QPushButton*>(snooze ? QStringLiteral("alatiPodsetnikOdlozi") : QStringLiteral("alatiPodsetnikUredu")), Qt::LeftButton);
        ASSERT_TRUE(QTest::qWaitFor([&] { return done; }, 5000));
        // The snooze button answers false and "U redu" true, the opposite of the loop's variable.
        EXPECT_EQ(answer, std::optional<bool>(!snooze));
        // The old card has to be gone before the next round, or the search by name could find its
        // message and buttons again.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !m_place.findChild<QLabel*>(QStringLiteral("alatiPodsetnikPoruka")); }, 5000));
    }
}
