#pragma once

// "Lager lista": per article the inputs, outputs, stock, price and ledger values of the chosen
// warehouses in a period, or the fixed assets in their own layout; Enter opens the article's card.

#include "app/session/app_session.h"
#include "goods/rob_api.h"
#include "goods/reports/rob_kartica_robe_page.h"
#include "goods/reports/rob_report_outputs.h"
#include "goods/rob_records.h"

#include <QDate>
#include <QVariantList>
#include <QWidget>

#include <memory>

#include <qcoro/qcorotask.h>

class QComboBox;
class QLabel;
class QToolButton;
class QLineEdit;
class QPushButton;

namespace zuv {

class RobCodeChoice;
class FinReportFooter;
class RobOutputFooter;
class ZuvReportParametersToggle;
class ZuvReportPresentation;
struct ZuvReportPresentationInputs;
class ZuvFocusNode;
class ZuvTable;
class ZuvChip;
class ZuvBusyIndicator;

// The columns of the layout, "Brojač" last with the counter.
QStringList robLagerHeaders(bool assets, bool counter);
// One value per column: texts, the asset dates as dd.MM.yyyy, exact numbers, the counter last.
QVariantList robLagerValues(const RobLagerRow& row, bool assets, bool counter);
// "UKUPNO" first and the exact sums of the three value columns; nothing elsewhere.
QVariantList robLagerTotals(const QList<RobLagerRow>& rows, bool assets, bool counter);
// The search and filter test: the code, name or unit contains the text, letter case ignored; an
// empty text matches nothing.
bool robLagerRowMatches(const RobLagerRow& row, const QString& text);
// The widths of the columns, 90 for "Brojač".
QList<double> robLagerWidths(bool assets, bool counter);
// The text of one value of a column as the table and the outputs show it.
QString robLagerValueText(const QVariant& value, bool assets, int column);
// The rows in the order of one column, a stable sort: equal values keep the server's order.
QList<RobLagerRow> robLagerSorted(const QList<RobLagerRow>& rows, bool assets, int column, bool ascending);

// The remembered parameters of the stock list, per firm: "arven.rob.lager.", the firm id, "." and
// the name.
QString robLagerPreferenceKey(const QString& firmId, const QString& name);

class RobLagerListaPage : public QWidget
{
    Q_OBJECT

public:
    explicit RobLagerListaPage(AppSession session, QWidget* parent = nullptr);

    // "Magacin", "Partner ulaza" and "Partner izlaza" from their code lists, the start lists' codes only.
    RobCodeChoice* warehouseChoice() const { return m_magacin; }
    RobCodeChoice* supplierChoice() const { return m_partnerUlaz; }
    RobCodeChoice* customerChoice() const { return m_partnerIzlaz; }
    ZuvChip* orderDateChip() const { return m_datumNaloga; }
    // "Opcije" and what it holds beside the partners and the order date.
    QPushButton* optionsButton() const { return m_optionsToggle; }
    // "Parametri izveštaja" over the panel: open until a result, folded after each.
    ZuvReportParametersToggle* parametersToggle() const { return m_paramsToggle; }
    QWidget* optionsPanel() const { return m_options; }
    QComboBox* kindBox() const { return m_vrsta; }
    QComboBox* sortBox() const { return m_sort; }
    ZuvChip* zeroRowsChip() const { return m_saNulom; }
    ZuvChip* counterChip() const { return m_brojac; }
    QLineEdit* fromField() const { return m_od; }
    QLineEdit* toField() const { return m_do; }
    QPushButton* showButton() const { return m_show; }
    QPushButton* searchButton() const { return m_search; }
    QString filter() const { return m_filter; }
    // "Broj stavki: " and the number of shown rows.
    QString countLine() const;
    QLineEdit* articleFromField() const { return m_sifraOd; }
    QLineEdit* articleToField() const { return m_sifraDo; }
    ZuvTable* table() const { return m_table; }
    QString message() const;
    QString context() const;
    // The report's context line, centred under the title; the count stands at its right end.
    QLabel* contextLabel() const { return m_context; }
    bool loading() const { return m_loading; }
    RobOutputFooter* outputs() const { return m_outputs; }
    FinReportFooter* footer() const { return m_footer; }
    QToolButton* backButton() const { return m_back; }
    ZuvReportPresentation* presentation() const { return m_presentation; }
    // Sorts the shown rows by a column title (again: the other direction); the selection follows
    // its row.
    void sortBy(const QString& title);

    // Opens the card of a row; the default shows it over the page.
    std::function<void(const RobKarticaPreset& preset)> openCard;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    QCoro::Task<void> start();
    void savePreference(const QString& name, const QVariant& value) const;
    QCoro::Task<void> runReport();
    QCoro::Task<void> openTableSearch();
    void findInTable(const QString& text, bool fromCurrent);
    // The loaded rows in the table's sort, those of the filter only.
    void refreshShown();
    void redraw();
    // What the PDF holds now: every loaded row.
    RobLagerOutput output() const;
    QString displayContext() const;
    ZuvReportPresentationInputs presentationInputs() const;

    AppSession m_session;
    RobApi m_api;
    QList<RobMagacin> m_magacini;
    RobCodeChoice* m_magacin = nullptr;
    RobCodeChoice* m_partnerUlaz = nullptr;
    RobCodeChoice* m_partnerIzlaz = nullptr;
    ZuvChip* m_datumNaloga = nullptr;
    QPushButton* m_optionsToggle = nullptr;
    ZuvReportParametersToggle* m_paramsToggle = nullptr;
    QWidget* m_options = nullptr;
    QComboBox* m_vrsta = nullptr;
    QComboBox* m_sort = nullptr;
    ZuvChip* m_saNulom = nullptr;
    ZuvChip* m_brojac = nullptr;
    QString m_rememberedMagacin, m_rememberedUlaz, m_rememberedIzlaz; // kept as stored even when the start data lack them
    QLineEdit* m_sifraOd = nullptr;
    QLineEdit* m_sifraDo = nullptr;
    QLineEdit* m_od = nullptr;
    QLineEdit* m_do = nullptr;
    QPushButton* m_show = nullptr;
    QPushButton* m_search = nullptr;
    QLabel* m_count = nullptr;
    QLabel* m_title = nullptr;
    QLabel* m_barTitle = nullptr;
    ZuvBusyIndicator* m_startBusy = nullptr;
    ZuvBusyIndicator* m_tableBusy = nullptr;
    QString m_filter;
    QString m_lastSearch;
    QLabel* m_context = nullptr;
    QLabel* m_message = nullptr;
    ZuvFocusNode* m_focus = nullptr;
    ZuvTable* m_table = nullptr;
    RobOutputFooter* m_outputs = nullptr;
    FinReportFooter* m_footer = nullptr;
    QToolButton* m_back = nullptr;
    ZuvReportPresentation* m_presentation = nullptr;
    std::shared_ptr<int> m_resultToken; // a new one per shown result
    QList<RobLagerRow> m_rows;  // as the server sent them
    QList<RobLagerRow> m_shown; // as displayed
    bool m_assets = false;
    QString m_sortTitle;
    bool m_ascending = true;
    int m_selected = 0;
    QString m_shownContext;
    bool m_loading = true;
    bool m_everShown = false;
    bool m_windowExpanded = false;
};

} // namespace zuv
