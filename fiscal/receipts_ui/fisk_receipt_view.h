#pragma once

// One received receipt in readable form: its general data, its journal with the QR code and its
// XML, with "PDF / Štampa". Takes receipt data in every shape the system keeps.

#include "app/session/app_session.h"
#include "fiscal/receipts/fisk_repository.h"
#include "ui/desktop/zuv_confirm_dialog.h"

#include <QCoro/QCoroTask>
#include <QJsonObject>
#include <QJsonValue>
#include <QWidget>

#include <optional>

class QTabWidget;

namespace zuv {

// The three tabs "Generalije", "Žurnal" and "XML".
class FiskReceiptHumanView : public QWidget
{
    Q_OBJECT
public:
    // `saved`: the receipt is stored (its XML tab never asks to save it first).
    explicit FiskReceiptHumanView(const QJsonValue& data, bool saved = false, QWidget* parent = nullptr);
    QTabWidget* tabs() const { return m_tabs; }

private:
    QTabWidget* m_tabs = nullptr;
};

// The viewer of any receipt data under a title. `justVerified`: the data the reading dialog has
// just verified, whose printed QR code is always made from its link.
class FiskReceiptSourceDialog : public ZuvConfirmDialog
{
    Q_OBJECT
public:
    FiskReceiptSourceDialog(QString title, QJsonValue data, bool justVerified = false, QWidget* parent = nullptr);
    FiskReceiptHumanView* view() const { return m_view; }
    QCoro::Task<void> print();
    // Keeps the title and the buttons inside `room` (the area the dialog opens in): the receipt's
    // own least size gives way where the window is smaller than it asks.
    void fitInto(const QSize& room);

private:
    QString m_title;
    QJsonValue m_data;
    bool m_justVerified = false;
    FiskReceiptHumanView* m_view = nullptr;
};

// Opens a receipt of the local table: its stored file is loaded (from the workstation's store, else
// from the server), then shown. Completes when the viewer closes.
QCoro::Task<void> showStoredFiskReceipt(QWidget* context, AppSession session, QJsonObject row,
                                        std::optional<FiskRepository> repository = std::nullopt);
// The viewer of data the reading dialog has just verified.
QCoro::Task<void> showFiskReceiptText(QWidget* context, QString title, QJsonValue data);

} // namespace zuv
