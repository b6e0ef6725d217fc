#pragma once

#include "app/session/app_session.h"
#include "pos/pos_repository.h"
#include "pos/pos_scanner.h"

#include <QJsonObject>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QPushButton;
class QToolButton;

namespace zuv {
class ZuvBusyIndicator;
class ZuvFocusNode;
class ZuvTableController;
} // namespace zuv

namespace zuv::pos {

class PosReceiptPanel;
class PosReceiptState;

struct PosReceiptDialogInputs
{
    AppSession session;
    bool writable = false;
    QString posId;
    // The page's receipts as they stand now, asked anew at every step.
    std::function<QList<QJsonObject>()> receiptList;
    // Makes a receipt on the page without opening it; only with the write right.
    std::function<QCoro::Task<std::optional<QString>>()> newReceipt;
    PosClock clock = posSteadyClock();
};

// One receipt or reservation: the step to the neighbouring or a new receipt, its header, the
// lines and the way to the payment. It closes only after its pending changes are saved.
class PosReceiptDialog : public QWidget
{
    Q_OBJECT

public:
    PosReceiptDialog(const PosRepository& repository, PosReceiptDialogInputs inputs, QWidget* parent = nullptr);
    ~PosReceiptDialog() override;

    PosReceiptState& state() const { return *m_state; }
    PosReceiptPanel* panel() const { return m_panel; }
    QLabel* titleLine() const { return m_title; }
    QLabel* dateLine() const { return m_date; }
    QLabel* totalLabel() const { return m_total; }
    QLabel* errorLine() const { return m_error; }
    QPushButton* paymentButton() const { return m_payment; }
    QPushButton* closeButton() const { return m_close; }
    // "Plaćanje", "Odveži pripremu" and "Sačuvaj i zatvori" in their bar.
    QWidget* bottomBar() const { return m_bottomBar; }
    QPushButton* unlinkButton() const { return m_unlink; }
    // "Odveži pripremu": a goods document's preparation, after a yes, is unlinked and the dialog closes.
    QCoro::Task<void> unlink();
    QPushButton* newButton() const { return m_new; }
    QToolButton* arrow(int which) const { return m_arrows[which]; }
    bool busy() const { return m_busy; }

    // Saves what is pending and closes (payment false), or opens the payment dialog.
    QCoro::Task<void> action(bool payment);
    QCoro::Task<void> navigate(bool create, int index = 0);
    QCoro::Task<void> otherData();

signals:
    void closeRequested();

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void redraw();
    QCoro::Task<void> reload();
    QCoro::Task<bool> finishLines();
    // An action's start: busy on, the error line cleared, the line grid and the changed buyer
    // values saved. False when the grid refused or the dialog went away.
    QCoro::Task<bool> startStep();
    QList<QJsonObject> receipts() const;
    int receiptIndex() const;

    PosRepository m_repository;
    PosReceiptDialogInputs m_inputs;
    PosReceiptState* m_state = nullptr;
    ZuvTableController* m_lines = nullptr;
    ZuvFocusNode* m_linesFocus = nullptr;
    bool m_busy = false;
    bool m_closing = false;
    bool m_otherDataOpen = false;
    QJsonObject m_shownData;
    bool m_shownEditable = false;
    bool m_linesFocused = false;

    QToolButton* m_arrows[4] = {};
    QPushButton* m_new = nullptr;
    QLabel* m_title = nullptr;
    QLabel* m_date = nullptr;
    QLabel* m_total = nullptr;
    ZuvBusyIndicator* m_progress = nullptr;
    QLabel* m_error = nullptr;
    PosReceiptPanel* m_panel = nullptr;
    QWidget* m_bottomBar = nullptr;
    QPushButton* m_payment = nullptr;
    QPushButton* m_close = nullptr;
    QPushButton* m_unlink = nullptr;
};

// The receipt dialog in its movable, resizable frame; completes when it closes.
QCoro::Task<void> showPosReceiptDialog(QWidget* context, const PosRepository& repository, PosReceiptDialogInputs inputs);

} // namespace zuv::pos
