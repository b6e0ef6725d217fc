#pragma once

// The setup dialog of one auto-posting section: the firm's values of the section, generated from
// the setup schema, read from and saved to the server with the revision they were read with; its
// menu saves them as the user's standard values or loads those back. Opened from the posting
// window's setup menu (given to it as one of its services).

#include "app/session/app_session.h"
#include "auto_posting/auto_posting_services.h"
#include "auto_posting/engine/auto_posting_setup_schema.h"
#include "auto_posting/gateway/auto_posting_repository.h"
#include "ui/table/zuv_table.h"

#include <QCoro/QCoroTask>
#include <QFrame>
#include <QHash>
#include <QPointer>
#include <QSet>
#include <QTabBar>
#include <QVariantMap>

#include <optional>

class QComboBox;
class QLabel;
class QLineEdit;
class QTabBar;
class QPushButton;
class QVBoxLayout;
class QWidget;

namespace zuv {

class ZuvConfirmDialog;
class ZuvDialogSurface;
class ZuvTable;
class ZuvTableController;

// The values a scope stores for a section in a settings document (`firm` or `user` member's
// `rules`); empty when it stores none.
QVariantMap autoPostingSetupOverrides(const QVariantMap& settings, const QString& scope, const QString& section);
// The firm draft a dialog starts from: the server's effective values of the section when it sends
// them, else the defaults under the user's values under the firm's; remembered local values fill
// only keys that neither level stores; in OUT a warehouse "****" is emptied and each type's single
// order kind moves into the kind of its application.
QVariantMap autoPostingSetupStartDraft(const QString& section, const QVariantMap& settings, const QVariantMap& localValues);
// The message of a cell over its column's limit ("Najviše 22 znakova."), else empty.
QString autoPostingSetupLengthProblem(const AutoPostingSetupColumn& column, const QString& value);
// The code list a table column's codes come from: "konta", "partneri", "f_vnal"; empty for none.
QString autoPostingSetupTableEntity(const QString& columnKey);
// Two bank accounts are the same when their texts are, or when both read as the same account.
bool autoPostingSameBankAccount(const QString& a, const QString& b);

class AutoPostingSetupDialog : public QFrame
{
    Q_OBJECT

public:
    // A bank account (BANK only, from the statement dialog) opens the accounts on its row.
    AutoPostingSetupDialog(AppSession session, QString section, QVariantMap localValues, QWidget* parent = nullptr,
                           QString bankAccount = {});

    // The section's defaults overlaid with the draft.
    QVariantMap values() const;
    QVariantMap draft() const { return m_draft; }
    bool isLoading() const { return m_loading; }
    bool isDirty() const { return m_dirty; }
    QString errorText() const;
    QString infoText() const;
    bool canSave() const;
    bool canSaveAny() const;
    bool canSaveUser() const;
    bool isUserRulesDirty() const { return m_userRulesDirty; }
    int draftRevision() const { return m_draftRevision; }
    // The rows a table's grid shows; for BANK also the draft's rows ("recognition_user": the user's).
    QList<QVariantMap> tableRows(const QString& key) const { return m_rows.value(key); }
    ZuvTable* grid(const QString& key) const { return m_grids.value(key); }
    int bankTab() const { return m_bankTab; }
    QTabBar* tabBar() const { return m_tabBar; }
    // Commits the open edit of every grid, in the order they were built; false when one refuses.
    QCoro::Task<bool> finishEdits();
    // OUT: the trial balance message of a type, empty while none is shown.
    QString balanceMessage(const QString& type) const;
    bool isBalanceRunning(const QString& type) const { return m_balanceRunning.contains(type); }
    QCoro::Task<void> checkOutBalance(QString type);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

public:

    // Close request from the dialog's frame: closes a clean dialog, asks on a changed one.
    QCoro::Task<void> close();

private:
    QCoro::Task<void> load();
    QCoro::Task<void> save();
    QCoro::Task<void> standardAction(QString action);
    QCoro::Task<bool> confirmDiscard();
    // Saves the section's values of one scope over the revision last read and keeps the reply.
    QCoro::Task<void> saveScope(QString scope, QVariantMap values);
    QVariantList userRules() const;
    QCoro::Task<void> outTemplateAction(QString action);
    QCoro::Task<std::optional<QPair<int, QString>>> chooseOutTemplate(QVariantList entries, bool saving);
    // The warnings, one a line, of what a loaded template names that this firm's lists lack.
    QCoro::Task<QString> checkTemplateReferences(QVariantMap imported);
    // The replacement goods codes of SEF, FISK and OUT; the message that stops a save, else empty.
    QCoro::Task<QString> replacementGoodsProblem();
    QCoro::Task<void> lookup(QString key);
    QCoro::Task<void> validateCode(QString key);

    void resetDraft();
    void rebuildBody();
    QWidget* plainBody();
    QWidget* incomingBody();
    QWidget* bankBody();
    QWidget* replacementGoodsBox(QWidget* parent);
    QWidget* orderBox(const QString& application, const QString& title, QWidget* parent);
    QWidget* fieldWithLabel(const AutoPostingSetupField& field, QWidget* parent, const QString& label = {});
    QWidget* tabbedBody(const QStringList& titles, const QList<QWidget*>& pages, int* selected);
    void change(const QString& key, const QVariant& value);
    // The rows of every table from the draft, kept until the draft is rebuilt.
    void syncTables();
    const AutoPostingSetupTable* tableDefinition(const QString& key) const;
    bool tableEditable(const AutoPostingSetupTable& table) const;
    QWidget* tableControl(const QString& key, bool documentLayout, bool fill, QWidget* parent);
    void buildGrid(const QString& key);
    QCoro::Task<void> saveRow(QString key, QVariantMap stored, QVariantMap edited);
    void deleteRow(const QString& key, const QVariantMap& row);
    void tableChanged(const QString& key);
    QCoro::Task<std::optional<QString>> validateTableValue(AutoPostingSetupColumn column, QString value);
    QCoro::Task<std::optional<QString>> lookupTableCode(QWidget* anchor, AutoPostingSetupColumn column, QString value);
    QCoro::Task<QList<QVariantMap>> localDictionary(QString table);
    void addBankAccountRow();

    // OUT.
    QWidget* outBody();
    QWidget* outDocumentPage(const QString& type);
    QWidget* outOrderField(const QString& type, const QString& application, QWidget* parent);
    QWidget* outStockField(const QString& type, const QString& kind, QWidget* parent);
    QWidget* outCompact(const QString& key, const QString& label, bool tight, QWidget* parent);
    QPushButton* outNumberingButton(QWidget* parent);
    bool outCanChange(const QString& key) const;
    // The order kind a field shows: its own, else the older single kind of the type's application.
    QString outShownOrderKind(const QString& type, const QString& application) const;
    // The warehouse the stock options are asked for: "****" for one the numbering program decides.
    QString outRequestWarehouse(const QString& type) const;
    void refreshOutChoices(const QString& type);
    QCoro::Task<void> loadOrderKinds(QString application);
    QCoro::Task<void> loadStockOptions(QString warehouse);
    QCoro::Task<void> lookupOrderKind(QString type, QString application);
    QCoro::Task<void> lookupWarehouse(QString type);
    QCoro::Task<void> outNumberingSettings();
    void clearBalanceMessages();
    void showBalance(const QString& type);
    void setLoading(bool loading);
    void setError(const QString& text);
    void setInfo(const QString& text);
    void showInfo(const QString& text);
    void updateActions();
    QWidget* fieldControl(const AutoPostingSetupField& field, QWidget* page);
    void finishWith(const QVariant& result);

    AppSession m_session;
    QString m_section;
    QVariantMap m_localValues;
    AutoPostingRepository m_api;
    QVariantMap m_settings;
    QVariantMap m_draft;
    bool m_loading = true;
    bool m_dirty = false;
    bool m_userRulesDirty = false;
    int m_draftRevision = 0;
    int m_infoGeneration = 0;
    QString m_bankAccount;
    int m_bankTab = 0;

    // The grids: their schema (recognition_user is the user's copy of recognition), controllers,
    // rows and selected rows, kept for the dialog's life; the grids themselves live in the body.
    QHash<QString, AutoPostingSetupTable> m_tableDefs;
    QStringList m_tableOrder;
    QHash<QString, ZuvTableController*> m_tableControllers;
    QHash<QString, QList<QVariantMap>> m_rows;
    QHash<QString, int> m_selectedRows;
    QHash<QString, QPointer<ZuvTable>> m_grids;
    QHash<QString, QPointer<QLabel>> m_tableTitles;
    QPointer<QTabBar> m_tabBar;
    QHash<QString, QSet<QString>> m_codeSets; // code list to its codes, read once per dialog

    int m_outTab = 0;
    QHash<QString, QList<QVariantMap>> m_orderKinds; // "F", "R"
    QSet<QString> m_orderKindsAsked;
    QHash<QString, QVariantMap> m_stockOptions; // by request warehouse
    QSet<QString> m_stockAsked;
    QSet<QString> m_stockFailed;
    QHash<QString, QString> m_balanceMessages;
    QSet<QString> m_balanceRunning;
    QHash<QString, QPointer<QComboBox>> m_outCombos;
    QHash<QString, QPointer<QLabel>> m_outProblems;
    QHash<QString, QPointer<QPushButton>> m_outCmdButtons;
    QHash<QString, QPointer<QPushButton>> m_balanceButtons;
    QHash<QString, QPointer<QLabel>> m_balanceLabels;

    ZuvConfirmDialog* m_frame = nullptr;
    QLabel* m_error = nullptr;
    QLabel* m_info = nullptr;
    QWidget* m_progress = nullptr;
    QVBoxLayout* m_bodyHolder = nullptr;
    QPointer<QWidget> m_body;
    QPushButton* m_close = nullptr;
    QPushButton* m_save = nullptr;
    QPushButton* m_menuButton = nullptr;
    QPushButton* m_infoIcon = nullptr;
    QString m_infoText;
    QList<QAction*> m_templateActions;
    QAction* m_saveStandard = nullptr;
    QAction* m_loadStandard = nullptr;
    QHash<QString, QLineEdit*> m_edits;
};

// Shows the dialog of a section; "FIRM" or "USER" after a save, none otherwise.
QCoro::Task<std::optional<QString>> showAutoPostingSetupDialog(QWidget* context, AppSession session, QString section,
                                                               QVariantMap localValues = {}, QString bankAccount = {});
// The dialog as the posting window's services give it: for a section of the setup menu
// (AutoPostingServices::setupDialog) and for one bank account (bankAccountSetup).
AutoPostingServices::SetupDialog autoPostingSetupDialogOpener();
AutoPostingServices::BankAccountSetup autoPostingBankAccountSetupOpener();

} // namespace zuv
