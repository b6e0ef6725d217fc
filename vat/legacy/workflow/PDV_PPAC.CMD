* Savet uz poredjenje dokumenta knjige i SEF: sta proveriti pre promene POPDV stava
PARAMETERS __ACR, __ACPOSITION, __ACFIELD
__ACLINK := __ACR[3] + ":" + __ACR[4]
IF __ACR[1] == "Nejednoznacno"
   RETURN "Najpre razresiti identitet dokumenta " + __ACLINK + " i PIB " + __ACR[6] + ". Kandidati nisu osnov za promenu POPDV."
ENDIF
IF __ACR[1] == "Samo SEF"
   RETURN "Za " + __ACLINK + " nema povezanog knjizenja u ovom periodu. Proveriti ranije naloge; ako racun nije knjizen, knjiziti ga i upisati SEF vezu " + __ACLINK + "."
ENDIF
IF LEN(__ACR) >= 17 .AND. !EMPTY(__ACR[16]) .AND. !(__ACR[16] == "Potrebna provera")
   RETURN __ACR[17]
ENDIF
__ACRCADVANCE := .F.
IF LEN(__ACR[15]) > 0
   __ACRCADVANCE := ASCAN(__ACR[15], {|X| X[3] == "2.7" .OR. X[3] == "6b.7"}) > 0
ENDIF
__ACOUT := ""
__ACSEEN := {}
IF LEN(__ACR[14]) > 0
   FOR __ACI := 1 TO LEN(__ACR[14])
      __ACM := __ACR[14, __ACI]
      __ACRAW := __ACM[9]
      IF VALTYPE(__ACRAW) != "A"
         LOOP
      ENDIF
      IF LEN(__ACRAW) < 12
         LOOP
      ENDIF
      __ACKEY := __ACRAW[1] + "|" + __ACRAW[6] + "|" + LTRIM(STR(__ACRAW[7], 8, 0))
      IF ASCAN(__ACSEEN, __ACKEY) > 0
         LOOP
      ENDIF
      AADD(__ACSEEN, __ACKEY)
      __ACVK := ""
      IF LEN(__ACRAW) >= 15
         __ACVK := __ACRAW[15, 2]
      ENDIF
      __ACWHERE := RTRIM(__ACRAW[6]) + " / red " + LTRIM(STR(__ACRAW[7], 8, 0))
      __ACOUT := __ACOUT + IF(EMPTY(__ACOUT), "", "; ") + __ACWHERE
      __ACOUT := __ACOUT + ": " + __ACRAW[1] + " / POPDV " + __ACRAW[12]
      __ACOUT := __ACOUT + " / VK " + __ACVK + ". "
      IF EMPTY(__ACRAW[2]) .OR. EMPTY(__ACRAW[3])
         IF !EMPTY(__ACR[4])
            __ACOUT := __ACOUT + "Potvrditi dokument i u polje SEF upisati " + __ACLINK + ". "
         ELSE
            __ACOUT := __ACOUT + "Nedostaje SEF veza. Proveriti original, isti PIB i izvor IR/UR/PE/ZE; upisati ID tek kada je potvrdjen. Proveriti i ukljucivanje u EPP/ZE. Ne knjiziti isti dokument ponovo. "
         ENDIF
      ELSE
         IF PDV_FASTCMD("PDV_PRDE.CMD", __ACRAW[3], __ACR[4]) != .T. .OR. !(__ACRAW[2] == __ACR[3])
            __ACOUT := __ACOUT + "SEF veza se razlikuje od " + __ACLINK + "; proveriti izvor i ID pre promene. "
         ENDIF
      ENDIF
      __ACNEGATIVE := .F.
      FOR __ACJ := 1 TO LEN(__ACRAW[9])
         IF __ACRAW[9, __ACJ, 2] < 0
            __ACNEGATIVE := .T.
         ENDIF
      NEXT
      IF __ACRCADVANCE .AND. __ACRAW[1] == "DA" .AND. LEFT(__ACRAW[12], 4) == "8a.7"
         __ACOUT := __ACOUT + "SEF ovo vodi kao avans za koji je poreski duznik primalac (2.7 / 6b.7), a ZUV kao obican dati avans 8a.7. Proveriti original: odgovarajuca putanja je 8b.7 za domaci promet ili 8g.6 za strano lice, uz interni obracun 3a.8. Analitika ne daje dovoljno podataka za izbor izmedju ta dva stava. Ne koristiti PPP 2.x oznaku za avans."
      ELSE
         IF __ACRCADVANCE .AND. __ACRAW[1] == "IO"
            __ACOUT := __ACOUT + "Interni obracun proveriti zajedno sa stavkom datog avansa istog PE ID-a; osnovica i PDV ne smeju se duplirati."
         ELSE
            IF __ACRAW[1] == "DA" .AND. __ACNEGATIVE .AND. LEFT(__ACPOSITION, 4) == "6a.6"
               __ACOUT := __ACOUT + "Ovo je negativna stavka avansa, a SEF ovde prikazuje pozitivan avans. Pronaci pozitivno knjizenje i proveriti njegov period; ne pretvarati zatvaranje u novi avans."
            ELSE
               IF !EMPTY(__ACR[17])
                  __ACOUT := __ACOUT + __ACR[17]
               ELSE
                  __ACOUT := __ACOUT + "Proveriti vrstu prometa i raspodelu: SEF zahteva P1 " + __ACPOSITION + ". Sama promena POPDV bez simulacije nije potvrdjeno resenje."
               ENDIF
            ENDIF
         ENDIF
      ENDIF
   NEXT
ENDIF
IF EMPTY(__ACOUT)
   __ACOUT := "Nema izvornog reda naloga za pouzdanu preporuku. Najpre povezati dokument " + __ACLINK + " sa PDV knjigom."
ENDIF
RETURN __ACOUT
