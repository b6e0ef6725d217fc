#include "goods/reports/rob_report_widgets.h"

#include "code_lists/common/zuv_sifarnik.h"
#include "platform/zuv_date_display.h"
#include "ui/table/zuv_date_picker_dialog.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QShortcut>
#include <QToolTip>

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

QCoro::Task<void> pickArticle(QPointer<QLineEdit> field, AppSession session)
{
    if (!field)
        co_return;
    try {
        ZuvSifarnikOpenOptions options;
        options.initialCode = field->text();
        QCoro::Task<std::optional<QVariantMap>> opening = ZuvSifarnik::open(field, SifarnikRepository(session), QStringLiteral("s_roba"), options);
        const std::optional<QVariantMap> row = co_await std::move(opening);
        if (field && row)
            field->setText(ZuvSifarnik::rowCode(*row).trimmed());
    } catch (const std::exception& e) {
        if (field)
            QToolTip::showText(field->mapToGlobal(QPoint(0, field->height())), robFailureMessage(e), field);
    }
    if (field)
        field->setFocus(Qt::OtherFocusReason);
}

} // namespace

void robArticlePickerKey(QLineEdit* field, const AppSession& session)
{
    field->setToolTip(QStringLiteral("Izbor iz šifarnika (F2)"));
    auto* pick = new QShortcut(QKeySequence(Qt::Key_F2), field, nullptr, nullptr, Qt::WidgetShortcut);
    QObject::connect(pick, &QShortcut::activated, field, [field, session] {
        QCoro::Task<void> picking = pickArticle(field, session);
        Q_UNUSED(picking);
    });
}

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
