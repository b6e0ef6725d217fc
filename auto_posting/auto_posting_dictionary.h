#pragma once

// Partners and ledger accounts that posting needs and the firm's code lists lack: shown to the
// operator for confirmation ("Dodavanje nepostojećih partnera", "Dodavanje konta iz šema
// knjiženja"), saved through the server's code-list service, and the local copy of the list
// synchronised again, so that the next preparation sees them.

#include "app/session/app_session.h"

#include <QCoro/QCoroTask>
#include <QDialog>
#include <QJsonObject>
#include <QList>
#include <QVariantMap>

#include <functional>

class QLabel;
class QPushButton;
class QWidget;

namespace zuv {
class ZuvBusyIndicator;

class ZuvTable;
class ZuvTableController;

// A seller's PIB as the invoice and receipt readers accept it: 9 to 13 digits. Only such a text
// reaches the local partner look-up ("pib LIKE ?").
bool postingPibAccepted(const QString& pib);

// The partner row sent to the server for a new partner: pib, id, naziv, pdv ("D" when absent),
// posta (from mesto), adresa and matbr when the row has them, and at most three bank accounts.
QJsonObject autoPostingPartnerValues(const QVariantMap& row);

// The missing partners or accounts, to be chosen, completed and saved one by one through the
// caller's save. Accepted: go on with posting (everything chosen was saved, nothing was chosen, or
// the operator closed after some rows were saved); rejected: nothing saved and the operator
// stopped. While it saves it cannot be closed.
class AutoPostingDictionaryDialog : public QDialog
{
    Q_OBJECT
public:
    // Raises AppError with a message when the row cannot be saved.
    using SaveRow = std::function<QCoro::Task<void>(QVariantMap row)>;
    AutoPostingDictionaryDialog(QWidget* parent, bool accounts, bool canAdd, const QList<QVariantMap>& rows, SaveRow onSave);

    const QList<QVariantMap>& workingRows() const { return m_rows; }
    bool savedAny() const;
    bool isSaving() const { return m_saving; }
    QString errorText() const { return m_error; }
    ZuvTable* grid() const { return m_grid; }
    QPushButton* mainButton() const { return m_main; }

    void reject() override;
    // Wide enough for every column where there is room; inside a smaller window it takes that
    // window's room and the table scrolls, its buttons never cut off.
    QSize sizeHint() const override;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    bool canEdit(const QVariantMap& row) const;
    QString rowKey(const QVariantMap& row) const;
    int indexOfKey(const QString& key) const;
    void toggleAdd(const QString& key);
    // A click on an analytics or VAT payer cell opens the choice menu over it.
    void openChoice(const QString& key, const QString& field);
    QCoro::Task<void> choose(QString key, QString field, QString code);
    void rebuild();
    QCoro::Task<void> save();

    bool m_accounts = false;
    bool m_canAdd = false;
    bool m_hasBanks = false;
    QSize m_preferred;
    SaveRow m_onSave;
    QList<QVariantMap> m_rows;
    bool m_saving = false;
    QString m_error;
    ZuvTableController* m_controller = nullptr;
    ZuvTable* m_grid = nullptr;
    QLabel* m_errorLabel = nullptr;
    QWidget* m_errorArea = nullptr;
    ZuvBusyIndicator* m_progress = nullptr;
    QPushButton* m_cancel = nullptr;
    QPushButton* m_main = nullptr;
    int m_selected = 0;
};

// True when nothing is missing any more, the operator confirmed, or a row was saved; false when
// the operator cancelled or the screen went away.
QCoro::Task<bool> provisionAutoPostingDictionaryRows(QWidget* context, AppSession session, QList<QVariantMap> rows, bool accounts,
                                                     bool askBeforeAdd = true);

} // namespace zuv
