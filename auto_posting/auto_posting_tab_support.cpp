/*
 * Puts questions and notices to the operator, turns failures into text, converts between records
 * and Qt maps, and builds the grid and the red message box of a tab. Both kinds of question end in
 * one coroutine that shows a dialog and waits for its answer, where anything but a clear "yes"
 * counts as "no". The message box works as a pair: one function wraps the label in a scroll area
 * that follows the text's height, the other changes the text and shows or hides the box. The
 * conversions go through JSON and answer unsuitable input with an empty result.
 */
#include "auto_posting/auto_posting_tab_support.h"

#include "auto_posting/engine/auto_posting_local_preparation.h"
#include "auto_posting/engine/auto_posting_numbering.h"
#include "ui/desktop/zuv_confirm_dialog.h"
#include "ui/desktop/zuv_parent_dialog.h"
#include "ui/table/zuv_table.h"

#include <QHBoxLayout>
#include <QJsonObject>
#include <QLabel>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>

namespace zuv {

namespace {

// `build` makes the question's dialog; the answer is true only for its "yes" action.
QCoro::Task<bool> askWith(QWidget* context, std::function<ZuvConfirmDialog*(ZuvDialogSurface*)> build)
{
    // A click beside the dialog must not count as an answer. A dialog closed without one gives an
    // invalid result, which is read as "no".
    ZuvDialogOptions options;
    options.barrierDismissible = false;
    // The surface may be deleted while the coroutine is suspended; the QPointer then becomes null
    // instead of dangling.
    const QPointer<ZuvDialogSurface> surface(showZuvDialog(context, std::move(build), options));
    const QVariant result = co_await zuvDialogResult(surface);
    co_return result.isValid() && result.toBool();
}

} // namespace

// The question is taken by value and copied into `build`, so its texts outlive the caller's
// statement. A notice has no "yes" and therefore answers false.
QCoro::Task<bool> autoPostingAsk(QWidget* context, AutoPostingQuestion question)
{
    const std::function<ZuvConfirmDialog*(ZuvDialogSurface*)> build = [question](ZuvDialogSurface* s) {
        auto* dialog = new ZuvConfirmDialog(s);
        dialog->setObjectName(question.name);
        dialog->setKeyboardActions(true);
        if (!question.title.isEmpty())
            dialog->setTitle(question.title);
        dialog->setText(question.text);
        // Without a `yes` it is a notice: its one button closes it.
        const bool notice = question.yes.isEmpty();
        // The focus goes to exactly one button: to "no" unless `yesFocused` is set, so that a
        // hasty Enter doesn't confirm. In a notice this button is the only one, so it takes both
        // the focus and the filled look.
        dialog->addCloseAction(question.no, false, notice ? ZuvConfirmDialog::ActionStyle::Filled : ZuvConfirmDialog::ActionStyle::Text,
                               notice || !question.yesFocused);
        if (!notice)
            dialog->addCloseAction(question.yes, true, ZuvConfirmDialog::ActionStyle::Filled, question.yesFocused);
        return dialog;
    };
    co_return co_await askWith(context, build);
}

// An empty text means that the action succeeded. AppError is caught first so that its own
// message() is used and not the general what(). Something thrown that is neither type passes
// through to the caller.
QCoro::Task<QString> autoPostingFailureText(std::function<QCoro::Task<void>()> action)
{
    try {
        co_await action();
    } catch (const AppError& e) {
        co_return e.message();
    } catch (const std::exception& e) {
        co_return QString::fromUtf8(e.what());
    }
    co_return QString();
}

ZuvTableColumn autoPostingColumn(const char* key, const char* title, double width, bool date)
{
    ZuvTableColumn c;
    c.key = QLatin1String(key);
    // Titles contain Serbian letters and are read as UTF-8; keys are plain ASCII, for which
    // Latin-1 is enough.
    c.title = QString::fromUtf8(title);
    c.width = width;
    c.date = date;
    return c;
}

// Creates the grid at the first call and answers true only then, so the caller can tie its
// one-time setup to the result. The tab must already have a QVBoxLayout, as the cast doesn't check
// it. The stretch of 1 gives the grid the spare height.
bool autoPostingMakeGrid(QWidget* tab, ZuvTable*& grid)
{
    if (grid)
        return false;
    grid = new ZuvTable(tab);
    static_cast<QVBoxLayout*>(tab->layout())->addWidget(grid, 1);
    // Lays the tab out at once, so the grid has its place before the caller goes on and not only
    // after the next event.
    tab->layout()->activate();
    return true;
}

// The value goes through its text, so the number 2 and the text "2" give the same key.
QString autoPostingPartnerKey(const QVariant& value)
{
    return postingPartnerKey(ZuvValue(value.toString()));
}

// Only what JSON can express comes through, so types that Qt knows and JSON doesn't are not kept.
QVariantMap autoPostingMap(const ZuvRecord& record)
{
    return apToJson(ZuvValue(record)).toObject().toVariantMap();
}

ZuvRecord autoPostingRecord(const QVariantMap& map)
{
    const ZuvValue value = apFromJson(QJsonObject::fromVariantMap(map));
    return value.isRecord() ? value.record() : ZuvRecord();
}

// Takes a QVariantList and nothing else: null, a single map or a QStringList gives no rows. Items
// that aren't maps are skipped, so a position in the result need not be the position in the list;
// map, number, map gives two rows.
QList<QVariantMap> autoPostingRows(const QVariant& value)
{
    QList<QVariantMap> rows;
    if (value.typeId() != QMetaType::QVariantList)
        return rows;
    for (const QVariant& item : value.toList()) {
        if (item.typeId() == QMetaType::QVariantMap)
            rows.append(item.toMap());
    }
    return rows;
}

namespace {

// A scroll area as high as its wrapped text at the width it has, up to its maximum: the plain
// one keeps the height of the first text it was given.
class MessageBox : public QScrollArea
{
public:
    using QScrollArea::QScrollArea;
    QSize sizeHint() const override
    {
        const QWidget* text = widget();
        if (!text)
            return QScrollArea::sizeHint();
        // Before the first layout the viewport has no width, and the text's own preferred width is
        // used. The height is then that of the text wrapped at this width: with a maximum of 120,
        // a text of 40 gives 40 and one of 300 gives 120 and scrolls.
        const int width = viewport()->width() > 0 ? viewport()->width() : text->sizeHint().width();
        const int height = text->hasHeightForWidth() ? text->heightForWidth(width) : text->sizeHint().height();
        return {text->sizeHint().width(), std::min(height, maximumHeight())};
    }
    // A one-line message needs no room for a scroll bar.
    QSize minimumSizeHint() const override
    {
        const QSize least = QScrollArea::minimumSizeHint();
        return {least.width(), std::min(least.height(), sizeHint().height())};
    }

protected:
    void resizeEvent(QResizeEvent* event) override
    {
        QScrollArea::resizeEvent(event);
        // Wrapping depends on the width alone. Asking for a new layout after a change of height
        // too would answer each layout with another request for no gain.
        if (event->oldSize().width() != event->size().width())
            updateGeometry();
    }
};

} // namespace

// The box takes ownership of the label through setWidget, so the caller must not delete it
// separately. `maxHeight` is also the cap that the box's size hint reads back.
QScrollArea* autoPostingMessageBox(QLabel* text, int maxHeight, QWidget* parent)
{
    text->setStyleSheet(QStringLiteral("color: #c62828;"));
    text->setWordWrap(true);
    text->setTextInteractionFlags(Qt::TextSelectableByMouse);
    auto* box = new MessageBox(parent);
    box->setWidgetResizable(true);
    box->setFrameShape(QFrame::NoFrame);
    box->setMaximumHeight(maxHeight);
    box->setWidget(text);
    return box;
}

// Expects a box whose widget is a label. An unchanged text causes no new layout, and an empty one
// hides the box, so it takes no room in the tab.
void autoPostingShowMessage(QScrollArea* box, const QString& text)
{
    auto* label = qobject_cast<QLabel*>(box->widget());
    if (label && label->text() != text) {
        label->setText(text);
        // The label asks only the box's viewport for a new size; the box's own layout must hear it.
        box->updateGeometry();
    }
    box->setVisible(!text.isEmpty());
}

// Shows the report and returns without waiting for it to be closed; there is no answer to read.
// The builder captures by reference, so it has to run before this function returns.
void autoPostingShowTexts(QWidget* context, const QString& objectName, const QString& title, const QString& text)
{
    ZuvDialogOptions options;
    options.barrierDismissible = false;
    showZuvDialog(
        context,
        [&](ZuvDialogSurface* surface) {
            auto* dialog = new ZuvConfirmDialog(surface);
            dialog->setObjectName(objectName);
            dialog->setKeyboardActions(true);
            dialog->setTitle(title);
            auto* scroll = new QScrollArea(dialog);
            auto* label = new QLabel(text, scroll);
            label->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
            label->setAlignment(Qt::AlignTop | Qt::AlignLeft);
            // The lines wrap to the dialog's width; only a long report scrolls, downwards.
            label->setWordWrap(true);
            scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
            scroll->setWidget(label);
            scroll->setWidgetResizable(true);
            scroll->setMinimumSize(560, 160);
            scroll->setMaximumSize(700, 400);
            dialog->setContent(scroll);
            dialog->addCloseAction(QStringLiteral("Zatvori"), QVariant(), ZuvConfirmDialog::ActionStyle::Filled, true);
            return dialog;
        },
        options);
}

// True only for "Nastavi" or, when schemas are deleted, "Potvrdi". Both forms carry the same
// object name, so code that looks the dialog up by name finds either.
QCoro::Task<bool> autoPostingConfirm(QWidget* context, QString text, bool deletingSchemas)
{
    if (!deletingSchemas) {
        const AutoPostingQuestion plain{QStringLiteral("autoPostingConfirm"), QStringLiteral("eKnjizenje"), text,
                                        QStringLiteral("Odustani"), QStringLiteral("Nastavi")};
        co_return co_await autoPostingAsk(context, plain);
    }
    // Deleting schemas: no title, the answers at the two ends of the row.
    const std::function<ZuvConfirmDialog*(ZuvDialogSurface*)> build = [text](ZuvDialogSurface* s) {
        auto* dialog = new ZuvConfirmDialog(s);
        dialog->setObjectName(QStringLiteral("autoPostingConfirm"));
        dialog->setKeyboardActions(true);
        dialog->setText(text);
        // Justified actions stand at the two ends of the row; the minimum width keeps them apart
        // even when the text is short.
        dialog->setMinimumWidth(460);
        dialog->addCloseAction(QStringLiteral("Odustani"), false, ZuvConfirmDialog::ActionStyle::Text);
        dialog->addCloseAction(QStringLiteral("Potvrdi"), true, ZuvConfirmDialog::ActionStyle::Filled, true);
        dialog->setActionsAlignment(Qt::AlignJustify);
        return dialog;
    };
    co_return co_await askWith(context, build);
}

} // namespace zuv
