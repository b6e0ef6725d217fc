#pragma once

// "Izvodi otvorenih stavki (IOS-i)": the parameters, the server's statements of one partner
// account per partner, marking, the eight document forms with their form data, the preview, the
// export and the per-partner archive with e-mail.

#include "app/session/app_session.h"
#include "finance/ios/fin_ios_api.h"
#include "finance/ios/fin_ios_documents.h"
#include "finance/report_output/fin_report_output.h"

#include <QCoro/QCoroTask>
#include <QJsonObject>
#include <QPointer>
#include <QWidget>

class QComboBox;
class QLabel;
class QPushButton;
class QCheckBox;
class QToolButton;

namespace zuv {

class ZuvTable;
class ZuvBusyIndicator;
class FinIosArchiveDialog;
class FinIosParametersDialog;
class ZuvReportPresentation;
struct ZuvReportPresentationInputs;

class FinIosPage : public QWidget
{
    Q_OBJECT
public:
    explicit FinIosPage(AppSession session, QWidget* parent = nullptr);
    ~FinIosPage() override;

    bool busy() const { return m_busy; }
    bool hasReply() const { return !m_reply.isEmpty(); }
    const QJsonObject& reply() const { return m_reply; }
    QString errorText() const { return m_error; }
    QString openPartner() const { return m_open; }
    const QStringList& marked() const { return m_marked; }
    QString form() const { return m_form; }
    void setForm(const QString& form);
    IosFormData& formData() { return m_data; }
    const QJsonObject& parameters() const { return m_parameters; }
    QList<QJsonObject> rows() const;
    QStringList targets() const;
    QString caption() const;
    // A cell of the table; the row after the last one is the totals row.
    QString cellText(int row, int column) const;
    // The rows on the program's grid; its footer holds the totals: of the marked partners in the
    // list, of every item in the item view.
    ZuvTable* table() const { return m_table; }
    // The "Izbor" heading's three-state box.
    QCheckBox* markAllBox() const { return m_markAll; }
    QPushButton* parametersButton() const { return m_parametersButton; }
    QPushButton* previewButton() const { return m_previewButton; }
    ZuvReportPresentation* presentation() const { return m_presentation; }
    QPushButton* emailButton() const { return m_emailButton; }
    QPushButton* markEmailButton() const { return m_markEmail; }
    QPushButton* optionsButton() const { return m_options; }
    QToolButton* exportButton() const { return m_export; }
    QComboBox* formBox() const { return m_formBox; }
    ZuvBusyIndicator* busyBar() const { return m_progress; }
    // The dialogs while they are open.
    FinIosParametersDialog* parametersDialog() const { return m_parametersDialog; }
    FinIosArchiveDialog* archiveDialog() const { return m_archive; }
    QWidget* optionsDialog() const { return m_optionsDialog; }

    void toggleMark(const QString& code);
    void markWithEmail();
    // The "Izbor" heading: every row marked clears the marks, else marks every row.
    void toggleAllMarks();
    void openPartnerItems(const QString& code);
    void backToList();
    QCoro::Task<void> editParameters();
    QCoro::Task<void> load();
    QCoro::Task<void> documentOptions();
    // "preview" (with the form chosen, or the menu's), "export" (with the format), "email".
    QCoro::Task<void> action(QString name, std::optional<QString> chosenForm = std::nullopt,
                             std::optional<FinReportFileFormat> format = std::nullopt);
    QByteArray bytes(FinReportFileFormat format, const QStringList& partners) const;
    // The last PDF shown by the preview, for tests.
    QByteArray lastPreview() const { return m_lastPreview; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void rebuild();
    void buildTable();
    // Space (mark) or Enter (open) on a row of the partner list.
    void rowKey(int index, bool open);
    // What the report presentation shows of the page now.
    ZuvReportPresentationInputs presentationInputs();
    bool hasEmail(const QString& code) const;
    QJsonArray shownColumns() const;

    AppSession m_session;
    FinIosApi m_api;
    QJsonObject m_reply;
    QString m_open;
    QString m_error;
    bool m_busy = false;
    bool m_started = false;
    QStringList m_marked;
    QString m_form = QStringLiteral("promet");
    IosFormData m_data;
    QJsonObject m_parameters;
    QByteArray m_lastPreview;
    QLabel* m_title = nullptr;
    QLabel* m_caption = nullptr;
    QLabel* m_errorLine = nullptr;
    ZuvBusyIndicator* m_progress = nullptr;
    QPushButton* m_parametersButton = nullptr;
    QPushButton* m_markEmail = nullptr;
    QComboBox* m_formBox = nullptr;
    QPushButton* m_options = nullptr;
    QPushButton* m_previewButton = nullptr;
    QPushButton* m_emailButton = nullptr;
    QToolButton* m_export = nullptr;
    ZuvTable* m_table = nullptr;
    QWidget* m_markHeading = nullptr;
    QCheckBox* m_markAll = nullptr;
    // The open partner, form and reply the grid was made for.
    QString m_tableShape;
    ZuvReportPresentation* m_presentation = nullptr;
    // Counts the replies: the presentation tells a new result by it.
    quint64 m_replyGeneration = 0;
    QPointer<FinIosParametersDialog> m_parametersDialog;
    QPointer<FinIosArchiveDialog> m_archive;
    QPointer<QWidget> m_optionsDialog;
    std::shared_ptr<bool> m_alive;
};

} // namespace zuv
