#include "admin/company/company_dialog_fit.h"

#include "ui/desktop/zuv_dialog_size.h"

#include <QBoxLayout>
#include <QScrollArea>
#include <QWidget>

#include <algorithm>

namespace zuv::admin {

namespace {
// The surface keeps 40 pixels free on either side of a dialog.
constexpr double kWindowMargin = 80;
} // namespace

namespace {
void fit(QWidget* dialog, const QSizeF& size, bool sizeIsBody, int keptFirst, int keptLast, bool sideways)
{
    auto* column = qobject_cast<QBoxLayout*>(dialog->layout());
    if (!column || keptFirst + keptLast >= column->count())
        return; // nothing between the kept rows: the dialog keeps its column as built
    const int spacing = std::max(0, column->spacing());
    const int last = column->count() - keptLast;
    auto* body = new QWidget;
    auto* inner = new QVBoxLayout(body);
    inner->setContentsMargins(0, 0, 0, 0);
    inner->setSpacing(spacing);
    for (int i = keptFirst; i < last; ++i) {
        const int stretch = column->stretch(keptFirst);
        QLayoutItem* item = column->takeAt(keptFirst);
        if (QWidget* w = item->widget()) {
            delete item;
            inner->addWidget(w, stretch);
        } else if (QLayout* l = item->layout()) {
            l->setParent(nullptr);
            inner->addLayout(l, stretch);
        } else {
            inner->addItem(item);
            inner->setStretch(inner->count() - 1, stretch);
        }
    }

    // What the kept rows, margins and frame add to the area, measured with an area of a known size.
    constexpr QSize kProbe(2000, 100); // wider than any kept row
    QScrollArea* probe = zuvCappedScrollingContent(body, {}, QSizeF(kProbe), false, dialog);
    column->insertWidget(keptFirst, probe, 1);
    const QSize kept = dialog->sizeHint() - kProbe;
    column->removeWidget(probe);
    probe->takeWidget();
    delete probe;

    const QSizeF wanted = sizeIsBody ? size : QSizeF(size.width() - kept.width(), std::max(1.0, size.height() - kept.height()));
    const ZuvDialogSizeRule rule{.widthMargin = kWindowMargin + kept.width(), .maxWidth = wanted.width()};
    QScrollArea* area = zuvCappedScrollingContent(body, rule, wanted, false, dialog);
    // Tab stops at the controls inside, which the area scrolls into sight, not at the area itself.
    area->setFocusPolicy(Qt::NoFocus);
    if (sideways)
        area->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    column->insertWidget(keptFirst, area, 1);
}
} // namespace

void fitCompanyDialog(QWidget* dialog, const QSizeF& size, int keptFirst, int keptLast, bool sideways)
{
    fit(dialog, size, false, keptFirst, keptLast, sideways);
}

void fitCompanyDialogBody(QWidget* dialog, const QSizeF& bodySize, int keptFirst, int keptLast)
{
    fit(dialog, bodySize, true, keptFirst, keptLast, false);
}

} // namespace zuv::admin
