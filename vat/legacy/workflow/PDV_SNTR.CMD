* Trag poslatih evidencija: {strana EPP, strana ZE, napomene}
PARAMETERS __TRBASE, __TRCTX, __TRROWS, __TRSENT, __TRT, __TRZ
__TRNOTES := {}
IF LEN(__TRSENT) == 0
   AADD(__TRNOTES, "Za period nema poslatih EPP ni zbirnih evidencija u registru.")
ENDIF
RETURN {IIF(VALTYPE(__TRT) == "A", __TRT, {}), IIF(VALTYPE(__TRZ) == "A", __TRZ, {}), __TRNOTES}
