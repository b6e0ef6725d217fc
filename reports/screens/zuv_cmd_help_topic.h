#pragma once

#include "ui/help/zuv_help_topic.h"

#include <QVariantMap>

namespace zuv {

// The help topic of a CMD dialog description: the program's own ("cmd." and NAME.CMD) when the
// outermost running program is a CMD file, else the dialog topic of its title in the context "cmd".
ZuvHelpTopic zuvCmdHelpTopic(const QVariantMap& question);

} // namespace zuv
