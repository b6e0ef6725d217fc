* PDV_PRDR: members folded into documents ("KD", "SD") or positions (any other side); a member is compared only with the folded ones of its SEF ID and PIB, and without an ID of its document number too (trailing blanks aside, PDV_KEYINDEX).
PARAMETERS __DRMEMBERS, __DRSIDE
__DRIDX := PDV_KEYINDEX(__DROUT := {})
__DRDOCUMENT := __DRSIDE == "KD" .OR. __DRSIDE == "SD"
IF LEN(__DRMEMBERS) > 0
   FOR __DRI := 1 TO LEN(__DRMEMBERS)
      __DRM := __DRMEMBERS[__DRI]
      __DRP := PDV_KEYSCAN(__DROUT, __DRIDX, (__DRKEY := IIF(LEN(__DRM) >= 5 .AND. VALTYPE(__DRM[2]) == "C" .AND. VALTYPE(__DRM[5]) == "C" .AND. (.NOT. EMPTY(__DRM[2]) .OR. VALTYPE(__DRM[4]) == "C"), RTRIM(__DRM[2]) + CHR(1) + RTRIM(__DRM[5]) + IIF(EMPTY(__DRM[2]), CHR(1) + RTRIM(__DRM[4]), ""), "  ")), {|X| X[1] == __DRM[1] .AND. PDV_FASTCMD("PDV_PRDE.CMD", X[2], __DRM[2]) .AND. (__DRDOCUMENT .OR. X[3] == __DRM[3]) .AND. PDV_FASTCMD("PDV_PRDE.CMD", X[5], __DRM[5]) .AND. (.NOT. EMPTY(__DRM[2]) .OR. PDV_FASTCMD("PDV_PRDE.CMD", X[4], __DRM[4]))})
      IF __DRP == 0
         AADD(__DROUT, {__DRM[1], __DRM[2], __DRM[3], __DRM[4], __DRM[5], {0, 0, 0, 0, 0}, {.F., .F., .F., .F., .F.}, "", {}, .F., "", .F., {0, 0, 0, 0, 0}, {0, 0, 0, 0, 0}})
         __DRP := PDV_KEYADD(__DRIDX, __DRKEY, LEN(__DROUT))
      ENDIF
      IF .NOT. PDV_FASTCMD("PDV_PRDE.CMD", __DROUT[__DRP, 4], __DRM[4])
         __DROUT[__DRP, 12] := .T.
         __DROUT[__DRP, 11] := __DROUT[__DRP, 11] + "Isti ID ima razlicite brojeve dokumenata; "
      ENDIF
      FOR __DRJ := 1 TO 5
         IF __DRM[7, __DRJ]
            __DROUT[__DRP, 13, __DRJ] += 1
            __DROUT[__DRP, 6, __DRJ] += __DRM[6, __DRJ]
            __DROUT[__DRP, 7, __DRJ] := .T.
         ELSE
            __DROUT[__DRP, 14, __DRJ] += 1
         ENDIF
      NEXT
      __DROUT[__DRP, 8] := __DROUT[__DRP, 8] + IIF(EMPTY(__DROUT[__DRP, 8]), "", "; ") + __DRM[8]
      AADD(__DROUT[__DRP, 9], __DRM)
      __DROUT[__DRP, 10] := __DROUT[__DRP, 10] .OR. __DRM[10]
      __DROUT[__DRP, 11] := __DROUT[__DRP, 11] + __DRM[11]
   NEXT
ENDIF
RETURN __DROUT
