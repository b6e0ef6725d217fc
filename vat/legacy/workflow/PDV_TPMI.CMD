* Pripada li automatska SEF evidencija stavci knjige: {pripada}
PARAMETERS __MIROW, __MITIP, __MIKEY, __MIPIB, __MINEG, __MIBRDOK, __MIFLAG
RETURN {PDV_FASTCMD("PDV_PRDE.CMD", __MIROW[2], __MIBRDOK)}
