#pragma once

// "Prodaja artikala" / "Nabavka artikala": per article or partner the server's figures of a
// period, the month columns of the chosen "Prikaz" (switched on the shown result, no request),
// and the margin reduced by rebates when asked.

#include "app/session/app_session.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <atomic>
#include <memory>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace zuv {

class RobOutputFooter;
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
double robCommercialGraphValue(const QJsonObject& result, const QJsonObject& parameters, int month, const QString& key);

// The on-screen monthly bar graph of a reply's amounts: one bar per month entry, blue at or above
// zero and red below, its amount shown when hovered.
class RobCommercialGraph : public QWidget
{
    Q_OBJECT

public:
    explicit RobCommercialGraph(QWidget* parent = nullptr);
    void setMonthlyTotals(const QJsonArray& monthlyTotals);
    QList<double> amounts() const { return m_amounts; }
    // The amount text shown for the month under a point of the graph, "" beside the months.
    QString tipAt(const QPoint& point) const;

protected:
    void paintEvent(QPaintEvent* event) override;
    bool event(QEvent* event) override;

private:
    QList<double> m_amounts;
};

class RobCommercialPage : public QWidget
{
    Q_OBJECT

public:
    RobCommercialPage(AppSession session, QString direction, QWidget* parent = nullptr);

    QString title() const;
    bool busy() const { return m_busy; }
    QString message() const;
    int requests() const { return m_requests; }
    QJsonObject parameters() const;
    const QJsonObject& resultParameters() const { return m_resultParameters; }

    QLineEdit* input(const QString& key) const { return m_inputs.value(key); }
    QCheckBox* monthlyBox() const { return m_monthly; }
    QCheckBox* showRucBox() const { return m_showRuc; }
    QCheckBox* rebateRucBox() const { return m_rebateRuc; }
    QCheckBox* graphBox() const { return m_graphBox; }
    RobCommercialGraph* graph() const { return m_graph; }
    QComboBox* metricBox() const { return m_metric; }
    QPushButton* showButton() const { return m_show; }
    // Shown while the request waits; it gives the wait up.
    QPushButton* cancelButton() const { return m_cancel; }
    ZuvTable* table() const { return m_table; }
    RobOutputFooter* outputs() const { return m_outputs; }

private:
    QCoro::Task<void> showReport();
    void redraw();

    AppSession m_session;
    QString m_direction;
    QMap<QString, QLineEdit*> m_inputs;
    QCheckBox* m_monthly = nullptr;
    QCheckBox* m_recap = nullptr;
    QCheckBox* m_showRuc = nullptr;
    QCheckBox* m_rebateRuc = nullptr;
    QCheckBox* m_quantityTotal = nullptr;
    QCheckBox* m_graphBox = nullptr;
    RobCommercialGraph* m_graph = nullptr;
    QComboBox* m_metric = nullptr;
    QPushButton* m_show = nullptr;
    QPushButton* m_cancel = nullptr;
    std::shared_ptr<std::atomic_bool> m_abort;
    QLabel* m_message = nullptr;
    ZuvFocusNode* m_focus = nullptr;
    ZuvTable* m_table = nullptr;
    RobOutputFooter* m_outputs = nullptr;
    QJsonObject m_result;
    QJsonObject m_resultParameters;
    int m_requests = 0;
    bool m_busy = false;
};

} // namespace zuv
