// The support program every workflow command carries after its wrapper: while a command runs,
// each FUNCTION below is callable by the firm's programs, the compiled routines and the run's own
// data reads. Part one: the trace and proposal routines of the EPP and summary-record proposals;
// part two: the JSON reader, value look-ups, the book key, the projection of the preliminary
// return and paths.

#include "vat/workflow/pdv_workflow_state.h"

namespace zuv {

// Gives the first half of the support program as legacy source text. The routines call each other
// by name, and also PDV_FASTCMD and PDV_PULSE, which have to be available where the text is run.
// Nothing here calls a routine of the second half, while the second half relies on PDV_ArrayEqual
// from this one. The string is created on the first call and lives until the process ends, so
// callers may hold the reference.
const QString& pdvWorkflowSupportFirst()
{
    // Whatever stands between the raw literal's delimiters is program text, so notes on the
    // routines belong out here. Raw form also keeps quotes and backslashes as the legacy language
    // expects them. Arrays in that language are one-based and passed by reference, and several
    // routines depend on it: a row taken from a list and changed is changed in the list. Where the
    // caller's data must stay as it was, the routine first makes a deep copy with
    // BIN2VAR(VAR2BIN(x)).
    static const QString text = QStringLiteral(R"legacy(FUNCTION PDV_FilterTrace(trace)
LOCAL catalog := PDV_FASTCMD("PDV_RKSF.CMD"), aClean := {}, aIssues := {}, aExcluded := {}
LOCAL i, j, k, t, u, cPos, cField, nCol, xAmount, lDest, lNeg, lTwin, aFields, aAmounts
FOR i := 1 TO Len(trace)
  t := BIN2VAR(VAR2BIN(trace[i]))
  cPos := t[1]
  lDest := .F.
  FOR k := 1 TO Len(catalog)
    IF PDV_ArrayEqual(catalog[k][1], "EP") .AND. PDV_ArrayEqual(catalog[k][2], cPos)
      lDest := .T.
      EXIT
    ENDIF
  NEXT
  IF !lDest
    AAdd(aIssues, "Nepoznata EPP pozicija sastava " + cPos)
    LOOP
  ENDIF
  aFields := {}
  aAmounts := {}
  FOR j := 1 TO Len(t[11])
    cField := t[11][j]
    xAmount := t[12][j]
    nCol := IIf(ValType(cField) == "C", AScan({"O20", "P20", "O10", "P10"}, cField), 0)
    lDest := .F.
    IF nCol > 0
      FOR k := 1 TO Len(catalog)
        IF PDV_ArrayEqual(catalog[k][1], "EP") .AND. PDV_ArrayEqual(catalog[k][2], cPos) .AND. ;
           (PDV_ArrayEqual(catalog[k][3], nCol) .OR. ((nCol == 2 .OR. nCol == 4) .AND. PDV_ArrayEqual(catalog[k][3], 5)))
          lDest := .T.
          EXIT
        ENDIF
      NEXT
    ENDIF
    IF lDest
      AAdd(aFields, cField)
      AAdd(aAmounts, xAmount)
    ELSE
      IF nCol == 0 .AND. ValType(xAmount) == "N" .AND. xAmount != 0
        AAdd(aIssues, "Polje sastava nema odrediste: " + cPos + "/" + IIf(ValType(cField) == "C", cField, ""))
      ENDIF
    ENDIF
  NEXT
  t[11] := aFields
  t[12] := aAmounts
  lNeg := .F.
  FOR j := 1 TO Len(aAmounts)
    IF ValType(aAmounts[j]) == "N" .AND. aAmounts[j] < 0
      lNeg := .T.
    ENDIF
  NEXT
  IF !(cPos == "5.1.5") .OR. !lNeg
    AAdd(aClean, t)
    LOOP
  ENDIF
  lTwin := .F.
  IF ValType(t[5]) == "C" .AND. AllTrim(t[5]) == "DA"
    FOR k := 1 TO Len(trace)
      u := trace[k]
      IF Len(u) >= 12 .AND. PDV_ArrayEqual(u[1], "1.2.5") .AND. PDV_ArrayEqual(u[8], t[8]) .AND. ;
         PDV_ArrayEqual(u[2], t[2]) .AND. PDV_ArrayEqual(u[3], t[3]) .AND. PDV_ArrayEqual(u[4], t[4]) .AND. ;
         PDV_ArrayEqual(u[5], t[5]) .AND. PDV_ArrayEqual(u[9], t[9]) .AND. PDV_ArrayEqual(u[10], t[10]) .AND. ;
         PDV_ArrayEqual(u[11], t[11]) .AND. PDV_ArrayEqual(u[12], t[12])
        lTwin := .T.
        EXIT
      ENDIF
    NEXT
  ENDIF
  IF lTwin
    AAdd(aExcluded, t)
  ELSE
    AAdd(aIssues, "Negativno povecanje odbitka 5.1.5: " + AllTrim(X2C(t[4])) + " / " + AllTrim(X2C(t[2])) + ;
         ". Proverite pravilo prenosa.")
  ENDIF
NEXT
RETURN {aClean, aIssues, aExcluded}

FUNCTION PDV_ComposeEPP(proposal, trace)
LOCAL out := BIN2VAR(VAR2BIN(proposal)), map := PDV_FASTCMD("PDV_RKSF.CMD"), totals := PDV_FASTCMD("PDV_ETOT.CMD")
LOCAL aSums := {}, aChanges := {}, aIssues := {}, aSeen := {}, n := Len(trace), i, j, k, m, t, aKey, lSeen
LOCAL cPos, nCol, aRow, aOut, lDed, lRed, lSkip, lDest, v, computed, aNames := {"O20", "P20", "O10", "P10"}
FOR i := 1 TO n
  IF !PDV_PULSE("Priprema clanova predloga EPP", i, n)
    RETURN {.F., {}, {}, {}, {"Obrada prekinuta"}}
  ENDIF
  t := trace[i]
  IF ValType(t) != "A" .OR. Len(t) < 13
    AAdd(aIssues, "Nepotpun clan predloga EPP")
    LOOP
  ENDIF
  cPos := t[1]
  IF ValType(t[11]) != "A" .OR. ValType(t[12]) != "A" .OR. Len(t[11]) != Len(t[12])
    AAdd(aIssues, "Nepotpuna polja clana " + cPos)
    LOOP
  ENDIF
  aKey := {t[1], t[2], t[3], t[4], t[5], t[7], t[8], t[11]}
  lSeen := .F.
  FOR k := 1 TO Len(aSeen)
    IF PDV_ArrayEqual(aSeen[k], aKey)
      lSeen := .T.
      EXIT
    ENDIF
  NEXT
  IF lSeen
    AAdd(aIssues, "Ponovljen clan " + cPos + " / " + AllTrim(X2C(t[4])) + " / " + AllTrim(X2C(t[2])))
    LOOP
  ENDIF
  AAdd(aSeen, aKey)
  FOR j := 1 TO Len(t[11])
    nCol := IIf(ValType(t[11][j]) == "C", AScan(aNames, t[11][j]), 0)
    IF nCol == 0 .OR. ValType(t[12][j]) != "N"
      AAdd(aIssues, "Nepoznat iznos clana " + cPos)
      LOOP
    ENDIF
    aRow := NIL
    FOR k := 1 TO Len(aSums)
      IF aSums[k][1] == cPos
        aRow := aSums[k]
        EXIT
      ENDIF
    NEXT
    IF aRow == NIL
      aRow := {cPos, 0, 0, 0, 0, .F., .F., .F., .F.}
      AAdd(aSums, aRow)
    ENDIF
    aRow[nCol + 1] := aRow[nCol + 1] + t[12][j]
    aRow[nCol + 5] := .T.
  NEXT
NEXT
FOR k := 1 TO Len(aSums)
  aRow := aSums[k]
  cPos := aRow[1]
  aOut := NIL
  FOR m := 1 TO Len(out)
    IF PDV_ArrayEqual(out[m][1], cPos)
      aOut := out[m]
      EXIT
    ENDIF
  NEXT
  IF aOut == NIL
    aOut := {cPos, 0, 0, 0, 0, ""}
    AAdd(out, aOut)
  ENDIF
  lDed := (Left(cPos, 2) == "1." .AND. Right(cPos, 1) == "5") .OR. (Left(cPos, 2) == "2." .AND. Right(cPos, 1) == "4") ;
          .OR. Left(cPos, 2) == "5."
  lRed := Left(cPos, 4) == "1.4." .OR. Left(cPos, 4) == "1.6." .OR. Left(cPos, 4) == "2.4." .OR. Left(cPos, 4) == "2.6." ;
          .OR. Left(cPos, 4) == "5.2."
  FOR nCol := 1 TO 4
    IF !aRow[nCol + 5]
      LOOP
    ENDIF
    lSkip := .F.
    FOR m := 1 TO Len(totals)
      IF PDV_ArrayEqual(totals[m][1], cPos + ":" + aNames[nCol])
        lSkip := .T.
        EXIT
      ENDIF
    NEXT
    IF lSkip
      LOOP
    ENDIF
    lDest := .F.
    FOR m := 1 TO Len(map)
      IF PDV_ArrayEqual(map[m][1], "EP") .AND. PDV_ArrayEqual(map[m][2], cPos) .AND. ;
         (PDV_ArrayEqual(map[m][3], nCol) .OR. ((nCol == 2 .OR. nCol == 4) .AND. PDV_ArrayEqual(map[m][3], 5)))
        lDest := .T.
        EXIT
      ENDIF
    NEXT
    IF !lDest
      LOOP
    ENDIF
    v := aRow[nCol + 1]
    IF !lDed .OR. lRed
      v := Abs(v)
    ENDIF
    IF ValType(aOut[nCol + 1]) != "N" .OR. Abs(aOut[nCol + 1] - v) > 0.005
      AAdd(aChanges, {cPos, nCol, aOut[nCol + 1], v})
    ENDIF
    aOut[nCol + 1] := v
  NEXT
NEXT
IF Len(aIssues) > 0
  RETURN {.F., out, aSums, aChanges, aIssues}
ENDIF
computed := PDV_FASTCMD("PDV_EPRJ.CMD", out)
IF ValType(computed) != "A"
  RETURN {.F., out, aSums, aChanges, {"Zbirna polja EPP nisu formirana"}}
ENDIF
RETURN {.T., computed, aSums, aChanges, aIssues}

FUNCTION PDV_OriginView(ctx, signature, raw, t, z, stamp)
LOCAL aRows := {}, aLists := {t, z}, aKinds := {"EPP", "ZE"}, g, i, j, k, m, r, aRaw, lAmount
FOR g := 1 TO 2
  IF ValType(aLists[g]) != "A"
    LOOP
  ENDIF
  FOR i := 1 TO Len(aLists[g])
    m := aLists[g][i]
    IF ValType(m) != "A" .OR. Len(m) < 13 .OR. ValType(m[8]) != "N" .OR. m[8] <= 0
      LOOP
    ENDIF
    aRaw := NIL
    FOR k := 1 TO Len(raw)
      r := raw[k]
      IF ValType(r) == "A" .AND. Len(r) >= 11 .AND. PDV_ArrayEqual(r[11], m[8]) .AND. ;
         PDV_ArrayEqual(r[1], AllTrim(X2C(m[5]))) .AND. PDV_ArrayEqual(r[6], AllTrim(X2C(m[2]))) .AND. ;
         PDV_ArrayEqual(r[7], m[3]) .AND. PDV_ArrayEqual(r[4], AllTrim(X2C(m[4])))
        aRaw := r
        EXIT
      ENDIF
    NEXT
    lAmount := .F.
    IF ValType(m[12]) == "A"
      FOR j := 1 TO Len(m[12])
        IF ValType(m[12][j]) == "N" .AND. Abs(m[12][j]) > 0.005
          lAmount := .T.
        ENDIF
      NEXT
    ENDIF
    IF aRaw == NIL .OR. !lAmount
      LOOP
    ENDIF
    AAdd(aRows, {PDV_FASTCMD("PDV_SNKEY.CMD", aRaw), aKinds[g], m[1], m[11], m[12], m[7], m[13], m[8]})
  NEXT
NEXT
RETURN {"PDV_ORIGINS_1", ctx, signature, aRows, stamp}

FUNCTION PDV_ProposedView(origin, raw, ctx)
LOCAL aRows := {}, i, k, aKey, aLabels, cLabel, cText, o
IF ValType(origin) != "A" .OR. Len(origin) != 5 .OR. !PDV_ArrayEqual(origin[1], "PDV_ORIGINS_1") .OR. ;
   !PDV_ArrayEqual(origin[2], ctx)
  RETURN aRows
ENDIF
FOR i := 1 TO Len(raw)
  aKey := PDV_FASTCMD("PDV_SNKEY.CMD", raw[i])
  aLabels := {}
  FOR k := 1 TO Len(origin[4])
    o := origin[4][k]
    IF PDV_ArrayEqual(o[1], aKey)
      cLabel := o[2] + ":" + o[3] + " (predlog)"
      IF AScan(aLabels, cLabel) == 0
        AAdd(aLabels, cLabel)
      ENDIF
    ENDIF
  NEXT
  cText := ""
  FOR k := 1 TO Len(aLabels)
    cText := cText + IIf(k > 1, " | ", "") + aLabels[k]
  NEXT
  AAdd(aRows, {raw[i][11], cText, aKey})
NEXT
RETURN aRows

FUNCTION PDV_FieldsEqual(stored, current, trace)
LOCAL i, k, a, b, lKnownA, lKnownB, lNullA, lNullB
IF Len(stored) != Len(current)
  RETURN .F.
ENDIF
FOR i := 1 TO Len(stored)
  a := stored[i]
  b := NIL
  FOR k := 1 TO Len(current)
    IF PDV_ArrayEqual(current[k][1], a[1]) .AND. PDV_ArrayEqual(current[k][2], a[2])
      b := current[k]
      EXIT
    ENDIF
  NEXT
  IF b == NIL
    RETURN .F.
  ENDIF
  lKnownA := Len(a) >= 4 .AND. PDV_ArrayEqual(a[4], .T.) .AND. ValType(a[3]) == "N"
  lKnownB := Len(b) >= 4 .AND. PDV_ArrayEqual(b[4], .T.) .AND. ValType(b[3]) == "N"
  lNullA := Len(a) >= 5 .AND. PDV_ArrayEqual(a[5], "NULL")
  lNullB := Len(b) >= 5 .AND. PDV_ArrayEqual(b[5], "NULL")
  DO CASE
  CASE lKnownA .AND. lKnownB
    IF Round(a[3], 2) != Round(b[3], 2)
      RETURN .F.
    ENDIF
  CASE lNullA .AND. lNullB
  CASE lKnownA .AND. lNullB .AND. Round(a[3], 2) == 0
    IF PDV_FieldActive(trace, a[1], a[2])
      RETURN .F.
    ENDIF
  CASE lNullA .AND. lKnownB .AND. Round(b[3], 2) == 0
    IF PDV_FieldActive(trace, a[1], a[2])
      RETURN .F.
    ENDIF
  OTHERWISE
    RETURN .F.
  ENDCASE
NEXT
RETURN .T.

FUNCTION PDV_FieldActive(trace, pos, colIndex, depth)
LOCAL aNames := {"O20", "P20", "O10", "P10", "P"}, totals := NIL, aQueue, nAt := 1, q, i, j, k, m, cField, cSrc, nColon, nSrc
IF ValType(depth) != "N"
  depth := 0
ENDIF
IF ValType(trace) != "A"
  RETURN .T.
ENDIF
FOR i := 1 TO Len(trace)
  IF ValType(trace[i]) != "A" .OR. Len(trace[i]) < 12
    RETURN .T.
  ENDIF
NEXT
aQueue := {{pos, colIndex, depth}}
DO WHILE nAt <= Len(aQueue)
  q := aQueue[nAt]
  nAt := nAt + 1
  IF q[3] > 16
    RETURN .T.
  ENDIF
  FOR i := 1 TO Len(trace)
    m := trace[i]
    IF !PDV_ArrayEqual(m[1], q[1])
      LOOP
    ENDIF
    FOR j := 1 TO Len(m[11])
      cField := m[11][j]
      IF PDV_ArrayEqual(cField, aNames[q[2]]) .OR. ;
         (q[2] == 5 .AND. (PDV_ArrayEqual(cField, "P20") .OR. PDV_ArrayEqual(cField, "P10")))
        IF ValType(m[12][j]) != "N" .OR. Abs(m[12][j]) > 0.005
          RETURN .T.
        ENDIF
      ENDIF
    NEXT
  NEXT
  IF totals == NIL
    totals := PDV_FASTCMD("PDV_ETOT.CMD")
  ENDIF
  FOR k := 1 TO Len(totals)
    IF !PDV_ArrayEqual(totals[k][1], q[1] + ":" + aNames[q[2]])
      LOOP
    ENDIF
    FOR j := 1 TO Len(totals[k][2])
      cSrc := totals[k][2][j]
      nColon := RAt(":", cSrc)
      nSrc := IIf(nColon > 0, AScan(aNames, SubStr(cSrc, nColon + 1)), 0)
      IF nSrc == 0
        RETURN .T.
      ENDIF
      AAdd(aQueue, {Left(cSrc, nColon - 1), nSrc, q[3] + 1})
    NEXT
    EXIT
  NEXT
ENDDO
RETURN .F.

FUNCTION PDV_ArrayEqual(a, b)
LOCAL aQueue := {{a, b}}, nAt := 1, x, y, i
DO WHILE nAt <= Len(aQueue)
  x := aQueue[nAt][1]
  y := aQueue[nAt][2]
  nAt := nAt + 1
  IF ValType(x) != ValType(y)
    RETURN .F.
  ENDIF
  DO CASE
  CASE ValType(x) == "A"
    IF Len(x) != Len(y)
      RETURN .F.
    ENDIF
    FOR i := 1 TO Len(x)
      AAdd(aQueue, {x[i], y[i]})
    NEXT
  CASE ValType(x) == "O" .OR. ValType(x) == "B"
    RETURN .F.
  CASE !(x == y)
    RETURN .F.
  ENDCASE
ENDDO
RETURN .T.
)legacy");
    // The text ends with a line break and the second half starts directly with FUNCTION, so the
    // two can be joined without a separator.
    return text;
}

// Gives the second half, held once in the same way as the first. It needs the first half beside it
// for PDV_ArrayEqual, and also calls PDV_PULSE, PDV_FASTCMD and NVX_PDV_POWER10, which neither
// half defines. PDV_PULSE answering false means stop: the JSON reader then reports an error and
// PDV_ProjectProposal returns NIL, so callers have to test for both.
const QString& pdvWorkflowSupportSecond()
{
    // The JSON reader shares one state array, {text, position, depth, error}, which the PJ
    // routines change in place. A nonempty error makes them return at once, and PDV_JSON answers
    // {ok, value, error}. Text over 4194304 characters is refused before parsing, and anything but
    // white space after the value is an error. Objects become lists of {name, value} pairs and
    // null becomes NIL, so an empty object and an empty array both come back as {} and cannot be
    // told apart.
    static const QString text = QStringLiteral(R"legacy(FUNCTION PDV_JSON(cText)
LOCAL st, v
IF ValType(cText) != "C"
  RETURN {.F., {}, "Odgovor nije tekst"}
ENDIF
IF Len(cText) > 4194304
  RETURN {.F., {}, "JSON odgovor je veći od 4 MB"}
ENDIF
st := {cText, 1, 0, ""}
v := PJValue(st)
PJSpace(st)
IF Len(st[4]) == 0 .AND. st[2] <= Len(cText)
  st[4] := "Visak podataka posle JSON odgovora"
ENDIF
RETURN {Len(st[4]) == 0, v, st[4]}

FUNCTION PJSpace(st)
LOCAL c
DO WHILE st[2] <= Len(st[1])
  c := SubStr(st[1], st[2], 1)
  IF c == " " .OR. c == Chr(9) .OR. c == Chr(10) .OR. c == Chr(13)
    st[2] := st[2] + 1
  ELSE
    EXIT
  ENDIF
ENDDO
RETURN NIL

FUNCTION PJValue(st)
LOCAL aStack := {}, v, c, aTop, lObj, cClose
DO WHILE .T.
  PJSpace(st)
  IF Len(st[4]) > 0
    RETURN NIL
  ENDIF
  IF !PDV_PULSE()
    st[4] := "Obrada prekinuta"
    RETURN NIL
  ENDIF
  IF st[2] > Len(st[1])
    st[4] := "Nepotpun JSON odgovor"
    RETURN NIL
  ENDIF
  st[3] := st[3] + 1
  IF st[3] > 64
    st[4] := "JSON odgovor je previse ugnjezden"
    RETURN NIL
  ENDIF
  c := SubStr(st[1], st[2], 1)
  v := NIL
  DO CASE
  CASE c == "{" .OR. c == "["
    lObj := (c == "{")
    cClose := IIf(lObj, "}", "]")
    st[2] := st[2] + 1
    PJSpace(st)
    IF SubStr(st[1], st[2], 1) == cClose
      st[2] := st[2] + 1
      v := {}
      st[3] := st[3] - 1
    ELSE
      AAdd(aStack, {{}, lObj, NIL, cClose})
      IF lObj .AND. !PJKey(st, aStack[Len(aStack)])
        RETURN NIL
      ENDIF
      LOOP
    ENDIF
  CASE c == '"'
    st[2] := st[2] + 1
    v := PJString(st)
    st[3] := st[3] - 1
  CASE SubStr(st[1], st[2], 4) == "null"
    st[2] := st[2] + 4
    st[3] := st[3] - 1
  CASE SubStr(st[1], st[2], 4) == "true"
    st[2] := st[2] + 4
    v := .T.
    st[3] := st[3] - 1
  CASE SubStr(st[1], st[2], 5) == "false"
    st[2] := st[2] + 5
    v := .F.
    st[3] := st[3] - 1
  OTHERWISE
    v := PJNumber(st)
    st[3] := st[3] - 1
  ENDCASE
  IF Len(st[4]) > 0
    RETURN NIL
  ENDIF
  DO WHILE .T.
    IF Len(aStack) == 0
      RETURN v
    ENDIF
    aTop := aStack[Len(aStack)]
    IF aTop[2]
      AAdd(aTop[1], {aTop[3], v})
    ELSE
      AAdd(aTop[1], v)
    ENDIF
    PJSpace(st)
    c := SubStr(st[1], st[2], 1)
    IF c == aTop[4]
      st[2] := st[2] + 1
      v := aTop[1]
      ASize(aStack, Len(aStack) - 1)
      st[3] := st[3] - 1
      LOOP
    ENDIF
    IF !(c == ",")
      st[4] := "Nepotpun JSON niz ili objekat"
      RETURN NIL
    ENDIF
    st[2] := st[2] + 1
    IF aTop[2] .AND. !PJKey(st, aTop)
      RETURN NIL
    ENDIF
    EXIT
  ENDDO
ENDDO
RETURN NIL

FUNCTION PJKey(st, aTop)
LOCAL k, i
PJSpace(st)
IF !(SubStr(st[1], st[2], 1) == '"')
  st[4] := "Ocekivan naziv JSON polja"
  RETURN .F.
ENDIF
st[2] := st[2] + 1
k := PJString(st)
IF Len(st[4]) > 0
  RETURN .F.
ENDIF
FOR i := 1 TO Len(aTop[1])
  IF aTop[1][i][1] == k
    st[4] := "Ponovljen naziv JSON polja"
    RETURN .F.
  ENDIF
NEXT
PJSpace(st)
IF !(SubStr(st[1], st[2], 1) == ":")
  st[4] := "Nedostaje dvotacka JSON polja"
  RETURN .F.
ENDIF
st[2] := st[2] + 1
aTop[3] := k
RETURN .T.

FUNCTION PJNumber(st)
LOCAL i, p, cTok, cMant, nExp, lExpNeg, cDig, v := NIL
i := st[2]
DO WHILE i <= Len(st[1]) .AND. At(SubStr(st[1], i, 1), "0123456789.eE+-") > 0
  i := i + 1
ENDDO
cTok := SubStr(st[1], st[2], i - st[2])
st[2] := i
p := 1
IF SubStr(cTok, p, 1) == "-"
  p := p + 1
ENDIF
cDig := SubStr(cTok, p, 1)
DO CASE
CASE cDig == "0"
  p := p + 1
CASE Len(cDig) == 1 .AND. cDig >= "1" .AND. cDig <= "9"
  DO WHILE p <= Len(cTok) .AND. SubStr(cTok, p, 1) >= "0" .AND. SubStr(cTok, p, 1) <= "9"
    p := p + 1
  ENDDO
OTHERWISE
  st[4] := "Neispravan JSON broj"
ENDCASE
IF Len(st[4]) == 0 .AND. SubStr(cTok, p, 1) == "."
  p := p + 1
  cDig := SubStr(cTok, p, 1)
  IF Len(cDig) == 1 .AND. cDig >= "0" .AND. cDig <= "9"
    DO WHILE p <= Len(cTok) .AND. SubStr(cTok, p, 1) >= "0" .AND. SubStr(cTok, p, 1) <= "9"
      p := p + 1
    ENDDO
  ELSE
    st[4] := "Neispravna decimala JSON broja"
  ENDIF
ENDIF
cMant := SubStr(cTok, 1, p - 1)
nExp := 0
IF Len(st[4]) == 0 .AND. (SubStr(cTok, p, 1) == "e" .OR. SubStr(cTok, p, 1) == "E")
  p := p + 1
  lExpNeg := .F.
  IF SubStr(cTok, p, 1) == "+" .OR. SubStr(cTok, p, 1) == "-"
    lExpNeg := (SubStr(cTok, p, 1) == "-")
    p := p + 1
  ENDIF
  cDig := SubStr(cTok, p, 1)
  IF Len(cDig) == 1 .AND. cDig >= "0" .AND. cDig <= "9"
    DO WHILE p <= Len(cTok) .AND. SubStr(cTok, p, 1) >= "0" .AND. SubStr(cTok, p, 1) <= "9"
      IF nExp < 100000
        nExp := nExp * 10 + Val(SubStr(cTok, p, 1))
      ENDIF
      p := p + 1
    ENDDO
    IF lExpNeg
      nExp := -nExp
    ENDIF
  ELSE
    st[4] := "Neispravan eksponent JSON broja"
  ENDIF
ENDIF
IF Len(cTok) == 0 .OR. p <= Len(cTok) .OR. Len(cTok) > 64 .OR. nExp > 300 .OR. nExp < -300
  st[4] := "Neispravan ili prevelik JSON broj"
ENDIF
IF Len(st[4]) == 0
  v := Val(cMant) * NVX_PDV_POWER10(nExp)
ENDIF
RETURN v

FUNCTION PJString(st)
LOCAL cOut := "", c, n, n2
DO WHILE .T.
  IF st[2] > Len(st[1])
    st[4] := "Nepotpun JSON tekst"
    RETURN ""
  ENDIF
  c := SubStr(st[1], st[2], 1)
  st[2] := st[2] + 1
  IF c == '"'
    EXIT
  ENDIF
  IF c < " "
    st[4] := "Kontrolni znak u JSON tekstu"
    RETURN ""
  ENDIF
  IF c == "\"
    IF st[2] > Len(st[1])
      st[4] := "Nepotpun JSON tekst"
      RETURN ""
    ENDIF
    c := SubStr(st[1], st[2], 1)
    st[2] := st[2] + 1
    DO CASE
    CASE c == '"' .OR. c == "\" .OR. c == "/"
      cOut := cOut + c
    CASE c == "b"
      cOut := cOut + Chr(8)
    CASE c == "f"
      cOut := cOut + Chr(12)
    CASE c == "n"
      cOut := cOut + Chr(10)
    CASE c == "r"
      cOut := cOut + Chr(13)
    CASE c == "t"
      cOut := cOut + Chr(9)
    CASE c == "u"
      n := PJHex(st)
      IF n < 0
        st[4] := "Neispravan Unicode zapis"
        RETURN ""
      ENDIF
      DO CASE
      CASE n >= 55296 .AND. n <= 56319
        IF !(SubStr(st[1], st[2], 2) == "\u")
          st[4] := "Nepotpun Unicode par"
          RETURN ""
        ENDIF
        st[2] := st[2] + 2
        n2 := PJHex(st)
        IF n2 < 56320 .OR. n2 > 57343
          st[4] := "Neispravan Unicode par"
          RETURN ""
        ENDIF
        n := 65536 + (n - 55296) * 1024 + (n2 - 56320)
      CASE n >= 56320 .AND. n <= 57343
        st[4] := "Neispravan Unicode znak"
        RETURN ""
      ENDCASE
      cOut := cOut + PJUTF(n)
    OTHERWISE
      st[4] := "Neispravno JSON escape slovo"
      RETURN ""
    ENDCASE
  ELSE
    cOut := cOut + c
  ENDIF
ENDDO
RETURN cOut

FUNCTION PJHex(st)
LOCAL n := 0, i, k
IF st[2] + 3 > Len(st[1])
  RETURN -1
ENDIF
FOR i := 0 TO 3
  k := At(Upper(SubStr(st[1], st[2] + i, 1)), "0123456789ABCDEF")
  IF k == 0
    RETURN -1
  ENDIF
  n := n * 16 + k - 1
NEXT
st[2] := st[2] + 4
RETURN n

FUNCTION PJUTF(n)
DO CASE
CASE n < 128
  RETURN Chr(n)
CASE n < 2048
  RETURN Chr(192 + Int(n / 64)) + Chr(128 + n % 64)
CASE n < 65536
  RETURN Chr(224 + Int(n / 4096)) + Chr(128 + Int(n / 64) % 64) + Chr(128 + n % 64)
ENDCASE
RETURN Chr(240 + Int(n / 262144)) + Chr(128 + Int(n / 4096) % 64) + Chr(128 + Int(n / 64) % 64) + Chr(128 + n % 64)

FUNCTION PDV_JSONValue(a, path)
LOCAL v := a, i, j, k, lHit
IF ValType(a) != "A"
  RETURN {.F., NIL, .F.}
ENDIF
IF Len(a) == 1 .AND. ValType(a[1]) == "A" .AND. Len(a[1]) > 0 .AND. ValType(a[1][1]) == "A"
  v := a[1]
ENDIF
FOR i := 1 TO Len(path)
  IF ValType(v) != "A"
    RETURN {.F., NIL, .F.}
  ENDIF
  lHit := .F.
  FOR j := 1 TO Len(v)
    k := v[j]
    IF ValType(k) == "A" .AND. Len(k) >= 2 .AND. ValType(k[1]) == "C" .AND. Lower(k[1]) == Lower(path[i])
      v := k[2]
      lHit := .T.
      EXIT
    ENDIF
  NEXT
  IF !lHit
    RETURN {.F., NIL, .F.}
  ENDIF
NEXT
RETURN {v != NIL, v, .T.}

FUNCTION PDV_TextEqual(a, b)
IF ValType(a) != "C" .OR. ValType(b) != "C"
  RETURN .F.
ENDIF
RETURN RTrim(a) == RTrim(b)

FUNCTION PVField(name)
LOCAL n := FIELDPOS(name)
IF n == 0
  RETURN NIL
ENDIF
RETURN FIELDGET(n)

FUNCTION PDV_BookKey()
LOCAL bText := {|x| IIf(ValType(x) == "C", AllTrim(x), x)}, bX2C := {|x| IIf(x == NIL, NIL, AllTrim(X2C(x)))}
LOCAL cStat := PVField("USTAT"), aAmounts, aPairs := {}, i, cStp
IF ValType(cStat) == "C" .AND. (AllTrim(cStat) == "V" .OR. AllTrim(cStat) == "E")
  aAmounts := {PVField("UOSN_O"), PVField("UPOR_O"), PVField("UOSN_P"), PVField("UPOR_P"), PVField("UIZNOS")}
  IF PDV_TextEqual(Eval(bX2C, PVField("TIP")), "IO")
    aAmounts[2] := PVField("OSN18")
    aAmounts[4] := PVField("OSN8")
  ENDIF
ELSE
  aAmounts := {PVField("OSN18"), PVField("PDV18"), PVField("OSN8"), PVField("PDV8"), PVField("UIZNOS")}
ENDIF
FOR i := 1 TO 9
  cStp := PVField("PDV_STP_" + LTrim(Str(i)))
  IF ValType(cStp) == "C" .AND. !Empty(cStp)
    AAdd(aPairs, {Lower(AllTrim(cStp)), PVField("PDV_STI_" + LTrim(Str(i)))})
  ENDIF
NEXT
RETURN {Eval(bX2C, PVField("TIP")), Eval(bX2C, PVField("NALOG")), PVField("RBR_U_NAL"), Eval(bText, PVField("BRDOK")), ;
        Eval(bText, PVField("PIB")), PVField("DAT_DOK"), Eval(bText, PVField("SEF_BOX")), Eval(bText, PVField("SEF_ID")), ;
        aAmounts, {PVField("OZNDOK"), PVField("VK")}, cStat, Eval(bText, PVField("POPDV_STAV")), aPairs}

FUNCTION PDV_ProjectProposal(members, ep, ze, ttrace, ztrace, raw)
LOCAL map := PDV_FASTCMD("PDV_PRFM.CMD"), out := {}, aNotes := {}, aDone := {}, n := Len(members), i, k, c, m, r, aRow
LOCAL cNote, cPos, want, lCover, aTraces := {ttrace, ztrace}, g, t, lActive, lRep, cKind
FOR i := 1 TO n
  IF !PDV_PULSE("Projekcija preliminarne", i, n)
    RETURN NIL
  ENDIF
  m := members[i]
  IF !(PDV_ArrayEqual(m[1], "IR") .OR. PDV_ArrayEqual(m[1], "UR") .OR. PDV_ArrayEqual(m[1], "PE")) .OR. Empty(m[2])
    LOOP
  ENDIF
  cPos := m[3]
  IF Empty(cPos)
    cNote := X2C(m[4]) + " / " + AllTrim(X2C(m[8])) + ;
             ": nije utvrdjena pozicija preliminarne prema pravilima ZUV-a. Proveriti pravilo raspodele."
    IF AScan(aNotes, cNote) == 0
      AAdd(aNotes, cNote)
    ENDIF
    LOOP
  ENDIF
  aRow := PDV_ProjectRow(out, cPos, "IR / UR / PE prema pravilima ZUV-a")
  FOR c := 1 TO 5
    IF !PDV_ArrayEqual(m[7][c], .T.)
      LOOP
    ENDIF
    IF ValType(m[6][c]) == "N" .AND. Abs(m[6][c]) > 0.005 .AND. PDV_InZEProjection(m, ztrace, c, map)
      cNote := X2C(m[4]) + " / " + AllTrim(X2C(m[8])) + " / " + X2C(m[1]) + ":" + X2C(m[2]) + " / pozicija " + cPos + ;
               ": ista stavka ima izvornu vezu i clanstvo u predlogu Zbirne. Proveriti u SEF analitici; " + ;
               "ako je vec iskazana, ispraviti predlog/pravilo Zbirne. Ne knjiziti dokument ponovo."
      IF AScan(aNotes, cNote) == 0
        AAdd(aNotes, cNote)
      ENDIF
    ENDIF
    aRow[c + 1] := aRow[c + 1] + m[6][c]
    aRow[c + 6] := .T.
  NEXT
NEXT
FOR k := 1 TO Len(map)
  r := map[k]
  cKind := IIf(PDV_ArrayEqual(r[1], "EP"), "EP", "ZE")
  aRow := PDV_ProjectRow(out, r[4], "")
  want := PDV_FASTCMD("PDV_RKFV.CMD", IIf(cKind == "EP", ep, ze), r[2], r[3], .F.)
  IF ValType(want) != "A" .OR. Len(want) < 2 .OR. !PDV_ArrayEqual(want[1], .T.)
    AAdd(aNotes, "Nepoznat iznos predloga " + cKind + ":" + X2C(r[2]))
    LOOP
  ENDIF
  IF PDV_ArrayEqual(r[7], .T.)
    lRep := .F.
    FOR c := 1 TO Len(aDone)
      IF PDV_ArrayEqual(aDone[c], {r[4], r[5]})
        lRep := .T.
      ENDIF
    NEXT
    IF !lRep
      AAdd(aDone, {r[4], r[5]})
      aRow[r[5] + 1] := 0
    ENDIF
  ENDIF
  aRow[r[5] + 1] := aRow[r[5] + 1] + want[2] * r[6]
  aRow[r[5] + 6] := .T.
  IF cKind == "EP"
    aRow[12] := "Predlog EPP"
  ELSE
    aRow[12] := aRow[12] + " / predlog Zbirne"
  ENDIF
NEXT
FOR k := 1 TO Len(raw)
  r := raw[k]
  lActive := .F.
  FOR c := 1 TO 5
    IF ValType(r[14][c]) != "N" .OR. Abs(r[14][c]) > 0.005
      lActive := .T.
    ENDIF
  NEXT
  IF !lActive .OR. ((PDV_ArrayEqual(r[2], "IR") .OR. PDV_ArrayEqual(r[2], "UR") .OR. PDV_ArrayEqual(r[2], "PE")) .AND. ;
                   !Empty(r[3]))
    LOOP
  ENDIF
  lCover := .F.
  FOR g := 1 TO 2
    IF ValType(aTraces[g]) != "A"
      LOOP
    ENDIF
    FOR c := 1 TO Len(aTraces[g])
      t := aTraces[g][c]
      IF PDV_ArrayEqual(t[8], r[11]) .AND. PDV_ArrayEqual(AllTrim(X2C(t[5])), r[1]) .AND. ;
         PDV_ArrayEqual(AllTrim(X2C(t[2])), r[6]) .AND. PDV_ArrayEqual(t[3], r[7])
        lCover := .T.
        EXIT
      ENDIF
    NEXT
  NEXT
  IF !lCover
    AAdd(aNotes, X2C(r[4]) + " / " + X2C(r[6]) + " / " + AllTrim(X2C(r[7])) + ;
         ": nema izvorne SEF veze ni clana predloga EPP/Zbirne. Proveriti dokument i pravilo raspodele.")
  ENDIF
NEXT
RETURN {out, aNotes}

FUNCTION PDV_ProjectRow(out, cPos, cText)
LOCAL i, aRow
FOR i := 1 TO Len(out)
  IF PDV_ArrayEqual(out[i][1], cPos)
    RETURN out[i]
  ENDIF
NEXT
aRow := {cPos, 0, 0, 0, 0, 0, .F., .F., .F., .F., .F., cText}
AAdd(out, aRow)
RETURN aRow

FUNCTION PDV_InZEProjection(member, trace, colIndex, map)
LOCAL r := member[9], i, k, t, rule, aNames := {"O20", "P20", "O10", "P10", "P"}, nAt
IF ValType(r) != "A" .OR. Len(r) < 11 .OR. ValType(trace) != "A"
  RETURN .F.
ENDIF
FOR i := 1 TO Len(trace)
  t := trace[i]
  IF ValType(t[8]) != "N" .OR. t[8] <= 0 .OR. !PDV_ArrayEqual(t[8], r[11]) .OR. !PDV_TextEqual(t[5], r[1]) .OR. ;
     !PDV_TextEqual(t[2], r[6]) .OR. !PDV_TextEqual(t[4], r[4]) .OR. !PDV_ArrayEqual(t[3], r[7])
    LOOP
  ENDIF
  FOR k := 1 TO Len(map)
    rule := map[k]
    IF !PDV_ArrayEqual(rule[1], "ZE") .OR. !PDV_ArrayEqual(rule[2], t[1]) .OR. !PDV_ArrayEqual(rule[4], member[3]) .OR. ;
       !PDV_ArrayEqual(rule[5], colIndex) .OR. ValType(rule[3]) != "N" .OR. rule[3] < 1 .OR. rule[3] > 5
      LOOP
    ENDIF
    nAt := AScan(t[11], aNames[rule[3]])
    IF nAt > 0 .AND. ValType(t[12][nAt]) == "N" .AND. Abs(t[12][nAt]) > 0.005
      RETURN .T.
    ENDIF
  NEXT
NEXT
RETURN .F.

FUNCTION PDV_JSONNumber(x)
LOCAL r
IF ValType(x) == "N"
  RETURN {.T., x}
ENDIF
IF ValType(x) != "C" .OR. Len(x) == 0
  RETURN {.F., NIL}
ENDIF
r := PDV_JSON(x)
IF r[1] .AND. ValType(r[2]) == "N"
  RETURN {.T., r[2]}
ENDIF
RETURN {.F., NIL}

FUNCTION PDV_EvidencePath(folder, base)
IF SubStr(folder, 2, 1) == ":" .OR. Left(folder, 2) == "\\"
  RETURN folder
ENDIF
IF SubStr(base, 2, 1) == ":"
  RETURN Left(base, 2) + folder
ENDIF
RETURN folder
)legacy");
    // PDV_EvidencePath, the last routine above, leaves a folder with a drive letter or a leading
    // double backslash alone, and otherwise puts the base's drive in front: "\E" with base "D:\X"
    // becomes "D:\E". Without a drive in the base the folder comes back unchanged. The double
    // backslash there is two characters because the literal is raw; in an ordinary C++ string it
    // would shrink to one and the comparison would no longer match.
    return text;
}

} // namespace zuv
