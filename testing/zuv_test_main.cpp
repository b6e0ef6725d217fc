// The one main of every test program: a QApplication on the offscreen platform, so that widget
// tests run real widgets without a display.
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <gmock/gmock.h>

#include <cstdio>
#include <optional>

namespace {

// Work a test leaves queued (a dialog's answer resumed from the event loop after its window went,
// deferred deletes) runs when that test ends, not inside the next one or never: a coroutine still
// waiting at exit would be reported as a leak and its effects would land in another test.
class DrainEventsAfterEachTest : public ::testing::EmptyTestEventListener
{
    void OnTestEnd(const ::testing::TestInfo&) override
    {
        QElapsedTimer clock;
        clock.start();
        do {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            QCoreApplication::processEvents(QEventLoop::AllEvents);
        } while (clock.elapsed() < 5);
    }
};

} // namespace

// The exit code of a run whose tests all skipped themselves; cmake/zuv.cmake tells CTest.
constexpr int kAllSkipped = 77;

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Keep tests away from the user's real settings, folders and credential store.
    qputenv("ZUV_CREDENTIAL_STORE", "file");
    // Each test program gets settings and data folders of its own: test programs run side by side,
    // and a preference one wrote (a port, a switch) must not carry over into another's start. A
    // child the program starts (a death test runs one) keeps its parent's folders; the parent
    // removes them.
    static std::optional<QTemporaryDir> home;
    QString folders = qEnvironmentVariable("ZUV_TEST_HOME");
    if (folders.isEmpty()) {
        home.emplace(QDir::tempPath() + QStringLiteral("/zuv-test-home-XXXXXX"));
        if (!home->isValid()) {
            std::fprintf(stderr, "cannot make a settings folder for the test: %s\n", qPrintable(home->errorString()));
            return 1;
        }
        folders = home->path();
        qputenv("ZUV_TEST_HOME", QFile::encodeName(folders));
    }
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(folders + QStringLiteral("/config")));
    qputenv("XDG_DATA_HOME", QFile::encodeName(folders + QStringLiteral("/share")));
    QApplication app(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("ZUVWEB-test"));
    ::testing::InitGoogleMock(&argc, argv);
    ::testing::UnitTest::GetInstance()->listeners().Append(new DrainEventsAfterEachTest);
    const int failed = RUN_ALL_TESTS();
    // CTest reads a run whose every test skipped itself (a missing tool) as skipped by this code.
    // It must not go by the "[  SKIPPED ]" line: a test suite whose set-up failed prints that too,
    // for each of its tests, and that run failed.
    const ::testing::UnitTest* unit = ::testing::UnitTest::GetInstance();
    if (failed == 0 && unit->test_to_run_count() > 0 && unit->skipped_test_count() == unit->test_to_run_count())
        return kAllSkipped;
    return failed;
}
