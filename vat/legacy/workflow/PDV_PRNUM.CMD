* Iznos iz teksta analitike: {ispravan, broj}; prazno je 0, zarez i tacka vaze kao decimalni znak
PARAMETERS __NMTEXT
IF VALTYPE(__NMTEXT) == "N"
   RETURN {.T., __NMTEXT}
ENDIF
IF VALTYPE(__NMTEXT) != "C"
   RETURN {.F., 0}
ENDIF
__NMT := STRTRAN(ALLTRIM(__NMTEXT), ",", ".")
IF EMPTY(__NMT)
   RETURN {.T., 0}
ENDIF
__NMDOTS := 0
__NMDIGITS := 0
FOR __NMI := 1 TO LEN(__NMT)
   __NMC := SUBSTR(__NMT, __NMI, 1)
   DO CASE
   CASE __NMC $ "0123456789"
      __NMDIGITS += 1
   CASE __NMC == "."
      __NMDOTS += 1
   CASE !(__NMI == 1 .AND. __NMC $ "+-")
      RETURN {.F., 0}
   ENDCASE
NEXT
IF __NMDIGITS == 0 .OR. __NMDOTS > 1
   RETURN {.F., 0}
ENDIF
RETURN {.T., VAL(__NMT)}
