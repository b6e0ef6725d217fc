* Prilog 1 sacuvane prijave demo firme: polja JSON objekta (_1_2_TaxableAmount20, _1_2_Vat20, ...,
* _3_1_Amount, Amount8) kao redovi {pozicija, osnovica 20%, PDV 20%, osnovica 10%, PDV 10%, iznos}
PARAMETERS cFajl, lSve
LOCAL r := PDV_JSON(FILE_READ(cFajl)), aRedovi := {}, aPolje, cKljuc, aDelovi, cPoz, nKol, nRed, xIzn, nPoz, i, j
IF !r[1] .OR. ValType(r[2]) != 'A'
  RETURN {.F., {}, 'Prilog 1 nije ispravan JSON: ' + r[3]}
ENDIF
FOR i := 1 TO Len(r[2])
  aPolje := r[2][i]
  cKljuc := IIf(ValType(aPolje) == 'A' .AND. Len(aPolje) >= 2 .AND. ValType(aPolje[1]) == 'C', aPolje[1], '')
  cPoz := ''
  nKol := 0
  IF Upper(Left(cKljuc, 6)) == 'AMOUNT' .AND. Len(cKljuc) > 6
    cPoz := StrTran(SubStr(cKljuc, 7), '_', '.')
    nKol := 6
  ELSEIF Left(cKljuc, 1) == '_'
    aDelovi := {}
    cKljuc := SubStr(cKljuc, 2)
    nPoz := At('_', cKljuc)
    DO WHILE nPoz > 0
      AAdd(aDelovi, Left(cKljuc, nPoz - 1))
      cKljuc := SubStr(cKljuc, nPoz + 1)
      nPoz := At('_', cKljuc)
    ENDDO
    AAdd(aDelovi, cKljuc)
    IF Len(aDelovi) == 2 .OR. Len(aDelovi) == 3
      cPoz := aDelovi[1] + IIf(Len(aDelovi) == 3, '.' + aDelovi[2], '')
      nKol := AScan({'TAXABLEAMOUNT20', 'VAT20', 'TAXABLEAMOUNT10', 'VAT10', 'AMOUNT'}, Upper(aDelovi[Len(aDelovi)])) + 1
    ENDIF
  ENDIF
  IF nKol > 1
    xIzn := aPolje[2]
    IF ValType(xIzn) == 'C'
      xIzn := Val(xIzn)
    ENDIF
    IF ValType(xIzn) != 'N'
      xIzn := 0
    ENDIF
    nRed := 0
    FOR j := 1 TO Len(aRedovi)
      IF aRedovi[j][1] == cPoz
        nRed := j
      ENDIF
    NEXT
    IF nRed == 0
      AAdd(aRedovi, {cPoz, 0, 0, 0, 0, 0})
      nRed := Len(aRedovi)
    ENDIF
    aRedovi[nRed][nKol] := xIzn
  ENDIF
NEXT
RETURN {.T., aRedovi, ''}
