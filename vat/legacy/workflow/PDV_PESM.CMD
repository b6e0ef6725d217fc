* Sema pravila iz sacuvanog niza: redovi ciji je drugi element tekst izraza
PARAMETERS __SMROWS
__SMOUT := {}
IF VALTYPE(__SMROWS) != "A"
   RETURN __SMOUT
ENDIF
FOR __SMI := 1 TO LEN(__SMROWS)
   IF VALTYPE(__SMROWS[__SMI]) == "A"
      IF LEN(__SMROWS[__SMI]) >= 2
         IF VALTYPE(__SMROWS[__SMI, 2]) == "C"
            AADD(__SMOUT, __SMROWS[__SMI])
         ENDIF
      ENDIF
   ENDIF
NEXT
RETURN __SMOUT
