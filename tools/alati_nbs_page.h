#pragma once

// AlatiNbsPage, "Provera kod NBS": a company and its bank accounts looked up in the national bank's
// register through the central server, by account, registration number (MB) or tax number (PIB).

#include <QJsonObject>
#include <QWidget>

#include <optional>

class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;
class QBoxLayout;

namespace zuv {

class AlatiNbsPage : public QWidget
{
    Q_OBJECT
public:
    AlatiNbsPage(QString centralUrl, QString authorization, QWidget* parent = nullptr);

    // Runs the check of the three inputs (as "Proveri" and Enter do).
    void proveri();
    bool checking() const { return m_checking; }
    int selectedAccount() const { return m_selected; }

    static QString digits(const QString& text);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void redraw();
    void selectAccount(int index);

    QString m_url;
    QString m_authorization;
    QLineEdit* m_account = nullptr;
    QLineEdit* m_mb = nullptr;
    QLineEdit* m_pib = nullptr;
    QBoxLayout* m_inputs = nullptr;
    QPushButton* m_check = nullptr;
    QLabel* m_error = nullptr;
    QWidget* m_result = nullptr;
    QLabel* m_company = nullptr;
    QLabel* m_accountsHeading = nullptr;
    QTableWidget* m_accounts = nullptr;
    QLabel* m_noAccounts = nullptr;
    QFrame* m_accountsCard = nullptr;
    QFrame* m_noAccountsCard = nullptr;
    bool m_checking = false;
    QString m_errorText;
    std::optional<QJsonObject> m_reply;
    int m_selected = -1;
};

} // namespace zuv
