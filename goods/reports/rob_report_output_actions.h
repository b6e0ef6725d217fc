#pragma once

// The output buttons under the stock card and the stock list: "Izvezi" (Excel or PDF into a
// chosen file), "Pošalji email" (the e-mail form, then the file attached by the mail client) and
// "Odštampaj" (the PDF window, which prints). Documents are built on a worker thread from copies
// of the page's rows, so a large list never stalls the screen.

#include "app/session/app_session.h"
#include "finance/report_output/fin_report_output.h"

#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

class QLabel;
class QPushButton;
class QToolButton;

namespace zuv {

// What a page hands out at the moment a button is pressed; each builder owns copies of its data.
struct RobOutputSource
{
    std::function<QByteArray()> pdf;
    std::function<QByteArray()> xlsx;
    QString baseName;    // of saved and mailed files
    QString printName;   // of the print job
    QString reportTitle; // of the e-mail form and the default text
    QString subject;
};

class RobOutputFooter : public QWidget
{
    Q_OBJECT

public:
    RobOutputFooter(AppSession session, std::function<RobOutputSource()> source, QWidget* parent);

    // The e-mail and print buttons' texts of pages that name them otherwise.
    void setLabels(const QString& email, const QString& print);
    // "Izvezi" with the download mark before its text, for pages that show it so.
    void showExportIcon();
    // Enabled while a result with rows is shown and nothing loads.
    void setAvailable(bool available);
    QToolButton* exportButton() const { return m_export; }
    QPushButton* emailButton() const { return m_email; }
    QPushButton* printButton() const { return m_print; }
    QString notice() const;
    bool busy() const { return m_busy; }

    // The bytes built off the UI thread; a failure passes on as AppError.
    static QCoro::Task<QByteArray> build(std::function<QByteArray()> make);

    QCoro::Task<void> exportAs(FinReportFileFormat format);
    QCoro::Task<void> sendEmail();
    QCoro::Task<void> print();

private:
    // The page's documents when an action may start now (the footer is then busy).
    std::optional<RobOutputSource> begin();
    void setBusy(bool busy);

    AppSession m_session;
    std::function<RobOutputSource()> m_source;
    QToolButton* m_export = nullptr;
    QPushButton* m_email = nullptr;
    QPushButton* m_print = nullptr;
    QLabel* m_notice = nullptr;
    bool m_available = false;
    bool m_busy = false;
};

} // namespace zuv
