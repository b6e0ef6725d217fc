#pragma once

#include "app/session/app_session.h"
#include "goods/rob_api.h"
#include "ui/table/zuv_table_row.h"

#include <QCoro/QCoroTask>
#include <QWidget>

#include <optional>

class QLabel;

namespace zuv {

class ZuvBusyIndicator;
class ZuvConfirmDialog;
class ZuvTable;
class ZuvTableController;
struct ZuvHelpTopic;

// The advances dialog's help topic, "rob.advances".
const ZuvHelpTopic& robAdvancesHelpTopic();

// The advance invoices a goods document settles: number, date, bases and VAT at the general and
// special rate, the amount without VAT with its exemption reason. It stores nothing: the header
// editor keeps the confirmed rows until the document is saved; the document page shows them.
class RobAdvancesDialog : public QWidget
{
    Q_OBJECT
public:
    RobAdvancesDialog(AppSession session, RobApi api, QList<QVariantMap> rows, bool readOnly, QWidget* parent = nullptr);

    const QList<QVariantMap>& rows() const { return m_rows; }
    ZuvTable* table() const { return m_table; }
    QString message() const { return m_message; }
    QString totalsText() const;
    bool loading() const { return m_loading; }
    const QList<QPair<QString, QString>>& reasons() const { return m_reasons; }

    // The amount rule: "," read as ".", an unreadable or missing amount is 0.
    static ZuvNumber number(const QVariant& value);
    // The first failure of a list of rows, or nothing.
    std::optional<QString> validateRows(const QList<QVariantMap>& rows) const;
    // "Potvrdi": the rows when they all pass, else the message stays shown.
    QCoro::Task<std::optional<QList<QVariantMap>>> accept();

    // 1100 x 430 where the window gives that room; in a smaller one the grid scrolls.
    QSize sizeHint() const override { return {1100, 430}; }

signals:
    void finished(const QVariant& rows);

private:
    void renumber();
    void rebuild();
    QString total(std::initializer_list<const char*> keys) const;
    QCoro::Task<void> loadReasons();
    QCoro::Task<void> saveRow(ZuvTableRow stored, ZuvTableRow edited);
    bool isReason(const QString& code) const;

    AppSession m_session;
    RobApi m_api;
    QList<QVariantMap> m_rows;
    bool m_readOnly = false;
    QList<QPair<QString, QString>> m_reasons;
    int m_selected = 0;
    QString m_message;
    bool m_loading = true;
    ZuvTableController* m_controller = nullptr;
    ZuvTable* m_table = nullptr;
    ZuvBusyIndicator* m_progress = nullptr;
    QLabel* m_messageLabel = nullptr;
    QLabel* m_totals = nullptr;
};

// Shows the advances dialog; the confirmed rows, or nothing when it was closed without confirming.
QCoro::Task<std::optional<QList<QVariantMap>>> showRobAdvancesDialog(QWidget* context, AppSession session, RobApi api,
                                                                     QList<QVariantMap> rows, bool readOnly = false);

} // namespace zuv
