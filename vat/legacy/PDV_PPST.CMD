* Uklanja oznake {PPP:...} iz opisa stavke; vrednost koja nije tekst vraca nepromenjenu
*
PARAMETERS __stText
IF ValType(__stText)!='C'
   RETURN __stText
ENDIF
DO WHILE .T.
   __stAt := At('{PPP:',Upper(__stText))
   IF __stAt==0
      EXIT
   ENDIF
   __stEnd := At('}',SubStr(__stText,__stAt))
   IF __stEnd==0
      __stText := Left(__stText,__stAt-1)
      EXIT
   ENDIF
   __stText := Left(__stText,__stAt-1)+SubStr(__stText,__stAt+__stEnd)
ENDDO
RETURN __stText
