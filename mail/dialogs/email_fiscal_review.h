#pragma once

#include "app/session/app_session.h"
#include "mail/email_reading_service.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QPair>
#include <QVariantMap>
#include <QWidget>

#include <optional>

class QLabel;
class QPushButton;

namespace zuv {
class ZuvTable;
}

namespace zuv::mail {

// The accepted receipts with their firm, in the order of the review's rows.
using EmailFiscalDecisions = QList<QPair<qint64, EmailReadingService::FiscalDecision>>;

// "Fiskalni računi — izbor firme i poslovne godine": the receipts the check held for review, each
// with its buyer and date to check, the firm to choose and "Prihvati"; always into the open year.
// None when the user gives up.
QCoro::Task<std::optional<EmailFiscalDecisions>> showEmailFiscalReview(QWidget* context, AppSession session, QList<QVariantMap> items);

// dd.MM.yyyy. of a receipt's own date (a time with a zone offset taken in UTC), or "Neispravan datum".
QString emailReviewDate(const QJsonObject& receipt);

class EmailFiscalReviewForm : public QWidget
{
    Q_OBJECT
public:
    EmailFiscalReviewForm(AppSession session, QList<QVariantMap> items);

    ZuvTable* table() const { return m_table; }
    QPushButton* acceptButton() const { return m_accept; }
    QPushButton* cancelButton() const { return m_cancel; }
    // 1350 wide where the window has room; a narrower window narrows it and the table scrolls.
    QSize sizeHint() const override;
    EmailFiscalDecisions result() const;
    // Picks the firm of a row (as the row's list does); its acceptance is cleared.
    void chooseFirm(int row, const QString& firmId);

signals:
    void accepted();
    void cancelled();

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    struct Row
    {
        qint64 id = 0;
        QList<AppFirmAccess> firms;
        EmailReadingService::FiscalDecision decision;
        // The texts the row shows beside its choice: number, date, buyer, PIB, JBKJS, reason.
        QVariantMap cells;
        bool hasFirm() const { return !decision.firmId.isEmpty(); }
    };
    void toggle(int row);
    void refresh();
    void fillTable();
    // The row's firm list beside its cell; the chosen firm becomes the row's decision.
    QCoro::Task<void> openFirmList(int row);

    AppSession m_session;
    QList<Row> m_rows;
    int m_current = 0;
    bool m_listOpen = false;
    QLabel* m_intro = nullptr;
    ZuvTable* m_table = nullptr;
    QPushButton* m_accept = nullptr;
    QPushButton* m_cancel = nullptr;
};

} // namespace zuv::mail
