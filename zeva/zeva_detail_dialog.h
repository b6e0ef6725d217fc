#pragma once

#include "app/server/api_client.h"
#include "app/session/app_session.h"
#include "zeva/detail/zeva_detail_files.h"
#include "zeva/detail/zeva_status_history.h"
#include "zeva/detail/zeva_workflow_rules.h"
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
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QTableView;
class QTableWidget;

namespace zuv {

class ZevaDetailApi;

// The register row a detail is opened for.
struct ZevaDetailParams
{
    QString server;
    QString firmId;
    QString posGod;
    QString autoNo;
    QString id;
    QString box;
    QString eserv;
    QString statusRaw;
    QString statusText;
};

// One workflow step's request. pdfPath set: the step sends that PDF instead of a JSON body.
// sefAction set ("start_drive", "physical_receive"): the reply must show the state system's
// confirmation, or the step fails with "<title> nije potvrđen na SEF-u. …".
struct ZevaStepRequest
{
    QString path;
    QJsonObject body;
    QString pdfPath;
    QString title;
    QString busyMessage;
    QString sefAction;
};

// "Detaljni pregled": one e-dispatch document in full, read-only, with its files and every
// workflow step its state allows. The offline copy shows at once, the server's detail replaces
// it; only a detail the server confirmed in this opening offers workflow steps. Every step goes
// through the work server, after its question, and the dialog closes when the step ends the
// document's part in this screen.
//
// Runs on the UI thread and never blocks it; every wait checks that the dialog is still open.
// Loads carry a generation number: only the newest load decides what is shown.
class ZevaXmlDetailDialog : public QWidget
{
    Q_OBJECT
public:
    ZevaXmlDetailDialog(const AppSession& session, ZevaDetailParams params, QWidget* parent = nullptr);
    ~ZevaXmlDetailDialog() override;

    // What the operator sees.
    bool loading() const { return m_loading; }
    bool fresh() const { return m_fresh; }
    bool workflowBusy() const { return m_workflowBusy; }
    bool statusesLoading() const { return m_statusesLoading; }
    QString errorText() const { return m_errorText; }
    const QVariantMap& detail() const { return m_detail; }
    QString title() const;
    QTabWidget* tabs() const { return m_tabs; }
    QTableView* goodsView() const { return m_goods; }
    // The labels of the action bar's buttons as shown, left to right.
    QStringList actionLabels() const;
    QPushButton* actionButton(const QString& label) const;
    QPushButton* topButton(const QString& label) const;
    // The banners' texts ("Početak vožnje: …", "Fizički prijem: …"), empty when none shows.
    QStringList bannerTexts() const;
    QString statusLine() const;
    QString busyText() const;
    ZevaWorkflowRules rules() const;
    const ZevaDetailParams& params() const { return m_params; }
    ZevaDetailIdentity identity() const;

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
    QString openReceiptRequestId() const { return m_openReceiptRequest.id; }

    // The receipt advice's request, as the editor's rows give it.
    static QJsonObject receiptRequest(const QString& number, const QString& note, const QVariantList& rows);
    // The receipt advice editor's result: sent to the state system and found in the register.
    QCoro::Task<bool> sendReceipt(QString number, QString note, QVariantList rows, QStringList attachmentPaths);

private:
    friend class ZevaReceiptEditor;
    void build();
    void redraw();
    void rebuildTabs();
    void finish(bool result);
    QCoro::Task<QList<QVariantMap>> loadWarehouses();
    void setWorkflowBusy(bool busy, const QString& title = {}, const QString& message = {});
    QCoro::Task<void> message(QString text, QString title);
    QCoro::Task<bool> confirm(QString text, QString title);
    QCoro::Task<std::optional<QString>> choosePdf(QString message, QString title);
    // One workflow request (a JSON body, or the PDF of a PDF step) with the busy panel raised
    // while it runs; the reply, or nothing when the dialog went meanwhile; fails with the text.
    QCoro::Task<std::optional<QVariantMap>> postStep(ZevaStepRequest step);
    // The request, the state system's confirmation where the step needs it and the merge; a
    // failure shown after failurePrefix. True when the reply was merged.
    QCoro::Task<bool> runStep(ZevaStepRequest step, QString failurePrefix);
    // A PDF chosen, the question answered, then runStep.
    QCoro::Task<bool> runPdfStep(ZevaStepRequest step, QString chooserMessage, QString question, QString failurePrefix);
    QCoro::Task<void> openPdfFrom(QString path, server::ApiQuery query, QString title, QString fileName);
    QCoro::Task<QByteArray> fetchPdf(QString path, server::ApiQuery query);
    server::ApiQuery documentQuery() const;
    server::ApiQuery stepQuery(bool fiveKeys) const;
    QString documentNoun() const;
    QWidget* buildOsnovno();
    QWidget* buildParties();
    QWidget* buildCarrier();
    QWidget* buildDestination();
    QWidget* buildGoods();
    QWidget* buildAttachments();
    QWidget* wrapScroll(QWidget* content, int tab);

    AppSession m_session;
    ZevaDetailParams m_params;
    std::unique_ptr<ZevaDetailApi> m_api;
    bool m_loading = true;
    bool m_fresh = false;
    QString m_errorText;
    bool m_workflowBusy = false;
    QString m_workflowBusyTitle;
    QString m_workflowBusyMessage;
    bool m_statusesLoading = false;
    QVariantMap m_detail;
    QList<QVariantMap> m_warehouses;
    quint64 m_loadGeneration = 0;
    bool m_finished = false;
    int m_scroll[5] = {0, 0, 0, 0, 0};
    // The receipt advice sent last whose outcome is still open.
    struct OpenReceipt
    {
        QString id;
        QString number;
        QString xmlFile;
    };
    OpenReceipt m_openReceiptRequest;

    QLabel* m_title = nullptr;
    QList<QPushButton*> m_topButtons;
    QFrame* m_busyPanel = nullptr;
    QLabel* m_busyLabel = nullptr;
    QStackedWidget* m_body = nullptr;
    QLabel* m_errorPanel = nullptr;
    QWidget* m_content = nullptr;
    QWidget* m_banners = nullptr;
    QLabel* m_sourceLine = nullptr;
    QTabWidget* m_tabs = nullptr;
    QTableView* m_goods = nullptr;
    QLabel* m_statusLine = nullptr;
    QWidget* m_actionBar = nullptr;
    QList<QPushButton*> m_actions;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

// "Kreiraj prijemnicu": the receipt advice for a received note beside the note's own data (its
// general data, parties, transport, goods and addresses, read-only): the number (typed or
// proposed from the register's receipt advices), per item the arrived and received quantities
// (the returned one follows), a note and PDF attachments. "Pošalji" sends it through its detail
// dialog and closes with true once the register holds it.
class ZevaReceiptEditor : public QWidget
{
    Q_OBJECT
public:
    // The goods table's columns.
    enum Column { Broj, Sifra, Gtin, Naziv, Otpremljeno, Pristiglo, Primljeno, Vraceno, Mera, Akcizna, Pakovanje, RobnaMarka, ColumnCount };

    ZevaReceiptEditor(ZevaXmlDetailDialog* detail, QWidget* parent = nullptr);
    QLineEdit* numberField() const { return m_number; }
    QPushButton* proposeButton() const { return m_propose; }
    QPlainTextEdit* noteField() const { return m_note; }
    QTableWidget* goods() const { return m_goods; }
    QLineEdit* arrivedField(int row) const { return m_arrived.value(row); }
    QLineEdit* receivedField(int row) const { return m_received.value(row); }
    // "-" and "+" beside a received quantity.
    QPushButton* stepButton(int row, int step) const;
    QString returnedText(int row) const;
    QPushButton* sendButton() const { return m_send; }
    QPushButton* cancelButton() const { return m_cancel; }
    QPushButton* button(const QString& label) const;
    QStringList attachmentPaths() const { return m_paths; }
    // What the attachment box says: the files' names, or that there are none.
    QString attachmentsText() const;
    // The passing notice ("Mora se dodati PDF fajl."), empty when none shows.
    QString noticeText() const;
    QString bannerText() const;
    void addAttachmentPaths(const QStringList& paths);
    // Every item received as it was sent, or all of it sent back.
    void acceptAll();
    void rejectAll();
    // "Predloži broj": the next number of the register's receipt advices of the firm year.
    QCoro::Task<void> proposeNumber();
    // The rows as the request reads them (the goods item with the typed quantities).
    QVariantList rows() const;
    bool sending() const { return m_sending; }
    QCoro::Task<void> send();
    std::function<void(bool)> onFinished;

    // The warehouse the number proposal counts in: the destination's or the dispatch's object
    // code, else the register row's warehouse.
    static QString warehouseForNumber(const QVariantMap& detail);
    // The content's size in a window of this size.
    static QSize contentSize(const QSize& window);

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    QWidget* buildGoods();
    void refreshQuantities();
    void setSending(bool on);
    void showNotice(const QString& text);
    QPointer<ZevaXmlDetailDialog> m_detail;
    QVariantMap m_source;
    QVariantList m_items;
    QLineEdit* m_number = nullptr;
    QPushButton* m_propose = nullptr;
    QPlainTextEdit* m_note = nullptr;
    QTableWidget* m_goods = nullptr;
    QList<QLineEdit*> m_arrived;
    QList<QLineEdit*> m_received;
    QFrame* m_bannerBox = nullptr;
    QLabel* m_banner = nullptr;
    QLabel* m_attachments = nullptr;
    QLabel* m_dropHint = nullptr;
    QLabel* m_notice = nullptr;
    QPushButton* m_send = nullptr;
    QPushButton* m_cancel = nullptr;
    QStringList m_paths;
    bool m_sending = false;
};

// The status history of a document from the local replica of the open firm and year (the
// document and every document linked to it); fails when the local database is not open.
QFuture<QList<ZevaLocalStatus>> loadZevaLocalStatusHistory(QVariantMap detail, QString firmId, QString posGod, QString id,
                                                           bool forLinkedDespatch, QString statusRaw);

// Opens the detail of one register row through the dialog framework; completes when it closed.
QCoro::Task<void> showZevaXmlDetailDialog(QWidget* context, const AppSession& session, ZevaDetailParams params);

} // namespace zuv
