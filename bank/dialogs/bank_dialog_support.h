#pragma once

// What the bank screens share: a grid column of one key, and a dialog opened modally whose
// answer is read once it has finished.

#include "app/session/app_session.h"
#include "ui/table/zuv_table_config.h"

#include <QCoro/QCoroSignal>
#include <QCoro/QCoroTask>
#include <QCloseEvent>
#include <QDialog>
#include <QKeyEvent>
#include <QJsonObject>
#include <QPointer>

namespace zuv {

struct ZuvHelpTopic;

// The help of the statement and matching dialogs: the bank part of the auto-posting setup.
const ZuvHelpTopic& bankHelpTopic();

// A bank dialog: Esc closes it (or runs its own way out) and neither Esc nor the close control
// does anything while it works.
class BankDialog : public QDialog
{
public:
    using QDialog::QDialog;

protected:
    virtual bool working() const { return false; }
    virtual void escape() { reject(); }
    // Before the close control closes the idle dialog.
    virtual void closing() {}

    void keyPressEvent(QKeyEvent* event) override
    {
        if (event->key() != Qt::Key_Escape) {
            QDialog::keyPressEvent(event);
            return;
        }
        event->accept();
        if (!working())
            escape();
    }
    void closeEvent(QCloseEvent* event) override
    {
        if (working()) {
            event->ignore();
            return;
        }
        closing();
        QDialog::closeEvent(event);
    }
};

// A fresh read of the BANK settings of the automatic posting service, never its cached answer.
QCoro::Task<QJsonObject> bankFreshSettings(AppSession session);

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
