* A small posting-like workload: accounts in an array, amounts by DO CASE, text lines.
PRIVATE aKonta := {}, nUkupno := 0, cRed
FOR i := 1 TO 20000
  nIznos := ROUND_2(i * 1.17)
  DO CASE
  CASE i % 3 == 0
    AADD(aKonta, {"2020", nIznos})
  CASE i % 3 == 1
    AADD(aKonta, {"4350", -nIznos})
  OTHERWISE
    AADD(aKonta, {"6040", nIznos * 2})
  ENDCASE
NEXT
FOR i := 1 TO LEN(aKonta)
  nUkupno := nUkupno + aKonta[i, 2]
  cRed := PADR(aKonta[i, 1], 8) + STR_Z(aKonta[i, 2], 16)
NEXT
RETURN STR_Z(nUkupno)

FUNCTION ROUND_2(n)
RETURN INT_MP(n, 2)
