/*
 * Turns raw reply values into cell text and builds the small dialogs shared by the point-of-sale
 * screens. The money helpers convert through posNumberText and salesNumber, and catch
 * ZuvNumberError so that one bad value cannot stop a grid from drawing. The dialog helpers are
 * coroutines: each creates its dialog on the heap without a parent, hands it to a runner and
 * awaits the outcome. A caller's ready-made dialog goes through posExecInFrame instead. After the
 * await the helpers use only their own locals, because the dialog and its widgets may be gone by
 * then.
 */
#include "pos/screens/pos_screen_support.h"

#include "fiscal/sales_money/fiscal_sales_money.h"
#include "legacy/interpreter/zuv_error.h"
#include "pos/pos_numbers.h"
#include "pos/pos_repository.h"
#include "app/desktop/zuv_native_preview.h"
#include "ui/desktop/zuv_drag_handle.h"
#include "ui/desktop/zuv_parent_dialog.h"
#include "ui/desktop/zuv_resizable_dialog.h"
#include "ui/table/zuv_table_dialogs.h"
#include "ui/widgets/zuv_busy_indicator.h"
#include "ui/widgets/zuv_design_font.h"
#include "ui/widgets/zuv_closing_row.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QListWidget>
#include <QRegularExpressionValidator>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>
#include <memory>

namespace zuv::pos {

namespace {

// Closes the frame's dialog with no result on a press beside its box.
class PressBesideCloses : public QObject
{
public:
    // The frame is the QObject parent, so the filter is deleted with it and the plain m_frame
    // pointer stays usable while events arrive. The surface has its own lifetime, hence the
    // QPointer.
    PressBesideCloses(ZuvResizableDialog* frame, ZuvDialogSurface* surface)
        : QObject(frame)
        , m_frame(frame)
        , m_surface(surface)
    {}

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == m_frame && event->type() == QEvent::MouseButtonPress && m_surface) {
            // The press position is in the frame's own coordinates, the same ones the box geometry
            // uses as a child of the frame.
            const QPoint at = static_cast<QMouseEvent*>(event)->position().toPoint();
            if (!m_frame->box()->geometry().contains(at)) {
                m_surface->finish();
                // The press is consumed here, since finishing the surface starts taking the frame
                // down. Presses inside the box fall through to normal handling.
                return true;
            }
        }
        return false;
    }

private:
    ZuvResizableDialog* m_frame;
    QPointer<ZuvDialogSurface> m_surface;
};

QString plainText(const QVariant& value)
{
    // An invalid or null variant becomes empty text, so callers have one "no value" case to pass
    // on.
    return value.isValid() && !value.isNull() ? value.toString() : QString();
}

} // namespace

QString posMoneyText(const QVariant& value)
{
    const QString text = plainText(value);
    try {
        return salesDisplayMoney(salesNumber(posNumberText(text)));
    } catch (const ZuvNumberError&) {
        // Returns the text as it came in, before posNumberText touched it, so the user sees
        // exactly what was stored.
        return text;
    }
}

QString posStatusText(const QString& code)
{
    static const QMap<QString, QString> labels{{QStringLiteral("OPEN"), QStringLiteral("Nezavršen")},
                                               {QStringLiteral("RESERVED"), QStringLiteral("Rezervacija")},
                                               {QStringLiteral("ISSUED"), QStringLiteral("Izdat")},
                                               {QStringLiteral("REVIEW"), QStringLiteral("Potrebna provera")},
                                               {QStringLiteral("CANCELLED"), QStringLiteral("Otkazan")}};
    // The code doubles as the default value. Matching is case-sensitive: "OPEN" gives "Nezavršen",
    // while "open" is shown as "open".
    return labels.value(code, code);
}

QString posLineAmount(const ZuvTableRow& row)
{
    try {
        // The presence of the key decides, not its value: a row carrying source_total never
        // reaches the multiplication.
        if (row.contains(QStringLiteral("source_total")))
            return salesDisplayMoney(salesNumber(posNumberText(plainText(row.value(QStringLiteral("source_total"))))));
        const ZuvNumber quantity = salesNumber(posNumberText(plainText(row.value(QStringLiteral("kolicina")))));
        const ZuvNumber price = salesNumber(posNumberText(plainText(row.value(QStringLiteral("cena")))));
        // Rounding comes after the product, not on the factors: 0.125 × 10.10 is 1.2625 and shows
        // as 1.26.
        return salesDisplayMoney(quantity * price);
    } catch (const ZuvNumberError&) {
        // Two operands are involved, so there is no single original text to fall back on as
        // posMoneyText does.
        return {};
    }
}

QList<ZuvTableRow> posGridRows(const QJsonValue& value)
{
    QList<ZuvTableRow> rows;
    for (const QJsonObject& row : posRows(value))
        rows.append(ZuvTableRow(row.toVariantMap()));
    return rows;
}

ZuvTableColumn posColumn(const char* key, const char* title, double width)
{
    ZuvTableColumn column;
    // Keys are read as Latin-1 and titles as UTF-8, so letters such as "š" or "ž" belong in titles
    // only.
    column.key = QString::fromLatin1(key);
    column.title = QString::fromUtf8(title);
    column.width = width;
    return column;
}

ZuvBusyIndicator* posProgressBar(QWidget* parent)
{
    auto* bar = new ZuvBusyIndicator(ZuvBusyIndicator::Shape::Bar, parent);
    bar->setIndicatorSize(6);
    return bar;
}

QLabel* posErrorLine(QWidget* parent)
{
    auto* line = new QLabel(parent);
    line->setObjectName(QStringLiteral("posError"));
    line->setStyleSheet(QStringLiteral("color: #c62828;"));
    line->setWordWrap(true);
    line->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // An explicit hide keeps the line hidden when its parent is shown; posShowError is what
    // reveals it.
    line->hide();
    return line;
}

void posShowError(QLabel* line, const std::optional<QString>& text)
{
    line->setText(text.value_or(QString()));
    // No text and empty text both hide the line, so passing std::nullopt clears an earlier error.
    line->setVisible(text && !text->isEmpty());
}

QCoro::Task<std::optional<int>> posExecInFrame(QDialog* dialog, QWidget* context, AppSession session, PosDialogFrame frame,
                                                std::function<void()> onAccepted)
{
    // The frame's surface owns the dialog and deletes it when it closes.
    dialog->setAttribute(Qt::WA_DeleteOnClose, false);
    // Connected before the dialog is shown, with the dialog itself as context, so the callback
    // cannot outlive it. An empty function is not connected at all.
    if (onAccepted)
        QObject::connect(dialog, &QDialog::accepted, dialog, std::move(onAccepted));
    ZuvResizableDialogConfig config;
    config.session = zuvDesktopSession(session);
    config.geometryId = frame.geometryId;
    config.initialSize = QSizeF(frame.initialSize);
    config.minimumSize = QSizeF(frame.minimumSize);
    ZuvDialogOptions options;
    options.barrierDismissible = frame.dismissible;
    const bool dismissible = frame.dismissible;
    QPointer<ZuvDialogSurface> surface = showZuvDialog(
        context,
        [config, dialog, dismissible](ZuvDialogSurface* s) {
            auto* shown = new ZuvResizableDialog(s, config, [dialog](QWidget* parent) {
                // The frame holds the minimum size now.
                dialog->setMinimumSize(0, 0);
                return zuvEmbedDialog(dialog, parent);
            });
            // The frame spreads over the whole surface around its box: a press beside the box
            // reaches the frame, not the barrier.
            if (dismissible)
                shown->installEventFilter(new PressBesideCloses(shown, s));
            return shown;
        },
        options);
    zuvFinishWithDialog(dialog, surface);
    // The dialog's own title moves it, as the frame's handle does.
    for (QLabel* title : dialog->findChildren<QLabel*>(QStringLiteral("posDialogTitle")))
        zuvMoveDialogByTitle(title);
    // The code is valid even when it is 0, the value of QDialog::Rejected. Callers must therefore
    // compare the code with QDialog::Accepted, not just test that one is present.
    QCoro::Task<QVariant> answering = zuvDialogResult(surface);
    const QVariant result = co_await std::move(answering);
    co_return result.isValid() ? std::optional<int>(result.toInt()) : std::nullopt;
}

QCoro::Task<std::optional<int>> posChoose(QWidget* parent, QString title, QStringList labels)
{
    auto* dialog = new QDialog;
    dialog->setObjectName(QStringLiteral("posChoice"));
    dialog->setWindowTitle(title);
    auto* layout = new QVBoxLayout(dialog);
    auto* caption = new QLabel(title, dialog);
    caption->setStyleSheet(QStringLiteral("font-weight: 600;"));
    zuvSetDesignFont(caption, 18);
    zuvMoveDialogByTitle(caption);
    layout->addWidget(caption);
    auto* list = new QListWidget(dialog);
    list->addItems(labels);
    // Marks the first label so that Enter works at once. With no labels the current row stays -1
    // and the answer is none.
    list->setCurrentRow(0);
    // Height grows by 24 for each label plus 12: three labels need 84.
    list->setMinimumSize(320, 24 * int(labels.size()) + 12);
    layout->addWidget(list);
    // The dialog has no buttons, so activating an item is the way to accept.
    QObject::connect(list, &QListWidget::itemActivated, dialog, [dialog] { dialog->accept(); });
    list->setFocus();
    // The row is read inside the callback because the list belongs to the dialog and may not exist
    // after the await.
    QCoro::Task<std::optional<int>> choosing = zuvChooseInDialog<int>(dialog, parent, [list] {
        const int row = list->currentRow();
        return row >= 0 ? std::optional<int>(row) : std::nullopt;
    });
    std::optional<int> chosen = co_await choosing;
    co_return chosen;
}

namespace {

QCoro::Task<void> notice(QWidget* parent, QString title, QString text, QString button, bool warning)
{
    auto* dialog = new QDialog;
    dialog->setObjectName(warning ? QStringLiteral("posFiscalWarning") : QStringLiteral("posMessage"));
    dialog->setWindowTitle(title);
    auto* layout = new QVBoxLayout(dialog);
    // Only a warning repeats its title inside the dialog, in large red type; a plain notice has it
    // in the window title alone.
    if (warning) {
        auto* caption = new QLabel(title, dialog);
        caption->setObjectName(QStringLiteral("posMessageTitle"));
        caption->setWordWrap(true);
        caption->setStyleSheet(QStringLiteral("color: #c62828; font-weight: 700;"));
        zuvSetDesignFont(caption, 22);
        zuvMoveDialogByTitle(caption);
        layout->addWidget(caption);
    }
    auto* label = new QLabel(text, dialog);
    label->setObjectName(QStringLiteral("posMessageText"));
    label->setWordWrap(true);
    label->setMinimumWidth(420);
    if (warning)
        label->setStyleSheet(QStringLiteral("color: #c62828;"));
    layout->addWidget(label);
    auto* buttons = new QDialogButtonBox(dialog);
    QPushButton* ok = buttons->addButton(button, QDialogButtonBox::AcceptRole);
    ok->setDefault(true);
    layout->addWidget(buttons);
    QObject::connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    ok->setFocus();
    // The result code is dropped: the caller resumes the same way however the dialog was closed.
    co_await zuvExecDialog(dialog, parent);
}

} // namespace

QCoro::Task<std::optional<QString>> posAskFiscalPin(QWidget* parent)
{
    auto* dialog = new QDialog;
    dialog->setObjectName(QStringLiteral("posFiscalPin"));
    dialog->setWindowTitle(QStringLiteral("PIN bezbednosnog elementa"));
    auto* layout = new QVBoxLayout(dialog);
    auto* caption = new QLabel(QStringLiteral("PIN bezbednosnog elementa"), dialog);
    caption->setStyleSheet(QStringLiteral("font-weight: 600;"));
    zuvMoveDialogByTitle(caption);
    layout->addWidget(caption);
    auto* field = new QLineEdit(dialog);
    field->setObjectName(QStringLiteral("posPin"));
    field->setEchoMode(QLineEdit::Password);
    field->setMaxLength(4);
    // The pattern must accept fewer than four digits, or the field could not be typed into or
    // emptied. The exact length is checked on "Nastavi".
    field->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,4}")), field));
    field->setInputMethodHints(Qt::ImhDigitsOnly);
    field->setMinimumWidth(240);
    layout->addWidget(field);
    // The closing row as the program draws it: "Otkaži" before "Nastavi".
    const ZuvClosingRow closing = zuvClosingRow(dialog, QStringLiteral("Otkaži"), QStringLiteral("Nastavi"));
    QHBoxLayout* buttons = closing.row;
    QPushButton* cancel = closing.cancel;
    QPushButton* next = closing.confirm;
    // Carries the PIN out of the dialog: the field may be deleted before the coroutine resumes,
    // while this shared string lives on.
    const auto typed = std::make_shared<QString>();
    QObject::connect(next, &QPushButton::clicked, dialog, [dialog, field, typed] {
        // With three digits, say, the click does nothing and the dialog stays open.
        if (field->text().size() != 4)
            return;
        *typed = field->text();
        // Emptied only after the copy above, and before accept, so the widget no longer holds the
        // digits while the dialog closes.
        field->clear();
        dialog->accept();
    });
    QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    layout->addLayout(buttons);
    field->setFocus();
    const int result = co_await zuvExecDialog(dialog, parent);
    std::optional<QString> pin;
    if (result == QDialog::Accepted)
        pin = *typed;
    // The click handler shares this string, so clearing it empties the handler's view too. The
    // returned pin is a separate QString and keeps its digits.
    typed->clear();
    co_return pin;
}

QCoro::Task<void> posFiscalWarning(QWidget* parent, QString warning)
{
    // A device that already writes the word gets it once.
    const QString prefix = QStringLiteral("UPOZORENJE: ");
    // "TEST" becomes "UPOZORENJE: TEST", and "UPOZORENJE: TEST" stays unchanged. The match is
    // case-sensitive and includes the colon and the space.
    const QString title = warning.startsWith(prefix) ? warning : prefix + warning;
    const QString text = QStringLiteral("Dobijeni odgovor nije redovan promet. Proverite fiskalni uređaj i licencu sa supervizorom.");
    const QString button = QStringLiteral("Razumem");
    co_await notice(parent, title, text, button, true);
}

QCoro::Task<void> posNotice(QWidget* parent, QString title, QString text)
{
    co_await notice(parent, std::move(title), std::move(text), QStringLiteral("U redu"), false);
}

} // namespace zuv::pos
