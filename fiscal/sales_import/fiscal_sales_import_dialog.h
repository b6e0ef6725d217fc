#pragma once

// "RI-ZUZ — uvoz fiskalne prodaje": one export of the firm's own issued receipts read and checked,
// its cash registers given a warehouse and an order kind, the period and the options chosen, the
// goods documents proposed and checked against earlier imports, and the new ones added to the
// automatic posting container. The dialog answers true after an import.
//
//   std::optional<bool> done = co_await showFiscalSalesImport(this, session, path);

#include "app/session/app_session.h"
#include "fiscal/sales_import/fiscal_sales_dialog_support.h"
#include "fiscal/sales_import/fiscal_sales_import_state.h"
#include "fiscal/sales_import/fiscal_sales_repository.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QSet>

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QStackedWidget;
class QToolButton;

namespace zuv {

class ZuvTable;
class ZuvTableController;

class FiscalSalesImportDialog : public FiscalSalesWorkDialog
{
    Q_OBJECT

public:
    // The tabs by number, as the buttons stand: cash registers, options, receipts, articles, proposal.
    enum Tab { Cashes = 0, Options = 1, Proposal = 2, Receipts = 3, Articles = 4 };

    FiscalSalesImportDialog(AppSession session, QString path, QWidget* parent = nullptr);
    ~FiscalSalesImportDialog() override;

    const FiscalSalesImportState& state() const { return m_state; }
    Tab tab() const { return m_tab; }
    QString summaryText() const;
    QString countersText() const;
    ZuvTable* table() const { return m_table; }
    ZuvTable* kindsTable() const { return m_kinds; }
    QPushButton* proposeButton() const { return m_propose; }
    QPushButton* importButton() const { return m_import; }
    QPushButton* saveButton() const { return m_save; }
    QString settingsMessage() const;
    QLineEdit* optionField(const QString& key) const { return m_fields.value(key); }
    // The settings as one text, typed fields included: what "Sačuvaj postavke" compares.
    QString settingsSnapshot() const;
    bool settingsChanged() const { return m_savedSnapshot && settingsSnapshot() != *m_savedSnapshot; }
    QLineEdit* periodField(bool from) const { return from ? m_from : m_to; }
    QCheckBox* optionBox(const QString& key) const;

    void go(Tab tab);
    QCoro::Task<void> propose();
    QCoro::Task<void> importDocuments();
    QCoro::Task<void> saveSettings();
    // "Prenos artikala u šifarnik robe": the selected receipts' missing articles into the goods list.
    QCoro::Task<void> transferArticles();
    QPushButton* transferButton() const { return m_transfer; }
    QString articlesMessage() const { return m_articlesMessage; }
    // "Izveštaj" of the receipts or articles tab; the bytes of the last one are kept for tests.
    QCoro::Task<void> report();
    const QByteArray& lastReport() const { return m_lastReport; }

protected:
    void started() override { load(); }
    void redraw() override;
    // F2 on a register's row chooses its order kind at once, without editing the row first.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QCoro::Task<void> load();
    // False when the user stopped it; the reply's counts go into the articles line.
    QCoro::Task<bool> transferArticlesWork(bool automatic);
    void showIssues();
    void periodChanged();
    // Takes the typed option texts over and checks them; fails with the message to show. A
    // replacement article the goods list lacks is picked first, as on Enter in its field.
    QCoro::Task<void> readFields(bool validateReplacementGoods);
    // Space or a click on the first column; a register without a warehouse asks for one first.
    QCoro::Task<void> toggleCash(QString cash);
    // The F2 pickers of a register's warehouse and order kind: the chosen code, nothing when
    // cancelled; a choice outside the operator's lists fails.
    QCoro::Task<std::optional<QString>> pickWarehouse(QString cash, QString current);
    QCoro::Task<std::optional<QString>> pickOrderKind(QWidget* context, QString current);
    QCoro::Task<void> chooseOrderKind(QString cash, QString current);
    // The register's warehouse from the picker: F2 on a register still without one, a double click
    // on its warehouse.
    QCoro::Task<void> chooseWarehouse(QString cash, QString current);
    // The picker of an option field with a code list ("roba", "partneri"): its button and F2.
    QToolButton* pickerButton(QLineEdit* field, const QString& key, const QString& entity, const QString& label);
    QCoro::Task<std::optional<QString>> pickOptionCode(QString key, QString entity, QString label);
    // Enter in a replacement-article field: a code the goods list lacks is picked, or refused.
    QCoro::Task<void> validateGoods(QString key, QString label);
    // The check itself: an empty or known code passes, another opens the goods picker, and
    // leaving the picker fails with the message to show.
    QCoro::Task<void> checkGoods(QString key, QString label);
    void setOption(const QString& key, ZuvJsonValue value);
    QWidget* buildOptionsPanel(QWidget* parent);
    void rebuildKinds();
    // `fieldTexts` false keeps what the operator typed in the fields.
    void syncOptionControls(bool fieldTexts = true);
    void rebuildTable();

    AppSession m_session;
    QString m_path;
    FiscalSalesRepository m_repository;
    FiscalSalesImportState m_state;
    Tab m_tab = Cashes;
    QStringList m_issuesShownFor;

    QLabel* m_summary = nullptr;
    QLabel* m_checkEanSubtitle = nullptr;
    QLineEdit* m_from = nullptr;
    QLineEdit* m_to = nullptr;
    QPushButton* m_fromPick = nullptr;
    QPushButton* m_toPick = nullptr;
    QLabel* m_issuesLine = nullptr;
    QPushButton* m_issuesButton = nullptr;
    QList<QPushButton*> m_tabButtons;
    QStackedWidget* m_pages = nullptr;
    ZuvTable* m_table = nullptr;
    ZuvTableController* m_controller = nullptr;
    QWidget* m_optionsPage = nullptr;
    QLabel* m_counters = nullptr;
    QPushButton* m_close = nullptr;
    QPushButton* m_propose = nullptr;
    QPushButton* m_import = nullptr;
    QPushButton* m_save = nullptr;
    QPushButton* m_report = nullptr;
    QPushButton* m_transfer = nullptr;
    QLabel* m_articlesLine = nullptr;
    QString m_articlesMessage;
    QByteArray m_lastReport;
    QLabel* m_settingsLine = nullptr;
    std::optional<QString> m_savedSnapshot;
    bool m_saving = false;
    QString m_settingsMessage;
    QSet<QString> m_goodsCodes;
    QHash<QString, QCheckBox*> m_boxes;
    QRadioButton* m_byRate = nullptr;
    QRadioButton* m_byName = nullptr;
    QHash<QString, QLineEdit*> m_fields;
    QHash<QString, QToolButton*> m_pickers;
    QComboBox* m_vnal = nullptr;
    ZuvTable* m_kinds = nullptr;
    ZuvTableController* m_kindsController = nullptr;
    QList<QPair<QString, QString>> m_documentTypes;
};

QCoro::Task<std::optional<bool>> showFiscalSalesImport(QWidget* context, AppSession session, QString path);

} // namespace zuv
