* Lista ulaznih racuna perioda kako je sacuvana (redovi SEF liste)
PARAMETERS __ECROWS
IF VALTYPE(__ECROWS) != "A"
   RETURN {}
ENDIF
RETURN __ECROWS
