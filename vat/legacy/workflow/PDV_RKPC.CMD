* Kontrolna struktura REKAPITULACIJE: {kontrolni redovi, clanovi knjiga, SEF clanovi, ulazni racuni, stavke glavne knjige, broj nalaza}
PARAMETERS __PCBOOK, __PCSEF, __PCT, __PCZ, __PCINPUT, __PCLEDGER, __PCORIGINS, __PCOK, __PCYEAR, __PCMONTH, __PCTOL, __PCPROGRESS
__PCROWS := {}
__PCCOUNT := 0
FOR __PCI := 1 TO LEN(__PCBOOK)
   __PCM := __PCBOOK[__PCI]
   IF EMPTY(__PCM[3])
      AADD(__PCROWS, {"NEPOTVRDJEN IZNOS", __PCM[9, 1], __PCM[4], __PCM[5], __PCM[9, 6], __PCM[9, 7], __PCM[9, 12], NIL, NIL, NIL, NIL, __PCM[1] + ":" + __PCM[2], "", __PCM[11], __PCM[9, 11], "KONTROLA"})
      __PCCOUNT += 1
   ENDIF
NEXT
RETURN {__PCROWS, LEN(__PCBOOK), LEN(__PCSEF), LEN(__PCINPUT), LEN(__PCLEDGER), __PCCOUNT}
