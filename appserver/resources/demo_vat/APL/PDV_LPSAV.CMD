* Cuvanje predloga Priloga 1 demo firme uz obradu perioda
PARAMETERS cBaza, aPredlog
SAVE_FARR(cBaza + '_LP.VAR', '', aPredlog)
RETURN {.T., '', ''}
