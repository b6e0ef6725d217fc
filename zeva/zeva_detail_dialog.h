#pragma once

#include "app/server/api_client.h"
#include "app/session/app_session.h"
#include "zeva/detail/zeva_detail_files.h"
#include "zeva/detail/zeva_status_history.h"
#include "zeva/detail/zeva_workflow_rules.h"
#include "zeva/zeva_detail_host.h"
#include "zeva/zeva_detail_statuses.h"
#include "zeva/zeva_edit_dialog.h"

#include <QCoro/QCoroTask>
#include <QFuture>
#include <QJsonObject>
#include <QPointer>
#include <QVariantMap>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QDragEnterEvent;
class QDragLeaveEvent;
class QDropEvent;
class QFrame;
class QLabel;
class QPushButton;
class QScrollArea;
class QStackedWidget;
class QTabWidget;
class QToolButton;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QTableView;
class QTableWidget;

namespace zuv {

class ZuvBusyIndicator;
class ZuvElidedLabel;
class ZevaDetailApi;
class ZevaDetailDocuments;
class ZevaDetailStatuses;
class ZevaDetailSteps;
class ZevaDetailTabPages;
class ZevaReceiptSending;

// "Detaljni pregled": one e-dispatch document in full, read-only, with its files and every
// workflow step its state allows. The offline copy shows at once, the server's detail replaces
// it; only a detail the server confirmed in this opening offers workflow steps. Every step goes
// through the work server, after its question, and the dialog closes when the step ends the
// document's part in this screen.
//
// Runs on the UI thread and never blocks it; every wait checks that the dialog is still open.
// Loads carry a generation number: only the newest load decides what is shown.
class ZevaXmlDetailDialog : public QWidget, private ZevaDetailHost
{
    Q_OBJECT
public:
    ZevaXmlDetailDialog(const AppSession& session, ZevaDetailParams params, QWidget* parent = nullptr);
    ~ZevaXmlDetailDialog() override;

    // What the operator sees.
    bool loading() const { return m_loading; }
    bool fresh() const override { return m_fresh; }
    bool workflowBusy() const { return m_workflowBusy; }
    bool statusesLoading() const;
    QString errorText() const { return m_errorText; }
    const QVariantMap& detail() const override { return m_detail; }
    QString title() const;
    QTabWidget* tabs() const { return m_tabs; }
    QTableView* goodsView() const;
    // The labels of the action bar's buttons as shown, left to right.
    QStringList actionLabels() const;
    QPushButton* actionButton(const QString& label) const;
    QPushButton* topButton(const QString& label) const;
    // The title bar's reload, a mark alone.
    QToolButton* refreshButton() const { return m_refreshButton; }
    // The banners' texts ("Početak vožnje: …", "Fizički prijem: …"), empty when none shows.
    QStringList bannerTexts() const;
    QString statusLine() const;
    QString busyText() const override;
    ZevaWorkflowRules rules() const override;
    const ZevaDetailParams& params() const override { return m_params; }
    const AppSession& session() const override { return m_session; }
    ZevaDetailIdentity identity() const override;

    // The operations of the screen, also for its buttons.
    QCoro::Task<void> loadDetail();
    QCoro::Task<void> startDrive();
    QCoro::Task<void> cancelDespatch();
    QCoro::Task<void> physicalReceive();
    QCoro::Task<void> respondReceipt(QString action);
    QCoro::Task<void> createReceipt();
    QCoro::Task<void> openNewDespatchFromCurrent(QString mode);
    // "Statusi dokumenta": from the local replica; without lines there, from the detail and the server.
    QCoro::Task<void> showStatuses(bool forLinkedDespatch = false);
    QCoro::Task<void> openPdfDocument();
    QCoro::Task<void> printPdfDocument();
    QCoro::Task<void> openXmlDocument(bool save);
    QCoro::Task<void> openStartDrivePdf();
    QCoro::Task<void> openPhysicalReceivePdf();
    QCoro::Task<void> openLinkedDespatchPdf();
    QCoro::Task<void> openAttachment(int position, QVariantMap attachment);

    // "Zatvori" and Esc: ends the dialog without a result, unless a workflow request runs.
    bool requestClose();
    // How the dialog ends: true after a step that closes it.
    std::function<void(bool)> onFinished;
    // Each change of the workflow's busy state, with its message (the receipt advice editor's
    // banner follows it).
    std::function<void(bool busy, const QString& message)> onWorkflowBusy;

    // The dialogs the screen opens; tests answer them without windows.
    struct Dialogs
    {
        std::function<QCoro::Task<void>(QWidget*, QString title, QString text)> message;
        std::function<QCoro::Task<bool>(QWidget*, QString title, QString text)> confirm;
        std::function<QCoro::Task<std::optional<QString>>(QWidget*, QString message, QString title)> choosePdf;
        std::function<QCoro::Task<std::optional<QString>>(QWidget*)> reason;
        std::function<QCoro::Task<std::optional<QString>>(QWidget*)> pickFolder;
        std::function<QCoro::Task<void>(QWidget*, QByteArray pdf, QString title, QString fileName)> showPdf;
        std::function<QCoro::Task<void>(QWidget*, QByteArray pdf, QString fileName)> printPdf;
        std::function<bool(QString localPath)> openLocalFile;
        std::function<QCoro::Task<ZevaEditResult>(QWidget*, AppSession, QVariantMap initialData)> editor;
        std::function<QCoro::Task<void>(QWidget*, QString text)> autoCloseMessage;
    };
    static Dialogs& dialogs();
    // The pause between two checks of a sent receipt advice (3 s; tests shorten it).
    static int& receiptPollIntervalMs();
    static constexpr int kReceiptPolls = 20;
    // The request id of the receipt advice sent last whose outcome is open, empty when none.
    QString openReceiptRequestId() const;

    // The receipt advice's request, as the editor's rows give it.
    static QJsonObject receiptRequest(const QString& number, const QString& note, const QVariantList& rows);
    // The receipt advice editor's result: sent to the state system and found in the register.
    QCoro::Task<bool> sendReceipt(QString number, QString note, QVariantList rows, QStringList attachmentPaths);
    // A message over the detail, for its receipt advice editor too.
    QCoro::Task<void> message(QString text, QString title) override;

private:
    // What the parts are given.
    QWidget* hostWidget() override { return this; }
    void setDetail(QVariantMap detail) override { m_detail = std::move(detail); }
    QString documentNoun() const override;
    void redraw() override;
    void setWorkflowBusy(bool busy, const QString& title = {}, const QString& message = {}) override;
    void finish(bool result) override;
    QCoro::Task<bool> confirm(QString text, QString title) override;

    void build();
    QCoro::Task<QList<QVariantMap>> loadWarehouses();

    AppSession m_session;
    ZevaDetailParams m_params;
    std::unique_ptr<ZevaDetailApi> m_api;
    bool m_loading = true;
    bool m_fresh = false;
    QString m_errorText;
    bool m_workflowBusy = false;
    QString m_workflowBusyTitle;
    QString m_workflowBusyMessage;
    QVariantMap m_detail;
    QList<QVariantMap> m_warehouses;
    quint64 m_loadGeneration = 0;
    bool m_finished = false;

    ZuvElidedLabel* m_title = nullptr;
    QList<QPushButton*> m_topButtons;
    QToolButton* m_refreshButton = nullptr;
    QFrame* m_busyPanel = nullptr;
    ZuvBusyIndicator* m_busyIndicator = nullptr;
    QLabel* m_busyLabel = nullptr;
    ZuvBusyIndicator* m_loadingIndicator = nullptr;
    QStackedWidget* m_body = nullptr;
    QLabel* m_errorPanel = nullptr;
    QWidget* m_content = nullptr;
    QWidget* m_banners = nullptr;
    QLabel* m_sourceLine = nullptr;
    QTabWidget* m_tabs = nullptr;
    QLabel* m_statusLine = nullptr;
    QWidget* m_actionBar = nullptr;
    QList<QPushButton*> m_actions;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
    // The parts go before the state they are given: a wait of theirs that ends while the
    // dialog goes finds them gone.
    std::unique_ptr<ZevaDetailTabPages> m_pages;
    std::unique_ptr<ZevaDetailDocuments> m_documents;
    std::unique_ptr<ZevaDetailSteps> m_steps;
    std::unique_ptr<ZevaDetailStatuses> m_statuses;
    std::unique_ptr<ZevaReceiptSending> m_receipts;
};

// Opens the detail of one register row through the dialog framework; completes when it closed.
QCoro::Task<void> showZevaXmlDetailDialog(QWidget* context, AppSession session, ZevaDetailParams params);

} // namespace zuv
