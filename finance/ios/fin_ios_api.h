#pragma once

// The open-item statements' parameters and their server call: the fourteen entries of a
// confirmed map, their defaults, their memory per firm, business year and operator, the dialog
// that edits them ("Izvodi otvorenih stavki — parametri"), and POST /fin/ios.

#include "app/session/app_session.h"
#include "finance/reports/api/fin_api.h"

#include <QCoro/QCoroTask>
#include <QDate>
#include <QWidget>
#include <QJsonObject>
#include <QPointer>

#include <optional>

class QCheckBox;
class QLabel;
class QLineEdit;

namespace zuv {

class ZuvCodeListField;
class ZuvDictionarySelector;
struct ZuvDictionarySelectorOptions;

// The keys of a confirmed map, in order: the account, the five switches, the eight texts.
const QStringList& iosParameterKeys();
// "fin.ios." + firm + "." + year + "." + operator.
QString iosParameterPrefKey(const AppSession& session);
// The stored map, or an empty one (also for a stored text that is no JSON object).
QJsonObject iosStoredParameters(const AppSession& session);
bool iosStoreParameters(const AppSession& session, const QJsonObject& parameters);
// The default of a text entry: "01.01." + year, today in the current year else 31 December.
QString iosParameterDefault(const AppSession& session, const QString& key, QDate today = QDate::currentDate());

class FinIosApi
{
public:
    explicit FinIosApi(AppSession session);
    // The body: firm_id, pos_god, then the parameters in their order.
    static QByteArray requestBody(const AppSession& session, const QJsonObject& parameters);
    // The reply of one exchange as calculate reads it: the object, or AppError with the server's
    // detail, "Greška IOS-a" or "HTTP " and the status.
    static QJsonObject replyOf(int status, const QByteArray& body);
    QCoro::Task<QJsonObject> calculate(QJsonObject parameters) const;

private:
    AppSession m_session;
};

// The content of the dialog "Izvodi otvorenih stavki — parametri": the account, the texts, the
// switches and the status line; its page frames it with the title and the actions.
class FinIosParametersDialog : public QWidget
{
    Q_OBJECT
public:
    FinIosParametersDialog(AppSession session, QJsonObject given, QWidget* parent = nullptr);

    // The confirmed map, once "Potvrdi" found an account.
    const QJsonObject& result() const { return m_result; }
    QString statusText() const;
    bool accountsLoaded() const { return m_loaded; }
    ZuvDictionarySelector* accountSelector() const { return m_account; }
    QLineEdit* field(const QString& key) const;
    QCheckBox* switchBox(const QString& key) const;
    QString account() const { return m_konto; }
    void chooseAccount(const QString& code);
    void confirm();
    // The pane's size where there is room for it.
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    QCoro::Task<void> choosePartner(QString key);
    // F2 in "Organizaciona jedinica": the units' code list.
    QCoro::Task<void> chooseUnit();

signals:
    // "Potvrdi" or Alt+P with an account: result() holds the map.
    void confirmed();

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    QCoro::Task<void> load();
    // The code field of a partner bound or of the unit.
    ZuvCodeListField* codeField(const QString& key, QWidget* parent);
    // The account field's options for the dialog's account and the loaded accounts.
    ZuvDictionarySelectorOptions accountOptions();

    AppSession m_session;
    FinApi m_api;
    QString m_konto;
    QList<FinCode> m_accounts;
    bool m_loaded = false;
    ZuvDictionarySelector* m_account = nullptr;
    QList<std::pair<QString, QLineEdit*>> m_fields;
    QList<std::pair<QString, QCheckBox*>> m_switches;
    QLabel* m_status = nullptr;
    QJsonObject m_result;
};

} // namespace zuv
