#pragma once

#include "app/session/app_session.h"

#include <QCoro/QCoroTask>
#include <QVariantMap>
#include <QWidget>

namespace zuv {

// The first article of the goods list, when the fiscal sales import needs one: the article the
// server proposes ("name", "ean", "unit") opens in the edit dialog as a new article with the code
// 0000000000001; a confirmed one is saved on the server and the goods list reloaded. True when it
// was saved; AppError "Nemate pravo dodavanja prvog artikla." without the rights to add.
QCoro::Task<bool> createFirstFiscalArticle(QWidget* context, AppSession session, QVariantMap article);

} // namespace zuv
