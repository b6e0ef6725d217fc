<FN> = cFile_INI := 'PDV'
<IF> = isDir (Path_APL+'User\')
<IF> = !Empty(cFirmGB) .and. File (Path_APL+'User\PDV'+cFirmGB+'.INI')
<FN> = cFile_INI := 'PDV'+cFirmGB
<ENDIF>
<IF> = !File(Path_APL+'User\'+cFile_INI+'.INI') .and. File(Path_APL+cFile_INI+'.INI')
<FN> = cCopyFile(Path_APL+cFile_INI+'.INI',Path_APL+'User\'+cFile_INI+'.INI')
<ENDIF>
<FN> = h := FOpen (Path_APL+'User\'+cFile_INI+'.INI')
<ELSE>
<IF> = !Empty(cFirmGB) .and. File (Path_APL+'PDV'+cFirmGB+'.INI')
<FN> = cFile_INI := 'PDV'+cFirmGB
<ENDIF>
<FN> = h := FOpen (Path_APL+cFile_INI+'.INI')
<ENDIF>
<FN> = c:=FReadLine(h) ; c_Opsta   := IF(Empty(c),'   1',&c)
<FN> = c:=FReadLine(h) ; c_Posebna := IF(Empty(c),'   2',&c)
<FN> = c:=FReadLine(h) ; c_Polj    := IF(Empty(c),'   3',&c)
<FN> = c:=FReadLine(h) ; _nToler := IF(Empty(c),0.5,&c)
<FN> = c:=FReadLine(h) ; Dob_Dom    := IF(Empty(c),{'4350'},&c)
<FN> = c:=FReadLine(h) ; PDV_Ul_18  := IF(Empty(c),{'270'},&c)
<FN> = c:=FReadLine(h) ; PDV_Ul_8   := IF(Empty(c),{'271'},&c)
<FN> = c:=FReadLine(h) ; PDV_Polj   := IF(Empty(c),{'278'},&c)
<FN> = c:=FReadLine(h) ; Dob_Ino    := IF(Empty(c),{'4360'},&c)
<FN> = c:=FReadLine(h) ; PDV_Ino_18 := IF(Empty(c),{'274'},&c)
<FN> = c:=FReadLine(h) ; PDV_Ino_8  := IF(Empty(c),{'275'},&c)
<FN> = c:=FReadLine(h) ; Dob_Avans  := IF(Empty(c),{'1500'},&c)
<FN> = c:=FReadLine(h) ; PDV_DA_18  := IF(Empty(c),{'272'},&c)
<FN> = c:=FReadLine(h) ; PDV_DA_8   := IF(Empty(c),{'273'},&c)
<FN> = c:=FReadLine(h) ; Kup_VP     := IF(Empty(c),{'2040','57450'},&c)
<FN> = c:=FReadLine(h) ; PDV_VP_18  := IF(Empty(c),{'470'},&c)
<FN> = c:=FReadLine(h) ; PDV_VP_8   := IF(Empty(c),{'471'},&c)
<FN> = aMP_Mag    := NIL
<FN> = c:=FReadLine(h) ; Kup_MP     := IF(Empty(c),{'2040','2432','2400','2484','2418','57451'},&c)
<FN> = c:=FReadLine(h) ; Kn_MP_Prih := IF(Empty(c),{'6040'},&c)
<FN> = c:=FReadLine(h) ; PDV_MP_18  := IF(Empty(c),{'4760'},&c)
<FN> = c:=FReadLine(h) ; PDV_MP_8   := IF(Empty(c),{'4761'},&c)
<FN> = c:=FReadLine(h) ; Kup_Ino    := IF(Empty(c),{'2050'},&c)
<FN> = c:=FReadLine(h) ; Kup_Avans  := IF(Empty(c),{'4300'},&c)
<FN> = c:=FReadLine(h) ; PDV_PA_18  := IF(Empty(c),{'472'},&c)
<FN> = c:=FReadLine(h) ; PDV_PA_8   := IF(Empty(c),{'473'},&c)
<FN> = c:=FReadLine(h) ; PDV_INO_OSL:= IF(Empty(c),{'613x'},&c)
<FN> = c:=FReadLine(h) ; _aVNal_Ne := IF(Empty(c),{GLK_PSNal},&c)
<FN> = c:=FReadLine(h) ; PP_IO := IF(Empty(c),{'4350','4360'},&c)
<FN> = c:=FReadLine(h) ; PDV_IO_18 := IF(Empty(c),{'270','470'},&c)
<FN> = c:=FReadLine(h) ; PDV_IO_8 := IF(Empty(c),{'271','471'},&c)
<FN> = c:=FReadLine(h) ; _aSt_Dob := IF(Empty(c),{'553','552','562'},&c)
<FN> = c:=FReadLine(h) ; _aSt_Kup := IF(Empty(c),{},&c)
<FN> = c:=FReadLine(h) ; cPDV_sPOPDV := IF(Empty(c),{},&c)
<FN> = c:=FReadLine(h) ; _aKorek_TOT := IF(Empty(c),{'8000'},&c)
<FN> = c:=FReadLine(h) ; l_SaiBezPP := (c == '.T.' )
<FN> = FClose(h)
<RETURN> = .T.
