/*
 * Builds the picker inside a dialog surface and suspends the coroutine until that surface has a
 * result. The three sliders hold the only state: one lambda reads them into a colour, another
 * repaints the preview and the numbers from it on every change, and the accept button sends the
 * same reading as the result. An invalid result becomes an empty optional.
 */
#include "ui/desktop/zuv_color_picker.h"

#include "ui/desktop/zuv_confirm_dialog.h"
#include "ui/desktop/zuv_parent_dialog.h"

#include <QHBoxLayout>
#include <QLabel>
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
        // 360 px: the colour with its name over it, then each channel's name over its slider and value.
        auto* body = new QWidget;
        body->setFixedWidth(360);
        auto* column = new QVBoxLayout(body);
        column->setContentsMargins(0, 0, 0, 0);
        auto* preview = new QLabel(QStringLiteral("Pregled boje"), body);
        preview->setObjectName(QStringLiteral("zuvColorPreview"));
        preview->setAlignment(Qt::AlignCenter);
        preview->setFixedHeight(60);
        preview->setAutoFillBackground(true);
        column->addWidget(preview);
        QList<QSlider*> sliders;
        QList<QLabel*> values;
        // The alpha of the initial colour is not read, so a translucent start comes back opaque
        // even if no slider moves.
        const double components[] = {initial.redF(), initial.greenF(), initial.blueF()};
        const char* const names[] = {"Crvena", "Zelena", "Plava"};
        for (int i = 0; i < 3; ++i) {
            const QString name = QString::fromUtf8(names[i]);
            auto* caption = new QLabel(name, body);
            caption->setObjectName(name + QStringLiteral("Caption"));
            column->addSpacing(6);
            column->addWidget(caption);
            auto* row = new QHBoxLayout;
            auto* slider = new QSlider(Qt::Horizontal, body);
            slider->setObjectName(name);
            slider->setRange(0, 255);
            slider->setSingleStep(1);
            // Rounded rather than cut: 128 is held as about 0.50196, and a product just under 128
            // would otherwise start the slider at 127.
            slider->setValue(int(std::lround(components[i] * 255)));
            caption->setBuddy(slider);
            auto* value = new QLabel(body);
            value->setObjectName(name + QStringLiteral("Value"));
            value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
            // Room for three digits from the start, so the slider keeps its length when the value
            // goes from 99 to 100.
            value->setMinimumWidth(value->fontMetrics().horizontalAdvance(QStringLiteral("255")) + 4);
            row->addWidget(slider, 1);
            row->addWidget(value);
            column->addLayout(row);
            sliders.append(slider);
            values.append(value);
        }
        // Captured by value, as these lists are locals of the builder, which has returned by the
        // time a slider moves or the button is clicked.
        const auto chosen = [sliders] { return QColor(sliders[0]->value(), sliders[1]->value(), sliders[2]->value()); };
        const auto paint = [preview, chosen, sliders, values] {
            const QColor colour = chosen();
            QPalette palette = preview->palette();
            palette.setColor(QPalette::Window, colour);
            palette.setColor(QPalette::WindowText, ZuvConfirmDialog::readableForeground(colour));
            preview->setPalette(palette);
            for (int i = 0; i < sliders.size(); ++i)
                values[i]->setText(QString::number(sliders[i]->value()));
        };
        for (QSlider* slider : sliders)
            QObject::connect(slider, &QSlider::valueChanged, preview, paint);
        // The sliders got their values before the connections existed, so without this call the
        // numbers would stay empty until the first move.
        paint();
        dialog->setScrollable(true);
        dialog->setContent(body);
        dialog->setKeyboardActions(true);
        // Escape also closes with an invalid QVariant, so both ways out read as no choice.
        dialog->addCloseAction(QStringLiteral("Odustani"), QVariant());
        QPushButton* pick = dialog->addAction(QStringLiteral("Izaberi"), ZuvConfirmDialog::ActionStyle::Filled, true);
        // The colour is read at the click; addCloseAction would fix its result while the dialog is
        // being built.
        QObject::connect(pick, &QPushButton::clicked, dialog, [dialog, chosen] { dialog->closeWith(chosen()); });
        return dialog;
    });
    const QVariant result = co_await zuvDialogResult(surface);
    // Validity of the variant is the test, not the colour, so black is a choice like any other.
    if (!result.isValid())
        co_return std::nullopt;
    co_return result.value<QColor>();
}

} // namespace zuv
