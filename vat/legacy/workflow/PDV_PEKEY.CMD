* Kljuc potvrde EPP jednog reda knjige: red 1-7, spojeni iznosi po sifri, POPDV stav
PARAMETERS __PKROW
IF VALTYPE(__PKROW) != "A"
   RETURN {}
ENDIF
IF LEN(__PKROW) < 12
   RETURN {}
ENDIF
__PKPAIRS := {}
IF LEN(__PKROW[9]) > 0
   FOR __PKI := 1 TO LEN(__PKROW[9])
      __PKPAIR := __PKROW[9, __PKI]
      __PKAT := ASCAN(__PKPAIRS, {|X| X[1] == __PKPAIR[1]})
      IF __PKAT == 0
         AADD(__PKPAIRS, {__PKPAIR[1], __PKPAIR[2]})
      ELSE
         __PKPAIRS[__PKAT, 2] := __PKPAIRS[__PKAT, 2] + __PKPAIR[2]
      ENDIF
   NEXT
ENDIF
RETURN {__PKROW[1], __PKROW[2], __PKROW[3], __PKROW[4], __PKROW[5], __PKROW[6], __PKROW[7], __PKPAIRS, __PKROW[12]}
