#pragma once

// "Eksterni operateri i pristupi": the owner's main operator offers a firm of his to an operator
// of another user, withdraws an offer still waiting, ends a link and reads the history; offers
// addressed to the logged-in operator are accepted or refused here as well.

#include <QFrame>
#include <QJsonObject>
#include <QList>
#include <QPointer>

#include <QCoro/QCoroTask>

#include <optional>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;

namespace zuv {
class ZuvDialogSurface;
}

namespace zuv::admin {

// The state of an offer or link as the dialog names it.
QString externalStateText(const QString& state);

class ExternalLinksDialog : public QFrame
{
    Q_OBJECT
public:
    ExternalLinksDialog(QString serverUrl, QString token, QString userId, QString operId, ZuvDialogSurface* surface,
                        QWidget* parent = nullptr);

    // After an action its message stays; a load of its own clears the error line.
    QCoro::Task<> load(bool keepMessage = false);
    QCoro::Task<> sendOffer();
    QCoro::Task<> answerOffer(QString offerId, QString action);
    QCoro::Task<> revokeLink(QString linkId);
    // "Privilegije" of an active link the user owns: only the changed members are sent.
    QCoro::Task<> editRights(QJsonObject link);

    bool busy() const { return m_busy; }
    // Loads finished so far, failed ones included.
    int loads() const { return m_loads; }
    QString error() const { return m_error; }
    QString info() const { return m_info; }
    const QList<QJsonObject>& offers() const { return m_offers; }
    const QList<QJsonObject>& links() const { return m_links; }

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    // One request of the external links API: the reply object, or a failure with the server's words.
    QCoro::Task<QJsonObject> request(QByteArray method, QString suffix, std::optional<QJsonObject> body = std::nullopt);
    QCoro::Task<bool> confirm(QString title, QString text);
    void refresh();
    void fill();

    QString m_base;
    QString m_token;
    QString m_userId;
    QString m_operId;
    QPointer<ZuvDialogSurface> m_surface;
    bool m_busy = false;
    int m_loads = 0;
    QString m_error;
    QString m_info;
    QList<QJsonObject> m_offers;
    QList<QJsonObject> m_links;
    QList<QJsonObject> m_firms;
    QList<QJsonObject> m_events;

    QLabel* m_errorLabel = nullptr;
    QLabel* m_infoLabel = nullptr;
    QComboBox* m_firm = nullptr;
    QLineEdit* m_user = nullptr;
    QLineEdit* m_oper = nullptr;
    QPushButton* m_offer = nullptr;
    QTableWidget* m_offerTable = nullptr;
    QTableWidget* m_linkTable = nullptr;
    QPushButton* m_rights = nullptr;
    QTableWidget* m_history = nullptr;
};

QCoro::Task<> showExternalLinksDialog(QWidget* context, QString serverUrl, QString token, QString userId, QString operId);

} // namespace zuv::admin
