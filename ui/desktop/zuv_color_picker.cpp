#include "ui/desktop/zuv_color_picker.h"

#include "ui/desktop/zuv_confirm_dialog.h"
#include "ui/desktop/zuv_parent_dialog.h"

#include <QFormLayout>
#include <QFrame>
#include <QPushButton>
#include <QSlider>
#include <QVBoxLayout>
#include <cmath>

namespace zuv {

QCoro::Task<std::optional<QColor>> showZuvColorPicker(QWidget* context, QColor initial)
{
    QPointer<ZuvDialogSurface> surface = showZuvDialog(context, [&](ZuvDialogSurface* parent) {
        auto* dialog = new ZuvConfirmDialog(parent);
        dialog->setTitle(QStringLiteral("Izbor boje"));
        auto* body = new QWidget;
        auto* column = new QVBoxLayout(body);
        auto* preview = new QFrame(body);
        preview->setObjectName(QStringLiteral("zuvColorPreview"));
        preview->setAccessibleName(QStringLiteral("Pregled boje"));
        preview->setFixedHeight(60);
        preview->setMinimumWidth(280);
        preview->setAutoFillBackground(true);
        column->addWidget(preview);
        auto* form = new QFormLayout;
        column->addLayout(form);
        QList<QSlider*> sliders;
        const double components[] = {initial.redF(), initial.greenF(), initial.blueF()};
        const char* const names[] = {"Crvena", "Zelena", "Plava"};
        for (int i = 0; i < 3; ++i) {
            auto* slider = new QSlider(Qt::Horizontal, body);
            slider->setObjectName(QString::fromUtf8(names[i]));
            slider->setRange(0, 255);
            slider->setValue(int(std::lround(components[i] * 255)));
            form->addRow(QString::fromUtf8(names[i]), slider);
            sliders.append(slider);
        }
        const auto chosen = [sliders] { return QColor(sliders[0]->value(), sliders[1]->value(), sliders[2]->value()); };
        const auto paint = [preview, chosen] {
            QPalette palette = preview->palette();
            palette.setColor(QPalette::Window, chosen());
            preview->setPalette(palette);
        };
        for (QSlider* slider : sliders)
            QObject::connect(slider, &QSlider::valueChanged, preview, paint);
        paint();
        dialog->setContent(body);
        dialog->setKeyboardActions(true);
        dialog->addCloseAction(QStringLiteral("Odustani"), QVariant());
        QPushButton* pick = dialog->addAction(QStringLiteral("Izaberi"), ZuvConfirmDialog::ActionStyle::Filled, true);
        QObject::connect(pick, &QPushButton::clicked, dialog, [dialog, chosen] { dialog->closeWith(chosen()); });
        return dialog;
    });
    const QVariant result = co_await zuvDialogResult(surface);
    if (!result.isValid())
        co_return std::nullopt;
    co_return result.value<QColor>();
}

} // namespace zuv
