#pragma once

// The outgoing-invoice section of the setup dialog: a general tab (replacement goods, matching
// options, the general warehouse) and a tab per invoice type 380, 381, 383, 386 with its
// application, order choice, order kinds, entry rows and trial balance, warehouse, document kind
// and quantity sign. Order kinds and the server's stock options are read once per dialog.

#include <QCoro/QCoroTask>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QVariantMap>

class QComboBox;
class QLabel;
class QPushButton;
class QWidget;

namespace zuv {

class AutoPostingSetupFields;
class AutoPostingSetupSections;
class AutoPostingSetupState;
class AutoPostingSetupTables;

class AutoPostingSetupOutPages : public QObject
{
    Q_OBJECT

public:
    // The pickers and the numbering program's editor open over the owner.
    AutoPostingSetupOutPages(AutoPostingSetupState& state, AutoPostingSetupFields& fields, AutoPostingSetupTables& tables,
                             AutoPostingSetupSections& sections, QWidget* owner);

    QWidget* body();
    // The controls die with the body; the lists read stay.
    void forgetWidgets();

    // The trial balance message of a type, empty while none is shown.
    QString balanceMessage(const QString& type) const;
    bool isBalanceRunning(const QString& type) const { return m_balanceRunning.contains(type); }
    QCoro::Task<void> checkBalance(QString type);
    // The balance checks wait for a load too, and take a press again when it ends.
    void showBalances();
    // Each type's note: its tooltip carries the information line, and it is blue while there is one.
    void showInfo();
    void clearBalanceMessages();
    // A new draft: the messages of the old one go, the body about to be made shows none.
    void dropBalanceMessages();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void changed(const QString& key, const QVariant& value);
    QWidget* documentPage(const QString& type);
    QWidget* orderField(const QString& type, const QString& application, QWidget* parent);
    QWidget* stockField(const QString& type, const QString& kind, QWidget* parent);
    QWidget* compact(const QString& key, const QString& label, bool tight, QWidget* parent);
    QPushButton* numberingButton(QWidget* parent);
    bool canChange(const QString& key) const;
    // The order kind a field shows: its own, else the older single kind of the type's application.
    QString shownOrderKind(const QString& type, const QString& application) const;
    // The warehouse the stock options are asked for: "****" for one the numbering program decides.
    QString requestWarehouse(const QString& type) const;
    void refreshChoices(const QString& type);
    QCoro::Task<void> loadOrderKinds(QString application);
    QCoro::Task<void> loadStockOptions(QString warehouse);
    QCoro::Task<void> lookupOrderKind(QString type, QString application);
    QCoro::Task<void> lookupWarehouse(QString type);
    QCoro::Task<void> numberingSettings();
    void showBalance(const QString& type);
    void placeBalance(const QString& type);

    AutoPostingSetupState& m_state;
    AutoPostingSetupFields& m_fields;
    AutoPostingSetupTables& m_tables;
    AutoPostingSetupSections& m_sections;
    QWidget* m_owner = nullptr;

    int m_tab = 0;
    QHash<QString, QList<QVariantMap>> m_orderKinds; // "F", "R"
    QSet<QString> m_orderKindsAsked;
    QHash<QString, QVariantMap> m_stockOptions; // by request warehouse
    QSet<QString> m_stockAsked;
    QSet<QString> m_stockFailed;
    QHash<QString, QString> m_balanceMessages;
    QSet<QString> m_balanceRunning;
    QHash<QString, QPointer<QComboBox>> m_combos;
    QHash<QString, QPointer<QLabel>> m_problems;
    QHash<QString, QPointer<QPushButton>> m_cmdButtons;
    QHash<QString, QPointer<QPushButton>> m_balanceButtons;
    QHash<QString, QPointer<QLabel>> m_balanceLabels;
    QHash<QString, QPointer<QLabel>> m_notes;
};

} // namespace zuv
