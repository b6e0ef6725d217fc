#pragma once

#include "app/session/app_session.h"
#include "auto_posting/auto_posting_services.h"
#include "mail/email_messages.h"
#include "mail/email_reading_service.h"
#include "ui/desktop/zuv_desktop_session.h"
#include "ui/help/zuv_help_topic.h"

#include <QCoro/QCoroTask>
#include <QDate>
#include <QVariantMap>
#include <QWidget>

#include <array>
#include <memory>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace zuv {
class ZuvBusyIndicator;
class ZuvTable;
}

namespace zuv::mail {

class EmailOperation;
class EmailReadingStoreWorker;

// "Email — prijem i obrada dokumenata": the messages of a period as the local evidence holds them,
// filtered by kind, firm and a search, and the download of the period from the mailbox (read-only).
// appSession: the open firm with the firms the user may open, where checked documents go.
QCoro::Task<void> showEmailReading(QWidget* context, ZuvDesktopSession session, AppSession appSession = {});
// The intake's help topic, also of its receiving settings.
const ZuvHelpTopic& emailReadingHelpTopic();
// "Email" in the automatic posting window's tool row, as its services give it
// (AutoPostingServices::emailReading).
AutoPostingServices::EmailReading emailReadingButton();

class EmailReadingForm : public QWidget
{
    Q_OBJECT
public:
    EmailReadingForm(ZuvDesktopSession session, QString baseDir, AppSession appSession = {});
    ~EmailReadingForm() override;

    // A run or the report under way: the intake cannot be closed.
    bool isBusy() const { return m_busy || m_preparing; }
    // The first list of the period is in (it is read off the UI thread).
    bool isLoaded() const { return m_loaded; }
    // The period as the date picker would give it (2000-01-01 to today), then the list of it.
    void setPeriod(const QDate& from, const QDate& to);
    // "Od: " and "Do: " with their dates; each opens the date picker.
    QPushButton* fromButton() const { return m_fromButton; }
    QPushButton* toButton() const { return m_toButton; }
    // The message list: the program's grid, one row per message, newest first.
    ZuvTable* table() const { return m_table; }
    QLabel* errorLabel() const { return m_error; }
    QLabel* messageLabel() const { return m_message; }
    QLabel* emptyLabel() const { return m_empty; }
    QLabel* countLabel() const { return m_count; }
    QPushButton* downloadButton() const { return m_download; }
    QPushButton* repeatButton() const { return m_repeat; }
    QPushButton* stopButton() const { return m_stop; }
    QPushButton* checkButton() const { return m_check; }
    QPushButton* exitButton() const { return m_exit; }
    QPushButton* reportButton() const { return m_report; }
    QComboBox* recognitionBox() const { return m_recognition; }
    QComboBox* firmBox() const { return m_firm; }
    QLineEdit* searchField() const { return m_search; }
    // "Označi sve prikazane poruke": checked, partly or not, as the visible rows are marked.
    QCheckBox* markAllBox() const { return m_markAll; }
    const EmailRangeSelection& selection() const { return m_selection; }

signals:
    void exitRequested();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QCoro::Task<void> reload();
    void showPeriod();
    QCoro::Task<void> pickDate(bool from);
    QCoro::Task<void> restoreFilters();
    void saveFilters();
    QList<QVariantMap> visibleMessages() const;
    QList<EmailMessage> visibleRows() const;
    void redraw();
    void fillTable(const QList<EmailMessage>& visible);
    QStringList visibleIds() const;
    void hideMarked();
    // Hides the messages from the local evidence and reloads; nothing while a run is under way.
    // Throws what the store could not do.
    QCoro::Task<void> deleteMessages(QList<QVariantMap> messages);
    void openDetails(int row);
    enum class Run { Download, Repeat, Check, One };
    // The one frame of every run: busy, a stop token, the failure or stop text, a reload at the end.
    // One: the messages given, whatever is marked.
    QCoro::Task<void> run(Run kind, QList<QVariantMap> given = {});
    QCoro::Task<void> runAction(Run kind, EmailOperation& operation, QList<QVariantMap> given);
    QCoro::Task<int> downloadStep(EmailOperation& operation, bool repeat);
    QCoro::Task<void> processMessages(EmailOperation& operation, QList<QVariantMap> messages);
    struct Step
    {
        QVariantMap item;
        std::optional<EmailReadingService::FiscalDecision> decision;
    };
    QCoro::Task<bool> processSteps(EmailReadingService& service, EmailOperation& operation, QList<Step> steps,
                                   EmailReadingService::ChooseFirm choose);
    QCoro::Task<std::optional<QString>> chooseFirm(QString pib, QString letter);
    QCoro::Task<void> report();
    void stop();
    void refresh();
    void arrangeActions();

    ZuvDesktopSession m_session;
    AppSession m_appSession;
    // The store, read and written off the UI thread by the list and the runs alike.
    std::unique_ptr<EmailReadingStoreWorker> m_worker;
    std::unique_ptr<EmailOperation> m_operation;
    bool m_busy = false;
    bool m_preparing = false;
    bool m_loaded = false;
    bool m_hasVisibleItems = false;
    QList<EmailMessage> m_messages;
    EmailRangeSelection m_selection;
    QString m_currentId;
    bool m_drawing = false;
    bool m_extend = false;
    bool m_keepAnchor = false;
    QString m_firmFilter;
    QComboBox* m_recognition = nullptr;
    QComboBox* m_firm = nullptr;
    QLineEdit* m_search = nullptr;
    QDate m_fromDate;
    QDate m_toDate;
    QPushButton* m_fromButton = nullptr;
    QPushButton* m_toButton = nullptr;
    ZuvBusyIndicator* m_progressBar = nullptr;
    QLabel* m_progress = nullptr;
    QLabel* m_message = nullptr;
    QLabel* m_error = nullptr;
    QLabel* m_empty = nullptr;
    QLabel* m_count = nullptr;
    QCheckBox* m_markAll = nullptr;
    ZuvTable* m_table = nullptr;
    QPushButton* m_exit = nullptr;
    QPushButton* m_report = nullptr;
    QPushButton* m_download = nullptr;
    QPushButton* m_repeat = nullptr;
    QPushButton* m_stop = nullptr;
    QPushButton* m_check = nullptr;
    // The area of the buttons and its three groups (exit and report, downloads, runs).
    QWidget* m_actions = nullptr;
    std::array<QWidget*, 3> m_actionGroups{};
    bool m_actionsOnOneLine = false;
};

} // namespace zuv::mail
