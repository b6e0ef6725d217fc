* Izvori PDV-a dokumenta: osnovice iz stavki i OSN oznaka opisa, PDV po kontima stopa
* Vraca {osnovice, osnovice iz oznaka, PDV, opis, greska, ima PDV}
*
PARAMETERS __usRows, __usG20, __usG10, __usA20, __usA10, __usAccount, __usPartner, __usManual, __usText, __usRates
__usB := AClone(__usManual)
__usM := {0,0}
__usH := {0,0}
__usP := {0,0}
__usA := {0,0}
__usHasP := .F.
__usHasA := .F.
__usError := ''
__usHintErr := {.F.,.F.}
__usTxt := __usText
FOR __usI := 1 TO Len(__usRows)
   __usR := __usRows[__usI]
   __usOwn := __usR[1]==__usAccount .and. __usR[7]==__usPartner
   IF __usOwn
      __usM[1] += __usR[5]
      __usM[2] += __usR[6]
      __usTxt += ' '+__usR[4]
      FOR __usJ := 1 TO 2
         IF __usR[4]!='' .and. __usR[4]!=NIL
            __usLabel := 'OSN'+IF(__usJ==1,'18','8')+':'
            __usAt := At(__usLabel,Upper(__usR[4]))
            IF __usAt==0
               __usLabel := 'OSN'+LTrim(Str(__usRates[__usJ],5,0))+':'
               __usAt := At(__usLabel,Upper(__usR[4]))
            ENDIF
            IF __usAt>0 .and. __usR[4]!=''
               __usNumber := LTrim(SubStr(__usR[4],__usAt+Len(__usLabel)))
               __usValue := Int_MP(Val(IF(At(',',__usNumber)>4 .and. SubStr(__usNumber,At(',',__usNumber)-4,1)=='.' .and. SubStr(__usNumber,At(',',__usNumber)-3,1) $ '0123456789' .and. SubStr(__usNumber,At(',',__usNumber)-2,1) $ '0123456789' .and. SubStr(__usNumber,At(',',__usNumber)-1,1) $ '0123456789',StrTran(Left(__usNumber,At(',',__usNumber)-1),'.','')+'.'+SubStr(__usNumber,At(',',__usNumber)+1),IF(At('.',__usNumber)>IF(Left(__usNumber,1) $ '+-',2,1) .and. At('.',__usNumber)<=IF(Left(__usNumber,1) $ '+-',5,4) .and. !(SubStr(__usNumber,IF(Left(__usNumber,1) $ '+-',2,1),1)=='0') .and. SubStr(__usNumber,At('.',__usNumber)+1,1) $ '0123456789' .and. SubStr(__usNumber,At('.',__usNumber)+2,1) $ '0123456789' .and. SubStr(__usNumber,At('.',__usNumber)+3,1) $ '0123456789' .and. Len(__usNumber)>=At('.',__usNumber)+3 .and. (Len(__usNumber)==At('.',__usNumber)+3 .or. !(SubStr(__usNumber,At('.',__usNumber)+4,1) $ '0123456789,')),StrTran(__usNumber,'.',''),StrTran(__usNumber,',','.')))))
               __usH[__usJ] += __usValue
               IF Left(__usNumber,1) $ '+-'
                  __usNumber := SubStr(__usNumber,2)
               ENDIF
               IF Empty(__usNumber) .or. !(Left(__usNumber,1) $ '0123456789.')
                  __usHintErr[__usJ] := .T.
               ENDIF
            ENDIF
         ENDIF
      NEXT
   ENDIF
   IF __usR[1]==__usAccount .and. __usR[7]!=__usPartner .and. (__usR[2]!=0 .or. __usR[3]!=0)
      __usError := 'Isti dokument ima vise partnera; PDV se ne moze jednoznacno povezati.'
   ENDIF
* konta PDV-a po stopama
   IF Left(__usR[1],2)=='27'
      __usV := Int_MP(__usR[2]-__usR[3])
      __usP20 := AScan(__usG20,{|q| Left(__usR[1],Len(q))==q})>0
      __usP10 := AScan(__usG10,{|q| Left(__usR[1],Len(q))==q})>0
      __usMatchA20 := AScan(__usA20,{|q| Left(__usR[1],Len(q))==q})>0
      __usMatchA10 := AScan(__usA10,{|q| Left(__usR[1],Len(q))==q})>0
      IF (__usP20 .and. __usP10) .or. (__usMatchA20 .and. __usMatchA10)
         __usError += ' Konto PDV je dodeljen obema poreskim stopama.'
      ENDIF
      IF __usP20
         __usP[1] += __usV
      ENDIF
      IF __usP10
         __usP[2] += __usV
      ENDIF
      IF __usMatchA20
         __usA[1] += __usV
      ENDIF
      IF __usMatchA10
         __usA[2] += __usV
      ENDIF
      __usHasP := __usHasP .or. ((__usP20 .or. __usP10) .and. __usV!=0)
      __usHasA := __usHasA .or. ((__usMatchA20 .or. __usMatchA10) .and. __usV!=0)
   ENDIF
NEXT
* bez PDV-a po osnovnim kontima vaze druga konta
IF !__usHasP .and. __usHasA
   __usP := __usA
ENDIF
FOR __usJ := 1 TO 2
   IF __usM[__usJ]!=0
      __usB[__usJ] := Int_MP(__usM[__usJ])
   ENDIF
   IF __usB[__usJ]==0 .and. __usHintErr[__usJ]
      __usError += ' Neispravna OSN oznaka u opisu izvornog dokumenta.'
   ENDIF
   __usH[__usJ] := Int_MP(__usH[__usJ])
   __usP[__usJ] := Int_MP(__usP[__usJ])
NEXT
RETURN {__usB,__usH,__usP,__usTxt,__usError,__usHasP .or. __usHasA}
