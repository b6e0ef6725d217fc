// Kartica partnera: opseg partnera iz parametara izveštaja
IF !SETPARAM_I({'P2'})
  RETURN .F.
ENDIF
INFO("Kartica partnera od " + I_PP + " do " + I_PP2)
