// The intake list by keys over a filled local evidence: marks with Space and Shift+arrows, the
// count line, the recognition filter keeping marks, and hiding the marked messages.
#include "mail/dialogs/email_details.h"
#include "mail/dialogs/email_reading_dialog.h"
#include "mail/dialogs/email_reading_list_test_support.h"
#include "mail/email_reading_store.h"
#include "mail/mail_test_central.h"

#include "platform/sql/sqlite_db.h"
#include "ui/desktop/desktop_test_support.h"
#include "ui/desktop/zuv_confirm_dialog.h"
#include "ui/table/zuv_date_picker_dialog.h"
#include "ui/table/zuv_table.h"

#include <QCheckBox>
#include <QApplication>
#include <QCalendarWidget>
#include <QPushButton>
#include <QJsonArray>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QTest>

#include <gtest/gtest.h>

using namespace zuv;
using namespace zuv::mail;
using namespace zuv::test;

namespace {

QVariantMap item(qint64 uid, const QString& at, const QString& status, const QString& kind)
{
    return {{"mailbox_key", "mb"}, {"uid_validity", "7"}, {"uid", uid}, {"item_key", "attachment:a.pdf"}, {"received_at", at},
            {"sender", "banka@example.rs"}, {"subject", QStringLiteral("Poruka %1").arg(uid)}, {"firm_id", kind.isEmpty() ? "" : "3"},
            {"kind", kind}, {"status", status}, {"detail", "a.pdf"}, {"local_path", "/p/a.pdf"}, {"candidate_kind", "BANK"},
            {"filename", "a.pdf"}, {"is_document", kind.isEmpty() ? 0 : 1}};
}

// The list asks the central server at every load whether this device may read e-mail.
class EmailReadingList : public IntakeCentralSuite
{
protected:
    static void SetUpTestSuite()
    {
        IntakeCentralSuite::SetUpTestSuite();
        if (s_central->skip.empty())
            s_central->chooseDevices(QJsonArray{"mail-device"});
    }
    void SetUp() override
    {
        IntakeCentralSuite::SetUp();
        if (!IsSkipped())
            s_central->grant(true);
    }
    // The intake list over an evidence of downloaded messages (uid 1, 2 ... one a day from
    // 5 January 2025), January 2025 shown.
    static EmailReadingForm* formOver(QWidget* window, const QString& folder, int messages)
    {
        const ZuvDesktopSession s = session();
        {
            EmailReadingStore store(s.masterServerUrl, s.userId, s.operId, folder);
            for (int uid = 1; uid <= messages; ++uid)
                store.remember(item(uid, QStringLiteral("2025-01-%1T08:00:00.000").arg(uid + 4, 2, 10, QChar(u'0')), "DOWNLOADED", {}));
        }
        auto* form = new EmailReadingForm(s, folder);
        form->setParent(window);
        form->show();
        form->setPeriod(QDate(2025, 1, 1), QDate(2025, 1, 31));
        return form;
    }
    static ZuvDesktopSession session()
    {
        ZuvDesktopSession s = demoSession(QStringLiteral("01"));
        s.masterServerUrl = s_central->server.url();
        s.userId = s_central->userId;
        s.token = s_central->token01;
        s.deviceId = QStringLiteral("mail-device");
        return s;
    }
};

QString marksLine(int shown, int marked)
{
    return QStringLiteral("Poruka: %1 · Označeno: %2 · Shift+klik / Shift+strelice označavaju raspon.").arg(shown).arg(marked);
}

TEST_F(EmailReadingList, MarksRangesAndHidesTheMarkedMessages)
{
    TempFolders folders;
    const ZuvDesktopSession session = EmailReadingList::session();
    {
        EmailReadingStore store(session.masterServerUrl, session.userId, session.operId, folders.path());
        store.remember(item(1, "2025-01-05T08:00:00.000", "DOWNLOADED", {}));
        store.remember(item(2, "2025-01-06T08:00:00.000", "CONTAINER", "BANK"));
        store.remember(item(3, "2025-01-07T08:00:00.000", "UNRECOGNIZED", {}));
        store.remember(item(4, "2025-01-08T08:00:00.000", "CONTAINER", "BANK"));
        // What the check leaves on a statement it added.
        for (qint64 uid : {2, 4}) {
            const qint64 id = store.messageItems("mb", "7", uid).value(0).value("id").toLongLong();
            store.result(id, "CONTAINER", "Izvod 1", {{"recognized", 1}}, QStringLiteral("3"));
        }
    }
    auto window = shownWindow();
    auto* form = new EmailReadingForm(session, folders.path());
    form->setParent(window.get());
    form->show();
    form->setPeriod(QDate(2025, 1, 1), QDate(2025, 1, 31));
    ZuvTable* table = form->table();
    ASSERT_TRUE(QTest::qWaitFor([&] { return table->displayedCount() == 4; }, 5000));
    EXPECT_EQ(form->countLabel()->text(), marksLine(4, 0));
    QStringList titles;
    for (const ZuvTableColumn& column : table->config().columns)
        titles << column.key + u'=' + column.title + u'@' + QString::number(column.width);
    EXPECT_EQ(titles, (QStringList{"mark=@45", "received_at=Primljeno@170", "sender=Pošiljalac@190", "subject=Naslov poruke@270",
                                   "kind=Vrsta@100", "business_year=Poslovna godina@180", "status=Status@155", "firm_id=Firma@110",
                                   "detail=Rezultat@440"}));
    EXPECT_EQ(table->config().columns.at(kDetailColumn).tooltip(table->rows().at(0)), std::optional<QString>(table->cellText(0, kDetailColumn)));
    // Newest first; the mark column leads and is empty.
    EXPECT_EQ(table->cellText(0, kSubjectColumn), QStringLiteral("Poruka 4"));
    EXPECT_EQ(table->cellText(0, kMarkColumn), QString());
    EXPECT_FALSE(table->params().isHighlighted(table->rows().at(0)).value_or(false));

    goToRow(table, 0);
    press(Qt::Key_Space);
    EXPECT_EQ(form->countLabel()->text(), marksLine(4, 1));
    EXPECT_EQ(table->cellText(0, kMarkColumn), QStringLiteral("✓"));
    // A marked row is drawn highlighted.
    EXPECT_TRUE(table->params().isHighlighted(table->rows().at(0)).value_or(false));
    // A plain move sets the anchor; Shift+Down marks from it.
    press(Qt::Key_Down);
    EXPECT_EQ(form->countLabel()->text(), marksLine(4, 1));
    press(Qt::Key_Down, Qt::ShiftModifier);
    EXPECT_EQ(form->countLabel()->text(), marksLine(4, 3));
    // Space on the current row takes its mark away again.
    press(Qt::Key_Space);
    EXPECT_EQ(form->countLabel()->text(), marksLine(4, 2));
    EXPECT_EQ(table->cellText(2, kMarkColumn), QString());

    // Marks outlive a filter: two shown, still two marked.
    form->recognitionBox()->setFocus();
    press(Qt::Key_Down);
    EXPECT_EQ(form->countLabel()->text(), marksLine(2, 2));
    press(Qt::Key_Up);
    EXPECT_EQ(table->displayedCount(), 4);

    // The check box of a row marks too.
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, table->cellRect(3, kMarkColumn).center());
    ASSERT_TRUE(QTest::qWaitFor([&] { return form->countLabel()->text() == marksLine(4, 3); }, 5000)) << form->countLabel()->text().toStdString();
    EXPECT_EQ(table->cellText(3, kMarkColumn), QStringLiteral("✓"));
    // The row menu: the check of this one message before the grid's own delete, the marks' entries after it.
    EXPECT_EQ(openRowMenu(table, 0), (QStringList{"Proveri i dodaj ovaj email", "Obriši", "Poništi sve označene redove",
                                                  "Obriši označene iz lokalne evidencije"}));
    chooseMenuEntry(QStringLiteral("Obriši označene iz lokalne evidencije"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return table->displayedCount() == 1; }, 5000));
    EXPECT_EQ(table->cellText(0, kSubjectColumn), QStringLiteral("Poruka 2"));
    EXPECT_EQ(form->countLabel()->text(), marksLine(1, 0));
    EXPECT_EQ(openRowMenu(table, 0), (QStringList{"Proveri i dodaj ovaj email", "Obriši", "Poništi sve označene redove (—)",
                                                  "Obriši označene iz lokalne evidencije (—)"}));
    closeRowMenu();

    table->setFocus();
    press(Qt::Key_Space);
    EXPECT_EQ(form->countLabel()->text(), marksLine(1, 1));
    openRowMenu(table, 0);
    chooseMenuEntry(QStringLiteral("Poništi sve označene redove"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return form->countLabel()->text() == marksLine(1, 0); }, 5000)) << form->countLabel()->text().toStdString();

    // Enter opens the items of the current message.
    table->setFocus();
    press(Qt::Key_Return);
    EmailDetailsForm* details = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] {
        details = window->findChild<EmailDetailsForm*>();
        return details && details->isVisible();
    }, 5000));
    EXPECT_EQ(details->table()->displayedCount(), 1);
    EXPECT_EQ(details->table()->cellText(0, 1), QStringLiteral("Izvod"));
    QPointer<EmailDetailsForm> open(details);
    press(Qt::Key_Escape);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !open || !open->isVisible(); }, 5000));
    delete form;

    // Hidden messages stay hidden for the next opening; nothing else is lost.
    EmailReadingStore store(session.masterServerUrl, session.userId, session.operId, folders.path());
    EXPECT_EQ(store.items(QStringLiteral("2025-01-01T00:00:00.000"), QStringLiteral("2025-02-01T00:00:00.000")).size(), 1);
}

// Another window (the settings dialog, a second intake) holding the evidence locked: the list is
// read off the UI thread, so the screen takes keys meanwhile and fills in once the lock is gone.
TEST_F(EmailReadingList, ALockOnTheEvidenceLeavesTheScreenLive)
{
    TempFolders folders;
    const ZuvDesktopSession session = EmailReadingList::session();
    EmailReadingStore other(session.masterServerUrl, session.userId, session.operId, folders.path());
    other.remember(item(1, "2025-01-05T08:00:00.000", "DOWNLOADED", {}));
    other.database().execute(QStringLiteral("BEGIN EXCLUSIVE"));
    auto window = shownWindow();
    auto* form = new EmailReadingForm(session, folders.path());
    form->setParent(window.get());
    form->show();
    form->setPeriod(QDate(2025, 1, 1), QDate(2025, 1, 31));
    // The constructor returned at once, with no failure and nothing read yet.
    EXPECT_FALSE(form->isLoaded());
    EXPECT_TRUE(form->errorLabel()->text().isEmpty()) << form->errorLabel()->text().toStdString();
    form->searchField()->setFocus();
    QTest::keyClicks(form->searchField(), QStringLiteral("Poruka"));
    EXPECT_EQ(form->searchField()->text(), QStringLiteral("Poruka"));
    other.database().execute(QStringLiteral("COMMIT"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return form->isLoaded() && form->table()->displayedCount() == 1; }, 20000))
        << form->errorLabel()->text().toStdString();
    EXPECT_TRUE(form->errorLabel()->text().isEmpty());
    other.close();
}

// Ctrl+click on a text cell marks or unmarks its row and leaves the range's anchor where it was;
// Delete asks the grids' question and hides the current row's message on "Da" only.
TEST_F(EmailReadingList, CtrlClickMarksARowAndDeleteHidesTheCurrentMessageOnceAsked)
{
    TempFolders folders;
    auto window = shownWindow();
    EmailReadingForm* form = formOver(window.get(), folders.path(), 3);
    ZuvTable* table = form->table();
    ASSERT_TRUE(QTest::qWaitFor([&] { return table->displayedCount() == 3 && !form->isBusy(); }, 20000))
        << form->errorLabel()->text().toStdString();
    // The anchor on the first row.
    goToRow(table, 1);
    goToRow(table, 0);
    auto ctrlClick = [&](int row) {
        QTest::mouseClick(table->viewport(), Qt::LeftButton, Qt::ControlModifier, table->cellRect(row, kSubjectColumn).center());
    };
    ctrlClick(2);
    EXPECT_EQ(form->countLabel()->text(), marksLine(3, 1));
    EXPECT_EQ(table->cellText(2, kMarkColumn), QStringLiteral("✓"));
    EXPECT_EQ(table->cellText(0, kMarkColumn), QString());
    ctrlClick(2);
    EXPECT_EQ(form->countLabel()->text(), marksLine(3, 0));
    EXPECT_EQ(table->cellText(2, kMarkColumn), QString());
    // The clicked row is the current one; the anchor stayed on the first: Shift+Up marks the
    // first two rows.
    EXPECT_EQ(table->selectedIndex(), 2);
    table->setFocus();
    press(Qt::Key_Up, Qt::ShiftModifier);
    EXPECT_EQ(form->countLabel()->text(), marksLine(3, 2));
    EXPECT_EQ(table->cellText(0, kMarkColumn), QStringLiteral("✓"));
    EXPECT_EQ(table->cellText(1, kMarkColumn), QStringLiteral("✓"));
    goToRow(table, 0);

    auto answer = [&](Qt::Key key) {
        table->setFocus();
        press(Qt::Key_Delete);
        ZuvConfirmDialog* question = nullptr;
        ASSERT_TRUE(QTest::qWaitFor([&] {
            question = dialogContent<ZuvConfirmDialog>(window.get());
            return question && question->objectName() == u"zuv-table-confirm";
        }, 5000));
        bool asked = false;
        for (QLabel* label : question->findChildren<QLabel*>())
            asked = asked || label->text() == QStringLiteral("Brisanje?");
        EXPECT_TRUE(asked);
        QPointer<ZuvConfirmDialog> open(question);
        press(key);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !open || !open->isVisible(); }, 5000));
    };
    answer(Qt::Key_N);
    EXPECT_EQ(table->displayedCount(), 3);
    answer(Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor([&] { return table->displayedCount() == 2; }, 5000));
    EXPECT_EQ(table->cellText(0, kSubjectColumn), QStringLiteral("Poruka 2"));
}

// A grant withdrawn while the list is open: the next load says so and keeps the list it had.
TEST_F(EmailReadingList, AWithdrawnGrantStopsTheNextLoadAndKeepsTheList)
{
    TempFolders folders;
    auto window = shownWindow();
    EmailReadingForm* form = formOver(window.get(), folders.path(), 1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return form->table()->displayedCount() == 1 && !form->isBusy(); }, 20000))
        << form->errorLabel()->text().toStdString();
    s_central->grant(false);
    form->setPeriod(QDate(2025, 1, 2), QDate(2025, 1, 31));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !form->errorLabel()->text().isEmpty(); }, 20000));
    EXPECT_EQ(form->errorLabel()->text(), QStringLiteral("Supervizor nije odobrio email očitavanje."));
    EXPECT_EQ(form->table()->displayedCount(), 1);
    s_central->grant(true);
}

// "Označi sve prikazane poruke" follows the visible rows in three states; Ctrl+P goes to the
// search; the period stays within 2000-01-01 and today.
TEST_F(EmailReadingList, TheMarkAllBoxSearchKeyAndPeriodBounds)
{
    TempFolders folders;
    auto window = shownWindow();
    EmailReadingForm* form = formOver(window.get(), folders.path(), 2);
    ZuvTable* table = form->table();
    ASSERT_TRUE(QTest::qWaitFor([&] { return table->displayedCount() == 2 && !form->isBusy(); }, 20000));
    QCheckBox* all = form->markAllBox();
    EXPECT_EQ(all->checkState(), Qt::Unchecked);
    EXPECT_EQ(all->toolTip(), QStringLiteral("Označi sve prikazane poruke"));
    goToRow(table, 0);
    press(Qt::Key_Space);
    EXPECT_EQ(all->checkState(), Qt::PartiallyChecked);
    all->setFocus();
    press(Qt::Key_Space);
    EXPECT_EQ(all->checkState(), Qt::Checked);
    EXPECT_EQ(form->countLabel()->text(), marksLine(2, 2));
    EXPECT_EQ(all->toolTip(), QStringLiteral("Poništi oznake prikazanih poruka"));
    press(Qt::Key_Space);
    EXPECT_EQ(all->checkState(), Qt::Unchecked);
    EXPECT_EQ(form->countLabel()->text(), marksLine(2, 0));

    table->setFocus();
    press(Qt::Key_P, Qt::ControlModifier);
    EXPECT_TRUE(form->searchField()->hasFocus());

    // The firm filter is named on screen beside its drop-down, as "Prikaži redove:" is.
    QLabel* firmLabel = nullptr;
    for (QLabel* label : form->findChildren<QLabel*>())
        if (label->text() == QStringLiteral("Firma — filter") && label->isVisible())
            firmLabel = label;
    ASSERT_NE(firmLabel, nullptr);
    EXPECT_EQ(firmLabel->buddy(), form->firmBox());
    EXPECT_GE(firmLabel->width(), firmLabel->sizeHint().width());
    EXPECT_GE(form->searchField()->width(), 150);
    saveScreenshot(window.get(), QStringLiteral("email_intake_filters_narrow"));

    form->setPeriod(QDate(1999, 5, 1), QDate::currentDate().addDays(5));
    EXPECT_EQ(form->fromButton()->text(), QStringLiteral("Od: 01.01.2000"));
    EXPECT_EQ(form->toButton()->text(), QStringLiteral("Do: ") + QDate::currentDate().toString(QStringLiteral("dd.MM.yyyy")));
}

// The action buttons stand on one line from 1,200 px of width: "Izlaz" and "Izveštaj" left, the
// downloads centred, the run right; narrower, each group takes a row of its own.
TEST_F(EmailReadingList, TheActionButtonsStandOnOneLineOnlyWhereTheyFit)
{
    TempFolders folders;
    auto window = shownWindow();
    EmailReadingForm* form = formOver(window.get(), folders.path(), 2);
    ASSERT_TRUE(QTest::qWaitFor([&] { return form->table()->displayedCount() == 2 && !form->isBusy(); }, 20000));
    QWidget* area = form->findChild<QWidget*>(QStringLiteral("emailReadingActions"));
    ASSERT_NE(area, nullptr);
    const QStringList left{QStringLiteral("Izlaz"), QStringLiteral("Izveštaj")};
    const QStringList downloads{QStringLiteral("Preuzmi nove"), QStringLiteral("Ponovo preuzmi period")};
    const QStringList runs{QStringLiteral("Proveri i dodaj prikazane")};
    form->resize(1400, 700);
    ASSERT_TRUE(QTest::qWaitFor([&] { return area->width() >= 1200 && actionRows(form).size() == 1; }, 5000)) << area->width();
    EXPECT_EQ(actionRows(form), (QList<QStringList>{left + downloads + runs}));
    const int middle = (form->downloadButton()->mapTo(area, QPoint(0, 0)).x() + form->repeatButton()->mapTo(area, QPoint(form->repeatButton()->width(), 0)).x()) / 2;
    EXPECT_NEAR(middle, area->width() / 2, 2);
    EXPECT_EQ(form->exitButton()->mapTo(area, QPoint(0, 0)).x(), 0);
    EXPECT_EQ(form->checkButton()->mapTo(area, QPoint(form->checkButton()->width(), 0)).x(), area->width());

    form->resize(1100, 700);
    ASSERT_TRUE(QTest::qWaitFor([&] { return actionRows(form).size() == 3; }, 5000)) << area->width();
    EXPECT_EQ(actionRows(form), (QList<QStringList>{left, downloads, runs}));
    form->resize(1400, 700);
    EXPECT_TRUE(QTest::qWaitFor([&] { return actionRows(form).size() == 1; }, 5000));
}

// "Od: " and "Do: " open the date picker on their day, from 2000-01-01 to today; a picked "Od"
// is kept for the next opening, a dismissed picker changes nothing.
TEST_F(EmailReadingList, ThePeriodButtonsTakeTheirDaysFromThePicker)
{
    TempFolders folders;
    auto window = shownWindow();
    EmailReadingForm* form = formOver(window.get(), folders.path(), 2);
    ASSERT_TRUE(QTest::qWaitFor([&] { return form->table()->displayedCount() == 2 && !form->isBusy(); }, 20000));
    EXPECT_EQ(form->fromButton()->text(), QStringLiteral("Od: 01.01.2025"));
    const auto picker = []() -> ZuvDatePickerDialog* {
        for (QWidget* w : QApplication::allWidgets())
            if (auto* d = qobject_cast<ZuvDatePickerDialog*>(w); d && d->isVisible())
                return d;
        return nullptr;
    };
    form->fromButton()->setFocus();
    press(Qt::Key_Space);
    ZuvDatePickerDialog* shown = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (shown = picker()) != nullptr; }, 5000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return shown->isAncestorOf(QApplication::focusWidget()); }, 5000));
    settle();
    EXPECT_EQ(shown->selectedDate(), QDate(2025, 1, 1));
    EXPECT_EQ(shown->calendar()->minimumDate(), QDate(2000, 1, 1));
    EXPECT_EQ(shown->calendar()->maximumDate(), QDate::currentDate());
    // Five days on, taken with "U redu": the list of the shorter period.
    for (int day = 0; day < 5; ++day)
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Right);
    for (int i = 0; i < 6; ++i) {
        auto* button = qobject_cast<QPushButton*>(QApplication::focusWidget());
        if (button && button->text() == QStringLiteral("U redu"))
            break;
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    }
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
    ASSERT_TRUE(QTest::qWaitFor([&] { return form->fromButton()->text() == QStringLiteral("Od: 06.01.2025"); }, 5000))
        << form->fromButton()->text().toStdString();
    // Uid 1 came on the 5th.
    ASSERT_TRUE(QTest::qWaitFor([&] { return form->table()->displayedCount() == 1; }, 20000));
    {
        const ZuvDesktopSession s = session();
        EmailReadingStore store(s.masterServerUrl, s.userId, s.operId, folders.path());
        ASSERT_TRUE(QTest::qWaitFor([&] { return store.state(QStringLiteral("view-from")).value_or(QString()) == u"2025-01-06T00:00:00.000"; }));
    }

    form->toButton()->setFocus();
    press(Qt::Key_Space);
    ASSERT_TRUE(QTest::qWaitFor([&] { return (shown = picker()) != nullptr; }, 5000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return shown->isAncestorOf(QApplication::focusWidget()); }, 5000));
    settle();
    EXPECT_EQ(shown->selectedDate(), QDate(2025, 1, 31));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Left);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    ASSERT_TRUE(QTest::qWaitFor([&] { return picker() == nullptr; }, 5000));
    EXPECT_EQ(form->toButton()->text(), QStringLiteral("Do: 31.01.2025"));
}

} // namespace
