#pragma once

#include "app/local_db/sifarnik_repository.h"
#include "app/session/app_session.h"
#include "code_lists/sifarnik_list_grid.h"
#include "code_lists/sifarnik_list_rules.h"
#include "code_lists/common/zuv_dictionary_report_task.h"
#include "code_lists/common/zuv_sifarnik.h"

#include <QCoro/QCoroTask>
#include <QFuture>
#include <QHash>
#include <QJsonObject>
#include <QPointer>
#include <QSet>
#include <QVariantMap>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QComboBox;
class QKeyEvent;
class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;

namespace zuv {

class ZuvTable;
class ZuvTableController;

// The values of the last edit the generic edit dialog confirmed; its openers read them at once.
QVariantMap& lastSifarnikEditValues();

// The full page a warehouse row opens (the definitions of its documents), built by the goods
// posting screens; the page calls `done` when it asks to be closed.
using SifarnikWarehousePageBuilder
    = std::function<QWidget*(const AppSession& session, const QVariantMap& warehouse, std::function<void()> done)>;
// What the code-list pages open from the modules above them. The program gives every window one
// (ZuvServices); where a window was not given it, the page says so when a warehouse row is opened.
struct SifarnikServices
{
    SifarnikWarehousePageBuilder warehousePage;
};

// The firm's salespeople (lower-case keys), ordered by their code.
QCoro::Task<QList<QVariantMap>> listSalespeople(AppSession session);

// How a list page is opened: as a list, a picker or a tab of another screen.
struct SifarnikListPageOptions
{
    QString parentCode;
    std::optional<QSet<QString>> allowedCodes;
    bool selectionMode = false;
    QString initialCode;
    bool pickerWindowPrepared = false;
    // No app bar (an inner window of the desktop, a tab of another screen).
    bool embedded = false;
    std::optional<SifarnikRepository> repository;
    // In a goods picker: the article's price, shown in the "Cena" column.
    ZuvPriceLoader priceLoader;
    // An embedding screen's own close (instead of closing the page).
    std::function<void()> onBack;
    std::function<void(bool)> onBusyChanged;
    // The page closes: with the picked row in picker mode, else with nothing.
    std::function<void(std::optional<QVariantMap>)> onClose;
};

// One code list of the session's firm and year in a keyboard grid: rows from the RAM copy (or the
// server for lists it keeps alone), search, sort, inline editing through the server, picker mode,
// export and print. Writes go to the server first; the page's rows change only after it accepted.
class SifarnikListPage : public QWidget
{
    Q_OBJECT
public:
    using Options = SifarnikListPageOptions;

    SifarnikListPage(AppSession session, QString entity, QString title, Options options = {}, QWidget* parent = nullptr);
    ~SifarnikListPage() override;

    const QString& entity() const { return m_entity; }
    const QString& title() const { return m_title; }
    QString pageTitle() const;
    QString cachedTable() const { return m_table; }
    QList<SifarnikGridColumn> columns() const;
    // The columns the grid shows (the chart of accounts has its own).
    QList<SifarnikGridColumn> gridColumns() const;
    ZuvOrderedTexts sortOptions() const;
    bool canAdd() const;
    bool canEdit() const;
    bool canDelete() const;

    // The rows shown, in the grid's own form (the grid shares them).
    const QList<ZuvTableRow>& rows() const { return m_rows; }
    qsizetype allRowCount() const { return m_all.size(); }
    std::optional<int> selected() const { return m_selected; }
    std::optional<QVariantMap> selectedRow() const;
    const QString& message() const { return m_message; }
    const QString& statusText() const { return m_statusText; }
    const QString& sortField() const { return m_sortField; }
    bool isLoading() const { return m_loading; }
    bool isBusy() const { return m_busy; }
    const QJsonObject& permissions() const { return m_permissions; }
    int loadGeneration() const { return m_generation; }
    // The lower-cased texts a search compares are made on a worker after each load.
    bool searchTextsReady() const { return !m_visibleSearch || m_haystack.size() == m_all.size(); }
    const QList<QVariantMap>& salespeople() const { return m_komercijalisti; }

    ZuvTable* table() const { return m_grid; }
    QLineEdit* searchField() const { return m_search; }
    QComboBox* sortChoice() const { return m_sortChoice; }
    QComboBox* salespersonChoice() const { return m_komerChoice; }
    QLabel* messageLabel() const { return m_messageLabel; }
    // An action-bar button by its text ("Izaberi", "Export", "NBS"...), or none.
    QPushButton* action(const QString& text) const;
    const Options& options() const { return m_options; }
    void setCloseHandler(std::function<void(std::optional<QVariantMap>)> onClose) { m_options.onClose = std::move(onClose); }
    const AppSession& session() const { return m_session; }
    SifarnikRepository repository() const;

    // Reloads the rows; never fails (a failure becomes the page message). A load overtaken by a
    // newer one leaves the page to the newer one.
    QCoro::Task<> load(std::optional<QString> keepIdentity = std::nullopt);
    QCoro::Task<> reloadAfterWrite(std::optional<QString> keepIdentity = std::nullopt);
    // Synchronises the list and reloads; with an account code, shows that account afterwards.
    QCoro::Task<> refreshFromServer(QString accountCode = {});
    QCoro::Task<> submitSearch();
    // Empties the search and lists every row again; the keyboard stays in the search field.
    QCoro::Task<> clearSearch();
    QCoro::Task<> sortBy(QString field);
    QCoro::Task<> setSalespersonFilter(QString code);
    // Saves one record through the server (none: a new one) and reloads; failures become a notice.
    QCoro::Task<> save(std::optional<QVariantMap> loaded, QVariantMap values);
    QCoro::Task<> pickSelected();
    QCoro::Task<> closePage();
    QCoro::Task<> showSelectedDetails();
    // Ctrl+Enter (also on the keypad) asks for the selected row's screen wherever the keyboard is in
    // the page; the chart of accounts has no such screen.
    bool opensDetails(const QKeyEvent* key) const;
    QCoro::Task<> exportList();
    QCoro::Task<> printList();
    QCoro::Task<> nbsNewPartner();
    // The question Delete asks: the record named, "Ne" preselected.
    QString deletionQuestion(const QVariantMap& row) const;
    void setBusy(bool busy);
    void setMessage(const QString& text);
    // A short notice at the foot of the page for 4 seconds.
    void showNotice(const QString& text);
    QString notice() const;
    void setSelected(std::optional<int> index);

    // Rows currently listed, filtered and ordered (what export and print take).
    QList<QVariantMap> listedRows() const { return QList<QVariantMap>(m_rows.cbegin(), m_rows.cend()); }
    DictionaryReportTask* reportTask() const { return m_reportTask; }
    void setReportTask(DictionaryReportTask* task) { m_reportTask = task; }

    // What the page's grid reads and asks of it.
    ZuvTableController* tableController() const { return m_controller; }
    QString identityOf(const QVariantMap& row) const;
    QJsonObject keyOf(const QVariantMap& row) const;
    // A row the server accepted takes its place among the rows (over the one it replaced) and is
    // selected; a deleted row leaves them.
    void placeRow(const QVariantMap& row, const std::optional<QString>& replacedIdentity);
    void removeRow(const QString& identity);
    // Enter or a double click on a row: picks it in a picker, opens a warehouse's details.
    void activateRow(int index);

signals:
    void loaded();
    void changed();

protected:
    void showEvent(QShowEvent* event) override;
    // Ctrl+Enter that no control of the page took (a choice, a button): the selected row's screen.
    void keyPressEvent(QKeyEvent* event) override;
    // Esc in the search field: empties a search, closes the page from an empty one.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct LoadResult;
    void buildUi();
    void rebuildActions();
    void applyRows(std::optional<QString> keepIdentity);
    void rebuildOrder();
    // False when the rows shown stay as they were.
    bool refilter();
    void prepareHaystack();
    static QVector<QString> haystackOf(const QList<ZuvTableRow>& rows, const QString& entity,
                                       const QList<SifarnikGridColumn>& columns);
    QCoro::Task<QJsonObject> rights();
    QCoro::Task<> loadSalespeople();
    // Shows the warehouse's page where this page is (over it in a stack, in its place in a layout).
    void openWarehousePage(const QVariantMap& row);
    void onTableRefreshed(const QString& scope, const QString& table);
    QString identityOf(const ZuvTableRow& row) const;

    AppSession m_session;
    QString m_entity;
    QString m_title;
    QString m_table;
    Options m_options;

    QString m_sortField = QStringLiteral("sifra");
    QString m_statusText;
    QString m_message;
    QString m_komerFilter;
    bool m_loading = true;
    bool m_busy = false;
    // The bar's button that had the keys when the page went busy and greyed it, and the control
    // the keys were passed on to then.
    QPointer<QWidget> m_keysBeforeBusy;
    QPointer<QWidget> m_keysDuringBusy;
    bool m_detailsOpen = false;
    bool m_closing = false;
    bool m_started = false;
    bool m_visibleSearch = false;
    int m_generation = 0;
    QJsonObject m_permissions;
    std::shared_ptr<QFuture<QJsonObject>> m_rightsRequest;
    // Every loaded row, in the grid's own form so that the rows shown are shared copies of them;
    // m_order holds them in the page's order, m_haystack the lower-cased shown texts each search
    // compares, so that a search is one pass without new strings.
    QList<ZuvTableRow> m_all;
    QVector<int> m_order;
    QVector<QString> m_sortKeys;  // lower-cased sort field of m_all's rows, for m_sortKeysField
    QVector<QString> m_sortCodes; // their codes
    QString m_sortKeysField;
    QVector<QString> m_haystack;
    // The rows the last filter kept (indices into m_all, in order) and what it filtered by.
    QVector<int> m_filtered;
    QString m_filterQuery;
    QString m_filterKomer;
    qsizetype m_filterOrder = -1;
    QList<ZuvTableRow> m_rows;
    std::optional<int> m_selected;
    QList<QVariantMap> m_komercijalisti;
    QPointer<DictionaryReportTask> m_reportTask;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
    // The grid's columns, checks and row writes; it drives the page through its interface.
    SifarnikListGrid m_listGrid{*this};

    QLabel* m_titleLabel = nullptr;
    QWidget* m_appBar = nullptr;
    QLabel* m_komerLabel = nullptr;
    QComboBox* m_komerChoice = nullptr;
    QLineEdit* m_search = nullptr;
    QPushButton* m_searchButton = nullptr;
    QPushButton* m_clearButton = nullptr;
    QComboBox* m_sortChoice = nullptr;
    QLabel* m_messageLabel = nullptr;
    QStackedWidget* m_body = nullptr;
    ZuvTable* m_grid = nullptr;
    ZuvTableController* m_controller = nullptr;
    QWidget* m_actions = nullptr;
    QLabel* m_statusLabel = nullptr;
    QLabel* m_noticeLabel = nullptr;
    QList<QPushButton*> m_actionButtons;
};

} // namespace zuv
