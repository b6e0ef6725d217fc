* Dokaz iznosa jednog dokumenta prema analitici SEF
* Vraca {dokazan, razlog, nepotpuno}
PARAMETERS __CMR, __CMTOLERANCE
IF !(__CMR[1] == "Uparen")
   RETURN {.F., "Dokument nema potvrdjenu vezu sa analitikom.", .T.}
ENDIF
__CMCOMPARED := 0
__CMDIFF := .F.
__CMUNKNOWN := .F.
FOR __CMI := 1 TO LEN(__CMR[14])
   IF EMPTY(__CMR[14, __CMI, 3])
      IF !PDV_FASTCMD("PDV_PPAIR.CMD", __CMR[14, __CMI], __CMR[14], __CMTOLERANCE)
         __CMUNKNOWN := .T.
      ENDIF
   ENDIF
NEXT
FOR __CMI := 1 TO LEN(__CMR[24])
   __CMP := __CMR[24, __CMI]
   __CMHASS := .F.
   IF ASCAN(__CMR[15], {|X| X[3] == __CMP[1]}) > 0
      __CMHASS := .T.
   ENDIF
   IF LEFT(__CMP[1], 3) == "10." .AND. !__CMHASS
      LOOP
   ENDIF
   FOR __CMJ := 1 TO 5
      IF __CMP[3, __CMJ] .AND. __CMP[5, __CMJ]
         __CMCOMPARED += 1
         IF ABS(__CMP[2, __CMJ] - __CMP[4, __CMJ]) > __CMTOLERANCE
            __CMDIFF := .T.
         ENDIF
      ELSE
         IF __CMP[2, __CMJ] != 0 .OR. __CMP[4, __CMJ] != 0
            IF !__CMHASS .OR. __CMP[5, __CMJ]
               __CMDIFF := .T.
            ELSE
               __CMUNKNOWN := .T.
            ENDIF
         ENDIF
         IF __CMJ <= 4 .AND. __CMHASS
            __CMOTHER := __CMJ + 1
            IF __CMJ == 2 .OR. __CMJ == 4
               __CMOTHER := __CMJ - 1
            ENDIF
            IF !__CMP[5, __CMJ] .AND. (__CMP[2, __CMOTHER] != 0 .OR. __CMP[4, __CMOTHER] != 0)
               __CMUNKNOWN := .T.
            ENDIF
         ENDIF
      ENDIF
   NEXT
NEXT
IF __CMDIFF
   RETURN {.F., "Pozicije ili iznosi ovog dokumenta ne odgovaraju analitici.", __CMUNKNOWN}
ENDIF
IF __CMUNKNOWN .OR. __CMCOMPARED == 0
   RETURN {.F., "Analitika ne daje sve pojedinacne iznose za ovaj dokument; zbirni odbitak se posebno proverava prema Prilogu 1.", .T.}
ENDIF
RETURN {.T., "Pojedinacni dokument odgovara analitici; izvedeni odbitak se proverava zbirno.", .F.}
