#pragma once

#include "finance/orders/fin_nalozi_api.h"
#include "ui/table/zuv_table_config.h"
#include "ui/table/zuv_table_row.h"

#include <QCoro/QCoroTask>
#include <QJsonObject>
#include <QList>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace zuv {
class ZuvBusyIndicator;

class ZuvTable;

// What choosing an open item gives the item's document-number cell: the document number and, for
// an item without amounts yet, the debit and credit that close it. Throws AppError "Neispravan
// iznos stavke." for an amount that is no number.
ZuvLookupSelection finOpenItemChoice(const QJsonObject& row, const QJsonObject& chosen);

// "Izbor otvorenih stavki": the open items of the item's account and subanalytic (optionally of
// its unit) as the server computes them, positioned on the same or the most similar document
// number; Enter or a double click chooses one.
class FinOpenItemsDialog : public QWidget
{
    Q_OBJECT
public:
    FinOpenItemsDialog(FinNaloziApi api, QString vnal, QString nalog, QJsonObject row, QString typed, QWidget* parent = nullptr);

    // The chosen row, or nothing for Esc and "Izlaz".
    void setOnClose(std::function<void(std::optional<QJsonObject>)> onClose) { m_onClose = std::move(onClose); }

    bool loading() const { return m_loading; }
    QString positionMessage() const;
    QString errorText() const;
    const QList<QJsonObject>& shownRows() const { return m_shown; }
    int selectedIndex() const { return m_selectedIndex; }
    ZuvTable* table() const { return m_table; }
    QLineEdit* searchField() const { return m_search; }
    // The note that stands in the middle of an empty table.
    QLabel* emptyNote() const { return m_empty; }
    void sortBy(const QString& key);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    QCoro::Task<void> load();
    void filter(bool initial);
    void choose(int index);
    void rebuildTable();

    FinNaloziApi m_api;
    QString m_vnal;
    QString m_nalog;
    QJsonObject m_row;
    QString m_typed;
    bool m_loading = true;
    bool m_unitFilter = false;
    bool m_ascending = true;
    QString m_sortKey = QStringLiteral("DATUM");
    QList<QJsonObject> m_all;
    // Read once per load: each row's comparison form of its number and its grid row.
    QStringList m_allForms;
    QList<ZuvTableRow> m_allGridRows;
    // All rows in the shown order, made again only when the sort or the rows change: a search
    // keeps that order among the rows it leaves.
    std::vector<int> m_order;
    bool m_orderValid = false;
    QList<QJsonObject> m_shown;
    QList<ZuvTableRow> m_shownGridRows;
    int m_selectedIndex = -1;
    bool m_closed = false;
    std::function<void(std::optional<QJsonObject>)> m_onClose;

    QLabel* m_header = nullptr;
    QLineEdit* m_search = nullptr;
    QCheckBox* m_unit = nullptr;
    QLabel* m_position = nullptr;
    QLabel* m_error = nullptr;
    ZuvBusyIndicator* m_progress = nullptr;
    ZuvTable* m_table = nullptr;
    QLabel* m_empty = nullptr;
    QPushButton* m_choose = nullptr;
    QLabel* m_count = nullptr;
};

// Shows the dialog over the finance window; the chosen open item, or nothing.
QCoro::Task<std::optional<QJsonObject>> showFinOpenItems(QWidget* context, FinNaloziApi api, QString typed, QString vnal, QString nalog,
                                                         QJsonObject row);

} // namespace zuv
