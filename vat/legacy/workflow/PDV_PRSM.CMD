* PDV_PRSM: the confirmed amounts of one field summed over the items of a position,
* with how sure the sum is (an empty field is no zero).
*
PARAMETERS __SUMEMBERS, __SUPOSITION, __SUFIELD
__SUSUM := 0
__SUKNOWN := 0
__SUUNKNOWN := 0
__SUUNASSIGNED := 0
__SUACTIVE := .F.
IF VALTYPE(__SUMEMBERS) <> "A"
   RETURN {.F., 0, "Nedostaju izvorne analiticke stavke.", 0, 0, 0, .F.}
ENDIF
IF LEN(__SUMEMBERS) > 0
   FOR __SUI := 1 TO LEN(__SUMEMBERS)
      __SUM := __SUMEMBERS[__SUI]
      IF EMPTY(__SUM[3])
         __SUUNASSIGNED := __SUUNASSIGNED + 1
      ENDIF
      IF __SUM[3] == __SUPOSITION
         IF __SUM[7, __SUFIELD] .AND. VALTYPE(__SUM[6, __SUFIELD]) == "N"
            __SUSUM := __SUSUM + __SUM[6, __SUFIELD]
            __SUKNOWN := __SUKNOWN + 1
            IF __SUM[6, __SUFIELD] != 0
               __SUACTIVE := .T.
            ENDIF
         ELSE
            __SUUNKNOWN := __SUUNKNOWN + 1
         ENDIF
      ENDIF
   NEXT
ENDIF
__SUISSUE := ""
IF __SUUNKNOWN > 0
   __SUISSUE := "Nepotvrdjenih iznosa stavki za ovo polje: " + LTRIM(STR(__SUUNKNOWN)) + "."
ENDIF
*
IF __SUKNOWN == 0
   __SUISSUE := __SUISSUE + " Nema potvrdjenih iznosa za ovo polje; prazan podatak nije nula."
ENDIF
RETURN {EMPTY(__SUISSUE), ROUND(__SUSUM, 2), __SUISSUE, __SUKNOWN, __SUUNKNOWN, __SUUNASSIGNED, __SUACTIVE}
