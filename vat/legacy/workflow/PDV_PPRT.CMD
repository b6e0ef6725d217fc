* Primena oznake raspodele {PPP:kod} iz VK teksta na pozicije Priloga 1 jednog knjizenja
* Neupotrebljiva oznaka ostavlja pozicije i dodaje red sa razlogom
PARAMETERS __VRRAW, __VRORIGINAL, __VRSCHEMA, __VRMAP
__VRVK := ""
IF LEN(__VRRAW) >= 15
   IF VALTYPE(__VRRAW[15]) == "A"
      IF LEN(__VRRAW[15]) >= 2
         __VRVK := __VRRAW[15, 2]
      ENDIF
   ENDIF
ENDIF
__VRTAG := PDV_FASTCMD("PDV_PPVK.CMD", __VRVK)
IF !__VRTAG[1]
   RETURN __VRORIGINAL
ENDIF
__VRERROR := __VRTAG[4]
__VRTARGET := __VRTAG[3]
__VRFAMILIES := {}
__VRTARGETS := {}
__VRKEYS := {}
__VRFIELDS := {}
__VRVALUE := {0, 0, 0, 0, 0}
__VRHAS := .F.
__VRFACTOR := 1
IF __VRTAG[2]
   IF EMPTY(__VRRAW[3]) .OR. ASCAN({"IR", "UR", "PE", "ZE"}, __VRRAW[2]) == 0
      __VRERROR := "Za PPP oznaku najpre upisati pouzdanu SEF vezu IR/UR/PE/ZE i ID."
   ELSE
      IF LEFT(__VRTARGET, 2) == "2."
         __VRFAMILIES := {"2.1", "2.2", "2.3", "6b.1", "6b.2", "6b.3"}
         __VRTARGETS := {__VRTARGET, "6b." + RIGHT(__VRTARGET, 1)}
         __VRKEYS := {"8b.1:1", "8b.1:2", "8b.2:1", "8b.2:2", "8b.3:1", "8b.3:2", "8g.1:1", "8g.1:2", "8g.2:1", "8g.2:2", "3a.1:1", "3a.1:2", "3a.2:1", "3a.2:2", "3a.3:1", "3a.3:2", "3a.6:1", "3a.6:2"}
         __VRFIELDS := {1, 3, 1, 3, 1, 3, 1, 3, 1, 3, 2, 4, 2, 4, 2, 4, 2, 4}
         IF __VRRAW[1] == "DA" .OR. __VRRAW[1] == "PA" .OR. __VRRAW[2] == "IR"
            __VRERROR := "Oznaka 2.x ne pretvara avans ili izlaznu fakturu u promet primaoca poreskog duznika."
         ENDIF
      ELSE
         IF LEFT(__VRTARGET, 2) == "5."
            IF __VRTARGET == "5.1" .OR. __VRTARGET == "5.2"
               __VRFAMILIES := {"5.1", "5.2"}
               __VRKEYS := {"11.1:1"}
            ELSE
               __VRFAMILIES := {"5.3", "5.4"}
               __VRKEYS := {"11.2:1"}
            ENDIF
            __VRTARGETS := {__VRTARGET}
            __VRFIELDS := {5}
            IF __VRRAW[1] != "TT" .OR. __VRRAW[2] == "UR"
               __VRERROR := "Oznake 5.x sluze samo razdvajanju korekcije TT; redovne fakture i avansi imaju postojeci put."
            ENDIF
         ELSE
            IF LEFT(__VRTARGET, 3) == "10."
               __VRFAMILIES := {"10.4", "10.6", "10.8"}
               __VRTARGETS := {__VRTARGET}
               __VRKEYS := {"8e.4:1"}
               __VRFIELDS := {5}
               __VRFACTOR := -1
               IF __VRRAW[1] != "TT" .OR. __VRRAW[2] == "IR"
                  __VRERROR := "Oznake 10.x razdvajaju ispravku TT. Ne kreiraju pravo na odbitak niti premestaju redovan racun."
               ENDIF
            ENDIF
         ENDIF
      ENDIF
   ENDIF
ENDIF
IF EMPTY(__VRERROR)
   FOR __VRI := 1 TO LEN(__VRRAW[9])
      __VRPAIR := __VRRAW[9, __VRI]
      __VRAT := ASCAN(__VRKEYS, LOWER(__VRPAIR[1]))
      IF __VRAT == 0
         LOOP
      ENDIF
      __VRVALUE[__VRFIELDS[__VRAT]] += __VRPAIR[2] * __VRFACTOR
      IF __VRPAIR[2] != 0
         __VRHAS := .T.
         IF LEFT(__VRTARGET, 2) == "2."
            IF __VRPAIR[2] < 0
               __VRERROR := "Negativan iznos nije novi promet 2.x. Proveriti smanjenje, storno ili zatvaranje avansa."
            ENDIF
            __VRPOS := LOWER(__VRPAIR[1])
            IF LEFT(__VRPOS, 5) == "8g.1:" .OR. LEFT(__VRPOS, 5) == "8g.2:" .OR. LEFT(__VRPOS, 5) == "3a.2:"
               IF __VRTARGET != "2.2"
                  __VRERROR := "Izvorni POPDV vec oznacava strano lice; VK ne sme da prikrije suprotan POPDV stav."
               ENDIF
            ENDIF
            IF (LEFT(__VRPOS, 5) == "8b.1:" .OR. LEFT(__VRPOS, 5) == "3a.1:") .AND. __VRTARGET != "2.1"
               __VRERROR := "Izvorni POPDV vec oznacava objekte; prvo proveriti POPDV, ne preusmeravati suprotnom VK oznakom."
            ENDIF
            IF LEFT(__VRPOS, 5) == "8b.3:" .AND. __VRTARGET == "2.2"
               __VRERROR := "Domaci promet bez naknade ne moze VK oznakom postati promet stranog lica."
            ENDIF
            IF (LEFT(__VRPOS, 5) == "8b.2:" .OR. LEFT(__VRPOS, 5) == "3a.3:") .AND. __VRTARGET != "2.3"
               __VRERROR := "Izvorni POPDV vec oznacava ostali promet; proveriti POPDV pre druge PPP raspodele."
            ENDIF
         ENDIF
      ENDIF
   NEXT
   IF !__VRHAS
      __VRERROR := "Oznaka nema odgovarajuci izvorni POPDV iznos. Ne moze zameniti nedostajuci racun ili drugo knjizenje."
   ENDIF
ENDIF
IF EMPTY(__VRERROR)
   IF VALTYPE(__VRSCHEMA) != "A" .OR. VALTYPE(__VRMAP) != "A"
      __VRERROR := "Nema potvrdene seme REKAPITULACIJE za PPP raspodelu."
   ELSE
      __VRDEFAULT := PDV_FASTCMD("PDV_PRDF.CMD")
      FOR __VRI := 1 TO LEN(__VRMAP)
         IF ASCAN(__VRFAMILIES, __VRMAP[__VRI, 2]) == 0
            LOOP
         ENDIF
         __VRA := ASCAN(__VRSCHEMA, {|X| X[1] == __VRMAP[__VRI, 1]})
         __VRB := ASCAN(__VRDEFAULT, {|X| X[1] == __VRMAP[__VRI, 1]})
         IF __VRA == 0 .OR. __VRB == 0
            __VRERROR := "Nepotpuna sema za PPP raspodelu."
         ELSE
            IF !(UPPER(STRTRAN(__VRSCHEMA[__VRA, 2], " ", "")) == UPPER(STRTRAN(__VRDEFAULT[__VRB, 2], " ", "")))
               __VRERROR := "Prilagodjena sema za ovu porodicu pozicija zahteva proveru; PPP oznaka je ne prepisuje."
            ENDIF
         ENDIF
      NEXT
   ENDIF
ENDIF
IF !EMPTY(__VRERROR)
   __VROUT := ACLONE(__VRORIGINAL)
   AADD(__VROUT, {"", {0, 0, 0, 0, 0}, {.F., .F., .F., .F., .F.}, "VK PPP: " + __VRERROR})
   RETURN __VROUT
ENDIF
__VROUT := {}
FOR __VRI := 1 TO LEN(__VRORIGINAL)
   IF ASCAN(__VRFAMILIES, __VRORIGINAL[__VRI, 1]) == 0
      AADD(__VROUT, __VRORIGINAL[__VRI])
   ENDIF
NEXT
IF LEFT(__VRTARGET, 2) == "2."
   __VRMASK := {.T., .T., .T., .T., .F.}
ELSE
   __VRMASK := {.F., .F., .F., .F., .T.}
ENDIF
FOR __VRI := 1 TO LEN(__VRTARGETS)
   AADD(__VROUT, {__VRTARGETS[__VRI], ACLONE(__VRVALUE), ACLONE(__VRMASK), ""})
NEXT
RETURN __VROUT
