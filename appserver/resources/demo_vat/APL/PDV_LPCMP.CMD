* Poredjenje obrasca iz knjiga demo firme sa Prilogom 1 sacuvane prijave: svaki iznos pozicije
* (osnovica i PDV po obe stope) koji stoji bar na jednoj strani, i pozicije koje ima samo prijava
PARAMETERS aForma, xDeo, aPrilog, aAnalitika
LOCAL aPoredjenje := {}, aPoz := {}, aNaziv := {'osnovica 20%', 'PDV 20%', 'osnovica 10%', 'PDV 10%', 'iznos'}, i, j, k, aZuv, aSef
FOR i := 1 TO Len(aForma)
  AAdd(aPoz, aForma[i][1])
NEXT
FOR i := 1 TO Len(aPrilog)
  IF AScan(aPoz, aPrilog[i][1]) == 0
    AAdd(aPoz, aPrilog[i][1])
  ENDIF
NEXT
FOR i := 1 TO Len(aPoz)
  aZuv := {0, 0, 0, 0, 0}
  aSef := {0, 0, 0, 0, 0}
  FOR j := 1 TO Len(aForma)
    IF aForma[j][1] == aPoz[i]
      FOR k := 1 TO 5
        aZuv[k] := aForma[j][k + 1]
      NEXT
    ENDIF
  NEXT
  FOR j := 1 TO Len(aPrilog)
    IF aPrilog[j][1] == aPoz[i]
      FOR k := 1 TO 5
        aSef[k] := aPrilog[j][k + 1]
      NEXT
    ENDIF
  NEXT
  FOR k := 1 TO 5
    IF Abs(aZuv[k]) > 0.005 .OR. Abs(aSef[k]) > 0.005
      AAdd(aPoredjenje, {aPoz[i], aZuv[k], aSef[k], aZuv[k] - aSef[k], aNaziv[k]})
    ENDIF
  NEXT
NEXT
RETURN aPoredjenje
