* Program firme: stavka naloga koja nosi SEF vezu (oznaku i ID evidencije ili dokumenta na SEF-u)
* prenosi je u slog knjige, da se iz knjige otvori povezana SEF evidencija
cSelect (_cO_A_)
_cSefBox_ := IF(isField('SEF_BOX'), AllTrim(SEF_BOX), '')
_cSefId_  := IF(isField('SEF'), AllTrim(SEF), '')
cSelect (cA_DBF)
IF !Empty(_cSefId_)
   Repl_DBF ('SEF_BOX', _cSefBox_)
   Repl_DBF ('SEF_ID', _cSefId_)
ENDIF
