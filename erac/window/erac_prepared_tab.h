#pragma once

#include "erac/register/erac_prepared_row.h"
#include "erac/window/erac_page_host.h"
#include "platform/zuv_scoped_override.h"

#include <QCoro/QCoroTask>
#include <QSet>
#include <QWidget>

class QCheckBox;
class QLabel;
class QPushButton;
class QTimer;

namespace zuv {

class ZuvBusyIndicator;
class ZuvElidedLabel;
class ZuvTable;

// The drafts the legacy programs prepared for SEF: the list read again every 15 s while the tab
// shows, the check marks with the header's check-all box, the CRF menu of a draft, a draft in the
// detail dialog, and the one send flow and the one delete flow of the checked drafts.
class EracPreparedTab : public QWidget
{
    Q_OBJECT
public:
    // focusXml: the draft a legacy prompt named, made current once it is listed.
    EracPreparedTab(EracPageState& state, EracPageHost& host, QString focusXml, QWidget* page);

    // The period of the list's refresh for tabs made from now on, until the returned override goes;
    // tests shorten it.
    static ZuvScopedOverride setRefreshInterval(int milliseconds);

    ZuvTable* grid() const { return m_grid; }
    const QList<EracPreparedRow>& rows() const { return m_prepared; }
    bool crfMenuOpen() const { return m_crfMenuOpen; }
    void setChecked(const QString& fileName, bool checked);
    void setCurrent(int index);
    // Checks every draft, or unchecks them all when all were checked (the header's box).
    void toggleAll();

    QCoro::Task<void> load();
    QCoro::Task<void> setCrf(QString crf);
    QCoro::Task<void> sendChecked();
    QCoro::Task<void> deleteChecked();
    // The current draft in the detail dialog, read from its XML (Enter or a double click).
    QCoro::Task<void> openDraft(int index);
    // The CRF menu of a draft's cell: "Da", "Ne" and "? nedefinisano" (a click on the cell).
    QCoro::Task<void> openCrfMenu(int index);

    // The status line, the buttons and the list from the state; the list only while the tab shows.
    void redraw(bool shown);

signals:
    void exitRequested();

private:
    void fillGrid();
    QList<EracPreparedRow> checkedRows() const;
    bool allChecked() const;
    // The checked drafts of a send or a delete, which from then on holds the page busy.
    QList<EracPreparedRow> startRun();
    // A draft that was sent or deleted leaves the list and its check mark at once.
    void drop(const QString& fileName);

    EracPageState& m_state;
    EracPageHost& m_host;
    QWidget* const m_page;
    QString m_focusXml;
    QList<EracPreparedRow> m_prepared;
    QSet<QString> m_checked;
    int m_current = 0;
    bool m_sendingEnabled = false;
    bool m_crfMenuOpen = false;
    bool m_loading = false;
    QString m_failure;

    ZuvTable* m_grid = nullptr;
    QLabel* m_title = nullptr;
    QLabel* m_empty = nullptr;
    ZuvElidedLabel* m_status = nullptr;
    QCheckBox* m_checkAll = nullptr;
    ZuvBusyIndicator* m_busyMark = nullptr;
    QPushButton* m_refreshButton = nullptr;
    QPushButton* m_sendButton = nullptr;
    QPushButton* m_deleteButton = nullptr;
    QTimer* m_refreshTimer = nullptr;
};

} // namespace zuv
