#pragma once

// What the setup dialog and the schema editor share: the local code list read as the posting
// engine reads it, the overwrite question of a template library entry and the template files.

#include "app/session/app_session.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QVariantMap>

#include <functional>

class QWidget;

namespace zuv {

// The rows of a local code list; an empty local copy is synchronised once before it is believed.
QCoro::Task<QList<QVariantMap>> autoPostingLocalDictionary(AppSession session, QString table);
// "Zameniti postojeći šablon?" with the entry's name: true only for "Da — zameni".
QCoro::Task<bool> autoPostingConfirmTemplateOverwrite(QWidget* context, QString name);

// The platform's chooser of template files ("JSON šablon", *.json); tests put their own. A path, or
// empty when none was chosen.
using AutoPostingTemplateFileChooser = std::function<QString(QWidget* owner, bool save, const QString& suggested)>;
AutoPostingTemplateFileChooser& autoPostingTemplateFileChooser();
// A template file's bytes: over 8 MiB "JSON šablon je prevelik.", an unreadable file its reason.
QByteArray autoPostingReadTemplateFile(const QString& path);
// Writes the bytes whole or not at all.
void autoPostingWriteTemplateFile(const QString& path, const QByteArray& bytes);

} // namespace zuv
