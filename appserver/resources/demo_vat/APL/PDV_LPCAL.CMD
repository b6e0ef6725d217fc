* Predlog Priloga 1 demo firme iz knjiga: izlazni racuni na 1.1, ulazni na 3.1, po dokumentu
PARAMETERS oPdv, xRezerva
LOCAL aRedovi := {}, aForma := {{'1.1', 0, 0}, {'3.1', 0, 0}}, cTip, nOsn, nPdv, cPoz, nForma
SELECT PDV_FLOW
DBGOTOP()
DO WHILE !EOF()
  cTip := PVField('TIP')
  nOsn := PVField('OSN18')
  nPdv := PVField('PDV18')
  IF ValType(nOsn) != 'N'
    nOsn := 0
  ENDIF
  IF ValType(nPdv) != 'N'
    nPdv := 0
  ENDIF
  cPoz := ''
  nForma := 0
  IF cTip == 'IR'
    cPoz := '1.1'
    nForma := 1
  ENDIF
  IF cTip == 'UR'
    cPoz := '3.1'
    nForma := 2
  ENDIF
  IF nForma > 0
    aForma[nForma][2] := aForma[nForma][2] + nOsn
    aForma[nForma][3] := aForma[nForma][3] + nPdv
    AAdd(aRedovi, {cPoz, nOsn, nPdv, 0, 0, 0, IIf(ValType(PVField('BRDOK')) == 'C', AllTrim(PVField('BRDOK')), '')})
  ENDIF
  DBSKIP()
ENDDO
RETURN {.T., '', 'Prilog 1', {}, {aForma, aRedovi, {'Predlog je sastavljen iz knjiga IR i UR.'}}, {}, {}, 'ZUV knjige', {}}
