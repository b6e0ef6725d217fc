* Jednakost dve vrednosti po strukturi i sadrzaju, obilazak u sirinu bez rekurzije
PARAMETERS __WEA, __WEB
__WEQUEUE := {{__WEA, __WEB}}
__WEAT := 1
DO WHILE __WEAT <= LEN(__WEQUEUE)
   __WELEFT := __WEQUEUE[__WEAT, 1]
   __WERIGHT := __WEQUEUE[__WEAT, 2]
   IF VALTYPE(__WELEFT) != VALTYPE(__WERIGHT)
      RETURN .F.
   ENDIF
   IF VALTYPE(__WELEFT) == "A"
      IF LEN(__WELEFT) != LEN(__WERIGHT)
         RETURN .F.
      ENDIF
      IF LEN(__WELEFT) > 0
         FOR __WEI := 1 TO LEN(__WELEFT)
            AADD(__WEQUEUE, {__WELEFT[__WEI], __WERIGHT[__WEI]})
         NEXT
      ENDIF
   ELSE
      IF VALTYPE(__WELEFT) == "O" .OR. VALTYPE(__WELEFT) == "B"
         RETURN .F.
      ENDIF
      IF !(__WELEFT == __WERIGHT)
         RETURN .F.
      ENDIF
   ENDIF
   __WEAT += 1
ENDDO
RETURN .T.
