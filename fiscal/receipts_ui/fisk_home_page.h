#pragma once

// "Fiskalni računi": the firm's received fiscal receipts, newest first, in step with the server,
// narrowed by the filter under the table; read new ones, open, delete unposted ones, post them.

#include "app/session/app_session.h"
#include "fiscal/receipts/fisk_repository.h"
#include "fiscal/receipts_ui/fisk_filter.h"
#include "ui/table/zuv_table_row.h"
#include "ui/widgets/zuv_focus_keeper.h"

#include <QCoro/QCoroTask>
#include <QWidget>

#include <memory>
#include <optional>

class QFrame;
class QLabel;
class QPushButton;
class QStackedWidget;
class QVBoxLayout;

namespace zuv {

class ZuvTable;

// The table's rows of the shown receipts: type, number, date and time, seller, the posted mark
// with where it was posted, amount.
QList<ZuvTableRow> fiskTableRows(const QList<FiskReceipt>& receipts);

class FiskHomePage : public QWidget
{
    Q_OBJECT
public:
    FiskHomePage(AppSession session, bool singleFirm, QWidget* parent = nullptr);
    ~FiskHomePage() override;

    const AppSession& session() const { return m_session; }
    const FiskRepository& repository() const { return m_repo; }
    const QList<FiskReceipt>& rows() const { return m_rows; }
    const QList<FiskReceipt>& shown() const { return m_shown; }
    const std::optional<FiskReceipt>& selected() const { return m_selected; }
    const FiskFilter& filter() const { return m_filter; }
    bool busy() const { return m_busy > 0; }
    const QString& message() const { return m_message; }
    // How many loads have ended (a reload is seen by the count changing).
    int loadCount() const { return m_loads; }
    ZuvTable* table() const { return m_table; }
    QPushButton* button(const QString& text) const;
    QString emptyText() const;
    QString filterSummary() const;
    // Under 650 px the page packs itself tighter and wraps its buttons.
    bool compactLayout() const { return m_compact; }

    QCoro::Task<void> load(bool sync = true);
    QCoro::Task<void> openSelected();
    QCoro::Task<void> readNewReceipt();
    QCoro::Task<void> deleteSelected();
    QCoro::Task<void> selectFilter();
    void clearFilter();
    void setFilter(const FiskFilter& filter);
    void selectPfr(const QString& pfr);
    QCoro::Task<void> goBack();

signals:
    void closed();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    // The keyboard on the work of the page: the list, or reading a receipt while the list is
    // empty; never on the way back. Leaves a focus the user put elsewhere inside the page.
    void focusWork(bool firstRows = false);

private:
    void buildUi();
    void applyLayout(bool compact);
    void arrangeButtons();
    void placeButtons();
    void arrangeFilterBox();
    int summaryWidth() const;
    void showStatus();
    void sizeWindow();
    void redraw();
    void fillTable();
    void setRowsWithFilter(const QList<FiskReceipt>& rows);
    void showInfo(const QString& text);
    void endBusy();
    void noticeArrived(bool fullLoad);
    QCoro::Task<void> postSelected();
    void offerPosting();

    AppSession m_session;
    FiskRepository m_repo;
    bool m_singleFirm = false;
    QList<FiskReceipt> m_rows;
    QList<FiskReceipt> m_shown;
    std::optional<FiskReceipt> m_selected;
    FiskFilter m_filter;
    int m_busy = 0; // loads and deletions under way; busy until the last one ends
    // Where the keys were as the loads began: the grey buttons hand them on, they come back after.
    std::unique_ptr<ZuvFocusKeeper> m_keys;
    QString m_message;
    bool m_reloadPending = false;
    bool m_localReloadPending = false;
    int m_loads = 0;
    bool m_focusedOnce = false;
    bool m_postingAsked = false; // whether "eKnjiženje" is offered, decided at the first showing

    bool m_compact = false;
    QVBoxLayout* m_layout = nullptr;
    QWidget* m_appBar = nullptr;
    QLabel* m_logo = nullptr;
    QWidget* m_buttonBox = nullptr;
    QLabel* m_status = nullptr;
    QLabel* m_info = nullptr;
    QStackedWidget* m_tableArea = nullptr;
    QLabel* m_empty = nullptr;
    ZuvTable* m_table = nullptr;
    QFrame* m_filterBox = nullptr;
    QLabel* m_filterSymbol = nullptr;
    QLabel* m_summary = nullptr;
    QPushButton* m_filterButton = nullptr;
    QPushButton* m_clearButton = nullptr;
    QPushButton* m_delete = nullptr;
    QPushButton* m_read = nullptr;
    QPushButton* m_open = nullptr;
    QPushButton* m_post = nullptr;
    QPushButton* m_refresh = nullptr;
    QPushButton* m_back = nullptr;
};

// "Filter fiskalnih računa": the new filter, or none when it was left.
QCoro::Task<std::optional<FiskFilter>> showFiskFilterDialog(QWidget* context, FiskFilter start);

} // namespace zuv
