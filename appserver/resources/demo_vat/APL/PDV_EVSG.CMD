* Evidencije iz REKAPITULACIJE demo firme: za sada bez predloga ZE i EPP
PARAMETERS cAlias, cFajl, xRezerva, lNovo
SAVE_FARR(cFajl, '', {})
SAVE_FARR('/pdv/period_EV.VAR', '', {})
RETURN 'BEZ_PREDLOGA'
