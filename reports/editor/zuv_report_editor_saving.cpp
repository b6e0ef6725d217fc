// Where the report editor writes a file: the folder question of a save and of a missing file, the
// create and the save with what their replies say.

#include "reports/editor/zuv_report_editor_saving.h"

#include "platform/app_error.h"
#include "reports/editor/zuv_editor_lines.h"
#include "ui/desktop/zuv_confirm_dialog.h"
#include "ui/desktop/zuv_parent_dialog.h"

#include <QJsonArray>
#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace zuv {

namespace {

// One folder a program can be saved to. The entries double as the filter and the order of the
// folder question.
struct FolderScope
{
    // The scope name as the server's replies list it and as the create and save requests send it
    // back.
    const char* key;
    // The button's text, held as UTF-8 and so read with fromUtf8.
    const char* label;
};

// Always listed in this order.
constexpr FolderScope kFolderScopes[] = {
    {"shared", "Zajednički APL"},
    {"user", "Za ovog korisnika (USER)"},
    {"firm", "Za ovu firmu (FIRMA)"},
};

// Up and Down walk the allowed scopes round, Enter takes the one with the focus.
class FolderKeys : public QObject
{
public:
    // Filters the keys of the allowed buttons only. The parent owns the filter, so it lives as
    // long as the dialog whose buttons it watches.
    FolderKeys(QList<QPushButton*> allowed, QObject* parent)
        : QObject(parent)
        , m_allowed(std::move(allowed))
    {
        for (QPushButton* b : m_allowed)
            b->installEventFilter(this);
    }

protected:
    // Returning true ends the key press here, so neither the button nor the dialog handles it a
    // second time.
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::KeyPress)
            return false;
        const auto* key = static_cast<QKeyEvent*>(event);
        const qsizetype at = m_allowed.indexOf(static_cast<QPushButton*>(watched));
        if (at < 0)
            return false;
        const qsizetype n = m_allowed.size();
        switch (key->key()) {
        // Adding n before the remainder keeps the index from going negative: with three choices,
        // Up from 0 gives (0 + 3 - 1) % 3 = 2, the last one. With a single choice the focus stays
        // where it is.
        case Qt::Key_Up: m_allowed[(at + n - 1) % n]->setFocus(Qt::TabFocusReason); return true;
        case Qt::Key_Down: m_allowed[(at + 1) % n]->setFocus(Qt::TabFocusReason); return true;
        case Qt::Key_Return:
        // A click rather than a direct close, so the keyboard and the mouse share the one handler
        // that answers the dialog.
        case Qt::Key_Enter: m_allowed[at]->click(); return true;
        default: return false;
        }
    }

private:
    QList<QPushButton*> m_allowed;
};

// Takes both shapes a reply uses: an array of names ("scopes" of a missing file) or an object
// keyed by scope ("targets" of an existing one). A value that is neither gives an empty list.
QStringList scopesOf(const QJsonValue& value)
{
    QStringList scopes;
    if (value.isArray()) {
        for (const QJsonValue& v : value.toArray())
            scopes << v.toString();
    } else {
        scopes = value.toObject().keys();
    }
    return scopes;
}

// A form for comparing only, never for sending or showing: "apl\x.prg" and "APL/X.PRG" both become
// "APL/X.PRG".
QString samePath(QString path)
{
    return path.replace(u'\\', u'/').toUpper();
}

} // namespace

// The state and the lines are kept by reference, so both must outlive this object.
ZuvReportEditorSaving::ZuvReportEditorSaving(QWidget* editor, ZuvReportEditorState& state, ZuvEditorLines& lines, QString fixedScope,
                                             ZuvEditorRequest request, ZuvEditorSavingCalls calls)
    : m_editor(editor)
    , m_state(state)
    , m_lines(lines)
    , m_fixedScope(std::move(fixedScope))
    , m_request(std::move(request))
    , m_calls(std::move(calls))
{}

QString ZuvReportEditorSaving::sourceScope() const
{
    const QJsonObject targets = m_state.file.value(QStringLiteral("targets")).toObject();
    const QString open = samePath(m_state.file.value(QStringLiteral("file")).toString());
    // The first target whose path matches wins, in the object's key order. Without a match the
    // answer is the scope chosen at the last save.
    for (auto it = targets.begin(); it != targets.end(); ++it)
        if (samePath(it.value().toObject().value(QStringLiteral("file")).toString()) == open)
            return it.key();
    return m_state.scope;
}

// The parameters are taken by value because the coroutine still needs them after it suspends on
// the dialog. With a fixed scope no question is asked.
QCoro::Task<std::optional<QString>> ZuvReportEditorSaving::chooseFolder(QString title, QStringList allowed, QString current)
{
    if (!m_fixedScope.isEmpty()) {
        // Thrown rather than returned as nothing, since save() reads an empty result as the user
        // declining.
        if (!allowed.contains(m_fixedScope))
            throw AppError(QStringLiteral("Nije dozvoljeno čuvanje CMD pravila u USER folderu."));
        // A copy: the coroutine's result is moved out, and the member must stay.
        QString fixed = m_fixedScope;
        co_return fixed;
    }
    // Goes through the fixed table, not the server's list: the order stays the same and a scope
    // the table does not know is dropped.
    QStringList offered;
    for (const FolderScope& s : kFolderScopes)
        if (allowed.contains(QLatin1String(s.key)))
            offered << QLatin1String(s.key);
    // With nothing to offer no dialog opens, and the caller sees the same result as a cancelled
    // question.
    if (offered.isEmpty())
        co_return std::nullopt;
    // If the current scope is "user" but only "shared" and "firm" are offered, the keyboard starts
    // on "shared".
    const QString preselected = offered.contains(current) ? current : offered.first();
    // The editor can be destroyed while the question is open. This pointer turns null then, which
    // the raw member would not.
    const QPointer<QWidget> alive(m_editor);
    m_state.dialogOver = true;
    QPointer<ZuvDialogSurface> surface = showZuvDialog(
        m_editor,
        [&](ZuvDialogSurface*) {
            auto* dialog = new ZuvConfirmDialog;
            dialog->setObjectName(QStringLiteral("editorFolderQuestion"));
            dialog->setTitle(title);
            auto* content = new QWidget;
            auto* column = new QVBoxLayout(content);
            column->setContentsMargins(0, 0, 0, 0);
            QList<QPushButton*> choices;
            QPushButton* first = nullptr;
            for (const FolderScope& s : kFolderScopes) {
                const QString key = QLatin1String(s.key);
                auto* entry = new QPushButton(QString::fromUtf8(s.label));
                entry->setObjectName(QStringLiteral("folder_") + key);
                // A folder that is not allowed stays visible but disabled, and is left out of the
                // choices the arrow keys walk.
                entry->setEnabled(offered.contains(key));
                entry->setFlat(true);
                entry->setStyleSheet(QStringLiteral("QPushButton { text-align: left; padding: 6px 10px; }"
                                                    "QPushButton:focus { background: #dbe8f7; font-weight: bold; }"));
                column->addWidget(entry);
                if (!entry->isEnabled())
                    continue;
                choices << entry;
                if (key == preselected)
                    first = entry;
                // The key is captured by value, as the loop's variable is gone by the time of the
                // click.
                QObject::connect(entry, &QPushButton::clicked, dialog, [dialog, key] { dialog->closeWith(key); });
            }
            new FolderKeys(choices, dialog);
            dialog->setContent(content);
            // Cancel and Escape both close with an invalid QVariant, which is read below as no
            // folder chosen.
            dialog->addCloseAction(QStringLiteral("Odustani"), QVariant());
            dialog->setOnEscape([dialog] { dialog->closeWith(QVariant()); });
            // The keyboard starts on the preselected folder, whoever focuses the dialog.
            dialog->setFocusProxy(first);
            return dialog;
        },
        [] {
            // On the editor's own window, as its other questions.
            ZuvDialogOptions options;
            options.useRootNavigator = true;
            options.constrainToParent = false;
            return options;
        }());
    QCoro::Task<QVariant> answering = zuvDialogResult(surface);
    const QVariant answer = co_await std::move(answering);
    // Comes before any use of the state or the editor, which may have gone together.
    if (!alive)
        co_return std::nullopt;
    // Cleared for a choice and for a cancel alike, otherwise the code's own keys would go on
    // waiting.
    m_state.dialogOver = false;
    m_editor->activateWindow();
    if (!answer.isValid())
        co_return std::nullopt;
    co_return answer.toString();
}

// Builds the line piece by piece: a reply with only the file "X.PRG" gives "Sačuvano: X.PRG", and
// a publication message takes the place of the first word.
QString ZuvReportEditorSaving::savedText(const QJsonObject& reply)
{
    const QJsonObject publication = reply.value(QStringLiteral("publication")).toObject();
    const QString file = reply.value(QStringLiteral("file")).toString();
    QString said = (publication.contains(QStringLiteral("message")) ? publication.value(QStringLiteral("message")).toString()
                                                                     : QStringLiteral("Sačuvano:"))
                   + u' ' + file;
    if (const QString warning = reply.value(QStringLiteral("refresh_warning")).toString(); !warning.isEmpty())
        said += u'\n' + warning;
    // Said only when a call would use a different file than the one just written.
    if (const QString effective = reply.value(QStringLiteral("effective_file")).toString(); !effective.isEmpty() && effective != file)
        said += QStringLiteral(". Pri pozivu prednost ima: ") + effective;
    if (reply.value(QStringLiteral("has_errors")).toBool())
        said += QStringLiteral("\nFajl je sačuvan uz sintaksne greške. Poruke su prikazane ispod teksta.");
    return said;
}

// Runs in up to three steps: repeat a pending create, ask for the folder, then send the text, with
// a create in front when the file is missing. After each wait the editor is checked before any
// member is touched.
QCoro::Task<ZuvEditorSaveEnd> ZuvReportEditorSaving::save()
{
    const QPointer<QWidget> alive(m_editor);
    try {
        // A create the server has not published yet goes first.
        if (!m_pendingCreate.isEmpty()) {
            m_calls.setBusy(true);
            QCoro::Task<QJsonObject> creating = m_request(QStringLiteral("create"), m_pendingCreate);
            const QJsonObject created = co_await std::move(creating);
            if (!alive)
                co_return ZuvEditorSaveEnd::Stopped;
            m_calls.setBusy(false);
            const QJsonObject publication = created.value(QStringLiteral("publication")).toObject();
            // Still not published: the pending create is kept, so the next save repeats it once
            // more.
            if (publication.value(QStringLiteral("pending")).toBool()) {
                m_calls.setMessage(publication.value(QStringLiteral("message")).toString());
                co_return ZuvEditorSaveEnd::Stopped;
            }
            // Forgotten only once published. From here the created file is the open one.
            m_pendingCreate = QJsonObject();
            m_state.file = created;
            // If the text has changed since, the run goes on to the folder question and an
            // ordinary save.
            if (created.value(QStringLiteral("text")).toString() == m_lines.text()) {
                m_lines.markSaved();
                m_calls.setMessage(publication.value(QStringLiteral("message")).toString());
                co_return ZuvEditorSaveEnd::Created;
            }
        }
        // A missing file offers the "scopes" it may be created in, an existing one the "targets"
        // it may be saved to.
        const bool missing = m_state.file.value(QStringLiteral("missing")).toBool();
        QCoro::Task<std::optional<QString>> asking =
            missing ? chooseFolder(QStringLiteral("Fajl ") + m_calls.activeFile() + QStringLiteral(" ne postoji. Kreirati u:"),
                                   scopesOf(m_state.file.value(QStringLiteral("scopes"))), sourceScope())
                    : chooseFolder(QStringLiteral("Gde sačuvati izveštaj?"), scopesOf(m_state.file.value(QStringLiteral("targets"))),
                                   sourceScope());
        const std::optional<QString> chosen = co_await std::move(asking);
        if (!alive)
            co_return ZuvEditorSaveEnd::Stopped;
        if (!chosen)
            co_return ZuvEditorSaveEnd::Declined;
        // Remembered before the request, so it is also the fallback of sourceScope() next time.
        m_state.scope = *chosen;
        m_calls.setBusy(true);
        if (missing) {
            // A new program: made empty in the chosen folder, then saved there like any other.
            QCoro::Task<QJsonObject> creating =
                m_request(QStringLiteral("create"), {{"file", m_calls.activeFile()}, {"scope", m_state.scope}});
            const QJsonObject created = co_await std::move(creating);
            if (!alive)
                co_return ZuvEditorSaveEnd::Stopped;
            // The create's reply replaces the missing file's, so the revisions sent below are
            // those of the new file.
            m_state.file = created;
            const QJsonObject publication = created.value(QStringLiteral("publication")).toObject();
            if (publication.value(QStringLiteral("pending")).toBool()) {
                // Kept under the name the server answered with, or the active file's name when the
                // reply has none.
                m_pendingCreate = QJsonObject{{"file", created.value(QStringLiteral("file")).toString(m_calls.activeFile())},
                                              {"scope", m_state.scope}};
                m_calls.setBusy(false);
                m_calls.setMessage(publication.value(QStringLiteral("message")).toString());
                co_return ZuvEditorSaveEnd::Stopped;
            }
        }
        // The chosen folder's own copy, whose revision goes along with the open file's. They
        // differ when a file opened from "shared" is saved to "user".
        const QJsonObject target = m_state.file.value(QStringLiteral("targets")).toObject().value(m_state.scope).toObject();
        // An absent revision is sent as an explicit null. An absent target revision is undefined
        // instead, and QJsonObject leaves that key out.
        const QJsonValue revision =
            m_state.file.contains(QStringLiteral("revision")) ? m_state.file.value(QStringLiteral("revision")) : QJsonValue();
        QCoro::Task<QJsonObject> saving = m_request(QStringLiteral("save"), {{"file", m_calls.activeFile()},
                                                                            {"scope", m_state.scope},
                                                                            {"text", m_lines.text()},
                                                                            {"revision", revision},
                                                                            {"target_revision", target.value(QStringLiteral("revision"))}});
        const QJsonObject reply = co_await std::move(saving);
        if (!alive)
            co_return ZuvEditorSaveEnd::Stopped;
        m_calls.setBusy(false);
        const QJsonObject publication = reply.value(QStringLiteral("publication")).toObject();
        // The open file and the unsaved mark stay as they were, so the next save sends the text
        // again with the same revision.
        if (publication.value(QStringLiteral("pending")).toBool()) {
            // Accepted but not yet published: said, and the text stays to be saved again.
            m_calls.setMessage(publication.value(QStringLiteral("message")).toString());
            co_return ZuvEditorSaveEnd::Pending;
        }
        // The reply becomes the open file, so the next save starts from its revision and targets.
        m_state.file = reply;
        m_lines.markSaved();
        m_calls.setMessage(savedText(reply));
        co_return ZuvEditorSaveEnd::Saved;
    } catch (const std::exception& e) {
        // A request can also fail after the editor has closed, and then there is no line left to
        // write the reason on.
        if (!alive)
            co_return ZuvEditorSaveEnd::Stopped;
        m_calls.setMessage(QString::fromUtf8(e.what()));
    }
    // Reached only after a failure. It frees the controls whichever step threw, also when they
    // were not yet busy.
    m_calls.setBusy(false);
    co_return ZuvEditorSaveEnd::Failed;
}

} // namespace zuv
