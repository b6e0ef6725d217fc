#pragma once

#include "app/session/app_session.h"
#include "finance/orders/fin_periodic_api.h"
#include "finance/periodic/fin_periodic_engine.h"

#include <QCoro/QCoroTask>
#include <QDate>
#include <QJsonObject>
#include <QMap>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace zuv {

class ZuvBusyIndicator;
class ZuvCodeListField;
class ZuvTable;

// "Zatvaranje klasa" (the balances of a range of class 5 or 6 reversed and carried to the class's
// transfer account) and "Bilansiranje" (the balances the server selects reversed) of the selected
// order: the parameters, a preview the server computes, the items the engine makes of it, and the
// apply of exactly those parameters under the preview's fingerprint after a confirmation.
class FinPeriodicPage : public QWidget
{
    Q_OBJECT
public:
    FinPeriodicPage(AppSession session, bool closing, QJsonObject header, QString vnal, QWidget* parent = nullptr);

    // Runs when the page closes: true after a write.
    void setOnClose(std::function<void(bool applied)> onClose) { m_onClose = std::move(onClose); }

    QString title() const;
    QJsonObject parameters() const;
    QCoro::Task<void> preview();
    QCoro::Task<void> apply();
    QCoro::Task<void> propose(QString classDigit);

    bool busy() const { return m_busy; }
    bool previewed() const { return m_previewReply.has_value(); }
    QString message() const;
    const std::vector<finance::FinPeriodicItem>& rows() const { return m_rows; }
    QLineEdit* field(const QString& key) const;
    QCheckBox* orderDateBox() const { return m_orderDate; }
    QPushButton* previewButton() const { return m_previewButton; }
    QPushButton* applyButton() const { return m_applyButton; }
    ZuvBusyIndicator* busyBar() const { return m_progress; }
    ZuvTable* table() const { return m_table; }

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void invalidate();
    void update();
    void close(bool applied);
    QCoro::Task<void> guarded(std::function<QCoro::Task<void>()> operation);

    AppSession m_session;
    bool m_closing = true;
    QJsonObject m_header;
    QString m_vnal;
    FinPeriodicApi m_api;
    QDate m_day;
    bool m_busy = false;
    bool m_applied = false;
    bool m_closed = false;
    std::optional<QJsonObject> m_previewReply;
    std::vector<finance::FinPeriodicItem> m_rows;
    std::function<void(bool)> m_onClose;

    QMap<QString, QLineEdit*> m_fields;
    QList<ZuvCodeListField*> m_accountFields;
    QList<QPushButton*> m_proposalButtons;
    QCheckBox* m_orderDate = nullptr;
    QPushButton* m_previewButton = nullptr;
    QPushButton* m_applyButton = nullptr;
    ZuvBusyIndicator* m_progress = nullptr;
    QLabel* m_message = nullptr;
    ZuvTable* m_table = nullptr;
};

// The row picker of periodic processing (an order kind or an order to write into): a read-only
// grid of the rows with the key column, "Datum" and "Opis"; Enter or "Izaberi" answers the current
// row, Esc or "Izlaz" nothing.
QCoro::Task<std::optional<QJsonObject>> pickPeriodicDocument(QWidget* context, AppSession session, QString title, QList<QJsonObject> rows,
                                                             QString keyField);

// The page in a resizable dialog over the finance window; true when it wrote the items.
QCoro::Task<bool> showFinPeriodicPage(QWidget* context, AppSession session, bool closing, QJsonObject header, QString vnal);

} // namespace zuv
