#pragma once

// The setup dialog's tables: one grid per schema table of the section (and for BANK the user's
// copy of the recognition rules), their rows kept for the dialog's life and every committed row
// written back into the draft; cell checks by the column's limit and, in BANK and OUT, by its
// code list.

#include "auto_posting/engine/auto_posting_setup_schema.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QStringList>
#include <QVariantMap>

#include <optional>

class QLabel;
class QWidget;

namespace zuv {

class AutoPostingSetupState;
class ZuvTable;
class ZuvTableController;

// The message of a cell over its column's limit ("Najviše 22 znakova."), else empty.
QString autoPostingSetupLengthProblem(const AutoPostingSetupColumn& column, const QString& value);
// The code list a table column's codes come from: "konta", "partneri", "f_vnal"; empty for none.
QString autoPostingSetupTableEntity(const QString& columnKey);
// Two bank accounts are the same when their texts are, or when both read as the same account.
bool autoPostingSameBankAccount(const QString& a, const QString& b);

class AutoPostingSetupTables : public QObject
{
    Q_OBJECT

public:
    // The pickers of codes open over the owner when a grid is gone.
    AutoPostingSetupTables(AutoPostingSetupState& state, QWidget* owner);

    // The rows of every table from the draft, kept until the draft is rebuilt.
    void sync();
    // BANK from the statement dialog: opens the accounts tab with the account's row, added when missing.
    void addBankAccountRow();
    void setLabel(const QString& key, const QString& label);
    // A table's grid in a holder (titled and with its hint, unless in a document's layout).
    QWidget* control(const QString& key, bool documentLayout, bool fill, QWidget* parent);
    // Commits the open edit of every grid, in the order they were built; false when one refuses.
    QCoro::Task<bool> finishEdits();
    // The grids die with the body; their rows and controllers stay.
    void forgetGrids();

    QList<QVariantMap> rows(const QString& key) const { return m_rows.value(key); }
    ZuvTable* grid(const QString& key) const;
    // BANK: the rows of the user's recognition rules.
    QVariantList userRules() const;

signals:
    // OUT: an entry row changed, so a shown trial balance no longer holds.
    void outRowsChanged();

private:
    const AutoPostingSetupTable* definition(const QString& key) const;
    bool isEditable(const AutoPostingSetupTable& table) const;
    void buildGrid(const QString& key);
    QCoro::Task<void> saveRow(QString key, QVariantMap stored, QVariantMap edited);
    void deleteRow(const QString& key, const QVariantMap& row);
    void tableChanged(const QString& key);
    QCoro::Task<std::optional<QString>> validateValue(AutoPostingSetupColumn column, QString value);
    QCoro::Task<std::optional<QString>> lookupCode(QWidget* anchor, AutoPostingSetupColumn column, QString value);

    AutoPostingSetupState& m_state;
    QWidget* m_owner = nullptr;
    // Their schema (recognition_user is the user's copy of recognition), controllers, rows and
    // selected rows, kept for the dialog's life; the grids themselves live in the body.
    QHash<QString, AutoPostingSetupTable> m_definitions;
    QStringList m_order;
    QHash<QString, ZuvTableController*> m_controllers;
    QHash<QString, QList<QVariantMap>> m_rows;
    QHash<QString, int> m_selectedRows;
    QHash<QString, QPointer<ZuvTable>> m_grids;
    QHash<QString, QPointer<QLabel>> m_titles;
    QHash<QString, QSet<QString>> m_codeSets; // code list to its codes, read once per dialog
};

} // namespace zuv
