#pragma once

#include "erac/register/erac_repository.h"

#include <QCoro/QCoroTask>
#include <QFrame>
#include <QHash>
#include <QMap>
#include <QPushButton>
#include <QPointer>

#include <functional>
#include <memory>
#include <optional>

class QLabel;
class QPushButton;
class QStackedWidget;
class QTabWidget;
class QTableWidget;

namespace zuv {

class ZuvBusyIndicator;
class ZuvDialogSurface;

// The dialog's desktop: the program's PDF viewer and the save-file dialog, unless the window the
// dialog opens in holds others in its ZuvServices (a test's, which reads what would be shown or
// saved). A member left empty is the program's own.
struct EracDetailDesktop
{
    std::function<QCoro::Task<void>(QByteArray pdf, QWidget* context, QString fileName, QString title)> pdfViewer;
    std::function<QString(QWidget* context, const QString& suggestedName, const QString& filter)> saveLocation;
};

// A prepared invoice opened in the detail dialog: its detail read from the draft, the
// attachment-free XML and how to get the full one. Nothing of it is asked of SEF.
struct EracPreparedView
{
    EracDetail detail;
    QByteArray xml;
    std::function<QCoro::Task<QByteArray>()> originalXml;
};

// One e-invoice in detail: header, status history, amounts, advances and references on "Osnovno",
// the lines on "Artikli", SEF's PDF, the XML and the attachments, and the SEF actions that fit its
// direction and status (accept, reject, cancel, storno).
class EracDetailDialog : public QFrame
{
    Q_OBJECT
public:
    EracDetailDialog(EracRepository repository, EracRow row, std::optional<EracPreparedView> prepared = std::nullopt,
                     QWidget* parent = nullptr);
    ~EracDetailDialog() override;

    QCoro::Task<void> load(bool force);
    // Started with the load; the article grid's "JM" column shows the labels once they came.
    QCoro::Task<void> loadUnitLabels();
    bool loading() const { return m_loading; }
    bool actionRunning() const { return m_busy; }
    const std::optional<EracDetail>& detail() const { return m_detail; }
    EracRow row() const;
    QPushButton* button(const QString& text) const;
    QTabWidget* tabs() const { return m_tabs; }
    QString infoText() const;
    QTableWidget* articles() const { return m_articles; }
    // The "JM" text of a unit code: its label upper-cased, else the code as it stands.
    static QString unitText(const QString& code, const QMap<QString, QString>& labels);
    // The server's record of the invoice as the collapsed technical section shows it: JSON indented by two blanks.
    static QString technicalJson(const QJsonObject& remote);
    // A VAT rate of a line as "20 %", "10,5 %"; "-" for none; an unreadable text as it came.
    static QString formatVatRate(const QString& text);
    // A line's price as the amount columns show amounts: two decimals and a point, more only
    // where they count; a text that is no number as it came.
    static QString formatPrice(const QString& text);
    // A line's amount as every amount of the e-documents is shown: two decimals, grouped
    // ("1.234,50"); text that is no number stays as it is.
    static QString formatAmount(const QString& text);
    // A line's number as the totals read it: either decimal separator, spaces ignored, else 0.
    static double articleNumber(const QString& text);
    // The XML as indented preview lines; embedded files shown as a note unless original.
    static QStringList xmlPreviewLines(const QString& text, bool original);
    // The firm's legacy document names for the posting-link row; started with the load.
    QCoro::Task<void> loadDocumentNames();
    bool draftMode() const { return m_prepared.has_value(); }
    bool attachmentsLoading() const { return m_attachmentsLoading; }

    bool canAcceptReject() const;
    bool canCancel() const;
    bool canStorno() const;

    QCoro::Task<void> showPdf();
    QCoro::Task<void> showXml();
    QCoro::Task<void> showAttachments();
    QCoro::Task<void> acceptReject(bool accepted);
    QCoro::Task<void> cancel();
    QCoro::Task<void> storno();
    // Links the selected line's article of a received invoice to one of the firm's goods codes.
    QCoro::Task<void> linkArticle();
    bool canLinkArticles() const { return m_canLink; }

    // Where a document is shown and where a file is saved (EracDetailDesktop).
    using PdfViewer = decltype(EracDetailDesktop::pdfViewer);
    using SaveLocation = decltype(EracDetailDesktop::saveLocation);

signals:
    void closeRequested();

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void rebuild();
    QWidget* basicTab();
    QWidget* articlesTab();
    QCoro::Task<void> runAction(std::function<QCoro::Task<void>()> action);
    QCoro::Task<std::optional<QString>> askText(QString label, QString title, bool required);
    QCoro::Task<void> showError(QString title, QString message);
    QCoro::Task<void> listAttachments();
    // The open attachment list: its entries, its close button and the attachment being fetched.
    struct AttachmentList {
        QList<EracAttachment> attachments;
        QList<QPointer<QPushButton>> entries;
        QPointer<QAbstractButton> close;
        int fetching = -1;
    };
    void showAttachmentEntries(const AttachmentList& shown);
    QCoro::Task<void> openAttachment(std::shared_ptr<AttachmentList> shown, EracAttachment a, QPointer<QWidget> list);
    QString statusCode() const;
    QString statusWord() const;

    EracRepository m_repository;
    EracRow m_openedRow;
    std::optional<EracPreparedView> m_prepared;
    QHash<QString, QString> m_documentNames;
    bool m_attachmentsLoading = false;
    std::optional<EracDetail> m_detail;
    QString m_loadError;
    bool m_loading = true;
    bool m_busy = false;
    bool m_pdfLoading = false;
    bool m_closed = false;
    bool m_canLink = false;
    int m_selectedArticle = -1; // none until a key, click or wheel selects a line

    QLabel* m_title = nullptr;
    QLabel* m_sefId = nullptr;
    QStackedWidget* m_body = nullptr;
    QLabel* m_message = nullptr;
    ZuvBusyIndicator* m_loadingMark = nullptr;
    QTabWidget* m_tabs = nullptr;
    QTableWidget* m_articles = nullptr;
    QMap<QString, QString> m_unitLabels;
    QWidget* m_actions = nullptr;
    QPushButton* m_close = nullptr;
    QList<QPushButton*> m_actionButtons;
};

// Shows the detail dialog of one listed e-invoice over the caller's window; true when it closes.
QCoro::Task<bool> showEracDetailDialog(QWidget* context, EracRepository repository, EracRow row,
                                       std::optional<EracPreparedView> prepared = std::nullopt);

} // namespace zuv
