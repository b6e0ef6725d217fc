#pragma once

// What the parts of a section's setup dialog share: the section, what the server sent of its
// settings, the firm's draft with its changed flags and revision, and the reads and saves of
// those settings.

#include "app/session/app_session.h"
#include "auto_posting/gateway/auto_posting_repository.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>
#include <QVariantMap>

namespace zuv {

// The values a scope stores for a section in a settings document (`firm` or `user` member's
// `rules`); empty when it stores none.
QVariantMap autoPostingSetupOverrides(const QVariantMap& settings, const QString& scope, const QString& section);
// The firm draft a dialog starts from: the server's effective values of the section when it sends
// them, else the defaults under the user's values under the firm's; remembered local values fill
// only keys that neither level stores; in OUT a warehouse "****" is emptied and each type's single
// order kind moves into the kind of its application.
QVariantMap autoPostingSetupStartDraft(const QString& section, const QVariantMap& settings, const QVariantMap& localValues);

class AutoPostingSetupState : public QObject
{
    Q_OBJECT

public:
    AutoPostingSetupState(AppSession session, QString section, QVariantMap localValues, QString bankAccount, QObject* parent);

    // The section's defaults overlaid with the draft.
    QVariantMap values() const;
    bool canSave() const;
    bool canSaveUser() const;
    // A field's new value: a later revision of a changed draft.
    void change(const QString& key, const QVariant& value);
    void reportError(const QString& text);

    // The draft as it starts over the settings read; BANK edits the firm's own recognition rules.
    void startDraft();
    // The draft of the user's standard values; BANK keeps the firm's rules.
    void takeUserStandard(const QVariantMap& reply);
    // Saves the section's values of one scope over the revision last read and keeps the reply.
    QCoro::Task<void> saveScope(QString scope, QVariantMap stored);

    const AppSession session;
    const QString section;
    const QVariantMap localValues;
    // The setup's own reads and saves go to the bank store for BANK and to the firm's store otherwise.
    const AutoPostingRepository api;
    // BANK from the statement dialog: the account whose row is opened.
    const QString bankAccount;

    QVariantMap settings;
    QVariantMap draft;
    bool loading = true;
    bool dirty = false;
    bool userRulesDirty = false;
    int draftRevision = 0;
    int bankTab = 0;
    QString infoText;

signals:
    void changed(const QString& key, const QVariant& value);
    void errorReported(const QString& text);
};

} // namespace zuv
