#pragma once

#include "pos/pos_repository.h"

#include <QMap>
#include <QObject>

#include <functional>
#include <optional>

namespace zuv::pos {

// The buyer values a receipt dialog buffers, by the keys "receipt/save" takes.
using PosBuyerValues = QMap<QString, QString>;

// The seven buyer values of a receipt view ("sifpp", "kupac", "adresa", "mesto", "pib",
// "komentar" from "header", "opis" from "document"); a missing value is empty text.
PosBuyerValues posBuyerValues(const QJsonObject& view);

// The receipt is the fiscal preparation of a goods document.
bool posIsRobSource(const QJsonObject& view);

// Lines and buyer data may change: a writable dialog, no goods preparation, no fiscalisation
// pending, and the receipt OPEN or RESERVED.
bool posReceiptEditable(const QJsonObject& view, bool writable);

// "Plaćanje" may open: not a reservation; an issued or cancelled receipt only to settle a pending
// fiscalisation; otherwise an editable receipt or a goods preparation.
bool posPaymentAllowed(const QJsonObject& view, bool writable);

// The arguments of "receipt/save": the receipt's revision and snapshot, the given values, and
// "sto", "buyer_id", "buyer_opt" from the document unless the values bring them.
QJsonObject posReceiptSaveArguments(const QJsonObject& view, const QString& posId, const PosBuyerValues& values);

// The receipt dialog without its screen: reading the receipt, the editing rules and the saving
// of buffered buyer values.
class PosReceiptState : public QObject
{
    Q_OBJECT

public:
    PosReceiptState(const PosRepository& repository, QString posId, bool writable, QObject* parent = nullptr);

    // Reads the receipt; with `initial` also refills the buyer buffer. Never raises: a failure
    // lands in error().
    QCoro::Task<void> load(bool initial = false);

    // Finishes pending edits: `finishLines` commits the line grid (false when its save failed),
    // then changed buyer values are saved. False means the dialog stays as it is.
    QCoro::Task<bool> flush(std::function<QCoro::Task<bool>()> finishLines = {});

    // Saves buyer values with "receipt/save" and reads the receipt again. Raises the service's
    // failure and then leaves the buffer as it was.
    QCoro::Task<void> saveValues(PosBuyerValues values);

    // Moves to another receipt: flushes, then reads it as a first read.
    QCoro::Task<void> navigate(QString posId, std::function<QCoro::Task<bool>()> finishLines = {});

    void setHeader(const PosBuyerValues& values) { m_header = values; }
    // The dialog's own steps (closing, payment, buyer data) report into the same error line.
    void setError(QString message)
    {
        m_error = std::move(message);
        emit changed();
    }
    void clearError() { m_error.reset(); }
    const QString& posId() const { return m_posId; }
    const std::optional<QJsonObject>& receipt() const { return m_receipt; }
    const PosBuyerValues& header() const { return m_header; }
    const PosBuyerValues& saved() const { return m_saved; }
    const std::optional<QString>& error() const { return m_error; }
    bool loading() const { return m_loading; }
    bool busy() const { return m_busy; }
    bool editable() const;
    bool paymentEnabled() const;
    // The dialog's title part: the document kind of the receipt read ("Promet — prodaja").
    QString documentType() const;

signals:
    void changed();

private:
    PosRepository m_repository;
    QString m_posId;
    bool m_writable;
    std::optional<QJsonObject> m_receipt;
    PosBuyerValues m_header;
    PosBuyerValues m_saved;
    std::optional<QString> m_error;
    bool m_loading = true;
    bool m_busy = false;
};

} // namespace zuv::pos
