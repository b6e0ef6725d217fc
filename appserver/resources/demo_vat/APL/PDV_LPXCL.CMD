* Predlog Priloga 1 demo firme bez potvrdjenih nedostajucih dokumenata
PARAMETERS aPredlog, aNedostaje
RETURN {.T., aPredlog[5], '', aNedostaje[2]}
