* PDV_PRDK: one document's book and SEF sides compared Appendix 1 position by position.
*
PARAMETERS __DKK, __DKS, __DKTOLERANCE
*
__DKNORMALIZED := {{}, {}}
__DKUNMAPPED := .F.
FOR __DKSIDE := 1 TO 2
   __DKMEMBERS := IIF(__DKSIDE == 1, __DKK, __DKS)
   FOR __DKI := 1 TO LEN(__DKMEMBERS)
      __DKM := __DKMEMBERS[__DKI]
      *
      IF __DKSIDE == 1 .AND. EMPTY(__DKM[3])
         IF PDV_FASTCMD("PDV_PPAIR.CMD", __DKM, __DKK, __DKTOLERANCE)
            LOOP
         ENDIF
         __DKUNMAPPED := .T.
      ENDIF
      AADD(__DKNORMALIZED[__DKSIDE], {"DOC", "", __DKM[3], "", "", __DKM[6], __DKM[7], __DKM[8], __DKM[9], __DKM[10], __DKM[11]})
   NEXT
   *
NEXT
__DKKG := PDV_FASTCMD("PDV_PRDR.CMD", __DKNORMALIZED[1], "K")
__DKSG := PDV_FASTCMD("PDV_PRDR.CMD", __DKNORMALIZED[2], "S")
__DKPOSITIONS := {}
__DKSP := {}
__DKKP := {}
__DKSTEXT := ""
__DKKTEXT := ""
FOR __DKSIDE := 1 TO 2
   __DKGROUPS := IIF(__DKSIDE == 1, __DKSG, __DKKG)
   FOR __DKI := 1 TO LEN(__DKGROUPS)
      __DKG := __DKGROUPS[__DKI]
      __DKPOS := __DKG[3]
      IF .NOT. EMPTY(__DKPOS)
      *
         IF ASCAN(__DKPOSITIONS, {|X| X == __DKPOS}) == 0
            AADD(__DKPOSITIONS, __DKPOS)
         ENDIF
         __DKACTIVE := .NOT. EMPTY(__DKG[11])
         FOR __DKJ := 1 TO 5
            IF __DKG[6, __DKJ] != 0
               __DKACTIVE := .T.
            ENDIF
         NEXT
         IF __DKSIDE == 1
            IF ASCAN(__DKSP, {|X| X == __DKPOS}) == 0
               AADD(__DKSP, __DKPOS)
               __DKSTEXT := __DKSTEXT + IIF(EMPTY(__DKSTEXT), "", " / ") + __DKPOS
            ENDIF
         ELSE
            IF __DKACTIVE .AND. ASCAN(__DKKP, {|X| X == __DKPOS}) == 0
               AADD(__DKKP, __DKPOS)
               __DKKTEXT := __DKKTEXT + IIF(EMPTY(__DKKTEXT), "", " / ") + __DKPOS
            ENDIF
         ENDIF
      ENDIF
   NEXT
   *
NEXT
__DKCLASS := "Potrebna provera"
IF LEN(__DKKP) > 0 .AND. LEN(__DKSP) > 0
   __DKCLASS := "Odgovara"
   IF LEN(__DKKP) != LEN(__DKSP)
      __DKCLASS := "Razlicit stav"
   ENDIF
   FOR __DKI := 1 TO LEN(__DKKP)
      IF ASCAN(__DKSP, {|X| X == __DKKP[__DKI]}) == 0
         __DKCLASS := "Razlicit stav"
      ENDIF
   NEXT
ENDIF
IF __DKUNMAPPED
   __DKCLASS := "Potrebna provera"
ENDIF
*
__DKKSUM := {0, 0, 0, 0, 0}
__DKSSUM := {0, 0, 0, 0, 0}
__DKKM := {.F., .F., .F., .F., .F.}
__DKSM := {.F., .F., .F., .F., .F.}
__DKDIFF := {"", "", "", "", ""}
__DKDETAILS := {}
__DKDIFFERENT := .F.
__DKUNKNOWN := __DKUNMAPPED
__DKCOMPARED := 0
FOR __DKI := 1 TO LEN(__DKPOSITIONS)
   __DKPOS := __DKPOSITIONS[__DKI]
   __DKD := {"", "", "", "", ""}
   __DKP := ASCAN(__DKKG, {|X| X[3] == __DKPOS})
   __DKQ := ASCAN(__DKSG, {|X| X[3] == __DKPOS})
   IF __DKP > 0
      __DKKV := __DKKG[__DKP, 6]
      __DKKMASK := __DKKG[__DKP, 7]
      IF .NOT. EMPTY(__DKKG[__DKP, 11])
         __DKUNKNOWN := .T.
      ENDIF
   ELSE
      __DKKV := {0, 0, 0, 0, 0}
      __DKKMASK := {.F., .F., .F., .F., .F.}
   ENDIF
   __DKSV := {0, 0, 0, 0, 0}
   __DKSMASK := {.F., .F., .F., .F., .F.}
   IF __DKQ > 0
      __DKSV := __DKSG[__DKQ, 6]
      __DKSMASK := __DKSG[__DKQ, 7]
   ENDIF
   FOR __DKJ := 1 TO 5
      IF __DKKMASK[__DKJ]
         __DKKSUM[__DKJ] += __DKKV[__DKJ]
         __DKKM[__DKJ] := .T.
      ENDIF
      IF __DKSMASK[__DKJ]
         __DKSSUM[__DKJ] += __DKSV[__DKJ]
         __DKSM[__DKJ] := .T.
      ENDIF
      __DKPARTIAL := __DKQ > 0 .AND. __DKSG[__DKQ, 13, __DKJ] > 0 .AND. __DKSG[__DKQ, 14, __DKJ] > 0
      IF __DKKMASK[__DKJ] .AND. __DKSMASK[__DKJ] .AND. .NOT. __DKPARTIAL
         __DKCOMPARED += 1
         __DKD[__DKJ] := ROUND(__DKKV[__DKJ] - __DKSV[__DKJ], 2)
         IF ABS(__DKD[__DKJ]) > __DKTOLERANCE
            __DKDIFFERENT := .T.
         ENDIF
      ELSE
         IF __DKPARTIAL .OR. __DKKV[__DKJ] != 0 .OR. __DKSV[__DKJ] != 0
            __DKUNKNOWN := .T.
         ENDIF
         IF __DKJ <= 4
            __DKOTHER := IIF(__DKJ == 1, 2, IIF(__DKJ == 2, 1, IIF(__DKJ == 3, 4, 3)))
            IF __DKKV[__DKOTHER] != 0 .OR. __DKSV[__DKOTHER] != 0
               __DKUNKNOWN := .T.
            ENDIF
         ENDIF
      ENDIF
      *
      *
      *
   NEXT
   AADD(__DKDETAILS, {__DKPOS, __DKKV, __DKKMASK, __DKSV, __DKSMASK, __DKD})
   *
NEXT
__DKAMOUNT := "Slaze se"
IF __DKUNKNOWN .OR. __DKCOMPARED == 0
   __DKAMOUNT := "Nepotpun podatak"
ENDIF
IF __DKDIFFERENT
   __DKAMOUNT := "Razlika"
ENDIF
IF __DKCLASS == "Razlicit stav"
   __DKAMOUNT := "Po razlicitim P1 stavovima"
ENDIF
IF __DKCLASS == "Odgovara" .AND. .NOT. __DKUNKNOWN
   FOR __DKJ := 1 TO 5
      IF __DKKM[__DKJ] .AND. __DKSM[__DKJ]
         __DKDIFF[__DKJ] := ROUND(__DKKSUM[__DKJ] - __DKSSUM[__DKJ], 2)
      ENDIF
   NEXT
ENDIF
RETURN {__DKCLASS, __DKAMOUNT, __DKKSUM, __DKKM, __DKSSUM, __DKSM, __DKDIFF, __DKDETAILS, __DKSTEXT, __DKKTEXT}
