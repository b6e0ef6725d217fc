* PDV_PRX: one formula of the VAT scheme (statement:column and #name terms) over the
* POPDV statements of the calculation and the rule values.
PARAMETERS __PXEXPR, __PXPO, __PXRK, __PXRKERROR
IF VALTYPE(__PXRK) <> "A"
   __PXRK := {}
ENDIF
IF VALTYPE(__PXRKERROR) <> "C"
   __PXRKERROR := ""
ENDIF
__PXS := LOWER(STRTRAN(ALLTRIM(__PXEXPR), " ", ""))
IF EMPTY(__PXS)
   RETURN {.F., 0, "Nije podeseno poredjenje"}
ENDIF
__PXTOTAL := 0
__PXISSUE := ""
__PXAT := 1
__PXSIGN := 1
IF LEFT(__PXS, 1) == "-"
   __PXSIGN := -1
   __PXAT := 2
ELSE
   IF LEFT(__PXS, 1) == "+"
      __PXAT := 2
   ENDIF
ENDIF
IF __PXAT > LEN(__PXS)
   RETURN {.F., 0, "Nedostaje stav:kolona"}
ENDIF
DO WHILE __PXAT <= LEN(__PXS)
   __PXTOKEN := ""
   DO WHILE __PXAT <= LEN(__PXS)
      __PXCH := SUBSTR(__PXS, __PXAT, 1)
      IF __PXCH $ "+-"
         EXIT
      ENDIF
      __PXTOKEN := __PXTOKEN + __PXCH
      __PXAT := __PXAT + 1
   ENDDO
   IF LEFT(__PXTOKEN, 1) == "#"
      IF LEN(__PXTOKEN) < 2
         RETURN {.F., 0, "Nedostaje naziv iza #"}
      ENDIF
      IF .NOT. EMPTY(__PXRKERROR)
         __PXISSUE := __PXRKERROR
      ENDIF
      FOR __PXJ := 2 TO LEN(__PXTOKEN)
         IF .NOT. (SUBSTR(__PXTOKEN, __PXJ, 1) $ "0123456789abcdefghijklmnopqrstuvwxyz.")
            RETURN {.F., 0, "Nedozvoljena #oznaka: " + __PXTOKEN}
         ENDIF
      NEXT
      __PXN := ASCAN(__PXRK, {|X| LOWER(X[1]) == __PXTOKEN})
      IF __PXN == 0
         IF EMPTY(__PXRKERROR)
            RETURN {.F., 0, "Nema oznake u rekapitulaciji: " + UPPER(__PXTOKEN)}
         ENDIF
      ELSE
         IF LEN(__PXRK[__PXN]) >= 3
            IF .NOT. EMPTY(__PXRK[__PXN, 3]) .AND. EMPTY(__PXISSUE)
               __PXISSUE := __PXRK[__PXN, 3]
            ENDIF
         ENDIF
         __PXTOTAL += __PXSIGN * __PXRK[__PXN, 2]
      ENDIF
   ELSE
      __PXCOLON := AT(":", __PXTOKEN)
      IF __PXCOLON < 2 .OR. __PXCOLON != LEN(__PXTOKEN) - 1
         RETURN {.F., 0, "Neispravno stav:kolona: " + __PXTOKEN}
      ENDIF
      __PXPOS := LEFT(__PXTOKEN, __PXCOLON - 1)
      __PXCOL := RIGHT(__PXTOKEN, 1)
      IF .NOT. (__PXCOL $ "123456789")
         RETURN {.F., 0, "Kolona mora biti 1-9: " + __PXTOKEN}
      ENDIF
      FOR __PXJ := 1 TO LEN(__PXPOS)
         IF .NOT. (SUBSTR(__PXPOS, __PXJ, 1) $ "0123456789abcdefghijklmnopqrstuvwxyz.")
            RETURN {.F., 0, "Nedozvoljen znak: " + __PXTOKEN}
         ENDIF
      NEXT
      __PXN := ASCAN(__PXPO, {|X| LOWER(X[1]) == __PXPOS})
      IF __PXN == 0
         RETURN {.F., 0, "Nepoznata POPDV pozicija: " + __PXPOS}
      ENDIF
      IF __PXPO[__PXN, 3]
         RETURN {.F., 0, "Dupla POPDV pozicija u obracunu: " + __PXPOS}
      ENDIF
      __PXTOTAL += __PXSIGN * __PXPO[__PXN, 2, VAL(__PXCOL)]
   ENDIF
   IF __PXAT <= LEN(__PXS)
      __PXSIGN := IIF(SUBSTR(__PXS, __PXAT, 1) == "-", -1, 1)
      __PXAT := __PXAT + 1
      IF __PXAT > LEN(__PXS)
         RETURN {.F., 0, "Nedostaje pozicija posle znaka"}
      ENDIF
   ENDIF
ENDDO
IF .NOT. EMPTY(__PXISSUE)
   RETURN {.F., 0, __PXISSUE, .T.}
ENDIF
RETURN {.T., __PXTOTAL, ""}
