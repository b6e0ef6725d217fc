* Poslate evidencije perioda: {potvrdjena, vrsta, identifikator, redovi polja}
PARAMETERS __SAFILES, __SACTX
__SAOUT := {}
IF VALTYPE(__SAFILES) != "A"
   RETURN __SAOUT
ENDIF
FOR __SAI := 1 TO LEN(__SAFILES)
   __SADOC := IIF(FILE(__SAFILES[__SAI, 4]), AGETRESPONSE(__SAFILES[__SAI, 4]), NIL)
   AADD(__SAOUT, {VALTYPE(__SADOC) == "A", __SAFILES[__SAI, 1], __SAFILES[__SAI, 2], {}})
NEXT
RETURN __SAOUT
