/*
 * Shows the items of one message in a table, with the full reason for the selected item below it,
 * and opens an item's file in the way its type allows. The message arrives as a map whose
 * "children" the form keeps; table rows carry display text and an "index" that leads back to that
 * list. A change of selection refills the lower pane, while Enter, a double click or a tap on the
 * eye starts a preview. The preview first decides how the file may be shown, then shows it, and
 * turns a refusal thrown on the way into a small dialog. Previews run on after the call that
 * started them, so widgets are held in guarded pointers and checked again after a wait.
 */
#include "mail/dialogs/email_details.h"

#include "fiscal/receipts/fisk_receipt.h"
#include "mail/dialogs/mail_form_parts.h"
#include "mail/email_error_text.h"
#include "mail/email_fiscal_links.h"
#include "mail/email_messages.h"
#include "mail/email_reading_store.h"
#include "platform/app_error.h"
#include "ui/desktop/zuv_dialog_size.h"
#include "ui/desktop/zuv_pdf_dialog.h"
#include "ui/table/zuv_table.h"
#include "ui/widgets/zuv_icon.h"

#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QUrl>
#include <QVBoxLayout>

namespace zuv::mail {
namespace {

// A missing field and an empty one both come out as an empty string, so callers need just one
// isEmpty() test for "not there".
QString text(const QVariantMap& item, const char* field) { return item.value(QLatin1String(field)).toString(); }

// Accepts the forms a flag can take in a map: the number 1, the text "1" even with spaces around
// it, and a bool, which QVariant turns into "true". Anything else counts as no, including a
// missing value.
bool isOne(const QVariant& v) { return v.toString().trimmed() == u"1" || v.toString() == u"true"; }

// The file types the intake shows; an attachment of any other type is no document for preview.
const QStringList kDocumentTypes{".xml", ".xmls", ".txt", ".csv", ".cov", ".png", ".jpg", ".jpeg", ".gif", ".bmp", ".tif", ".tiff", ".webp"};

// Joins what is known about the item and skips the empty parts, so no stray separator appears: a
// bank statement with a bank gives "Izvod · BANCA INTESA", one without gives "Izvod".
QString kindTooltip(const QVariantMap& item)
{
    QStringList parts;
    for (const QString& part : {emailKind(item.value("kind")), text(item, "bank_name"), text(item, "fiscal_type")})
        if (!part.isEmpty())
            parts << part;
    return parts.join(QStringLiteral(" · "));
}

// The failure text is taken by value because the coroutine is still suspended on the dialog after
// the caller's statement has ended; the lambda that builds the label holds its own copy too.
QCoro::Task<void> showPreviewFailure(QWidget* context, QString failure)
{
    QCoro::Task<void> showing = showMailCloseDialog(
        context, QStringLiteral("Pregled priloga"),
        [failure] {
            auto* label = new QLabel(failure);
            label->setWordWrap(true);
            label->setTextInteractionFlags(Qt::TextSelectableByMouse);
            return label;
        },
        QStringLiteral("Vrati se na listu Email poruka."));
    co_await std::move(showing);
}

// A text that scrolls inside its box rather than growing it or being cut off; the box reads as
// part of the dialog's card, not as a grey box on it.
QScrollArea* scrollingPane(QLabel* label, int minimumHeight, int maximumHeight)
{
    QScrollArea* pane = zuvScrollingContent(label);
    // Both the viewport and the label inside it would otherwise fill their own background, so
    // clearing just one would still leave a box visible on the card.
    pane->viewport()->setAutoFillBackground(false);
    label->setAutoFillBackground(false);
    // A minimum of 0 means the pane has none and may shrink with its text. Equal minimum and
    // maximum, as with 64 and 64, fix its height.
    if (minimumHeight > 0)
        pane->setMinimumHeight(minimumHeight);
    pane->setMaximumHeight(maximumHeight);
    return pane;
}

} // namespace

// The order decides: a recognized item gets its kind, and only an unrecognized one is looked at as
// a companion file. That needs both the candidate kind and the document flag, so a COMPANION with
// is_document 0 still ends as "?".
QString emailItemKindLabel(const QVariantMap& item)
{
    if (isOne(item.value("recognized")))
        return text(item, "kind") == u"FISK" ? QStringLiteral("UR-FIS") : emailKind(item.value("kind"));
    if (text(item, "candidate_kind") == u"COMPANION" && isOne(item.value("is_document")))
        return QStringLiteral("Prateći fajl");
    return QStringLiteral("?");
}

// Decides without showing anything: the result says which way to open the file, and each refusal
// is thrown as an AppError with the text for the user. The host comes in as a parameter, so the
// decision depends on the item, the file and that host alone.
EmailPreview emailPreviewOf(const QVariantMap& item, const QString& fiscalHost)
{
    EmailPreview preview;
    // The converted copy wins over the saved original, and everything below, the type included, is
    // judged on the chosen path. A PDF with a .txt copy is therefore opened as text.
    preview.path = text(item, "preview_path").isEmpty() ? text(item, "local_path") : text(item, "preview_path");
    const QFileInfo file(preview.path);
    // isFile() is false for a folder as well as for a path that does not exist, so both are
    // refused here along with an empty path.
    if (preview.path.isEmpty() || !file.isFile())
        throw AppError(QStringLiteral("Lokalni dokument nije dostupan."));
    // Lower case makes "Izvod 1.PDF" and "izvod 1.pdf" the same type. The extension keeps its dot,
    // as the comparisons below and the list of document types expect.
    const QString type = emailFileExtension(file.fileName()).toLower();
    if (type == u".pdf") {
        preview.way = EmailPreview::Way::Pdf;
        return preview;
    }
    if (type == u".url") {
        QFile f(preview.path);
        if (!f.open(QIODevice::ReadOnly))
            throw AppError(f.errorString());
        // At most 65536 bytes are read, since a link file should hold one address and its size is
        // not known beforehand. Trimming drops the line end usually written after the address,
        // which strict parsing would not accept.
        const QString written = QString::fromUtf8(f.read(64 * 1024)).trimmed();
        // Strict mode reports a malformed address as invalid instead of repairing it, so what is
        // checked below is what the file really says.
        const QUrl link(written, QUrl::StrictMode);
        if (!link.isValid())
            throw AppError(link.errorString());
        // The link must be https and its host must equal the expected one in full, ignoring case;
        // a host that merely contains or ends with it does not match. The test for an empty
        // fiscalHost matters because a link without a host would otherwise compare equal to it.
        if (link.scheme() != u"https" || link.host().compare(fiscalHost, Qt::CaseInsensitive) != 0 || fiscalHost.isEmpty())
            throw AppError(QStringLiteral("Neispravan fiskalni link."));
        preview.way = EmailPreview::Way::Link;
        preview.link = link.toString();
        return preview;
    }
    // A page is shown only where the intake cached a verified receipt itself.
    const bool cachedPage = (type == u".html" || type == u".htm") &&
                            QDir::fromNativeSeparators(file.absolutePath()).split(u'/').contains(QStringLiteral("fiscal-cache"));
    // The cache folder is matched as a whole part of the path, at any depth:
    // "fiscal-cache/ab.html" passes, while a folder named "fiscal-cache-2" would not. Only the
    // folders are split, so a file name cannot stand in for one.
    if (!cachedPage && !kDocumentTypes.contains(type))
        throw AppError(QStringLiteral("Ovaj prilog nije dokument za pregled."));
    preview.way = EmailPreview::Way::External;
    return preview;
}

// Everything is taken by value, because the table's callbacks start this and return while it is
// still waiting on a dialog. The item is thus the one that was chosen, whatever is selected later.
QCoro::Task<void> previewEmailItem(QWidget* context, ZuvDesktopSession session, QVariantMap item)
{
    // The widget can be destroyed while a dialog is awaited. The guarded pointer then turns null,
    // which the raw context pointer would not show.
    QPointer<QWidget> view(context);
    QString failure;
    try {
        const EmailPreview preview = emailPreviewOf(item, fiskVerificationHost());
        if (!view)
            co_return;
        if (preview.way == EmailPreview::Way::Pdf) {
            QFile f(preview.path);
            if (!f.open(QIODevice::ReadOnly))
                throw AppError(f.errorString());
            const QByteArray pdf = f.readAll();
            ZuvPdfOpenOptions options;
            options.session = session;
            // The heading is the item's own name, or "Prilog" when it has none. The file name
            // passed beside it is that of the file really shown, which may be the converted copy.
            const QString title = text(item, "filename").isEmpty() ? QStringLiteral("Prilog") : text(item, "filename");
            QCoro::Task<void> opening = ZuvPdfDialog::open(pdf, view, QFileInfo(preview.path).fileName(), title, options);
            co_await std::move(opening);
        } else if (preview.way == EmailPreview::Way::Link) {
            if (!QDesktopServices::openUrl(QUrl(preview.link)))
                throw AppError(QStringLiteral("Pregled linka nije dostupan."));
        } else {
            // Mail from outside opens in another program only when the operator says so.
            QCoro::Task<bool> asking = ZuvConfirmDialog::ask(
                view, QStringLiteral("Otvoriti prilog „%1” u programu sistema?").arg(QFileInfo(preview.path).fileName()), false);
            const bool yes = co_await std::move(asking);
            // The check for the view comes after the wait, since the operator may have answered or
            // the window may have gone in the meantime. In either case nothing is opened and no
            // failure is reported.
            if (!yes || !view)
                co_return;
            if (!QDesktopServices::openUrl(QUrl::fromLocalFile(preview.path)))
                throw AppError(QStringLiteral("Pregled priloga nije dostupan."));
        }
    } catch (const std::exception& e) {
        // The text is kept for later because C++ does not allow co_await inside a catch block; the
        // dialog that shows it has to be awaited after the try has ended.
        failure = emailErrorText(e);
    }
    if (failure.isEmpty() || !view)
        co_return;
    QCoro::Task<void> showing = showPreviewFailure(view, failure);
    co_await std::move(showing);
}

// The items are copied out of the message once and stay fixed for the life of the form, so a row's
// index remains a valid way back to its item.
EmailDetailsForm::EmailDetailsForm(ZuvDesktopSession session, QVariantMap message)
    : m_session(std::move(session))
    , m_items(message.value("children").toList())
{
    auto* layout = new QVBoxLayout(this);
    m_header = new QLabel(QStringLiteral("Naslov: ") + text(message, "subject") + u'\n' + text(message, "sender") + QStringLiteral(" · ") +
                          emailDisplayDate(text(message, "received_at")) + u'\n' + text(message, "detail"));
    m_header->setWordWrap(true);
    m_header->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_header->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    // The header grows with its text up to 150 pixels and then scrolls, so a long subject or
    // detail cannot push the table out of view.
    layout->addWidget(scrollingPane(m_header, 0, 150));
    m_table = new ZuvTable(this);
    m_table->setObjectName(QStringLiteral("email-details-items"));
    buildTable();
    layout->addWidget(m_table, 1);
    layout->addWidget(new QLabel(QStringLiteral("Pun rezultat / razlog odabrane stavke:")));
    m_reason = new QLabel;
    m_reason->setWordWrap(true);
    m_reason->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_reason->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    layout->addWidget(scrollingPane(m_reason, 64, 64));
    // The first row is selected from the start, so its reason is filled in by hand here, after
    // both the table it reads and the label it writes exist.
    showReason();
}

QSize EmailDetailsForm::sizeHint() const
{
    // 1250 where the window has room; a narrower window narrows the form and the table scrolls.
    return {1250, QWidget::sizeHint().height()};
}

// A row outside the list gives an empty map rather than a crash, and an empty map reads as an item
// with no fields.
QVariantMap EmailDetailsForm::itemAt(int row) const { return m_items.value(row).toMap(); }

void EmailDetailsForm::buildTable()
{
    static const QList<std::pair<const char*, const char*>> columns{
        {"filename", "Prilog / izvor"}, {"kind", "Vrsta"},   {"business_year", "Poslovna godina"}, {"document_number", "Broj dokumenta"},
        {"firm_id", "Firma"},           {"status", "Rezultat"}, {"preview", "Pregled"}};
    // Matched to the columns by position, so a column added or moved above needs its width moved
    // here too. They add up to 1140, which fits the form's preferred 1250.
    static const int widths[] = {230, 210, 180, 190, 90, 165, 75};
    // The callbacks are stored in the table and can be called at any later time, so they hold a
    // guarded pointer and check it instead of capturing this.
    QPointer<EmailDetailsForm> self(this);
    const auto itemOf = [self](const ZuvTableRow& row) {
        return self ? self->itemAt(row.value(QStringLiteral("index")).toInt()) : QVariantMap();
    };
    ZuvTableConfig config;
    for (qsizetype i = 0; i < columns.size(); ++i) {
        ZuvTableColumn c;
        c.key = QString::fromUtf8(columns[i].first);
        c.title = QString::fromUtf8(columns[i].second);
        c.width = widths[i];
        config.columns.append(c);
    }
    // Columns are addressed by position from here on: 1 is the kind, 5 the result and 6 the eye. A
    // change in the order of the list above must be carried over to these numbers.
    config.columns[1].tooltip = [itemOf](const ZuvTableRow& row) { return std::optional<QString>(kindTooltip(itemOf(row))); };
    // The result, the receipt's buyer and date when it is one, and the full reason.
    config.columns[5].tooltip = [itemOf](const ZuvTableRow& row) {
        // The three parts keep their places: an item without fiscal context leaves an empty second
        // line instead of moving the reason up.
        const QVariantMap item = itemOf(row);
        return std::optional<QString>(row.value(QStringLiteral("status")).toString() + u'\n' + emailFiscalContext(item) + u'\n'
                                      + emailErrorText(text(item, "detail")));
    };
    ZuvTableColumn& eye = config.columns[6];
    eye.tooltip = [](const ZuvTableRow&) { return std::optional<QString>(QStringLiteral("Pregled dokumenta")); };
    // The eye stays grey where the item has no file of its own.
    eye.cellPainter = [itemOf](QPainter* painter, const QRect& cell, const ZuvTableRow& row) {
        const bool enabled = !text(itemOf(row), "local_path").isEmpty();
        // A 16 by 16 box around the middle of the cell: with the centre at (100, 20) its corner is
        // at (92, 12).
        const QRect box(cell.center() - QPoint(8, 8), QSize(16, 16));
        zuvIcon(ZuvIcon::Visibility).paint(painter, box, Qt::AlignCenter, enabled ? QIcon::Normal : QIcon::Disabled);
    };
    eye.onTap = [self, itemOf](const ZuvTableRow& row) {
        const QVariantMap item = itemOf(row);
        // Uses the same condition as the painter, so a grey eye is also a dead one. The task may
        // be dropped at the end of the statement: a QCoro coroutine runs on without its task
        // object.
        if (self && !text(item, "local_path").isEmpty())
            auto running = previewEmailItem(self, self->m_session, item);
    };
    // No row actions, no editing and no deleting: the rows mirror the items of the message, and a
    // change here would have nowhere to go.
    config.rowActions = {};
    config.rowEditable = [](const ZuvTableRow&) { return std::optional<bool>(false); };
    config.rowDeletable = [](const ZuvTableRow&) { return std::optional<bool>(false); };
    QList<ZuvTableRow> rows;
    for (int r = 0; r < m_items.size(); ++r) {
        const QVariantMap item = m_items[r].toMap();
        // The row keeps its position in m_items under "index", which belongs to no column but lets
        // tooltips, painter and tap find the full item. There is no value for "preview", since
        // that cell is painted.
        rows.append(ZuvTableRow{{QStringLiteral("index"), r},
                                {QStringLiteral("filename"), text(item, "filename")},
                                {QStringLiteral("kind"), emailItemKindLabel(item)},
                                {QStringLiteral("business_year"), emailBusinessYear(item, m_session.posGod)},
                                {QStringLiteral("document_number"), text(item, "document_number")},
                                {QStringLiteral("firm_id"), text(item, "firm_id")},
                                {QStringLiteral("status"), emailStatus(item.value("status"))}});
    }
    ZuvTableParams params;
    params.editable = false;
    params.selectedIndex = 0;
    // The reported row is ignored because showReason() asks the table itself, which lets the
    // constructor use the same method.
    params.onSelectionChanged = [self](int) {
        if (self)
            self->showReason();
    };
    // Enter or a double click previews the row, whether or not it has a file of its own.
    params.onActivate = [self](int row) {
        if (self && row >= 0)
            auto running = previewEmailItem(self, self->m_session, self->itemAt(row));
    };
    // The height set below counts the frame twice, for top and bottom, and the scroll bar even
    // while it is hidden. With rows of 30, a header of 34, a frame of 1 and a bar of 14 that makes
    // 210 + 34 + 2 + 14 = 260.
    m_table->build(rows, config, params);
    // Seven rows and the header stand in view, also above the scroll bar a narrow window shows.
    m_table->setMinimumHeight(7 * m_table->rowHeight() + m_table->headerHeight() + 2 * m_table->frameWidth() +
                              m_table->horizontalScrollBar()->sizeHint().height());
}

void EmailDetailsForm::showReason()
{
    // With no items the table is not asked at all, and -1 leads to the cleared pane just as a row
    // past the end does.
    const int row = m_items.isEmpty() ? -1 : m_table->selectedIndex();
    if (row < 0 || row >= m_items.size()) {
        m_reason->clear();
        return;
    }
    const QVariantMap item = itemAt(row);
    QStringList lines;
    if (!text(item, "fiscal_type").isEmpty())
        lines << QStringLiteral("Tip fiskalnog računa: ") + text(item, "fiscal_type");
    if (!text(item, "bank_name").isEmpty())
        lines << QStringLiteral("Banka: ") + text(item, "bank_name");
    if (const QString fiscal = emailFiscalContext(item); !fiscal.isEmpty())
        lines << fiscal;
    // The detail is added even when it is empty, while the lines above appear only when they have
    // something to say. A bank item without fiscal data gives two lines: the bank, then the
    // reason.
    lines << emailErrorText(text(item, "detail"));
    m_reason->setText(lines.join(u'\n'));
}

QCoro::Task<void> showEmailDetails(QWidget* context, ZuvDesktopSession session, QVariantMap message)
{
    // The builder lambda owns copies of the session and the message, so the form can be made
    // whenever the dialog asks for it. Awaiting the dialog means that callers continue after it
    // has closed.
    QCoro::Task<void> showing =
        showMailCloseDialog(context, QStringLiteral("Email — prilozi i pronađeni dokumenti"),
                            [session, message] { return new EmailDetailsForm(session, message); }, QStringLiteral("Vrati se na listu Email poruka."), 1320);
    co_await std::move(showing);
}

} // namespace zuv::mail
