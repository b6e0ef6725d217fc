#pragma once

// What the e-invoice window's tests share: the waits and look-ups of shown widgets, and the
// fixture over the real zuv_server and local database with the page it opens.

#include "erac/window/erac_home_page.h"

#include "app/local_db/local_db.h"
#include "app/login/login_screen.h"
#include "app/server/server_test_support.h"
#include "erac/register/erac_background_sync.h"
#include "erac/register/erac_local_db_test_support.h"
#include "erac/register/erac_repository.h"
#include "auto_posting/auto_posting_services.h"
#include "auto_posting/auto_posting_single_document.h"
#include "erac/window/erac_detail_dialog.h"
#include "erac/window/erac_document_posting.h"
#include "erac/window/service_key_status_banner.h"
#include "platform/sql/sqlite_db.h"
#include "ui/desktop/zuv_posting_refresh.h"
#include "reports/screens/zuv_report_question_dialogs.h"
#include "ui/desktop/desktop_test_support.h"
#include "ui/desktop/table_window_preferences.h"
#include "app/desktop/zuv_native_preview.h"
#include "ui/desktop/zuv_confirm_dialog.h"
#include "ui/desktop/zuv_services.h"
#include "app/desktop/zuv_module_services.h"
#include "ui/table/zuv_fixed_scroll_bar.h"
#include "ui/table/zuv_date_picker_dialog.h"
#include "ui/table/zuv_table.h"
#include "code_lists/common/zuv_row_picker.h"
#include "testing/erac_test_support.h"
#include "testing/zuv_server_process.h"
#include "testing/zuv_server_test_call.h"
#include "testing/zuv_test_support.h"
#include "testing/zuv_wait.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QCryptographicHash>
#include <QDateEdit>
#include <QCalendarWidget>
#include <QListWidget>
#include <QMenu>
#include <QCoro/QCoroTask>
#include <QCoro/QCoroSignal>
#include <QDirIterator>
#include <QRegularExpression>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QProgressBar>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QTabBar>
#include <QWheelEvent>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>

namespace zuv::erac_window_test {

// A wheel step over a list's viewport, turned towards the user (down) or away (up).
inline void wheelOver(QWidget* viewport, QPoint at, bool down)
{
    QWheelEvent event(at, viewport->mapToGlobal(at), QPoint(), QPoint(0, down ? -120 : 120), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(viewport, &event);
}

using zuv::test::ZuvServerProcess;

inline bool waitUntil(const std::function<bool()>& condition, int milliseconds = 30000)
{
    return QTest::qWaitFor([&] { return condition(); }, milliseconds);
}

template <typename T>
T* findVisible()
{
    for (QWidget* w : QApplication::allWidgets())
        if (auto* t = qobject_cast<T*>(w); t && t->isVisible())
            return t;
    return nullptr;
}

template <typename T>
T* visible(const QString& name)
{
    for (QWidget* w : QApplication::allWidgets())
        if (w->objectName() == name && w->isVisible())
            if (auto* t = qobject_cast<T*>(w))
                return t;
    return nullptr;
}

// The open alert dialog that offers a button with this text, and the button.
inline QPushButton* dialogButton(const QString& text)
{
    for (QWidget* w : QApplication::allWidgets())
        if (auto* dialog = qobject_cast<ZuvConfirmDialog*>(w); dialog && dialog->isVisible())
            for (QAbstractButton* b : dialog->actions())
                if (b->text() == text && b->isVisible())
                    return qobject_cast<QPushButton*>(b);
    return nullptr;
}

// The date picker once it is shown, or null.
inline QPointer<ZuvDatePickerDialog> shownDatePicker()
{
    QPointer<ZuvDatePickerDialog> picker;
    waitUntil([&] { return (picker = findVisible<ZuvDatePickerDialog>()) != nullptr; });
    return picker;
}

// A day taken in the shown picker, as a click on the day and "U redu" take it.
inline void takeDay(ZuvDatePickerDialog* picker, const QDate& day)
{
    picker->calendar()->setSelectedDate(day);
    picker->dayChanged(day);
    picker->confirm();
}

// A day chosen in the date picker a click on the field opened; false when the field does not show it.
inline bool pickDay(QLineEdit* field, const QDate& day)
{
    QTest::mouseClick(field, Qt::LeftButton);
    QPointer<ZuvDatePickerDialog> picker = shownDatePicker();
    if (!picker)
        return false;
    takeDay(picker, day);
    // The field shows the day once the picker's answer has reached the form.
    return waitUntil([&] { return field->text() == day.toString(QStringLiteral("dd.MM.yyyy")); });
}


// Whether a grid cell shows a ticked check box as painted: inside the box's frame, centred in the
// cell, the tick is the only dark ink (the box is filled white whatever the row's ground).
inline bool paintedTick(ZuvTable* grid, int row, int column)
{
    const QSize indicator(grid->style()->pixelMetric(QStyle::PM_IndicatorWidth), grid->style()->pixelMetric(QStyle::PM_IndicatorHeight));
    QRect inside(QPoint(), indicator);
    inside.moveCenter(grid->cellRect(row, column).center());
    const QImage box = grid->viewport()->grab(inside.adjusted(3, 3, -3, -3)).toImage();
    int dark = 0;
    for (int y = 0; y < box.height(); ++y)
        for (int x = 0; x < box.width(); ++x)
            dark += qGray(box.pixel(x, y)) < 110 ? 1 : 0;
    return dark > 2;
}

// The "Zatvori" of the detail's open message box: a message with that one action.
inline QPushButton* messageClose()
{
    for (QWidget* w : QApplication::allWidgets())
        if (auto* dialog = qobject_cast<ZuvConfirmDialog*>(w); dialog && dialog->isVisible() && dialog->actions().size() == 1
                                                               && dialog->findChild<QLabel*>(QStringLiteral("zuvDialogText")))
            if (QAbstractButton* b = dialog->actions().first(); b->text() == u"Zatvori" && b->isVisible())
                return qobject_cast<QPushButton*>(b);
    return nullptr;
}

// Closes the detail's open message ("Zatvori") and gives its text.
inline QString acknowledge()
{
    QPushButton* ok = nullptr;
    waitUntil([&] { return (ok = messageClose()) != nullptr; });
    if (!ok)
        return QStringLiteral("<no message>");
    QStringList texts;
    QPointer<QWidget> message(ok);
    for (QWidget* p = ok; p; p = p->parentWidget())
        if (auto* dialog = qobject_cast<ZuvConfirmDialog*>(p)) {
            message = dialog;
            for (QLabel* l : dialog->findChildren<QLabel*>())
                if (!l->text().isEmpty())
                    texts.append(l->text());
            break;
        }
    QTest::mouseClick(ok, Qt::LeftButton);
    // The next step meets the screen without the message.
    waitUntil([&] { return !message || !message->isVisible(); });
    return texts.join(u'\n');
}

class EracWindowTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_server = std::make_unique<ZuvServerProcess>();
        ASSERT_TRUE(m_server->isRunning()) << m_server->error().toStdString();
        test::addEracTestOperators(*m_server);
        m_folders = std::make_unique<test::TempFolders>();
        m_window = test::shownWindow(QSize(1400, 900));
        m_pageSettings = EracHomePage::setSizesMainWindow(false);
        m_pageSettings = EracHomePage::setOffersMissingSync(false);
        new QVBoxLayout(m_window.get());
        // What the dialogs would show and save is read from here, the window's desktop.
        EracDetailDesktop desktop;
        desktop.pdfViewer = [this](QByteArray pdf, QWidget*, QString fileName, QString) -> QCoro::Task<void> {
            m_shownPdfs.append({fileName, pdf});
            co_return;
        };
        desktop.saveLocation = [this](QWidget*, const QString& suggested, const QString&) { return m_saveDir.filePath(suggested); };
        m_services = new ZuvServices(m_window.get());
        m_services->provide(std::move(desktop));
    }
    void TearDown() override
    {
        m_page = nullptr;
        m_window.reset();
        LocalDb::instance().close().waitForFinished();
    }

    AppSession session(const QString& operId = QStringLiteral("00"))
    {
        AppSession s;
        s.userId = ZuvServerProcess::demoUserId();
        s.operId = operId;
        s.token = server::test::login(m_server->url(), test::eracOperatorUserName(operId), m_server->demoPassword(), operId);
        s.masterServerUrl = m_server->url();
        s.workServerUrl = m_server->url();
        s.storedFirmId = ZuvServerProcess::demoFirmId();
        s.storedFirmName = QStringLiteral("Demo Trgovina d.o.o.");
        s.posGod = QStringLiteral("2025");
        s.hasYearDatabase = true;
        s.operApl = operId == u"00" ? QStringLiteral("RFKZrfeox") : QStringLiteral("e");
        s.eracCanAcceptReject = s.eracCanStorno = s.eracCanPoveziArtikle = true;
        // The document store and the legacy e-invoice folder of the test.
        s.zuvEracDir = m_folders->path() + QStringLiteral("/erac");
        s.eracDraftXmlDir = m_folders->path() + QStringLiteral("/drafts");
        s.deviceId = m_deviceId;
        return s;
    }

    // The session's local database, with the server's table definitions.
    static void openLocalDb(const AppSession& s) { erac_test::openLocalDb(s); }

    EracHomePage* open(const QString& operId = QStringLiteral("00"))
    {
        const AppSession s = session(operId);
        EXPECT_FALSE(s.token.isEmpty());
        openLocalDb(s);
        givePostingWindow();
        m_page = new EracHomePage(s, false);
        m_window->layout()->addWidget(m_page);
        m_page->show();
        EXPECT_TRUE(waitUntil([this] { return m_page->firstLoadDone() && !m_page->busy(); })) << m_page->statusText().toStdString();
        return m_page;
    }

    // The window is given the posting window as the program gives it; this program links it
    // without the posting setup's screens.
    void givePostingWindow()
    {
        if (m_postingServices)
            return;
        m_postingServices = new ZuvServices(m_window.get());
        m_postingServices->provide(autoPostingEracDocumentPosting());
        m_postingServices->provide(AutoPostingServices{});
    }

    QStringList ids() const
    {
        QStringList out;
        for (const EracRow& r : m_page->shownRows())
            out.append(r.invoiceId);
        return out;
    }
    int rowOf(const QString& id) const { return int(ids().indexOf(id)); }
    QString statusOf(const QString& id) const
    {
        for (const EracRow& r : m_page->shownRows())
            if (r.invoiceId == id)
                return r.status;
        return {};
    }

    // Opens the detail dialog of a row from the grid with Enter and waits for its detail.
    EracDetailDialog* openDetail(const QString& id)
    {
        const int row = rowOf(id);
        EXPECT_GE(row, 0) << id.toStdString();
        m_page->grid()->setFocus();
        m_page->selectRow(row);
        QTimer::singleShot(0, m_page, [this] { m_page->openSelected(); });
        EracDetailDialog* dialog = nullptr;
        EXPECT_TRUE(waitUntil([&] { return (dialog = visible<EracDetailDialog>(QStringLiteral("eracDetailDialog"))) && !dialog->loading(); }));
        return dialog;
    }
    void closeDetail(EracDetailDialog* dialog)
    {
        dialog->setFocus();
        QTest::keyClick(dialog, Qt::Key_Escape);
        EXPECT_TRUE(waitUntil([] { return !visible<EracDetailDialog>(QStringLiteral("eracDetailDialog")); }));
        EXPECT_TRUE(waitUntil([this] { return !m_page->busy(); }));
    }
    // Presses an action of the detail dialog, types the answer of its question and confirms it.
    QString act(EracDetailDialog* dialog, const QString& action, const QString& answer, const QString& confirm = QStringLiteral("Potvrdi"))
    {
        QPushButton* b = dialog->button(action);
        EXPECT_TRUE(b && b->isVisible() && b->isEnabled()) << action.toStdString();
        if (!b)
            return {};
        QTest::mouseClick(b, Qt::LeftButton);
        QPlainTextEdit* edit = nullptr;
        EXPECT_TRUE(waitUntil([&] { return (edit = visible<QPlainTextEdit>(QStringLiteral("eracQuestionText"))) != nullptr; }));
        if (!edit)
            return {};
        edit->setFocus();
        edit->insertPlainText(answer);
        QTest::mouseClick(dialogButton(confirm), Qt::LeftButton);
        const QString message = acknowledge();
        EXPECT_TRUE(waitUntil([&] { return !dialog->actionRunning() && !dialog->loading(); }));
        return message;
    }

    // The window's way out of the program: `close` instead of the end of the test program.
    void giveApplicationExit(std::function<void()> close)
    {
        ZuvModuleServices modules;
        modules.closeApplication = [close = std::move(close)]() -> QCoro::Task<void> {
            close();
            co_return;
        };
        (new ZuvServices(m_window.get()))->provide(modules);
    }
    // A session of a device that remembers window sizes, none remembered yet; the page sizes its
    // window and leaving does not end the test program.
    AppSession sizingSession(const QString& device)
    {
        giveApplicationExit([] {});
        m_pageSettings = EracHomePage::setSizesMainWindow(true);
        m_deviceId = device;
        const AppSession s = session();
        (void)TableWindowPreferences::clear(zuvDesktopSession(s), QStringLiteral("_EracHomePageState"), {}, QStringLiteral("window"));
        return s;
    }

    // Checks the draft, sends it by keys and gives the report's text; the report stays open.
    QString sendPreparedByKeys(const QString& fileName)
    {
        m_page->setPreparedChecked(fileName, true);
        QPushButton* send = m_page->button(QStringLiteral("eracPreparedSend"));
        EXPECT_TRUE(waitUntil([&] { return send->isEnabled(); }));
        send->setFocus();
        QTest::keyClick(send, Qt::Key_Space);
        QLabel* report = nullptr;
        EXPECT_TRUE(waitUntil([&] { return (report = visible<QLabel>(QStringLiteral("eracSendReportText"))) != nullptr; }));
        return report ? report->text() : QStringLiteral("<no report>");
    }

    std::unique_ptr<ZuvServerProcess> m_server;
    std::unique_ptr<test::TempFolders> m_folders;
    std::unique_ptr<QWidget> m_window;
    QPointer<EracHomePage> m_page;
    ZuvServices* m_services = nullptr;
    QPointer<ZuvServices> m_postingServices; // the window's posting window, once open() gave it
    QList<QPair<QString, QByteArray>> m_shownPdfs;
    QTemporaryDir m_saveDir;
    QString m_deviceId;
    // What the tests set of the page's process-wide behaviour, undone after each test.
    ZuvScopedOverride m_pageSettings;
};

// A repository call waited for; nothing when it failed (its text in failure).
template <typename T>
QCoro::Task<std::optional<T>> orNothing(QCoro::Task<T> task, QString* failure)
{
    try {
        T value = co_await std::move(task);
        co_return std::optional<T>(value);
    } catch (const AppError& e) {
        *failure = e.message();
        co_return std::nullopt;
    }
}

template <typename T>
T awaited(QCoro::Task<T> task)
{
    QString failure;
    std::optional<T> value = ZUV_WAIT(orNothing(std::move(task), &failure));
    EXPECT_TRUE(value.has_value()) << failure.toStdString();
    return value.value_or(T());
}

} // namespace zuv::erac_window_test
