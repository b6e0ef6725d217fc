#pragma once

#include <QJsonObject>

#include <optional>

namespace zuv {

// The depreciation of one fixed asset on one date, in exact decimals. The workstation and the
// server run this same code over the same rows, so their amounts and day counts agree to the
// cent and a doctored row is caught by comparison.
//
// `input` carries `activation` (yyyy-MM-dd), `quantity`, `debit` (purchase value), `credit` (value
// written off), `residual`, `previous` (already booked), `rate` (percent a year) as numbers or
// decimal texts (missing reads as 0), `explicit_activation` and `group_name`; every key is kept.
// `parameters` carries `date`, `activation_from`/`activation_to` (empty for no bound), `basis`
// ("purchase" or the present value), `group` ("rvg" for tax groups), `daily`, `deduct_previous`,
// `include_zero` and `year_days`.
//
// Answers the input with `basis` and `amount` (two decimals) and `days` set, or none when the
// asset gives no depreciation. Fails with AppError "Negativna rezidualna vrednost ili stopa." for
// a negative residual value or rate, with the decimal's own errors ("Neispravan decimalni broj",
// "Deljenje nulom") and with "Neispravan datum: " and the text for a date that does not read.
std::optional<QJsonObject> robAmortizationRow(const QJsonObject& input, const QJsonObject& parameters);

} // namespace zuv
