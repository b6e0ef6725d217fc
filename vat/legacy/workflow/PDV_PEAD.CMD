* Potvrda EPP (storno odbitka) za jedan red knjige
* Vraca {status 0/-1/1, PDV opste stope, PDV posebne stope, tekst, veza sa originalom}
PARAMETERS __PAROW, __PAEVENTS
__PAOUT := {0, 0, 0, "", {}}
IF VALTYPE(__PAEVENTS) != "A"
   RETURN __PAOUT
ENDIF
__PAKEY := PDV_FASTCMD("PDV_PEKEY.CMD", __PAROW)
IF LEN(__PAKEY) == 0 .OR. LEN(__PAEVENTS) == 0
   RETURN __PAOUT
ENDIF
__PAMATCHES := {}
__PASTALE := .F.
__PASTALEWHY := ""
FOR __PAI := 1 TO LEN(__PAEVENTS)
   __PAE := __PAEVENTS[__PAI]
   IF VALTYPE(__PAE) != "A"
      LOOP
   ENDIF
   IF LEN(__PAE) < 6
      LOOP
   ENDIF
   IF LEN(__PAE[1]) != 9
      LOOP
   ENDIF
   __PASAME := .T.
   FOR __PAJ := 1 TO 7
      IF !(__PAE[1, __PAJ] == __PAKEY[__PAJ])
         __PASAME := .F.
      ENDIF
   NEXT
   IF __PASAME
      __PACMP := PDV_FASTCMD("PDV_PEKC.CMD", __PAE[1], __PAKEY)
      IF __PACMP[1]
         AADD(__PAMATCHES, __PAE)
      ELSE
         __PASTALE := .T.
         __PASTALEWHY := __PACMP[2]
      ENDIF
   ENDIF
NEXT
IF __PASTALE
   RETURN {-1, 0, 0, "Promenjen izvor EPP dogadjaja: " + __PASTALEWHY, {}}
ENDIF
IF LEN(__PAMATCHES) > 1
   RETURN {-1, 0, 0, "Postoji vise potvrda za isti izvor EPP dogadjaja; proveriti duple potvrde.", {}}
ENDIF
IF LEN(__PAMATCHES) == 0
   RETURN __PAOUT
ENDIF
__PAE := __PAMATCHES[1]
IF __PAE[2] != "STORNO_ODBITAK" .OR. __PAROW[1] != "UR" .OR. LOWER(ALLTRIM(__PAROW[12])) != "8a.5"
   RETURN {-1, 0, 0, "Potvrda EPP ne odgovara vrsti knjizenja.", {}}
ENDIF
IF LEN(__PAE[3]) != 4
   RETURN {-1, 0, 0, "Nedostaje potvrda veze sa originalnim racunom.", {}}
ENDIF
IF __PAE[3, 1] != "UR" .OR. EMPTY(__PAE[3, 2]) .OR. EMPTY(__PAE[3, 3]) .OR. !(__PAE[3, 4] == __PAROW[5])
   RETURN {-1, 0, 0, "Veza originalnog racuna i partnera nije potvrdjena.", {}}
ENDIF
__PATAX := {0, 0}
IF LEN(__PAROW[9]) > 0
   FOR __PAI := 1 TO LEN(__PAROW[9])
      __PAPAIR := __PAROW[9, __PAI]
      IF __PAPAIR[1] == "8a.5:2"
         __PATAX[1] += __PAPAIR[2]
      ENDIF
      IF __PAPAIR[1] == "8a.5:4"
         __PATAX[2] += __PAPAIR[2]
      ENDIF
   NEXT
ENDIF
IF __PATAX[1] > 0 .OR. __PATAX[2] > 0
   RETURN {-1, 0, 0, "Storno odbitka ima pozitivan PDV; potvrda nije primenjena.", {}}
ENDIF
RETURN {1, __PATAX[1], __PATAX[2], __PAE[4], __PAE[3]}
