// The e-invoice window's synchronisation: a period run and its stop, the status rebuild, the
// background replication, the offer of a missing period at open and the settings of the period.

#include "erac/window/erac_home_page_test_fixture.h"
#include "erac/window/erac_document_tab.h"
#include "erac/window/erac_sync_flow.h"
#include "testing/zuv_on_event.h"
#include "testing/zuv_wait.h"
#include "ui/widgets/zuv_flow_layout.h"

#include <QProgressBar>
#include <QSignalSpy>

using namespace zuv;
using namespace zuv::erac_window_test;
using zuv::test::ZuvServerProcess;

namespace {

// "Podešavanja" pressed from the keys, and the settings dialog once it is shown.
ZuvConfirmDialog* openSettings(EracHomePage* page)
{
    // The key goes to the button itself, and Space clicks a focused push button on release, so
    // this takes the keyboard's path and not the mouse's.
    QPushButton* settings = page->button(QStringLiteral("eracSettings"));
    settings->setFocus();
    QTest::keyClick(settings, Qt::Key_Space);
    // The lambda stores what it finds on each poll, so after a timeout this is still null. Callers
    // assert the result before they reach into the dialog.
    ZuvConfirmDialog* dialog = nullptr;
    waitUntil([&] { return (dialog = visible<ZuvConfirmDialog>(QStringLiteral("eracSyncSettings"))) != nullptr; });
    return dialog;
}

// The date picker a press on one of the period's date buttons opened.
QPointer<ZuvDatePickerDialog> openPicker(QPushButton* date)
{
    // The picker comes back as a QPointer because it may be deleted once it closes. The pointer
    // then turns null by itself, and a caller can ask whether the picker is gone without touching
    // freed memory.
    date->setFocus();
    QTest::keyClick(date, Qt::Key_Space);
    return shownDatePicker();
}

// A day taken in the picker of a date button; true once the button shows it.
bool pickDay(QPushButton* date, QDate day)
{
    QPointer<ZuvDatePickerDialog> picker = openPicker(date);
    // Without a picker there is nothing to take the day in, so the helper reports false and the
    // caller's ASSERT names the failing pick.
    if (!picker)
        return false;
    takeDay(picker, day);
    // The button's text is the proof that the day was accepted: QDate(2025, 3, 4) must read
    // "04.03.2025". The wait covers the time between the choice in the picker and the new text.
    return waitUntil([&] { return date->text() == day.toString(QStringLiteral("dd.MM.yyyy")); });
}

} // namespace

TEST_F(EracWindowTest, APeriodIsSynchronisedAndALongOneStopped)
{
    open();
    // The call is queued on the event loop, so the test body reaches its waits first and watches
    // the run from outside. With m_page as the context object the queued call is dropped if the
    // page is destroyed before it fires.
    QTimer::singleShot(0, m_page, [this] { m_page->syncPeriod(QDate(2025, 3, 16), QDate(2025, 3, 25)); });
    // The progress dialog has to be seen before the wait for an idle page. Until the queued call
    // runs the page is not busy yet, and a lone wait for !busy() could succeed before anything has
    // started.
    ASSERT_TRUE(waitUntil([] { return visible<ZuvConfirmDialog>(QStringLiteral("eracSyncProgress")) != nullptr; }));
    ASSERT_TRUE(waitUntil([this] { return !m_page->busy(); }));
    EXPECT_EQ(m_page->statusText(), QStringLiteral("Sinhronizacija je završena. Lokalno je osveženo 3 slogova."));
    EXPECT_TRUE(ids().contains(QStringLiteral("70010013")));
    m_page->setTab(EracHomePage::Received);
    // The change of tab may start a load of its own, so the ids are read once the page is idle
    // again.
    ASSERT_TRUE(waitUntil([this] { return !m_page->busy(); }));
    EXPECT_TRUE(ids().contains(QStringLiteral("80020007")));
    EXPECT_TRUE(waitUntil([this] { return statusOf(QStringLiteral("80020008")) == u"50"; })) << statusOf(QStringLiteral("80020008")).toStdString();

    // The rest of the year walks for seconds: "Stop" ends it after the day in work.
    QTimer::singleShot(0, m_page, [this] { m_page->syncPeriod(QDate(2025, 3, 26), QDate(2025, 12, 31)); });
    // The second run covers 281 days, 26 March to 31 December, which leaves time to look at the
    // dialog while the job is still working.
    ZuvConfirmDialog* progress = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (progress = visible<ZuvConfirmDialog>(QStringLiteral("eracSyncProgress"))) != nullptr; }));
    // The text begins with "Period: dan" once the run has reported a day. From here on the labels
    // are checked in a dialog that is at work and not in its opening state.
    ASSERT_TRUE(waitUntil([&] { return visible<QLabel>(QStringLiteral("eracSyncPeriod"))->text().startsWith(QStringLiteral("Period: dan")); }));
    // Under each bar its percentage as a small line of its own; the direction line once the job says it.
    const QRegularExpression percent(QStringLiteral("^\\d{1,3}%$"));
    for (const char* name : {"eracSyncDayPercent", "eracSyncItemPercent"}) {
        QLabel* shown = visible<QLabel>(QString::fromLatin1(name));
        ASSERT_TRUE(shown) << name;
        // The value itself depends on the moment, so the form is checked: "7%" and "100%" match,
        // while an empty label or "7 %" does not.
        EXPECT_TRUE(percent.match(shown->text()).hasMatch()) << name << " " << shown->text().toStdString();
        EXPECT_LT(shown->font().pointSizeF(), visible<QLabel>(QStringLiteral("eracSyncMessage"))->font().pointSizeF()) << name;
    }
    // The bars must not draw a text of their own, or the percentage would stand there twice, once
    // in the bar and once in the line below it.
    for (QProgressBar* bar : progress->findChildren<QProgressBar*>())
        EXPECT_FALSE(bar->isTextVisible());
    QLabel* dayPercent = visible<QLabel>(QStringLiteral("eracSyncDayPercent"));
    QProgressBar* dayBar = progress->findChildren<QProgressBar*>().value(0);
    // Both positions are mapped into the dialog before they are compared, because y() alone is
    // relative to a widget's own parent and the label and the bar need not share one.
    EXPECT_GT(dayPercent->mapTo(progress, QPoint()).y(), dayBar->mapTo(progress, QPoint()).y());
    // The direction line is not there from the start, so its appearance is awaited before its text
    // is read.
    ASSERT_TRUE(waitUntil([&] { return visible<QLabel>(QStringLiteral("eracSyncDetail")) != nullptr; }));
    EXPECT_EQ(visible<QLabel>(QStringLiteral("eracSyncDetail"))->text(), QStringLiteral("Smer: primljeni"));
    // The dialog grows for the direction line: the note under it stays whole.
    QLabel* note = progress->findChild<QLabel*>(QStringLiteral("eracSyncStopNote"));
    ASSERT_TRUE(note);
    EXPECT_EQ(note->text(), QStringLiteral("STOP završava samo tekući SEF zahtev ili preuzimanje jednog XML-a, a zatim prekida pre sledećeg dokumenta."));
    ASSERT_TRUE(note);
    // Two things must hold together: the note is at least as high as its wrapped text needs at its
    // present width, and its rectangle lies inside the dialog. The first alone would accept a note
    // pushed over the lower edge. The layout settles through events, hence the wait and not a
    // single check.
    ASSERT_TRUE(waitUntil([&] {
        return note->height() >= note->heightForWidth(note->width()) && progress->rect().contains(QRect(note->mapTo(progress, QPoint()), note->size()));
    })) << note->height() << " of " << note->heightForWidth(note->width());
    test::saveScreenshot(m_window.get(), QStringLiteral("erac_sync_progress"));
    // The screenshot and the checks above need the dialog open, so the stop comes last. The page
    // stays busy after the press until the work in hand has ended, which the next wait covers.
    QPushButton* stop = dialogButton(QStringLiteral("Stop"));
    ASSERT_TRUE(stop);
    QTest::mouseClick(stop, Qt::LeftButton);
    ASSERT_TRUE(waitUntil([this] { return !m_page->busy(); }));
    // How many records were refreshed before the stop depends on the machine's pace; the rest is whole.
    const QRegularExpression stopped(QStringLiteral("^Sinhronizacija je zaustavljena\\. Završeni dokumenti su sačuvani; lokalno je osveženo \\d+ slogova\\.$"));
    EXPECT_TRUE(stopped.match(m_page->statusText()).hasMatch()) << m_page->statusText().toStdString();
    EXPECT_FALSE(visible<ZuvConfirmDialog>(QStringLiteral("eracSyncProgress")));
}

TEST_F(EracWindowTest, ASynchronisationsResultStaysWhenTheReplicationReloadsTheList)
{
    open();
    EracBackgroundSync& replica = EracBackgroundSync::instance();
    // The first pass may reload the list when it ends; the synchronisation starts on an idle page.
    ASSERT_TRUE(waitUntil([&] {
        return replica.status().contextKey == EracBackgroundSync::contextKey(m_page->session()) && !replica.status().running && !m_page->busy();
    }));
    QTimer::singleShot(0, m_page, [this] { m_page->syncPeriod(QDate(2025, 3, 16), QDate(2025, 3, 25)); });
    ASSERT_TRUE(waitUntil([] { return visible<ZuvConfirmDialog>(QStringLiteral("eracSyncProgress")) != nullptr; }));
    ASSERT_TRUE(waitUntil([this] { return !m_page->busy(); }));
    // The line is kept as it stands right after the run and serves as the reference for the
    // comparison at the end. The check on its beginning makes sure that it is the finished result
    // and not some other text that happens to stay.
    const QString result = m_page->statusText();
    ASSERT_TRUE(result.startsWith(QStringLiteral("Sinhronizacija je završena."))) << result.toStdString();
    // A pass still under way is left to end first, so the change posted below is picked up by the
    // pass that refresh() asks for.
    ASSERT_TRUE(waitUntil([&] { return !replica.status().running; }));

    // Another workstation's answer to a received invoice comes with the next pass, which reloads
    // the list under the line.
    EracDocumentTab* documents = m_page->findChild<EracDocumentTab*>();
    ASSERT_TRUE(documents);
    // The spy is set after the synchronisation has ended, so the run's own reloads are not counted
    // and an entry means a reload that came later.
    QSignalSpy reloads(documents, &EracDocumentTab::loaded);
    // The answer is posted straight through a repository, past the page and its list. The server
    // then holds a change that the local list does not know, just as if it came from another
    // machine.
    const auto answer = EracRepository(m_page->session()).postJson(QStringLiteral("/erac/accept-reject"),
                                                                    QJsonObject{{"invoice_id", "80020001"}, {"accepted", true}, {"comment", ""}});
    // The request must be finished before refresh(), otherwise the pass could ask the server
    // before the change is there and end with no changed rows.
    ASSERT_TRUE(waitUntil([&] { return answer.isReady(); }));
    replica.refresh();
    // changedRows > 0 tells the awaited pass from the one before it: a status that is merely
    // completed and idle could still be the old one.
    ASSERT_TRUE(waitUntil([&] { return replica.status().completed && !replica.status().running && replica.status().changedRows > 0; }))
        << replica.status().message.toStdString();
    // The reload has to have happened and ended. Without the spy the comparison could run before
    // the list was touched and would prove nothing about the line surviving it.
    ASSERT_TRUE(waitUntil([&] { return !reloads.isEmpty() && !m_page->busy(); }));
    EXPECT_EQ(m_page->statusText().toStdString(), result.toStdString());
    // The label on the screen is compared as well as the page's own text, since the two could
    // differ if another message were written only to the label.
    QLabel* line = visible<QLabel>(QStringLiteral("eracStatus"));
    ASSERT_TRUE(line);
    EXPECT_EQ(line->text().toStdString(), result.toStdString());
}

TEST_F(EracWindowTest, TheMainOperatorRebuildsADayAndAnotherIsRefused)
{
    open();
    QTimer::singleShot(0, m_page, [this] { m_page->rebuildPeriod(QDate(2025, 3, 3), QDate(2025, 3, 4)); });
    // The beginning of the text is part of the condition because the page is also idle before the
    // queued rebuild starts. Idle and "Rekonstrukcija" together mean that it ran and ended.
    ASSERT_TRUE(waitUntil([this] { return !m_page->busy() && m_page->statusText().startsWith(QStringLiteral("Rekonstrukcija")); }));
    // Both ends of the period count, so 3 to 4 March makes 2 days. The statuses cancelled and the
    // statuses written again are equal in number, 6 and 6: the rebuild puts back as many as it
    // takes away.
    EXPECT_EQ(m_page->statusText(), QStringLiteral("Rekonstrukcija završena: 2 dana, 6 poništenih i 6 ponovo upisanih statusa."));
    EXPECT_TRUE(waitUntil([this] { return statusOf(QStringLiteral("70010004")) == u"50"; })) << statusOf(QStringLiteral("70010004")).toStdString();
    // The page of the first operator is deleted and the fixture's pointer cleared, so that open()
    // below can build a page for operator "02" in the same window and findChild() cannot meet the
    // old one.
    m_page = nullptr;
    delete m_window->findChild<EracHomePage*>();

    // Another operator's page starts nothing: no progress, no request (the server would refuse it).
    open(QStringLiteral("02"));
    const QString before = m_page->statusText();
    // A refused rebuild leaves no dialog and no new text to wait for. The task itself is therefore
    // kept and awaited, and only after its end do the checks that nothing changed mean something.
    QCoro::Task<void> refused = m_page->rebuildPeriod(QDate(2025, 3, 3), QDate(2025, 3, 3));
    ZUV_WAIT(std::move(refused));
    EXPECT_FALSE(m_page->busy());
    EXPECT_EQ(m_page->statusText(), before);
    EXPECT_FALSE(visible<ZuvConfirmDialog>(QStringLiteral("eracRebuildProgress")));
}

TEST_F(EracWindowTest, TheBackgroundReplicationBringsServerChangesAndShowsItsStatus)
{
    open();
    EracBackgroundSync& replica = EracBackgroundSync::instance();
    ASSERT_TRUE(waitUntil([&] { return replica.status().contextKey == EracBackgroundSync::contextKey(m_page->session()) && !replica.status().running; }));
    // A change at SEF made by another workstation reaches this one with the next pass.
    const auto answer = EracRepository(m_page->session()).postJson(QStringLiteral("/erac/accept-reject"),
                                                                    QJsonObject{{"invoice_id", "80020001"}, {"accepted", true}, {"comment", ""}});
    ASSERT_TRUE(waitUntil([&] { return answer.isReady(); }));
    replica.refresh();
    // Exactly one row may change, the invoice accepted above. A higher count would mean that the
    // pass also took rows that were already up to date.
    ASSERT_TRUE(waitUntil([&] { return replica.status().completed && !replica.status().running && replica.status().changedRows == 1; }))
        << replica.status().message.toStdString();
    QLabel* line = visible<QLabel>(QStringLiteral("eracReplicaStatus"));
    ASSERT_TRUE(line);
    // The expected line is built from the status of the same pass, so the test does not depend on
    // how many documents the test server lists. The pass is over, and the figures no longer move
    // between the two reads.
    EXPECT_EQ(line->text(), QStringLiteral("XML2 provera završena: %1; nedostupno / za ponovni pokušaj: %2")
                                .arg(replica.status().checked)
                                .arg(replica.status().unavailable));
    m_page->setTab(EracHomePage::Received);
    EXPECT_TRUE(waitUntil([this] { return statusOf(QStringLiteral("80020001")) == u"50"; }));
    // The first pass brought every listed XML2 into the store; this one found them all intact.
    EXPECT_GT(replica.status().checked, 0);
    // Nothing is downloaded although documents were checked: the pass looks at what is already in
    // the store and fetches only what it lacks.
    EXPECT_EQ(replica.status().downloaded, 0);
    EXPECT_EQ(replica.status().unavailable, 0);
    EXPECT_TRUE(line->text().contains(QStringLiteral("XML2 provera završena: %1; nedostupno / za ponovni pokušaj: 0").arg(replica.status().checked)))
        << line->text().toStdString();
    const EracRepository repository(m_page->session());
    // An empty list would let the loop below pass without checking a single row.
    ASSERT_FALSE(m_page->shownRows().isEmpty());
    for (const EracRow& r : m_page->shownRows())
        EXPECT_TRUE(repository.hasLocalXml2(r)) << r.invoiceId.toStdString();
    // The shared pointer keeps the store alive beyond the replication's stop, so closed() can
    // still be asked at the end of the test.
    const std::shared_ptr<EracDocumentStore> store = repository.documentStore();

    // A pass whose local database belongs to another firm or year gives up and says so.
    LocalDb::instance().close().waitForFinished();
    // The replication waits a while for its local database before it gives up. The shortened wait
    // lets the message appear within the time waitUntil() allows, and the override is undone
    // before the replication is stopped.
    ZuvScopedOverride shortWait = replica.setLocalWaitForTests(300);
    replica.refresh();
    EXPECT_TRUE(waitUntil([&] {
        return !replica.status().running
               && replica.status().message == u"XML2 sinhronizacija: Promenjen server, firma ili godina lokalne baze.";
    })) << replica.status().message.toStdString();
    shortWait.restore();
    replica.stop();
    EXPECT_TRUE(store->closed()) << "a stopped replication leaves nothing that writes into its store";
}

TEST(EracMissingPeriod, TheQuestionNamesThePeriodAndTheLastCheckedDay)
{
    // Blank text as the last checked day counts as no check at all. The question then has four
    // lines and names the whole period from the first to the last date given, here 16.03.2025 -
    // 31.12.2025.
    EXPECT_EQ(EracSyncFlow::missingPeriodQuestion(QDate(2025, 3, 16), QStringLiteral("  "), QDate(2025, 12, 31)),
              (QStringList{QStringLiteral("Za ovu firmu ne postoji evidentirana uspešna SEF provera eRačuna."),
                           QStringLiteral("Radi kontrole podataka prenetih iz ZUV-a"),
                           QStringLiteral("predlaže se provera perioda 16.03.2025 - 31.12.2025."), QStringLiteral("Pokrenuti sinhronizaciju?")}));
    // With a known day the wording changes: "2025-03-15" is shown as 15.03.2025 in the first line,
    // and the period in the second runs from the first argument to the third. value() yields an
    // empty string for an absent line, so a shorter answer fails the comparison and does not
    // crash.
    const QStringList checked = EracSyncFlow::missingPeriodQuestion(QDate(2025, 3, 16), QStringLiteral("2025-03-15"), QDate(2025, 3, 20));
    EXPECT_EQ(checked.value(0), QStringLiteral("SEF eRačuni nisu potvrđeno provereni posle 15.03.2025."));
    EXPECT_EQ(checked.value(1), QStringLiteral("Nedostaje period 16.03.2025 - 20.03.2025."));
    EXPECT_EQ(checked.value(3), QStringLiteral("Pokrenuti sinhronizaciju sada?"));
    // A day that is no ISO date is shown as it came.
    EXPECT_EQ(EracSyncFlow::missingPeriodQuestion(QDate(2025, 1, 1), QStringLiteral(" juče "), QDate(2025, 1, 2)).value(0),
              QStringLiteral("SEF eRačuni nisu potvrđeno provereni posle juče."));
}

TEST_F(EracWindowTest, TheOfferAtOpenProposesTheMissingPeriodAndStartsItOnlyWhenAsked)
{
    // This has to be set before open(), because the offer is made while the page opens. The result
    // is kept in the fixture, so it lives longer than this statement.
    m_pageSettings = EracHomePage::setOffersMissingSync(true);
    open();
    ZuvConfirmDialog* offer = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (offer = visible<ZuvConfirmDialog>(QStringLiteral("eracMissingPeriod"))) != nullptr; }));
    // The texts of all labels are joined before the search, so the check does not depend on which
    // label carries which line of the question.
    QStringList texts;
    for (QLabel* l : offer->findChildren<QLabel*>())
        texts.append(l->text());
    const QString shown = texts.join(u'\n');
    // The proposal starts on the day after the last checked one: 15.03.2025 is checked, so the
    // period begins on 16.03.2025, and it runs to the end of that year.
    EXPECT_TRUE(shown.contains(QStringLiteral("Nedostaje period 16.03.2025 - 31.12.2025."))) << shown.toStdString();
    EXPECT_TRUE(shown.contains(QStringLiteral("SEF eRačuni nisu potvrđeno provereni posle 15.03.2025."))) << shown.toStdString();
    // "Pokreni" carries the synchronisation mark beside its whole word.
    QPushButton* start = dialogButton(QStringLiteral("Pokreni"));
    ASSERT_TRUE(start);
    EXPECT_FALSE(start->icon().isNull());
    EXPECT_TRUE(waitUntil([&] { return test::clippedTexts(offer).isEmpty(); })) << test::clippedTexts(offer).join(u'\n').toStdString();
    test::saveScreenshot(m_window.get(), QStringLiteral("erac_missing_period_offer"));
    QTest::mouseClick(dialogButton(QStringLiteral("Ne sada")), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([] { return !visible<ZuvConfirmDialog>(QStringLiteral("eracMissingPeriod")); }));
    QTest::qWait(100); // a fixed time on purpose: no synchronisation starts within it
    EXPECT_FALSE(visible<ZuvConfirmDialog>(QStringLiteral("eracSyncProgress"))) << "nothing starts without the user";
    EXPECT_FALSE(m_page->busy());
}

TEST_F(EracWindowTest, PokreniInTheOfferAtOpenSynchronisesTheProposedPeriod)
{
    m_pageSettings = EracHomePage::setOffersMissingSync(true);
    open();
    ZuvConfirmDialog* offer = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (offer = visible<ZuvConfirmDialog>(QStringLiteral("eracMissingPeriod"))) != nullptr; }));
    QPushButton* start = dialogButton(QStringLiteral("Pokreni"));
    ASSERT_TRUE(start);
    // Return is sent to "Pokreni" with the focus on it, so the offer is accepted from the
    // keyboard; the other offer test declines by mouse.
    start->setFocus();
    QTest::keyClick(start, Qt::Key_Return);
    ASSERT_TRUE(waitUntil([] { return visible<ZuvConfirmDialog>(QStringLiteral("eracSyncProgress")) != nullptr; }));
    // The proposed period reaches to the end of the year. The stop keeps the test short, and the
    // progress dialog seen just before already shows that the run began.
    QTest::mouseClick(dialogButton(QStringLiteral("Stop")), Qt::LeftButton);
    // The longer limit leaves room for the work in hand to finish, since a stop does not cut it
    // off. The dialog must be gone too, so that nothing of it is left when the fixture is torn
    // down.
    ASSERT_TRUE(waitUntil([this] { return !m_page->busy() && !visible<ZuvConfirmDialog>(QStringLiteral("eracSyncProgress")); }, 30000));
    EXPECT_TRUE(m_page->statusText().startsWith(QStringLiteral("Sinhronizacija je zaustavljena."))) << m_page->statusText().toStdString();
}

TEST_F(EracWindowTest, TheLoginStartsTheSessionsReplicationAndStopsItBeforeClearingTheRegistration)
{
    EracBackgroundSync& replica = EracBackgroundSync::instance();
    // A replication left running by an earlier use of the shared instance would make active() true
    // and spoil the check below, so the test begins from a stopped one.
    replica.stop();
    // The lambda is called on the spot: it changes one field of an ordinary session and lets the
    // result be const. The two sessions of this test thus differ in operApl, apart from the
    // operator named explicitly here.
    const AppSession withoutInvoices = [&] {
        AppSession s = session(QStringLiteral("01"));
        s.operApl = QStringLiteral("Rr");
        return s;
    }();
    QCoro::Task<void> skipped = startEracSessionReplication(withoutInvoices);
    QTest::qWait(50); // a fixed time on purpose: the replication does not start within it
    EXPECT_FALSE(replica.active()) << "an operator without e-invoices has nothing to replicate";

    const AppSession s = session();
    // No page is opened in this test, so the local database the replication works on has to be
    // opened by hand, and for the same session.
    openLocalDb(s);
    QCoro::Task<void> started = startEracSessionReplication(s);
    ASSERT_TRUE(waitUntil([&] { return replica.active() && replica.status().contextKey == EracBackgroundSync::contextKey(s); }));
    // A completed pass is awaited and not just the start, so that the count of checked documents
    // below is final.
    ASSERT_TRUE(waitUntil([&] { return replica.status().completed && !replica.status().running; })) << replica.status().message.toStdString();
    EXPECT_GT(replica.status().checked, 0);
    stopEracSessionReplication();
    // There is no wait here: the replication must already be inactive when the stop returns, since
    // its caller goes on at once.
    EXPECT_FALSE(replica.active());
}

TEST_F(EracWindowTest, TheDeltaStartsAfterTheLastChangeOfTheRecordedEnvironmentOnly)
{
    open();
    const EracRepository repository(m_page->session());
    const QString environment = repository.documentStore()->environment();
    // The choice of the other environment below rests on there being just these two values; with a
    // third, "D" would be taken for the opposite of it.
    ASSERT_TRUE(environment == u"D" || environment == u"M") << environment.toStdString();
    // A row of the other SEF environment, left from before a switch, with a change stamp far ahead.
    const QString other = environment == u"M" ? QStringLiteral("D") : QStringLiteral("M");
    // The insert runs on the local database and is awaited, so the row is in place before the
    // changes are pulled.
    LocalDb::instance()
        .run([other](sql::Database& db) {
            db.execute(QStringLiteral("INSERT INTO erac(eserv, box, id, dt_last) VALUES(?, 'I', '99990001', '2099-12-31 23:59:59.000')"), {other});
        })
        .waitForFinished();
    const auto answer = repository.postJson(QStringLiteral("/erac/accept-reject"), QJsonObject{{"invoice_id", "80020001"}, {"accepted", true}, {"comment", ""}});
    ASSERT_TRUE(waitUntil([&] { return answer.isReady(); }));
    // The pull must take its starting point from rows of the recorded environment. If the row
    // stamped 2099-12-31 counted too, the server would be asked for changes after that moment, the
    // fresh answer to 80020001 would lie before it, and the status would not become 50.
    ZUV_WAIT(repository.pullChanges(QStringLiteral("IN")));
    m_page->setTab(EracHomePage::Received);
    EXPECT_TRUE(waitUntil([this] { return statusOf(QStringLiteral("80020001")) == u"50"; })) << statusOf(QStringLiteral("80020001")).toStdString();
    // The row of the other environment is still in the table but must not appear in the list, so
    // the list is filtered by environment as well.
    EXPECT_FALSE(ids().contains(QStringLiteral("99990001")));
}

TEST_F(EracWindowTest, ARebuildShowsItsDaysAndStopEndsItAfterTheDayInWork)
{
    open();
    QTimer::singleShot(0, m_page, [this] { m_page->rebuildPeriod(QDate(2025, 3, 1), QDate(2025, 3, 31)); });
    ZuvConfirmDialog* progress = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (progress = visible<ZuvConfirmDialog>(QStringLiteral("eracRebuildProgress"))) != nullptr; }));
    QLabel* text = visible<QLabel>(QStringLiteral("eracRebuildText"));
    // Either beginning will do: "Obrada" while a day is in work, "Završen" once it is done. The
    // job moves on while the test polls, and which one is caught depends on the pace.
    ASSERT_TRUE(waitUntil([&] { return text->text().startsWith(QStringLiteral("Obrada ")) || text->text().startsWith(QStringLiteral("Završen ")); }));
    // Both forms are accepted whole, such as "Obrada 05.03.2025 — dan 5 od 31..." or "Završen
    // 05.03.2025 — 5 od 31 dana.". The text may pass from one to the other between the wait and
    // this read.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^(Obrada \\d\\d\\.03\\.2025 — dan \\d+ od 31\\.\\.\\.|Završen \\d\\d\\.03\\.2025 — \\d+ od 31 dana\\.)$"))
                    .match(text->text())
                    .hasMatch())
        << text->text().toStdString();
    test::saveScreenshot(m_window.get(), QStringLiteral("erac_rebuild_progress"));
    // This dialog spells its button "STOP", the synchronisation's dialog spells it "Stop"; the
    // test asks for the text as each shows it.
    QPushButton* stop = dialogButton(QStringLiteral("STOP"));
    ASSERT_TRUE(stop);
    EXPECT_FALSE(stop->icon().isNull()); // the stop mark beside its word
    stop->setFocus();
    QTest::keyClick(stop, Qt::Key_Space);
    ASSERT_TRUE(waitUntil([this] { return !m_page->busy(); }, 60000));
    // The number of finished days is captured from the text because it varies from run to run. It
    // must stay below 31, or the rebuild would have reached its end and the stop would have ended
    // nothing.
    const auto m = QRegularExpression(QStringLiteral("^Rekonstrukcija je zaustavljena posle (\\d+) od 31 dana\\. Završene promene su sačuvane\\.$"))
                       .match(m_page->statusText());
    ASSERT_TRUE(m.hasMatch()) << m_page->statusText().toStdString();
    EXPECT_LT(m.captured(1).toInt(), 31);
    EXPECT_FALSE(visible<ZuvConfirmDialog>(QStringLiteral("eracRebuildProgress")));
}

TEST_F(EracWindowTest, TheSettingsProposeThePeriodAndAskBeforeTheMainOperatorsRebuild)
{
    open();
    ZuvConfirmDialog* dialog = openSettings(m_page);
    ASSERT_TRUE(dialog);
    bool heading = false;
    for (QLabel* l : dialog->findChildren<QLabel*>())
        heading = heading || l->text() == u"Period provere statusa dokumenata:";
    EXPECT_TRUE(heading);
    QPushButton* from = visible<QPushButton>(QStringLiteral("eracSyncFrom"));
    QPushButton* to = visible<QPushButton>(QStringLiteral("eracSyncTo"));
    ASSERT_TRUE(from && to);
    // Text in any other form gives an invalid date, which the next check reports, so the order of
    // the two dates is compared on real days and not on strings.
    const auto dateOf = [](QPushButton* b) { return QDate::fromString(b->text(), QStringLiteral("dd.MM.yyyy")); };
    EXPECT_TRUE(dateOf(from).isValid()) << from->text().toStdString();
    EXPECT_LE(dateOf(from), dateOf(to));
    // The picker offers the days from 1 January 2021 to yesterday, today never; cancelled, it
    // changes nothing.
    const QString before = to->text();
    QPointer<ZuvDatePickerDialog> picker = openPicker(to);
    ASSERT_TRUE(picker);
    EXPECT_EQ(picker->calendar()->minimumDate(), QDate(2021, 1, 1));
    EXPECT_EQ(picker->calendar()->maximumDate(), QDate::currentDate().addDays(-1));
    test::saveScreenshot(m_window.get(), QStringLiteral("erac_sync_settings_picker"));
    QTest::keyClick(picker, Qt::Key_Escape);
    // A picker that was deleted and one that is merely hidden both count as closed; the QPointer
    // makes the first test possible.
    ASSERT_TRUE(waitUntil([&] { return !picker || !picker->isVisible(); }));
    EXPECT_EQ(to->text(), before);
    // A from date after the to date takes the to date along; a to date before the from date the
    // from date.
    ASSERT_TRUE(pickDay(to, QDate(2025, 3, 1)));
    ASSERT_TRUE(pickDay(from, QDate(2025, 3, 4)));
    EXPECT_EQ(to->text(), QStringLiteral("04.03.2025"));
    ASSERT_TRUE(pickDay(to, QDate(2025, 3, 2)));
    EXPECT_EQ(from->text(), QStringLiteral("02.03.2025"));
    // Two days picked, then the rebuild, which asks first.
    ASSERT_TRUE(pickDay(from, QDate(2025, 3, 3)));
    ASSERT_TRUE(pickDay(to, QDate(2025, 3, 4)));
    EXPECT_EQ(from->text(), QStringLiteral("03.03.2025"));
    QPushButton* rebuild = visible<QPushButton>(QStringLiteral("eracSettingsRebuild"));
    ASSERT_TRUE(rebuild);
    QTest::mouseClick(rebuild, Qt::LeftButton);
    ZuvConfirmDialog* question = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (question = visible<ZuvConfirmDialog>(QStringLiteral("eracRebuildQuestion"))) != nullptr; }));
    // The question must name the very days picked above, which shows that the dialog's period
    // reached it and not the one proposed at opening.
    bool asked = false;
    for (QLabel* l : question->findChildren<QLabel*>())
        asked = asked
                || l->text() == u"Statusi za period 03.03.2025 - 04.03.2025 biće ponovo izgrađeni iz postojećih Day fajlova na WEB serveru. Nastaviti?";
    EXPECT_TRUE(asked);
    QTest::mouseClick(dialogButton(QStringLiteral("Nastavi")), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([this] { return !m_page->busy() && m_page->statusText().startsWith(QStringLiteral("Rekonstrukcija")); }));
    // The figures equal those of the rebuild started directly for the same two days, so the way
    // through the settings hands over the same period.
    EXPECT_EQ(m_page->statusText(), QStringLiteral("Rekonstrukcija završena: 2 dana, 6 poništenih i 6 ponovo upisanih statusa."));
    m_page = nullptr;
    delete m_window->findChild<EracHomePage*>();

    // Another operator synchronises from here but is not offered the rebuild.
    open(QStringLiteral("02"));
    // For this operator the dialog opens with the synchronisation button present, so the absent
    // rebuild button is a matter of rights and not of a dialog that failed to show.
    ASSERT_TRUE(openSettings(m_page));
    EXPECT_TRUE(visible<QPushButton>(QStringLiteral("eracSettingsSync")));
    EXPECT_FALSE(visible<QPushButton>(QStringLiteral("eracSettingsRebuild")));
    QTest::mouseClick(dialogButton(QStringLiteral("Zatvori")), Qt::LeftButton);
    EXPECT_TRUE(waitUntil([] { return !visible<ZuvConfirmDialog>(QStringLiteral("eracSyncSettings")); }));
}

TEST_F(EracWindowTest, TheSettingsPeriodLineWrapsWhenNarrowAndItsButtonsCarryTheirMarks)
{
    open();
    ZuvConfirmDialog* dialog = openSettings(m_page);
    ASSERT_TRUE(dialog);
    QPushButton* sync = visible<QPushButton>(QStringLiteral("eracSettingsSync"));
    QPushButton* rebuild = visible<QPushButton>(QStringLiteral("eracSettingsRebuild"));
    ASSERT_TRUE(sync && rebuild);
    EXPECT_FALSE(sync->icon().isNull());
    EXPECT_FALSE(rebuild->icon().isNull());
    QWidget* row = visible<QWidget>(QStringLiteral("eracSyncPeriodRow"));
    ASSERT_TRUE(row);
    // The cast gives null for any other kind of layout, so the test stops here and does not ask a
    // plain layout for its line count.
    auto* flow = dynamic_cast<ZuvFlowLayout*>(row->layout());
    ASSERT_TRUE(flow);
    // At the dialog's width the dates and "Sinhronizacija" stand on one line, each date 145 wide.
    EXPECT_EQ(flow->lineCount(), 1);
    EXPECT_EQ(visible<QPushButton>(QStringLiteral("eracSyncFrom"))->width(), 145);
    EXPECT_EQ(sync->geometry().top(), visible<QPushButton>(QStringLiteral("eracSyncTo"))->geometry().top());
    EXPECT_TRUE(test::clippedTexts(dialog).isEmpty()) << test::clippedTexts(dialog).join(u'\n').toStdString();
    test::saveScreenshot(dialog, QStringLiteral("erac_sync_settings"));
    // Narrower than the line, the button goes onto a line of its own instead of being cut.
    const int oneLine = flow->heightForWidth(680);
    // The same content needs more height at 340 than at 680. Two dates of 145 take 290 of the 340,
    // and the 50 left over, less the spacing, are too few for the button.
    EXPECT_GT(flow->heightForWidth(340), oneLine);
    row->setMinimumWidth(0);
    // The fixed width holds the row at 340 whatever the dialog's own layout would give it, so the
    // wrapping is seen on the real widgets and not just in the computed height.
    row->setFixedWidth(340);
    ASSERT_TRUE(waitUntil([&] { return flow->lineCount() > 1; }));
    EXPECT_GT(sync->geometry().top(), visible<QPushButton>(QStringLiteral("eracSyncFrom"))->geometry().top());
    QTest::mouseClick(dialogButton(QStringLiteral("Zatvori")), Qt::LeftButton);
    EXPECT_TRUE(waitUntil([] { return !visible<ZuvConfirmDialog>(QStringLiteral("eracSyncSettings")); }));
}

TEST_F(EracWindowTest, TheSettingsFitANarrowWindowWholeAndWrapTheirPeriodLineThere)
{
    open();
    for (const int windowWidth : {640, 520}) {
        // The window's own minimum is lifted so that it can shrink to the tested width. A layout
        // may still hold it wider, which is why the failure text prints the least widths of the
        // window and the page.
        m_window->setMinimumSize(0, 0);
        m_window->resize(windowWidth, 560);
        ASSERT_TRUE(waitUntil([&] { return m_window->width() == windowWidth; }))
            << m_window->width() << " least " << m_window->minimumSizeHint().width() << " page " << m_page->minimumSizeHint().width();
        // The dialog is opened anew for each width and closed at the end of the pass, so its first
        // layout is already made for the narrow window.
        ZuvConfirmDialog* dialog = openSettings(m_page);
        ASSERT_TRUE(dialog) << windowWidth;
        QWidget* row = visible<QWidget>(QStringLiteral("eracSyncPeriodRow"));
        auto* flow = dynamic_cast<ZuvFlowLayout*>(row->layout());
        ASSERT_TRUE(flow);
        QPushButton* from = visible<QPushButton>(QStringLiteral("eracSyncFrom"));
        QPushButton* sync = visible<QPushButton>(QStringLiteral("eracSettingsSync"));
        // The dialog lies inside the window, every text of it whole; where the line has no room
        // "Sinhronizacija" goes under the dates.
        const auto settled = [&] {
            // The dialog's corner is mapped into the window's coordinates, and the whole rectangle
            // must lie within the window. Clipped texts are asked for in the same condition,
            // because a dialog squeezed to fit could pass the first half alone.
            const QRect box(dialog->mapTo(m_window.get(), QPoint(0, 0)), dialog->size());
            return m_window->rect().contains(box) && test::clippedTexts(dialog).isEmpty();
        };
        EXPECT_TRUE(waitUntil(settled)) << windowWidth << ": " << dialog->width() << " wide; "
                                        << test::clippedTexts(dialog).join(u'\n').toStdString();
        EXPECT_EQ(from->width(), 145);
        // With the theme's narrow dialog inset the line fits even the narrowest window this page
        // takes (515); where it does not, "Sinhronizacija" stands under the dates, never cut.
        if (windowWidth == 520)
            EXPECT_TRUE(waitUntil([&] {
                // Both outcomes are allowed at 520: on one line the button must lie wholly inside
                // the row, on two it must stand lower than the dates. At 640 the single line is
                // required.
                return flow->lineCount() == 1 ? row->rect().contains(sync->geometry())
                                              : sync->geometry().top() > from->geometry().top();
            }));
        else
            EXPECT_EQ(flow->lineCount(), 1);
        test::saveScreenshot(m_window.get(), QStringLiteral("erac_sync_settings_%1").arg(windowWidth));
        QTest::mouseClick(dialogButton(QStringLiteral("Zatvori")), Qt::LeftButton);
        ASSERT_TRUE(waitUntil([] { return !visible<ZuvConfirmDialog>(QStringLiteral("eracSyncSettings")); }));
    }
}

// The replication's reload of the list greys the buttons under it while it reads; the keyboard
// stays on "Pretraga / Filter" where the user put it, so the next Space opens the search.
TEST_F(EracWindowTest, TheListsReloadLeavesTheKeysOnTheSearchButton)
{
    open();
    QPushButton* search = m_page->button(QStringLiteral("eracSearch"));
    search->setFocus();
    // The starting point is asserted, since the later check that the focus is on the button would
    // say little if it had not been there before the reload.
    ASSERT_EQ(QApplication::focusWidget(), search);
    int greyed = 0;
    // EnabledChange comes both when the button is greyed and when it is enabled again, so the
    // state is read in the handler and just the greying is counted. The watcher is in place before
    // load(), or a quick reload could slip past it.
    test::ZuvOnEvent disabled(search, QEvent::EnabledChange, [&] {
        if (!search->isEnabled())
            ++greyed;
    });
    m_page->load();
    // The count is part of the condition because the button is enabled before the reload too. Qt
    // takes the focus from a widget that is disabled, so one greying followed by enabling is the
    // case in which the page has to bring the focus back.
    ASSERT_TRUE(waitUntil([&] { return greyed >= 1 && search->isEnabled() && !m_page->busy(); })) << greyed;
    EXPECT_EQ(QApplication::focusWidget(), search)
        << (QApplication::focusWidget() ? QApplication::focusWidget()->objectName().toStdString() : "no focus");
    // The key goes to whatever holds the focus and not to the search button by name, so the dialog
    // opens only if the user's next Space would open it.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
    EXPECT_TRUE(waitUntil([] { return visible<ZuvConfirmDialog>(QStringLiteral("eracSearchDialog")) != nullptr; }));
    // The dialog is closed only if it came up; after a failed check above, Escape would go to some
    // other widget.
    if (visible<ZuvConfirmDialog>(QStringLiteral("eracSearchDialog"))) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        EXPECT_TRUE(waitUntil([] { return !visible<ZuvConfirmDialog>(QStringLiteral("eracSearchDialog")); }));
    }
}
