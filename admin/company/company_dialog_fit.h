#pragma once

#include <QSizeF>

class QWidget;

namespace zuv::admin {

// A dialog of the firm's administration at its own size where the window has room; in a smaller
// window as wide as the window less a margin and as high as its surface gives, the rows between
// the first `keptFirst` and the last `keptLast` of its column scrolling, so that its title and
// action buttons stay in sight. Called once the dialog's column is built, the dialog already on its
// surface (a widget without a parent is measured with a window's margins).
// With `sideways`, rows that cannot be narrower than their controls scroll sideways rather than
// being cut.
void fitCompanyDialog(QWidget* dialog, const QSizeF& size, int keptFirst, int keptLast, bool sideways = false);
// The same where the size given is that of the scrolling rows, not of the whole dialog.
void fitCompanyDialogBody(QWidget* dialog, const QSizeF& bodySize, int keptFirst, int keptLast);

} // namespace zuv::admin
