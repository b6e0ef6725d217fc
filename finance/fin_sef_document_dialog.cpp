/*
 * Opens the document linked to an order item, choosing the viewer by the link's kind: a stored
 * fiscal receipt, an evidence record shown as labelled fields, or an invoice or one of its
 * attachments as a PDF. Several links, or an invoice with attachments, first lead to a choice in a
 * list. Slow steps run behind a progress dialog that is closed before the result or the exception
 * moves on. Exceptions from the opening steps end in one error dialog, except that unreadable
 * attachments merely shorten the choice. The context widget is checked after waits, because it may
 * be gone by then.
 */
#include "finance/fin_sef_document_dialog.h"

#include "erac/register/erac_viewed_document.h"

#include "erac/register/erac_ubl.h"

#include "erac/register/erac_repository.h"
#include "erac/register/erac_row.h"
#include "finance/fin_collapsible_group.h"
#include "fiscal/receipts_ui/fisk_receipt_view.h"
#include "platform/app_error.h"
#include "ui/desktop/zuv_confirm_dialog.h"
#include "ui/desktop/zuv_parent_dialog.h"
#include "ui/desktop/zuv_pdf_dialog.h"
#include "ui/widgets/zuv_busy_indicator.h"
#include "app/desktop/zuv_native_preview.h"

#include <QHBoxLayout>
#include <QJsonArray>
#include <QLabel>
#include <QListWidget>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

namespace zuv {

namespace {

// QJsonValue::toString() gives an empty string for numbers and booleans, so these are converted
// apart: 15 becomes "15" and true becomes "true". Null, objects and lists still come out empty.
QString textOf(const QJsonValue& v)
{
    if (v.isDouble())
        return v.toVariant().toString();
    if (v.isBool())
        return v.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    return v.toString();
}

QString failureText(const std::exception& e)
{
    const auto* app = dynamic_cast<const AppError*>(&e);
    return app ? app->message() : QString::fromStdString(e.what());
}

// A progress dialog around one slow step; closed before the result or the failure goes on.
template<typename T>
QCoro::Task<T> behindProgress(QWidget* context, QString text, QCoro::Task<T> operation)
{
    // The operation arrives as a task already created by the caller; the dialog only covers the
    // wait for it.
    QPointer<ZuvDialogSurface> route = zuvParentDialogRoute(context, [text](ZuvDialogSurface*) -> QWidget* {
        auto* box = new ZuvConfirmDialog();
        // A 24 x 24 turning circle, 16 px, then what is being fetched.
        auto* row = new QWidget(box);
        row->setObjectName(QStringLiteral("finSefProgress"));
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(0, 0, 0, 0);
        line->setSpacing(16);
        auto* circle = new ZuvBusyIndicator(ZuvBusyIndicator::Shape::Circle, row);
        circle->setIndicatorSize(24);
        circle->start();
        line->addWidget(circle);
        line->addWidget(new QLabel(text, row), 1);
        box->setContent(row);
        return box;
    }, false);
    // The exception is stored instead of being passed straight on, so that success and failure
    // share the closing step below.
    std::exception_ptr failure;
    std::optional<T> result;
    try {
        result = co_await std::move(operation);
    } catch (...) {
        failure = std::current_exception();
    }
    // The progress dialog may already have gone away by itself, for example together with its
    // parent.
    if (route)
        route->finish();
    // Rethrown only after the closing, so an error dialog opened by the caller does not appear
    // together with the progress.
    if (failure)
        std::rethrow_exception(failure);
    co_return std::move(*result);
}

} // namespace

// Turns a field name of the evidence into a label. Known names are found regardless of case, so
// "TaxBase20" gives "Osnovica po opštoj stopi"; an unknown name is split into words instead of
// being hidden.
QString finPeLabel(const QString& key)
{
    // The keys must be written in lower case, because the lookup lowers the name first; an entry
    // with a capital would not be found.
    static const QMap<QString, QString> labels{{"individualvatid", "ID evidencije"},
                                               {"calculationnumber", "Broj evidencije"},
                                               {"documentnumber", "Broj dokumenta"},
                                               {"documentdirection", "Smer dokumenta"},
                                               {"documenttype", "Vrsta dokumenta"},
                                               {"vatperiod", "Poreski period"},
                                               {"year", "Godina"},
                                               {"vatrecordingstatus", "Status evidencije"},
                                               {"vatrecordingversion", "Verzija evidencije"},
                                               {"recordingdate", "Datum evidentiranja"},
                                               {"createddate", "Datum kreiranja"},
                                               {"turnoverdate", "Datum prometa"},
                                               {"relateddocuments", "Povezani dokumenti"},
                                               {"relatedpartyidentifier", "PIB / identifikator partnera"},
                                               {"taxbase", "Osnovica"},
                                               {"vatamount", "PDV"},
                                               {"totalamount", "Ukupan iznos"},
                                               {"turnover", "Promet"},
                                               {"prepayment", "Avans"},
                                               {"increase", "Povećanje"},
                                               {"reduction", "Smanjenje"},
                                               {"internalinvoiceoption", "Osnov odabira dokumenta"},
                                               {"taxableamount", "Osnovica"},
                                               {"vat20", "PDV po opštoj stopi"},
                                               {"vat10", "PDV po posebnoj stopi"},
                                               {"taxbase20", "Osnovica po opštoj stopi"},
                                               {"taxbase10", "Osnovica po posebnoj stopi"}};
    const auto it = labels.find(key.toLower());
    if (it != labels.end())
        return it.value();
    QString out;
    for (qsizetype i = 0; i < key.size(); ++i) {
        // A space goes only between a lower-case and an upper-case ASCII letter: "someNewField"
        // becomes "some New Field", while "VATRate" and "vat20Amount" stay as they are. The test
        // for i > 0 keeps key[i - 1] within the string.
        if (i > 0 && key[i] >= u'A' && key[i] <= u'Z' && key[i - 1] >= u'a' && key[i - 1] <= u'z')
            out.append(u' ');
        out.append(key[i]);
    }
    return out;
}

// Builds the view by calling itself for nested values: an object gives one row for each plain
// member, a list gives numbered groups, and a plain value gives a single text. The depth follows
// the data. The caller owns the returned box when it passes no parent.
QWidget* finPeFields(const QJsonValue& value, QWidget* parent)
{
    auto* box = new QWidget(parent);
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    // A nested object or list opens under its title, shown at first.
    const auto group = [](const QString& title, const QJsonValue& inner, QWidget* owner) {
        // The inner box is created without a parent and handed to the group.
        auto* g = new FinCollapsibleGroup(title, finPeFields(inner), true, owner);
        g->setObjectName(QStringLiteral("finPeGroup"));
        return g;
    };
    if (value.isObject()) {
        const QJsonObject object = value.toObject();
        for (auto it = object.begin(); it != object.end(); ++it) {
            // Only plain values fit on a label row; a nested one becomes a group, titled with the
            // same label lookup.
            if (it.value().isObject() || it.value().isArray()) {
                layout->addWidget(group(finPeLabel(it.key()), it.value(), box));
                continue;
            }
            auto* row = new QWidget(box);
            auto* h = new QHBoxLayout(row);
            h->setContentsMargins(0, 4, 0, 4);
            auto* label = new QLabel(finPeLabel(it.key()), row);
            label->setObjectName(QStringLiteral("finPeLabel"));
            QFont semi = label->font();
            semi.setWeight(QFont::DemiBold);
            label->setFont(semi);
            // A fixed label width lines the values up in one column across the rows of a box.
            label->setFixedWidth(260);
            h->addWidget(label);
            // Null shows as an empty value, so the row and its label remain visible.
            auto* text = new QLabel(it.value().isNull() ? QString() : textOf(it.value()), row);
            text->setTextInteractionFlags(Qt::TextSelectableByMouse);
            text->setWordWrap(true);
            h->addWidget(text, 1);
            layout->addWidget(row);
        }
    } else if (value.isArray()) {
        // Entries are numbered from 1: index 0 is "Stavka 1". A plain entry gets a group too, and
        // the call for its content ends in the last branch.
        const QJsonArray list = value.toArray();
        for (qsizetype i = 0; i < list.size(); ++i)
            layout->addWidget(group(QStringLiteral("Stavka ") + QString::number(i + 1), list[i], box));
    } else {
        auto* text = new QLabel(value.isNull() ? QString() : textOf(value), box);
        text->setTextInteractionFlags(Qt::TextSelectableByMouse);
        layout->addWidget(text);
    }
    // The rows and groups keep their own height in a taller view; the room left stays under the
    // last of them. A stretch factor, so that a nested group does not take a share of that room.
    layout->addStretch(1);
    return box;
}

// One of the options in a list, chosen by Enter or a double click; nothing when the dialog was
// closed (a click outside closes it).
QCoro::Task<std::optional<int>> chooseOption(QWidget* context, QString title, QStringList options)
{
    // Answers with the index into the options, which the callers use to find the matching link or
    // attachment.
    QPointer<ZuvDialogSurface> choice = showZuvDialog(context, [title, options](ZuvDialogSurface*) -> QWidget* {
        auto* dialog = new ZuvConfirmDialog();
        dialog->setTitle(title);
        auto* list = new QListWidget();
        list->addItems(options);
        // The first option is current from the start, so Enter can choose it without a prior
        // click.
        list->setCurrentRow(0);
        QObject::connect(list, &QListWidget::itemActivated, dialog, [dialog, list](QListWidgetItem*) { dialog->closeWith(list->currentRow()); });
        dialog->setContent(list);
        return dialog;
    });
    const QVariant chosen = co_await zuvDialogResult(choice);
    // A dialog closed without a choice gives an invalid value. The type and range tests let
    // through only an int that is a valid index, so callers can use the result without a check of
    // their own.
    if (!chosen.isValid() || chosen.typeId() != QMetaType::Int || chosen.toInt() < 0 || chosen.toInt() >= options.size())
        co_return std::nullopt;
    co_return chosen.toInt();
}

QCoro::Task<void> showFinSefDocument(QWidget* context, AppSession session, FinNaloziApi api, QJsonObject item, QList<QJsonObject> links,
                                     QString nalog, QString vnal)
{
    // Tells after each wait whether the context widget still exists; without it there is no place
    // for a further dialog.
    QPointer<QWidget> alive(context);
    QString failure;
    try {
        // No links means nothing to open: it ends silently, without an error dialog.
        if (links.isEmpty())
            co_return;
        // A single link is opened directly; the list appears only from two links on.
        QJsonObject link = links.first();
        if (links.size() > 1) {
            QStringList options;
            for (const QJsonObject& l : links)
                options << textOf(l.value(u"BOX")) + QStringLiteral(" / ") + textOf(l.value(u"ID")) + QStringLiteral(" / ") + textOf(l.value(u"BRDOK"));
            QCoro::Task<std::optional<int>> choosing = chooseOption(context, QStringLiteral("Izaberite povezani dokument"), options);
            const std::optional<int> chosen = co_await std::move(choosing);
            if (!alive || !chosen)
                co_return;
            link = links[*chosen];
        }
        // This source is tested before the id, since the receipt is shown from the row stored in
        // the link and needs no document id.
        if (link.value(u"SOURCE").toString() == u"FISK") {
            if (!link.value(u"FISK_ROW").isObject())
                throw AppError(QStringLiteral("Veza nema sačuvan fiskalni račun."));
            auto showing = showStoredFiskReceipt(context, session, link.value(u"FISK_ROW").toObject());
            co_await showing;
            co_return;
        }
        // Read with textOf() because the id may come as a number, which a plain toString() would
        // turn into an empty text.
        const QString id = textOf(link.value(u"ID"));
        if (id.trimmed().isEmpty())
            throw AppError(QStringLiteral("Veza nema oznaku dokumenta."));
        // Box S leads to an evidence record fetched through the order's own request, which names
        // the order, the item's RBR and the evidence id. Other boxes are treated as invoices
        // further down.
        if (link.value(u"BOX").toString() == u"S") {
            auto request = api.request(QStringLiteral("/sef-pe"), false,
                                       {{QStringLiteral("vnal"), vnal},
                                        {QStringLiteral("nalog"), nalog},
                                        {QStringLiteral("rbr"), item.value(u"RBR")},
                                        {QStringLiteral("evidence_id"), id}});
            const QJsonObject reply = co_await behindProgress(context, QStringLiteral("Preuzimanje pojedinačne evidencije…"), std::move(request));
            if (!alive)
                co_return;
            // Taken as a value and copied into the builder, so the dialog does not depend on the
            // reply object. If the key is absent, the view is simply empty.
            const QJsonValue evidence = reply.value(u"evidence");
            QPointer<ZuvDialogSurface> view = showZuvDialog(context, [id, evidence](ZuvDialogSurface*) -> QWidget* {
                auto* dialog = new ZuvConfirmDialog();
                dialog->setObjectName(QStringLiteral("finPeView"));
                dialog->setTitle(QStringLiteral("Pojedinačna evidencija ") + id);
                auto* scroll = new QScrollArea();
                scroll->setFixedSize(800, 500);
                scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
                // The content follows the width of the view, which lets the long values wrap
                // instead of running out to the side.
                scroll->setWidgetResizable(true);
                scroll->setWidget(finPeFields(evidence));
                dialog->setContent(scroll);
                dialog->addCloseAction(QStringLiteral("Zatvori"), QVariant(), ZuvConfirmDialog::ActionStyle::Text, true);
                dialog->setKeyboardActions(true);
                return dialog;
            });
            co_await zuvDialogResult(view);
            co_return;
        }
        const EracRow row = EracRow::fromJson(link, true);
        const EracRepository repository(session);
        // The invoice's attachments, from its full XML; when they cannot be read the invoice alone.
        QList<EracAttachment> attachments;
        // A failure here is not an error for the user: the attachments are only an extra choice,
        // and the invoice can still be opened without them.
        try {
            // A lambda without captures that takes copies as parameters: they live in the
            // coroutine frame, while captures would end with the temporary lambda before the XML
            // arrives.
            auto reading = [](EracRepository repo, EracRow r) -> QCoro::Task<QList<EracAttachment>> {
                QCoro::Task<QByteArray> xml = repo.originalXmlBytes(r);
                co_return ubl::attachments(co_await std::move(xml));
            }(repository, row);
            attachments = co_await behindProgress(context, QStringLiteral("Provera priloga eRačuna…"), std::move(reading));
        } catch (const std::exception&) {
            attachments.clear();
        }
        if (!alive)
            co_return;
        // 0 stands for the invoice itself and n for attachment n, so 2 leads to attachments[1].
        // Without attachments nothing is asked and the invoice opens.
        int choice = 0;
        if (!attachments.isEmpty()) {
            QStringList options{QStringLiteral("eRačun_SEF")};
            // The number is filled in before the name is appended, so a percent sign in an
            // attachment's name is not taken for a placeholder.
            for (qsizetype i = 0; i < attachments.size(); ++i)
                options << QStringLiteral("Prilog %1 — ").arg(i + 1) + attachments[i].name;
            QCoro::Task<std::optional<int>> choosing = chooseOption(context, QStringLiteral("Otvori eRačun"), options);
            const std::optional<int> chosen = co_await std::move(choosing);
            if (!alive || !chosen)
                co_return;
            choice = *chosen;
        }
        // The invoice's own number is preferred; the link's BRDOK fills in when it is empty. It is
        // used in the window title and the PDF file name.
        const QString number = row.invoiceNo.isEmpty() ? textOf(link.value(u"BRDOK")) : row.invoiceNo;
        QByteArray pdf;
        QString fileName = number + QStringLiteral(".pdf");
        QString title = QStringLiteral("eRačun — ") + number;
        if (choice == 0) {
            auto bytes = repository.pdfBytes(row);
            pdf = co_await behindProgress(context, QStringLiteral("Preuzimanje eRačuna…"), std::move(bytes));
        } else {
            const EracAttachment attachment = attachments[choice - 1];
            auto bytes = repository.attachmentBytes(row, attachment);
            pdf = co_await behindProgress(context, QStringLiteral("Preuzimanje priloga…"), std::move(bytes));
            // The name is derived from the attachment's own name, with the invoice number passed
            // along as the second choice.
            fileName = eracDocumentFileName(attachment.name, number + QStringLiteral(".pdf"));
            title = QStringLiteral("Prilog — ") + number;
        }
        // The download may have outlasted the window; the bytes are then dropped without a
        // message.
        if (!alive)
            co_return;
        ZuvPdfOpenOptions options;
        options.session = zuvDesktopSession(session);
        auto opening = ZuvPdfDialog::open(pdf, context, fileName, title, options);
        co_await opening;
    } catch (const std::exception& e) {
        // Only the text is kept here, because C++ does not allow co_await inside a catch handler;
        // the error dialog is therefore shown after the block.
        failure = failureText(e);
    }
    // An ordinary end has no failure text and stops here, as does a failure whose window is gone.
    if (!alive || failure.isEmpty())
        co_return;
    QPointer<ZuvDialogSurface> error = showZuvDialog(
        context,
        [failure](ZuvDialogSurface*) -> QWidget* {
            auto* dialog = new ZuvConfirmDialog();
            dialog->setTitle(QStringLiteral("Dokument nije otvoren"));
            auto* text = new QLabel(failure);
            text->setTextInteractionFlags(Qt::TextSelectableByMouse);
            text->setWordWrap(true);
            dialog->setContent(text);
            dialog->addCloseAction(QStringLiteral("Zatvori"), QVariant(), ZuvConfirmDialog::ActionStyle::Text, true);
            dialog->setKeyboardActions(true);
            return dialog;
        },
        ZuvDialogOptions{.barrierDismissible = false});
    // Waiting here means the caller's task finishes only once the user has closed the error
    // dialog.
    co_await zuvDialogResult(error);
}

} // namespace zuv
