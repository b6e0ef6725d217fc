/*
 * Runs the server's goods-transfer and repeats it for as long as the reply asks the user for
 * something. A reply can first ask for a first article, which is created by hand, and then for
 * link repairs, which are handled one at a time in a loop. Each wait may outlive the screen, so
 * the widget is tracked by a guarded pointer and checked before a dialog opens over it. The goods
 * lists are reloaded once the server reports new or linked articles.
 */
#include "fiscal/sales_import/fiscal_sales_transfer.h"

#include "code_lists/first_fiscal_article.h"
#include "fiscal/sales/fiscal_sales_json.h"
#include "platform/app_error.h"
#include "code_lists/common/zuv_sifarnik_pickers.h"
#include "ui/desktop/zuv_confirm_dialog.h"
#include "ui/desktop/zuv_parent_dialog.h"

#include <QPointer>
#include <QWidget>

namespace zuv {

namespace {

// Gives display text for codes that may arrive as a number or as text: 15 and "15" both read as
// 15, and a missing field as the empty text.
QString valueText(const ZuvJsonValue* value)
{
    if (!value)
        return {};
    return value->isInteger() ? QString::number(value->toInteger()) : value->text();
}

// A missing key counts as false.
bool flagOf(const ZuvJsonMap& map, const char* key)
{
    const ZuvJsonValue* value = map.find(QLatin1String(key));
    return value && value->toBool();
}

// True only when the user chose to pick an article. A dialog that closes without a result counts
// as a refusal, the same as its cancel button.
QCoro::Task<bool> askLinkRepair(QWidget* context, ZuvJsonMap repair)
{
    ZuvDialogOptions options;
    options.barrierDismissible = false;
    const QString text = fiscalLinkRepairText(repair);
    QPointer<ZuvDialogSurface> surface = showZuvDialog(
        context,
        [&](ZuvDialogSurface* parent) {
            auto* dialog = new ZuvConfirmDialog(parent);
            dialog->setKeyboardActions(true);
            dialog->setMaximumDialogWidth(640);
            dialog->setTitle(QStringLiteral("Nevažeća uporedna veza"));
            dialog->setText(text);
            dialog->addCloseAction(QStringLiteral("Odustani"), false);
            dialog->addCloseAction(QStringLiteral("Izaberi artikal"), true, ZuvConfirmDialog::ActionStyle::Filled, true);
            return dialog;
        },
        options);
    const QVariant result = co_await zuvDialogResult(surface);
    co_return result.isValid() && result.toBool();
}

} // namespace

// For name Hleb, warehouse 2 and old_code 15 the first three lines read "Artikal: Hleb", "Magacin:
// 2" and "Nepostojeća šifra: 15"; a blank line and the request follow.
QString fiscalLinkRepairText(const ZuvJsonMap& repair)
{
    return QStringLiteral("Artikal: ") + valueText(repair.find(QStringLiteral("name"))) + QStringLiteral("\nMagacin: ")
           + valueText(repair.find(QStringLiteral("warehouse"))) + QStringLiteral("\nNepostojeća šifra: ")
           + valueText(repair.find(QStringLiteral("old_code"))) + QStringLiteral("\n\nIzaberite postojeći artikal kojim će se ova veza ispraviti.");
}

QCoro::Task<std::optional<ZuvJsonMap>> transferFiscalArticles(QWidget* context, AppSession session, FiscalSalesRepository repository,
                                                              ZuvJsonMap arguments)
{
    // Becomes null if the widget is destroyed during one of the waits below, where the raw pointer
    // would dangle.
    QPointer<QWidget> screen(context);
    const QString operation = QStringLiteral("goods-transfer");
    ZuvJsonMap reply = co_await repository.call(operation, arguments);

    if (flagOf(reply, "needs_first")) {
        if (!screen)
            co_return std::nullopt;
        const ZuvJsonValue* first = reply.find(QStringLiteral("first_article"));
        QVariantMap article;
        // Without a usable first_article the map stays empty and the form still opens.
        if (first && first->isMap())
            for (const ZuvJsonMapEntry& e : first->map().entries())
                article.insert(e.key, valueText(&e.value));
        QWidget* const shownOver = screen.data();
        const bool saved = co_await createFirstFiscalArticle(shownOver, session, article);
        if (!saved)
            co_return std::nullopt;
        // The new article is brought into the local lists before the transfer is tried again with
        // the same arguments.
        co_await repository.refreshGoods();
        reply = co_await repository.call(operation, arguments);
        // A second request for a first article ends in an error, so the user is not sent round the
        // same form again.
        if (flagOf(reply, "needs_first"))
            throw AppError(QStringLiteral("Prvi artikal nije sačuvan."));
    }

    // Collects every repair chosen so far. Each retry starts from the original arguments and sends
    // the whole list, so the third call carries two repairs.
    ZuvJsonList repairs;
    for (const ZuvJsonValue* asked = reply.find(QStringLiteral("needs_link_repair")); asked && asked->isMap();
         asked = reply.find(QStringLiteral("needs_link_repair"))) {
        if (!screen)
            co_return std::nullopt;
        // A copy is needed: asked points into reply, which is overwritten at the end of the round.
        const ZuvJsonMap repair = asked->map();
        QWidget* shownOver = screen.data();
        const bool choose = co_await askLinkRepair(shownOver, repair);
        // The screen is checked again because it may have closed while the question was open.
        if (!choose || !screen)
            co_return std::nullopt;
        shownOver = screen.data();
        const QString entity = QStringLiteral("roba");
        const QString title = QStringLiteral("Izaberite ispravan artikal");
        const std::optional<QVariantMap> picked = co_await openSifarnikPicker(shownOver, entity, session, title);
        if (!picked)
            co_return std::nullopt;
        // The picker's row may name the code in capitals or in small letters; the capital key wins
        // whenever it is present, even if its value is empty.
        QString code = picked->value(QStringLiteral("SIFRA")).toString();
        if (!picked->contains(QStringLiteral("SIFRA")))
            code = picked->value(QStringLiteral("sifra")).toString();
        // Keeps the fields the server sent, so it can match the answer to its question, and adds
        // only the new code.
        ZuvJsonMap chosen = repair;
        chosen.set(QStringLiteral("new_code"), code);
        repairs.push_back(chosen);
        ZuvJsonMap again = arguments;
        again.set(QStringLiteral("link_repairs"), repairs);
        reply = co_await repository.call(operation, again);
    }

    // A reload is worth its wait only if something changed: created must be a list with entries,
    // or linked a number other than zero.
    const ZuvJsonValue* created = reply.find(QStringLiteral("created"));
    const bool added = created && created->isList() && !created->list().empty();
    const ZuvJsonValue* linked = reply.find(QStringLiteral("linked"));
    if (added || (linked && linked->toInteger() != 0))
        co_await repository.refreshGoods();
    co_return reply;
}

} // namespace zuv
