#include "goods/reports/rob_report_widgets.h"

#include "platform/zuv_date_display.h"
#include "ui/table/zuv_date_picker_dialog.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QShortcut>

namespace zuv {

namespace {

QCoro::Task<void> pickDate(QPointer<QLineEdit> field)
{
    if (!field)
        co_return;
    ZuvDatePickerDialog::Options options;
    options.initialDate = zuvParseDateOnly(field->text().trimmed()).value_or(QDate::currentDate());
    QCoro::Task<std::optional<QDate>> picking = showZuvDatePicker(field, options);
    const std::optional<QDate> picked = co_await std::move(picking);
    if (!field)
        co_return;
    if (picked)
        field->setText(picked->toString(QStringLiteral("dd.MM.yyyy")));
    field->setFocus(Qt::OtherFocusReason);
}

} // namespace

void robDatePickerKey(QLineEdit* field)
{
    auto* pick = new QShortcut(QKeySequence(Qt::Key_F2), field, nullptr, nullptr, Qt::WidgetShortcut);
    QObject::connect(pick, &QShortcut::activated, field, [field] {
        QCoro::Task<void> picking = pickDate(field);
        Q_UNUSED(picking);
    });
}

void robEnterPresses(const QList<QLineEdit*>& fields, QPushButton* button)
{
    for (QLineEdit* field : fields)
        QObject::connect(field, &QLineEdit::returnPressed, button, [button] {
            if (button->isEnabled())
                button->click();
        });
}

} // namespace zuv
