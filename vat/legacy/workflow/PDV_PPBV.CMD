* Veza izabrane prijave sa sacuvanim Prilogom 1 i analitikom: {vezana, osnova fajlova, razlog}
PARAMETERS __BVSEL, __BVCTX, __BVMETA, __BVP1, __BVAN, __BVP1META
IF VALTYPE(__BVSEL) != "A" .OR. LEN(__BVSEL) < 6
   RETURN {.F., "", "Nije izabrana sacuvana SEF prijava."}
ENDIF
IF VALTYPE(__BVSEL[6]) != "C" .OR. EMPTY(__BVSEL[6])
   RETURN {.F., "", "Izabrana prijava nema ID."}
ENDIF
IF VALTYPE(__BVSEL[2]) == "C" .AND. VALTYPE(__BVCTX[1]) == "C" .AND. !(ALLTRIM(__BVSEL[2]) == ALLTRIM(__BVCTX[1]))
   RETURN {.F., "", "Izabrana prijava pripada drugoj firmi."}
ENDIF
__BVBASE := __BVCTX[5] + "_ID" + ALLTRIM(__BVSEL[6])
* prvi poziv pita samo za osnovu fajlova
IF VALTYPE(__BVMETA) == "U"
   RETURN {.T., __BVBASE, ""}
ENDIF
IF VALTYPE(__BVP1) != "C" .OR. EMPTY(__BVP1)
   RETURN {.F., __BVBASE, "Nema sacuvanog Priloga 1 izabrane prijave."}
ENDIF
IF VALTYPE(__BVAN) != "C" .OR. EMPTY(__BVAN)
   RETURN {.F., __BVBASE, "Nema sacuvane analitike izabrane prijave."}
ENDIF
IF VALTYPE(__BVMETA) != "A" .OR. LEN(__BVMETA) < 6
   RETURN {.F., __BVBASE, "Analitika nema zapis o vezi sa prijavom."}
ENDIF
IF !(__BVMETA[6] == __BVSEL[6])
   RETURN {.F., __BVBASE, "Analitika pripada drugoj prijavi."}
ENDIF
RETURN {.T., __BVBASE, ""}
