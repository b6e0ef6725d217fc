* Trag predloga EPP i zbirne evidencije demo firme iz knjiga obracuna: {strana EPP, strana ZE, konacan EPP, konacna ZE, EPP dogadjaji}
* Primljeni racuni naloga vrste 20 idu u EPP 1.1.3 (drugi racuni), PDV pri uvozu u EPP 3.1, nadoknada poljoprivredniku
* u izvedeni odbitak EPP 5.1, izdati racuni naloga prodaje 30 (do broja 200) u zbirnu 2.b
LOCAL aT := {}, aZ := {}, aEp := {{'1.1.3', 0, 0, 0, 0}, {'3.1', 0, 0, 0, 0}, {'5.1', 0, 0, 0, 0}}, aZe := {{'2.b', 0, 0, 0, 0}}
LOCAL aIzn, cNal, cTip, nI, nEp, cOpis, aEv := {}, aPar, cSt, aKljuc
SELECT PDV_FLOW
DBGOTOP()
DO WHILE !EOF()
  * Knjiga bez naloga (na primer probna) ne daje trag
  cTip := PVField('TIP')
  cNal := PVField('NALOG')
  cNal := IIF(ValType(cNal) == 'C', AllTrim(cNal), '')
  * Iznosi stavke koje je obracun potvrdio, inace (ili kad su svi nula) njene osnovice i PDV po stopama
  aIzn := {0, 0, 0, 0}
  IF ValType(PVField('USTAT')) == 'C' .AND. PVField('USTAT') == 'V'
    aIzn := {PVField('UOSN_O'), PVField('UPOR_O'), PVField('UOSN_P'), PVField('UPOR_P')}
  ENDIF
  IF aIzn[1] == 0 .AND. aIzn[2] == 0 .AND. aIzn[3] == 0 .AND. aIzn[4] == 0
    aIzn := {PVField('OSN18'), PVField('PDV18'), PVField('OSN8'), PVField('PDV8')}
  ENDIF
  nEp := 0
  DO CASE
  CASE cTip == 'UR' .AND. Left(cNal, 3) == '20-'
    nEp := 1
    cOpis := 'Prethodni porez'
  CASE cTip == 'UV'
    nEp := 2
    cOpis := 'PDV pri uvozu'
  CASE cTip == 'PO'
    nEp := 3
    cOpis := 'Izvedeni odbitak'
  ENDCASE
  IF nEp > 0
    AAdd(aT, {aEp[nEp][1], PVField('NALOG'), PVField('RBR_U_NAL'), PVField('BRDOK'), cTip, '', '', RECNO(), '', '', {'O20', 'P20', 'O10', 'P10'}, aIzn, cOpis})
    FOR nI := 1 TO 4
      aEp[nEp][nI + 1] := aEp[nEp][nI + 1] + aIzn[nI]
    NEXT
  ENDIF
  IF cTip == 'IR' .AND. Left(cNal, 3) == '30-' .AND. Val(SubStr(cNal, 4)) < 200
    AAdd(aZ, {'2.b', PVField('NALOG'), PVField('RBR_U_NAL'), PVField('BRDOK'), cTip, '', '', RECNO(), '', '', {'O20', 'P20', 'O10', 'P10'}, aIzn, 'Promet bez e-fakture'})
    FOR nI := 1 TO 4
      aZe[1][nI + 1] := aZe[1][nI + 1] + aIzn[nI]
    NEXT
  ENDIF
  * Potvrdjen EPP dogadjaj: storno primljenog racuna (8a.5) ponistava odbitak poslednjeg racuna istog dobavljaca
  * iz decembra prethodne godine; dogadjaj cuva kljuc reda kakav je bio kada je potvrdjen
  IF cTip == 'UR' .AND. ValType(PVField('POPDV_STAV')) == 'C' .AND. Lower(AllTrim(PVField('POPDV_STAV'))) == '8a.5'
    aPar := {}
    FOR nI := 1 TO 9
      cSt := Lower(AllTrim(PVField('PDV_STP_' + Str(nI, 1))))
      IF !Empty(cSt)
        AAdd(aPar, {cSt, PVField('PDV_STI_' + Str(nI, 1))})
      ENDIF
    NEXT
    aKljuc := RUNCMD('PDV_PEKEY.CMD', {cTip, PVField('SEF_BOX'), PVField('SEF_ID'), PVField('BRDOK'), PVField('PIB'), PVField('NALOG'), PVField('RBR_U_NAL'), PVField('DAT_DOK'), aPar, .F., RECNO(), PVField('POPDV_STAV')})
    IF Len(aKljuc) == 9
      AAdd(aEv, {aKljuc, 'STORNO_ODBITAK', {'UR', '90051201', 'UF-512/' + LTrim(Str(Val(POS_GOD) - 1)), PVField('PIB')}, 'Storno odbitka racuna UF-512/' + LTrim(Str(Val(POS_GOD) - 1)), '', ''})
    ENDIF
  ENDIF
  DBSKIP()
ENDDO
RETURN {aT, aZ, aEp, aZe, aEv}
