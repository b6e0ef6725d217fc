/*
 * Reads local code lists, asks before a template is replaced, and moves template files between
 * disk and memory. The two questions to the user return a plain answer, while file trouble is
 * thrown as an AppError with a text ready to show. The file chooser is one replaceable function
 * for the whole process.
 */
#include "auto_posting/auto_posting_setup_support.h"

#include "app/local_db/sifarnik_repository.h"
#include "auto_posting/engine/auto_posting_setup_template.h"
#include "platform/app_error.h"
#include "platform/zuv_awaited.h"
#include "ui/desktop/zuv_confirm_dialog.h"
#include "ui/desktop/zuv_parent_dialog.h"
#include "ui/desktop/zuv_separate_dialog.h"

#include <QFile>
#include <QPointer>
#include <QSaveFile>

namespace zuv {

QCoro::Task<QList<QVariantMap>> autoPostingLocalDictionary(AppSession session, QString table)
{
    const SifarnikRepository codeLists(session);
    auto reading = zuvAwaited(codeLists.loadRows(table));
    QList<QVariantMap> rows = co_await reading;
    // The second read is returned whatever it holds, so a list that really has no rows is
    // synchronised again at each call.
    if (rows.isEmpty()) {
        auto syncing = zuvAwaited(codeLists.syncTable(table, false));
        co_await syncing;
        auto again = zuvAwaited(codeLists.loadRows(table));
        rows = co_await again;
    }
    co_return rows;
}

QCoro::Task<bool> autoPostingConfirmTemplateOverwrite(QWidget* context, QString name)
{
    // The builder keeps its own copy of the name, so it does not depend on this coroutine's
    // parameter.
    const ZuvDialogBuilder build = [name](ZuvDialogSurface* surface) {
        auto* dialog = new ZuvConfirmDialog(surface);
        dialog->setObjectName(QStringLiteral("templateOverwrite"));
        dialog->setKeyboardActions(true);
        dialog->setTitle(QStringLiteral("Zameniti postojeći šablon?"));
        dialog->setText(name);
        dialog->addCloseAction(QStringLiteral("Ne"), false);
        dialog->addCloseAction(QStringLiteral("Da — zameni"), true, ZuvConfirmDialog::ActionStyle::Filled, true);
        return dialog;
    };
    const QPointer<ZuvDialogSurface> surface(showZuvDialog(context, build));
    auto answering = zuvDialogResult(surface);
    const QVariant answer = co_await answering;
    // A result that is not valid counts as a refusal, so only an explicit yes overwrites.
    co_return answer.isValid() && answer.toBool();
}

// The reference leads to the single static function: assigning to it changes the chooser for each
// later caller until it is set back.
AutoPostingTemplateFileChooser& autoPostingTemplateFileChooser()
{
    static AutoPostingTemplateFileChooser chooser = [](QWidget* owner, bool save, const QString& suggested) {
        const QString filter = QStringLiteral("JSON šablon (*.json)");
        return save ? zuvAskSaveFileName(owner, QStringLiteral("Sačuvaj šablon"), suggested, filter)
                    : zuvAskOpenFileName(owner, QStringLiteral("Učitaj šablon"), filter);
    };
    return chooser;
}

QByteArray autoPostingReadTemplateFile(const QString& path)
{
    QFile in(path);
    if (!in.open(QIODevice::ReadOnly))
        throw AppError(QStringLiteral("Fajl nije pročitan: ") + in.errorString());
    if (in.size() > kAutoPostingTemplateMaxBytes)
        throw AppError(QStringLiteral("JSON šablon je prevelik."));
    // Reading stops one byte past the limit even if the file has grown since its size was checked.
    return in.read(kAutoPostingTemplateMaxBytes + 1);
}

// QSaveFile writes to a temporary file and replaces the target in commit(), so a failure in an
// earlier step leaves the old file as it was.
void autoPostingWriteTemplateFile(const QString& path, const QByteArray& bytes)
{
    QSaveFile out(path);
    if (!out.open(QIODevice::WriteOnly) || out.write(bytes) < 0 || !out.commit())
        throw AppError(QStringLiteral("Fajl nije sačuvan: ") + out.errorString());
}

} // namespace zuv
