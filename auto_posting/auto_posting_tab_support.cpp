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
#include <QScrollArea>
#include <QVBoxLayout>

namespace zuv {

namespace {

// `build` makes the question's dialog; the answer is true only for its "yes" action.
QCoro::Task<bool> askWith(QWidget* context, std::function<ZuvConfirmDialog*(ZuvDialogSurface*)> build)
{
    ZuvDialogOptions options;
    options.barrierDismissible = false;
    const QPointer<ZuvDialogSurface> surface(showZuvDialog(context, std::move(build), options));
    const QVariant result = co_await zuvDialogResult(surface);
    co_return result.isValid() && result.toBool();
}

} // namespace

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
        dialog->addCloseAction(question.no, false, notice ? ZuvConfirmDialog::ActionStyle::Filled : ZuvConfirmDialog::ActionStyle::Text,
                               notice || !question.yesFocused);
        if (!notice)
            dialog->addCloseAction(question.yes, true, ZuvConfirmDialog::ActionStyle::Filled, question.yesFocused);
        return dialog;
    };
    co_return co_await askWith(context, build);
}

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
    c.title = QString::fromUtf8(title);
    c.width = width;
    c.date = date;
    return c;
}

bool autoPostingMakeGrid(QWidget* tab, ZuvTable*& grid)
{
    if (grid)
        return false;
    grid = new ZuvTable(tab);
    static_cast<QVBoxLayout*>(tab->layout())->addWidget(grid, 1);
    tab->layout()->activate();
    return true;
}

QString autoPostingPartnerKey(const QVariant& value)
{
    return postingPartnerKey(ZuvValue(value.toString()));
}

QVariantMap autoPostingMap(const ZuvRecord& record)
{
    return apToJson(ZuvValue(record)).toObject().toVariantMap();
}

ZuvRecord autoPostingRecord(const QVariantMap& map)
{
    const ZuvValue value = apFromJson(QJsonObject::fromVariantMap(map));
    return value.isRecord() ? value.record() : ZuvRecord();
}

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

QCoro::Task<bool> autoPostingConfirm(QWidget* context, QString text, bool deletingSchemas)
{
    if (!deletingSchemas) {
        const AutoPostingQuestion plain{QStringLiteral("autoPostingConfirm"), QStringLiteral("eKnjiženje"), text,
                                        QStringLiteral("Odustani"), QStringLiteral("Nastavi")};
        co_return co_await autoPostingAsk(context, plain);
    }
    // Deleting schemas: no title, the answers at the two ends of the row.
    const std::function<ZuvConfirmDialog*(ZuvDialogSurface*)> build = [text](ZuvDialogSurface* s) {
        auto* dialog = new ZuvConfirmDialog(s);
        dialog->setObjectName(QStringLiteral("autoPostingConfirm"));
        dialog->setKeyboardActions(true);
        dialog->setText(text);
        dialog->setMinimumWidth(460);
        dialog->addCloseAction(QStringLiteral("Odustani"), false, ZuvConfirmDialog::ActionStyle::Text);
        dialog->addCloseAction(QStringLiteral("Potvrdi"), true, ZuvConfirmDialog::ActionStyle::Filled, true);
        dialog->setActionsAlignment(Qt::AlignJustify);
        return dialog;
    };
    co_return co_await askWith(context, build);
}

AutoPostingWrappingRow::AutoPostingWrappingRow(QWidget* parent, int oneRowFrom)
    : QLayout(parent)
    , m_oneRowFrom(oneRowFrom)
{
    setContentsMargins(0, 0, 0, 0);
}

AutoPostingWrappingRow::~AutoPostingWrappingRow()
{
    while (QLayoutItem* item = takeAt(0))
        delete item;
}

QLayoutItem* AutoPostingWrappingRow::takeAt(int index)
{
    return index >= 0 && index < m_items.size() ? m_items.takeAt(index) : nullptr;
}

QSize AutoPostingWrappingRow::sizeHint() const
{
    // One line wide: what the row asks when there is room.
    int width = 0;
    int height = 0;
    for (const QLayoutItem* item : m_items) {
        if (item->isEmpty())
            continue;
        width += (width > 0 ? kGap : 0) + item->sizeHint().width();
        height = std::max(height, item->sizeHint().height());
    }
    return {width, height};
}

QSize AutoPostingWrappingRow::minimumSize() const
{
    QSize size;
    for (const QLayoutItem* item : m_items)
        if (!item->isEmpty())
            size = size.expandedTo(item->minimumSize());
    return size;
}

void AutoPostingWrappingRow::setGeometry(const QRect& rect)
{
    QLayout::setGeometry(rect);
    place(rect, true);
}

int AutoPostingWrappingRow::place(const QRect& rect, bool apply) const
{
    QList<QLayoutItem*> shown;
    for (QLayoutItem* item : m_items)
        if (!item->isEmpty())
            shown.append(item);
    if (m_oneRowFrom > 0 && rect.width() >= m_oneRowFrom) {
        int height = 0;
        for (const QLayoutItem* item : shown)
            height = std::max(height, item->sizeHint().height());
        if (apply) {
            int right = rect.right() + 1;
            for (qsizetype i = shown.size() - 1; i >= 2; --i) {
                const QSize hint = shown[i]->sizeHint();
                right -= hint.width();
                shown[i]->setGeometry(QRect(QPoint(right, rect.y()), hint));
                right -= kGap;
            }
            if (!shown.isEmpty())
                shown[0]->setGeometry(QRect(rect.topLeft(), shown[0]->sizeHint()));
            if (shown.size() > 1) {
                const QSize hint = shown[1]->sizeHint();
                shown[1]->setGeometry(QRect(QPoint(rect.center().x() - hint.width() / 2, rect.y()), hint));
            }
        }
        return height;
    }
    int x = rect.x();
    int y = rect.y();
    int lineHeight = 0;
    for (QLayoutItem* item : shown) {
        const QSize hint = item->sizeHint();
        if (x > rect.x() && x + hint.width() > rect.right() + 1) {
            x = rect.x();
            y += lineHeight + kGap;
            lineHeight = 0;
        }
        if (apply)
            item->setGeometry(QRect(QPoint(x, y), hint));
        x += hint.width() + kGap;
        lineHeight = std::max(lineHeight, hint.height());
    }
    return y + lineHeight - rect.y();
}

} // namespace zuv
