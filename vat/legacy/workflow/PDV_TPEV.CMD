* PDV_TPEV: provera veza avansa u stavkama PDV knjiga, SEF evidencijama, ERAC zapisima i PE vezama
PARAMETERS __EVROWS, __EVSEF, __EVYEAR, __EVMONTH, __EVTOL, __EVORIGINS, __EVPULSE
__EVOUT := {}
__EVNOTES := {}
IF LEN(__EVROWS) > 0
   FOR __EVI := 1 TO LEN(__EVROWS)
      __EVCOPY := ACLONE(__EVROWS[__EVI])
      IF LEN(__EVCOPY) < 25
         ASIZE(__EVCOPY, 25)
      ENDIF
      __EVCOPY[25] := "ORDINARY"
      AADD(__EVOUT, __EVCOPY)
   NEXT
ENDIF
IF LEN(__EVSEF) > 0
   FOR __EVS := 1 TO LEN(__EVSEF)
      AADD(__EVNOTES, "")
   NEXT
ENDIF
IF LEN(__EVOUT) > 0
   FOR __EVI := 1 TO LEN(__EVOUT)
      IF VALTYPE(__EVPULSE) == "A"
         IF !RUNCMD("PDV_RKPUL.CMD", __EVPULSE, "Provera veza avansa", __EVI, LEN(__EVOUT))
            RETURN NIL
         ENDIF
      ENDIF
      __EVR := __EVOUT[__EVI]
      IF __EVR[1] != "DA"
         LOOP
      ENDIF
* smanjenje datog avansa: SEF 1.6.1 i isti red u knjigama
*
      IF __EVR[9] == "8a.5" .AND. __EVR[21]
         __EVHITS := 0
         IF LEN(__EVSEF) > 0
            FOR __EVS := 1 TO LEN(__EVSEF)
               __EVX := __EVSEF[__EVS]
               IF __EVX[1] == "1.6.1" .AND. !EMPTY(__EVX[3]) .AND. ;
                  PDV_FASTCMD("PDV_PRDE.CMD", __EVR[2], "UR:" + __EVX[3]) .AND. ;
                  PDV_FASTCMD("PDV_PRDE.CMD", __EVR[4], __EVX[2]) .AND. ;
                  PDV_FASTCMD("PDV_PRDE.CMD", __EVR[10], __EVX[6])
                  __EVHITS += 1
               ENDIF
            NEXT
         ENDIF
         __EVZUVHITS := 0
         FOR __EVJ := 1 TO LEN(__EVOUT)
            __EVX := __EVOUT[__EVJ]
            IF __EVX[1] == "DA" .AND. __EVX[9] == "8a.5" .AND. __EVX[21] .AND. ;
               __EVR[2] == __EVX[2] .AND. __EVR[4] == __EVX[4] .AND. __EVR[10] == __EVX[10]
               __EVZUVHITS += 1
            ENDIF
         NEXT
         IF __EVHITS == 1 .AND. __EVZUVHITS == 1
            __EVOUT[__EVI, 18] := "1.6.1"
            __EVOUT[__EVI, 23] := "Smanjenje avansa: proveriti vezu sa originalom; ne knjiziti ponovo."
         ELSE
            IF __EVHITS > 1 .OR. __EVZUVHITS > 1
               __EVOUT[__EVI, 23] := "Vise smanjenja za isti original; proveriti dokument i nalog. Veza nije automatski potvrdjena."
            ENDIF
         ENDIF
      ENDIF
* DA deo internog avansa prema IO redu istog naloga
      IF __EVR[9] == "8a.7" .AND. !__EVR[21] .AND. __EVR[6] == 0 .AND. __EVR[8] == 0
         __EVHITS := 0
         FOR __EVJ := 1 TO LEN(__EVOUT)
            __EVX := __EVOUT[__EVJ]
            IF __EVX[1] == "IO" .AND. __EVX[18] == "2.5.2" .AND. LEFT(__EVX[2], 3) == "PE:" .AND. ;
               !EMPTY(SUBSTR(__EVX[2], 4)) .AND. __EVR[22] == __EVX[22] .AND. ;
               __EVR[4] == __EVX[4] .AND. __EVR[10] == __EVX[10] .AND. ;
               ABS(__EVR[5] - __EVX[5]) <= __EVTOL .AND. ABS(__EVR[7] - __EVX[7]) <= __EVTOL
               __EVHITS += 1
            ENDIF
         NEXT
         IF __EVHITS == 1
            __EVOUT[__EVI, 24] := .T.
            __EVOUT[__EVI, 23] := "DA deo internog avansa; osnovice " + LTRIM(STR(__EVR[5], 14, 2)) + "/" + LTRIM(STR(__EVR[7], 14, 2)) + "; poredi se kroz IO/PE istog naloga. Ne knjiziti ponovo."
         ENDIF
      ENDIF
   NEXT
ENDIF
* SEF avansi ranijeg meseca prema zatvaranjima u knjigama
IF LEN(__EVSEF) > 0 .AND. LEN(__EVOUT) > 0
   FOR __EVS := 1 TO LEN(__EVSEF)
      __EVX := __EVSEF[__EVS]
      IF __EVX[1] != "1.5.1" .OR. EMPTY(__EVX[3]) .OR. LEN(__EVX[7]) < 10
         LOOP
      ENDIF
      __EVY := VAL(SUBSTR(__EVX[7], 7, 4))
      __EVM := VAL(SUBSTR(__EVX[7], 4, 2))
      IF __EVY < 2000 .OR. __EVM < 1 .OR. __EVM > 12 .OR. __EVY * 12 + __EVM >= __EVYEAR * 12 + __EVMONTH
         LOOP
      ENDIF
      __EVHITS := 0
      FOR __EVI := 1 TO LEN(__EVOUT)
         IF VALTYPE(__EVPULSE) == "A"
            IF !RUNCMD("PDV_RKPUL.CMD", __EVPULSE, "Provera izvora dokumenata", __EVI, LEN(__EVOUT))
               RETURN NIL
            ENDIF
         ENDIF
         __EVR := __EVOUT[__EVI]
         IF __EVR[1] == "DA" .AND. __EVR[9] == "8a.2" .AND. __EVR[21] .AND. ;
            PDV_FASTCMD("PDV_PRDE.CMD", __EVR[2], "UR:" + __EVX[3]) .AND. ;
            PDV_FASTCMD("PDV_PRDE.CMD", __EVR[4], __EVX[2]) .AND. ;
            PDV_FASTCMD("PDV_PRDE.CMD", __EVR[10], __EVX[6])
            __EVHITS += 1
         ENDIF
      NEXT
      IF __EVHITS == 1
         __EVNOTES[__EVS] := "Razlicit obuhvat avansa: ZUV ima zatvaranje, ali nema pozitivnog avansa u ovom obracunu. Proveriti datum naloga i raniji obracun."
      ENDIF
   NEXT
ENDIF
* ERAC zapisi i PE veze
IF VALTYPE(__EVORIGINS) != "A"
   __EVORIGINS := {{}, {}}
ENDIF
IF LEN(__EVORIGINS) != 2
   __EVORIGINS := {{}, {}}
ENDIF
IF VALTYPE(__EVORIGINS[1]) != "A" .OR. VALTYPE(__EVORIGINS[2]) != "A"
   __EVORIGINS := {{}, {}}
ENDIF
__EVRECORDS := __EVORIGINS[1]
__EVLINKS := __EVORIGINS[2]
IF LEN(__EVOUT) > 0
   FOR __EVI := 1 TO LEN(__EVOUT)
      IF VALTYPE(__EVPULSE) == "A"
         IF !RUNCMD("PDV_RKPUL.CMD", __EVPULSE, "Provera PE veza avansa", __EVI, LEN(__EVOUT))
            RETURN NIL
         ENDIF
      ENDIF
      __EVR := __EVOUT[__EVI]
      DO CASE
      CASE "F" $ __EVR[3] .OR. "$F" $ UPPER(__EVR[15])
         __EVOUT[__EVI, 25] := "FISCAL"
      CASE "STORNO" $ UPPER(__EVR[15])
         __EVOUT[__EVI, 25] := "STORNO"
         __EVOUT[__EVI, 23] := "Lokalni storno: proveriti original i njegov SEF status; ne ocekuje se nova negativna eFaktura."
      CASE __EVR[3] == "O" .OR. "$O" $ UPPER(__EVR[15])
         __EVOUT[__EVI, 25] := "CREDIT"
      CASE __EVR[3] == "Z" .OR. "$Z" $ UPPER(__EVR[15])
         __EVOUT[__EVI, 25] := "DEBIT"
      ENDCASE
* storno fakture ili avansne fakture poznate iz ERAC zapisa
      IF __EVR[21] .AND. __EVOUT[__EVI, 25] != "FISCAL" .AND. LEN(__EVRECORDS) > 0
         FOR __EVK := 1 TO LEN(__EVRECORDS)
            __EVE := __EVRECORDS[__EVK]
            IF __EVE[6] == "60" .AND. (VAL(__EVE[5]) == 380 .OR. VAL(__EVE[5]) == 386) .AND. ;
               PDV_FASTCMD("PDV_PRDE.CMD", __EVR[2], __EVE[1] + ":" + __EVE[2]) .AND. ;
               PDV_FASTCMD("PDV_PRDE.CMD", __EVR[4], __EVE[3]) .AND. PDV_FASTCMD("PDV_PRDE.CMD", __EVR[10], __EVE[4])
               __EVOUT[__EVI, 25] := "STORNO"
               __EVOUT[__EVI, 23] := "Storno originala " + __EVE[3] + " / SEF ID " + __EVE[2] + ". Ovo nije novi dokument o smanjenju 381."
            ENDIF
         NEXT
      ENDIF
      IF __EVR[1] != "IO" .OR. !__EVR[21] .OR. __EVOUT[__EVI, 25] == "FISCAL" .OR. LEN(__EVLINKS) == 0
         LOOP
      ENDIF
      __EVLINKCOUNT := 0
      __EVFINALCOUNT := 0
      __EVADVANCECOUNT := 0
      __EVAMOUNTOK := .F.
      __EVRELATION := ""
      FOR __EVK := 1 TO LEN(__EVLINKS)
         __EVL := __EVLINKS[__EVK]
         IF !PDV_FASTCMD("PDV_PRDE.CMD", __EVR[4], __EVL[5]) .OR. !PDV_FASTCMD("PDV_PRDE.CMD", __EVR[10], __EVL[3])
            LOOP
         ENDIF
         __EVLINKCOUNT += 1
         __EVRELATION := "konacni " + __EVL[2] + " / PE " + __EVL[1] + " -> avans " + __EVL[5] + " / PE " + __EVL[4]
         FOR __EVJ := 1 TO LEN(__EVOUT)
            __EVX := __EVOUT[__EVJ]
            IF __EVX[1] != "IO" .OR. __EVX[21] .OR. !PDV_FASTCMD("PDV_PRDE.CMD", __EVX[10], __EVR[10])
               LOOP
            ENDIF
            IF __EVX[22] == __EVR[22] .AND. PDV_FASTCMD("PDV_PRDE.CMD", __EVX[4], __EVL[2]) .AND. ;
               PDV_FASTCMD("PDV_PRDE.CMD", __EVX[2], "PE:" + __EVL[1])
               __EVFINALCOUNT += 1
            ENDIF
            IF PDV_FASTCMD("PDV_PRDE.CMD", __EVX[4], __EVL[5]) .AND. PDV_FASTCMD("PDV_PRDE.CMD", __EVX[2], "PE:" + __EVL[4])
               __EVADVANCECOUNT += 1
               __EVAMOUNTOK := .T.
               FOR __EVAMT := 5 TO 8
                  IF ABS(__EVR[__EVAMT] + __EVX[__EVAMT]) > __EVTOL
                     __EVAMOUNTOK := .F.
                  ENDIF
               NEXT
            ENDIF
         NEXT
      NEXT
      IF __EVLINKCOUNT > 0
         __EVOUT[__EVI, 25] := "ADV_CHECK"
         __EVOUT[__EVI, 23] := "Veza zatvaranja postoji: " + __EVRELATION + ". Iznosi ili jedinstvenost nisu potvrdjeni; ne slati novu negativnu PE."
         IF __EVLINKCOUNT == 1 .AND. __EVFINALCOUNT == 1 .AND. __EVADVANCECOUNT == 1 .AND. __EVAMOUNTOK
            __EVOUT[__EVI, 25] := "ADV_CLOSE"
            __EVOUT[__EVI, 23] := "Zatvaranje avansa: " + __EVRELATION + ". Lokalna komponenta konacnog obracuna, nije nova PE. Negativni iznosi ostaju u ZUV kontroli."
         ENDIF
      ENDIF
   NEXT
ENDIF
RETURN {__EVOUT, __EVNOTES}
