* Analitika izabrane prijave (CSV posle zaglavlja): {procitana, zig, redovi, napomena}
PARAMETERS __ANFILE
__ANTEXT := IIF(FILE(__ANFILE), FILE_READ(__ANFILE), "")
IF EMPTY(__ANTEXT)
   RETURN {.F., NIL, {}, "Nema sacuvane analitike."}
ENDIF
__ANMETA := LOAD_FARR(LEFT(__ANFILE, LEN(__ANFILE) - 7) + "_AN_META.VAR", "", {})
__ANSTAMP := NIL
IF LEN(__ANMETA) >= 4
   __ANSTAMP := {__ANMETA[1], __ANMETA[2], __ANMETA[4]}
ENDIF
__ANROWS := {}
__ANROW := {}
__ANCELL := ""
__ANQUOTED := .F.
__ANFIRST := .T.
__ANTEXT := STRTRAN(__ANTEXT, CHR(13), "") + CHR(10)
FOR __ANI := 1 TO LEN(__ANTEXT)
   __ANC := SUBSTR(__ANTEXT, __ANI, 1)
   IF __ANQUOTED
      IF __ANC == '"'
         IF SUBSTR(__ANTEXT, __ANI + 1, 1) == '"'
            __ANCELL += '"'
            __ANI += 1
         ELSE
            __ANQUOTED := .F.
         ENDIF
      ELSE
         __ANCELL += __ANC
      ENDIF
      LOOP
   ENDIF
   DO CASE
   CASE __ANC == '"'
      __ANQUOTED := .T.
   CASE __ANC == "," .OR. __ANC == ";"
      AADD(__ANROW, __ANCELL)
      __ANCELL := ""
   CASE __ANC == CHR(10)
      AADD(__ANROW, __ANCELL)
      __ANCELL := ""
      IF !__ANFIRST .AND. !(LEN(__ANROW) == 1 .AND. EMPTY(__ANROW[1]))
         DO WHILE LEN(__ANROW) < 13
            AADD(__ANROW, "")
         ENDDO
         AADD(__ANROWS, __ANROW)
      ENDIF
      __ANFIRST := .F.
      __ANROW := {}
   OTHERWISE
      __ANCELL += __ANC
   ENDCASE
NEXT
RETURN {.T., __ANSTAMP, __ANROWS, ""}
