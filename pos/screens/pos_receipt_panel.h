#pragma once

#include "app/session/app_session.h"
#include "pos/pos_repository.h"
#include "pos/pos_scanner.h"
#include "ui/table/zuv_table_config.h"

#include <QJsonObject>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QPushButton;
class QTimer;

namespace zuv {
class ZuvFocusNode;
class ZuvTable;
class ZuvTableController;
} // namespace zuv

namespace zuv::pos {

// The lines of one receipt in the keyboard grid: typed codes (F2 opens the article picker with
// the shop's prices), a barcode scanner ahead of the grid's keys, quantity barcodes and the
// shortcut groups. Every line change is one request, then the owner reads the receipt again.
class PosReceiptPanel : public QWidget
{
    Q_OBJECT

public:
    struct Inputs
    {
        AppSession session;
        std::function<QCoro::Task<void>()> onReload;
        std::function<void()> onOtherData;
        ZuvTableController* controller = nullptr;
        ZuvFocusNode* focusNode = nullptr;
    };

    PosReceiptPanel(const PosRepository& repository, Inputs inputs, PosClock clock = posSteadyClock(),
                    QWidget* parent = nullptr);
    ~PosReceiptPanel() override;

    // A new reply of "receipt/read"; `editable` is what the dialog allows. Another receipt starts
    // on its first line.
    void setData(QJsonObject data, bool editable);

    // The dialog allows changes, no fiscalisation is pending and the receipt is OPEN or RESERVED.
    bool editable() const;
    bool scanning() const { return m_scanning; }
    bool quantityWaiting() const;
    ZuvTable* grid() const { return m_grid; }
    QPushButton* addButton() const { return m_add; }
    QPushButton* otherDataButton() const { return m_otherData; }
    QList<QPushButton*> shortcutButtons() const { return m_shortcuts; }
    // The short message of a scan that found nothing; empty when none shows.
    QString scanMessage() const;

    // Looks the code up and appends a line with it: a scanner burst, a quantity barcode or a
    // shortcut card.
    QCoro::Task<void> scan(QString code, bool restoreQuantity, bool byCode);

private:
    void rebuild();
    ZuvTableConfig config();
    QJsonObject version() const;
    const QJsonObject entry() const;
    bool scanKey(QKeyEvent* event);
    void entered(const ZuvTableRow& row, const QString& key);
    bool submitted(const QString& key, const QString& text);
    void cancelQuantityTimer();
    void showScanMessage(const QString& text);
    QCoro::Task<std::optional<QString>> checkCode(ZuvTableRow& row, QVariant value);
    QCoro::Task<ZuvLookupAnswer> pickArticle(QString typed);
    QCoro::Task<void> saveLine(ZuvTableRow stored, ZuvTableRow edited);
    QCoro::Task<void> deleteLine(ZuvTableRow row);
    // Opens a group's cards; the chosen article becomes a new line waiting on its quantity.
    QCoro::Task<void> shortcut(int group);

    PosRepository m_repository;
    Inputs m_inputs;
    QJsonObject m_data;
    bool m_editable = false;
    PosScannerFilter m_scanner;
    QTimer* m_quantityTimer = nullptr;
    QTimer* m_messageTimer = nullptr;
    std::optional<QVariant> m_quantity;
    bool m_scanning = false;
    int m_selectedIndex = 0;
    QString m_posId;

    ZuvTable* m_grid = nullptr;
    QPushButton* m_add = nullptr;
    QPushButton* m_otherData = nullptr;
    QWidget* m_groups = nullptr;
    QList<QPushButton*> m_shortcuts;
    QLabel* m_message = nullptr;
};

// The article picker of the goods code list, at `code`; with a receipt it shows the prices the
// receipt's shop sells at. The chosen row, none when closed.
QCoro::Task<std::optional<QVariantMap>> posPickArticle(QWidget* context, AppSession session, PosRepository repository,
                                                       QString code, QString receiptId);

} // namespace zuv::pos
