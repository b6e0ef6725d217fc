/*
 * Each dialog here is a coroutine that gives showZuvDialog a builder for the content, waits on
 * zuvDialogResult for the value the dialog was closed with, and turns that value into a typed
 * answer. The closing buttons carry the answer as a QVariant, and an invalid one, which means no
 * answer was given, is read as a refusal or as nothing chosen. The builders capture their texts by
 * value, so they do not depend on the caller's variables. finErrorText stands apart and only
 * prepares the words for a failure.
 */
#include "finance/finansijsko_dialogs.h"

#include "platform/app_error.h"
#include "ui/desktop/zuv_confirm_dialog.h"
#include "ui/desktop/zuv_parent_dialog.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <memory>

namespace zuv {

// The prefix is cut after the source of the text is chosen, so it also goes from an AppError's
// message. It is cut once: "Exception: Nema veze" gives "Nema veze", and a second prefix behind
// the first would stay.
QString finErrorText(const std::exception& e)
{
    QString text = QString::fromStdString(e.what());
    if (const auto* app = dynamic_cast<const AppError*>(&e))
        text = app->message();
    // The prefix is 11 characters with its colon and space, the same number that mid() skips;
    // change the two together.
    if (text.startsWith(u"Exception: "))
        text = text.mid(11);
    return text;
}

QCoro::Task<void> finMessage(QWidget* context, QString textToShow)
{
    QPointer<ZuvDialogSurface> surface = showZuvDialog(context, [textToShow](ZuvDialogSurface*) -> QWidget* {
        auto* dialog = new ZuvConfirmDialog();
        dialog->setTitle(QStringLiteral("Finansijsko"));
        dialog->setText(textToShow);
        dialog->addCloseAction(QStringLiteral("U redu"), true, ZuvConfirmDialog::ActionStyle::Filled, true);
        dialog->setKeyboardActions(true);
        return dialog;
    });
    co_await zuvDialogResult(surface);
}

QCoro::Task<bool> finConfirm(QWidget* context, QString title, QString textToShow, QString cancelText)
{
    QPointer<ZuvDialogSurface> surface = showZuvDialog(context, [title, textToShow, cancelText](ZuvDialogSurface*) -> QWidget* {
        auto* dialog = new ZuvConfirmDialog();
        dialog->setTitle(title);
        dialog->setText(textToShow);
        dialog->addCloseAction(cancelText, false);
        dialog->addCloseAction(QStringLiteral("Da"), true, ZuvConfirmDialog::ActionStyle::Filled, true);
        dialog->setKeyboardActions(true);
        return dialog;
    });
    // Only a valid true counts as consent, so a dialog that ends without an answer has the same
    // effect as the cancel button.
    const QVariant answer = co_await zuvDialogResult(surface);
    co_return answer.isValid() && answer.toBool();
}

// The amounts must hold at least three texts, because the loop reads amounts[0] to amounts[2]
// without checking the size. They are shown as given; the formatting is the caller's work.
QCoro::Task<void> showFinItemTotal(QWidget* context, QString title, QStringList amounts)
{
    QPointer<ZuvDialogSurface> surface = showZuvDialog(context, [title, amounts](ZuvDialogSurface*) -> QWidget* {
        auto* dialog = new ZuvConfirmDialog();
        dialog->setTitle(title);
        auto* box = new QWidget();
        box->setObjectName(QStringLiteral("finTotal"));
        auto* grid = new QGridLayout(box);
        const QStringList labels{QStringLiteral("Duguje"), QStringLiteral("Potražuje"), QStringLiteral("Saldo")};
        // Digits of one width keep the decimal places of the three right-aligned amounts under
        // each other.
        QFont figures = box->font();
        figures.setStyleHint(QFont::Monospace);
        figures.setFamily(QStringLiteral("monospace"));
        for (int i = 0; i < 3; ++i) {
            grid->addWidget(new QLabel(labels[i]), i, 0);
            auto* amount = new QLabel(amounts[i]);
            // The name is built from the label, for example finTotalDuguje, so each amount can be
            // found by name; changing a label changes the name too.
            amount->setObjectName(QStringLiteral("finTotal") + labels[i]);
            amount->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
            amount->setFont(figures);
            grid->addWidget(amount, i, 1);
        }
        dialog->setContent(box);
        dialog->addCloseAction(QStringLiteral("U redu"), true, ZuvConfirmDialog::ActionStyle::Filled, true);
        dialog->setKeyboardActions(true);
        return dialog;
    });
    co_await zuvDialogResult(surface);
}

QCoro::Task<QStringList> askFinCopyFields(QWidget* context)
{
    // The ticks live in a shared list because both sides need it: the check boxes write to it
    // while the dialog is open, and this coroutine reads it after the dialog has closed and its
    // widgets may be gone.
    auto choice = std::make_shared<QStringList>();
    QPointer<ZuvDialogSurface> surface = showZuvDialog(
        context,
        [choice](ZuvDialogSurface*) -> QWidget* {
            auto* dialog = new ZuvConfirmDialog();
            dialog->setTitle(QStringLiteral("Kopiranje po svim pozicijama"));
            // One width, 360, not the little the short check boxes ask for.
            dialog->setMaximumDialogWidth(360);
            dialog->setMinimumWidth(360);
            auto* box = new QWidget();
            auto* layout = new QVBoxLayout(box);
            QPushButton* run = nullptr;
            const std::pair<const char*, const char*> boxes[] = {
                {"Broja dokumenta", "BRDOK"}, {"Opisa knjiženja", "VK"}, {"Datuma dokumenta", "DATUM"}, {"Datuma valute", "DATVAL"}};
            QList<QCheckBox*> checks;
            for (const auto& [label, key] : boxes) {
                auto* check = new QCheckBox(QString::fromUtf8(label), box);
                check->setProperty("finKey", QString::fromLatin1(key));
                layout->addWidget(check);
                checks.append(check);
            }
            dialog->setContent(box);
            dialog->addCloseAction(QStringLiteral("Otkaži"), false);
            run = dialog->addCloseAction(QStringLiteral("Kopiraj"), true, ZuvConfirmDialog::ActionStyle::Filled);
            // Copying starts disabled since nothing is ticked yet; the toggles below keep it
            // enabled exactly while the list has a key.
            run->setEnabled(false);
            for (QCheckBox* check : checks) {
                // The key is removed before it is added again, so it stands in the list at most
                // once and a box ticked anew goes to the end. Ticking VK, then DATUM, then VK off
                // and on leaves DATUM, VK. With the button as the receiver, the connection ends
                // when the button is destroyed.
                QObject::connect(check, &QCheckBox::toggled, run, [choice, check, run](bool on) {
                    const QString key = check->property("finKey").toString();
                    choice->removeAll(key);
                    if (on)
                        choice->append(key);
                    run->setEnabled(!choice->isEmpty());
                });
            }
            dialog->setKeyboardActions(true);
            return dialog;
        },
        ZuvDialogOptions{.barrierDismissible = false});
    const QVariant answer = co_await zuvDialogResult(surface);
    QStringList chosen;
    // The list keeps its ticks when the dialog is cancelled, so it is taken over only after a true
    // answer.
    if (answer.isValid() && answer.toBool())
        chosen = *choice;
    co_return chosen;
}

QCoro::Task<std::optional<int>> chooseFinBankPdf(QWidget* context, QStringList labels)
{
    QPointer<ZuvDialogSurface> surface = showZuvDialog(context, [labels](ZuvDialogSurface*) -> QWidget* {
        auto* dialog = new ZuvConfirmDialog();
        dialog->setTitle(QStringLiteral("Izaberite PDF izvoda"));
        auto* list = new QListWidget();
        list->addItems(labels);
        list->setCurrentRow(0);
        // Activating an entry closes the dialog with its row number, while the cancel button
        // closes it with an invalid QVariant. With no labels there is no current row and
        // currentRow() is -1, which the range check below turns into no choice.
        QObject::connect(list, &QListWidget::itemActivated, dialog, [dialog, list](QListWidgetItem*) { dialog->closeWith(list->currentRow()); });
        dialog->setContent(list);
        dialog->addCloseAction(QStringLiteral("Odustani"), QVariant());
        return dialog;
    });
    const QVariant answer = co_await zuvDialogResult(surface);
    std::optional<int> chosen;
    // The validity and type are checked first because toInt() on an invalid answer gives 0, which
    // would pass for the first statement.
    if (answer.isValid() && answer.typeId() == QMetaType::Int && answer.toInt() >= 0 && answer.toInt() < labels.size())
        chosen = answer.toInt();
    co_return chosen;
}

QCoro::Task<bool> confirmFinEracDuplicates(QWidget* context, QStringList lines)
{
    QPointer<ZuvDialogSurface> surface = showZuvDialog(context, [lines](ZuvDialogSurface*) -> QWidget* {
        auto* dialog = new ZuvConfirmDialog();
        dialog->setTitle(QStringLiteral("Moguće dvostruko knjiženje"));
        auto* list = new QPlainTextEdit();
        list->setReadOnly(true);
        list->setPlainText(lines.join(u'\n'));
        list->setMinimumSize(420, 140);
        dialog->setContent(list);
        dialog->addCloseAction(QStringLiteral("Prekini"), false);
        dialog->addCloseAction(QStringLiteral("Nastavi"), true, ZuvConfirmDialog::ActionStyle::Filled);
        dialog->setKeyboardActions(true);
        return dialog;
    });
    // Going on needs an explicit true, so closing the dialog in another way stops the work just as
    // "Prekini" does.
    const QVariant answer = co_await zuvDialogResult(surface);
    co_return answer.isValid() && answer.toBool();
}

} // namespace zuv
