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
    // Sizes the receipt's box for the window of `context` and keeps the title and the buttons
    // inside `room` (the area the dialog opens in): the box gives way where the room is smaller.
    void fitInto(const QSize& room, const QWidget* context);

private:
    void widenToView();

    QString m_title;
    QJsonValue m_data;
    bool m_justVerified = false;
    FiskReceiptHumanView* m_view = nullptr;
};

// The readable view's box: 960 x 640 for data just verified; 1100 x 850 for a stored receipt, its
// height kept between 120 and the window's height less 160 (that limit itself between 120 and 850).
QSize fiskReceiptViewBox(bool justVerified, const QWidget* context);
// The box of the stored receipt's loading and failure dialog: 980 x 650.
QSize fiskReceiptLoadingBox(const QWidget* context);

// Opens a receipt of the local table: its stored file is loaded (from the workstation's store, else
// from the server), then shown. Completes when the viewer closes.
QCoro::Task<void> showStoredFiskReceipt(QWidget* context, AppSession session, QJsonObject row,
                                        std::optional<FiskRepository> repository = std::nullopt);
// The viewer of receipt data of any source, sized for the room of the window it opens over.
QCoro::Task<void> showFiskReceiptSource(QWidget* context, QString title, QJsonValue data, bool justVerified = false);
// The viewer of data the reading dialog has just verified.
QCoro::Task<void> showFiskReceiptText(QWidget* context, QString title, QJsonValue data);

} // namespace zuv
