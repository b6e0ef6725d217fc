#pragma once

// The VAT page's link to SEF: the period's SEF lists refreshed after a result was made, loaded or
// downloaded (a failed list leaves the result and shows in a line with "Detalji"), and the tabs
// "SEF" and "Preliminarna prijava" built for a whole month or quarter.

#include <QObject>
#include <QString>

#include <qcoro/qcorotask.h>

class QHBoxLayout;
class QLabel;
class QPushButton;
class QTabWidget;
class QWidget;

namespace zuv {

class PdvPageHost;
class PdvPagePrints;
class PdvPreliminaryPage;
class PdvSefPage;
struct PdvPageState;

class PdvPageSefLink : public QObject
{
public:
    PdvPageSefLink(PdvPageState& state, PdvPageHost& host, PdvPagePrints& prints, QWidget* page);

    // The line of a refresh that did not get every list, with its "Detalji", made over the page
    // where it stands among the page's controls; the tabs "SEF" and "Preliminarna prijava" added.
    QHBoxLayout* buildErrorRow();
    void addTabs(QTabWidget* tabs);
    QLabel* sefTab() const { return m_sefTab; }
    PdvSefPage* sefPage() const { return m_sefPage; }
    PdvPreliminaryPage* preliminaryPage() const { return m_preliminaryPage; }

    // The period's SEF lists refreshed after a result was made (true), loaded or downloaded; a
    // failed list leaves the result and shows under "Detalji".
    QCoro::Task<void> refreshSefAfterLoad(bool afterCalculation);
    void clearError() { m_sefError.clear(); }
    // The tabs' notice and their records' pages as the period and the calculation on screen ask.
    void refreshTabs();
    void refreshErrorLine();

private:
    QCoro::Task<void> showSefErrorDetails();
    void rebuildEvidenceTabs();

    PdvPageState& m_state;
    PdvPageHost& m_host;
    PdvPagePrints& m_prints;
    // The lists of the last SEF refresh that failed; the refresh running; each refresh's number.
    QString m_sefError;
    bool m_sefRefreshing = false;
    int m_sefGeneration = 0;
    // The period, firm, approval and books the record tabs were built for.
    QString m_evidenceKey;

    QWidget* m_page = nullptr;
    QLabel* m_sefErrorLabel = nullptr;
    QPushButton* m_sefDetails = nullptr;
    QLabel* m_sefTab = nullptr;
    QLabel* m_preliminaryTab = nullptr;
    QWidget* m_sefHost = nullptr;
    QWidget* m_preliminaryHost = nullptr;
    PdvSefPage* m_sefPage = nullptr;
    PdvPreliminaryPage* m_preliminaryPage = nullptr;
};

} // namespace zuv
