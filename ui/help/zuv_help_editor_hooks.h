#pragma once

// What tests answer in place of the system's file dialogs and the host's clipboard (set through
// ZuvHelpEditor's static setters); unset, the editor and its toolbar use the real ones.

#include "ui/help/zuv_help_editor.h"

#include <QString>

#include <functional>

class QWidget;

namespace zuv::help_editor {

std::function<QString(QWidget*)>& filePicker();
std::function<QString(QWidget*, bool)>& rtfFilePicker();
ZuvHelpEditor::ClipboardReader& clipboardReader();

} // namespace zuv::help_editor
