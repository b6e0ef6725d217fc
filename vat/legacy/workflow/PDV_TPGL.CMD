* PDV stavke glavne knjige perioda za kontrolu: redovi {nalog, red, konto, duguje, potrazuje}
PARAMETERS __GLALL, __GLPROGRESS
__GLOUT := {}
USE_SQL("GLK", {})
DBGOTOP()
DO WHILE !EOF()
   IF LEFT(KONTO, 2) == "27" .OR. LEFT(KONTO, 2) == "47"
      AADD(__GLOUT, {NALOG, RBR, KONTO, DUG, POT})
   ENDIF
   DBSKIP()
ENDDO
CLOSE_SQL()
RETURN __GLOUT
