#pragma once

#include <QString>

class QHBoxLayout;
class QPushButton;
class QWidget;

namespace zuv {

// A dialog's closing row as the program draws it: a stretch, then the cancelling button and the
// confirming one at the row's end, whatever order the platform's own button box would keep. The
// confirming button is the default one (Enter) unless `confirmIsDefault` is false; the cancelling
// one never takes Enter for itself. What the buttons do is the dialog's to connect.
struct ZuvClosingRow
{
    QHBoxLayout* row = nullptr;
    QPushButton* cancel = nullptr;
    QPushButton* confirm = nullptr;
};

ZuvClosingRow zuvClosingRow(QWidget* parent, const QString& cancelText, const QString& confirmText, bool confirmIsDefault = true);

} // namespace zuv
