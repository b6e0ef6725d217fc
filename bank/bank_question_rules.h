#pragma once

// When a user's answer settles an open question of a statement's posting proposal: which partner
// the item belongs to and which document of theirs it settles. The statement dialog and the
// matching dialogs decide with these rules alone, without asking the server.

#include <QJsonObject>
#include <QString>

#include <optional>

namespace zuv {

// True when the choice resolves the question: a determined account, a partner among the
// candidates (or none where none is required), and a document that is the item's own reference,
// one of the partner's open documents, or typed by hand where that is allowed.
bool bankQuestionResolved(const QJsonObject& question, const std::optional<QJsonObject>& choice);

// The choice made by picking a partner: their one suggested document, the item's own reference
// when none is suggested, and no document when several are (the user then picks one).
QJsonObject bankChoiceForPartner(const QJsonObject& question, const QString& partnerCode);

// The service's own answer to a question, when it suggests both a partner and a document: the
// item's own reference kept, or one of the partner's open documents chosen.
std::optional<QJsonObject> bankSuggestedChoice(const QJsonObject& question);

} // namespace zuv
