* Poredjenje obrasca iz knjiga demo firme sa Prilogom 1 sacuvane prijave: osnovica po poziciji
PARAMETERS aForma, xDeo, aPrilog, aAnalitika
LOCAL aPoredjenje := {}, i, j, nSef
FOR i := 1 TO Len(aForma)
  nSef := 0
  FOR j := 1 TO Len(aPrilog)
    IF ValType(aPrilog[j]) == 'A' .AND. Len(aPrilog[j]) >= 2 .AND. aPrilog[j][1] == aForma[i][1] .AND. ValType(aPrilog[j][2]) == 'N'
      nSef := aPrilog[j][2]
    ENDIF
  NEXT
  AAdd(aPoredjenje, {aForma[i][1], aForma[i][2], nSef, aForma[i][2] - nSef})
NEXT
RETURN aPoredjenje
