* Veza svake stavke knjiga sa SEF-om i izabranom preliminarnom: dokazi iz raspodele, uparenih
* dokumenata, registra, grupa EPP/Zbirne, tragova i kontrolnih redova, pa stanje, razlog i preporuka;
* nedokazan upareni dokument ostaje razlika, a iznosi reda se citaju samo kada ih red ima
PARAMETERS __LCRAWROWS, __LCK, __LCS, __LCGROUPS, __LCRECORDS, __LCT, __LCZ, __LCCONTROL, __LCANALYTICSOK, __LCTOL, __LCID, __LCINVOICEFILES, __LCOWN
__LCOUT := {}
__LCDOCS := PDV_FASTCMD("PDV_PRDM.CMD", __LCK, __LCS, __LCTOL, .F., {})
IF VALTYPE(__LCDOCS) != "A"
   RETURN NIL
ENDIF
__LCTRACESETS := {__LCT, __LCZ}
IF EMPTY(__LCRAWROWS)
   RETURN __LCOUT
ENDIF
* stavka gleda samo raspodele, dokumente, zapise registra, grupe, tragove i kontrolne redove ciji kljuc moze biti njen (uslov petlje ostaje);
* broj dokumenta i SEF ID zapisa registra bez zavrsnih praznina, jednom za sve stavke (tekst bez praznina na kraju nikad nije " " ni "  ", kojima se oznacava netekst)
__LCIDX := {PDV_KEYINDEX(__LCK, {|X| X[9, 11]}), PDV_KEYINDEX(__LCDOCS, {|X| X[9][11]}, {|X| X[14]}), PDV_KEYINDEX(__LCRECORDS, {|X| X}, {|X| {IIF(VALTYPE(X[3]) == "C", RTRIM(X[3]), " "), IIF(VALTYPE(X[2]) == "C", RTRIM(X[2]), " ")}}), PDV_KEYINDEX(__LCGROUPS, {|X| X[1]}, {|X| X[6]}), PDV_KEYINDEX(__LCT, {|X| X[8]}), PDV_KEYINDEX(__LCZ, {|X| X[8]}), PDV_KEYINDEX(__LCCONTROL, {|X| X[15]})}
__LCRECDOCS := {}
__LCRECIDS := {}
FOR __LCJ := 1 TO LEN(__LCRECORDS)
   __LCE := __LCRECORDS[__LCJ]
   AADD(__LCRECDOCS, IIF(VALTYPE(__LCE[3]) == "C", RTRIM(__LCE[3]), " "))
   AADD(__LCRECIDS, IIF(VALTYPE(__LCE[2]) == "C", RTRIM(__LCE[2]), " "))
NEXT
FOR __LCI := 1 TO LEN(__LCRAWROWS)
   IF .NOT. PDV_PULSE("Povezivanje stavki knjiga")
      RETURN NIL
   ENDIF
   __LCRAW := __LCRAWROWS[__LCI]
   __LCREC := __LCRAW[11]
   __LCLINKS := {}
   __LCHASP1 := .F.
   __LCRECEIPT := .F.
   __LCPROPOSAL := .F.
   __LCMATCHED := .F.
   __LCDIFFERENCE := .F.
   __LCINCOMPLETE := .F.
   __LCAMBIGUOUS := .F.
   __LCGROUPPENDING := .F.
   __LCGROUPBAD := .F.
   __LCONLYDEDUCTION := .F.
   __LCLOCALCLOSE := .F.
   __LCNEEDSID := .F.
   __LCPOPDVDIFF := .F.
   __LCPROVENKIND := ""
   __LCPROVENID := ""
   __LCREASON := ""
   __LCACTION := ""
   FOR __LCH := 1 TO LEN(__LCAT := PDV_KEYFIND(__LCIDX[1], __LCREC))
      IF .NOT. PDV_PULSE("Povezivanje stavki knjiga")
         RETURN NIL
      ENDIF
      __LCM := __LCK[__LCAT[__LCH]]
      IF __LCM[9, 11] == __LCREC
         IF "Raspodela osnovice POPDV se razlikuje" $ __LCM[11]
            __LCPOPDVDIFF := .T.
         ENDIF
         IF ASCAN(__LCLINKS, {|X| X[1] == "ZUV" .AND. X[3] == __LCM[3]}) == 0
            AADD(__LCLINKS, {"ZUV", __LCM[2], __LCM[3], "RASPODELA OVE STAVKE", __LCM[11], __LCM[6], __LCM[7]})
         ENDIF
      ENDIF
   NEXT
   FOR __LCH := 1 TO LEN(__LCAT := PDV_KEYFIND(__LCIDX[2], __LCREC))
      IF .NOT. PDV_PULSE("Povezivanje stavki knjiga")
         RETURN NIL
      ENDIF
      __LCD := __LCDOCS[__LCAT[__LCH]]
      IF ASCAN(__LCD[14], {|X| X[9][11] == __LCREC}) == 0
         LOOP
      ENDIF
      IF __LCD[1] == "Uparen"
         __LCHASP1 := .T.
         __LCRECEIPT := .T.
         __LCPROOF := PDV_FASTCMD("PDV_PPCM.CMD", __LCD, __LCTOL)
         IF .NOT. __LCPROOF[1] .AND. PDV_FASTCMD("PDV_RKHP.CMD", __LCD, __LCREC, __LCGROUPS, __LCTOL)
            __LCPROOF := {.T., "Potvrdjena pojedinacna i zbirna polja dokumenta.", .F.}
         ENDIF
         __LCMATCHED := __LCPROOF[1] .AND. .NOT. __LCDIFFERENCE
         __LCCLEARINGPART := (__LCRAW[1] == "PA" .OR. __LCRAW[1] == "DA") .AND. ;
            .NOT. PDV_FASTCMD("PDV_PRDE.CMD", __LCD[5], __LCRAW[4])
         IF .NOT. __LCCLEARINGPART .AND. __LCPROOF[1] .AND. (EMPTY(__LCRAW[2]) .OR. EMPTY(__LCRAW[3])) .AND. ;
            ASCAN({"IR", "UR", "PE"}, __LCD[3]) > 0 .AND. .NOT. EMPTY(__LCD[4])
            __LCNEEDSID := .T.
            __LCPROVENKIND := __LCD[3]
            __LCPROVENID := __LCD[4]
         ENDIF
         __LCDIFFERENCE := __LCDIFFERENCE .OR. .NOT. __LCPROOF[1]
         __LCINCOMPLETE := __LCINCOMPLETE .OR. __LCPROOF[3]
         IF .NOT. __LCPROOF[1]
            __LCREASON := __LCPROOF[2]
            __LCPOS := ""
            IF .NOT. EMPTY(__LCD[15])
               __LCPOS := __LCD[15, 1, 3]
            ENDIF
            __LCACTION := PDV_FASTCMD("PDV_PPAC.CMD", __LCD, __LCPOS, 0)
         ENDIF
         FOR __LCN := 1 TO LEN(__LCD[15])
            IF .NOT. PDV_PULSE("Povezivanje stavki knjiga")
               RETURN NIL
            ENDIF
            __LCM := __LCD[15, __LCN]
            IF LEN(__LCM) >= 12 .AND. VALTYPE(__LCM[12]) == "A"
               AADD(__LCLINKS, {"XML", __LCM[2], __LCM[3], "POTVRDA SMANJENJA", ;
                  __LCM[12, 4], __LCM[12, 1], __LCM[12, 2], __LCM[12, 5], __LCM[12, 3]})
            ENDIF
            __LCLINK := {__LCM[1], __LCM[2], __LCM[3], "DOKUMENT U PRIJAVI", __LCM[8], __LCM[6], __LCM[7]}
            IF ASCAN(__LCLINKS, {|X| X[1] == __LCLINK[1] .AND. X[2] == __LCLINK[2] .AND. X[3] == __LCLINK[3]}) == 0
               AADD(__LCLINKS, __LCLINK)
            ENDIF
         NEXT
      ELSEIF __LCD[1] == "Nejednoznacno"
         __LCAMBIGUOUS := .T.
         __LCREASON := "Nema jednoznacne veze dokumenta sa analitikom."
      ENDIF
   NEXT
   __LCCANDIDATE := .F.
   __LCEXPECTEDKIND := __LCRAW[2]
   IF EMPTY(__LCEXPECTEDKIND)
      IF ASCAN({"UR", "U0", "DA"}, __LCRAW[1]) > 0
         __LCEXPECTEDKIND := "UR"
      ELSEIF ASCAN({"IR", "PA"}, __LCRAW[1]) > 0
         __LCEXPECTEDKIND := "IR"
      ELSEIF __LCRAW[1] == "IO"
         __LCEXPECTEDKIND := "PE"
      ELSE
         __LCEXPECTEDKIND := ""
      ENDIF
   ENDIF
   __LCRAWDOC := IIF(VALTYPE(__LCRAW[4]) == "C", RTRIM(__LCRAW[4]), "  ")
   __LCRAWID := IIF(VALTYPE(__LCRAW[3]) == "C", RTRIM(__LCRAW[3]), "  ")
   FOR __LCH := 1 TO LEN(__LCAT := PDV_KEYFIND(__LCIDX[3], __LCRAWDOC, __LCRAWID))
      IF .NOT. PDV_PULSE("Povezivanje stavki knjiga")
         RETURN NIL
      ENDIF
      IF .NOT. (__LCRECDOCS[__LCJ := __LCAT[__LCH]] == __LCRAWDOC .OR. __LCRECIDS[__LCJ] == __LCRAWID)
         LOOP
      ENDIF
      __LCE := __LCRECORDS[__LCJ]
      __LCDOCEQUAL := PDV_FASTCMD("PDV_PRDE.CMD", __LCE[3], __LCRAW[4])
      __LCPIBEQUAL := EMPTY(__LCE[4]) .OR. EMPTY(__LCRAW[5]) ;
         .OR. PDV_FASTCMD("PDV_PRDE.CMD", __LCE[4], __LCRAW[5])
      __LCSAMEDOC := __LCDOCEQUAL .AND. __LCPIBEQUAL
      __LCSAMEID := .NOT. EMPTY(__LCRAW[3]) .AND. PDV_FASTCMD("PDV_PRDE.CMD", __LCE[1], __LCRAW[2]) .AND. PDV_FASTCMD("PDV_PRDE.CMD", __LCE[2], __LCRAW[3])
      IF __LCSAMEID .AND. .NOT. __LCSAMEDOC
         __LCAMBIGUOUS := .T.
         __LCREASON := "Upisani SEF ID u lokalnom odgovoru pripada drugom dokumentu ili PIB-u."
      ENDIF
      IF __LCSAMEDOC .AND. (EMPTY(__LCEXPECTEDKIND) .OR. __LCE[1] == __LCEXPECTEDKIND)
         __LCCANDIDATE := .T.
         IF __LCSAMEID
            __LCRECEIPT := .T.
            AADD(__LCLINKS, {__LCE[1], ALLTRIM(__LCE[2]), "", "POSTOJI SEF ZAPIS", ;
               "Status " + __LCE[6], {0, 0, 0, 0, 0}, {.F., .F., .F., .F., .F.}})
         ENDIF
      ENDIF
   NEXT
   FOR __LCH := 1 TO LEN(__LCAT := PDV_KEYFIND(__LCIDX[4], __LCREC))
      IF .NOT. PDV_PULSE("Povezivanje stavki knjiga")
         RETURN NIL
      ENDIF
      __LCG := __LCGROUPS[__LCAT[__LCH]]
      IF ASCAN(__LCG[6], {|X| X[1] == __LCREC}) == 0
         LOOP
      ENDIF
      __LCPROPOSAL := .T.
      IF LEN(__LCG) >= 14
         __LCRECEIPT := __LCRECEIPT .OR. __LCG[14, 1]
         __LCHASP1 := __LCHASP1 .OR. __LCG[14, 2]
      ENDIF
      __LCGROUPMASK := {__LCG[13], __LCG[13], __LCG[13], __LCG[13]}
      IF LEN(__LCG) >= 15
         FOR __LCF := 1 TO 4
            IF .NOT. PDV_PULSE("Povezivanje stavki knjiga")
               RETURN NIL
            ENDIF
            __LCGROUPMASK[__LCF] := __LCGROUPMASK[__LCF] .AND. __LCG[15, __LCF]
         NEXT
      ENDIF
      AADD(__LCGROUPMASK, .F.)
      AADD(__LCLINKS, {__LCG[1], __LCG[12], __LCG[2], __LCG[10], __LCG[11], __LCG[9], __LCGROUPMASK})
      IF __LCG[10] == "ZBIRNO POTVRDJENO"
         __LCMEMBERPROOF := PDV_FASTCMD("PDV_RKGM.CMD", __LCREC, __LCG, __LCK, __LCTOL)
         IF .NOT. __LCMEMBERPROOF
            __LCGROUPBAD := .T.
            __LCREASON := "Zbir grupe odgovara, ali doprinos ove stavke u pravilu ne odgovara njenoj raspodeli iz PDV knjige." + ;
               " Proveriti POPDV/VK i pravilo za ovu stavku."
         ENDIF
         __LCWHOLEROW := .T.
         IF LEN(__LCG) >= 15
            FOR __LCF := 1 TO 4
               IF .NOT. PDV_PULSE("Povezivanje stavki knjiga")
                  RETURN NIL
               ENDIF
               IF .NOT. __LCG[15, __LCF]
                  IF VALTYPE(__LCRAW[14, __LCF]) != "N"
                     __LCWHOLEROW := .F.
                  ELSE
                     __LCWHOLEROW := __LCWHOLEROW .AND. ABS(__LCRAW[14, __LCF]) <= __LCTOL
                  ENDIF
               ENDIF
            NEXT
         ENDIF
         IF .NOT. __LCDIFFERENCE .AND. .NOT. __LCAMBIGUOUS .AND. __LCWHOLEROW .AND. __LCMEMBERPROOF
            __LCMATCHED := .T.
         ENDIF
      ELSEIF __LCG[10] == "NIJE U IZABRANOJ PRELIMINARNOJ"
         __LCGROUPPENDING := .T.
         __LCREASON := __LCG[11]
      ELSE
         __LCGROUPBAD := .T.
         __LCREASON := __LCG[11]
      ENDIF
   NEXT
   FOR __LCSIDE := 1 TO 2
      IF .NOT. PDV_PULSE("Povezivanje stavki knjiga")
         RETURN NIL
      ENDIF
      __LCKIND := IIF(__LCSIDE == 1, "EP", "ZE")
      FOR __LCH := 1 TO LEN(__LCAT := PDV_KEYFIND(__LCIDX[4 + __LCSIDE], __LCREC))
         IF .NOT. PDV_PULSE("Povezivanje stavki knjiga")
            RETURN NIL
         ENDIF
         __LCTR := __LCTRACESETS[__LCSIDE, __LCAT[__LCH]]
         IF __LCTR[8] != __LCREC .OR. .NOT. PDV_FASTCMD("PDV_PRDE.CMD", __LCTR[5], __LCRAW[1]) .OR. ;
            .NOT. PDV_FASTCMD("PDV_PRDE.CMD", __LCTR[4], __LCRAW[4])
            LOOP
         ENDIF
         __LCACTIVE := .F.
         FOR __LCN := 1 TO LEN(__LCTR[12])
            IF .NOT. PDV_PULSE("Povezivanje stavki knjiga")
               RETURN NIL
            ENDIF
            IF VALTYPE(__LCTR[12, __LCN]) == "N"
               __LCACTIVE := __LCACTIVE .OR. __LCTR[12, __LCN] != 0
            ELSE
               __LCINCOMPLETE := .T.
            ENDIF
         NEXT
         IF .NOT. __LCACTIVE
            LOOP
         ENDIF
         __LCPROPOSAL := .T.
         __LCDED := __LCSIDE == 1 .AND. (__LCTR[13] == "Izvedeni odbitak" .OR. LEFT(__LCTR[1], 2) == "5.")
         __LCONLYDEDUCTION := __LCONLYDEDUCTION .OR. __LCDED
         __LCDESTTEXT := ""
         FOR __LCN := 1 TO LEN(__LCTR[11])
            IF .NOT. PDV_PULSE("Povezivanje stavki knjiga")
               RETURN NIL
            ENDIF
            __LCDEST := PDV_FASTCMD("PDV_RKPF.CMD", __LCKIND, __LCTR[1], __LCTR[11, __LCN])
            IF .NOT. EMPTY(__LCDEST)
               FOR __LCF := 1 TO LEN(__LCDEST)
                  IF .NOT. PDV_PULSE("Povezivanje stavki knjiga")
                     RETURN NIL
                  ENDIF
                  IF .NOT. (__LCDEST[__LCF] $ __LCDESTTEXT)
                     __LCDESTTEXT += IIF(EMPTY(__LCDESTTEXT), "", "; ") + __LCDEST[__LCF]
                  ENDIF
               NEXT
            ENDIF
         NEXT
         AADD(__LCLINKS, {__LCKIND, "", __LCDESTTEXT, "PREDLOG - " + __LCTR[1], __LCTR[13], __LCTR[12], {}})
      NEXT
   NEXT
   FOR __LCH := 1 TO LEN(__LCAT := PDV_KEYFIND(__LCIDX[7], __LCREC))
      IF .NOT. PDV_PULSE("Povezivanje stavki knjiga")
         RETURN NIL
      ENDIF
      __LCC := __LCCONTROL[__LCAT[__LCH]]
      IF __LCC[15] == __LCREC
         IF __LCC[1] == "LOKALNO ZATVARANJE"
            __LCLOCALCLOSE := .T.
         ENDIF
         IF __LCC[1] == "SMERNICA" .AND. .NOT. EMPTY(__LCC[14])
            __LCACTION := __LCC[14]
         ENDIF
      ENDIF
   NEXT
   __LCSTATE := "NIJE PRONADJENO U EVIDENCIJAMA"
   __LCCOMPLETE := __LCANALYTICSOK .AND. .NOT. __LCINCOMPLETE .AND. .NOT. __LCAMBIGUOUS
   IF __LCRAW[16] == "C"
      __LCSTATE := "KONTROLNI RED - BEZ NOVOG IZNOSA"
      __LCREASON := "Kontrolni red knjige nije dodatni promet za slanje."
   ELSEIF .NOT. __LCANALYTICSOK
      __LCSTATE := "KONTROLA NIJE ZAVRSENA"
      __LCREASON := "Nema potvrdjene kompletne analitike izabranog ID-a; izostanak veze nije dokaz da stavka nije poslata."
   ELSEIF __LCAMBIGUOUS
      __LCSTATE := "NEPOTVRDJENA SEF VEZA"
      __LCCOMPLETE := .F.
   ELSEIF __LCDIFFERENCE .OR. (__LCGROUPBAD .AND. (__LCHASP1 .OR. __LCRECEIPT))
      __LCSTATE := "POVEZANO - PROVERITI RAZLIKU"
   ELSEIF __LCNEEDSID .AND. __LCMATCHED .AND. .NOT. __LCINCOMPLETE .AND. .NOT. __LCGROUPPENDING
      __LCSTATE := "POVEZANO - DOPUNITI SEF OZNAKU"
      __LCREASON := "Dokument je jednoznacno povezan sa analitikom preko dokumenta/PIB-a, ali nedostaje njegova SEF oznaka u knjizi."
      __LCACTION := "U nalogu " + __LCRAW[6] + " / red " + LTRIM(STR(__LCRAW[7], 8, 0)) + " proveriti original i dopuniti SEF vezu " + ;
         __LCPROVENKIND + ":" + ALLTRIM(__LCPROVENID) + ". Ne knjiziti ponovo."
   ELSEIF __LCPOPDVDIFF .AND. __LCMATCHED .AND. .NOT. __LCINCOMPLETE
      __LCSTATE := "PRELIMINARNA ODGOVARA - PROVERITI POPDV"
      __LCREASON := "Prilog 1 odgovara izvornim iznosima IO, ali POPDV parovi daju drugaciju raspodelu osnovice po stopama."
      __LCACTION := "U nalogu " + __LCRAW[6] + " / red " + LTRIM(STR(__LCRAW[7], 8, 0)) + ;
         " proveriti osnovice u POPDV 8b i stope internog obracuna. Ne doknjizavati razliku; ukupna osnovica je ista."
      __LCBASE20 := ASCAN(__LCRAW[9], {|X| X[1] == "8b.2:1"})
      __LCBASE10 := ASCAN(__LCRAW[9], {|X| X[1] == "8b.2:2"})
      IF __LCBASE20 > 0 .AND. __LCBASE10 > 0 .AND. ;
         VALTYPE(__LCRAW[14, 1]) == "N" .AND. VALTYPE(__LCRAW[14, 3]) == "N"
         __LCREASON := "POPDV 8b.2 ima osnovice 20%=" + LTRIM(STR(__LCRAW[9, __LCBASE20, 2], 18, 2)) + " i 10%=" + ;
            LTRIM(STR(__LCRAW[9, __LCBASE10, 2], 18, 2)) + ". Izvorni IO i preliminarna daju " + LTRIM(STR(__LCRAW[14, 1], 18, 2)) + ;
            " i " + LTRIM(STR(__LCRAW[14, 3], 18, 2)) + "."
         __LCACTION := "Ne menjati GLK samo zbog ove razlike: izvorni IO vec ima osnovice " + LTRIM(STR(__LCRAW[14, 1], 18, 2)) + " i " + ;
            LTRIM(STR(__LCRAW[14, 3], 18, 2)) + ". Potrebna je ispravka prenosa osnovica u POPDV 8b.2 u ZUV obracunu, pa ponovni obracun." + ;
            " Ne doknjizavati PDV i ne menjati postojeci odbitak bez posebne provere."
      ENDIF
   ELSEIF __LCMATCHED .AND. .NOT. __LCINCOMPLETE .AND. .NOT. __LCGROUPPENDING
      __LCSTATE := "USAGLASENO SA PRELIMINARNOM"
      __LCACTION := ""
      __LCREASON := "Dokazana pojedinacna ili zbirna putanja do izabrane prijave " + __LCID + "."
   ELSEIF __LCGROUPPENDING .OR. __LCRECEIPT
      __LCSTATE := IIF(__LCHASP1, "DELIMICNA VEZA SA PRELIMINARNOM", ;
         "POSTOJI NA SEF-U - NIJE POTVRDJENO U PRIJAVI")
      __LCACTION := "Proveriti status i period potvrdenog SEF zapisa i snimak izabrane prijave " + __LCID + ;
         ". Ne slati isti dokument ili evidenciju ponovo samo zbog izostanka iz ovog snimka."
      IF EMPTY(__LCREASON)
         __LCREASON := "Potvrdjen SEF zapis nije povezan sa analitikom izabrane prijave; proveriti njen snimak, status i period."
      ENDIF
   ELSEIF __LCGROUPBAD
      __LCSTATE := "PROVERITI PRAVILO - SLANJE NIJE POTVRDJENO"
      __LCACTION := "Proveriti pravilo i potvrdu slanja. Postojeci predlog nije dokaz poslate evidencije niti veze sa preliminarnom."
   ELSEIF __LCLOCALCLOSE
      __LCSTATE := "PROVERITI VEZU ZATVARANJA AVANSA"
      __LCREASON := "Knjiga prikazuje lokalno zatvaranje; proveriti vezu sa avansom i konacnim racunom. Ne slati zatvaranje kao novi dokument."
   ELSEIF __LCINCOMPLETE
      __LCSTATE := "NEPOTPUNI PODACI ZA PROVERU"
      __LCCOMPLETE := .F.
   ELSEIF __LCONLYDEDUCTION
      __LCSTATE := "DELIMICNA PUTANJA - SAMO ODBITAK"
      __LCREASON := "Postoji trag odbitka u EPP, ali nije potvrdjen ceo put osnovice i PDV-a dokumenta do preliminarne."
   ELSEIF __LCPROPOSAL
      __LCSTATE := "POSTOJI SAMO PREDLOG PUTANJE"
      __LCREASON := "Predlog pravila postoji, ali njime nije dokazano da je stavka ukljucena u poslatu evidenciju i preliminarnu."
   ELSEIF __LCCANDIDATE .OR. .NOT. EMPTY(__LCRAW[3])
      __LCSTATE := "NEPOTVRDJENA SEF VEZA"
      __LCREASON := "Proveriti upisani SEF izvor/ID i kandidata sa istim dokumentom i PIB-om; ne pripisivati drugi ID bez provere."
      __LCCOMPLETE := .F.
   ELSE
      __LCREASON := "Nije nadjena pojedinacna veza niti trag ukljucivanja u EPP/Zbirnu u proverenim lokalnim izvorima" + ;
         " i izabranoj preliminarnoj."
   ENDIF
   IF EMPTY(__LCACTION) .AND. .NOT. (__LCSTATE == "USAGLASENO SA PRELIMINARNOM")
      __LCACTION := "Proveriti original, SEF oznaku, POPDV i pravilo raspodele. Bez ponovnog knjizenja ili slanja dok se ne utvrdi gde je put prekinut."
   ENDIF
   IF .NOT. (__LCSTATE == "USAGLASENO SA PRELIMINARNOM")
      __LCADVANCEREDUCTION := ASCAN(__LCLINKS, {|X| X[1] == "EP" .AND. X[4] == "PREDLOG - 2.6.4"})
      IF __LCRAW[1] == "IO" .AND. PDV_FASTCMD("PDV_PRDE.CMD", __LCRAW[12], "3a.8") .AND. VALTYPE(__LCRAW[14, 2]) == "N" .AND. ;
         VALTYPE(__LCRAW[14, 4]) == "N" .AND. __LCRAW[14, 2] + __LCRAW[14, 4] < 0 .AND. __LCADVANCEREDUCTION > 0
         __LCREASON := "Ovaj red je smanjenje avansa: P20=" + LTRIM(STR(__LCRAW[14, 2], 18, 2)) + " / P10=" + LTRIM(STR(__LCRAW[14, 4], 18, 2)) + ;
            ". REKAPITULACIJA ga vodi u EPP 2.6.4 i preliminarnu 6b.8; pozitivni avans ostaje na 2.7 / 6b.7."
         __LCACTION := "Potvrditi original smanjenja u nalogu " + __LCRAW[6] + " / red " + LTRIM(STR(__LCRAW[7], 8, 0)) + ;
            ". Ako je knjizenje ispravno, ukljuciti " + LTRIM(STR(ABS(__LCRAW[14, 2] + __LCRAW[14, 4]), 18, 2)) + ;
            " u izmenu EPP 2.6.4 prema predlogu, pa saciniti novu preliminarnu. Ne knjiziti ponovo i ne netirati smanjenje u EPP 2.5.4."
      ENDIF
      __LCDATEPROOF := PDV_FASTCMD("PDV_XDATE.CMD", __LCRAW, __LCINVOICEFILES, __LCOWN)
      IF LEN(__LCDATEPROOF) >= 1
         __LCREASON := __LCDATEPROOF[1]
         __LCACTION := __LCDATEPROOF[2]
         AADD(__LCLINKS, {"XML", __LCRAW[3], "", "DATUM AVANSA", __LCDATEPROOF[3], __LCDATEPROOF[4], {}})
      ENDIF
   ENDIF
   AADD(__LCOUT, {__LCREC, __LCRAW[1], __LCRAW[4], __LCRAW[5], __LCRAW[6], __LCRAW[7], __LCRAW[12], __LCRAW[15, 2], __LCRAW[2], ;
      __LCRAW[3], __LCRAW[14], __LCSTATE, __LCLINKS, __LCREASON, __LCACTION, __LCHASP1, __LCRECEIPT, __LCPROPOSAL, __LCCOMPLETE, __LCRAW})
NEXT
RETURN __LCOUT
