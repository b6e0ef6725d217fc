#pragma once

// "Eksterni operateri i pristupi": the owner's main operator sees the operators of his firms, offers
// a firm of his to an operator of another user, sees the links and his own accesses to other
// users' firms (details, rights, revocation), decides the offers addressed to him, withdraws his
// own, and searches the access history page by page.

#include <QFrame>
#include <QJsonObject>
#include <QList>
#include <QPointer>
#include <QUrlQuery>

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTabWidget;

namespace zuv {
class ZuvBusyIndicator;
class ZuvDialogSurface;
class ZuvTable;
struct ZuvTableConfig;
struct ZuvTableOption;
class ZuvTableRow;
}

namespace zuv::admin {

// A state, event type or operator kind in words ("PENDING" is "Na čekanju"); an unknown code as it is.
QString externalStateText(const QString& state);
// The rights of an event as lines of "label: value", nested members indented by two blanks a level.
QString externalAuditText(const QJsonValue& value, int level = 0);
// An id field's digits, left-padded with zeros to `width`; fails with "Unesite ispravne ID oznake.".
QString externalId(const QString& text, int width);
// "dd.mm.gggg" as the local midnight of that day (of the next one with `nextDay`), in ISO form
// without a zone; fails with "Datum unesite kao dd.mm.gggg." or "Neispravan datum.".
QString externalDate(const QString& text, bool nextDay);

class ExternalLinksDialog : public QFrame
{
    Q_OBJECT
public:
    ExternalLinksDialog(QString serverUrl, QString token, QString userId, QString operId, ZuvDialogSurface* surface,
                        QWidget* parent = nullptr);

    // Every server action runs through it: one at a time, its failure in the error line.
    QCoro::Task<> run(std::function<QCoro::Task<>()> action);
    QCoro::Task<> load();
    // The first load, after which the keys start at the offer row's firm.
    QCoro::Task<> openFirst();
    QCoro::Task<> sendOffer();
    // "accept", "reject" or "withdraw", after the confirmation.
    QCoro::Task<> decideOffer(QJsonObject offer, QString action);
    QCoro::Task<> showLinkDetails(QJsonObject link);
    QCoro::Task<> showHistory(bool more);
    // "Privilegije" of an active link the user owns: only the changed members are sent.
    QCoro::Task<> editRights(QJsonObject link);

    bool busy() const { return m_busy; }
    bool changed() const { return m_changed; }
    // Loads finished so far, failed ones included.
    int loads() const { return m_loads; }
    QString error() const { return m_error; }
    QString info() const { return m_info; }
    QString selectedFirm() const { return m_selectedFirm; }
    const QList<QJsonObject>& offers() const { return m_offers; }
    const QList<QJsonObject>& links() const { return m_links; }
    const QList<QJsonObject>& events() const { return m_events; }
    // The rows of "Operateri firme": the operators of the selected firm.
    QList<QJsonObject> firmOperators() const;
    // What the offers' row menu allows for one offer.
    bool canDecide(const QJsonObject& offer) const;
    bool canWithdraw(const QJsonObject& offer) const;

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    // One request of the external links API: the reply object, or a failure with the server's words.
    QCoro::Task<QJsonObject> request(QByteArray method, QString suffix, QUrlQuery query = {}, std::optional<QJsonObject> body = std::nullopt);
    QCoro::Task<bool> confirm(QString title, QString text);
    QCoro::Task<> showText(QString objectName, QString title, QString text, int width = 0);
    QCoro::Task<> firmOperatorAction(QJsonObject row);
    void rowAction(int tab, int row);
    void fillGrid(ZuvTable* table, int tab, QList<ZuvTableRow> rows, ZuvTableConfig config);
    // The offers' row menu: "Povuci ponudu", "Prihvati", "Odbij", ahead of the grid's own entries.
    QList<ZuvTableOption> offerOptions();
    void redraw();
    void fill();

    QString m_base;
    QString m_token;
    QString m_userId;
    QString m_operId;
    QPointer<ZuvDialogSurface> m_surface;
    bool m_busy = false;
    bool m_changed = false;
    int m_loads = 0;
    QString m_error;
    QString m_info;
    QString m_selectedFirm;
    std::optional<qint64> m_nextBefore;
    QList<QJsonObject> m_offers;
    QList<QJsonObject> m_links;
    QList<QJsonObject> m_firms;
    QList<QJsonObject> m_operators;
    QList<QJsonObject> m_events;

    QLabel* m_errorLabel = nullptr;
    QLabel* m_infoLabel = nullptr;
    ZuvBusyIndicator* m_progress = nullptr;
    QPushButton* m_reload = nullptr;
    QPushButton* m_close = nullptr;
    QComboBox* m_firm = nullptr;
    QLineEdit* m_user = nullptr;
    QLineEdit* m_oper = nullptr;
    QPushButton* m_offer = nullptr;
    QTabWidget* m_tabs = nullptr;
    ZuvTable* m_operatorTable = nullptr;
    ZuvTable* m_linkTable = nullptr;
    ZuvTable* m_offerTable = nullptr;
    ZuvTable* m_history = nullptr;
    QLineEdit* m_historyFirm = nullptr;
    QLineEdit* m_historyUser = nullptr;
    QLineEdit* m_historyOper = nullptr;
    QLineEdit* m_historyFrom = nullptr;
    QLineEdit* m_historyTo = nullptr;
    QComboBox* m_historyEvent = nullptr;
    QPushButton* m_show = nullptr;
    QPushButton* m_more = nullptr;
};

// The dialog over the whole window; true when anything was changed (the caller reloads).
QCoro::Task<bool> showExternalLinksDialog(QWidget* context, QString serverUrl, QString token, QString userId, QString operId);

} // namespace zuv::admin
