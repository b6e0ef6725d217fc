* Predlog Priloga 1 demo firme iz knjiga, po dokumentu: izlazni racuni na 1.2 (umanjenja na 1.6),
* primljeni avansi na 1.8, ulazni racuni na 6a.2 (umanjenja na 6a.4), dati avansi na 6a.6;
* svaki red nosi osnovicu i PDV po opstoj (OSN18, PDV18) i posebnoj stopi (OSN8, PDV8)
PARAMETERS oPdv, xRezerva
LOCAL aRedovi := {}, aPoz := {'1.2', '1.6', '1.8', '6a.2', '6a.4', '6a.6'}, aForma := {}, aIzn, cTip, cPoz, nForma, i, nZnak
FOR i := 1 TO Len(aPoz)
  AAdd(aForma, {aPoz[i], 0, 0, 0, 0, 0})
NEXT
SELECT PDV_FLOW
DBGOTOP()
DO WHILE !EOF()
  cTip := PVField('TIP')
  aIzn := {PVField('OSN18'), PVField('PDV18'), PVField('OSN8'), PVField('PDV8')}
  FOR i := 1 TO 4
    IF ValType(aIzn[i]) != 'N'
      aIzn[i] := 0
    ENDIF
  NEXT
  cPoz := ''
  nZnak := 1
  DO CASE
  CASE cTip == 'IR'
    cPoz := '1.2'
    IF aIzn[1] + aIzn[2] + aIzn[3] + aIzn[4] < 0
      cPoz := '1.6'
      nZnak := -1
    ENDIF
  CASE cTip == 'PA'
    cPoz := '1.8'
  CASE cTip == 'UR'
    cPoz := '6a.2'
    IF aIzn[1] + aIzn[2] + aIzn[3] + aIzn[4] < 0
      cPoz := '6a.4'
      nZnak := -1
    ENDIF
  CASE cTip == 'DA'
    cPoz := '6a.6'
  ENDCASE
  nForma := AScan(aPoz, cPoz)
  IF nForma > 0
    FOR i := 1 TO 4
      aIzn[i] := aIzn[i] * nZnak
      aForma[nForma][i + 1] := aForma[nForma][i + 1] + aIzn[i]
    NEXT
    AAdd(aRedovi, {cPoz, aIzn[1], aIzn[2], aIzn[3], aIzn[4], 0, IIf(ValType(PVField('BRDOK')) == 'C', AllTrim(PVField('BRDOK')), '')})
  ENDIF
  DBSKIP()
ENDDO
RETURN {.T., '', 'Prilog 1', {}, {aForma, aRedovi, {'Predlog je sastavljen iz knjiga IR, UR, PA i DA.'}}, {}, {}, 'ZUV knjige', {}}
