#pragma once

// "Očitaj novi fiskalni račun": verification links arrive from a keyboard-wedge QR scanner, the
// clipboard (text, or a picture of the QR code) and a camera; each is verified by the server,
// checked against receipts already stored and against the buyer, and saved on "Snimi", or at once
// in AUTO mode.

#include "app/session/app_session.h"
#include "fiscal/receipts/fisk_repository.h"
#include "platform/zuv_scoped_override.h"
#include "ui/desktop/zuv_confirm_dialog.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QElapsedTimer>
#include <QJsonObject>
#include <QPointer>
#include <QStringList>

#include <functional>
#include <optional>

class QLabel;
class QLineEdit;
class QPushButton;
class QTimer;

namespace zuv {

// The verification links in a text, in order, without repeats; trailing ")" "," "." ";" dropped.
QStringList fiskExtractVerificationLinks(const QString& text);

// A camera that reports the barcodes it detects. The desktop has none; tests feed detections
// through the factory they set until the returned override goes.
class FiskCameraSource : public QObject
{
    Q_OBJECT
public:
    using Factory = std::function<FiskCameraSource*(QWidget* area)>;
    static ZuvScopedOverride setFactory(Factory factory);
    static FiskCameraSource* create(QWidget* area);

signals:
    void detected(QStringList texts);
};

class FiskReadDialog : public ZuvConfirmDialog
{
    Q_OBJECT
public:
    explicit FiskReadDialog(FiskRepository repository, QWidget* parent = nullptr);
    ~FiskReadDialog() override;

    QString linkText() const;
    const QString& statusText() const { return m_status; }
    const QString& errorText() const { return m_error; }
    const QString& messageText() const { return m_message; }
    const std::optional<QJsonObject>& verifiedData() const { return m_verified; }
    bool canSave() const { return m_canSave; }
    bool busy() const { return m_busy; }
    bool autoMode() const { return m_auto; }
    bool saved() const { return m_saved; }
    // What the dialog closes with: the number (PFR) of the last receipt saved, else false.
    QVariant outcome() const;
    QPushButton* actionButton(const QString& text) const;

    QCoro::Task<void> verify();
    QCoro::Task<void> save();
    QCoro::Task<void> toggleAuto();
    void skipAutoCurrent();
    QCoro::Task<void> autoTick();
    QCoro::Task<void> openCamera();
    QCoro::Task<void> showDetails();

private:
    friend class FiskKeyTap;
    bool takesKey(QObject* watched, QEvent* event);
    bool onScannerKey(QKeyEvent* event);
    void resetScannerBufferSoon();
    QCoro::Task<void> acceptScannedUrl(QString link);
    void refocusScanner();
    void showIncoming(const QString& text, const QString& source);
    QCoro::Task<void> showAutoNoticeAndContinue(QString text);
    // A failure: in AUTO mode the notice, after which the dialog waits for the next link; else the
    // error line. False when the dialog went away meanwhile.
    QCoro::Task<bool> showFailure(QString failure);
    QCoro::Task<QString> linkFromClipboardImage();
    void setLink(const QString& link);
    void clearVerified();
    void redraw();
    bool shown() const { return !m_closed; }

    FiskRepository m_repo;
    QLineEdit* m_link = nullptr;
    QPushButton* m_camera = nullptr;
    QPushButton* m_autoButton = nullptr;
    QLabel* m_statusLine = nullptr;
    QLabel* m_errorLine = nullptr;
    QLabel* m_messageLine = nullptr;
    QWidget* m_details = nullptr;
    QLabel* m_number = nullptr;
    QLabel* m_seller = nullptr;
    QLabel* m_counter = nullptr;
    QLabel* m_kind = nullptr;
    QLabel* m_amount = nullptr;
    QPushButton* m_detailsButton = nullptr;
    QPushButton* m_skipButton = nullptr;
    QPushButton* m_exitButton = nullptr;
    QPushButton* m_saveButton = nullptr;
    QTimer* m_poll = nullptr;
    QTimer* m_scannerReset = nullptr;

    bool m_busy = false;
    bool m_saved = false;
    QString m_savedPfr;
    bool m_closed = false;
    QString m_status;
    QString m_error;
    QString m_message;
    std::optional<QJsonObject> m_verified;
    std::optional<AppFirmAccess> m_target;
    bool m_canSave = false;

    QString m_scannerBuffer;
    QElapsedTimer m_lastScannerKey;
    bool m_auto = false;
    bool m_tickRunning = false;
    QString m_lastSeenClipboard;
    QElapsedTimer m_clipboardChanged;
    QString m_lastProcessedClipboard;
    QString m_lastImageLink;
    bool m_imageRead = false;
};

// Opens the reading dialog; the number (PFR) of the last receipt saved in it, nothing when none was
// or the session may not read receipts.
QCoro::Task<std::optional<QString>> readFiskReceipts(QWidget* context, AppSession session,
                                                     std::optional<FiskRepository> repository = std::nullopt);
// Opens the reading dialog; true when at least one receipt was saved. A session without "x", or a
// read-only one, gets false and sees nothing.
QCoro::Task<bool> showReadFiskReceipt(QWidget* context, AppSession session,
                                      std::optional<FiskRepository> repository = std::nullopt);

} // namespace zuv
