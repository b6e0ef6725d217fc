#pragma once

#include "erac/register/erac_row.h"
#include "erac/window/erac_page_host.h"

#include <QCoro/QCoroTask>
#include <QDate>
#include <QPointer>
#include <QSet>
#include <QWidget>

#include <optional>

class QLabel;
class QPushButton;

class QKeyEvent;

namespace zuv {

class ZuvBusyIndicator;
class ZuvElidedLabel;
class ZuvTable;

// What the search dialog filters one document tab by.
struct EracSearchCriteria
{
    QString id;
    QString number;
    QString pib;
    QString partner;
    QSet<QString> statuses;
    bool allDates = true;
    std::optional<QDate> from;
    std::optional<QDate> to;

    bool filters() const;
    bool matches(const EracRow& row) const;
    // dd.mm.yyyy at the start of the text; an impossible date (31.02.2024) reads as none.
    static std::optional<QDate> parseDisplayDate(const QString& text);
};

// The sent and received documents of the page: their two lists read from the local register,
// the grid with its sortable headers, the search dialog of each tab, the document in the detail
// and the buttons under the grid. The actions that are not the lists' own (the synchronisation,
// the settings, the posting, leaving) it passes to the page as requests.
class EracDocumentTab : public QWidget
{
    Q_OBJECT
public:
    // The grid's order, chosen by a click on the "ID", "Broj dokumenta" or "Poslednja promena"
    // header; none until the first click. One order for both document tabs.
    enum class SortColumn { Id, Document, LastStatusChange };

    EracDocumentTab(EracPageState& state, EracPageHost& host, QWidget* page);

    ZuvTable* grid() const { return m_grid; }
    const QList<EracRow>& sentRows() const { return m_sentRows; }
    const QList<EracRow>& receivedRows() const { return m_receivedRows; }
    // The rows the grid shows: the active tab's list, filtered and in the loaded order.
    QList<EracRow> shownRows() const;
    // The rows the grid was last built from.
    const QList<EracRow>& gridRows() const { return m_gridRows; }
    EracSearchCriteria& criteria();
    std::optional<EracRow> selected() const { return m_selected; }
    void clearSelection() { m_selected.reset(); }

    void changeSort(SortColumn column);
    // Natural order of texts (R-2 before R-10, a7 equal to A007), and of SEF ids.
    static int naturalCompare(const QString& a, const QString& b);
    static int compareIds(const QString& a, const QString& b);
    void selectRow(int index);
    // A grid key while no shown row is selected: where the selection starts (true: the key is taken).
    bool startFromNoSelection(QKeyEvent* key);
    // The selection a row on or back (the wheel); without a shown selected row, the first row.
    void moveSelection(int delta);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

public:

    // The active tab's list read again; the rest of the page waits meanwhile.
    QCoro::Task<void> load();
    QCoro::Task<void> reloadBothLists();
    QCoro::Task<void> openSelected();
    QCoro::Task<void> openSearch();

    // The title, the buttons and the grid from the state; the grid only while the tab shows.
    void redraw(bool shown);

signals:
    // The buttons of the page's own actions.
    void syncRequested();
    void settingsRequested();
    void postingRequested();
    void backRequested();
    // The active tab's list has been read (or failed to be).
    void loaded();

private:
    void fillGrid(const QList<EracRow>& rows);
    void updatePostingButton();
    const QList<EracRow>& allRows() const;
    QString direction() const;

    EracPageState& m_state;
    EracPageHost& m_host;
    QWidget* const m_page;
    QList<EracRow> m_sentRows;
    QList<EracRow> m_receivedRows;
    EracSearchCriteria m_sentSearch;
    EracSearchCriteria m_receivedSearch;
    std::optional<EracRow> m_selected;
    QList<EracRow> m_gridRows;
    std::optional<SortColumn> m_sortColumn;
    bool m_sortAscending = true;
    // The search dialog is open: a second one does not open over it.
    bool m_searchOpen = false;
    QList<QPointer<QPushButton>> m_sortHeaders;
    // What the last failed read put on the status line: the next read takes only that away, so a
    // reload the background replication starts keeps the result of a synchronisation on view.
    QString m_loadFailure;

    QLabel* m_title = nullptr;
    ZuvBusyIndicator* m_busyMark = nullptr;
    ZuvElidedLabel* m_statusLine = nullptr;
    QPushButton* m_syncButton = nullptr;
    ZuvTable* m_grid = nullptr;
    QLabel* m_gridEmpty = nullptr;
    QPushButton* m_settingsButton = nullptr;
    QPushButton* m_searchButton = nullptr;
    QPushButton* m_openButton = nullptr;
    QPushButton* m_postingButton = nullptr;
    QPushButton* m_backButton = nullptr;
};

} // namespace zuv
