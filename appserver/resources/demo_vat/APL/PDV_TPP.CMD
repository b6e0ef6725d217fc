* Poredjenje ulaznih racuna sa SEF-a i knjige UR demo firme
PARAMETERS oPdv
LOCAL aP := {}, aS := {}, v, __cFile, __cPIB, __cIme, nStat, l_Save, aOpt, __tpTaxSummary, __oDlg, __tpReportOpen
__cFile := Path_APL + 'PDV_TPP.VAR'
__cPIB := space(13)
__cIme := space(20)
nStat     := 3 // Always start with Sve; other saved options remain unchanged.
__oDlg := DefineWDialog('Poredjenje ulaznih racuna sa ZUV-om')
l_Save := __oDlg:Run()
__tpReportOpen := .F.
aOpt := LOAD_FARR(__cFile, 'FIX')
SELECT PDV_FLOW
DBGOTOP()
DO WHILE !EOF()
  IF PVField('TIP') == 'UR'
    AAdd(aP, {'UR', PVField('BRDOK'), PVField('PIB'), PVField('OSN18'), PVField('PDV18'), 6, 7, 8, 'UR', 10, 11, 12, 13, ;
              'knjiga', 15, 16, 17, 18, 19, 20, 21, 22, 'ZUV'})
  ENDIF
  DBSKIP()
ENDDO
FOR v := 1 TO Len(aP)
  AAdd(aS, {aP[v,1], aP[v,2], aP[v,3], 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, aP[v,9]+':DA',aP[v,14],'','',.T.,.F.,aP[v,23]})
  IF Len(aS) > Len(aP)
     aS[Len(aS),23] += ' / '+aP[v,23]
             ENDIF
NEXT
__tpTaxSummary := {{'DATPDV',cTod('')}, {'DATOBR',cTod('')}, {'REDOVA', Len(aS)}}
IF l_Save
  __cFile := Path_APL + 'PDV_TPP.VAR'
  SAVE_FARR(__cFile, '', aOpt)
ENDIF
DBSETFILTER({|| PVField('TIP') == 'UR'}, "TIP == 'UR'")
DBGOTOP()
CALL_FRP('PDV_TPPR.FRP')
DBCLEARFILTER()
RETURN NIL
