#pragma once

#include "app/session/app_session.h"
#include "finance/finansijsko_data.h"
#include "finance/finansijsko_grids.h"
#include "finance/finansijsko_loads.h"
#include "finance/finansijsko_writes.h"
#include "finance/orders/fin_nalozi_api.h"
#include "ui/desktop/zuv_window_navigator.h"
#include "ui/table/zuv_table_row.h"

#include <QCoro/QCoroTask>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QPointer>
#include <QWidget>

#include <array>
#include <functional>
#include <memory>
#include <optional>

class QCheckBox;
class QFrame;
class QHBoxLayout;
class QLabel;
class QMenu;
class QPushButton;
class QTimer;
class QToolButton;
class QVBoxLayout;

namespace zuv::admin {
class ZuvTransferButton;
}

namespace zuv {
class ZuvBusyIndicator;
class ZuvElidedLabel;

class ZuvModuleMenu;
class ZuvTable;
struct ZuvPostingEvent;

// "Finansijsko": the financial-accounting window. Three keyboard grids that follow each other's
// selection: the order kinds (journals), the orders of the selected kind and the items of the
// selected order. Every item is checked as it is typed and written to the server at once, then the
// items come again silently; officialising needs a balanced order, which the server decides. Every
// load carries a generation, so a late reply never overwrites a newer one, and every wait checks
// that the window still exists.
class FinansijskoApp : public QWidget, public ZuvPageGuard
{
    Q_OBJECT
public:
    using Grid = FinansijskoData::Grid;
    static constexpr Grid Types = FinansijskoData::Types;
    static constexpr Grid Orders = FinansijskoData::Orders;
    static constexpr Grid Items = FinansijskoData::Items;

    explicit FinansijskoApp(AppSession session, bool exitOnBack = false, QWidget* parent = nullptr);
    ~FinansijskoApp() override;

    // The account card of an item (Alt+K in the items), from the finance reports, with the session,
    // the account, the partner (empty for the analytical card); the window finds it in its
    // FinansijskoServices.
    using AccountCardOpener = std::function<QCoro::Task<void>(QWidget* context, AppSession session, QString konto, QString partner)>;

    // ---- what the screen shows ----
    const QList<QJsonObject>& types() const { return m_data.types; }
    const QList<QJsonObject>& headers() const { return m_data.headers; }
    const QList<QJsonObject>& items() const { return m_data.items; }
    const QList<QJsonObject>& fields() const { return m_data.fields; }
    int selected(int grid) const { return m_data.selected[grid]; }
    bool loading() const { return m_data.anyLoading(); }
    bool busy() const { return m_data.busy; }
    bool modal() const { return m_data.modal; }
    bool supervisor() const { return m_data.supervisor; }
    bool readonly() const { return m_data.readonly; }
    bool canUnpost() const { return m_data.canUnpost; }
    bool official() const { return m_data.official(); }
    bool editable() const { return m_data.editable(); }
    QString notice() const { return m_data.notice; }
    QString accountLine() const;
    QString panelTitle(int grid) const;
    std::optional<QString> markedDocument() const { return m_data.markedDocument; }
    ZuvTable* table(int grid) const { return m_grids.table(grid); }
    QToolButton* menuButton(int grid) const { return m_menuButtons[grid]; }
    QCheckBox* officialBox() const { return m_officialBox; }
    const AppSession& session() const { return m_session; }
    // The item columns shown and reached by the form, in order.
    QStringList itemColumns() const { return m_grids.itemColumns(); }

    // ---- operations ----
    QCoro::Task<void> loadTypes(std::optional<QString> keep = std::nullopt);
    QCoro::Task<void> loadHeaders(std::optional<QString> keep = std::nullopt, bool selectPreviousIfMissing = false);
    QCoro::Task<void> loadItems(std::optional<qint64> keep = std::nullopt, bool silent = false);
    QCoro::Task<void> setOfficial(bool official);
    QCoro::Task<void> showTotal();
    QCoro::Task<void> requestExit(bool fromEscape = false);
    // An inner window of the desktop closes the window only once every grid has saved its
    // working row; a row that cannot be saved keeps it open.
    QCoro::Task<bool> mayClose() override;
    QCoro::Task<void> orderOperation(QString op);
    QCoro::Task<void> periodic(bool closing);
    QCoro::Task<void> assistant();
    QCoro::Task<void> reports();
    QCoro::Task<void> accountCard();
    QCoro::Task<void> privileges();

    // The new order's number and date of an empty new row, by the rules of the orders grid.
    ZuvTableRow newHeaderRow() const { return m_grids.newHeaderRow(); }
    // The panels' sizes for a work area of that width and height: the top row's height and the
    // types panel's width.
    static QSize panelSizes(int width, int height);
    QWidget* typesPanel() const { return m_typesPanel; }
    QWidget* topRow() const { return m_topRow; }

protected:
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The page's parts, made top to bottom as the keyboard passes through them.
    void createTimers();
    QFont boldFont() const;
    QWidget* buildTitleRow();
    QHBoxLayout* buildToolRow();
    void addNotices(QVBoxLayout* root);
    QWidget* buildWorkArea();
    QFrame* buildPanel(int grid, const QString& title);
    struct PanelEntry
    {
        QString label;
        bool enabled = false;
        std::function<void()> run;
    };
    QList<PanelEntry> panelEntries(int grid);
    QCoro::Task<void> showPanelMenu(int grid);
    void fillOrdersMenu(QMenu* menu);
    void addStatusLines(QVBoxLayout* root);
    QWidget* buildBottomRow();
    void joinPostingAndSettings();
    FinansijskoReloads reloads();
    FinansijskoGridHandlers gridHandlers();

    void rebuild();
    void updateChrome();
    void updateAccountLine();
    bool statusAvailable() const;
    void select(int grid, int index);
    void editing(int grid, const std::optional<ZuvTableRow>& row);
    std::optional<bool> keys(int grid, QKeyEvent* event);
    void runAction(std::function<QCoro::Task<void>()> body);
    QCoro::Task<void> message(QString text);
    QCoro::Task<bool> confirm(QString title, QString text, QString cancelText = QStringLiteral("Ne"));
    void flash(const QString& text);
    QCoro::Task<void> copyAcrossItems(ZuvTableRow row);
    QCoro::Task<void> returnDocuments(ZuvTableRow row, bool all);
    QCoro::Task<void> openBankPdf(int index);
    void startup();
    void onPosting(std::shared_ptr<const ZuvPostingEvent> event);
    void schedulePosting();
    QCoro::Task<void> postingRefresh();
    int m_iniListener = -1;

    AppSession m_session;
    FinNaloziApi m_api;
    bool m_exitOnBack = false;

    FinansijskoData m_data;
    FinansijskoWrites m_writes;
    FinansijskoGrids m_grids;
    FinansijskoLoads m_loads;
    QTimer* m_postingTimer = nullptr;
    std::shared_ptr<const ZuvPostingEvent> m_pendingPosting;
    bool m_postingRefreshing = false;
    bool m_closed = false;
    bool m_panelMenuOpen = false;

    std::array<QLabel*, 3> m_titles{};
    std::array<ZuvBusyIndicator*, 3> m_progress{};
    std::array<QToolButton*, 3> m_menuButtons{};
    std::array<QPushButton*, 3> m_printButtons{};
    QCheckBox* m_officialBox = nullptr;
    QWidget* m_titleRow = nullptr;
    QWidget* m_bottomRow = nullptr;
    QWidget* m_topRow = nullptr;
    ZuvBusyIndicator* m_busyBar = nullptr;
    QWidget* m_banner = nullptr;
    QLabel* m_bannerText = nullptr;
    ZuvElidedLabel* m_account = nullptr;
    QLabel* m_flash = nullptr;
    QTimer* m_flashTimer = nullptr;
    QPushButton* m_assistantButton = nullptr;
    admin::ZuvTransferButton* m_transfer = nullptr;
    ZuvModuleMenu* m_menu = nullptr;
    QWidget* m_typesPanel = nullptr;
    QWidget* m_work = nullptr;
};

} // namespace zuv
