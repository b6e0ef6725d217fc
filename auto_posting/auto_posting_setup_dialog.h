#pragma once

// The setup dialog of one auto-posting section: the firm's values of the section, generated from
// the setup schema, read from and saved to the server with the revision they were read with; its
// menu saves them as the user's standard values or loads those back. Opened from the posting
// window's setup menu (registered with AutoPostingEditors).

#include "app/session/app_session.h"
#include "auto_posting/engine/auto_posting_setup_schema.h"
#include "auto_posting/gateway/auto_posting_repository.h"

#include <QCoro/QCoroTask>
#include <QFrame>
#include <QHash>
#include <QPointer>
#include <QVariantMap>

#include <optional>

class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;
class QWidget;

namespace zuv {

class ZuvConfirmDialog;
class ZuvDialogSurface;

// The values a scope stores for a section in a settings document (`firm` or `user` member's
// `rules`); empty when it stores none.
QVariantMap autoPostingSetupOverrides(const QVariantMap& settings, const QString& scope, const QString& section);
// The firm draft a dialog starts from: the server's effective values of the section when it sends
// them, else the defaults under the user's values under the firm's; remembered local values fill
// only keys that neither level stores; in OUT a warehouse "****" is emptied and each type's single
// order kind moves into the kind of its application.
QVariantMap autoPostingSetupStartDraft(const QString& section, const QVariantMap& settings, const QVariantMap& localValues);

class AutoPostingSetupDialog : public QFrame
{
    Q_OBJECT

public:
    AutoPostingSetupDialog(AppSession session, QString section, QVariantMap localValues, QWidget* parent = nullptr);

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

    // Close request from the dialog's frame: closes a clean dialog, asks on a changed one.
    QCoro::Task<void> close();

private:
    QCoro::Task<void> load();
    QCoro::Task<void> save();
    QCoro::Task<void> standardAction(QString action);
    QCoro::Task<bool> confirmDiscard();
    // The replacement goods codes of SEF, FISK and OUT; the message that stops a save, else empty.
    QCoro::Task<QString> replacementGoodsProblem();
    QCoro::Task<void> lookup(QString key);
    QCoro::Task<void> validateCode(QString key);

    void resetDraft();
    void rebuildBody();
    void change(const QString& key, const QVariant& value);
    void setLoading(bool loading);
    void setError(const QString& text);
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
    int m_infoGeneration = 0;

    ZuvConfirmDialog* m_frame = nullptr;
    QLabel* m_error = nullptr;
    QLabel* m_info = nullptr;
    QWidget* m_progress = nullptr;
    QVBoxLayout* m_bodyHolder = nullptr;
    QPointer<QWidget> m_body;
    QPushButton* m_close = nullptr;
    QPushButton* m_save = nullptr;
    QPushButton* m_menuButton = nullptr;
    QAction* m_saveStandard = nullptr;
    QAction* m_loadStandard = nullptr;
    QHash<QString, QLineEdit*> m_edits;
};

// Shows the dialog of a section; "FIRM" or "USER" after a save, none otherwise.
QCoro::Task<std::optional<QString>> showAutoPostingSetupDialog(QWidget* context, AppSession session, QString section,
                                                               QVariantMap localValues = {});
// True once the dialog is registered as the posting window's setup dialog.
bool autoPostingSetupDialogRegistered();

} // namespace zuv
