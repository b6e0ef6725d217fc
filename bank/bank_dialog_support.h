#pragma once

// What the bank screens share: a grid column of one key, and a dialog opened modally whose
// answer is read once it has finished.

#include "ui/table/zuv_table_config.h"

#include <QCoro/QCoroSignal>
#include <QCoro/QCoroTask>
#include <QDialog>
#include <QPointer>

namespace zuv {

inline ZuvTableColumn bankColumn(const char* key, const char* title, double width, bool right = false)
{
    ZuvTableColumn c;
    c.key = QLatin1String(key);
    c.title = QString::fromUtf8(title);
    c.width = width;
    if (right)
        c.align = Qt::AlignRight | Qt::AlignVCenter;
    return c;
}

// Opens the dialog modally and completes with read(dialog) once it finished; the default answer
// when the dialog was destroyed meanwhile.
template <typename Answer, typename Dialog, typename Read>
QCoro::Task<Answer> bankShowModal(Dialog* created, Read read)
{
    QPointer<Dialog> dialog = created;
    dialog->open();
    co_await qCoro(dialog.data(), &QDialog::finished);
    Answer answer{};
    if (dialog) {
        answer = read(*dialog);
        dialog->deleteLater();
    }
    co_return answer;
}

} // namespace zuv
