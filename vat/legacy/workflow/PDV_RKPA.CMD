* PDV_RKPA: ucitavanje REKAPITULACIJE (READ, PROJECT) i klasifikacija PDV knjiga (MEMBERS)
PARAMETERS __PAMODE, __PAALIAS, __PACHOSEN, __PAMAP, __PASCHEMA, __PADEFS, __PAGUARDS, __PASEED, __PAEVENTS, __PATRACE, __PATRACEOK, __PADATA, __PAPULSE, __PAINPUT
IF __PAMODE == "READ" .OR. __PAMODE == "PROJECT"
   __RDPROJECTONLY := (__PAMODE == "PROJECT")
   __RDPROGRESS := __PATRACE
   IF VALTYPE(__RDPROGRESS) == "A"
      IF !RUNCMD("PDV_RKSTEP.CMD", __RDPROGRESS, "Citanje SEF analitike i pravila", "")
         RETURN NIL
      ENDIF
   ENDIF
   __RDALIAS := __PAALIAS
   __RDBASE := __PACHOSEN
   __RDPERIOD := __PAMAP
   __RDEVENTS := __PASCHEMA
   __RDFINALEP := IIF(VALTYPE(__PATRACEOK) == "A", __PATRACEOK, {})
   __RDFINALZE := IIF(VALTYPE(__PADATA) == "A", __PADATA, {})
   __RDT := __PADEFS
   __RDZ := __PAGUARDS
   __RDTOLERANCE := __PASEED
   __RDSIG := __PAEVENTS
   __RDNOTES := {}
   __RDSERVICE := IIF(ID_SERV() == "D", "SEFD", IIF(ID_SERV() == "M", "SEF", ""))
   __RDPDVBASE := LEFT(__RDBASE, LEN(__RDBASE) - LEN(CPER)) + "PDV_" + CPER
   __RDCSVFILE := __RDPDVBASE + "_CSV.VAR"
   __RDPREFIX := __RDPDVBASE + "_PPP_" + __RDSERVICE
   __RDSELECTED := LOAD_FARR(__RDPREFIX + "_REK_SELECTED.VAR", "", {})
* izabrana prijava iz poziva vazi samo za READ
   IF __PAMODE == "READ" .AND. VALTYPE(__PAINPUT) == "A"
      __RDSELECTED := __PAINPUT
   ENDIF
   __RDCONTEXT := {G_PIB, __RDPERIOD, X2C(POS_GOD), __RDSERVICE, __RDPREFIX}
   __RDBINDING := RUNCMD("PDV_PPBV.CMD", __RDSELECTED, __RDCONTEXT)
   __RDP1BASE := __RDPREFIX + "_NO_SELECTED"
   IF __RDBINDING[1]
      __RDP1BASE := __RDBINDING[2]
   ENDIF
   __RDP1FILE := __RDP1BASE + "_P1.JSON"
   __RDANFILE := __RDP1BASE + "_AN.DAT"
   __RDP1BYTES := IIF(FILE(__RDP1FILE), FILE_READ(__RDP1FILE), "")
   __RDP1DECODED := PDV_JSON(__RDP1BYTES)
   __RDANBYTES := IIF(FILE(__RDANFILE), FILE_READ(__RDANFILE), "")
   __RDCSVBYTES := IIF(FILE(__RDCSVFILE), FILE_READ(__RDCSVFILE), "")
   __RDMETA := LOAD_FARR(__RDP1BASE + "_AN_META.VAR", "", {})
   __RDP1META := LOAD_FARR(__RDP1BASE + "_P1_META.VAR", "", {})
   __RDBINDING := RUNCMD("PDV_PPBV.CMD", __RDSELECTED, __RDCONTEXT, __RDMETA, __RDP1BYTES, __RDANBYTES, __RDP1META)
   __RDOK := __RDBINDING[1]
   __RDDATA := {.T., RUNCMD("PDV_PRAH.CMD"), {}, ""}
   IF __RDOK
      __RDDATA := RUNCMD("PDV_PRAN.CMD", __RDANFILE)
      __RDOK := __RDDATA[1] .AND. X2CCC(__RDDATA[2]) == X2CCC(RUNCMD("PDV_PRAH.CMD"))
   ENDIF
   IF !__RDOK
      AADD(__RDNOTES, "Kontrola prema preliminarnoj nije moguca: " + __RDBINDING[3] + " Otvoriti listu sacinjenih prijava i Analitiku Priloga 1 zeljenog ID-a, pa ponoviti REKAPITULACIJU.")
      __RDDATA := {.T., RUNCMD("PDV_PRAH.CMD"), {}, ""}
   ENDIF
   __RDCSV := LOAD_FARR(__RDCSVFILE, "", {})
   __RDINPUT := {}
   __RDHASLIST := .F.
   IF VALTYPE(__RDCSV) != "A"
      __RDCSV := {}
   ENDIF
   IF LEN(__RDCSV) == 2
      IF VALTYPE(__RDCSV[2]) == "A"
         __RDINPUT := RUNCMD("PDV_EPCN.CMD", __RDCSV[2])
         __RDHASLIST := .T.
      ENDIF
   ENDIF
   IF !__RDHASLIST
      AADD(__RDNOTES, "Nema preuzete liste ulaznih racuna za ovaj period. Kontrola nedostajucih racuna nije potpuna.")
   ENDIF
   __RDSCHEMAFILE := PATH_APL + "PDV_PRSC.VAR"
   IF FILE(PATH_APL + "User\PDV_PRSC.VAR")
      __RDSCHEMAFILE := PATH_APL + "User\PDV_PRSC.VAR"
   ENDIF
   __RDSCHEMA := RUNCMD("PDV_PRLD.CMD", __RDSCHEMAFILE)
   __RDSEED := {}
   IF LEN(__RDSCHEMA) > 0
      FOR __RDI := 1 TO LEN(__RDSCHEMA)
         __RDEXPR := LOWER(STRTRAN(__RDSCHEMA[__RDI, 2], " ", "")) + "+"
         __RDTOKEN := ""
         FOR __RDJ := 1 TO LEN(__RDEXPR)
            __RDC := SUBSTR(__RDEXPR, __RDJ, 1)
            IF __RDC $ "+-"
               __RDAT := AT(":", __RDTOKEN)
               IF __RDAT > 1 .AND. LEFT(__RDTOKEN, 1) != "#"
                  __RDPOSITION := LEFT(__RDTOKEN, __RDAT - 1)
                  IF ASCAN(__RDSEED, __RDPOSITION) == 0
                     AADD(__RDSEED, __RDPOSITION)
                  ENDIF
               ENDIF
               __RDTOKEN := ""
            ELSE
               __RDTOKEN += __RDC
            ENDIF
         NEXT
      NEXT
   ENDIF
   __RDMEMBERS := RUNCMD("PDV_RKPA.CMD", "MEMBERS", __RDALIAS, {"UR", "U0", "DA", "IR", "PA", "IO", "UV", "PO", "MP", "IZ", "SK", "SD", "TT"}, PDV_FASTCMD("PDV_PRMP.CMD"), __RDSCHEMA, PDV_FASTCMD("PDV_PRKD.CMD"), PDV_FASTCMD("PDV_PRKG.CMD"), __RDSEED, __RDEVENTS, __RDZ, .T., __RDDATA, __RDPROGRESS, __RDINPUT)
   IF VALTYPE(__RDMEMBERS) != "A"
      RETURN NIL
   ENDIF
   IF __RDPROJECTONLY
      __RDSELECTEDID := ""
      IF __RDOK
         __RDSELECTEDID := __RDSELECTED[6]
      ENDIF
      RETURN {__RDMEMBERS, __RDNOTES, IIF(__RDP1DECODED[1], __RDP1DECODED[2], {}), __RDSELECTEDID, __RDOK}
   ENDIF
   __RDOLDALIAS := ALIAS()
   __RDRECORDS := {}
   __RDINVOICEFILES := {}
   __RDSENTFILES := {}
   __RDFILES := {}
   __RDLINKS := {}
   IF VALTYPE(__RDPROGRESS) == "A"
      IF !RUNCMD("PDV_RKSTEP.CMD", __RDPROGRESS, "Ucitavanje ERAC podataka", "SQL upit u toku")
         RETURN NIL
      ENDIF
   ENDIF
   USE_SQL("ERAC", {{"ESERV", ID_SERV()}})
   DBGOTOP()
   __RDREAD := 0
   DO WHILE !EOF()
      __RDREAD += 1
      IF VALTYPE(__RDPROGRESS) == "A"
         IF !RUNCMD("PDV_RKPUL.CMD", __RDPROGRESS, "Citanje ERAC zapisa", __RDREAD, RECCOUNT())
            CLOSE_SQL()
            CSELECT(__RDOLDALIAS)
            RETURN NIL
         ENDIF
      ENDIF
      IF (BOX == "T" .OR. BOX == "Z") .AND. STATUS == "10"
         __RDFOLDER := RTRIM(PATH)
         IF SUBSTR(__RDFOLDER, 2, 1) != ":" .AND. LEFT(__RDFOLDER, 2) != CHR(92) + CHR(92) .AND. SUBSTR(__RDBASE, 2, 1) == ":"
            __RDFOLDER := LEFT(__RDBASE, 2) + __RDFOLDER
         ENDIF
         AADD(__RDSENTFILES, {IIF(BOX == "T", "EP", "ZE"), ID, BRDOK, __RDFOLDER + RTRIM(FILE)})
      ENDIF
      __RDNS := IIF(BOX == "I", "UR", IIF(BOX == "O", "IR", IIF(BOX == "S", "PE", "")))
      IF !EMPTY(__RDNS)
         AADD(__RDRECORDS, {__RDNS, ID, BRDOK, PIB, CODE, STATUS})
         IF __RDNS == "UR" .OR. __RDNS == "IR"
            AADD(__RDINVOICEFILES, {__RDNS, ID, BRDOK, PDV_FASTCMD("PDV_XFILE.CMD", PATH, FILE, __RDBASE)})
         ENDIF
         IF __RDNS == "PE"
            AADD(__RDFILES, {ID, BRDOK, PATH, FILE})
         ENDIF
      ENDIF
      DBSKIP()
   ENDDO
   CLOSE_SQL()
   CSELECT(__RDOLDALIAS)
   IF LEN(__RDFILES) > 0
      FOR __RDI := 1 TO LEN(__RDFILES)
         IF VALTYPE(__RDPROGRESS) == "A"
            IF !RUNCMD("PDV_RKPUL.CMD", __RDPROGRESS, "Citanje PE veza", __RDI, LEN(__RDFILES))
               RETURN NIL
            ENDIF
         ENDIF
         __RDFILE := __RDFILES[__RDI]
         __RDFOLDER := RTRIM(__RDFILE[3])
         IF SUBSTR(__RDFOLDER, 2, 1) != ":" .AND. LEFT(__RDFOLDER, 2) != CHR(92) + CHR(92) .AND. SUBSTR(__RDBASE, 2, 1) == ":"
            __RDFOLDER := LEFT(__RDBASE, 2) + __RDFOLDER
         ENDIF
         __RDPATH := __RDFOLDER + RTRIM(__RDFILE[4])
         IF !FILE(__RDPATH)
            LOOP
         ENDIF
         __RDPE := AGETRESPONSE(__RDPATH)
         IF VALTYPE(__RDPE) != "A"
            LOOP
         ENDIF
         IF TAG_AGET(__RDPE, "DocumentDirection", "C") != "0" .OR. TAG_AGET(__RDPE, "InternalInvoiceOption", "C") != "1" .OR. TAG_AGET(__RDPE, "RelatedInternalInvoiceOption", "C") != "2"
            LOOP
         ENDIF
         __RDID := TAG_AGET(__RDPE, "IndividualVatId", "C")
         __RDDOC := TAG_AGET(__RDPE, "CalculationNumber", "C")
         __RDPARTY := TAG_AGET(__RDPE, "RelatedPartyIdentifier", "C")
         __RDYEAR := VAL(TAG_AGET(__RDPE, "Year", "C"))
         __RDMONTH := VAL(TAG_AGET(__RDPE, "VatPeriod", "C"))
         __RDFROM := IIF(LEFT(__RDPERIOD, 1) == "M", VAL(SUBSTR(__RDPERIOD, 2)), 3 * VAL(SUBSTR(__RDPERIOD, 2)) - 2)
         __RDTO := IIF(LEFT(__RDPERIOD, 1) == "M", __RDFROM, __RDFROM + 2)
         IF !PDV_FASTCMD("PDV_PRDE.CMD", __RDID, __RDFILE[1]) .OR. !PDV_FASTCMD("PDV_PRDE.CMD", __RDDOC, __RDFILE[2]) .OR. __RDYEAR != VAL(POS_GOD) .OR. __RDMONTH < __RDFROM .OR. __RDMONTH > __RDTO
            LOOP
         ENDIF
         __RDRELATED := TAG_AGET(__RDPE, "RelatedVatRecords", "A")
         IF VALTYPE(__RDRELATED) == "A"
            IF LEN(__RDRELATED) > 0
               FOR __RDJ := 1 TO LEN(__RDRELATED)
                  __RDADVID := TAG_AGET(__RDRELATED[__RDJ], "RelatedIndividualVatRecordId", "C")
                  __RDADVDOC := TAG_AGET(__RDRELATED[__RDJ], "InternalInvoiceNumber", "C")
                  IF !EMPTY(__RDADVID) .AND. !EMPTY(__RDADVDOC) .AND. !EMPTY(__RDPARTY)
                     AADD(__RDLINKS, {__RDID, __RDDOC, __RDPARTY, __RDADVID, __RDADVDOC, __RDYEAR, __RDMONTH})
                  ENDIF
               NEXT
            ENDIF
         ENDIF
      NEXT
   ENDIF
   __RDLEDGER := RUNCMD("PDV_TPGL.CMD", .T., __RDPROGRESS)
   IF VALTYPE(__RDLEDGER) != "A"
      RETURN NIL
   ENDIF
   __RDSENT := RUNCMD("PDV_RKSA.CMD", __RDSENTFILES, {G_PIB, POS_GOD, __RDPERIOD})
   IF VALTYPE(__RDSENT) != "A"
      RETURN NIL
   ENDIF
   IF __RDOK .AND. __RDP1DECODED[1]
      __RDMEMBERS[2] := PDV_FASTCMD("PDV_XRED.CMD", __RDMEMBERS[2], __RDINVOICEFILES, __RDRECORDS, __RDFINALEP, __RDSENT, __RDP1DECODED[2], G_PIB, __RDTOLERANCE)
   ENDIF
   __RDCONTROL := RUNCMD("PDV_RKPC.CMD", __RDMEMBERS[1], __RDMEMBERS[2], __RDT, __RDZ, __RDINPUT, __RDLEDGER, {__RDRECORDS, __RDLINKS}, __RDOK, VAL(POS_GOD), VAL(SUBSTR(__RDPERIOD, 2)), __RDTOLERANCE, __RDPROGRESS)
   IF VALTYPE(__RDCONTROL) != "A"
      RETURN NIL
   ENDIF
   __RDSELECTEDID := ""
   __RDGROUPS := {}
   __RDGROUPS := __RDGROUPS
* grupe, tragovi i smernice samo uz vazecu analitiku izabrane prijave
*
   __RDSOURCEROWS := PDV_FASTCMD("PDV_RKLB.CMD", __RDSIG)
   __RDFILEDTRACE := RUNCMD("PDV_SNTR.CMD", __RDBASE, {G_PIB, X2C(POS_GOD), __RDPERIOD, __RDSERVICE}, __RDSOURCEROWS, __RDSENT, __RDT, __RDZ)
   IF VALTYPE(__RDFILEDTRACE) != "A"
      RETURN NIL
   ENDIF
   AEVAL(__RDFILEDTRACE[3], {|X| AADD(__RDNOTES, X)})
   IF __RDOK
      __RDSELECTEDID := __RDSELECTED[6]
      __RDGROUPS := PDV_FASTCMD("PDV_RKGR.CMD", __RDFILEDTRACE[1], __RDFILEDTRACE[2], __RDFINALEP, __RDFINALZE, __RDSENT, __RDMEMBERS[2], __RDTOLERANCE)
      IF VALTYPE(__RDGROUPS) != "A"
         RETURN NIL
      ENDIF
      __RDCONTROL := PDV_FASTCMD("PDV_RKGA.CMD", __RDCONTROL, __RDGROUPS, __RDMEMBERS)
      __RDTRACEFINDINGS := PDV_FASTCMD("PDV_RKTC.CMD", __RDT, __RDFINALEP)
      IF LEN(__RDTRACEFINDINGS) > 0
         FOR __RDI := 1 TO LEN(__RDTRACEFINDINGS)
            AADD(__RDCONTROL[1], __RDTRACEFINDINGS[__RDI])
            __RDCONTROL[6] += 1
         NEXT
      ENDIF
      __RDGUIDECONTEXT := {PDV_FASTCMD("PDV_PRMP.CMD"), __RDSCHEMA, PDV_FASTCMD("PDV_PRKD.CMD"), PDV_FASTCMD("PDV_PRKG.CMD"), __RDSEED, RUNCMD("PDV_PPVL.CMD"), __RDEVENTS}
      __RDGUIDES := PDV_FASTCMD("PDV_PPGD.CMD", __RDMEMBERS, __RDGUIDECONTEXT, __RDTOLERANCE, IIF(__RDP1DECODED[1], __RDP1DECODED[2], {}), __RDGROUPS, __RDSENT, __RDFINALEP)
      IF VALTYPE(__RDGUIDES) != "A"
         RETURN NIL
      ENDIF
      IF LEN(__RDGUIDES) > 0
         FOR __RDI := 1 TO LEN(__RDGUIDES)
            __RDG := __RDGUIDES[__RDI]
            __RDUPDATED := .F.
            IF LEN(__RDCONTROL[1]) > 0
               FOR __RDJ := 1 TO LEN(__RDCONTROL[1])
                  __RDC := __RDCONTROL[1, __RDJ]
                  IF PDV_FASTCMD("PDV_PRDE.CMD", __RDC[3], __RDG[3]) .AND. PDV_FASTCMD("PDV_PRDE.CMD", __RDC[4], __RDG[4]) .AND. PDV_FASTCMD("PDV_PRDE.CMD", __RDC[12], __RDG[12])
                     __RDCONTROL[1, __RDJ, 1] := "SMERNICA"
                     __RDCONTROL[1, __RDJ, 14] := __RDG[14]
                     __RDUPDATED := .T.
                  ENDIF
               NEXT
            ENDIF
            IF .NOT. __RDUPDATED
               AADD(__RDCONTROL[1], __RDG)
               IF __RDG[1] != "USAGLASENO PREKO EPP"
                  __RDCONTROL[6] += 1
               ENDIF
            ENDIF
         NEXT
      ENDIF
   ENDIF
   IF LEN(__RDNOTES) > 0
      FOR __RDI := 1 TO LEN(__RDNOTES)
         AADD(__RDCONTROL[1], {"NEPOTPUNI IZVORI", "", "", "", "", 0, "", NIL, NIL, NIL, NIL, "", "", __RDNOTES[__RDI], 0, "KONTROLA"})
         __RDCONTROL[6] += 1
      NEXT
   ENDIF
   __RDSOURCEROWS := PDV_FASTCMD("PDV_RKLB.CMD", __RDSIG)
   __RDROWLEDGER := PDV_FASTCMD("PDV_RKLC.CMD", __RDSOURCEROWS, __RDMEMBERS[1], __RDMEMBERS[2], __RDGROUPS, __RDRECORDS, __RDT, __RDZ, __RDCONTROL[1], __RDOK, __RDTOLERANCE, __RDSELECTEDID, __RDINVOICEFILES, G_PIB)
   IF VALTYPE(__RDROWLEDGER) != "A"
      RETURN NIL
   ENDIF
   IF LEN(__RDROWLEDGER) > 0
      FOR __RDI := 1 TO LEN(__RDROWLEDGER)
         __RDLR := __RDROWLEDGER[__RDI]
         IF __RDLR[12] == "PRELIMINARNA ODGOVARA - PROVERITI POPDV"
            AADD(__RDCONTROL[1], {"PROVERITI POPDV", __RDLR[2], __RDLR[3], __RDLR[4], __RDLR[5], __RDLR[6], __RDLR[7], __RDLR[11, 1], __RDLR[11, 2], __RDLR[11, 3], __RDLR[11, 4], __RDLR[9] + ":" + __RDLR[10], "", __RDLR[14] + " " + __RDLR[15], __RDLR[1], "KONTROLA"})
            __RDCONTROL[6] += 1
         ENDIF
      NEXT
   ENDIF
   RETURN {"RK_P1_LINKS_1", G_PIB, POS_GOD, CPER, __RDSIG, __RDCSVBYTES, __RDP1BYTES, __RDANBYTES, __RDCONTROL, __RDNOTES, DTOS(DATE()) + " " + TIME(), {__RDCSVFILE, __RDP1FILE, __RDANFILE, ID_SERV(), __RDSELECTEDID, __RDGROUPS, __RDSENT, __RDFINALEP, __RDFINALZE, __RDROWLEDGER, __RDSCHEMAFILE}}
ENDIF
IF __PAMODE != "MEMBERS"
   RETURN NIL
ENDIF
__PAK := {}
__PAOLDALIAS := ALIAS()
CSELECT(__PAALIAS)
__PAOLDREC := RECNO()
IF FIELDPOS("PDV_STP_9") == 0 .OR. FIELDPOS("PDV_STI_9") == 0 .OR. FIELDPOS("SEF_ID") == 0 .OR. FIELDPOS("RBR_U_NAL") == 0
   CSELECT(__PAOLDALIAS)
   WINFO("Obracun nema potrebne analiticke pozicije i SEF veze. Ponovite obracun.")
   RETURN NIL
ENDIF
__PALEGACYPROGRESS := VALTYPE(__PAPULSE) != "A"
IF __PALEGACYPROGRESS
   __PAPROGRESS := __MSG__()
ENDIF
* tragovi po broju dokumenta (bez zavrsnih praznina), jednom za sve zapise: zapis gleda samo tragove svog broja
__PATRIDX := NIL
IF RECCOUNT() > 0
   FOR __PAR := 1 TO RECCOUNT()
      IF VALTYPE(__PAPULSE) == "A"
         IF .NOT. RUNCMD("PDV_RKPUL.CMD", __PAPULSE, "Citanje i klasifikacija PDV knjiga", __PAR, RECCOUNT())
            DBGOTO(__PAOLDREC)
            CSELECT(__PAOLDALIAS)
            RETURN NIL
         ENDIF
      ENDIF
      IF __PALEGACYPROGRESS
         IF __PAPROGRESS:LSTOP
            __PAPROGRESS:DESTROY()
            DBGOTO(__PAOLDREC)
            CSELECT(__PAOLDALIAS)
            RETURN NIL
         ENDIF
         __PAPROGRESS:SAY("Pregled PDV zapisa iz ZUV-a: " + LTRIM(STR(__PAR)) + " od " + LTRIM(STR(RECCOUNT())))
      ENDIF
      DBGOTO(__PAR)
      IF DELETED() .OR. TIP == "**" .OR. ASCAN(__PACHOSEN, TIP) == 0
         LOOP
      ENDIF
      __PAPAIRS := {}
      FOR __PAF := 1 TO 9
         __PAFIELD := "PDV_STP_" + STR(__PAF, 1)
         __PAP := LOWER(ALLTRIM(&__PAFIELD))
         __PAFIELD := "PDV_STI_" + STR(__PAF, 1)
         __PAV := &__PAFIELD
         IF .NOT. EMPTY(__PAP)
            AADD(__PAPAIRS, {__PAP, __PAV})
         ENDIF
      NEXT
      __PAZE := .F.
      IF __PATRACEOK .AND. LEN(__PATRACE) > 0
         __PANALOG := NALOG
         __PARBR := RBR_U_NAL
         __PABD := BRDOK
         __PABOOK := TIP
         __PATRIDX := IIF(VALTYPE(__PATRIDX) == "U", PDV_KEYINDEX(__PATRACE, {|X| IIF(VALTYPE(X[4]) == "C", RTRIM(X[4]), " ")}), __PATRIDX)
         __PAZE := ASCAN(PDV_KEYFIND(__PATRIDX, IIF(VALTYPE(__PABD) == "C", RTRIM(__PABD), "  ")), {|N| PDV_FASTCMD("PDV_PRDE.CMD", __PATRACE[N, 2], __PANALOG) .AND. __PATRACE[N, 3] == __PARBR .AND. PDV_FASTCMD("PDV_PRDE.CMD", __PATRACE[N, 4], __PABD) .AND. __PATRACE[N, 5] == __PABOOK}) > 0
      ENDIF
      __PARAW := {TIP, SEF_BOX, SEF_ID, BRDOK, PIB, NALOG, RBR_U_NAL, DAT_DOK, __PAPAIRS, __PAZE, __PAR, POPDV_STAV}
      __PAEVENT := PDV_FASTCMD("PDV_PEAD.CMD", __PARAW, __PAEVENTS)
      __PADERIVEDID := SEF_ID
      __PADERIVEDDOC := BRDOK
      IF __PAEVENT[1] == 1
         __PADERIVEDID := __PAEVENT[5, 2]
         __PADERIVEDDOC := __PAEVENT[5, 3]
         AADD(__PARAW, "STORNO_ODBITAK")
      ENDIF
      IF LEN(__PARAW) < 13
         AADD(__PARAW, "")
      ENDIF
      __PAAMOUNTS := {NIL, NIL, NIL, NIL, NIL}
      IF FIELDPOS("USTAT") > 0
         IF USTAT == "V"
            __PAAMOUNTS := {UOSN_O, UPOR_O, UOSN_P, UPOR_P, UIZNOS}
            IF TIP == "IO"
               __PAAMOUNTS[2] := OSN18
               __PAAMOUNTS[4] := OSN8
            ENDIF
         ENDIF
      ENDIF
      AADD(__PARAW, __PAAMOUNTS)
      AADD(__PARAW, {OZNDOK, VK})
      AADD(__PARAW, IIF(FIELDPOS("USTAT") > 0, USTAT, ""))
      __PAPROJECTED := PDV_FASTCMD("PDV_PRDJ.CMD", __PARAW, __PAMAP, __PASCHEMA, __PADEFS, __PAGUARDS, __PASEED, __PAEVENTS, __PAINPUT)
      __PAKIND := SEF_BOX
      IF EMPTY(__PAKIND)
         __PAKIND := IIF(TIP == "IR" .OR. TIP == "PA", "IR", IIF(TIP == "UR" .OR. TIP == "U0" .OR. TIP == "DA", "UR", "PE"))
      ENDIF
      IF LEN(__PAPROJECTED) == 0
         __PAREF := TIP + " / " + NALOG + " / r.br. " + LTRIM(STR(RBR_U_NAL)) + " / " + BRDOK
         AADD(__PAK, {__PAKIND, SEF_ID, "", BRDOK, PIB, {0, 0, 0, 0, 0}, {.F., .F., .F., .F., .F.}, __PAREF, __PARAW, __PAZE, "Nema potvrdjenog iznosa P1; proveriti POPDV stav i obracun. "})
      ENDIF
      IF LEN(__PAPROJECTED) > 0
         FOR __PAI := 1 TO LEN(__PAPROJECTED)
            __PAP := __PAPROJECTED[__PAI]
            __PAREF := TIP + " / " + NALOG + " / r.br. " + LTRIM(STR(RBR_U_NAL)) + " / " + BRDOK
            AADD(__PAK, {__PAKIND, __PADERIVEDID, __PAP[1], __PADERIVEDDOC, PIB, __PAP[2], __PAP[3], __PAREF, __PARAW, __PAZE, __PAP[4]})
         NEXT
      ENDIF
   NEXT
ENDIF
IF __PALEGACYPROGRESS
   __PAPROGRESS:DESTROY()
ENDIF
DBGOTO(__PAOLDREC)
CSELECT(__PAOLDALIAS)
__PAS := {}
IF LEN(__PADATA[3]) > 0
   FOR __PAI := 1 TO LEN(__PADATA[3])
      IF VALTYPE(__PAPULSE) == "A"
         IF .NOT. RUNCMD("PDV_RKPUL.CMD", __PAPULSE, "Citanje stavki SEF analitike", __PAI, LEN(__PADATA[3]))
            RETURN NIL
         ENDIF
      ENDIF
      __PAR := __PADATA[3, __PAI]
      __PASOURCE := LOWER(UTF2ASCII(__PAR[4]))
      __PAKIND := "?"
      IF "prethod" $ __PASOURCE .OR. "ulaznog" $ __PASOURCE .OR. LEFT(__PASOURCE, 3) == "epp"
         __PAKIND := "EP"
      ENDIF
      IF "zbirna" $ __PASOURCE
         __PAKIND := "ZE"
      ELSE
         IF "pojedina" $ __PASOURCE
            __PAKIND := "PE"
         ELSE
            IF "elektronska" $ __PASOURCE
               __PAKIND := IIF(LEFT(__PAR[1], 1) == "6" .OR. LEFT(__PAR[1], 1) == "2", "UR", "IR")
            ENDIF
         ENDIF
      ENDIF
      __PAVALUES := {0, 0, 0, 0, 0}
      __PAKNOWN := {.F., .F., .F., .F., .F.}
      FOR __PAJ := 1 TO 5
         IF .NOT. (__PAR[__PAJ + 8] == "")
            __PANUM := PDV_FASTCMD("PDV_PRNUM.CMD", __PAR[__PAJ + 8])
            IF .NOT. __PANUM[1]
               WINFO("Neispravan CSV iznos; poredjenje nije izvrseno.")
               RETURN NIL
            ENDIF
            __PAVALUES[__PAJ] := __PANUM[2]
            __PAKNOWN[__PAJ] := .T.
         ENDIF
      NEXT
      AADD(__PAS, {__PAKIND, __PAR[3], __PAR[1], __PAR[2], __PAR[6], __PAVALUES, __PAKNOWN, __PAR[4] + " / " + __PAR[5], __PAR, .F., "", __PAI})
   NEXT
ENDIF
RETURN {__PAK, __PAS}
