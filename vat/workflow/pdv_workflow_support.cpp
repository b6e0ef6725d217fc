// The support program every workflow command carries after its wrapper: while a command runs,
// each FUNCTION below is callable by the firm's programs, the compiled routines and the run's own
// data reads. Part one: comparisons of the proposal routines; part two: the JSON reader, value
// look-ups, the book key and paths.

#include "vat/workflow/pdv_workflow_state.h"

namespace zuv {

const QString& pdvWorkflowSupportFirst()
{
    static const QString text = QStringLiteral(R"legacy(FUNCTION PDV_ArrayEqual(a, b)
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
    return text;
}

const QString& pdvWorkflowSupportSecond()
{
    static const QString text = QStringLiteral(R"legacy(FUNCTION PDV_JSON(cText)
LOCAL st, v
IF ValType(cText) != "C"
  RETURN {.F., {}, "Odgovor nije tekst"}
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
    return text;
}

} // namespace zuv
