#include "ui/table/zuv_table_dialogs.h"

#include <QCoro/QCoroSignal>
#include <QDialog>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>

namespace zuv {

namespace {

// Until the desktop's confirmation dialog is installed: a plain question box with "Da" focused.
QCoro::Task<bool> plainConfirm(QWidget* parent, QString title, QString text)
{
    QPointer<QMessageBox> box = new QMessageBox(parent ? parent->window() : nullptr);
    box->setWindowTitle(title);
    box->setText(text.isEmpty() ? title : text);
    QPushButton* yes = box->addButton(QStringLiteral("Da"), QMessageBox::YesRole);
    QPushButton* no = box->addButton(QStringLiteral("Ne"), QMessageBox::NoRole);
    box->setDefaultButton(yes);
    box->setEscapeButton(no);
    box->setObjectName(QStringLiteral("zuv-table-confirm"));
    bool answer = false;
    QObject::connect(yes, &QPushButton::clicked, box, [&answer] { answer = true; });
    box->open();
    co_await qCoro(box.data(), &QDialog::finished);
    if (box)
        box->deleteLater();
    co_return answer;
}

} // namespace

ZuvTableDialogs& ZuvTableDialogs::current()
{
    static ZuvTableDialogs dialogs{
        plainConfirm,
        [](QDialog* dialog, QWidget* parent) {
            if (!parent)
                return;
            QWidget* window = parent->window();
            dialog->adjustSize();
            dialog->move(window->geometry().center() - dialog->rect().center());
        },
    };
    return dialogs;
}

QCoro::Task<int> zuvExecDialog(QDialog* dialog, QWidget* parent)
{
    QPointer<QDialog> guard(dialog);
    // The result arrives through a queued call on the dialog, which a delete-on-close would drop:
    // the dialog goes only after its result is in.
    dialog->setAttribute(Qt::WA_DeleteOnClose, false);
    if (ZuvTableDialogs::current().place)
        ZuvTableDialogs::current().place(dialog, parent);
    dialog->setWindowModality(Qt::WindowModal);
    dialog->open();
    const int result = co_await qCoro(dialog, &QDialog::finished);
    if (guard)
        guard->deleteLater();
    co_return result;
}

} // namespace zuv
