#pragma once

// Posting rules (schemas) as the engine reads them: the partner key every comparison goes through,
// a rule resolved for the chosen application, the synthetic rules of the outgoing setup, and the
// firm's numbering command that gives an outgoing goods document its warehouse and number.

#include "auto_posting/engine/auto_posting_local_engine.h"

#include <optional>

namespace zuv {

// The PIB with a leading "RS" before exactly nine digits dropped, optionally ":" and the JBKJS.
QString postingPartnerKey(const ZuvValue& value);
// A copy of the rule with `destination` = the application ("F" or "R"; none: the rule's own) and
// `vnal` = the order kind for it.
ZuvRecord postingRuleForApplication(const ZuvRecord& rule, const QString& application = {});
// The rules with the outgoing setup's synthetic rules of the partner added; explicit rules win.
ZuvList outgoingSetupRules(const ZuvList& rules, const ZuvRecord& setup, const ZuvValue& partner);
// Whether the warehouse is left to the numbering command (absent, blank or "****").
bool outgoingUsesCmd(const ZuvValue& warehouse);

struct OutgoingNumbering
{
    std::optional<QString> number; // none: the server gives the next number
    QString warehouse;
};
// Runs the numbering command (`exists`, `file`, `text`, `variables`) for the invoice number.
OutgoingNumbering runOutgoingNumbering(const QString& invoiceNumber, const ZuvRecord& numbering);

struct OutgoingTarget
{
    std::optional<QString> number;
    ZuvRecord rule;
};
OutgoingTarget outgoingTarget(const ZuvRecord& rule, const ZuvRecord& sourceSettings, const QString& invoiceNumber,
                              const ZuvList& warehouses);

} // namespace zuv
