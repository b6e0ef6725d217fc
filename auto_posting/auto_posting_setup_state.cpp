/*
 * Turns the settings a server document holds into the draft the setup dialog edits, and sends
 * changed values back one scope at a time. Defaults, user values and firm values are laid over one
 * another as whole keys. The usual course is to fill settings, call startDraft(), let change()
 * record edits and then call saveScope(), which stores the reply's document in settings again. The
 * draft and its flags are shared by the dialog's parts, so both functions that replace the draft
 * also reset the flags that describe it.
 */
#include "auto_posting/auto_posting_setup_state.h"

#include "auto_posting/auto_posting_tab_support.h"
#include "auto_posting/engine/auto_posting_setup_schema.h"

#include <QJsonDocument>
#include <QPointer>

namespace zuv {

namespace {

// Prefixes of keys in the OUT section: "380" leads to 380_vnal, 380_destination, 380_stock_vnal
// and 380_financial_vnal.
const QString kOrderTypes[] = {QStringLiteral("380"), QStringLiteral("381"), QStringLiteral("383"), QStringLiteral("386")};

// A copy that shares nothing with the original.
QVariantMap deepCopy(const QVariantMap& map)
{
    // The round trip through JSON rebuilds nested maps and lists too. Only what JSON can express
    // survives, and a number may come back as another numeric type, so compare values rather than
    // type ids.
    return QJsonDocument::fromVariant(map).toVariant().toMap();
}

// A key in over wins even when its value is empty, and a list is replaced, not joined: {a: 1, b:
// 2} under {b: 3} gives {a: 1, b: 3}.
QVariantMap overlaid(QVariantMap base, const QVariantMap& over)
{
    for (auto it = over.cbegin(); it != over.cend(); ++it)
        base.insert(it.key(), it.value());
    return base;
}

// The incoming sections and OUT share one source; only BANK has its own.
QString sourceOf(const QString& section)
{
    return section == u"BANK" ? QStringLiteral("BANK") : QStringLiteral("SEF");
}

} // namespace

// The first rule of the section decides and later duplicates are not looked at. A scope other than
// "USER" reads the firm's level.
QVariantMap autoPostingSetupOverrides(const QVariantMap& settings, const QString& scope, const QString& section)
{
    const QVariantMap level = settings.value(scope == u"USER" ? QStringLiteral("user") : QStringLiteral("firm")).toMap();
    for (const QVariant& rule : level.value(QStringLiteral("rules")).toList()) {
        const QVariantMap entry = rule.toMap();
        if (entry.value(QStringLiteral("section")).toString() == section)
            return deepCopy(entry.value(QStringLiteral("values")).toMap());
    }
    return {};
}

QVariantMap autoPostingSetupStartDraft(const QString& section, const QVariantMap& settings, const QVariantMap& localValues)
{
    // Both levels are read even when the effective values are used below, because the remembered
    // local values have to know which keys are stored.
    const QVariantMap firm = autoPostingSetupOverrides(settings, QStringLiteral("FIRM"), section);
    const QVariantMap user = autoPostingSetupOverrides(settings, QStringLiteral("USER"), section);
    const QVariant effective = settings.value(QStringLiteral("effective")).toMap().value(section);
    // An effective entry that is present but empty still counts as sent. The draft then starts
    // without defaults, and values() puts them underneath when it is read.
    QVariantMap draft = effective.isValid() ? deepCopy(effective.toMap())
                                            : deepCopy(overlaid(overlaid(autoPostingSetupDefaults(section), user), firm));
    for (auto it = localValues.cbegin(); it != localValues.cend(); ++it)
        if (!firm.contains(it.key()) && !user.contains(it.key()))
            draft.insert(it.key(), it.value());
    if (section == u"OUT") {
        if (draft.value(QStringLiteral("warehouse")).toString() == u"****")
            draft.insert(QStringLiteral("warehouse"), QString());
        // With 380_vnal "A" and 380_destination "R", "A" goes to 380_stock_vnal; with another
        // destination it goes to 380_financial_vnal. A value that is not text stays where it is.
        for (const QString& type : kOrderTypes) {
            const QString key = type + QStringLiteral("_vnal");
            const QVariant kind = draft.value(key);
            if (kind.typeId() != QMetaType::QString || kind.toString().isEmpty())
                continue;
            const bool stock = draft.value(type + QStringLiteral("_destination")).toString() == u"R";
            const QString target = type + (stock ? QStringLiteral("_stock_vnal") : QStringLiteral("_financial_vnal"));
            // A kind already set for the application wins, and the single one is dropped in either
            // case.
            if (draft.value(target).toString().isEmpty())
                draft.insert(target, kind);
            // The key is emptied rather than removed, so that values() cannot bring a default back
            // under it.
            draft.insert(key, QString());
        }
    }
    return draft;
}

// The parameters have been moved from by the time api is built, so it reads the members. Members
// are initialised in the order of their declaration: api must stay declared after session and
// section.
AutoPostingSetupState::AutoPostingSetupState(AppSession session, QString section, QVariantMap localValues, QString bankAccount,
                                             QObject* parent)
    : QObject(parent)
    , session(std::move(session))
    , section(std::move(section))
    , localValues(std::move(localValues))
    , api(this->session, sourceOf(this->section))
    , bankAccount(std::move(bankAccount))
{
}

QVariantMap AutoPostingSetupState::values() const
{
    return overlaid(autoPostingSetupDefaults(section), draft);
}

// Loading starts as true, so nothing can be saved before the settings are in. A missing right
// reads as false.
bool AutoPostingSetupState::canSave() const
{
    return !loading && settings.value(QStringLiteral("can_save_firm")).toBool();
}

bool AutoPostingSetupState::canSaveUser() const
{
    return !loading && settings.value(QStringLiteral("can_save_user")).toBool();
}

// The draft, its revision and the flag are up to date before the signal goes out, so a slot reads
// the new value. Setting an equal value counts as a change too.
void AutoPostingSetupState::change(const QString& key, const QVariant& value)
{
    ++draftRevision;
    draft.insert(key, value);
    dirty = true;
    emit changed(key, value);
}

void AutoPostingSetupState::reportError(const QString& text)
{
    emit errorReported(text);
}

// Settings must be filled before this call. It drops the edits made so far, and the raised
// revision tells holders of an older one that the draft has changed.
void AutoPostingSetupState::startDraft()
{
    ++draftRevision;
    draft = autoPostingSetupStartDraft(section, settings, localValues);
    dirty = false;
    userRulesDirty = false;
    if (section != u"BANK")
        return;
    // The firm's own rules are edited, never a list merged with the user's.
    const QVariant firmRules = settings.value(QStringLiteral("bank_recognition")).toMap().value(QStringLiteral("FIRM"));
    // The rules come from the bank store's FIRM list, else from the firm's stored values, else
    // from what the draft already has, else they are an empty list. An empty FIRM list that was
    // sent is valid and hides the sources after it.
    const QVariantMap firm = autoPostingSetupOverrides(settings, QStringLiteral("FIRM"), section);
    if (firmRules.isValid())
        draft.insert(QStringLiteral("recognition"), firmRules.toList());
    else if (firm.contains(QStringLiteral("recognition")))
        draft.insert(QStringLiteral("recognition"), firm.value(QStringLiteral("recognition")).toList());
    else if (!draft.contains(QStringLiteral("recognition")))
        draft.insert(QStringLiteral("recognition"), QVariantList());
}

// The reply goes into settings first, because the draft below is computed from them. The firm's
// own values take no part: a key the user does not store falls back to its default.
void AutoPostingSetupState::takeUserStandard(const QVariantMap& reply)
{
    settings.insert(QStringLiteral("user"), reply.value(QStringLiteral("user")));
    if (reply.contains(QStringLiteral("bank_recognition")))
        settings.insert(QStringLiteral("bank_recognition"), reply.value(QStringLiteral("bank_recognition")));
    draft = deepCopy(overlaid(autoPostingSetupDefaults(section), autoPostingSetupOverrides(settings, QStringLiteral("USER"), section)));
    if (section == u"BANK") {
        // The firm's rules stay; only the values come from the user's standard.
        const QVariant firmRules = settings.value(QStringLiteral("bank_recognition")).toMap().value(QStringLiteral("FIRM"));
        const QVariantMap firm = autoPostingSetupOverrides(settings, QStringLiteral("FIRM"), section);
        draft.insert(QStringLiteral("recognition"),
                     firmRules.isValid() ? firmRules.toList() : firm.value(QStringLiteral("recognition")).toList());
    }
    // The new draft counts as unsaved work for the firm without being compared with the old one.
    dirty = true;
    userRulesDirty = false;
}

// The parameters are taken by value because the coroutine still needs them after it suspends. The
// revision belongs to the level being saved, as firm and user are separate documents. Draft and
// flags are not touched here, so clearing them is up to the caller.
QCoro::Task<void> AutoPostingSetupState::saveScope(QString scope, QVariantMap stored)
{
    const QPointer<AutoPostingSetupState> self(this);
    const QString level = scope == u"USER" ? QStringLiteral("user") : QStringLiteral("firm");
    const QVariantMap arguments{{QStringLiteral("scope"), scope},
                                {QStringLiteral("section"), section},
                                {QStringLiteral("values"), deepCopy(stored)},
                                {QStringLiteral("revision"), settings.value(level).toMap().value(QStringLiteral("revision"))}};
    // The call's operation and repository outlive the dialog: both live in this frame.
    const AutoPostingRepository repository = api;
    const QString operation = QStringLiteral("settings/save");
    auto saving = repository.call(operation, autoPostingRecord(arguments));
    const ZuvRecord reply = co_await saving;
    // The dialog may have closed during the call, and then the reply is dropped. If the call
    // throws, settings keep the document and revision they had.
    if (self)
        settings.insert(level, autoPostingMap(reply).value(QStringLiteral("document")));
}

} // namespace zuv
