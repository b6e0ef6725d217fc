#pragma once

// "Prodaja artikala" / "Nabavka artikala": per article or partner the server's figures of a
// period, the month columns of the chosen "Prikaz" (switched on the shown result, no request),
// and the margin reduced by rebates when asked.

#include "app/server/api_client.h"
#include "app/session/app_session.h"
#include "goods/rob_api.h"
#include "goods/rob_records.h"
#include "legacy/interpreter/zuv_number.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QSet>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <atomic>
#include <memory>
#include <optional>

class QCheckBox;
class QComboBox;
class QDate;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QToolButton;
class QVBoxLayout;

namespace zuv {

class FinReportFooter;
class RobOutputFooter;
class ZuvBusyIndicator;
class ZuvReportPresentation;
struct RobCommercialOutput;
struct ZuvReportPresentationInputs;
class ZuvDictionarySelector;
class ZuvFlowLayout;
struct ZuvDictionarySelectorOptions;
class ZuvFocusNode;
class ZuvTable;

struct RobCommercialColumn
{
    QString key;
    QString title;
    bool numeric = false;
};

// The columns of a result by its parameters (recap, monthly, direction, metric, barcode,
// konto_uplata, show_ruc).
QList<RobCommercialColumn> robCommercialColumns(const QJsonObject& parameters);
// A row as shown: with rebate_ruc, monthly and no recap, every month's RUC and the total RUC less
// their rebates.
QJsonObject robCommercialDisplayRow(const QJsonObject& row, const QJsonObject& parameters);

// The value of a month (0-11) under "amount" or "ruc" of a reply's monthly totals, the RUC less
// the month's rebate when the parameters ask so; 0 for a month the reply lacks.
ZuvNumber robCommercialGraphValue(const QJsonObject& result, const QJsonObject& parameters, int month, const QString& key);

// The on-screen monthly bar graph of a reply's amounts: one bar per month entry, blue at or above
// zero and red below, its amount shown when hovered.
class RobCommercialGraph : public QWidget
{
    Q_OBJECT

public:
    explicit RobCommercialGraph(QWidget* parent = nullptr);
    void setMonthlyTotals(const QJsonArray& monthlyTotals);
    QList<ZuvNumber> amounts() const { return m_amounts; }
    // The amount text shown for the month under a point of the graph, "" beside the months.
    QString tipAt(const QPoint& point) const;

protected:
    void paintEvent(QPaintEvent* event) override;
    bool event(QEvent* event) override;

private:
    QList<ZuvNumber> m_amounts;
};

class RobCommercialPage : public QWidget
{
    Q_OBJECT

public:
    RobCommercialPage(AppSession session, QString direction, QWidget* parent = nullptr);

    QString title() const;
    bool busy() const { return m_busy; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

public:
    QString message() const;
    // The thin bar that runs while the start lists or a report are awaited.
    ZuvBusyIndicator* progress() const { return m_progress; }
    int requests() const { return m_requests; }
    // The parameters as the request sends them, in their order.
    server::JsonFields parameterFields() const;
    QJsonObject parameters() const;
    const QJsonObject& resultParameters() const { return m_resultParameters; }
    // The code list behind a text parameter's F2, none for a plain field.
    static std::optional<QString> commercialDictionary(const QString& key);

    QLineEdit* input(const QString& key) const { return m_inputs.value(key); }
    QCheckBox* monthlyBox() const { return m_monthly; }
    QCheckBox* recapBox() const { return m_recap; }
    QCheckBox* showRucBox() const { return m_showRuc; }
    QCheckBox* rebateRucBox() const { return m_rebateRuc; }
    QCheckBox* quantityTotalBox() const { return m_quantityTotal; }
    QCheckBox* linkedPartnerBox() const { return m_linkedPartner; }
    QCheckBox* barcodeBox() const { return m_barcode; }
    QCheckBox* graphBox() const { return m_graphBox; }
    RobCommercialGraph* graph() const { return m_graph; }
    QComboBox* metricBox() const { return m_metric; }
    QComboBox* articleModeBox() const { return m_articleMode; }
    QComboBox* sortBox() const { return m_sort; }
    QPushButton* parametersButton() const { return m_parametersButton; }
    QToolButton* moreOptionsButton() const { return m_moreButton; }
    QWidget* parameterPanel() const;
    QWidget* moreOptions() const { return m_more; }
    QPushButton* warehouseButton() const { return m_warehouseButton; }
    ZuvDictionarySelector* partnerField(bool to) const { return to ? m_partnerTo : m_partnerFrom; }
    const QList<QString>& selectedWarehouses() const { return m_selectedWarehouses; }
    QPushButton* showButton() const { return m_show; }
    // Shown while the request waits; it gives the wait up.
    QPushButton* cancelButton() const { return m_cancel; }
    ZuvTable* table() const { return m_table; }
    RobOutputFooter* outputs() const { return m_outputs; }
    // The report frame the page stands in, and its footer ("Izvezi", "PDF prikaz", "Izlaz").
    ZuvReportPresentation* presentation() const { return m_presentation; }
    FinReportFooter* footer() const { return m_footer; }

    // "Izbor magacina": "Svi magacini" and one box per warehouse, every tick counted at once.
    void pickWarehouses();

private:
    QCoro::Task<void> load();
    QCoro::Task<void> showReport();
    QCoro::Task<void> lookup(QString key);
    QWidget* inputField(const QString& key, const QString& label);
    ZuvDictionarySelector* partnerChoice(bool to);
    ZuvDictionarySelectorOptions partnerOptions(bool to, const QSet<QString>& allowed);
    void redraw();
    // The parameter panel as high as its rows, at most half the page; beyond that it scrolls.
    void fitPanel();
    // The page's widgets, built in the order they take the focus.
    void buildActionRow(QVBoxLayout* column, bool sales);
    void buildParameterPanel(QVBoxLayout* column, bool sales);
    void buildMainParameters(QVBoxLayout* rows, bool sales);
    void buildMoreOptions(QWidget* panelBody, QVBoxLayout* rows, bool sales);
    void buildMoreRows(QVBoxLayout* more, bool sales);
    void prepareInputs(const QDate& from, const QDate& to);
    void buildResultArea(QVBoxLayout* column);
    ZuvReportPresentationInputs presentationInputs() const;
    RobCommercialOutput output() const;
    QWidget* parameterField(const char* key);
    QCheckBox* redrawingCheck(const QString& label);
    QComboBox* redrawingChoice(const QString& label, const QList<std::pair<QString, QString>>& items, const QString& value,
                               ZuvFlowLayout* row);

    AppSession m_session;
    RobApi m_api;
    QString m_direction;
    QMap<QString, QLineEdit*> m_inputs;
    QCheckBox* m_monthly = nullptr;
    QCheckBox* m_recap = nullptr;
    QCheckBox* m_showRuc = nullptr;
    QCheckBox* m_rebateRuc = nullptr;
    QCheckBox* m_quantityTotal = nullptr;
    QCheckBox* m_graphBox = nullptr;
    QCheckBox* m_linkedPartner = nullptr;
    QCheckBox* m_barcode = nullptr;
    RobCommercialGraph* m_graph = nullptr;
    QComboBox* m_metric = nullptr;
    QWidget* m_metricField = nullptr;
    QComboBox* m_articleMode = nullptr;
    QComboBox* m_sort = nullptr;
    QPushButton* m_parametersButton = nullptr;
    QScrollArea* m_panel = nullptr;
    QToolButton* m_moreButton = nullptr;
    QWidget* m_more = nullptr;
    QPushButton* m_warehouseButton = nullptr;
    ZuvDictionarySelector* m_partnerFrom = nullptr;
    ZuvDictionarySelector* m_partnerTo = nullptr;
    QList<QWidget*> m_lookupFields;
    QList<RobMagacin> m_warehouses;
    QList<QString> m_selectedWarehouses;
    QList<RobPartner> m_partners;
    QString m_partnerFromCode;
    QString m_partnerToCode;
    QPushButton* m_show = nullptr;
    QPushButton* m_cancel = nullptr;
    std::shared_ptr<std::atomic_bool> m_abort;
    QLabel* m_message = nullptr;
    ZuvBusyIndicator* m_progress = nullptr;
    ZuvFocusNode* m_focus = nullptr;
    ZuvTable* m_table = nullptr;
    RobOutputFooter* m_outputs = nullptr;
    QWidget* m_body = nullptr;
    FinReportFooter* m_footer = nullptr;
    ZuvReportPresentation* m_presentation = nullptr;
    QJsonObject m_result;
    std::shared_ptr<int> m_resultToken; // a new one per shown result
    QJsonObject m_resultParameters;
    int m_requests = 0;
    bool m_busy = false;
};

} // namespace zuv
