/*
 * Carries out one AOP action, picked by its key, for the form held in a page row. runZuvAopAction
 * is the dispatcher: form transfer, calculation, checking and XML export go straight to their own
 * routines, while parameters, notes and the report first read an "aop/snapshot" of the form. The
 * calculation parameters are kept as preferences, written by the parameter dialog and read again
 * by the calculation and the report. The steps are coroutines that suspend on server calls and
 * dialogs, so the page widget is held in a QPointer and tested before it is used after a wait.
 * Failures leave as exceptions for the caller.
 */
#include "finance/code_lists/page/zuv_aop_actions.h"

#include "admin/data/zuv_transfer.h"
#include "app/desktop/zuv_native_preview.h"
#include "finance/aop/zuv_aop_notes.h"
#include "finance/aop/zuv_aop_parameters.h"
#include "finance/code_lists/page/zuv_financial_dictionary_page.h"
#include "finance/code_lists/zuv_aop_calculation_run.h"
#include "finance/code_lists/zuv_aop_statement_actions.h"
#include "platform/app_error.h"
#include "platform/zuv_awaited.h"
#include "reports/screens/zuv_reports_menu.h"
#include "reports/screens/zuv_setparam_dialog.h"
#include "ui/desktop/zuv_confirm_dialog.h"
#include "ui/desktop/zuv_parent_dialog.h"
#include "ui/desktop/zuv_pdf_dialog.h"
#include "ui/desktop/zuv_preferences.h"
#include "ui/desktop/zuv_resizable_dialog.h"
#include "ui/desktop/zuv_separate_dialog.h"
#include "ui/help/document/zuv_aop_rtf.h"
#include "ui/help/zuv_help_editor.h"
#include "ui/help/document/zuv_delta.h"
#include "ui/help/document/zuv_help_document.h"
#include "ui/help/document/zuv_help_table.h"
#include "ui/help/zuv_rich_text.h"
#include "ui/widgets/zuv_icon.h"

#include <QDir>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QMetaObject>
#include <QPushButton>
#include <QTextCursor>
#include <QTextDocument>
#include <QVBoxLayout>

namespace zuv {

namespace {

// Loading and saving both take their owner from here, so the two agree on whose parameters they
// handle. Changing what goes into it would make parameters saved earlier belong to a different
// owner.
aop::AopPreferenceOwner ownerOf(const AppSession& session)
{
    return {session.displayWorkServerUrl(), session.userId, session.operId, session.firmId(), session.displayPosGod()};
}

// A missing key gives nullopt, which keeps "never stored" distinct from a stored empty text.
std::optional<QString> readPreference(const QString& key)
{
    if (!ZuvPreferences::contains(key))
        return std::nullopt;
    return ZuvPreferences::value(key).toString();
}

bool writePreference(const QString& key, const QString& value)
{
    return ZuvPreferences::setValue(key, value);
}

// The loader is handed the writer as well as the reader, so treat this as a call that may also
// write preferences.
QVariantMap storedParameters(const AppSession& session, const QString& form)
{
    return aop::ZuvAopPreferences::load(ownerOf(session), form, readPreference, writePreference);
}

// "AOP — parametri": the SETPARAM_I fields of the calculation over the stored values; the accepted
// values, none when cancelled.
QCoro::Task<std::optional<QVariantMap>> askParameters(QWidget* context, AppSession session, QString form, bool units)
{
    // The dialog starts from the values stored for this form, the same ones the calculation and
    // the report read later. Cancelling leaves them untouched, because saving happens only after
    // an accepted answer.
    const QVariantMap values = storedParameters(session, form);
    QStringList codes{QStringLiteral("N1"), QStringLiteral("N2"), QStringLiteral("D2")};
    // The two additional fields belong between D2 and DN, which is why the list is built in three
    // steps. With units the dialog asks for eight definitions, N1, N2, D2, the two here, DN, P-Y
    // and K0; without them it asks for six.
    if (units)
        codes << QStringLiteral("M-Y") << QStringLiteral("{'','I_OC','Organizaciona celina'}");
    codes << QStringLiteral("DN") << QStringLiteral("P-Y") << QStringLiteral("K0");
    const auto label = [](const char* text) { return QVariantMap{{QStringLiteral("label"), QString::fromUtf8(text)}}; };
    ZuvSetParamI::Options options;
    options.session = zuvDesktopSession(session);
    options.definitions = codes;
    options.variables = values;
    // The overrides are keyed by variable name, not by the definition codes above, and change only
    // the label of a field.
    options.overrides = QVariantMap{{QStringLiteral("I_N1"), label("Skraćenje za n cifara")},
                                    {QStringLiteral("I_N2"), label("Broj decimala")},
                                    {QStringLiteral("I_MAG"), label("O.J.")},
                                    {QStringLiteral("I_PP"), label("Subanalitika")},
                                    {QStringLiteral("SW_R_LK0"), label("Prikaz nula")}};
    options.title = QStringLiteral("AOP — parametri");
    options.acceptLabel = QStringLiteral("Prihvati");
    ZuvResizableDialogConfig config;
    config.session = zuvDesktopSession(session);
    config.geometryId = QStringLiteral("aop.parameters");
    config.initialSize = QSizeF(490, 390);
    config.minimumSize = QSizeF(320, 240);
    config.edgeResize = false;
    ZuvDialogOptions dialogOptions;
    dialogOptions.barrierDismissible = false;
    QPointer<ZuvDialogSurface> surface = showZuvDialog(
        context,
        [&](ZuvDialogSurface* host) {
            // The callbacks outlive this builder and may run when the dialog is already gone, so
            // they hold it weakly. Accepting finishes the dialog with the value map and cancelling
            // with an invalid QVariant; the code after the wait tells the two apart by that.
            QPointer<ZuvDialogSurface> owner(host);
            options.onAccept = [owner](QVariantMap accepted) -> QCoro::Task<void> {
                if (owner)
                    owner->finish(accepted);
                co_return;
            };
            options.onCancel = [owner] {
                if (owner)
                    owner->finish(QVariant());
            };
            return new ZuvResizableDialog(host, config, [&](QWidget* parent) {
                auto* content = new ZuvSetParamI(options, parent);
                content->setObjectName(QStringLiteral("aop-parameters"));
                return content;
            });
        },
        dialogOptions);
    const QVariant answer = co_await zuvDialogResult(surface);
    if (!answer.isValid() || answer.isNull())
        co_return std::nullopt;
    QVariantMap accepted = answer.toMap();
    // The save call gets no separate form argument, so the form's code has to travel inside the
    // map. The caller receives the map with this key included.
    accepted.insert(QStringLiteral("I_AOP"), form);
    aop::ZuvAopPreferences::save(ownerOf(session), accepted, writePreference);
    co_return accepted;
}

// The status of one calculation: its three phases, each marked when done, the failed one with its
// cause; it closes by itself when all went well, else stays until "Zatvori".
class AopCalculationStatus : public QWidget
{
public:
    explicit AopCalculationStatus(QWidget* parent)
        : QWidget(parent)
    {
        setObjectName(QStringLiteral("aop-calculation-status"));
        // Wide enough for a server's refusal on a line or two.
        setMinimumWidth(480);
        auto* layout = new QVBoxLayout(this);
        // These texts are also the keys of the label maps. The phase names reported by the
        // calculation must match them exactly, since mark() silently ignores a name it does not
        // find.
        for (const char* phase : {"Priprema AOP podataka", "Obračun AOP pozicija", "Čuvanje rezultata i rezervne kopije"}) {
            // Each phase's state as a mark before its name: waiting, running, done or failed.
            auto* row = new QHBoxLayout;
            auto* sign = new QLabel(this);
            sign->setAlignment(Qt::AlignTop);
            row->addWidget(sign);
            auto* line = new QLabel(QString::fromUtf8(phase), this);
            line->setTextInteractionFlags(Qt::TextSelectableByMouse);
            line->setWordWrap(true);
            row->addWidget(line, 1);
            layout->addLayout(row);
            m_lines.insert(QString::fromUtf8(phase), line);
            m_signs.insert(QString::fromUtf8(phase), sign);
            showSign(sign, ZuvIcon::RadioUnchecked);
            m_order.append(QString::fromUtf8(phase));
        }
        m_progress = new QLabel(this);
        m_progress->setWordWrap(true);
        layout->addWidget(m_progress);
    }
    // Starting a phase is what completes the one before it: the previous phase gets its check mark
    // here. The last phase has no successor, so finishAll() has to close it. The progress line is
    // cleared because its text belonged to the previous phase.
    void begin(const QString& phase)
    {
        if (!m_current.isEmpty())
            mark(m_current, ZuvIcon::Check, {});
        m_current = phase;
        mark(phase, ZuvIcon::ArrowRight, {});
        m_progress->clear();
    }
    void progress(const QString& text) { m_progress->setText(text); }
    // The cause is written after the name of the phase that is running, and the flag keeps a later
    // finishAll() from replacing the failure mark with a check. Before the first begin() there is
    // no line to mark, so only the flag is set.
    void fail(const QString& cause)
    {
        if (!m_current.isEmpty())
            mark(m_current, ZuvIcon::Close, cause);
        m_failed = true;
    }
    void finishAll()
    {
        if (!m_current.isEmpty() && !m_failed)
            mark(m_current, ZuvIcon::Check, {});
    }
    // Gives the phases in their order on screen, one per line, with a failed phase followed by a
    // colon and its cause. The separate order list is needed because a QHash has no stable order.
    QString text() const
    {
        QStringList texts;
        for (const QString& phase : m_order)
            texts.append(m_lines.value(phase)->text());
        return texts.join(u'\n');
    }

private:
    static void showSign(QLabel* sign, ZuvIcon glyph)
    {
        sign->setPixmap(zuvIcon(glyph, glyph == ZuvIcon::Close ? QColor(0xc6, 0x28, 0x28) : QColor()).pixmap(16, 16));
    }
    // The line is rebuilt from the phase name each time, so marking a phase again with an empty
    // cause removes an earlier cause instead of adding to it.
    void mark(const QString& phase, ZuvIcon sign, const QString& cause)
    {
        if (QLabel* line = m_lines.value(phase))
            line->setText(phase + (cause.isEmpty() ? QString() : QStringLiteral(": ") + cause));
        if (QLabel* mark = m_signs.value(phase))
            showSign(mark, sign);
    }
    QHash<QString, QLabel*> m_lines;
    QHash<QString, QLabel*> m_signs;
    QStringList m_order;
    QLabel* m_progress = nullptr;
    QString m_current;
    bool m_failed = false;
};

// Runs the calculation for one form under a status dialog. The arguments are taken by value so
// that they live in the coroutine's frame across its waits. On success the dialog closes first and
// the page is refreshed afterwards; on failure the dialog stays until it is closed, and then the
// original exception goes on to the caller without a refresh.
QCoro::Task<> calculate(QWidget* context, AppSession session, QString form, ZuvFinancialApi api,
                        std::function<QCoro::Task<>()> onCommitted)
{
    QPointer<QWidget> guard(context);
    QCoro::Task<QJsonObject> asking = api.request(QStringLiteral("aop/snapshot"), {{"form", form}});
    const QJsonObject snapshot = co_await std::move(asking);
    if (!guard)
        co_return;
    // A snapshot without "can_edit" counts as a refusal too, since a missing value reads as false.
    // The check comes before the dialog opens, so a refused operator sees only the error message.
    if (!snapshot.value(QStringLiteral("can_edit")).toBool())
        throw AppError(QStringLiteral("Nemate pravo obračuna u ovoj bazi"));
    const QJsonObject parameters = aop::ZuvAopPreferences::apiParameters(storedParameters(session, form));

    // Both pointers are filled by the dialog's builder. The report callbacks below copy the status
    // pointer by value, so they must be created after showZuvDialog has run the builder; created
    // earlier they would hold null and report nothing.
    QPointer<AopCalculationStatus> status;
    QPointer<ZuvConfirmDialog> frame;
    ZuvDialogOptions options;
    options.barrierDismissible = false;
    QPointer<ZuvDialogSurface> surface = showZuvDialog(
        context,
        [&](ZuvDialogSurface* parent) {
            auto* dialog = new ZuvConfirmDialog(parent);
            dialog->setObjectName(QStringLiteral("aop-calculation"));
            dialog->setTitle(QStringLiteral("AOP — obračun"));
            status = new AopCalculationStatus(dialog);
            dialog->setContent(status);
            frame = dialog;
            return dialog;
        },
        options);
    ZuvAopRunReport report;
    // This callback and phaseFailed touch the widgets directly, so they have to be called on the
    // UI thread. Only the update callback may come from another thread.
    report.phase = [status](const QString& phase) {
        if (status)
            status->begin(phase);
    };
    // The calculation reports from its worker thread: the text goes to the dialog on the UI thread.
    report.update = [status](const QString& text) {
        // The status pointer is tested inside the queued function, on the UI thread, because the
        // dialog can disappear between the report and its delivery.
        QMetaObject::invokeMethod(qApp, [status, text] {
            if (status)
                status->progress(text);
        });
    };
    report.phaseFailed = [status](const QString& cause) {
        if (status)
            status->fail(cause);
    };
    // C++ does not allow co_await inside a catch handler. The exception is therefore stored, the
    // dialog is awaited in ordinary code, and the exception is thrown again at the end.
    std::exception_ptr failure;
    try {
        QCoro::Task<QJsonObject> running = runZuvAopCalculation(api, form, parameters, report);
        co_await std::move(running);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure) {
        if (status)
            status->finishAll();
        if (surface)
            surface->finish(QVariant());
        // The results are already stored at this point, so a page that closed during the
        // calculation loses only its refresh.
        if (guard && onCommitted) {
            QCoro::Task<> refreshing = onCommitted();
            co_await std::move(refreshing);
        }
        co_return;
    }
    // A failed phase stays on screen with its cause until the user leaves it.
    if (frame) {
        // The close button appears only now: while the calculation runs the dialog has no action
        // and ignores clicks outside it. If the dialog is already gone there is nothing to wait
        // for, and the failure is rethrown at once.
        frame->setKeyboardActions(true);
        frame->addCloseAction(QStringLiteral("Zatvori"), QVariant(), ZuvConfirmDialog::ActionStyle::Filled, true);
        co_await zuvDialogResult(surface);
    }
    std::rethrow_exception(failure);
}

// An installed output hook takes the place of the PDF dialog entirely. The bytes and texts are
// moved into whichever of the two branches runs, so neither may be used after its call.
QCoro::Task<> showPdf(QWidget* context, AppSession session, QByteArray pdf, QString fileName, QString title)
{
    const ZuvFinancialDictionaryPage::Outputs& hooks = ZuvFinancialDictionaryPage::outputs();
    if (hooks.showPdf) {
        QCoro::Task<> showing = hooks.showPdf(context, std::move(pdf), std::move(fileName), std::move(title));
        co_await std::move(showing);
        co_return;
    }
    ZuvPdfOpenOptions options;
    options.session = zuvDesktopSession(session);
    QCoro::Task<void> opening = ZuvPdfDialog::open(std::move(pdf), context, std::move(fileName), std::move(title), options);
    co_await std::move(opening);
}

// Only an explicit "Sačuvaj" gives true. Any other end of the dialog, including one with an
// invalid result, compares unequal and counts as "do not replace".
QCoro::Task<bool> askReplace(QWidget* context, int count)
{
    ZuvDialogOptions options;
    options.barrierDismissible = false;
    QPointer<ZuvDialogSurface> surface = showZuvDialog(
        context,
        [count](ZuvDialogSurface* parent) {
            auto* dialog = new ZuvConfirmDialog(parent);
            dialog->setObjectName(QStringLiteral("aop-xml-replace"));
            dialog->setKeyboardActions(true);
            dialog->setTitle(QString::fromUtf8(kAopXmlReplaceTitle));
            dialog->setText(aopXmlReplaceQuestion(count));
            dialog->addCloseAction(QStringLiteral("Ne"), false, ZuvConfirmDialog::ActionStyle::Text, true);
            dialog->addCloseAction(QStringLiteral("Sačuvaj"), true, ZuvConfirmDialog::ActionStyle::Filled);
            return dialog;
        },
        options);
    const QVariant answer = co_await zuvDialogResult(surface);
    co_return answer == QVariant(true);
}

QCoro::Task<> exportXml(QWidget* context, AppSession session, QString form, ZuvFinancialApi api)
{
    QPointer<QWidget> guard(context);
    const ZuvFinancialDictionaryPage::Outputs& hooks = ZuvFinancialDictionaryPage::outputs();
    const QString folder = hooks.xmlFolder ? hooks.xmlFolder(context)
                                           : zuvAskExistingFolder(context, QStringLiteral("Sačuvaj XML obrasce"));
    // An empty folder means that the choice was cancelled. The page is tested as well, because it
    // may have closed while the folder was being chosen.
    if (folder.isEmpty() || !guard)
        co_return;
    // The question is passed as a callback, so it is asked only when the exporter calls it with a
    // count. If the page has gone by then, the answer is no and nothing is overwritten without
    // consent.
    QCoro::Task<std::optional<QStringList>> writing = exportZuvAopXml(
        api, form, session.displayPosGod(), folder, [guard](int count) -> QCoro::Task<bool> {
            if (!guard)
                co_return false;
            QCoro::Task<bool> asking = askReplace(guard, count);
            co_return co_await std::move(asking);
        });
    const std::optional<QStringList> names = co_await std::move(writing);
    // No list of names means that there is nothing to announce, so the confirmation is skipped
    // without an error.
    if (!names || !guard)
        co_return;
    ZuvDialogOptions options;
    QPointer<ZuvDialogSurface> surface = showZuvDialog(
        guard,
        [&](ZuvDialogSurface* parent) {
            auto* dialog = new ZuvConfirmDialog(parent);
            dialog->setObjectName(QStringLiteral("aop-xml-written"));
            dialog->setKeyboardActions(true);
            dialog->setTitle(QStringLiteral("XML obrasci su sačuvani"));
            dialog->setText(names->join(u'\n') + QStringLiteral("\n\n") + QDir::toNativeSeparators(folder));
            dialog->addCloseAction(QStringLiteral("Zatvori"), QVariant(), ZuvConfirmDialog::ActionStyle::Filled, true);
            return dialog;
        },
        options);
    co_await zuvDialogResult(surface);
}

} // namespace

namespace {

// The whole text of a body or cell as the expansion reads it: an embed counts as one character.
QString wholeText(const ZuvDocList& runs)
{
    QString whole;
    for (const ZuvDocValue& op : runs) {
        // An operation without a text insert must count as exactly one character here and in
        // filledCell(). If the two differed, the replacements after it would land at shifted
        // positions.
        const ZuvDocValue* insert = op.isMap() ? op.map().find(QStringLiteral("insert")) : nullptr;
        whole += insert && insert->isText() ? insert->text() : QString(QChar(0xFFFC));
    }
    return whole;
}

// One cell of a table: its text runs with the replacements found in its whole text cut into the
// runs they fall in, so a placeholder that spans differently formatted runs is filled too, in the
// format of its first run.
ZuvDocList filledCell(const ZuvDocList& cell, const std::vector<aop::AopNoteReplacement>& replacements)
{
    if (replacements.empty())
        return cell;
    ZuvDocList out = cell;
    for (const aop::AopNoteReplacement& r : replacements) { // last first
        // Walks the runs while keeping the position of each in the whole text, and cuts the
        // replaced range out of the runs it overlaps. With runs "abX" and "YZc" and a replacement
        // at 2 of length 3 by "7", the first run covers 0 to 3 and becomes "ab7"; the second
        // covers 3 to 6, loses its first two characters and becomes "c". Later replacements are
        // applied first, so the positions of the earlier ones still hold.
        qsizetype at = 0;
        bool placed = false;
        const qsizetype end = r.start + r.length;
        for (ZuvDocValue& op : out) {
            ZuvDocValue* insert = op.isMap() ? op.map().find(QStringLiteral("insert")) : nullptr;
            const qsizetype size = insert && insert->isText() ? insert->text().size() : 1;
            const qsizetype from = at;
            at += size;
            if (!insert || !insert->isText() || at <= r.start || from >= end)
                continue;
            const QString text = insert->text();
            const qsizetype cutFrom = std::max(r.start, from) - from;
            const qsizetype cutTo = std::min(end, at) - from;
            // The value goes into the first overlapped run only; in the following runs the flag
            // leaves just the cut. Without it a placeholder spread over three runs would be filled
            // in three times.
            QString changed = text.left(cutFrom) + (placed ? QString() : r.value) + text.mid(cutTo);
            placed = true;
            *insert = ZuvDocValue(changed);
        }
    }
    // Runs emptied by a replacement go.
    out.erase(std::remove_if(out.begin(), out.end(),
                             [](const ZuvDocValue& op) {
                                 const ZuvDocValue* insert = op.isMap() ? op.map().find(QStringLiteral("insert")) : nullptr;
                                 return insert && insert->isText() && insert->text().isEmpty();
                             }),
              out.end());
    return out;
}

// The done and found placeholders over the whole expansion, bodies and cells together.
struct NotesProgress
{
    ZuvDocumentProcessing* progress = nullptr;
    int done = 0;
    int count = 0;
};

// One body or cell: its placeholders found and counted, then filled; the progress is heard between
// placeholders too, so "Prekini" stops a long text.
QCoro::Task<std::vector<aop::AopNoteReplacement>> expandText(QString text, const aop::ZuvAopNoteExpansion* expansion,
                                                             std::shared_ptr<NotesProgress> state)
{
    // Shared by the table cells and the body. It only finds the values and returns the
    // replacements; the caller applies them, since a cell is a list of runs and the body is a text
    // document. The expansion is passed as a pointer, so it must stay alive until this task has
    // finished.
    QCoro::Task<> starting = state->progress->update(QStringLiteral("Obrada teksta i ćelija tabela…"), state->done);
    co_await std::move(starting);
    aop::ZuvAopNoteFill fill(*expansion, text);
    // The total grows as each text is reached, because a text is counted only when its turn comes.
    // A cell with two placeholders followed by a body with three shows a total of 2 and then 5.
    state->count += fill.count();
    QCoro::Task<> filling = state->progress->update(QStringLiteral("Popunjavanje AOP oznaka…"), state->done, state->count);
    co_await std::move(filling);
    // Each placeholder is reported before it is filled: the dialog stays live and "Prekini" is heard
    // between two of them.
    while (!fill.atEnd()) {
        QCoro::Task<> reporting = state->progress->update(
            QStringLiteral("Popunjavanje AOP oznake ") + QString::number(state->done + 1) + QStringLiteral(": ") + fill.nextMatch(), state->done, state->count);
        co_await std::move(reporting);
        // A step that returns false still moves on but is not counted as done, so the number shown
        // can repeat for the next placeholder.
        if (fill.step())
            ++state->done;
    }
    std::vector<aop::AopNoteReplacement> found = fill.replacements();
    co_return found;
}

} // namespace

// Returns a filled copy of the document, with values computed from the rows and globals of the
// snapshot; the document passed in is taken by value, so the caller's notes do not change. Table
// cells are filled first and the body last. An exception from a progress update ends the work
// before anything is returned.
QCoro::Task<ZuvDocList> expandZuvAopNotes(ZuvDocList document, QJsonObject snapshot, ZuvDocumentProcessing* progress)
{
    auto state = std::make_shared<NotesProgress>();
    state->progress = progress;
    QCoro::Task<> preparing = progress->update(QStringLiteral("Priprema AOP podataka i tabela…"), 0);
    co_await std::move(preparing);
    const aop::ZuvAopNoteExpansion expansion(snapshot.value(QStringLiteral("rows")).toArray(),
                                             snapshot.value(QStringLiteral("globals")).toObject());
    ZuvRichTextController filled;
    filled.load(ZuvDelta::fromDocument(ZuvHelpDocument::editableDelta(document)));
    // The cells of the tables first, each on its own; a table is then one character of the text
    // whatever its cells hold.
    ZuvDocList operations = filled.delta().toDocument();
    bool tables = false;
    // Only operations that embed a help table are rewritten. The table is parsed into a separate
    // structure, its cells are filled there, and the operation is then replaced by a newly built
    // embed; other operations pass through unchanged.
    for (ZuvDocValue& op : operations) {
        ZuvDocValue* insert = op.isMap() ? op.map().find(QStringLiteral("insert")) : nullptr;
        const ZuvDocValue* embed = insert && insert->isMap() ? insert->map().find(QStringLiteral("help-table")) : nullptr;
        if (!embed)
            continue;
        ZuvHelpTable table = ZuvHelpTable::parse(*embed);
        for (ZuvHelpTable::Row& row : table.rows) {
            for (ZuvHelpTable::Cell& cell : row) {
                QCoro::Task<std::vector<aop::AopNoteReplacement>> expanding = expandText(wholeText(cell), &expansion, state);
                cell = filledCell(cell, co_await std::move(expanding));
            }
        }
        ZuvDocMap replaced;
        replaced.set(QStringLiteral("insert"), table.embed());
        op = ZuvDocValue(std::move(replaced));
        tables = true;
    }
    // The controller still holds the tables as they were before filling. It has to be loaded again
    // before the body is searched, or the result would lose the filled cells.
    if (tables)
        filled.load(ZuvDelta::fromDocument(ZuvHelpDocument::editableDelta(operations)));
    // The search text and the cursor positions come from the same QTextDocument. Its plain text
    // keeps one character for each document position, with paragraph breaks as newlines, so an
    // offset found in the text can be used directly as a cursor position.
    QCoro::Task<std::vector<aop::AopNoteReplacement>> expanding = expandText(filled.document()->toPlainText(), &expansion, state);
    const std::vector<aop::AopNoteReplacement> replacements = co_await std::move(expanding);
    // The replacements come last first, so that every earlier position stays where it was.
    QTextCursor cursor(filled.document());
    // The edit block joins all replacements into one change of the document. Inserting over a
    // selection removes the selected placeholder and puts the value in its place.
    cursor.beginEditBlock();
    for (const aop::AopNoteReplacement& r : replacements) {
        cursor.setPosition(int(r.start));
        cursor.setPosition(int(r.start + r.length), QTextCursor::KeepAnchor);
        cursor.insertText(r.value);
    }
    cursor.endEditBlock();
    QCoro::Task<> finishing = progress->update(QStringLiteral("Obrada je završena."), state->done, state->done);
    co_await std::move(finishing);
    ZuvDocList result = filled.delta().toDocument();
    co_return result;
}

namespace {

// A revision may arrive as a number or as text. The integer path matters because formatting a
// double by default keeps six significant digits, so 1234567 would become "1.23457e+06". A missing
// revision gives an empty text.
QString revisionText(const QJsonValue& revision)
{
    if (revision.isDouble())
        return QString::number(revision.toInteger());
    return revision.toString();
}

} // namespace

// Builds the editor's settings with the server as its storage: opening decodes the stored RTF into
// a delta, saving encodes the delta back. The open and save callbacks share the last known notes
// through a shared pointer, as they outlive this function.
ZuvHelpEditorSettings zuvAopNotesEditorSettings(const AppSession& session, const QJsonObject& snapshot, const QJsonObject& first,
                                                ZuvFinancialApi api)
{
    const QString title = QStringLiteral("AOP Napomene — ") + session.displayPosGod();
    // The last notes read or written; the editor's first opening takes `first`, read by the opener.
    auto kept = std::make_shared<QJsonObject>(first);
    auto opened = std::make_shared<bool>(false);
    ZuvHelpEditorSettings settings;
    settings.topic = ZuvHelpTopic(QStringLiteral("aop.notes"), QStringLiteral("AOP Napomene"));
    settings.paged = true;
    settings.rtfFile = true;
    settings.assetFolder = QStringLiteral("TEMPLATE");
    settings.readOnly = !snapshot.value(QStringLiteral("can_edit")).toBool();
    settings.title = title;
    settings.statusText = QStringLiteral("Ctrl+S: server • firma ") + session.firmId() + QStringLiteral(" • godina ") +
                          session.displayPosGod() + QStringLiteral(" • Napomene.rtf");
    // "Izračunaj AOP oznake": the placeholders of the text and its tables filled from this snapshot,
    // on a copy under the editor's progress dialog ("Prekini" leaves the notes as they were).
    settings.processLabel = QStringLiteral("Izračunaj AOP oznake");
    settings.processDocument = [snapshot](ZuvDocList document, ZuvDocumentProcessing* progress) -> QCoro::Task<ZuvDocList> {
        QCoro::Task<ZuvDocList> expanding = expandZuvAopNotes(std::move(document), snapshot, progress);
        co_return co_await std::move(expanding);
    };
    settings.source.open = [api, kept, opened, title](ZuvHelpTopic topic) -> QCoro::Task<ZuvHelpRepository::Opened> {
        // The first opening uses the notes the opener has already read and so saves a request.
        // Each later one asks the server again, which also brings the current revision.
        if (*opened) {
            QCoro::Task<QJsonObject> again = api.request(QStringLiteral("aop/notes"), {});
            *kept = co_await std::move(again);
        }
        *opened = true;
        const QString rtf = kept->value(QStringLiteral("text")).toString();
        ZuvDocList delta;
        if (!rtf.trimmed().isEmpty()) {
            delta = ZuvAopRtf::decode(rtf);
        } else {
            // Notes that are empty or hold only white space skip the RTF decoder and open as a
            // document with a single newline.
            ZuvDocMap lineBreak;
            lineBreak.set(QStringLiteral("insert"), QStringLiteral("\n"));
            delta.push_back(ZuvDocValue(lineBreak));
        }
        ZuvDocMap document;
        document.set(QStringLiteral("protocol"), 1);
        document.set(QStringLiteral("id"), topic.id());
        document.set(QStringLiteral("title"), title);
        document.set(QStringLiteral("delta"), ZuvDocValue(std::move(delta)));
        const QString revision = revisionText(kept->value(QStringLiteral("revision")));
        // An empty revision becomes nullopt here, and the save callback then leaves "revision" out
        // of its request instead of sending an empty text.
        ZuvHelpRepository::Opened result{ZuvDocValue(std::move(document)),
                                         revision.isEmpty() ? std::nullopt : std::optional<QString>(revision)};
        co_return result;
    };
    settings.source.save = [api, kept](ZuvDocValue document, std::optional<QString> revision) -> QCoro::Task<ZuvHelpRepository::Saved> {
        const ZuvDocValue* delta = document.isMap() ? document.map().find(QStringLiteral("delta")) : nullptr;
        // A document without a usable delta list is encoded as an empty list, so the save still
        // goes out, with empty contents.
        const QString rtf = ZuvAopRtf::encode(delta && delta->isList() ? delta->list() : ZuvDocList());
        QJsonObject arguments{{"action", "write"}, {"text", rtf}};
        if (revision)
            arguments.insert(QStringLiteral("revision"), *revision);
        QCoro::Task<QJsonObject> writing = api.request(QStringLiteral("aop/notes"), arguments);
        const QJsonObject reply = co_await std::move(writing);
        *kept = QJsonObject{{"text", rtf}, {"revision", reply.value(QStringLiteral("revision"))}};
        ZuvHelpRepository::Saved saved{revisionText(reply.value(QStringLiteral("revision"))),
                                       reply.value(QStringLiteral("warning")).toString(), reply};
        co_return saved;
    };
    return settings;
}

namespace {

// "Napomene": the notes of the firm's year in the rich editor, read and stored as RTF with their
// revision; read-only for an operator who may not write AOP results.
QCoro::Task<> openNotes(QWidget* context, AppSession session, QJsonObject snapshot, ZuvFinancialApi api)
{
    QPointer<QWidget> guard(context);
    QCoro::Task<QJsonObject> reading = api.request(QStringLiteral("aop/notes"), {});
    const QJsonObject first = co_await std::move(reading);
    if (!guard)
        co_return;
    // The same flag makes the editor read-only in its settings; here it decides whether the line
    // explaining why is shown above it.
    const bool canEdit = snapshot.value(QStringLiteral("can_edit")).toBool();
    ZuvHelpEditorSettings settings = zuvAopNotesEditorSettings(session, snapshot, first, api);
    ZuvResizableDialogConfig config;
    config.session = zuvDesktopSession(session);
    config.geometryId = QStringLiteral("aop.notes");
    config.initialSize = QSizeF(1200, 860);
    config.minimumSize = QSizeF(320, 240);
    config.edgeResize = true;
    ZuvDialogOptions options;
    options.barrierDismissible = false;
    // The editor wants room: over the whole program, not inside the inner window it came from.
    options.useRootNavigator = true;
    options.constrainToParent = false;
    QPointer<ZuvDialogSurface> surface = showZuvDialog(
        guard,
        [&](ZuvDialogSurface* host) {
            QPointer<ZuvDialogSurface> owner(host);
            return new ZuvResizableDialog(host, config, [&, owner, canEdit](QWidget* parent) {
                auto* content = new QWidget(parent);
                content->setObjectName(QStringLiteral("aop-notes"));
                auto* layout = new QVBoxLayout(content);
                layout->setContentsMargins(0, 0, 0, 0);
                if (!canEdit) {
                    auto* line = new QLabel(QStringLiteral("Samo pregled: za izmenu Napomena potreban je upis u radnu bazu i pravo "
                                                           "Izmena za AOP izveštaje (Podešavanja firme → Dozvole → operater → Šifarnici)."),
                                            content);
                    line->setWordWrap(true);
                    layout->addWidget(line);
                }
                // The settings are moved into the editor, so this builder can serve only one call.
                // Closing the editor finishes the dialog, and that ends the wait at the bottom of
                // openNotes().
                auto* editor = new ZuvHelpEditor(std::move(settings), content);
                editor->onClosed = [owner](bool) {
                    if (owner)
                        owner->finish(QVariant());
                };
                layout->addWidget(editor, 1);
                return content;
            });
        },
        options);
    co_await zuvDialogResult(surface);
}

} // namespace

// The first field is the key that runZuvAopAction compares. A key without a branch there falls
// through to the report, so a new action needs both an entry here and its own branch. The list is
// a function-local static, so the returned reference stays valid.
const QList<ZuvAopActionButton>& zuvAopActionButtons()
{
    static const QList<ZuvAopActionButton> buttons{
        {"parameters", "Parametri", "Odabrani obrazac"},   {"calculate", "Obračun", "Odabrani obrazac"},
        {"show", "Prikaži obrazac", "Odabrani obrazac"},   {"check", "Kontrola obrazaca", "Svi obrasci"},
        {"notes", "Napomene", "Svi obrasci"},              {"xml", "Export u XML", "Svi obrasci"},
        {"load_forms", "Učitaj obrasce", "Šabloni"},       {"save_forms", "Sačuvaj obrasce", "Šabloni"}};
    return buttons;
}

// The switch can come as text, boolean or number, so it is turned into text before it is compared.
// True becomes "T", 1 becomes "1" and " da " becomes "DA", all of which mean on; a null, a missing
// key or any other text means off.
bool zuvAopKeepsUnits(const QJsonObject& snapshot)
{
    const QJsonValue value = snapshot.value(QStringLiteral("globals"))[QStringLiteral("*")][QStringLiteral("gsw_glk_oj")];
    const QString text = value.isString() ? value.toString() : value.isBool() ? (value.toBool() ? "T" : "F")
                                                                               : value.isDouble() ? QString::number(value.toDouble())
                                                                                                  : QString();
    static const QSet<QString> on{"1", "T", "TRUE", "DA", "D"};
    return on.contains(text.trimmed().toUpper());
}

// Actions that need no snapshot are handled first and return early; the calculation reads its own.
// Only the transfer and the calculation receive onCommitted, as the other actions do not report a
// change of the page's data.
QCoro::Task<> runZuvAopAction(QWidget* context, AppSession session, QString action, QVariantMap row,
                              std::function<QCoro::Task<>()> onCommitted, ZuvFinancialApi api)
{
    QPointer<QWidget> guard(context);
    const QString form = row.value(QStringLiteral("sifra")).toString();
    const QString name = row.value(QStringLiteral("naziv")).toString();
    if (action == u"load_forms" || action == u"save_forms") {
        QCoro::Task<void> transfer = admin::showZuvTransfer(context, session, action == u"load_forms", QStringLiteral("sif"), onCommitted);
        co_await std::move(transfer);
        co_return;
    }
    if (action == u"calculate") {
        QCoro::Task<> running = calculate(context, session, form, api, onCommitted);
        co_await std::move(running);
        co_return;
    }
    if (action == u"check") {
        QCoro::Task<QByteArray> checking = checkZuvAopForm(api, form, name);
        const QByteArray pdf = co_await std::move(checking);
        if (!guard)
            co_return;
        const QString title = QStringLiteral("Kontrola AOP (") + form + QStringLiteral(": ") + name + u')';
        QCoro::Task<> showing = showPdf(guard, session, pdf, QStringLiteral("Kontrola_AOP_") + form + QStringLiteral(".pdf"), title);
        co_await std::move(showing);
        co_return;
    }
    if (action == u"xml") {
        QCoro::Task<> writing = exportXml(context, session, form, api);
        co_await std::move(writing);
        co_return;
    }
    QCoro::Task<QJsonObject> asking = api.request(QStringLiteral("aop/snapshot"), {{"form", form}});
    const QJsonObject snapshot = co_await std::move(asking);
    if (!guard)
        co_return;
    const bool units = zuvAopKeepsUnits(snapshot);
    if (action == u"parameters") {
        QCoro::Task<std::optional<QVariantMap>> dialog = askParameters(guard, session, form, units);
        // The accepted values are not needed here, because askParameters() has already stored
        // them. The next calculation or report picks them up from the preferences.
        co_await std::move(dialog);
        co_return;
    }
    if (action == u"notes") {
        QCoro::Task<> notes = openNotes(guard, session, snapshot, api);
        co_await std::move(notes);
        co_return;
    }
    // "show": the form's legacy report over its stored parameters.
    const QJsonObject parameters = aop::ZuvAopPreferences::apiParameters(storedParameters(session, form));
    ZuvReportRequest request;
    request.title = QStringLiteral("AOP ") + form + QStringLiteral(" — ") + name;
    // The stored parameters travel as one compact JSON text inside the query, next to the firm,
    // the year and the form.
    request.query = {{QStringLiteral("firm_id"), session.firmId()},
                     {QStringLiteral("pos_god"), session.displayPosGod()},
                     {QStringLiteral("report_kind"), QStringLiteral("aop")},
                     {QStringLiteral("aop_form"), form},
                     {QStringLiteral("aop_parameters"),
                      QString::fromUtf8(QJsonDocument(parameters).toJson(QJsonDocument::Compact))}};
    request.menuPath = QStringLiteral("/rob/reports/document-menu");
    request.jobsPath = QStringLiteral("/rob/reports/document-jobs");
    request.reportEntry = QStringLiteral("AOP.CMD");
    QCoro::Task<void> showing = showZuvReports(guard, session, request);
    co_await std::move(showing);
}

} // namespace zuv
