#pragma once

// The template files and library entries of posting rules and of the outgoing-invoice setup: one
// format {"version": 1, "rules": [...]} with rules in their portable form. Widget-free, so the
// setup dialog, the rule editor and the server read and check templates the same way. Failures
// are AppError with the text the screen shows. Expressions (`amount`, `condition`) are carried as
// text and never run here.

#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>

namespace zuv {

// The most bytes a template file or the whole stored library may have.
constexpr qsizetype kAutoPostingTemplateMaxBytes = 8 * 1024 * 1024;

// The four invoice types in the order every template walks them.
const QStringList& autoPostingTemplateTypes();

// The outgoing setup's template of the draft values (the OUT keys), checked by the import before
// it is returned, so that nothing is written that would not load again.
QJsonObject exportOutgoingSetupTemplate(const QVariantMap& values);
// A decoded template to the OUT draft keys it sets (per type: destination, the order kinds,
// warehouse, document kind, sign, order method and its entry rows).
QVariantMap importOutgoingSetupTemplate(const QJsonValue& document);
// The same from the file's text (over 8 MiB in UTF-8 refused, then parsed and imported).
QVariantMap decodeOutgoingSetupTemplate(const QByteArray& utf8);

// The text of a template: two-space indented (the outgoing setup's files) or compact (rule
// template files), the keys of a rule and an entry in the order the formats give them.
QByteArray autoPostingTemplateText(const QJsonValue& value, bool indented);

// The eleven keys of a rule that travel in a template, in their order; partner, name and id never.
QVariantMap autoPostingPortableRule(const QVariantMap& rule);
QVariantList autoPostingPortableRules(const QVariantList& rules);
// The rules of a template indexed by type when they are four valid rules of the four types
// (destination "F" or "R", a text `vnal`, a list `entries`); else fails with "Šablon mora sadržati
// ispravne postavke za sva četiri tipa.".
QHash<QString, QVariantMap> autoPostingRuleTemplate(const QVariantList& rules);
// A rule template file's rules: over 8 MiB "JSON šablon je prevelik.", another version than the
// number 1 "Nepodržana verzija šablona.", text that is no JSON object the parser's message.
QVariantList decodeRuleTemplateFile(const QByteArray& utf8);
// The file text of portable rules, without indentation.
QByteArray encodeRuleTemplateFile(const QVariantList& portableRules);

// The standard rows of the four types from the legacy binary variable string of the application
// asset (pairs [type, rows], each row [mode, category, rate, account, side, amount, condition]):
// the decoder's own failures pass, a type without rows fails with "Šablon mora sadržati sva četiri
// tipa dokumenta.".
QHash<QString, QVariantList> decodeStandardRuleTemplate(const QByteArray& bytes);
// The bytes of the built-in asset "assets/ERAC_URK.VAR".
QByteArray autoPostingStandardTemplateAsset();

// The server's check of a whole library before it is stored: a list of {"name": text of at most
// 100 characters, "rules": a template of the four types}, at most 8 MiB as compact JSON. Answers
// the list as stored (each entry's name and its portable rules).
QJsonArray checkedAutoPostingTemplateLibrary(const QJsonValue& templates);

} // namespace zuv
