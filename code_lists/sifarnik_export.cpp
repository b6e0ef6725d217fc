/*
 * Exports or prints the rows listed on a page as an Excel or PDF document. Both passes are
 * coroutines on the page: they mark it busy, let the user choose columns, build the document
 * behind a progress display, then save, mail or show the bytes. The page can be destroyed during
 * any wait, so it is held by QPointer and tested again after each one. A choice the user abandons
 * ends the pass quietly, while a std::exception becomes a message on the page. At the end the busy
 * state is cleared first and the keyboard focus put back second, because a disabled button cannot
 * take focus.
 */
#include "code_lists/sifarnik_export.h"

#include "app/export/zuv_browse_export.h"
#include "code_lists/sifarnik_dialogs.h"
#include "code_lists/sifarnik_list_page.h"
#include "ui/table/zuv_table.h"
#include "code_lists/sifarnik_async.h"
#include "platform/app_error.h"
#include "platform/zuv_desktop_services.h"
#include "platform/zuv_standard_paths.h"
#include "code_lists/common/zuv_browse_export.h"
#include "code_lists/common/zuv_dictionary_report.h"
#include "code_lists/common/zuv_dictionary_report_progress.h"
#include "code_lists/common/zuv_dictionary_report_worker.h"
#include "ui/desktop/zuv_confirm_dialog.h"
#include "ui/desktop/zuv_parent_dialog.h"
#include "ui/desktop/zuv_services.h"
#include "reports/screens/zuv_document_pdf_page.h"
#include "ui/widgets/zuv_button_style.h"
#include "ui/desktop/zuv_separate_dialog.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QUrl>
#include <QUrlQuery>
#include <QVBoxLayout>

#include <qcoro/qcorotimer.h>

namespace zuv {

using sifarnik_ui::awaited;
using sifarnik_ui::errorText;

namespace {

// The user ended the pass at one of its questions: nothing is written, nothing is said.
struct PassStopped
{
};

// Suspends the calling coroutine for one turn of the event loop, so pending paints and clicks are
// handled before it goes on. The timer cannot fire between start and co_await, because timeouts
// are delivered only by the event loop, which does not run in between.
QCoro::Task<> yieldOnce()
{
    QTimer timer;
    timer.setSingleShot(true);
    timer.start(0);
    co_await qCoro(timer).waitForTimeout();
}

} // namespace

// Only composes the path; the folder may not exist yet, so the export creates it before writing.
QString sifarnikMailExportFolder()
{
    return QDir(paths::localAppData()).filePath(QStringLiteral("ZUVWEB/izvoz"));
}

// ---- column choice ----

SifarnikExportColumnsDialog::SifarnikExportColumnsDialog(QList<SifarnikExportField> fields, int viewHeight, QWidget* parent)
    : QWidget(parent)
    , m_fields(std::move(fields))
{
    auto* layout = new QVBoxLayout(this);
    auto* buttons = new QHBoxLayout;
    auto* all = new QPushButton(QStringLiteral("Čekiraj sve"), this);
    auto* none = new QPushButton(QStringLiteral("Dečekiraj sve"), this);
    zuvStyleButton(all, ZuvActionLook::Outlined);
    zuvStyleButton(none, ZuvActionLook::Outlined);
    connect(all, &QPushButton::clicked, this, [this] { setAll(true); });
    connect(none, &QPushButton::clicked, this, [this] { setAll(false); });
    buttons->addWidget(all);
    buttons->addWidget(none);
    layout->addLayout(buttons);
    auto* line = new QFrame(this);
    line->setFrameShape(QFrame::HLine);
    layout->addWidget(line);
    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    auto* list = new QWidget(scroll);
    auto* rows = new QVBoxLayout(list);
    rows->setSpacing(2);
    for (const SifarnikExportField& f : m_fields) {
        auto* box = new QCheckBox(f.label, list);
        // Ticked before the toggled signal is connected, so filling the list does not run update()
        // once per column.
        box->setChecked(true);
        connect(box, &QCheckBox::toggled, this, [this] { update(); });
        rows->addWidget(box);
        // Boxes are appended in the order of m_fields, and chosen() relies on that: box i stands
        // for field i. A box that is skipped or reordered here would make it return the wrong
        // columns.
        m_boxes.append(box);
    }
    // The stretch takes up the spare height, so a short list stays at the top instead of spreading
    // out.
    rows->addStretch();
    scroll->setWidget(list);
    // The list is worked by keys: Up and Down move between the columns, Space ticks, Enter confirms.
    for (QCheckBox* box : m_boxes)
        box->installEventFilter(this);
    // first() must not be called on an empty list, hence the test for a page that offers no
    // columns.
    if (!m_boxes.isEmpty())
        sifarnik_ui::focusWhenShown(m_boxes.first());
    layout->addWidget(scroll, 1);
    // The height is cut to a whole number: a view of 801 pixels gives 480.6, so 480.
    setFixedSize(520, int(viewHeight * 0.6));
}

// Returns the ticked fields in their original order, whatever order the user ticked them in. That
// order becomes the column order of the document.
QList<SifarnikExportField> SifarnikExportColumnsDialog::chosen() const
{
    QList<SifarnikExportField> out;
    for (int i = 0; i < m_boxes.size(); ++i) {
        if (m_boxes[i]->isChecked())
            out.append(m_fields[i]);
    }
    return out;
}

bool SifarnikExportColumnsDialog::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::KeyPress)
        return QWidget::eventFilter(watched, event);
    const auto* key = static_cast<QKeyEvent*>(event);
    // The cast pointer is only compared with the stored ones, never dereferenced, so an object
    // that is not a checkbox simply gives -1 and goes to the base class. Ctrl and Alt combinations
    // are passed on too.
    const int at = int(m_boxes.indexOf(static_cast<QCheckBox*>(watched)));
    if (at < 0 || (key->modifiers() & (Qt::ControlModifier | Qt::AltModifier)))
        return QWidget::eventFilter(watched, event);
    if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
        // Enter goes through the button's own click, so it takes the same path as the mouse. With
        // nothing ticked the button is disabled, and the key is still consumed so that it does not
        // act elsewhere.
        if (m_ok && m_ok->isEnabled())
            m_ok->click();
        return true;
    }
    if (key->key() == Qt::Key_Down || key->key() == Qt::Key_Up) {
        // Movement stops at both ends and does not wrap. With 5 boxes, Up on index 0 gives -1,
        // held at 0, and Down on index 4 gives 5, held at 4.
        const int next = qBound(0, at + (key->key() == Qt::Key_Down ? 1 : -1), int(m_boxes.size()) - 1);
        m_boxes[next]->setFocus(Qt::TabFocusReason);
        if (auto* area = findChild<QScrollArea*>())
            area->ensureWidgetVisible(m_boxes[next]);
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void SifarnikExportColumnsDialog::setOkButton(QPushButton* ok)
{
    // The button is made after this widget, so it arrives separately; update() runs at once to
    // bring its state in line with the boxes.
    m_ok = ok;
    update();
}

void SifarnikExportColumnsDialog::setAll(bool checked)
{
    for (QCheckBox* b : m_boxes)
        b->setChecked(checked);
    update();
}

// Keeps the confirm button enabled only while at least one column is ticked. It does nothing until
// setOkButton() has supplied the button. Inside this class the name hides QWidget::update(), so
// calling it does not request a repaint.
void SifarnikExportColumnsDialog::update()
{
    if (m_ok)
        m_ok->setEnabled(!chosen().isEmpty());
}

QCoro::Task<std::optional<QList<SifarnikExportField>>> chooseSifarnikExportFields(QWidget* context,
                                                                                   QList<SifarnikExportField> fields)
{
    // Shared between the dialog's click handler and this coroutine, so the choice can still be
    // read after the dialog is gone.
    auto chosen = std::make_shared<QList<SifarnikExportField>>();
    ZuvDialogSurface* surface = showZuvDialog(context, [fields, chosen](ZuvDialogSurface* over) {
        auto* dialog = new ZuvConfirmDialog;
        dialog->setTitle(QStringLiteral("Kolone za štampu / izvoz"));
        // The view is the window (or the inner window) the surface covers, not the whole screen.
        auto* content = new SifarnikExportColumnsDialog(fields, over->height(), dialog);
        dialog->setContent(content);
        dialog->addCloseAction(QStringLiteral("Odustani"), QVariant());
        QPushButton* ok = dialog->addAction(QStringLiteral("U redu"), ZuvConfirmDialog::ActionStyle::Filled, true);
        content->setOkButton(ok);
        // The choice is copied out before the dialog closes, since the waiting coroutine reads it
        // once the result arrives.
        QObject::connect(ok, &QPushButton::clicked, dialog, [dialog, content, chosen] {
            *chosen = content->chosen();
            dialog->closeWith(true);
        });
        return dialog;
    });
    const QVariant result = co_await zuvDialogResult(surface);
    // Cancelling yields an invalid QVariant, which differs from true, so the caller gets nullopt.
    // A returned list therefore has at least one field.
    if (result != QVariant(true) || chosen->isEmpty())
        co_return std::nullopt;
    co_return *chosen;
}

// ---- the document ----

QCoro::Task<std::optional<QByteArray>> prepareSifarnikOutput(SifarnikListPage& pageRef, QList<SifarnikExportField> fields,
                                                             bool xlsx, bool printing)
{
    QPointer<SifarnikListPage> page(&pageRef);
    // Rows, entity and title are copied before the work starts, so the job never touches the page
    // and later changes to the list do not mix into the document.
    const QList<QVariantMap> rows = page->listedRows();
    const QString entity = page->entity();
    const QString title = page->title();
    // A coroutine lambda reads its captures from the closure object, not from its own frame, so
    // that object must outlive the task. Here job is a local of this function, which waits for the
    // result before it returns.
    std::function<QCoro::Task<QByteArray>(DictionaryReportTask&)> job =
        [rows, entity, title, fields, xlsx](DictionaryReportTask& task) -> QCoro::Task<QByteArray> {
        const int total = int(rows.size());
        task.update(QStringLiteral("Priprema podataka"), QString(), 0, total);
        QList<QStringList> cells;
        cells.reserve(total);
        qint64 sincePublished = 0;
        for (int i = 0; i < total; ++i) {
            task.check();
            QStringList line;
            line.reserve(fields.size());
            for (const SifarnikExportField& f : fields)
                line.append(SifarnikListRules::exportValue(entity, rows[i], f.key));
            cells.append(line);
            ++sincePublished;
            // Progress is published every 250 rows and at the last one. For 600 rows that is at
            // 250, 500 and 600, with addRows receiving 250, 250 and 100. With no rows the loop is
            // skipped and only the first update, 0 of 0, is sent.
            if ((i + 1) % 250 == 0 || i + 1 == total) {
                task.addRows(sincePublished);
                sincePublished = 0;
                task.check();
                task.update(QStringLiteral("Priprema podataka"), QString(), i + 1, total);
                // Without this pause the loop would hold the thread to the end and the progress
                // just published could not be painted.
                co_await yieldOnce();
            }
        }
        task.check();
        // The font is fetched only for PDF; for Excel the empty array is passed on.
        QByteArray font;
        if (!xlsx)
            font = co_await dictionaryReportFontBytes(task);
        DictionaryReportSection section;
        section.partSize = 500;
        // Headers follow the same field order as the cells of each row, which keeps labels above
        // their own values.
        for (const SifarnikExportField& f : fields)
            section.headers.append(f.label);
        section.rows = std::move(cells);
        DictionaryReportGroup group;
        group.title = title;
        group.sections.append(section);
        const QList<DictionaryReportGroup> groups{group};
        co_return co_await renderDictionaryReportInWorker(xlsx, font, groups, task, title);
    };
    QCoro::Task<std::optional<QByteArray>> running = showDictionaryReportProgress<QByteArray>(
        page, [page](DictionaryReportTask* task) {
            // The page may be gone when this callback runs, so it is tested through the captured
            // QPointer.
            if (page)
                page->setReportTask(task);
        },
        printing, job);
    co_return co_await running;
}

// The page's buttons are disabled while it exports or prints, which moves the keyboard off the
// button that started it (to the first control, "←"); when the work ends the keyboard goes back
// there, or to the list when that control is gone.
class SifarnikFocusReturn
{
public:
    // Must be created before setBusy(true), while the button that started the work still has the
    // focus.
    explicit SifarnikFocusReturn(SifarnikListPage& page)
        : m_page(&page)
        , m_focused(QApplication::focusWidget())
    {
    }
    void restore() const
    {
        if (!m_page)
            return;
        QWidget* now = QApplication::focusWidget();
        // Focus is left alone only if it sits on a visible widget outside the page. If nothing has
        // focus, or it moved to another control of the page, it is brought back.
        if (now && now != m_focused && !m_page->isAncestorOf(now) && now->isVisible())
            return; // the user is elsewhere now
        if (m_focused && m_focused->isVisible() && m_focused->isEnabled() && m_page->isAncestorOf(m_focused))
            m_focused->setFocus(Qt::OtherFocusReason);
        else if (m_page->table() && m_page->table()->isVisible())
            m_page->table()->setFocus(Qt::OtherFocusReason);
    }

private:
    // Both are QPointers because the page or the control can be deleted while the pass waits; they
    // then read as null and restore() copes with it.
    QPointer<SifarnikListPage> m_page;
    QPointer<QWidget> m_focused;
};

QCoro::Task<> exportSifarnik(SifarnikListPage& pageRef)
{
    QPointer<SifarnikListPage> page(&pageRef);
    if (page->isBusy())
        co_return;
    const SifarnikFocusReturn focusReturn(*page);
    // Set before the first wait, so a second click finds the page busy and leaves at the check
    // above.
    page->setBusy(true);
    try {
        auto chooseSifarnikExportFieldsTask = chooseSifarnikExportFields(page,
                                                                         SifarnikListRules::exportFields(page->entity(), page->columns()));
        const auto fields = co_await chooseSifarnikExportFieldsTask;
        // Throwing instead of returning leads each early stop through the common ending, where the
        // page is released and the focus restored.
        if (!page || !fields)
            throw PassStopped();
        // The cancel entry carries an invalid QVariant, which is what the isValid() test below
        // recognises as a stop.
        const QList<QPair<QString, QVariant>> choices1{{QStringLiteral("Excel"), QStringLiteral("xlsx")},
                                                            {QStringLiteral("PDF"), QStringLiteral("pdf")},
                                                            {QStringLiteral("Odustani"), QVariant()}};
        const QVariant format = co_await askSifarnikChoice(page, QStringLiteral("Izvoz šifarnika"),
                                                           QStringLiteral("Izaberite format dokumenta."),
                                                           choices1,
                                                           420);
        if (!page || !format.isValid())
            throw PassStopped();
        const QList<QPair<QString, QVariant>> choices2{{QStringLiteral("Snimi u fajl"), QStringLiteral("save")},
             {QStringLiteral("Pošalji na email"), QStringLiteral("email")},
             {QStringLiteral("Odustani"), QVariant()}};
        const QVariant destination = co_await askSifarnikChoice(
            page, QStringLiteral("Način izvoza"), QStringLiteral("Dokument možete snimiti u fajl ili poslati emailom."),
            choices2,
            420);
        if (!page || !destination.isValid())
            throw PassStopped();
        const bool xlsx = format.toString() == u"xlsx";
        const QString extension = xlsx ? QStringLiteral("xlsx") : QStringLiteral("pdf");
        const QString base = SifarnikListRules::exportBaseName(page->title());
        const std::optional<QByteArray> bytes = co_await prepareSifarnikOutput(*page, *fields, xlsx, false);
        if (!page || !bytes)
            throw PassStopped();
        if (destination.toString() == u"save") {
            const QString suggested = base + u'.' + extension;
            // An empty path means no place was chosen: the prepared document is dropped and the
            // pass ends normally, without a message.
            const QString chosen = zuvAskExportSaveLocation(page, suggested, xlsx);
            if (!chosen.isEmpty())
                writeZuvExportFile(zuvExportTargetPath(chosen, xlsx), *bytes);
        } else {
            // The file for the mail client goes into the user's own folder: a shared temporary
            // folder would leave the firm's data readable by every account of the machine.
            const QString folder = sifarnikMailExportFolder();
            // mkpath also succeeds when the folder already exists, so later exports pass here as
            // well.
            if (!QDir().mkpath(folder))
                throw AppError(QStringLiteral("Fascikla za izvoz ne može da se napravi: ") + folder);
            // On Unix the execute bit on a folder is what lets its owner enter it, so it is
            // granted along with read and write.
            QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
            const QString path = QDir(folder).filePath(base + u'.' + extension);
            writeZuvExportFile(path, *bytes);
            const QString subject = page->title();
            const QString body = QStringLiteral("U prilogu je izveštaj šifarnika ") + page->title() + u'.';
            // A registered handoff receives the written file's path directly. If the service is
            // not found or has no handoff set, the mailto link below is used.
            if (const auto* handing = ZuvServices::find<SifarnikMailServices>(page); handing && handing->handoff) {
                handing->handoff(page, page->session(), path, subject, body);
            } else {
                QUrl mail(QStringLiteral("mailto:"));
                QUrlQuery q;
                q.addQueryItem(QStringLiteral("subject"), subject);
                // The link carries text only, so the file's path is added below the message, after
                // an empty line.
                q.addQueryItem(QStringLiteral("body"), body + QStringLiteral("\n\n") + path);
                mail.setQuery(q);
                desktop::openUrl(mail);
            }
        }
    } catch (const PassStopped&) {
        // the user stopped the export: nothing more to say
    } catch (const std::exception& e) {
        if (page)
            page->setMessage(QStringLiteral("Priprema exporta nije uspela: ") + SifarnikListRules::cleanError(errorText(e)));
    }
    if (page)
        page->setBusy(false);
    focusReturn.restore();
}

QCoro::Task<> printSifarnik(SifarnikListPage& pageRef)
{
    QPointer<SifarnikListPage> page(&pageRef);
    if (page->isBusy())
        co_return;
    const SifarnikFocusReturn focusReturn(*page);
    page->setBusy(true);
    try {
        auto chooseSifarnikExportFieldsTask = chooseSifarnikExportFields(page,
                                                                         SifarnikListRules::exportFields(page->entity(), page->columns()));
        const auto fields = co_await chooseSifarnikExportFieldsTask;
        if (page && fields) {
            // False and true select PDF and printing, so there is no question about format or
            // destination.
            const std::optional<QByteArray> bytes = co_await prepareSifarnikOutput(*page, *fields, false, true);
            if (page && bytes) {
                // Released before the viewer opens, because the wait below lasts until showing
                // ends. The call at the end covers the passes that were cancelled or failed
                // earlier.
                page->setBusy(false);
                // The list is a document of the firm: the document viewer, named by the list's title.
                QCoro::Task<void> showing = showZuvDocumentPdf(page, page->session(), *bytes, page->title());
                co_await showing;
            }
        }
    } catch (const std::exception& e) {
        if (page)
            page->setMessage(QStringLiteral("Priprema štampe nije uspela: ") + SifarnikListRules::cleanError(errorText(e)));
    }
    if (page)
        page->setBusy(false);
    focusReturn.restore();
}

} // namespace zuv
