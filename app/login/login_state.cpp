/*
 * Gives the trimmed operator and user ids of the login; a previous session decides even when its
 * id is blank, and the login reply is read only without one.
 */
#include "app/login/login_state.h"

#include "app/session/login_http.h"

namespace zuv {

QString LoginState::loginOperId() const
{
    return (previous ? previous->operId : replyText(loginReply, {"oper_id"})).trimmed();
}

QString LoginState::loginUserId() const
{
    return (previous ? previous->userId : replyText(loginReply, {"user_id"})).trimmed();
}

} // namespace zuv
