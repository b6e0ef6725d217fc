* Iznos iz teksta: {ispravan, broj}; prazno je 0, zarez i tacka vaze kao decimalni znak
PARAMETERS __WNTEXT
IF VALTYPE(__WNTEXT) == "N"
   RETURN {.T., __WNTEXT}
ENDIF
IF VALTYPE(__WNTEXT) != "C"
   RETURN {.F., 0}
ENDIF
__WNT := STRTRAN(ALLTRIM(__WNTEXT), ",", ".")
IF EMPTY(__WNT)
   RETURN {.T., 0}
ENDIF
__WNDOTS := 0
__WNDIGITS := 0
FOR __WNI := 1 TO LEN(__WNT)
   __WNC := SUBSTR(__WNT, __WNI, 1)
   DO CASE
   CASE __WNC $ "0123456789"
      __WNDIGITS += 1
   CASE __WNC == "."
      __WNDOTS += 1
   CASE !(__WNI == 1 .AND. __WNC $ "+-")
      RETURN {.F., 0}
   ENDCASE
NEXT
IF __WNDIGITS == 0 .OR. __WNDOTS > 1
   RETURN {.F., 0}
ENDIF
RETURN {.T., VAL(__WNT)}
