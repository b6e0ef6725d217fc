#pragma once

// The setup dialog of one auto-posting section: the firm's values of the section, generated from
// the setup schema, read from and saved to the server with the revision they were read with; its
// menu saves them as the user's standard values or loads those back. Opened from the posting
// window's setup menu (given to it as one of its services).

#include "app/session/app_session.h"
#include "auto_posting/auto_posting_services.h"
#include "auto_posting/auto_posting_setup_state.h"
#include "auto_posting/auto_posting_setup_tables.h"
#include "ui/table/zuv_table.h"

#include <QCoro/QCoroTask>
#include <QFrame>
#include <QPointer>
#include <QTabBar>
#include <QVariantMap>

#include <optional>

class QLabel;
class QPushButton;
class QVBoxLayout;
class QWidget;

namespace zuv {

class AutoPostingSetupFields;
class AutoPostingSetupOutPages;
class AutoPostingSetupSections;
class AutoPostingSetupTemplates;
class ZuvBusyIndicator;

class AutoPostingSetupDialog : public QFrame
{
    Q_OBJECT

public:
    // A bank account (BANK only, from the statement dialog) opens the accounts on its row.
    AutoPostingSetupDialog(AppSession session, QString section, QVariantMap localValues, QWidget* parent = nullptr,
                           QString bankAccount = {});

    // The section's defaults overlaid with the draft.
    QVariantMap values() const;
    QVariantMap draft() const { return m_state->draft; }
    bool isLoading() const { return m_state->loading; }
    bool isDirty() const { return m_state->dirty; }
    QString errorText() const;
    QString infoText() const;
    bool canSave() const;
    bool canSaveAny() const;
    bool canSaveUser() const;
    bool isUserRulesDirty() const { return m_state->userRulesDirty; }
    int draftRevision() const { return m_state->draftRevision; }
    // The rows a table's grid shows; for BANK also the draft's rows ("recognition_user": the user's).
    QList<QVariantMap> tableRows(const QString& key) const;
    ZuvTable* grid(const QString& key) const;
    int bankTab() const { return m_state->bankTab; }
    QTabBar* tabBar() const;
    // Commits the open edit of every grid, in the order they were built; false when one refuses.
    QCoro::Task<bool> finishEdits();
    // OUT: the trial balance message of a type, empty while none is shown.
    QString balanceMessage(const QString& type) const;
    bool isBalanceRunning(const QString& type) const;
    QCoro::Task<void> checkOutBalance(QString type);

    // Close request from the dialog's frame: closes a clean dialog, asks on a changed one.
    QCoro::Task<void> close();

    // One entry of the "Postavke" menu as it would open now; a divider has no action.
    struct MenuEntry
    {
        QString text;
        QString action;
        bool enabled = false;
    };
    QList<MenuEntry> settingsMenu() const;

    // At least the section's size: the dialog gives less only where the window has less room.
    QSize sizeHint() const override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void fitToRoom();
    QCoro::Task<void> load();
    QCoro::Task<void> save();
    QCoro::Task<void> standardAction(QString action);
    QCoro::Task<void> loadStandard();
    QCoro::Task<void> saveStandard();
    QCoro::Task<bool> confirmDiscard();
    QCoro::Task<void> outTemplateAction(QString action);
    QCoro::Task<void> showSettingsMenu();
    void takeTemplate(const QVariantMap& imported, const QString& warnings);

    void resetDraft();
    void rebuildBody();
    void setLoading(bool loading);
    void setError(const QString& text);
    void setInfo(const QString& text);
    void showInfo(const QString& text);
    void updateActions();
    void finishWith(const QVariant& result);

    AutoPostingSetupState* m_state = nullptr;
    AutoPostingSetupTables* m_tables = nullptr;
    AutoPostingSetupFields* m_fields = nullptr;
    AutoPostingSetupSections* m_sections = nullptr;
    AutoPostingSetupOutPages* m_out = nullptr;
    AutoPostingSetupTemplates* m_templates = nullptr;
    int m_infoGeneration = 0;

    QLabel* m_error = nullptr;
    QLabel* m_info = nullptr;
    ZuvBusyIndicator* m_progress = nullptr;
    QVBoxLayout* m_bodyHolder = nullptr;
    QPointer<QWidget> m_body;
    QPushButton* m_close = nullptr;
    QPushButton* m_save = nullptr;
    QPushButton* m_menuButton = nullptr;
    QPushButton* m_infoIcon = nullptr;
    bool m_menuOpen = false;
    // The section's size where the window has room for it; none for BANK, which fills its frame.
    QSize m_wanted;
    QPointer<const QObject> m_watchedSurface;
};

// Shows the dialog of a section; "FIRM" or "USER" after a save, none otherwise.
QCoro::Task<std::optional<QString>> showAutoPostingSetupDialog(QWidget* context, AppSession session, QString section,
                                                               QVariantMap localValues = {}, QString bankAccount = {});
// The dialog as the posting window's services give it: for a section of the setup menu
// (AutoPostingServices::setupDialog) and for one bank account (bankAccountSetup).
AutoPostingServices::SetupDialog autoPostingSetupDialogOpener();
AutoPostingServices::BankAccountSetup autoPostingBankAccountSetupOpener();

} // namespace zuv
