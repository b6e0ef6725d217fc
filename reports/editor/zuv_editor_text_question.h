#pragma once

#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

class QWidget;

namespace zuv {

// A question over the editor with one text field ("Otvori definiciju", the MASTER password).
struct ZuvEditorTextQuestion
{
    QString objectName;
    QString title;
    QString text;
    QString label;
    QString fieldName;
    QString initial;
    QString accept;
    bool password = false;
    bool barrierDismissible = true;
};

// The text typed when the question was confirmed (its button or Enter), nothing when it was closed
// otherwise.
QCoro::Task<std::optional<QString>> askZuvEditorText(QWidget* context, ZuvEditorTextQuestion question);

} // namespace zuv
