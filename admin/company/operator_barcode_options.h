#pragma once

// The operator's two barcode options, which the point-of-sale service keeps per operator under a
// revision (not fields of the link row): the controller reads and saves them, the panel shows
// them in the link editor. Only JSON true is on; a save sends both options, and nothing at all
// when neither changed or the read failed.
//
//   OperatorBarcodeController barcodes(session, "05");
//   co_await barcodes.load();
//   auto* panel = new OperatorBarcodeOptions(&barcodes, editor);
//   const bool saved = co_await barcodes.save();

#include "app/session/app_session.h"
#include "pos/pos.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QWidget>

class QCheckBox;
class QLabel;
class QPushButton;

namespace zuv {
class ZuvBusyIndicator;
}

namespace zuv::admin {

class OperatorBarcodeController : public QObject
{
    Q_OBJECT

public:
    OperatorBarcodeController(const AppSession& session, QString operId, QObject* parent = nullptr);

    QCoro::Task<> load();
    QCoro::Task<bool> save();
    void setPos(bool on);
    void setRob(bool on);

    bool loading() const { return m_loading; }
    bool saving() const { return m_saving; }
    bool loaded() const { return m_loaded; }
    bool pos() const { return m_pos; }
    bool rob() const { return m_rob; }
    const QString& error() const { return m_error; }
    const QString& revision() const { return m_revision; }

signals:
    void changed();

private:
    pos::PosClient m_client;
    QString m_operId;
    bool m_loading = true;
    bool m_saving = false;
    bool m_loaded = false;
    bool m_pos = false;
    bool m_rob = false;
    bool m_storedPos = false;
    bool m_storedRob = false;
    QString m_error;
    QString m_revision;
};

class OperatorBarcodeOptions : public QWidget
{
public:
    OperatorBarcodeOptions(OperatorBarcodeController* controller, QWidget* parent = nullptr);

private:
    void redraw();

    OperatorBarcodeController* m_controller;
    ZuvBusyIndicator* m_progress = nullptr;
    QLabel* m_error = nullptr;
    QPushButton* m_reload = nullptr;
    QCheckBox* m_pos = nullptr;
    QCheckBox* m_rob = nullptr;
};

} // namespace zuv::admin
