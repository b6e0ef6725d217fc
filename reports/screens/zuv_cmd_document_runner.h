#pragma once

#include "app/server/http_client.h"
#include "app/session/app_session.h"
#include "reports/screens/zuv_reports_menu.h"

#include <QJsonObject>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QVariantMap>
#include <QWidget>
#include <functional>
#include <optional>

#include <qcoro/qcorotask.h>

class QLabel;
class QPushButton;

namespace zuv {
class ZuvBusyIndicator;

class ZuvDialogSurface;

// The goods document an electronic-document program runs for, as the goods screens hold it
// (untrimmed).
struct ZuvCmdDocument
{
    QString vrsta;
    QString sifoj;
    QString broj;

    QVariantMap toMap() const;
};

// Runs the electronic-document program of one goods document for an application letter: "e" (the
// e-invoice) as a local report job through the reports menu with ERAC_DOK.CMD as entry program,
// any other letter in the runner dialog that drives a CMD document job on the work server.
// Nothing happens when the operator may not use the application. Completes when the menu or the
// runner dialog has closed.
QCoro::Task<void> showZuvCmdDocument(QWidget* context, QString application, QString workServerUrl, ZuvCmdDocument document,
                                     AppSession session);

// The reports-menu request of a local e-invoice run, for "e" exactly; none for any other letter.
std::optional<ZuvReportRequest> zuvLocalElectronicRequest(const QString& application, const ZuvCmdDocument& document);

// The address of an operation ("start", "state", "answer") of the CMD document service: the base
// without trailing "/" in its path, then "/rob/reports/local/cmd-document/" and the operation.
// AppError "Nepoznata CMD operacija" for another operation, "Neispravna API adresa za CMD" for a
// base that is not an absolute http or https URL with a host, or that has a query or fragment.
QUrl zuvCmdDocumentEndpoint(const QString& base, const QString& operation);

// The runner dialog: starts the CMD document job, follows its state, answers each prompt the job
// asks (a server-prepared report drawn locally, the invoice XML, legacy CMD dialogs and prompts)
// and closes when the job ends. It stays open only to show a failure, with "Zatvori". A prompt
// just answered is never answered again: the job may still show it until it has taken the answer.
class ZuvCmdRunner : public QWidget
{
    Q_OBJECT

public:
    ZuvCmdRunner(AppSession session, QString workServerUrl, QString application, ZuvCmdDocument document,
                 QWidget* parent = nullptr);
    ~ZuvCmdRunner() override;

    QString title() const;
    QString jobId() const { return m_job; }
    QString message() const { return m_message; }
    bool isFinished() const { return m_finished; }
    bool isCancelling() const { return m_cancelling; }
    // The `state` of the last job state read ("running", "question", …), empty before the first.
    QString lastState() const { return m_lastState; }
    QPushButton* button() const { return m_button; }

    // The whole run, started once after the dialog's first frame.
    QCoro::Task<void> run();
    // The "Prekini" action.
    QCoro::Task<void> cancel();
    // One request of the service: the scope with the operation's own keys laid over it.
    QCoro::Task<QJsonObject> request(QString operation, QJsonObject own = {});
    QJsonObject scope() const;

protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    bool isOpen() const;
    void close();
    void refresh();
    QCoro::Task<void> answer(QString promptId, QJsonValue value);
    QCoro::Task<bool> showCmdDialog(QJsonObject prompt);

    AppSession m_session;
    QString m_workServerUrl;
    QString m_application;
    ZuvCmdDocument m_document;
    server::AbortFlag m_abort;

    QString m_job;
    QString m_message;
    bool m_cancelling = false;
    bool m_finished = false;
    bool m_started = false;
    QString m_lastState;
    QString m_answered;
    std::optional<QJsonObject> m_pending;
    std::optional<QJsonObject> m_lastFetched;

    QLabel* m_title = nullptr;
    ZuvBusyIndicator* m_busy = nullptr;
    QLabel* m_working = nullptr;
    QLabel* m_messageLabel = nullptr;
    QPushButton* m_button = nullptr;
};

} // namespace zuv
