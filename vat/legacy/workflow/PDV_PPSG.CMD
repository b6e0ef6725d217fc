* Predlog oznake raspodele {PPP:kod} za jedan upareni dokument: samo kada probna projekcija
* stavke naloga sa oznakom daje sve pozicije i iznose analitike SEF
PARAMETERS __PSR, __PSCONTEXT, __PSTOLERANCE
IF !(__PSR[1] == "Uparen") .OR. __PSR[3] == "ZE" .OR. __PSR[3] == "EP"
   RETURN {"", ""}
ENDIF
IF VALTYPE(__PSCONTEXT) != "A"
   RETURN {"", ""}
ENDIF
IF LEN(__PSCONTEXT) < 6 .OR. LEN(__PSR[14]) == 0 .OR. LEN(__PSR[15]) == 0
   RETURN {"", ""}
ENDIF
__PSRAW := {}
FOR __PSI := 1 TO LEN(__PSR[14])
   IF !PDV_PULSE("Provera predloga VK oznake")
      RETURN NIL
   ENDIF
   __PSM := __PSR[14, __PSI]
   IF VALTYPE(__PSM[9]) != "A"
      RETURN {"", ""}
   ENDIF
   IF LEN(__PSM[9]) < 15
      RETURN {"", ""}
   ENDIF
   IF LEN(__PSRAW) == 0
      __PSRAW := __PSM[9]
   ELSE
      IF !PDV_FASTCMD("PDV_PWEQ.CMD", __PSM[9], __PSRAW)
         RETURN {"", "Vise izvornih redova naloga; za svaki red treba zasebno utvrditi POPDV i VK."}
      ENDIF
   ENDIF
NEXT
IF EMPTY(__PSRAW[6]) .OR. __PSRAW[7] <= 0
   RETURN {"", "Nedostaje identitet naloga/retka za konkretnu preporuku."}
ENDIF
IF !PDV_FASTCMD("PDV_PRDE.CMD", __PSRAW[5], __PSR[6])
   RETURN {"", "PIB ZUV stavke ne odgovara potvrdenom SEF dokumentu."}
ENDIF
IF !PDV_FASTCMD("PDV_PRDE.CMD", __PSRAW[3], __PSR[4]) .OR. !(__PSRAW[2] == __PSR[3])
   RETURN {"", "Najpre potvrditi SEF vezu u ZUV stavci; oznaka raspodele nije zamena za SEF ID."}
ENDIF
__PSTAGS := {}
FOR __PSI := 1 TO LEN(__PSR[15])
   IF !PDV_PULSE("Provera predloga VK oznake")
      RETURN NIL
   ENDIF
   __PSM := __PSR[15, __PSI]
   IF !(__PSM[1] == __PSR[3]) .OR. !PDV_FASTCMD("PDV_PRDE.CMD", __PSM[2], __PSR[4]) .OR. !PDV_FASTCMD("PDV_PRDE.CMD", __PSM[5], __PSR[6])
      RETURN {"", "Protivrecni SEF identiteti ne daju pouzdan predlog VK oznake."}
   ENDIF
   __PSTAG := __PSM[3]
   IF LEFT(__PSTAG, 3) == "6b."
      __PSTAG := "2." + RIGHT(__PSTAG, 1)
   ENDIF
   IF ASCAN({"2.1", "2.2", "2.3", "5.1", "5.2", "5.3", "5.4", "10.4", "10.6", "10.8"}, __PSTAG) > 0 .AND. ASCAN(__PSTAGS, __PSTAG) == 0
      AADD(__PSTAGS, __PSTAG)
   ENDIF
NEXT
IF LEN(__PSTAGS) != 1
   RETURN {"", "Analitika ne daje jednu podrzanu PPP raspodelu za ovaj red naloga."}
ENDIF
__PSSG := PDV_FASTCMD("PDV_PRDR.CMD", __PSR[15], "S")
__PSVK := __PSRAW[15, 2]
__PSOLD := PDV_FASTCMD("PDV_PPVK.CMD", __PSVK)
IF __PSOLD[1]
   RETURN {"", "VK vec sadrzi PPP oznaku. Proveriti njenu namenu i iznose; ne dodavati drugu oznaku."}
ENDIF
__PSTAGTEXT := "{PPP:" + __PSTAGS[1] + "}"
__PSH := ACLONE(__PSRAW)
__PSH[15] := {__PSRAW[15, 1], __PSVK + " " + __PSTAGTEXT}
__PSEVENTS := {}
IF LEN(__PSCONTEXT) >= 7
   __PSEVENTS := __PSCONTEXT[7]
ENDIF
__PSP := PDV_FASTCMD("PDV_PRDJ.CMD", __PSH, __PSCONTEXT[1], __PSCONTEXT[2], __PSCONTEXT[3], __PSCONTEXT[4], __PSCONTEXT[5], __PSEVENTS)
IF LEN(__PSP) == 0
   RETURN {"", "Oznaka ne daje raspodelu iz analitike; proveriti izvorno knjizenje."}
ENDIF
__PSCOMPARED := 0
__PSMATCH := .T.
FOR __PSI := 1 TO LEN(__PSP)
   IF !PDV_PULSE("Provera predloga VK oznake")
      RETURN NIL
   ENDIF
   __PSV := __PSP[__PSI]
   IF !EMPTY(__PSV[4])
      __PSMATCH := .F.
   ENDIF
   __PSAT := ASCAN(__PSSG, {|X| X[3] == __PSV[1]})
   FOR __PSJ := 1 TO 5
      IF !PDV_PULSE("Provera predloga VK oznake")
         RETURN NIL
      ENDIF
      IF __PSAT == 0
         IF __PSV[2, __PSJ] != 0
            __PSMATCH := .F.
         ENDIF
      ELSE
         __PSS := __PSSG[__PSAT]
         IF __PSS[13, __PSJ] > 0 .AND. __PSS[14, __PSJ] > 0
            __PSMATCH := .F.
         ENDIF
         IF __PSS[7, __PSJ] .AND. __PSV[3, __PSJ]
            __PSCOMPARED := __PSCOMPARED + 1
            IF ABS(__PSV[2, __PSJ] - __PSS[6, __PSJ]) > __PSTOLERANCE
               __PSMATCH := .F.
            ENDIF
         ELSE
            IF __PSV[2, __PSJ] != 0 .OR. __PSS[6, __PSJ] != 0
               __PSMATCH := .F.
            ENDIF
            IF __PSJ <= 4
               __PSOTHER := __PSJ + 1
               IF __PSJ == 2 .OR. __PSJ == 4
                  __PSOTHER := __PSJ - 1
               ENDIF
               IF __PSV[2, __PSOTHER] != 0 .OR. __PSS[6, __PSOTHER] != 0
                  __PSMATCH := .F.
               ENDIF
            ENDIF
         ENDIF
      ENDIF
   NEXT
NEXT
FOR __PSI := 1 TO LEN(__PSSG)
   IF !PDV_PULSE("Provera predloga VK oznake")
      RETURN NIL
   ENDIF
   __PSS := __PSSG[__PSI]
   IF ASCAN(__PSP, {|X| X[1] == __PSS[3]}) == 0
      FOR __PSJ := 1 TO 5
         IF !PDV_PULSE("Provera predloga VK oznake")
            RETURN NIL
         ENDIF
         IF __PSS[6, __PSJ] != 0
            __PSMATCH := .F.
         ENDIF
      NEXT
   ENDIF
NEXT
IF !__PSMATCH .OR. __PSCOMPARED == 0
   RETURN {"", "Postojeca knjizenja ni sa PPP oznakom ne daju sve pozicije i iznose iz analitike. Proveriti dokument, nedostajuci iznos i period."}
ENDIF
RETURN {"VK " + __PSTAGTEXT, "U nalogu " + RTRIM(__PSRAW[6]) + " / red " + LTRIM(STR(__PSRAW[7], 8, 0)) + " u VK/Opis dopisati " + __PSTAGTEXT + ". Simulacija odgovara svim iskazanim pozicijama i iznosima dokumenta; POPDV iznosi se ne menjaju. Potvrditi vrstu dokumenta pre izmene."}
