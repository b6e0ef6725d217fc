#pragma once

// The VAT page's yes/no question, as the calculation asks it: a dialog only its two buttons (or
// Escape, which answers no) close, "Ne" then "Da"; for a question about a missing VAT
// configuration ("PDV konfiguracija ...") "Odustani" then "Koristi podrazumevane parametre". The
// focus starts on the yes button when yes is the default, else on the no button.

#include <QString>
#include <QWidget>

#include <qcoro/qcorotask.h>

namespace zuv {

QCoro::Task<bool> showPdvQuestionDialog(QWidget* parent, QString question, bool defaultYes);

} // namespace zuv
