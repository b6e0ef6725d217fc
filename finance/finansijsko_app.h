#pragma once

#include "app/session/app_session.h"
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
class QProgressBar;
class QPushButton;
class QTimer;
class QToolButton;
class QVBoxLayout;

namespace zuv::admin {
class ZuvTransferButton;
}

namespace zuv {

class ZuvUserDictionaries;

class ZuvFocusNode;
class ZuvModuleMenu;
class ZuvRowCopyMemory;
class ZuvTable;
class ZuvTableController;
struct ZuvTableColumn;
struct ZuvTableConfig;
struct ZuvTableOption;
struct ZuvTableParams;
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
    enum Grid { Types = 0, Orders = 1, Items = 2 };

    explicit FinansijskoApp(AppSession session, bool exitOnBack = false, QWidget* parent = nullptr);
    ~FinansijskoApp() override;

    // The account card of an item (Alt+K in the items), from the finance reports, with the session,
    // the account, the partner (empty for the analytical card); the window finds it in its
    // FinansijskoServices.
    using AccountCardOpener = std::function<QCoro::Task<void>(QWidget* context, AppSession session, QString konto, QString partner)>;

    // ---- what the screen shows ----
    const QList<QJsonObject>& types() const { return m_types; }
    const QList<QJsonObject>& headers() const { return m_headers; }
    const QList<QJsonObject>& items() const { return m_items; }
    const QList<QJsonObject>& fields() const { return m_fields; }
    int selected(int grid) const { return m_selected[grid]; }
    bool loading() const { return m_loading[0] || m_loading[1] || m_loading[2]; }
    bool busy() const { return m_busy; }
    bool modal() const { return m_modal; }
    bool supervisor() const { return m_supervisor; }
    bool readonly() const { return m_readonly; }
    bool canUnpost() const { return m_canUnpost; }
    bool official() const;
    bool editable() const;
    QString notice() const { return m_notice; }
    QString accountLine() const;
    QString panelTitle(int grid) const;
    std::optional<QString> markedDocument() const { return m_markedDocument; }
    ZuvTable* table(int grid) const { return m_tables[grid]; }
    QToolButton* menuButton(int grid) const { return m_menuButtons[grid]; }
    QCheckBox* officialBox() const { return m_officialBox; }
    const AppSession& session() const { return m_session; }
    // The item columns shown and reached by the form, in order.
    QStringList itemColumns() const;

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
    // The card balance of an item for Shift+Enter in its description.
    QCoro::Task<QVariant> cardBalance(ZuvTableRow row);

    // The new order's number and date of an empty new row, by the rules of the orders grid.
    ZuvTableRow newHeaderRow() const;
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
    void createControllers();
    QFont boldFont() const;
    QWidget* buildTitleRow();
    QHBoxLayout* buildToolRow();
    void addNotices(QVBoxLayout* root);
    QWidget* buildWorkArea();
    QFrame* buildPanel(int grid, const QString& title);
    void fillPanelMenu(int grid, QMenu* menu);
    void addStatusLines(QVBoxLayout* root);
    QWidget* buildBottomRow();
    void joinPostingAndSettings();

    void rebuild();
    void rebuildGrid(int grid);
    void rebuildItems();
    ZuvTableColumn sefLinkColumn();
    ZuvTableColumn itemColumn(const QString& key, const QJsonObject& def);
    void setItemRules(ZuvTableConfig& config, bool may);
    QList<ZuvTableOption> itemOptions(bool may);
    ZuvTableParams itemParams(bool may);
    void updateChrome();
    std::optional<QJsonObject> row(int grid) const;
    QString selectedVnal() const;
    QString selectedNalog() const;
    bool statusAvailable() const;
    bool editorOpen() const { return m_editorOpen[0] || m_editorOpen[1] || m_editorOpen[2]; }
    bool typeDeletable() const;
    void select(int grid, int index);
    void editing(int grid, const std::optional<ZuvTableRow>& row);
    std::optional<bool> keys(int grid, QKeyEvent* event);
    void runAction(std::function<QCoro::Task<void>()> body);
    QCoro::Task<void> message(QString text);
    QCoro::Task<bool> confirm(QString title, QString text, QString cancelText = QStringLiteral("Ne"));
    QCoro::Task<void> saveTop(int grid, ZuvTableRow stored, ZuvTableRow working);
    QCoro::Task<void> deleteTop(int grid, ZuvTableRow row);
    QCoro::Task<QJsonObject> itemChange(QString path, server::JsonFields body);
    QCoro::Task<void> saveItem(ZuvTableRow stored, ZuvTableRow working);
    QCoro::Task<void> deleteItem(ZuvTableRow row);
    QCoro::Task<void> copyAcrossItems(ZuvTableRow row);
    QCoro::Task<void> returnDocuments(ZuvTableRow row, bool all);
    QCoro::Task<void> openBankPdf(int index);
    QCoro::Task<std::optional<QJsonObject>> pickOpenItem(QString typed, ZuvTableRow row);
    QCoro::Task<std::optional<QString>> codeCheck(ZuvTableRow& row, QString key, QVariant value, QString lookup);
    std::optional<QString> dateCheck(const ZuvTableRow& row, const QString& key, const QVariant& value) const;
    QString picture(const QString& key, const ZuvTableRow& row) const;
    QList<std::pair<QString, QString>> returnableDocuments() const;
    void startup();
    void onPosting(std::shared_ptr<const ZuvPostingEvent> event);
    void schedulePosting();
    QCoro::Task<void> postingRefresh();
    // ZUV.INI was saved: the optional codes' labels and the object flag are read again.
    QCoro::Task<void> reloadDictionaries();
    void takeDictionaries(const ZuvUserDictionaries& loaded);
    int m_iniListener = -1;
    int m_dictionariesGeneration = 0;

    AppSession m_session;
    FinNaloziApi m_api;
    bool m_exitOnBack = false;

    QMap<QString, QString> m_financialDetails;
    bool m_dictionariesLoaded = false;
    bool m_financialObject = false;
    std::array<ZuvTableController*, 3> m_controllers{};
    std::array<ZuvFocusNode*, 3> m_focus{};
    std::shared_ptr<ZuvRowCopyMemory> m_copyMemory;
    QList<QJsonObject> m_types;
    QList<QJsonObject> m_headers;
    QList<QJsonObject> m_items;
    // What the order held when its items were read; every change names it, so that a change made
    // on another workstation since is refused instead of landing on another line.
    QString m_itemsRevision;
    QList<QJsonObject> m_fields;
    std::array<int, 3> m_selected{-1, -1, -1};
    std::array<bool, 3> m_loading{true, false, false};
    int m_headersGeneration = 0;
    int m_itemsGeneration = 0;
    bool m_busy = false;
    bool m_modal = false;
    bool m_supervisor = false;
    bool m_readonly = true;
    bool m_canUnpost = false;
    QString m_notice;
    std::optional<QString> m_headersVnal;
    std::optional<QString> m_markedDocument;
    std::array<bool, 3> m_editorOpen{false, false, false};
    QTimer* m_postingTimer = nullptr;
    std::shared_ptr<const ZuvPostingEvent> m_pendingPosting;
    bool m_postingRefreshing = false;
    int m_itemIndex = -1;
    std::optional<ZuvTableRow> m_editingItem;
    bool m_closed = false;

    std::array<ZuvTable*, 3> m_tables{};
    std::array<QLabel*, 3> m_titles{};
    std::array<QProgressBar*, 3> m_progress{};
    std::array<QToolButton*, 3> m_menuButtons{};
    std::array<QPushButton*, 3> m_printButtons{};
    QCheckBox* m_officialBox = nullptr;
    QWidget* m_titleRow = nullptr;
    QWidget* m_bottomRow = nullptr;
    QWidget* m_topRow = nullptr;
    QProgressBar* m_busyBar = nullptr;
    QWidget* m_banner = nullptr;
    QLabel* m_bannerText = nullptr;
    QLabel* m_account = nullptr;
    QLabel* m_flash = nullptr;
    QTimer* m_flashTimer = nullptr;
    QPushButton* m_assistantButton = nullptr;
    admin::ZuvTransferButton* m_transfer = nullptr;
    ZuvModuleMenu* m_menu = nullptr;
    QWidget* m_typesPanel = nullptr;
    QWidget* m_work = nullptr;
};

} // namespace zuv
