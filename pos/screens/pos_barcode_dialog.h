#pragma once

#include <QDialog>
#include <QJsonObject>
#include <QMap>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

class QLabel;
class QLineEdit;
class QPushButton;

namespace zuv {
class ZuvBusyIndicator;
}

namespace zuv::pos {

// "Barkod — kasa ...": from what length a typed code is a barcode, the quantity a scan suggests
// and the quantity barcodes of one register. The fields are checked together on "Sačuvaj"; the
// built map goes to the save action, and a refusal keeps what was typed.
class PosBarcodeDialog : public QDialog
{
    Q_OBJECT

public:
    using Save = std::function<QCoro::Task<void>(QJsonObject settings)>;

    PosBarcodeDialog(const QString& cashCode, const QJsonObject& settings, Save save, QWidget* parent = nullptr);

    QLineEdit* field(const QString& key) const { return m_fields.value(key); }
    QLabel* fieldError(const QString& key) const { return m_fieldErrors.value(key); }
    QLabel* errorLine() const { return m_error; }
    QPushButton* saveButton() const { return m_save; }
    bool saving() const { return m_saving; }

    QCoro::Task<void> save();

    void reject() override;
    QSize sizeHint() const override { return QSize(620, 640); }

private:
    void redraw();

    Save m_onSave;
    bool m_saving = false;
    std::optional<QString> m_failure;
    QMap<QString, QLineEdit*> m_fields;
    QMap<QString, QLabel*> m_fieldErrors;
    QLabel* m_error = nullptr;
    ZuvBusyIndicator* m_progress = nullptr;
    QPushButton* m_cancel = nullptr;
    QPushButton* m_save = nullptr;
};

// True after a successful save; false when cancelled.
QCoro::Task<bool> showPosBarcodeSettings(QWidget* context, QString cashCode, QJsonObject settings, PosBarcodeDialog::Save save);

} // namespace zuv::pos
