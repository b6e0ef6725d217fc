#pragma once

#include "app/session/app_session.h"
#include "pos/pos_repository.h"

#include <QDialog>
#include <QJsonObject>
#include <QMap>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QToolButton;

namespace zuv {
class ZuvBusyIndicator;
}

namespace zuv::pos {

// "Plaćanje i fiskalni podaci": the amounts per payment type, an advance, the buyer's
// identification and the reference receipt, saved and sent to the fiscal device. Once a send may
// have reached the device without a confirmed answer, the fields lock and only "Proveri ishod
// slanja" is offered, so a receipt is never sent twice.
class PosPaymentDialog : public QDialog
{
    Q_OBJECT

public:
    PosPaymentDialog(const PosRepository& repository, QString documentType, QString posId, QWidget* parent = nullptr);

    QLineEdit* field(const QString& key) const { return m_fields.value(key); }
    QToolButton* remainingButton(const QString& type) const { return m_remaining.value(type); }
    // The picker beside "reference_date" or "reference_time".
    QToolButton* pickerButton(const QString& key) const { return m_pickers.value(key); }
    QComboBox* idType(const QString& key) const { return m_types.value(key); }
    QLabel* balanceLine() const { return m_balance; }
    QLabel* totalLine() const { return m_total; }
    // The two columns of fields, in the area they scroll in.
    QScrollArea* body() const { return m_body; }
    QLabel* messageLine() const { return m_message; }
    QPushButton* saveButton() const { return m_save; }
    QPushButton* sendButton() const { return m_send; }
    QPushButton* cancelButton() const { return m_cancel; }
    QPushButton* reloadButton() const { return m_reload; }
    bool loading() const { return m_loading; }
    bool busy() const { return m_busy; }
    bool uncertain() const;
    bool canSend() const;
    const std::optional<QJsonObject>& data() const { return m_data; }

    QCoro::Task<void> load();
    QCoro::Task<bool> save(bool close);
    QCoro::Task<void> send();

    void reject() override;

signals:
    // The device confirmed the receipt: the send's reply (PFR number, counter, journal, link).
    void issued(const QJsonObject& reply);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void sizeBody();
    void redraw();
    void fillRemaining(const QString& type);
    // The date or time picker of the reference; a chosen value is written into its field.
    QCoro::Task<void> pickReference(bool isDate);
    void chooseType(const QString& key, int index);
    std::optional<QString> validate() const;
    QJsonObject paymentObject() const;
    QString total() const;

    PosRepository m_repository;
    QString m_posId;
    std::optional<QJsonObject> m_data;
    std::optional<QString> m_messageText;
    bool m_loading = true;
    bool m_busy = false;
    bool m_advanceInvoice = false;

    QMap<QString, QLineEdit*> m_fields;
    QMap<QString, QToolButton*> m_remaining;
    QMap<QString, QToolButton*> m_pickers;
    QMap<QString, QComboBox*> m_types;
    QMap<QString, QLabel*> m_fieldErrors;
    QLabel* m_total = nullptr;
    QScrollArea* m_body = nullptr;
    ZuvBusyIndicator* m_progress = nullptr;
    QLabel* m_message = nullptr;
    QLabel* m_balance = nullptr;
    QLabel* m_fiscalMessage = nullptr;
    QCheckBox* m_advance = nullptr;
    QPushButton* m_cancel = nullptr;
    QPushButton* m_save = nullptr;
    QPushButton* m_reload = nullptr;
    QPushButton* m_send = nullptr;
};

// The buyer identification codes and the optional buyer data codes, with their labels, in the
// order their choosers show them.
// The payment body's width, and its height on a screen of the given height: the screen less 250,
// within 300 to 560.
inline constexpr int kPaymentBodyWidth = 1000;
int posPaymentBodyHeight(int screenHeight);

const QList<QPair<QString, QString>>& posBuyerIdTypes();
const QList<QPair<QString, QString>>& posBuyerOptionalTypes();

// The chooser's entry for a field's text: the code before the first ":" when the table has it,
// else the entry without a code.
int posIdTypeIndex(const QList<QPair<QString, QString>>& table, const QString& text);
// The field's text after choosing a code: the code, ":" and the value part; no code empties it.
QString posIdTypeChosen(const QString& code, const QString& text);

// The issued receipt as the device signed it (PFR number, journal, QR code) in the PDF viewer.
void showPosIssuedReceipt(QWidget* context, const AppSession& session, const QJsonObject& reply);

QCoro::Task<void> showPosPaymentDialog(QWidget* context, AppSession session, QString documentType, QString posId,
                                       PosRepository repository);

} // namespace zuv::pos
