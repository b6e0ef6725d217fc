* Iznos jednog polja evidencije {poznat, iznos}: iz redova predloga ili iz poslatih stavki
PARAMETERS __FVROWS, __FVPOS, __FVFIELD, __FVSENT
IF __FVSENT
   __FVAT := ASCAN(__FVROWS, {|X| X[1] == __FVPOS .AND. X[2] == __FVFIELD})
   IF __FVAT > 0
      RETURN {__FVROWS[__FVAT, 4], __FVROWS[__FVAT, 3]}
   ENDIF
   __FVAT := ASCAN(__FVROWS, {|X| X[1] == __FVPOS .AND. X[2] == 5})
   IF __FVAT > 0 .AND. (__FVFIELD == 2 .OR. __FVFIELD == 4)
      RETURN {__FVROWS[__FVAT, 4], IIF(__FVFIELD == 2, __FVROWS[__FVAT, 3], 0)}
   ENDIF
   RETURN {.F., NIL}
ENDIF
__FVAT := ASCAN(__FVROWS, {|X| X[1] == __FVPOS})
IF __FVAT == 0
   RETURN {.T., 0}
ENDIF
IF __FVFIELD == 5
   IF VALTYPE(__FVROWS[__FVAT, 3]) != "N" .OR. VALTYPE(__FVROWS[__FVAT, 5]) != "N"
      RETURN {.F., NIL}
   ENDIF
   RETURN {.T., __FVROWS[__FVAT, 3] + __FVROWS[__FVAT, 5]}
ENDIF
RETURN {VALTYPE(__FVROWS[__FVAT, 1 + __FVFIELD]) == "N", __FVROWS[__FVAT, 1 + __FVFIELD]}
