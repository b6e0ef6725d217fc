// Files dropped on the document list: the tax portal's export of the firm's fiscal sales (".xml")
// and bank statements (".pdf"). A statement of another firm, or one whose companion export differs,
// is reported and left out; the others go into the statement store, and the sources and lists of
// the window follow.

#include "auto_posting/auto_posting_import.h"

#include "auto_posting/auto_posting_dialog.h"
#include "mail/email_error_text.h"

#include "auto_posting/auto_posting_source_preferences.h"
#include "auto_posting/auto_posting_services.h"
#include "auto_posting/auto_posting_tab_support.h"
#include "bank/bank_statement_repository.h"
#include "fiscal/receipts_ui/fisk_read_dialog.h"
#include "fiscal/sales/fiscal_sales_export.h"
#include "platform/app_error.h"
#include "ui/table/zuv_table.h"

#include <QApplication>
#include <QCoro/QCoroFuture>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QMimeData>
#include <QPushButton>
#include <QFileDialog>
#include <QLabel>
#include <QPointer>
#include <QUrl>

#include <memory>

namespace zuv {

namespace {

QString fileName(const QString& path)
{
    const qsizetype slash = std::max(path.lastIndexOf(u'/'), path.lastIndexOf(u'\\'));
    return path.mid(slash + 1);
}

// A PIB as the firms' are compared: its digits ("RS 101234567" is 101234567).
QString comparablePib(const QString& pib)
{
    QString digits;
    for (const QChar c : pib) {
        if (c.isDigit())
            digits += c;
    }
    return digits;
}

QString statementPib(const BankStatement& statement)
{
    const ZuvJsonValue* pib = statement.document().find(QStringLiteral("pib"));
    return pib && pib->isText() ? pib->text() : QString();
}

// Local files of a drop; anything else is not ours.
QStringList droppedPaths(const QMimeData* mime)
{
    QStringList paths;
    if (!mime || !mime->hasUrls())
        return paths;
    for (const QUrl& url : mime->urls()) {
        if (url.isLocalFile())
            paths.append(url.toLocalFile());
    }
    return paths;
}

// The document list takes dropped files while the window may import, and says so while files
// are dragged over it.
class ImportDrop : public QObject
{
public:
    ImportDrop(AutoPostingImport* window, QWidget* zone, std::function<bool()> allowed)
        : QObject(window)
        , m_window(window)
        , m_allowed(std::move(allowed))
        , m_hint(new QLabel(QStringLiteral("Pustite PDF izvode ili XML fiskalne prodaje za izabranu firmu"), zone))
    {
        m_hint->setObjectName(QStringLiteral("autoPostingDropHint"));
        // The drag goes on to the list or the bar beneath the hint.
        m_hint->setAttribute(Qt::WA_TransparentForMouseEvents);
        m_hint->setAlignment(Qt::AlignCenter);
        m_hint->setStyleSheet(QStringLiteral("background: rgba(21, 101, 192, 30); border: 2px dashed #1565C0; color: #1565C0;"
                                             "font-weight: 600; padding: 16px;"));
        m_hint->hide();
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::DragEnter || event->type() == QEvent::DragMove) {
            auto* drag = static_cast<QDropEvent*>(event);
            if (m_allowed() && !droppedPaths(drag->mimeData()).isEmpty()) {
                drag->acceptProposedAction();
                showHint();
                return true;
            }
            drag->ignore();
            m_hint->hide();
            return true;
        }
        if (event->type() == QEvent::DragLeave) {
            m_hint->hide();
            return false;
        }
        if (event->type() == QEvent::Drop) {
            m_hint->hide();
            auto* drop = static_cast<QDropEvent*>(event);
            const QStringList paths = droppedPaths(drop->mimeData());
            if (!m_allowed() || paths.isEmpty())
                return false;
            drop->acceptProposedAction();
            if (m_window)
                m_window->importPaths(paths);
            return true;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    void showHint()
    {
        m_hint->setGeometry(m_hint->parentWidget()->rect().adjusted(8, 8, -8, -8));
        m_hint->raise();
        m_hint->show();
    }

    QPointer<AutoPostingImport> m_window;
    std::function<bool()> m_allowed;
    QLabel* m_hint;
};

} // namespace

AutoPostingImport::AutoPostingImport(AutoPostingHost& host, AutoPostingState& state)
    : m_host(host)
    , m_s(state)
{
}

AutoPostingImport::~AutoPostingImport() = default;

bool AutoPostingImport::canImport() const
{
    return !m_s.session.firmReadOnly && (m_s.session.operApl.contains(u'F') || m_s.session.operApl.contains(u'R'));
}

void AutoPostingImport::installDrop(QWidget* area, ZuvTable* table, QWidget* button)
{
    m_table = table;
    m_importButton = button;
    // A drop while the window works would start a second run beside it. The list's viewport takes
    // its drags itself; over the bar (and over the hint) they reach the area around both.
    auto* filter = new ImportDrop(this, area, [this] { return !m_s.busy && canImport(); });
    for (QWidget* zone : {area, m_table->viewport()}) {
        zone->setAcceptDrops(true);
        zone->installEventFilter(filter);
    }
}

void AutoPostingImport::chooseImportFiles()
{
    if (m_s.busy || !canImport())
        return;
    // Open, not exec: the window keeps running while the operator looks for the files.
    auto* chooser = new QFileDialog(m_host.hostWidget(), QStringLiteral("Uvezi izvode ili XML fiskalne prodaje"));
    chooser->setObjectName(QStringLiteral("autoPostingImportChooser"));
    chooser->setAttribute(Qt::WA_DeleteOnClose);
    chooser->setFileMode(QFileDialog::ExistingFiles);
    chooser->setNameFilter(QStringLiteral("Izvodi i fiskalna prodaja (*.pdf *.xml)"));
    const QPointer<AutoPostingImport> window(this);
    connect(chooser, &QFileDialog::filesSelected, this, [window](const QStringList& paths) {
        if (window && !paths.isEmpty())
            window->importPaths(paths);
    });
    chooser->open();
}

QCoro::Task<void> AutoPostingImport::importPaths(QStringList paths)
{
    // A second drop while one import runs is ignored.
    if (m_importing)
        co_return;
    const QPointer<QObject> guard(this);
    m_importing = true;
    try {
        QCoro::Task<void> importing = importPathsOnce(paths);
        co_await importing;
    } catch (const AppError& e) {
        if (guard)
            m_importing = false;
        if (guard) {
            m_s.error = e.message();
            m_host.redraw();
        }
        co_return;
    }
    if (guard)
        m_importing = false;
}

QCoro::Task<void> AutoPostingImport::readFiscalReceipt()
{
    const AutoPostingHost::Action reading = [this]() -> QCoro::Task<void> {
        const QPointer<QObject> guard(this);
        const bool saved = co_await showReadFiskReceipt(m_host.hostWidget(), m_s.session);
        if (!guard || !saved)
            co_return;
        if (!m_s.sources.contains(u"FISK"))
            m_s.sources.append(QStringLiteral("FISK"));
        // The source stays chosen in the open window even when the choice cannot be stored; then
        // the failure is the window's message and no reload follows.
        AutoPostingSourcePreferences(m_s.session).save(m_s.sources);
        // The saved-receipt notice that comes meanwhile joins this one reload, after the run.
        m_s.reloadPending = true;
    };
    QCoro::Task<void> running = m_host.run(reading);
    co_await running;
}

QCoro::Task<void> AutoPostingImport::addSourceAndReload(QString source)
{
    if (!m_s.sources.contains(source))
        m_s.sources.append(source);
    AutoPostingSourcePreferences(m_s.session).save(m_s.sources);
    QCoro::Task<void> loading = m_host.load(false);
    co_await loading;
}

QCoro::Task<void> AutoPostingImport::showRefused(QString path, std::optional<BankStatement> statement, std::optional<QString> message)
{
    // A window put together without the bank screens reports the file in the import report alone.
    const AutoPostingServices* given = autoPostingServices(m_host.hostWidget());
    if (!given || !given->bankStatementPreview)
        co_return;
    const AutoPostingServices::BankStatementPreview preview = given->bankStatementPreview;
    QCoro::Task<void> showing = preview(m_host.hostWidget(), m_s.session, std::move(statement), std::move(path), std::move(message));
    co_await showing;
}

QCoro::Task<void> AutoPostingImport::importPathsOnce(QStringList paths)
{
    if (m_s.busy || !canImport())
        co_return;
    const QPointer<QObject> guard(this);
    const QString letters = m_s.session.operApl;
    bool salesImported = false;
    for (const QString& path : std::as_const(paths)) {
        if (!path.toLower().endsWith(QLatin1String(".xml")))
            continue;
        bool recognised = false;
        try {
            QFile file(path);
            if (!file.open(QIODevice::ReadOnly))
                throw AppError(file.errorString());
            const QString text = QString::fromUtf8(file.readAll());
            recognised = co_await FiscalSalesExport::recognizesAsync(text);
        } catch (const std::exception& e) {
            if (!guard)
                co_return;
            m_s.error = mail::emailErrorText(e);
            m_host.redraw();
            continue;
        }
        if (!recognised)
            continue;
        if (!letters.contains(u'R'))
            throw AppError(QStringLiteral("Uvoz fiskalne prodaje zahteva Robno poslovanje."));
        if (!guard)
            co_return;
        const AutoPostingServices::FiscalSalesImport dialog =
            autoPostingNeeded(m_host.hostWidget(), &AutoPostingServices::fiscalSalesImport, "Uvoz fiskalne prodaje");
        salesImported = (co_await dialog(m_host.hostWidget(), m_s.session, path)) || salesImported;
    }
    if (salesImported && guard) {
        QCoro::Task<void> reloading = addSourceAndReload(QStringLiteral("RIZUZ"));
        co_await reloading;
    }

    QStringList pdfs;
    for (const QString& path : std::as_const(paths)) {
        if (path.toLower().endsWith(QLatin1String(".pdf")))
            pdfs.append(path);
    }
    if (pdfs.isEmpty() || !guard)
        co_return;
    if (!letters.contains(u'F'))
        throw AppError(QStringLiteral("Uvoz izvoda zahteva Finansijsko poslovanje."));
    QStringList report;
    bool stored = false;
    const AutoPostingTabHost::Action statements = [this, pdfs, &report, &stored]() -> QCoro::Task<void> {
        const QPointer<QObject> open(this);
        const BankStatementRepository repository(m_s.session);
        const QString firmPib = m_s.session.firmPib();
        for (qsizetype i = 0; i < pdfs.size(); ++i) {
            const QString path = pdfs[i];
            if (!open)
                co_return;
            m_s.progress = QStringLiteral("Očitavanje PDF izvoda ") + QString::number(i + 1) + u'/' + QString::number(pdfs.size());
            m_host.redraw();
            // What was read stays for the inspection even when a later step refuses the file.
            const auto parsed = std::make_shared<std::optional<BankStatement>>();
            QString failure;
            try {
                const BankStatement statement = co_await repository.readPdf(path, [parsed](const BankStatement& read) { *parsed = read; });
                *parsed = statement;
                if (comparablePib(statementPib(statement)) != comparablePib(firmPib)) {
                    if (!open)
                        co_return;
                    QCoro::Task<void> inspecting = showRefused(path, *parsed, std::nullopt);
                    co_await inspecting;
                    report.append(fileName(path) + QStringLiteral(": izvod nije dodat u kontejner (PIB: ") + statementPib(statement)
                                  + QStringLiteral("; PIB izabrane firme: ") + firmPib + QStringLiteral(")."));
                    continue;
                }
                if (statement.companionHasDifferences()) {
                    if (!open)
                        co_return;
                    QCoro::Task<void> inspecting = showRefused(path, *parsed, std::nullopt);
                    co_await inspecting;
                    report.append(statement.account() + u'-' + statement.year() + u'-' + statement.number()
                                  + QStringLiteral(": nije dodat u kontejner.\n") + statement.companionSummary());
                    continue;
                }
                const BankMap answer = co_await repository.importPdf(path, statement);
                const ZuvJsonValue* duplicate = answer.find(QStringLiteral("duplicate"));
                report.append(fileName(path) + QStringLiteral(": ")
                              + (duplicate && duplicate->toBool() ? QStringLiteral("već postoji") : QStringLiteral("dodat u kontejner")));
                if (!statement.companionChecks().empty())
                    report.append(statement.companionSummary());
                stored = true;
                continue;
            } catch (const std::exception& e) {
                failure = mail::emailErrorText(e);
            }
            if (!open)
                co_return;
            QCoro::Task<void> inspecting = showRefused(path, *parsed, QStringLiteral("Izvod nije dodat u kontejner.\n") + failure);
            co_await inspecting;
            report.append(fileName(path) + QStringLiteral(": ") + failure);
        }
    };
    // The statements are read behind the modal progress window, as the fiscal sales import is.
    // A window put together without the progress window reads them in place.
    const AutoPostingTabHost::Action underProgress = [this, statements]() -> QCoro::Task<void> {
        QWidget* window = m_host.hostWidget();
        const AutoPostingServices* given = autoPostingServices(window);
        if (!given)
            throw ZuvServices::missing(window, QStringLiteral("Obrada u toku"));
        if (const AutoPostingServices::ImportProgress progress = given->importProgress)
            co_await progress(window, statements);
        else
            co_await statements();
    };
    QCoro::Task<void> running = m_host.run(underProgress);
    co_await running;
    if (!guard)
        co_return;
    if (stored) {
        QCoro::Task<void> reloading = addSourceAndReload(QStringLiteral("BANK"));
        co_await reloading;
    }
    if (!guard)
        co_return;
    // The import's wait disabled the button the keyboard was on: the report hands it back to the
    // list, where the imported statement is.
    const QWidget* focused = QApplication::focusWidget();
    if (m_table->isVisible() && (!focused || focused == m_importButton || !m_table->isAncestorOf(focused)))
        m_table->setFocus(Qt::OtherFocusReason);
    if (!report.isEmpty())
        autoPostingShowTexts(m_host.hostWidget(), QStringLiteral("autoPostingImportReport"), QStringLiteral("Uvoz PDF izvoda"), report.join(QStringLiteral("\n\n")));
}

} // namespace zuv
