* Prilog 1 sacuvane prijave demo firme: polja JSON objekta kao parovi {polje, vrednost}
PARAMETERS cFajl, lSve
LOCAL r := PDV_JSON(FILE_READ(cFajl))
IF !r[1] .OR. ValType(r[2]) != 'A'
  RETURN {.F., {}, 'Prilog 1 nije ispravan JSON: ' + r[3]}
ENDIF
RETURN {.T., r[2], ''}
