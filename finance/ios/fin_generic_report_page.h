#pragma once

// A report the work server computed and answered as one map (header, columns, rows, totals,
// summary, and optionally a detailed variant): shown as a table, previewed and printed as PDF,
// exported and e-mailed. finGenericCell is the text of one value under its column, which the
// open-item statements use too.

#include "app/session/app_session.h"
#include "finance/report_output/fin_report_output.h"

#include <QCoro/QCoroTask>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QStringList>
#include <QWidget>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;

namespace zuv {

class FinReportActionBar;
class ZuvBusyIndicator;
class ZuvFlowLayout;
class ZuvReportPresentation;
class ZuvTable;
struct ZuvReportPresentationInputs;

// A reply's value as text: numbers in their shortest form, true/false, nothing for the rest.
QString finJsonText(const QJsonValue& value);
// Dates for keys beginning "dat" or "valuta"; numbers of numeric columns grouped with their
// decimals ("dana", "period", "broj_dana" whole); anything else as its text.
QString finGenericCell(const QJsonObject& column, const QJsonValue& value);

// A date field dd.MM.yyyy with the overwrite mask, and its text (empty when only the mask's dots
// and blanks stand there).
QLineEdit* finDateEdit(const QString& text, QWidget* parent);
QString finDateText(const QLineEdit* edit);

// The report's parts in the view chosen (summary or detailed), as every output shows them.
struct FinGenericView
{
    QString title;
    QString subtitle;
    QJsonArray columns;
    QJsonArray rows;
    QJsonObject totals;
    QJsonArray summary;
};
FinGenericView finGenericView(const QString& title, const QJsonObject& report, bool detailed);
// Whether the report opens in its detailed view (`header.L_OBRVIEW` true, 1 or "1").
bool finGenericStartsDetailed(const QJsonObject& report);
// A4 landscape, Noto Sans: the firm, the title, the subtitle on every page, the table, the summary.
QByteArray finGenericPdf(const FinGenericView& view, const QString& firmName);
QByteArray finGenericXlsx(const FinGenericView& view, const QString& firmName);

class FinGenericReportPage : public QWidget
{
    Q_OBJECT
public:
    FinGenericReportPage(AppSession session, QString title, QJsonObject report, QWidget* parent = nullptr);

    FinGenericView view() const { return finGenericView(m_title, m_report, m_detailed); }
    bool detailed() const { return m_detailed; }
    void setDetailed(bool on);
    bool busy() const { return m_busy; }
    QString errorText() const { return m_error; }
    // The report's rows on the program's grid, its totals in the grid's footer.
    ZuvTable* table() const { return m_table; }
    QPushButton* previewButton() const { return m_preview; }
    QPushButton* emailButton() const { return m_email; }
    QToolButton* exportButton() const { return m_export; }
    QCheckBox* detailSwitch() const { return m_detail; }
    // The summary's items as their wrapping line shows them, each in bold.
    QWidget* summaryRow() const { return m_summary; }
    QStringList summaryTexts() const;
    FinReportActionBar* actionBar() const { return m_actions; }
    ZuvBusyIndicator* busyBar() const { return m_busyBar; }
    QLabel* countLine() const { return m_count; }
    QLabel* titleLine() const { return m_heading; }
    ZuvReportPresentation* presentation() const { return m_presentation; }
    QString totalsText(int column) const;
    QByteArray bytes(FinReportFileFormat format) const;

    QCoro::Task<void> preview();
    QCoro::Task<void> exportReport(FinReportFileFormat format);
    QCoro::Task<void> email();

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void rebuild();
    void buildTable(const FinGenericView& v);
    // What the report presentation shows of the page now.
    ZuvReportPresentationInputs presentationInputs();
    void showSummary(const QJsonArray& items);
    QCoro::Task<void> guard(std::function<QCoro::Task<void>()> action);

    AppSession m_session;
    QString m_title;
    QJsonObject m_report;
    bool m_detailed = false;
    bool m_busy = false;
    QString m_error;
    QLabel* m_heading = nullptr;
    QLabel* m_subtitle = nullptr;
    QLabel* m_errorLine = nullptr;
    QWidget* m_summary = nullptr;
    ZuvFlowLayout* m_summaryRow = nullptr;
    FinReportActionBar* m_actions = nullptr;
    ZuvBusyIndicator* m_busyBar = nullptr;
    QLabel* m_count = nullptr;
    QPushButton* m_preview = nullptr;
    QPushButton* m_email = nullptr;
    QToolButton* m_export = nullptr;
    QCheckBox* m_detail = nullptr;
    ZuvTable* m_table = nullptr;
    // The view the grid shows (0 summary, 1 detailed; -1 before the first build).
    int m_tableView = -1;
    ZuvReportPresentation* m_presentation = nullptr;
};

// Shows a page over the one that holds `context` (pushed on its inner window, else as a window of
// its own) and completes when it is closed.
QCoro::Task<void> finShowPageOver(QWidget* context, QWidget* page);

} // namespace zuv
