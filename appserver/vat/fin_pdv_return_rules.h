#pragma once

// What a VAT return and an individual record must be beyond their sums: a return holds every
// total of its form, its Appendix 2 lies within what the form takes it from, its 2027 data are
// submitted after the period, and an individual record names its calculation. Each check gives
// the path and reason of its refusal, or none.

#include "vat/workflow/pdv_record_totals.h"

#include <QDate>
#include <QJsonObject>
#include <QString>

#include <optional>

namespace zuv::appserver::pdv {

// Every total of the return form the document lacks, derived from its positions and written in.
void completeReturn(QJsonObject& document);

// A return's Appendix 2, when it has one: no amount below zero or beyond the field's 13 digits
// before the paras, its total stated, and that total no more than the turnover 3.1 + 9.1 + 9.3
// that 9.5 takes it from (read from the completed return).
std::optional<PdvRecordProblem> appendixTwoProblem(const QJsonObject& document);

// The 2027 data are submitted once the tax period is over: a date after `periodEnd`.
std::optional<QString> submissionDateProblem(const QString& date, const QDate& periodEnd);

// An individual record names its calculation: a number that is not blank and has no control
// character.
std::optional<QString> calculationNumberProblem(const QString& number);

} // namespace zuv::appserver::pdv
