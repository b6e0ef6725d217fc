#pragma once

#include "app/session/app_session.h"
#include "pos/pos_repository.h"
#include "ui/table/zuv_table_row.h"

#include <QPointer>
#include <QWidget>

#include <memory>
#include <optional>

class QLabel;
class QPushButton;
class QToolButton;

namespace zuv {
class ZuvBusyIndicator;
class ZuvChip;
class ZuvFocusNode;
class ZuvTable;
class ZuvTableController;
} // namespace zuv

namespace zuv::pos {

class PosWorkspaceState;

// "Kasa (POS)": the day orders, the operator's cash registers and the receipts (or reservations)
// of the chosen day and register. Every change is one operation of the point-of-sale service,
// followed by a fresh read of the workspace.
class PosWorkspacePage : public QWidget
{
    Q_OBJECT

public:
    PosWorkspacePage(AppSession session, QWidget* parent = nullptr);
    // Tests give their own transport; the page then talks through it.
    PosWorkspacePage(AppSession session, std::shared_ptr<PosTransport> transport, QWidget* parent = nullptr);
    ~PosWorkspacePage() override;

protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

public:
    PosWorkspaceState& state() const { return *m_state; }
    const PosRepository& repository() const { return m_repository; }
    bool writable() const;
    bool receiptOpen() const { return m_receiptOpen; }

    ZuvTable* days() const { return m_days; }
    ZuvTable* cashes() const { return m_cashes; }
    ZuvTable* receipts() const { return m_receipts; }
    QPushButton* newDayButton() const { return m_newDay; }
    QPushButton* newReceiptButton() const { return m_newReceipt; }
    ZuvChip* reservationsChip() const { return m_filter; }
    QPushButton* settingsButton() const { return m_settings; }
    // "Vrati se unazad": shown where the page stands alone over the selector (an inner window has
    // its own close); Escape that no control takes does the same.
    QPushButton* backButton() const { return m_back; }
    QLabel* errorLine() const { return m_error; }
    QLabel* notice() const { return m_notice; }

    // Makes a receipt of the chosen kind in the selected day and register; with `open` shows it.
    // The new receipt's id, none when the choice was closed or the service refused.
    QCoro::Task<std::optional<QString>> createReceipt(bool open = true);
    QCoro::Task<void> openReceipt(QString posId);
    QCoro::Task<void> newDay();

    // yyyy-MM-dd of a date cell: dd.MM.yyyy is turned, anything else kept.
    static QString serverDate(const QVariant& value);

private:
    void buildScreen();
    void redraw();
    void fillDays();
    void fillCashes();
    void fillReceipts();
    void navigate(int list, int delta);
    QCoro::Task<void> saveDay(ZuvTableRow row, ZuvTableRow edited);
    QCoro::Task<void> saveSummary(ZuvTableRow row, ZuvTableRow edited);
    QCoro::Task<void> openSelected(std::optional<int> index);
    QCoro::Task<void> openSettings();

    AppSession m_session;
    std::shared_ptr<PosTransport> m_transport;
    PosRepository m_repository;
    PosWorkspaceState* m_state = nullptr;
    bool m_receiptOpen = false;

    QToolButton* m_refresh = nullptr;
    QPushButton* m_settings = nullptr;
    QPushButton* m_back = nullptr;
    ZuvBusyIndicator* m_progress = nullptr;
    QLabel* m_error = nullptr;
    QLabel* m_notice = nullptr;
    QPushButton* m_newDay = nullptr;
    QPushButton* m_newReceipt = nullptr;
    ZuvChip* m_filter = nullptr;
    QLabel* m_receiptsTitle = nullptr;
    ZuvTable* m_days = nullptr;
    ZuvTable* m_cashes = nullptr;
    ZuvTable* m_receipts = nullptr;
    ZuvTableController* m_controllers[3] = {};
    ZuvFocusNode* m_focus[3] = {};
};

} // namespace zuv::pos
