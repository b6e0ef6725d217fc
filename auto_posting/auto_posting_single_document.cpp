/*
 * Opens the posting window for one document inside a dialog and reports whether that document was
 * posted. Two adapters hand this entry point to the e-invoice window and the receipts page; the
 * receipts one first reshapes its row into the form the posting window lists. Before the dialog
 * opens, the document is checked for a local problem, which travels with it into the window as
 * text. The preview button repeats the same check after the preview ends and gives the window the
 * new answer. The task finishes when the dialog does, so callers wait for it to learn the outcome.
 */
#include "auto_posting/auto_posting_single_document.h"

#include "auto_posting/auto_posting_dialog.h"
#include "erac/window/erac_document_posting.h"
#include "fiscal/receipts/fisk_document_posting.h"
#include "fiscal/receipts/fisk_repository.h"
#include "ui/desktop/zuv_parent_dialog.h"
#include "ui/widgets/zuv_icon.h"

#include <QPushButton>
#include <QVBoxLayout>

namespace zuv {

bool canOpenDocumentPosting(const AppSession& session)
{
    return session.canUseFinansijskoApp() || session.canUseRobnoApp();
}

// The struct is filled by position, the permission test first and the opener second, so the order
// here has to follow its declaration.
EracDocumentPosting autoPostingEracDocumentPosting()
{
    return EracDocumentPosting{canOpenDocumentPosting, showDocumentPosting};
}

// The arguments come by value because this coroutine suspends: references could dangle by the time
// it resumes. An empty optional means nothing holds the posting back.
QCoro::Task<std::optional<QString>> documentPostingProblem(AppSession session, QString source, QVariantMap document,
                                                           std::optional<EracRow> invoice, std::optional<EracRepository> repository)
{
    if (source == u"FISK") {
        const QString id = document.value(QStringLiteral("id")).toString();
        QString failure;
        try {
            // The fetched file itself is not used; the call matters for whether it throws. The
            // message is kept in a string because co_await is not allowed inside a catch block.
            const FiskRepository receipts(session);
            co_await receipts.getFile(id);
        } catch (const std::exception& e) {
            failure = QString::fromUtf8(e.what());
        }
        if (failure.isEmpty())
            co_return std::nullopt;
        // The server's messages end with a full stop of their own: one, not two, before the advice.
        while (failure.endsWith(u'.'))
            failure.chop(1);
        co_return QStringLiteral("Fiskalni račun postoji, ali njegov sadržaj nije preuzet: ") + failure
            + QStringLiteral(". Ponovite preko Pregleda fiskalnog računa.");
    }
    // Other sources have no local condition to meet.
    if (source != u"SEF" && source != u"OUT")
        co_return std::nullopt;
    // Both parts are needed to ask for the XML. If either is absent the question is skipped and
    // the document is reported as lacking it.
    if (invoice && repository) {
        bool present = false;
        try {
            const QByteArray xml = co_await repository->xmlBytes(*invoice);
            present = !xml.isEmpty();
        } catch (const std::exception&) {
            // A failed read counts the same as an empty one, so the operator gets the message
            // below and not an exception.
            present = false;
        }
        if (present)
            co_return std::nullopt;
    }
    // The register row's own id goes first; the document's id stands in when there is no invoice
    // or its id is empty.
    const QString id = invoice && !invoice->invoiceId.isEmpty() ? invoice->invoiceId : document.value(QStringLiteral("id")).toString();
    co_return QStringLiteral("Nedostaje XML2 za ID: ") + id;
}

namespace {

// Returns the dialog surface and passes the posting window back through `window`. The builder
// captures by reference and moves `single` out, so it has to run once and before this function
// returns.
ZuvDialogSurface* singleDocumentSurface(QWidget* context, const AppSession& session, AutoPostingSingleDocument single,
                                        QPointer<AutoPostingApp>& window)
{
    return showZuvDialog(context, [&](ZuvDialogSurface* surface) {
        auto* holder = new QWidget(surface);
        holder->setObjectName(QStringLiteral("autoPostingSingleHolder"));
        holder->setAutoFillBackground(true);
        holder->setBackgroundRole(QPalette::Window);
        auto* layout = new QVBoxLayout(holder);
        layout->setContentsMargins(8, 8, 8, 8);
        auto* app = new AutoPostingApp(session, std::move(single), holder);
        layout->addWidget(app);
        window = app;
        return holder;
    });
}

} // namespace

QCoro::Task<bool> showDocumentPosting(QWidget* context, QVariantMap document, std::function<QCoro::Task<void>(QWidget*)> preview,
                                      AppSession session, QString source, std::optional<EracRow> invoice,
                                      std::optional<EracRepository> repository)
{
    // The empty last argument means nobody is told the undo group of this posting.
    QCoro::Task<bool> showing = showRecordedDocumentPosting(context, std::move(document), std::move(preview), std::move(session),
                                                            std::move(source), std::move(invoice), std::move(repository), {});
    co_return co_await showing;
}

QCoro::Task<bool> showRecordedDocumentPosting(QWidget* context, QVariantMap document,
                                              std::function<QCoro::Task<void>(QWidget*)> preview, AppSession session,
                                              QString source, std::optional<EracRow> invoice,
                                              std::optional<EracRepository> repository,
                                              std::function<void(const QString& batchId)> recorded)
{
    // The context widget can be destroyed while the check waits on the server. The guard is tested
    // before the dialog is opened over it, and a vanished context counts as not posted.
    const QPointer<QWidget> guard(context);
    const std::optional<QString> problem = co_await documentPostingProblem(session, source, document, invoice, repository);
    if (!guard)
        co_return false;
    AutoPostingSingleDocument single;
    single.source = source;
    single.document = document;
    // An empty text is how the panel recognises that nothing blocks the posting.
    single.localProblem = problem.value_or(QString());
    single.recorded = std::move(recorded);
    auto* button = new QPushButton(zuvIcon(ZuvIcon::Description),
                                   source == u"FISK" ? QStringLiteral("Pregled fiskalnog računa") : QStringLiteral("Pregled eRačuna"));
    button->setFixedWidth(230);
    button->setIconSize(QSize(16, 16));
    // The button goes in before `single` is moved into the window. It has no parent yet; the
    // panel's layout adopts it when it is placed there.
    single.header = button;
    QPointer<AutoPostingApp> window;
    const QPointer<ZuvDialogSurface> surface(singleDocumentSurface(context, session, std::move(single), window));
    // Connected after the dialog is built because `window` is captured by value: any earlier, the
    // copy would hold a null pointer for good.
    QObject::connect(button, &QPushButton::clicked, button, [button, preview, session, source, document, invoice, repository, window] {
        // The work runs in a captureless coroutine that gets everything as parameters. They live
        // in its own frame, so it can go on after the button, and the slot's captures with it, are
        // destroyed during the preview.
        [](QPointer<QPushButton> self, std::function<QCoro::Task<void>(QWidget*)> show, AppSession s, QString src, QVariantMap doc,
           std::optional<EracRow> inv, std::optional<EracRepository> repo, QPointer<AutoPostingApp> app) -> QCoro::Task<void> {
            if (show && self)
                co_await show(self);
            // Asked again even without a preview callback. An empty answer clears the message in
            // the window, provided the window still exists.
            const std::optional<QString> again = co_await documentPostingProblem(s, src, doc, inv, repo);
            if (app)
                app->setLocalProblem(again.value_or(QString()));
        }(button, preview, session, source, document, invoice, repository, window);
    });
    const QVariant result = co_await zuvDialogResult(surface);
    // A dialog that ends without a result yields an invalid value, which counts as not posted,
    // just like an explicit false.
    co_return result.isValid() && result.toBool();
}

namespace {

// A receipt handed over by the received-receipts page, as the window's own list shows it: the
// same row the service lists, so the seller's name and the numbers are where its preparation
// reads them; what the page adds (the kind of document), and what the row leaves empty, stays.
QVariantMap receiptDocument(const QVariantMap& document)
{
    const QVariantMap receipt = document.value(QStringLiteral("raw")).toMap();
    const QVariantMap item{{QStringLiteral("id"), document.value(QStringLiteral("id"))},
                           {QStringLiteral("number"), receipt.value(QStringLiteral("brojac"))},
                           {QStringLiteral("date"), receipt.value(QStringLiteral("datum"))},
                           {QStringLiteral("pib"), receipt.value(QStringLiteral("fpib"))},
                           {QStringLiteral("partner_name"), receipt.value(QStringLiteral("fnaziv"))},
                           {QStringLiteral("gross"), receipt.value(QStringLiteral("iznos"))},
                           {QStringLiteral("receipt"), receipt}};
    // The row is built first and then completed from the page's document, so the prepared values
    // take precedence over the page's.
    QVariantMap row = AutoPostingApp::documentRow(item, QStringLiteral("FISK"));
    // A page value is taken when the row lacks the key, or has it blank while the page has text.
    // With the row's partner blank and the page's "ABC", the result is "ABC"; a partner already
    // filled in stays. Nested maps read as empty text, so a map in the row is not replaced by the
    // page's map.
    for (auto it = document.cbegin(); it != document.cend(); ++it)
        if (!row.contains(it.key()) || (row.value(it.key()).toString().isEmpty() && !it.value().toString().isEmpty()))
            row.insert(it.key(), it.value());
    return row;
}

} // namespace

FiskDocumentPosting autoPostingFiskDocumentPosting()
{
    FiskDocumentPosting posting;
    posting.window = [](QWidget* context, QVariantMap document, FiskDocumentPosting::Preview preview, AppSession session) {
        // No invoice or repository is passed: the check for "FISK" goes by the document's id
        // alone.
        return showDocumentPosting(context, receiptDocument(document), std::move(preview), std::move(session), QStringLiteral("FISK"));
    };
    posting.allowed = canOpenDocumentPosting;
    return posting;
}

} // namespace zuv
