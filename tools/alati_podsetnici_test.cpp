// The reminder store shared by processes: two programs adding at once keep every reminder, a change
// from one is merged into the other's, a damaged list is kept aside, an alert is claimed once and a
// snooze is still there after a restart.

#include "tools/alati_podsetnici.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

using namespace zuv;

namespace {

// Builds a reminder from its id alone, so that whole lists can be compared by id. Its time of 9:30
// is the minute the claim test sets its clock to.
AlatiPodsetnik daily(const QString& id)
{
    AlatiPodsetnik r;
    r.id = id;
    r.poruka = QStringLiteral("Podsetnik ") + id;
    r.vreme = QTime(9, 30);
    r.ponavljanje = PodsetnikPonavljanje::dnevno;
    return r;
}

QStringList ids(const QList<AlatiPodsetnik>& list)
{
    QStringList out;
    for (const AlatiPodsetnik& r : list)
        out << r.id;
    return out;
}

// Every test gets a fresh temporary directory as APPDATA, set before its stores are created and
// put back afterwards. Stores within one test therefore meet in the same files, while tests do not
// see each other's.
class AlatiPodsetniciStoreTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        m_oldAppData = qgetenv("APPDATA");
        qputenv("APPDATA", m_dir.path().toUtf8());
    }
    void TearDown() override { qputenv("APPDATA", m_oldAppData); }
    QTemporaryDir m_dir;
    QByteArray m_oldAppData;
};

// Shared by the parent and the child, so a complete list holds 2 * 150 = 300 reminders.
constexpr int kEach = 150;

} // namespace

// The other process of AddingFromTwoProcessesKeepsBoth; does nothing unless started by it.
TEST(AlatiPodsetniciChild, AddsItsReminders)
{
    // The variable is both the switch and the id prefix. In an ordinary run of the whole suite it
    // is unset and this test adds nothing.
    const QByteArray prefix = qgetenv("ZUV_PODSETNICI_CHILD");
    if (prefix.isEmpty())
        GTEST_SKIP() << "started only by the two-process test";
    AlatiPodsetniciStore store;
    store.ucitaj();
    for (int i = 0; i < kEach; ++i)
        store.dodaj(daily(QString::fromLatin1(prefix) + QString::number(i)));
}

TEST_F(AlatiPodsetniciStoreTest, AddingFromTwoProcessesKeepsBoth)
{
    AlatiPodsetniciStore store;
    store.ucitaj();
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // A prefix other than the parent's "prvi-" keeps all ids distinct, so a lost reminder shows as
    // a missing id.
    env.insert(QStringLiteral("ZUV_PODSETNICI_CHILD"), QStringLiteral("drugi-"));
    // The child has to work on the same directory, or the two would never compete for one list.
    env.insert(QStringLiteral("APPDATA"), m_dir.path());
    child.setProcessEnvironment(env);
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=AlatiPodsetniciChild.AddsItsReminders")});
    // Waits for the start only, so that the parent's additions can overlap with the child's.
    ASSERT_TRUE(child.waitForStarted(10000));
    for (int i = 0; i < kEach; ++i)
        store.dodaj(daily(QStringLiteral("prvi-") + QString::number(i)));
    ASSERT_TRUE(child.waitForFinished(60000));
    // A skipped test also exits with 0, so this only rules out a failed child; the counts below
    // prove that it added its reminders.
    ASSERT_EQ(child.exitCode(), 0) << child.readAllStandardOutput().toStdString();

    // A fresh store shows what was really stored, not what the first one still holds in memory.
    AlatiPodsetniciStore restarted;
    restarted.ucitaj();
    const QStringList all = ids(restarted.stavke());
    EXPECT_EQ(all.size(), 2 * kEach);
    for (int i = 0; i < kEach; ++i) {
        EXPECT_TRUE(all.contains(QStringLiteral("prvi-") + QString::number(i)));
        EXPECT_TRUE(all.contains(QStringLiteral("drugi-") + QString::number(i)));
    }
}

TEST_F(AlatiPodsetniciStoreTest, AChangeIsMergedIntoWhatAnotherProcessStored)
{
    AlatiPodsetniciStore first;
    AlatiPodsetniciStore second;
    first.ucitaj();
    second.ucitaj();
    first.dodaj(daily(QStringLiteral("a")));
    second.dodaj(daily(QStringLiteral("b"))); // second never loaded "a"
    EXPECT_EQ(ids(second.stavke()), (QStringList{QStringLiteral("a"), QStringLiteral("b")}));
    // The first store has not loaded "b" since the second added it, yet the change has to reach
    // it.
    first.postaviAktivan(QStringLiteral("b"), false);
    second.obrisi(QStringLiteral("a"));
    // Changing an id that is not stored must not add it: the third store finds "b" alone.
    first.izmeni(daily(QStringLiteral("nepoznat")));
    AlatiPodsetniciStore third;
    third.ucitaj();
    ASSERT_EQ(ids(third.stavke()), QStringList{QStringLiteral("b")});
    EXPECT_FALSE(third.stavke().first().aktivan);
}

TEST_F(AlatiPodsetniciStoreTest, UnreadableEntriesAndListsAreKept)
{
    // QFile creates the file but not its directories, so the path has to exist first.
    QDir().mkpath(QFileInfo(AlatiPodsetniciStore::filePath()).absolutePath());
    // The list is JSON text kept as a string inside the outer JSON object. Here "b" has a word as
    // its hour and cannot be read, while entries with nothing but an id can.
    const QString stored = QStringLiteral(R"([{"id":"a"},{"id":"b","sat":"devet"},{"id":"c"}])");
    {
        QFile f(AlatiPodsetniciStore::filePath());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QJsonDocument(QJsonObject{{AlatiPodsetniciStore::key(), stored}}).toJson());
    }
    AlatiPodsetniciStore store;
    store.ucitaj();
    EXPECT_TRUE(store.ucitano());
    EXPECT_EQ(ids(store.stavke()), (QStringList{QStringLiteral("a"), QStringLiteral("c")}));
    // Deleting "a" makes the store write the list again, which is where the unreadable "b" could
    // get lost.
    store.obrisi(QStringLiteral("a"));
    QFile f(AlatiPodsetniciStore::filePath());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QString after = QJsonDocument::fromJson(f.readAll()).object().value(AlatiPodsetniciStore::key()).toString();
    EXPECT_TRUE(after.contains(QStringLiteral(R"("sat":"devet")"))) << after.toStdString();
    f.close();

    // A list that is no JSON array is set aside under its own key before the first write.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QJsonDocument(QJsonObject{{AlatiPodsetniciStore::key(), QStringLiteral("[{oštećeno")}}).toJson());
    f.close();
    // Loading again replaces the "c" still in memory with what the damaged text yields, which is
    // nothing.
    store.ucitaj();
    EXPECT_TRUE(store.stavke().isEmpty());
    store.dodaj(daily(QStringLiteral("novi")));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(QJsonDocument::fromJson(f.readAll()).object().value(QStringLiteral("alati_podsetnici_v1_neispravno")).toString(),
              QStringLiteral("[{oštećeno"));
}

TEST_F(AlatiPodsetniciStoreTest, AnAlertIsClaimedOnceAndASnoozeOutlivesARestart)
{
    AlatiPodsetniciStore one;
    AlatiPodsetniciStore two;
    one.ucitaj();
    two.ucitaj();
    one.dodaj(daily(QStringLiteral("a")));
    const QDateTime nine30(QDate(2028, 2, 29), QTime(9, 30, 1));
    EXPECT_TRUE(one.zauzmiJavljanje(QStringLiteral("a"), nine30));
    // 9:30:21 lies in the minute already claimed at 9:30:01, so the other store is refused.
    EXPECT_FALSE(two.zauzmiJavljanje(QStringLiteral("a"), nine30.addSecs(20)));
    // A claim covers one occurrence, not the reminder: the next day's 9:30 can be claimed again.
    EXPECT_TRUE(two.zauzmiJavljanje(QStringLiteral("a"), nine30.addDays(1)));

    AlatiPodsetnik snooze = daily(QStringLiteral("snooze_a_1835253300000"));
    snooze.ponavljanje = PodsetnikPonavljanje::jednom;
    snooze.datum = nine30;
    snooze.vreme = QTime(9, 35);
    one.odlozi(snooze);
    AlatiPodsetniciStore restarted;
    restarted.ucitaj();
    ASSERT_EQ(restarted.odlozeni().size(), 1);
    EXPECT_EQ(restarted.odlozeni().first(), snooze);
    // Snoozed copies are kept apart from the reminders, so the list shown to the user does not
    // grow.
    EXPECT_EQ(ids(restarted.stavke()), QStringList{QStringLiteral("a")});
    restarted.ukloniOdlozene(snooze.id);
    // The first store sees the other's removal only after it has read the list again.
    one.ucitaj();
    EXPECT_TRUE(one.odlozeni().isEmpty());
}
