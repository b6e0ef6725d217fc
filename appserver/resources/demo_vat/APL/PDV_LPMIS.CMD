* Potvrdjena nedostajuca dokumenta sacuvane prijave demo firme: nema ih
PARAMETERS oPdv, aAnalitika, xRezerva
RETURN {.T., {}, '', {}}
