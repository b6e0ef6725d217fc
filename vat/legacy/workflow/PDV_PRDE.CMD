* Jednakost dva kljuca (broj dokumenta, PIB, SEF ID) do zavrsnih praznina
* Ne-tekst nikad nije jednak, ni NIL sa NIL ni isti brojevi
* Kraci tekst se dopuni prazninama do duzine duzeg, pa se uporede u jednom koraku
PARAMETERS __DEA, __DEB
IF VALTYPE(__DEA) != "C" .OR. VALTYPE(__DEB) != "C"
   RETURN .F.
ENDIF
__DEN := MAX(LEN(__DEA), LEN(__DEB))
RETURN PADR(__DEA, __DEN) == PADR(__DEB, __DEN)
