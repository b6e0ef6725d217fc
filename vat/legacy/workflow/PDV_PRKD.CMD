* Definicije kontrolnih kljuceva projekcije: {kljuc, izvorne sifre, vrste knjiga, znak}
* Firma nema posebnih izvora za smanjenja avansa i storno P1: kljucevi postoje sa zbirom nula
__KDOUT := {}
__KDPREFIX := {"#PA.MINUS.", "#DA.MINUS.", "#RC.MINUS.", "#RC.DA.MINUS."}
__KDSUFFIX := {"OO", "OP", "PO", "PP"}
FOR __KDI := 1 TO 4
   FOR __KDJ := 1 TO 4
      AADD(__KDOUT, {__KDPREFIX[__KDI] + __KDSUFFIX[__KDJ], {}, {}, "-"})
   NEXT
NEXT
AADD(__KDOUT, {"#P1.STORNO.PO", {}, {}, "*"})
AADD(__KDOUT, {"#P1.STORNO.PP", {}, {}, "*"})
RETURN __KDOUT
