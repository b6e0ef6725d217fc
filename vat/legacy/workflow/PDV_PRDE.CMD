* Jednakost dva kljuca (broj dokumenta, PIB, SEF ID) do zavrsnih praznina
* Ne-tekst nikad nije jednak, ni NIL sa NIL ni isti brojevi
PARAMETERS __DEA, __DEB
IF VALTYPE(__DEA) != "C" .OR. VALTYPE(__DEB) != "C"
   RETURN .F.
ENDIF
__DEN := MAX(LEN(__DEA), LEN(__DEB))
IF __DEN > 0
   FOR __DEI := 1 TO __DEN
      __DECA := " "
      IF __DEI <= LEN(__DEA)
         __DECA := SUBSTR(__DEA, __DEI, 1)
      ENDIF
      __DECB := " "
      IF __DEI <= LEN(__DEB)
         __DECB := SUBSTR(__DEB, __DEI, 1)
      ENDIF
      IF __DECA != __DECB
         RETURN .F.
      ENDIF
   NEXT
ENDIF
RETURN .T.
