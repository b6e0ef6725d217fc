#include "app/shell/zuv_app_entry.h"

#include <QLabel>
#include <QWidget>

namespace zuv {

void zuvAppMain(const ZuvHostContext& context)
{
    auto* root = new QLabel(QStringLiteral("ZUV WEB"));
    root->setAlignment(Qt::AlignCenter);
    context.setContent(root);
}

} // namespace zuv
