/*
 * Builds the row and its two buttons and hands them back unconnected.
 */
#include "ui/widgets/zuv_closing_row.h"

#include <QHBoxLayout>
#include <QPushButton>

namespace zuv {

ZuvClosingRow zuvClosingRow(QWidget* parent, const QString& cancelText, const QString& confirmText, bool confirmIsDefault)
{
    ZuvClosingRow made;
    // The layout has no parent yet: the caller must add it to one, while the buttons already
    // belong to `parent`.
    made.row = new QHBoxLayout;
    made.row->addStretch(1);
    made.cancel = new QPushButton(cancelText, parent);
    made.confirm = new QPushButton(confirmText, parent);
    // Inside a QDialog a push button is auto-default from the start.
    made.cancel->setAutoDefault(false);
    if (confirmIsDefault)
        made.confirm->setDefault(true);
    else
        made.confirm->setAutoDefault(false);
    made.row->addWidget(made.cancel);
    made.row->addWidget(made.confirm);
    return made;
}

} // namespace zuv
